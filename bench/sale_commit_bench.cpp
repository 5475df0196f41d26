// Saving a sale into the shop's whole book (100,000 sales, 20,000 products, 50,000 lots, 5,000
// customers), end to end as the payment dialog's save runs it: the checks, a serial, the products
// read again, the stock taken from the lots, the record placed and linked to its customer, the
// numbering and the one durable transaction of sales, products, lots, moves and customers.
// Arg 0: a paid sale of three products; arg 1: the same on credit for a new customer.
#include "sync/device_services.h"
#include "books/doc_numbering.h"
#include "storage/local_db.h"
#include "account/session_actor.h"
#include "sync/sync_outbox.h"
#include "books/books_change.h"
#include "shop/core/merchant_state.h"
#include "shop/core/sale_books_write.h"
#include "shop/core/sale_commit.h"
#include "shop/core/sale_state.h"
#include "shop_book_device.h"
#include "shop_generator.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"
#include "ui_stall.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace kavlo::shop;

using bench::awaitTask;

void BM_SaveSaleIntoTheBook(benchmark::State& state) {
    bench::ShopBookDevice book;
    DeviceServices& device = book.device;
    SessionActor& actor = book.actor;
    kavlo::stock::StockBatchStore& lots = book.lots;
    kavlo::stock::StockLedger& ledger = book.ledger;
    namespace keys = kavlo::books::keys;
    MerchantShopState shop(book.books, lots, {});
    if (!awaitTask(shop.loadAll())) {
        state.SkipWithError("the book could not be loaded");
        return;
    }
    // Three products with stock that do not track expiry.
    const std::vector<QString> names = bench::productsWithRoom(book, 3);
    const bool credit = state.range(0) == 1;
    double worstStall = 0;
    int n = 0;
    for (auto _ : state) {
        SaleEditorState editor({shop.working(keys::inventory), shop.working(keys::sales), shop.working(keys::customers),
                                &shop.working(keys::suppliers), nullptr, {}});
        for (const QString& name : names) {
            Json line = Json::object();
            line["name"] = name.toStdString();
            line["maxQty"] = 999;
            line["qty"] = 1;
            line["price"] = 10.0;
            line["total"] = 10.0;
            editor.lines.push_back(line);
        }
        SaleCommitServices services{.lots = lots, .ledger = ledger, .actor = actor};
        services.language = QStringLiteral("en");
        SaleCommitSteps steps = storageSteps(book.books, lots, ledger);
        steps.editorShown = [] { return true; };
        steps.dialogShown = [] { return true; };
        SaleCommit commit(editor, services, steps);
        SaleAnswers answers;
        answers.invoiceName = QStringLiteral("Bench");
        if (credit) {
            answers.status = QStringLiteral("debt");
            answers.customerName = QStringLiteral("Bench customer %1").arg(++n);
        }
        bench::StallMeter meter;
        const SaleCommitResult result = awaitTask(commit.run(answers));
        worstStall = std::max(worstStall, meter.longestMs());
        if (result.outcome != SaleCommitOutcome::saved) {
            state.SkipWithError("the sale was not saved");
            break;
        }
    }
    state.counters["ui_stall_ms"] = worstStall;
    device.store.setUp({});
    device.outbox.clear();
}
BENCHMARK(BM_SaveSaleIntoTheBook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
