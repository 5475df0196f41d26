// One low-stock rule for the shop's screens: the dashboards' count and panel and the inventory's
// low-stock filter that their tile opens call the same products low, on the cases where the two
// once disagreed (a fractional stock on hand) and at the rule's edges.

#include "books/low_stock.h"
#include "inventory/core/inventory_view.h"
#include "shop/core/dashboard_figures.h"
#include "shop/ui/shop_dashboard.h"

#include <gtest/gtest.h>

namespace {

// Runs one table of products through each place that decides whether a product is low and expects
// the same answer from all of them. A product passes from its JSON text to the shared rule in
// books, the desktop dashboard's figures and panel, the mobile count and the inventory filter. A
// second test checks the number beneath the rule, the whole units on hand, in both books and
// inventory.
struct Case {
    const char* what;
    const char* product;
    bool low;
};

// Quantity and sold are each cut toward zero before they are subtracted. So 10 less 7.5 counts as
// 10 - 7 = 3 and is above a threshold of 2, while 10 less 8.5 counts as 10 - 8 = 2 and is low. A
// threshold must be a number above 0 to take part: 0.5 does, while 0, text or none means the
// product is not low even with nothing left.
const Case kCases[] = {
    // 2.5 left is 2 whole units: at a threshold of 2 the product is low everywhere.
    {"2.5 left, threshold 2", R"({"name":"A","quantity":4.5,"sold":2,"lowStockThreshold":2})", true},
    {"2.5 left by a fractional sale, threshold 2", R"({"name":"A","quantity":10,"sold":7.5,"lowStockThreshold":2})", false},
    {"1.5 left by a fractional sale, threshold 2", R"({"name":"A","quantity":10,"sold":8.5,"lowStockThreshold":2})", true},
    {"0.5 in, -2.5 sold: 2 whole units, threshold 2", R"({"name":"A","quantity":0.5,"sold":-2.5,"lowStockThreshold":2})", true},
    {"at the threshold", R"({"name":"A","quantity":10,"sold":8,"lowStockThreshold":2})", true},
    {"one above the threshold", R"({"name":"A","quantity":10,"sold":7,"lowStockThreshold":2})", false},
    {"nothing left with a threshold", R"({"name":"A","quantity":5,"sold":5,"lowStockThreshold":2})", true},
    {"below 0 with a threshold", R"({"name":"A","quantity":5,"sold":7,"lowStockThreshold":2})", true},
    {"no quantity or sold with a threshold", R"({"name":"A","lowStockThreshold":1})", true},
    {"a threshold below 1 and nothing left", R"({"name":"A","quantity":3,"sold":3,"lowStockThreshold":0.5})", true},
    {"a threshold below 1 and 1 left", R"({"name":"A","quantity":3,"sold":2,"lowStockThreshold":0.5})", false},
    {"no threshold, nothing left", R"({"name":"A","quantity":5,"sold":5})", false},
    {"threshold 0, below 0", R"({"name":"A","quantity":5,"sold":9,"lowStockThreshold":0})", false},
    {"threshold stored as text", R"({"name":"A","quantity":5,"sold":5,"lowStockThreshold":"5"})", false},
    {"deleted", R"({"name":"A","quantity":5,"sold":5,"lowStockThreshold":5,"status":"deleted"})", false},
};

}  // namespace

TEST(LowStockRule, TheDashboardsAndTheInventoryFilterCallTheSameProductsLow) {
    kavlo::inventory::InventoryFilter lowOnly;
    lowOnly.lowOnly = true;
    for (const Case& c : kCases) {
        // A list of one product, so each count and filtered size below can only be 0 or 1 and maps
        // directly onto the expected flag.
        const std::vector<Json> products{Json::parse(c.product)};
        EXPECT_EQ(kavlo::books::isLowStock(kavlo::books::ProductRecord(products.front())), c.low) << c.what;

        kavlo::shop::DashboardLists lists;
        // The lists hold a pointer, so the products must stay alive until the figures are made.
        lists.products = &products;
        const kavlo::shop::DashboardFigures figures = kavlo::shop::dashboardFigures(lists, QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
        // The count and the panel's rows are separate results and are checked apart, since one
        // could change without the other.
        EXPECT_EQ(figures.lowStockCount, c.low ? 1 : 0) << "desktop dashboard: " << c.what;
        EXPECT_EQ(figures.lowStock.size(), c.low ? 1u : 0u) << "desktop dashboard's panel: " << c.what;
        EXPECT_EQ(kavlo::shop::MerchantDashboardDesktop::isLowStock(products.front()), c.low) << "desktop panel: " << c.what;
        EXPECT_EQ(kavlo::books::lowStockCount(products), c.low ? 1 : 0) << "mobile dashboard: " << c.what;

        // The filter has nothing but its low-stock switch set, so a missing product can only come
        // from the rule.
        EXPECT_EQ(kavlo::inventory::filteredProducts(products, lowOnly).size(), c.low ? 1u : 0u)
            << "inventory filter: " << c.what;
    }
}

TEST(LowStockRule, TheStockOnHandIsTheInventorysWholeUnits) {
    struct OnHand {
        const char* product;
        qint64 onHand;
    };
    // Cutting toward zero matters for negative sales: 0.5 becomes 0 and -2.5 becomes -2, giving 2,
    // where rounding down would give 3. Text and null read as 0, and overselling stays negative
    // instead of stopping at 0.
    const OnHand cases[] = {
        {R"({"quantity":4.5,"sold":2})", 2},
        {R"({"quantity":10,"sold":7.5})", 3},
        {R"({"quantity":0.5,"sold":-2.5})", 2},
        {R"({"quantity":5,"sold":7})", -2},
        {R"({"quantity":"5","sold":null})", 0},
        {R"({})", 0},
    };
    for (const OnHand& c : cases) {
        const Json product = Json::parse(c.product);
        EXPECT_EQ(kavlo::books::stockOnHand(kavlo::books::ProductRecord(product)), c.onHand) << c.product;
        EXPECT_EQ(kavlo::inventory::remainingOf(product), c.onHand) << c.product;
    }
}
