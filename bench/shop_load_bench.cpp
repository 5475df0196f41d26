// The shop module's load of its whole book (100,000 sales, 20,000 products, 50,000 lots, 5,000
// customers, 1,000 suppliers, a year of purchases, expenses and cash movements): every list read
// and parsed on workers, the lots read and brought in step with the products, the shop information,
// and the shared lists refilled in place. Also the longest stall of the UI thread during the load.
#include "sync/device_services.h"
#include "books/doc_numbering.h"
#include "storage/local_db.h"
#include "account/session_actor.h"
#include "sync/sync_outbox.h"
#include "books/books.h"
#include "shop/core/merchant_state.h"
#include "shop_book_device.h"
#include "shop_generator.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"
#include "ui_stall.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using kavlo::shop::MerchantShopState;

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
    bench::ShopBookDevice book;
    DeviceServices& device = book.device;
    double worstStall = 0;
    for (auto _ : state) {
        // A fresh module each time: the lots are read again too.
        book.lots.clear();
        kavlo::books::Books books(device.store, &book.numbering);
        MerchantShopState shop(books, book.lots, {});
        bench::StallMeter meter;
        if (!runLoad(shop) || shop.sales().size() != 100000) state.SkipWithError("the load failed");
        worstStall = std::max(worstStall, meter.longestMs());
    }
    state.counters["ui_stall_ms"] = worstStall;
    device.store.setUp({});
    device.outbox.clear();
}
BENCHMARK(BM_ShopLoadAllData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
