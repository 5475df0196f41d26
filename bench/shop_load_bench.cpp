// The shop module's load of its whole book (100,000 sales, 20,000 products, 50,000 lots, 5,000
// customers, 1,000 suppliers, a year of purchases, expenses and cash movements): every list read
// and parsed on workers, the lots read and brought in step with the products, the shop information,
// and the shared lists refilled in place. Also the longest stall of the UI thread during the load.
#include "services/device_services.h"
#include "services/doc_numbering.h"
#include "services/local_db.h"
#include "services/session_actor.h"
#include "services/sync_outbox.h"
#include "shop/core/kavlo_data_manager.h"
#include "shop/core/merchant_state.h"
#include "shop_generator.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"
#include "ui_stall.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using kavlo::shop::KavloDataManager;
using kavlo::shop::MerchantShopState;

void write(LocalDb& db, const char* key, const std::vector<Json>& rows) {
    RecordList list(rows);
    db.saveList(QString::fromLatin1(key), list);
}

bool runLoad(MerchantShopState& state) {
    bool done = false;
    bool ok = false;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        ok = co_await state.loadAll();
        done = true;
        loop.quit();
    };
    run();
    if (!done) loop.exec();
    return ok;
}

void BM_ShopLoadAllData(benchmark::State& state) {
    QTemporaryDir dir;
    DeviceServices device;
    LocalDb::Environment env;
    env.supportDir = dir.path();
    env.documentsDir = dir.path();
    device.store.setUp(env);
    {
        const bench::ShopBook book = bench::shopBook();
        LocalDb& db = device.store.mainDb();
        write(db, "kavlo_inventory", book.stock.products);
        write(db, "kavlo_stock_batches", book.stock.lots);
        write(db, "kavlo_sales", book.trade.sales);
        write(db, "kavlo_customers", book.trade.customers);
        write(db, "kavlo_suppliers", book.trade.suppliers);
        write(db, "kavlo_purchases", book.trade.purchases);
        write(db, "kavlo_expenses", book.trade.expenses);
        write(db, "kavlo_cash_transactions", book.trade.movements);
        db.setString(QStringLiteral("kavlo_shopinfo"), R"({"name":"Bench shop","logo":""})");
    }
    DocNumbering numbering(device.store);
    SessionActor actor;
    kavlo::stock::StockBatchStore lots(device.store);
    kavlo::stock::StockLedger ledger(device.store, numbering, actor);
    double worstStall = 0;
    for (auto _ : state) {
        // A fresh module each time: the lots are read again too.
        lots.clear();
        MerchantShopState shop(KavloDataManager(device.store, numbering, lots, ledger), {});
        bench::StallMeter meter;
        if (!runLoad(shop) || shop.sales.size() != 100000) state.SkipWithError("the load failed");
        worstStall = std::max(worstStall, meter.longestMs());
    }
    state.counters["ui_stall_ms"] = worstStall;
    device.store.setUp({});
    device.outbox.clear();
}
BENCHMARK(BM_ShopLoadAllData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
