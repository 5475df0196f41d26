// The institution's dated lots: what may be sold, consumption earliest expiry first, giving back
// newest first, trimming, new lots, and stored texts of another shape carried on unchanged.

#include "institution/core/inst_lots.h"
#include "platform/doubles/fake_clock.h"
#include "utils/time_text.h"

#include <gtest/gtest.h>

namespace {

using kavlo::institution::InstLots;

// Each InstLots in these tests is given this date instead of the machine's, so the expiry dates in
// the stored texts stay on the same side of today. Moving it past 2025-04-05 would expire lot B
// too and change the expected amounts.
const QDate kToday(2025, 3, 5);

// Lot A expired yesterday with 3 left, lot B expires next month with 10 left.
std::string twoLots(bool tracked) {
    // B is stored ahead of A although A expires first, so a test that sees A used first proves the
    // order comes from the dates and not from the stored positions.
    return std::string(R"({"tracked":{"milk":)") + (tracked ? "true" : "false") +
           R"(},"lots":[{"id":"B","productId":"milk","qty":12.0,"consumed":2.0,"expiry":"2025-04-05","createdAt":"c"},)"
           R"({"id":"A","productId":"milk","qty":3.0,"consumed":0.0,"expiry":"2025-03-04","createdAt":"c"}],"allocs":{}})";
}

double consumedOf(const InstLots& lots, const char* id) {
    // Reads the amount back from the text that would be stored, not from the object. The -1 for an
    // id that isn't found can't be mistaken for an expected amount.
    const Json all = *json::parse(*lots.text());
    for (const Json& lot : all["lots"])
        if (lot["id"] == id) return lot["consumed"].get<double>();
    return -1;
}

std::string allocations(const InstLots& lots, const char* key) {
    std::string out;
    // Keeps the order of the allocations, each followed by a space, so "A:3 B:2 " also checks
    // which lot was used first.
    for (const Json& a : lots.allocationsOf(QString::fromLatin1(key)))
        out += a["lot"].get<std::string>() + ":" + QString::number(a["qty"].get<double>()).toStdString() + " ";
    return out;
}

TEST(InstLotsTest, TrackedProductsSellAndConsumeOnlyUnexpiredLots) {
    InstLots lots(twoLots(true), kToday);
    // Only B counts, with 12 - 2 = 10 left; the 3 in expired A are passed over. The answer is the
    // lower of that and the number given, hence 6 below.
    EXPECT_EQ(lots.sellable(QStringLiteral("milk"), 20), 10);
    EXPECT_EQ(lots.sellable(QStringLiteral("milk"), 6), 6);
    lots.consume(QStringLiteral("milk"), QStringLiteral("K"), 5);
    EXPECT_EQ(consumedOf(lots, "A"), 0);
    // The 5 come on top of the 2 already consumed in the stored text.
    EXPECT_EQ(consumedOf(lots, "B"), 7);
    EXPECT_EQ(allocations(lots, "K"), "B:5 ");
}

TEST(InstLotsTest, UntrackedProductsUseEveryLotEarliestFirst) {
    InstLots lots(twoLots(false), kToday);
    // Without tracking the number comes back as given, although the lots hold only 13.
    EXPECT_EQ(lots.sellable(QStringLiteral("milk"), 20), 20);
    lots.consume(QStringLiteral("milk"), QStringLiteral("K"), 5);
    EXPECT_EQ(allocations(lots, "K"), "A:3 B:2 ");
    // More than the lots hold: what is left over is dropped.
    lots.consume(QStringLiteral("milk"), QStringLiteral("L"), 50);
    // B had 12 - 4 = 8 left after the first use, so 42 of the 50 are recorded against no lot.
    EXPECT_EQ(allocations(lots, "L"), "B:8 ");
    EXPECT_EQ(lots.datedRemaining(QStringLiteral("milk")), 0);
}

TEST(InstLotsTest, RestoringGivesBackNewestFirstAndDropsSpentAllocations) {
    InstLots lots(twoLots(false), kToday);
    lots.consume(QStringLiteral("milk"), QStringLiteral("K"), 5);  // A 3, then B 2
    lots.restore(QStringLiteral("milk"), QStringLiteral("K"), 4);
    // The 4 given back undo B's 2 first, then 2 of A's 3, which leaves 1 under the key.
    EXPECT_EQ(allocations(lots, "K"), "A:1 ");
    EXPECT_EQ(consumedOf(lots, "A"), 1);
    EXPECT_EQ(consumedOf(lots, "B"), 2);
    // Only 1 is still allocated: the other 9 change nothing, A stops at 0 instead of going
    // negative, and the emptied key leaves the map.
    lots.restore(QStringLiteral("milk"), QStringLiteral("K"), 10);
    EXPECT_EQ(allocations(lots, "K"), "");
    EXPECT_EQ(json::parse(*lots.text())->at("allocs").contains("K"), false);
    EXPECT_EQ(consumedOf(lots, "A"), 0);
    // Another product's allocation under the key is left alone.
    lots.restore(QStringLiteral("tea"), QStringLiteral("K"), 1);
    EXPECT_EQ(consumedOf(lots, "B"), 2);
}

TEST(InstLotsTest, TrimmingAndTheUndatedStock) {
    struct Case {
        double trimTo;
        double consumedA;
        double consumedB;
    };
    // Dated remaining 13: A 3 (earliest), B 10.
    for (const Case& c : {Case{9, 3, 3}, Case{15, 0, 2}, Case{0, 3, 12}}) {
        // The number is what should remain, not what to take away. For 9, 13 - 9 = 4 go: A's 3,
        // then 1 from B, which moves from 2 to 3. 15 is above 13, so nothing moves; 0 uses up both
        // lots. Expired A counts here even though the product is tracked.
        InstLots lots(twoLots(true), kToday);
        lots.trimTo(QStringLiteral("milk"), c.trimTo);
        EXPECT_EQ(consumedOf(lots, "A"), c.consumedA) << c.trimTo;
        EXPECT_EQ(consumedOf(lots, "B"), c.consumedB) << c.trimTo;
        EXPECT_TRUE(lots.allocationsOf(QStringLiteral("K")).empty());
    }
    const InstLots lots(twoLots(true), kToday);
    EXPECT_EQ(lots.unknownQty(QStringLiteral("milk"), 8), 0);
    // 15 in stock less 13 dated leaves 2 without a date; a stock below 13 gives 0, not a negative
    // number.
    EXPECT_EQ(lots.unknownQty(QStringLiteral("milk"), 15), 2);
}

TEST(InstLotsTest, NewLotsNeedADateThatExistsAndAQuantity) {
    FakeClock clock;
    clock.set(*timetext::parseIso(QStringLiteral("2025-03-05T10:00:00.000")));
    InstLots lots(std::nullopt, kToday);
    EXPECT_FALSE(lots.addLot(QStringLiteral("milk"), QStringLiteral("2025-02-30"), 5, clock));
    EXPECT_FALSE(lots.addLot(QStringLiteral("milk"), QStringLiteral("2025-06-01"), 0, clock));
    EXPECT_FALSE(lots.changed());
    const std::optional<Json> lot = lots.addLot(QStringLiteral("milk"), QStringLiteral("2025-06-01"), 5, clock, QStringLiteral("  L7 "));
    ASSERT_TRUE(lot);
    EXPECT_EQ((*lot)["lotNo"], "L7");
    // Compared as text because a number comparison would accept an integer 0 as well.
    EXPECT_EQ(json::dump((*lot)["consumed"]), "0.0");
    EXPECT_FALSE(lots.addLot(QStringLiteral("milk"), QStringLiteral("2025-06-02"), 5, clock, QStringLiteral("   "))->contains("lotNo"));
    // Comparing the whole text fixes the order of the members and of the lots. The second lot is
    // read back from the text because the call above didn't keep it.
    EXPECT_EQ(*lots.text(), R"({"tracked":{},"lots":[)" + json::dump(*lot) + "," +
                                json::dump(json::parse(*lots.text())->at("lots")[1]) + R"(],"allocs":{}})");
}

TEST(InstLotsTest, PartsOfAnotherShapeAreCarriedOnAndAnUnreadableTextIsNeverWritten) {
    const std::string stored =
        R"({"tracked":{"milk":true},"lots":[7,{"id":"B","productId":"milk","qty":4.0,"consumed":0.0,"expiry":"2099-01-01"}],)"
        R"("allocs":{"K":["x"]},"future":1})";
    InstLots lots(stored, kToday);
    EXPECT_FALSE(lots.unreadable());
    EXPECT_EQ(lots.sellable(QStringLiteral("milk"), 10), 4);
    lots.consume(QStringLiteral("milk"), QStringLiteral("K"), 1);
    const Json written = *json::parse(*lots.text());
    EXPECT_EQ(written["lots"][0], 7);
    EXPECT_EQ(written["future"], 1);
    // The new allocation goes after the entry it can't interpret, which keeps its place.
    EXPECT_EQ(json::dump(written["allocs"]["K"]), R"(["x",{"lot":"B","qty":1.0}])");

    // Three ways to be unreadable: not JSON, JSON that isn't an object, and an object whose lots
    // aren't an array. With no text returned, a caller has nothing to write over what is stored.
    for (const char* bad : {"{not json", "[1,2]", R"({"lots":{"a":1}})"}) {
        const InstLots unreadable(std::string(bad), kToday);
        EXPECT_TRUE(unreadable.unreadable()) << bad;
        EXPECT_FALSE(unreadable.text()) << bad;
    }
    // Having no stored text is an empty start, not an unreadable one.
    EXPECT_FALSE(InstLots(std::nullopt, kToday).unreadable());
}

}  // namespace
