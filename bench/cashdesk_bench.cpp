// The cash desk over the shop's whole book (20,000 products, 100,000 sales, 50,000 lots, 5,000
// customers): a product search keystroke in the new-sale dialog, a cart of 10 lines recorded end to
// end (checks, lots, moves, numbering, one transaction; the first sale after the lists were read
// timed apart), and the seller home's figures (the cashier's recent invoices and day totals, both
// walking the 100,000 sales).
#include "books/books_change.h"
#include "books/list_repository.h"
#include "books/storage_keys.h"
#include "cashdesk/core/seller_data_source.h"
#include "shop_book_device.h"
#include "storage/local_db.h"
#include "sync/sync_outbox.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

namespace cd = kavlo::cashdesk;
namespace keys = kavlo::books::keys;
using bench::awaitTask;

// The CPU time of the calling thread.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_CashDeskSearchKeystroke(benchmark::State& state) {
    bench::ShopBookDevice book;
    cd::MerchantSellerDataSource desk(book.books, book.lots, book.ledger);
    awaitTask(desk.searchProducts(QString()));  // the dialog's first answer reads the products
    const QStringList typed{QStringLiteral("p"), QStringLiteral("pr"), QStringLiteral("product 1"),
                            QStringLiteral("product 12"), QStringLiteral("product 1234")};
    int i = 0;
    for (auto _ : state) {
        const auto found = awaitTask(desk.searchProducts(typed[i++ % typed.size()]));
        benchmark::DoNotOptimize(found.size());
    }
    book.device.store.setUp({});
    book.device.outbox.clear();
}
BENCHMARK(BM_CashDeskSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(25);

void BM_CashDeskRecordCartOfTen(benchmark::State& state) {
    bench::ShopBookDevice book;
    cd::MerchantSellerDataSource desk(book.books, book.lots, book.ledger);
    std::vector<cd::SellerSaleLine> cart;
    // Ten products with room for every iteration.
    for (const QString& name : bench::productsWithRoom(book, 10)) {
        cd::SellerSaleLine line;
        line.key = line.name = name;
        line.qty = 1;
        line.price = 10;
        cart.push_back(line);
    }
    const bool credit = state.range(0) == 1;
    int n = 0;
    const auto saleOf = [&] {
        cd::SaleRequest sale;
        sale.lines = cart;
        sale.sellerId = QStringLiteral("bench-seller");
        sale.sellerName = QStringLiteral("Bench");
        if (credit) {
            sale.status = cd::SellerPayStatus::debt;
            sale.customerName = QStringLiteral("Desk customer %1").arg(++n);
        }
        return sale;
    };
    // The first sale after the lists were read also reads the lots and their index and the lists'
    // numbers (once per read of the lists): timed on its own, from start to end (first_ms) and in
    // the time this thread, the UI thread's stand-in, spent working on it (first_ui_ms: the rest
    // is waiting for workers); the iterations are every later sale.
    const auto firstFrom = std::chrono::steady_clock::now();
    const double uiFrom = threadCpuMs();
    if (!awaitTask(desk.recordSale(saleOf()))) {
        state.SkipWithError("the first sale was not recorded");
        return;
    }
    state.counters["first_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - firstFrom).count();
    state.counters["first_ui_ms"] = threadCpuMs() - uiFrom;
    for (auto _ : state) {
        const auto r = awaitTask(desk.recordSale(saleOf()));
        if (!r) {
            state.SkipWithError("the sale was not recorded");
            break;
        }
    }
    book.device.store.setUp({});
    book.device.outbox.clear();
}
BENCHMARK(BM_CashDeskRecordCartOfTen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_CashDeskRecentInvoicesAndTotals(benchmark::State& state) {
    bench::ShopBookDevice book;
    cd::MerchantSellerDataSource desk(book.books, book.lots, book.ledger);
    awaitTask(desk.recentSellerInvoices(QStringLiteral("bench-seller")));
    const QDateTime since(QDate::currentDate(), QTime(0, 0));
    for (auto _ : state) {
        const auto recent = awaitTask(desk.recentSellerInvoices(QStringLiteral("bench-seller")));
        const auto totals = awaitTask(desk.totalsForSeller(QStringLiteral("bench-seller"), since));
        benchmark::DoNotOptimize(recent.size());
        benchmark::DoNotOptimize(totals.count);
    }
    book.device.store.setUp({});
    book.device.outbox.clear();
}
BENCHMARK(BM_CashDeskRecentInvoicesAndTotals)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
