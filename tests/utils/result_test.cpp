// kavlo::Result: a value or an area's error, told apart without exceptions or words.

#include "utils/result.h"

#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

enum class Why { refused, offline };

// The sign is tested before the parity because -3 % 2 is -1, which also counts as true: in the
// other order -3 would come back as offline instead of refused.
kavlo::Result<int, Why> half(int n) {
    if (n < 0) return kavlo::fail(Why::refused);
    if (n % 2) return kavlo::fail(Why::offline);
    return n / 2;
}

kavlo::Result<void, Why> check(bool ok) {
    if (!ok) return kavlo::fail(Why::refused);
    return kavlo::success;
}

TEST(ResultTest, AValueOrAnErrorByCase) {
    struct Case {
        int input;
        std::optional<int> value;
        std::optional<Why> error;
    };
    // The input 0 gives the value 0, so a result that judged success by the value being non-zero
    // would fail here.
    for (const Case& c : {Case{4, 2, std::nullopt}, Case{-2, std::nullopt, Why::refused}, Case{3, std::nullopt, Why::offline},
                          Case{0, 0, std::nullopt}}) {
        SCOPED_TRACE(c.input);
        const auto r = half(c.input);
        EXPECT_EQ(r.ok(), c.value.has_value());
        EXPECT_EQ(static_cast<bool>(r), c.value.has_value());
        EXPECT_EQ(r.errorIfAny(), c.error);
        if (c.value) {
            EXPECT_EQ(r.value(), *c.value);
            EXPECT_EQ(*r, *c.value);
        } else {
            EXPECT_EQ(r.error(), *c.error);
        }
        // half never yields -1 as a value, since it halves only even numbers from 0 up, so -1 here
        // can only be the fallback.
        EXPECT_EQ(r.valueOr(-1), c.value.value_or(-1));
    }
}

TEST(ResultTest, VoidResultsCarryOnlyTheError) {
    EXPECT_TRUE(check(true));
    EXPECT_EQ(check(true).errorIfAny(), std::nullopt);
    const auto refused = check(false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), Why::refused);
    EXPECT_EQ(check(false), refused);
    EXPECT_NE(check(true), refused);
}

TEST(ResultTest, AValueAndAnErrorOfTheSameTypeStayApart) {
    // Both hold the same text in the same type, so only the way they were made tells them apart:
    // directly for a value, through fail for an error. Comparing the texts alone would call them
    // equal.
    const kavlo::Result<QString, QString> value(QStringLiteral("text"));
    const kavlo::Result<QString, QString> error = kavlo::fail(QStringLiteral("text"));
    EXPECT_TRUE(value);
    EXPECT_FALSE(error);
    EXPECT_EQ(value.value(), QStringLiteral("text"));
    EXPECT_EQ(error.error(), QStringLiteral("text"));
    EXPECT_NE(value, error);
}

TEST(ResultTest, TheValueMovesOut) {
    kavlo::Result<std::unique_ptr<int>, Why> r(std::make_unique<int>(7));
    // A unique_ptr cannot be copied, so this compiles only if value() on an expiring result hands
    // its content over by move. r is not read again afterwards.
    std::unique_ptr<int> taken = std::move(r).value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 7);
}

}  // namespace
