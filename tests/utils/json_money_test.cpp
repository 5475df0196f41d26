/*
 * Reads JSON fields through the json helpers and compares and prints amounts through the money
 * helpers. Each JSON test parses a literal and looks fields up by name; a field that is missing or
 * of the wrong kind gives a default, an empty optional or an empty string instead of an exception.
 * The money test stands apart from JSON and pins the tolerances with amounts just on either side
 * of them.
 */
#include "utils/json_util.h"
#include "utils/money.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(JsonUtil, RoundTripKeepsOrderAndNumberKinds) {
    // Comparing the whole text catches sorted keys (z stands before a here) as well as 12.0 or 5.0
    // written back as 12 or 5.
    const std::string text = R"({"z":1,"a":12.0,"m":[5,5.0,"x"],"n":null})";
    const auto v = json::parse(text);
    ASSERT_TRUE(v);
    EXPECT_EQ(json::dump(*v), text);
    EXPECT_FALSE(json::parse(std::string_view("{not json")));
}

TEST(JsonUtil, FieldsWithDefaults) {
    const Json r = Json::parse(R"({"name":"Ali","qty":3,"price":2.5,"whole":4.0,"paid":true,"empty":"","bad":"7"})");
    EXPECT_EQ(json::text(r, "name"), QStringLiteral("Ali"));
    // A number is not turned into text here, so the default comes back; textForm is the call that
    // converts.
    EXPECT_EQ(json::text(r, "qty", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(json::number(r, "qty"), 3.0);
    EXPECT_EQ(json::number(r, "price"), 2.5);
    EXPECT_EQ(json::number(r, "bad", -1), -1.0);
    EXPECT_EQ(json::integer(r, "whole"), 4);
    // 4.0 counts as an integer because nothing is lost, but 2.5 gives the default rather than 2;
    // cutting is left to truncated.
    EXPECT_EQ(json::integer(r, "price", -1), -1);
    EXPECT_TRUE(json::boolean(r, "paid"));
    EXPECT_FALSE(json::hasText(r, "empty"));
    EXPECT_TRUE(json::hasText(r, "name"));
    EXPECT_EQ(json::number(Json::array(), "x", 9), 9.0);
}

TEST(JsonUtil, WholeNumbersAndIdsOfOtherDevices) {
    // Records another device wrote: whole numbers are cut towards zero and clamped, never thrown
    // on; ids compare in their text form whether stored as text or as a number.
    const Json r = Json::parse(R"({"qty":3.9,"neg":-2.7,"huge":1e300,"big":18446744073709551615,"text":"5","none":null,
                                   "id":12,"sid":"12","flag":true,"list":[1],"map":{"a":1},"price":2.5})");
    EXPECT_EQ(json::truncated(r, "qty"), 3);
    EXPECT_EQ(json::truncated(r, "neg"), -2);
    EXPECT_EQ(json::truncated(r, "huge"), std::numeric_limits<qint64>::max());
    // This is 2^64 - 1, which fits only an unsigned 64-bit integer: a plain cast to qint64 would
    // give -1 instead of the clamped maximum.
    EXPECT_EQ(json::truncated(r, "big"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(json::truncated(r, "text"), std::nullopt);
    EXPECT_EQ(json::truncated(r, "none"), std::nullopt);
    EXPECT_EQ(json::whole(r, "missing"), 0);
    EXPECT_EQ(json::whole(r, "text", 7), 7);
    EXPECT_EQ(json::textForm(r, "id"), json::textForm(r, "sid"));
    EXPECT_EQ(json::textForm(r, "id"), QStringLiteral("12"));
    EXPECT_EQ(json::textForm(r, "price"), QStringLiteral("2.5"));
    EXPECT_EQ(json::textForm(r, "flag"), QStringLiteral("true"));
    for (const char* none : {"none", "list", "map", "missing"}) EXPECT_TRUE(json::textForm(r, none).isEmpty()) << none;
}

TEST(Money, ToleranceAndFormat) {
    EXPECT_TRUE(money::equal(10.0, 10.003));
    EXPECT_FALSE(money::equal(10.0, 10.005));
    EXPECT_TRUE(money::isZero(-0.0039));
    EXPECT_FALSE(money::equal(1.0, 1.0 + 2e-6, money::kFineTolerance));
    EXPECT_TRUE(money::greater(5.0, 4.99));
    EXPECT_FALSE(money::greater(5.0, 4.999));
    EXPECT_EQ(money::format(1250.5, QStringLiteral("USD")), QStringLiteral("1250.50 USD"));
    // The amount rounds to zero, so the minus sign must go too: "-0.00 MRU" would fail.
    EXPECT_EQ(money::format(-0.001, QStringLiteral("MRU")), QStringLiteral("0.00 MRU"));
    EXPECT_EQ(money::format(99.6, QString(), 0), QStringLiteral("100"));
}

}  // namespace
