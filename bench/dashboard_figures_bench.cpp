// The desktop dashboard's figures after a sale in the shop's whole book (100,000 sales, 20,000
// products, 50,000 lots, 5,000 customers ...): the shop's state worked them out at its start; a
// paid sale of three products is then saved as the cash desk saves it, and the time is taken from
// the books' telling of the change to the new figures. Also the longest stall of the UI thread
// meanwhile, and how many updates walked the whole lists.
#include "books/books.h"
#include "shop/core/merchant_state.h"
#include "shop/core/sale_books_write.h"
#include "shop/core/sale_commit.h"
#include "shop/core/sale_state.h"
#include "shop_book_device.h"
#include "sync/sync_outbox.h"
#include "ui_stall.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace kavlo::shop;
using bench::awaitTask;

// Runs the event loop until `done` holds (checked every millisecond); false after a minute.
template <typename Done>
bool runUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || waited.elapsed() > 60'000) loop.quit();
    });
    poll.start();
    if (!done()) loop.exec();
    return done();
}

void BM_DashboardFiguresAfterASale(benchmark::State& state) {
    bench::ShopBookDevice book;
    DeviceServices& device = book.device;
    namespace keys = kavlo::books::keys;
    MerchantShopState shop(book.books, book.lots, {});
    shop.start();
    if (!runUntil([&] { return !shop.loading() && shop.figures() && !shop.figuresPending(); })) {
        state.SkipWithError("the book could not be loaded");
        return;
    }
    // Three products with stock that do not track expiry.
    const std::vector<QString> names = bench::productsWithRoom(book, 3);
    runUntil([&] { return !shop.figuresPending(); });
    // The figures' update starts when the books tell the sale.
    QElapsedTimer sinceTold;
    bool told = false;
    QObject::connect(&book.books, &kavlo::books::Books::changed, &shop, [&](const QStringList& written) {
        if (!told && written.contains(keys::sales.name())) {
            told = true;
            sinceTold.start();
        }
    });
    double worstStall = 0;
    const int walksBefore = shop.figuresWalks();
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
        SaleCommitServices services{.lots = book.lots, .ledger = book.ledger, .actor = book.actor};
        services.language = QStringLiteral("en");
        SaleCommitSteps steps = storageSteps(book.books, book.lots, book.ledger);
        steps.editorShown = [] { return true; };
        steps.dialogShown = [] { return true; };
        SaleCommit commit(editor, services, steps);
        SaleAnswers answers;
        answers.invoiceName = QStringLiteral("Bench");
        told = false;
        const auto before = shop.figures();
        const SaleCommitResult result = awaitTask(commit.run(answers));
        if (result.outcome != SaleCommitOutcome::saved || !told) {
            state.SkipWithError("the sale was not saved");
            break;
        }
        bench::StallMeter meter;
        if (!runUntil([&] { return shop.figures() && shop.figures() != before && !shop.figuresPending(); })) {
            state.SkipWithError("the figures did not follow the sale");
            break;
        }
        state.SetIterationTime(static_cast<double>(sinceTold.nsecsElapsed()) / 1e9);
        worstStall = std::max(worstStall, meter.longestMs());
    }
    state.counters["ui_stall_ms"] = worstStall;
    // How many of the updates walked every sale again (the others followed the sale's rows).
    state.counters["walks"] = shop.figuresWalks() - walksBefore;
    device.store.setUp({});
    device.outbox.clear();
}
BENCHMARK(BM_DashboardFiguresAfterASale)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
