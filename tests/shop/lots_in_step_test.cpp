// The lots brought in step with the products on workers: the same lots as the window's own
// reconcile gives, taken back by the window's lot store; nothing written when the window changed
// the lots while the work ran.

#include "../stock/lot_fixture.h"

#include "await.h"
#include "books/books.h"
#include "models/audit.h"
#include "shop/core/lots_in_step.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kavlo_test;
using kavlo::shop::bringLotsInStepOnWorkers;
using kavlo::shop::LotsInStep;
using kavlo::stock::StockBatchStore;
namespace bk = kavlo::books::keys;

namespace {

// What a reader of the lots sees of one product.
struct ItemLots {
    qint64 remaining = 0;
    std::vector<std::string> sources;  // in lot order
    bool operator==(const ItemLots&) const = default;
};

std::map<std::string, ItemLots> figuresOf(const StockBatchStore& store, const std::vector<std::string>& items) {
    std::map<std::string, ItemLots> out;
    for (const std::string& item : items) {
        const QString name = QString::fromStdString(item);
        ItemLots lots{store.remainingFor(name), {}};
        for (const Json* lot : store.forItem(name)) lots.sources.push_back(lot->value("source", ""));
        out[item] = lots;
    }
    return out;
}

class LotsInStepTest : public StockTest {
protected:
    void storeProducts(const std::string& text) { db().setString(bk::inventory.name(), text); }
};

}  // namespace

TEST_F(LotsInStepTest, GivesTheWindowsReconcileAndTheWindowTakesTheLots) {
    const std::vector<std::string> items{"Rice", "Tea", "Salt", "Oil", "Gone"};
    struct Case {
        const char* what;
        const char* products;
        LotsInStep outcome;
    } cases[] = {
        {"every product in step", R"([{"name":"Rice","quantity":12,"sold":2},{"name":"Tea","quantity":5,"sold":0}])",
         LotsInStep::unchanged},
        {"more, fewer, none yet, deleted and unnamed",
         R"([{"name":"Rice","quantity":15,"sold":2,"buyPrice":1.5},{"name":"Tea","quantity":5,"sold":3},)"
         R"({"name":"Salt","quantity":4,"sold":0,"buyPrice":0.5},{"name":" Oil ","quantity":2},)"
         R"({"name":"Gone","quantity":9,"status":"deleted"},{"name":"","quantity":3}])",
         LotsInStep::written},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeLots({{"a", "Rice", 10, 0, 1.0, "2024-01-01T00:00:00.000"}, {"b", "Tea", 5, 0, 2.0, "2024-01-02T00:00:00.000"}});
        storeProducts(c.products);
        // The window's own reconcile over the same lists, on a store of its own, not saved.
        StockBatchStore window(*context.books);
        window.load();
        window.reconcileAll(context.books->read(bk::inventory).rows,
                            [](const Json& p) { return Audit::isDeleted(p); });
        const auto expected = figuresOf(window, items);

        const std::string before = storedLots();
        const std::optional<LotsInStep> outcome = await(bringLotsInStepOnWorkers(*context.books, lots));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, c.outcome);
        EXPECT_EQ(figuresOf(lots, items), expected);
        EXPECT_FALSE(lots.dirty());
        if (c.outcome == LotsInStep::unchanged) EXPECT_EQ(storedLots(), before);
        // What is stored reads as the window's store holds it.
        StockBatchStore reread(*context.books);
        reread.load();
        EXPECT_EQ(figuresOf(reread, items), expected);
        EXPECT_EQ(reread.batches(), lots.batches());
    }
}

TEST_F(LotsInStepTest, WritesNothingWhenTheLotsChangedHereMeanwhile) {
    storeLots({{"a", "Rice", 10, 0, 1.0, "2024-01-01T00:00:00.000"}});
    storeProducts(R"([{"name":"Rice","quantity":4,"sold":0}])");
    const std::string before = storedLots();
    // The task runs up to its first read, then the window sells from the lots before saving them.
    auto task = bringLotsInStepOnWorkers(*context.books, lots);
    lots.consume(QStringLiteral("Rice"), 3, 1.0);
    ASSERT_TRUE(lots.dirty());
    EXPECT_EQ(await(std::move(task)), LotsInStep::dropped);
    EXPECT_EQ(storedLots(), before);
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 7);
    EXPECT_TRUE(lots.dirty());
}
