// The products and purchase orders of the shop's whole book (20,000 products, 50,000 lots, 100,000
// sales, a year of purchases): the product list's first rows and a keystroke in its search (rows
// and value cards, the stock value at cost read from the lot index), a product saved, a 20-line
// purchase order committed and the same order received, end to end with the one transaction each.
#include "books/storage_keys.h"
#include "inventory/core/product_save.h"
#include "inventory/core/purchase_orders.h"
#include "inventory/ui/inventory_screen.h"
#include "shop/core/merchant_state.h"
#include "shop_book_device.h"
#include "ui_stall.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace kavlo::inventory;
using bench::awaitTask;
namespace keys = kavlo::books::keys;

// Each benchmark builds one of these before its timed loop and gives up if loaded is false. The
// member order matters: shop is constructed from book's parts, and loaded runs loadAll() on shop,
// so neither may move above what it uses.
struct InventoryBook {
    bench::ShopBookDevice book;
    kavlo::shop::MerchantShopState shop{book.books, book.lots, {}};
    bool loaded = awaitTask(shop.loadAll());

    // The result holds a pointer to this fixture's actor, so the fixture must outlive whatever
    // uses it.
    InventoryServices services() { return {book.books, book.lots, book.ledger, &book.actor, QStringLiteral("Bench"), QStringLiteral("en")}; }
    InventoryScreenInputs screenInputs() {
        InventoryScreenInputs in;
        in.language = QStringLiteral("en");
        in.currency = QStringLiteral("MRU");
        // Both callbacks capture this and read the fixture when called, so the rows are the shop's
        // current ones. A screen made from these inputs must be destroyed before the fixture,
        // which is why b is declared first in the benchmarks.
        in.products = [this]() -> const std::vector<Json>& { return shop.products().rows.view(); };
        in.lots = &book.lots;
        in.services = [this] { return services(); };
        return in;
    }
    // 20 products that track no expiry, for order lines.
    std::vector<QString> orderProducts() {
        std::vector<QString> names;
        for (const Json& p : shop.products().rows) {
            // A missing trackExpiry counts as not tracked and a missing status as not deleted, so
            // sparse records are still picked.
            if (p.value("trackExpiry", false) || p.value("status", "") == "deleted") continue;
            names.push_back(QString::fromStdString(p.value("name", "")));
            // A book with fewer than 20 fitting products gives a shorter list, and so a shorter
            // order.
            if (names.size() == 20) break;
        }
        return names;
    }
};

BoxCheck richBox() {
    BoxCheck check;
    check.balances = [] {
        kavlo::payments::BoxBalances b;
        // Far above what an order here costs: 20 lines of 5 at 3.5 come to 350.
        b[QStringLiteral("cash")] = 1e12;
        return b;
    };
    return check;
}

void BM_InventoryFirstRows(benchmark::State& state) {
    InventoryBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    // Called ahead of the loop so that this call is not charged to the first iteration.
    b.book.lots.load();
    for (auto _ : state) {
        // Built and destroyed inside the loop, so each iteration pays for a whole new screen.
        InventoryScreen screen(b.screenInputs());
        screen.resize(1200, 800);
        screen.show();
        QApplication::processEvents();
        // Asks for every column's text in up to 20 rows, so those texts are made even where
        // nothing was painted.
        for (int r = 0; r < 20 && r < screen.model()->rowCount(); ++r)
            for (int c = 0; c < ProductRowsModel::count; ++c) benchmark::DoNotOptimize(screen.model()->index(r, c).data());
    }
}
BENCHMARK(BM_InventoryFirstRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_InventoryKeystroke(benchmark::State& state) {
    InventoryBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    // One screen serves all iterations and is never shown: the time is what setQuery() does before
    // returning plus the row count, without painting.
    InventoryScreen screen(b.screenInputs());
    const QStringList typed{QStringLiteral("p"), QStringLiteral("pr"), QStringLiteral("product 1"), QStringLiteral("product 11"),
                            QStringLiteral("product 112")};
    int i = 0;
    for (auto _ : state) {
        // The five texts repeat, so 25 iterations make five rounds; after "product 112" the query
        // widens again to "p".
        screen.setQuery(typed[i++ % typed.size()]);
        benchmark::DoNotOptimize(screen.model()->rowCount());
    }
}
BENCHMARK(BM_InventoryKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(25);

void BM_ProductSave(benchmark::State& state) {
    InventoryBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    // A copy, because the saves in the loop may change the list it comes from. The book needs at
    // least 101 products.
    const Json product = b.shop.products().rows.view()[100];
    qint64 count = product.value("quantity", 0) - product.value("sold", 0);
    double worstStall = 0;
    for (auto _ : state) {
        ProductSaveRequest r;
        r.form.name = QString::fromStdString(product.value("name", ""));
        r.form.buyPrice = QStringLiteral("4");
        r.form.sellPrice = QStringLiteral("6");
        r.storedName = r.form.name;
        // Goes up by one each time so that no save repeats the previous count: with quantity 50
        // and sold 12, the requests carry 39, 40, 41 and so on.
        r.counted = ++count;
        r.countTyped = true;
        InventoryServices services = b.services();
        bench::StallMeter meter;
        const ProductSaveResult result = awaitTask(saveProduct(services, r));
        worstStall = std::max(worstStall, meter.longestMs());
        if (result.outcome != InventoryOutcome::done) return state.SkipWithError("the product was not saved");
    }
    state.counters["ui_stall_ms"] = worstStall;
}
BENCHMARK(BM_ProductSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Arg 0: the 20-line order committed; arg 1: a committed order received (the commit not timed).
void BM_PurchaseOrder(benchmark::State& state) {
    InventoryBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    const std::vector<QString> names = b.orderProducts();
    const bool receive = state.range(0) == 1;
    double worstStall = 0;
    for (auto _ : state) {
        OrderDraft draft;
        for (const QString& name : names) {
            OrderLineDraft line;
            line.product = name;
            line.qtyText = QStringLiteral("5");
            line.priceText = QStringLiteral("3.5");
            draft.lines.push_back(line);
        }
        InventoryServices services = b.services();
        // When receiving, the clock stops only here, so building the draft is timed in both modes.
        if (receive) state.PauseTiming();
        bench::StallMeter meter;
        const InventoryResult committed = awaitTask(commitOrder(services, draft, richBox()));
        if (!committed.ok()) return state.SkipWithError("the order was not saved");
        if (receive) {
            // Takes the first purchase as the order just committed, which relies on the list being
            // current and newest first.
            const QString id = QString::fromStdString(b.shop.purchases().rows.view().front().value("id", ""));
            state.ResumeTiming();
            // A separate meter, so that stalls during the commit do not count towards receiving.
            bench::StallMeter receiving;
            const InventoryResult received = awaitTask(receiveOrder(services, id, richBox()));
            worstStall = std::max(worstStall, receiving.longestMs());
            if (!received.ok()) return state.SkipWithError("the order was not received");
        } else {
            worstStall = std::max(worstStall, meter.longestMs());
        }
    }
    // The worst single stall over all iterations, not an average.
    state.counters["ui_stall_ms"] = worstStall;
}
BENCHMARK(BM_PurchaseOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
