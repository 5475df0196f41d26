// What the stock screens show: the lot sold next, the expiry report's groups and the moves newest
// first.

#include "stock/core/stock_views.h"
#include "../services/store_fixture.h"

#include <gtest/gtest.h>

using namespace kavlo::stock;
using kavlo_test::rowsOf;

namespace {

// A fixed day keeps the stages below the same whenever the tests run.
const QDate kToday(2024, 3, 5);

TEST(StockViewsTest, TheLotSoldNextSkipsEmptyLotsAndForExpiryTrackedProductsExpiredOrUndatedOnes) {
    const std::vector<Json> lots = rowsOf(
        R"([{"id":"a","qty":2,"consumed":2},{"id":"b","qty":5,"consumed":0,"expiry":"2024-03-01"},)"
        R"({"id":"c","qty":5,"consumed":0},{"id":"d","qty":5,"consumed":1,"expiry":"2024-03-05"}])");
    // The pointers refer to the rows in lots, so that vector must not grow or go away while they
    // are used.
    std::vector<const Json*> ptrs;
    for (const Json& l : lots) ptrs.push_back(&l);
    // Lot a has 2 - 2 = 0 left and is passed over. Without expiry tracking the past date of b does
    // not matter, so its index in ptrs, 1, comes back.
    EXPECT_EQ(nextToSell(ptrs, false, kToday), std::optional<std::size_t>(1));
    // With tracking on, b ended on 1 March and c has no date, which leaves d with 5 - 1 = 4 units.
    EXPECT_EQ(nextToSell(ptrs, true, kToday), std::optional<std::size_t>(3));  // expiring today still sells
    EXPECT_EQ(nextToSell({ptrs[0]}, false, kToday), std::nullopt);
}

TEST(StockViewsTest, ExpiryGroupsGoExpiredThenEachPeriodAscendingThenUndated) {
    const std::vector<Json> products =
        rowsOf(R"([{"name":"Milk","trackExpiry":true},{"name":"Rice"}])");
    const std::vector<Json> lots = rowsOf(
        R"([{"item":"Milk","lot":"L1","qty":3,"consumed":0,"cost":2,"expiry":"2024-03-01"},)"
        R"({"item":"Milk","lot":"L2","qty":3,"consumed":0,"cost":2,"expiry":"2024-03-20"},)"
        R"({"item":"Milk","lot":"L3","qty":3,"consumed":0,"cost":2,"expiry":"2024-05-20","batchNumber":"B7"},)"
        R"({"item":"Milk","lot":"L4","qty":3,"consumed":0,"cost":2},)"
        R"({"item":"Milk","lot":"L5","qty":3,"consumed":3,"cost":2,"expiry":"2024-03-02"},)"
        R"({"item":"Milk","lot":"L6","qty":3,"consumed":0,"cost":2,"expiry":"2026-01-01"},)"
        R"({"item":"Rice","lot":"L7","qty":3,"consumed":0,"cost":2,"expiry":"2024-03-01"}])");
    // The periods go in descending to show that the groups are put in order. L2 is 15 days away
    // and falls in "30"; L3 is 76 days away, past 60, and falls in "90".
    const std::vector<ExpiryGroup> groups = expiryGroups(lots, products, {90, 60, 30}, kToday);
    // No lot here is 31 to 60 days away, yet the "60" group is still present.
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups[0].stage, "expired");
    EXPECT_EQ(groups[1].stage, "30");
    EXPECT_EQ(groups[2].stage, "60");
    EXPECT_EQ(groups[3].stage, "90");
    EXPECT_EQ(groups[4].stage, "");
    ASSERT_EQ(groups[0].rows.size(), 1u);  // not the empty L5, not Rice (no expiry tracked)
    EXPECT_EQ(groups[0].rows[0].batch, "L1");
    ASSERT_EQ(groups[1].rows.size(), 1u);
    EXPECT_EQ(groups[1].rows[0].batch, "L2");
    ASSERT_EQ(groups[3].rows.size(), 1u);
    // The batch number is shown in place of the lot name L3 when the lot has one.
    EXPECT_EQ(groups[3].rows[0].batch, "B7");
    // 3 units left at a cost of 2 each.
    EXPECT_DOUBLE_EQ(groups[3].rows[0].value, 6);
    ASSERT_EQ(groups[4].rows.size(), 1u);
    EXPECT_EQ(groups[4].rows[0].batch, "L4");
}

TEST(StockViewsTest, MovesAreShownNewestFirst) {
    const std::vector<Json> moves = rowsOf(R"([{"id":1},"junk",{"id":2},{"id":3}])");
    const std::vector<const Json*> shown = newestFirst(moves);
    // The text entry is not shown, so four entries give three moves. The rows carry no dates:
    // newest means last stored.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ((*shown[0])["id"], 3);
    EXPECT_EQ((*shown[2])["id"], 1);
}

}  // namespace
