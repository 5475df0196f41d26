/*
 * Checks how typed text becomes a number, through a table of cases for typed::parseNumber and a
 * plain test for typed::parseWhole. Each table row pairs a text and an accepted form with the
 * value it must give, or with nullopt when it must be refused. The same text can appear under
 * several forms, because the form decides whether a comma or a grouping space is allowed.
 */
#include "utils/typed_number.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct NumberCase {
    const char* text;
    typed::NumberForm form;
    // nullopt means the text must be refused, which differs from reading it as 0.
    std::optional<double> expected;
};

class TypedNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TypedNumber, ReadsOrRefuses) {
    const NumberCase& c = GetParam();
    const std::optional<double> got = typed::parseNumber(QString::fromUtf8(c.text), c.form);
    // The ASSERT leaves the test on a mismatch, so below it both optionals are filled or both are
    // empty and *c.expected can be read.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got)
        EXPECT_DOUBLE_EQ(*got, *c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedNumber,
    ::testing::Values(NumberCase{"12.5", typed::kStrict, 12.5}, NumberCase{"  -5 ", typed::kStrict, -5.0},
                      NumberCase{"+2", typed::kStrict, 2.0}, NumberCase{".5", typed::kStrict, 0.5},
                      NumberCase{"1e3", typed::kStrict, 1000.0}, NumberCase{"0", typed::kStrict, 0.0},
                      NumberCase{"12,5", typed::kStrict, std::nullopt},
                      NumberCase{"12,5", typed::kDecimalComma, 12.5},
                      NumberCase{"1 250,5", typed::kDecimalComma, std::nullopt},
                      NumberCase{"1 250,5", typed::kLoose, 1250.5},
                      NumberCase{"1\u00a0250.5", typed::kLoose, 1250.5},
                      NumberCase{"1,250", typed::kStrict, std::nullopt},
                      NumberCase{"1e999", typed::kLoose, std::nullopt},
                      NumberCase{"-1e999", typed::kStrict, std::nullopt},
                      NumberCase{"Infinity", typed::kLoose, std::nullopt},
                      NumberCase{"inf", typed::kStrict, std::nullopt},
                      NumberCase{"nan", typed::kLoose, std::nullopt},
                      NumberCase{"NaN", typed::kStrict, std::nullopt},
                      NumberCase{"12abc", typed::kLoose, std::nullopt},
                      NumberCase{"1.2.3", typed::kStrict, std::nullopt},
                      NumberCase{"1e", typed::kStrict, std::nullopt},
                      NumberCase{"-", typed::kStrict, std::nullopt},
                      NumberCase{"", typed::kLoose, std::nullopt},
                      NumberCase{"   ", typed::kLoose, std::nullopt},
                      NumberCase{"0x10", typed::kStrict, std::nullopt},
                      NumberCase{"\u0661\u0662", typed::kStrict, 12.0},
                      NumberCase{"\u06f1\u06f2\u066b\u0665", typed::kStrict, 12.5},
                      NumberCase{"\u0661\u0662,\u0665", typed::kDecimalComma, 12.5},
                      NumberCase{"\u0661x", typed::kLoose, std::nullopt}));

TEST(TypedWhole, ReadsWholeNumbersOnly) {
    EXPECT_EQ(typed::parseWhole(QStringLiteral(" 3 ")), 3);
    EXPECT_EQ(typed::parseWhole(QStringLiteral("-2")), -2);
    // The grouping space needs kLoose here, as it does for "1 250,5" in the table above.
    EXPECT_EQ(typed::parseWhole(QStringLiteral("1 000"), typed::kLoose), 1000);
    EXPECT_FALSE(typed::parseWhole(QStringLiteral("1.5")));
    // The table reads "1e3" as 1000, but a whole number may not be written with an exponent.
    EXPECT_FALSE(typed::parseWhole(QStringLiteral("1e3")));
    // Twenty digits are more than 64 bits hold, so the overflow must be refused, not wrapped or
    // clamped.
    EXPECT_FALSE(typed::parseWhole(QStringLiteral("99999999999999999999")));
    EXPECT_FALSE(typed::parseWhole(QStringLiteral("")));
    EXPECT_FALSE(typed::parseWhole(QStringLiteral("1,5"), typed::kDecimalComma));
}

}  // namespace
