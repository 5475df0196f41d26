#include "shop/core/lots_in_step.h"

#include "books/books.h"
#include "books/prepared_change.h"
#include "books/storage_keys.h"
#include "models/audit.h"
#include "stock/core/stock_batches.h"
#include "utils/freed_memory.h"
#include "utils/off_thread.h"

#include <QPointer>

#include <memory>

namespace kavlo::shop {

namespace keys = kavlo::books::keys;

namespace {

struct Work {
    RecordList products;
    std::unique_ptr<stock::StockBatchStore> lots;
    bool changed = false;
    std::exception_ptr error;
};

// 20,000 products and 50,000 lots take the window tens of milliseconds to free.
void freeOnWorker(std::shared_ptr<Work> work) {
    if (work) memory::releaseOnWorker(std::move(work));
}

}  // namespace

QCoro::Task<LotsInStep> bringLotsInStepOnWorkers(books::Books& books, stock::StockBatchStore& lots) {
    // The books and the lot store belong to the run's context: when it went while the workers ran
    // (the program or a test closing), the work just ends.
    const QPointer<books::Books> alive(&books);
    // The lots as their texts: the copy's index is made from them, and only the lots the products
    // change are parsed (written back, the others stay texts in the window's store too).
    auto readingLots = books.readAsync(keys::stockBatches, false);
    RecordList stored = co_await readingLots;
    if (!alive) co_return LotsInStep::dropped;
    auto readingProducts = books.readAsync(keys::inventory);
    RecordList products = co_await readingProducts;
    if (!alive) co_return LotsInStep::dropped;

    auto work = std::make_shared<Work>();
    work->products = std::move(products);
    // A lot at most for each product: ids the window's store will not give meanwhile.
    work->lots = lots.workingCopy(std::move(stored), books.now(), static_cast<int>(work->products.size()));
    auto reconciling = offthread::run([work] {
        try {
            work->lots->index();
            work->changed = work->lots->reconcileAll(work->products.rows, [](const Json& p) { return Audit::isDeleted(p); });
        } catch (...) {
            work->error = std::current_exception();
        }
        return true;
    });
    co_await reconciling;
    if (!alive) {
        freeOnWorker(std::move(work));
        co_return LotsInStep::dropped;
    }
    if (std::exception_ptr error = work->error) {
        freeOnWorker(std::move(work));
        std::rethrow_exception(error);
    }
    if (!work->changed) {
        freeOnWorker(std::move(work));
        co_return LotsInStep::unchanged;
    }
    RecordList handed = work->lots->handOver();
    // Worked out from products or lots that are no longer those stored, or beside lots the window
    // changed and has not saved: written now, it would count a change twice.
    if (lots.dirty() || !books.unchangedSinceRead(keys::inventory, work->products) ||
        !books.unchangedSinceRead(keys::stockBatches, handed)) {
        work->products = std::move(handed);  // let go with the rest
        freeOnWorker(std::move(work));
        co_return LotsInStep::dropped;
    }
    books::PreparedChange change(books);
    stock::StockBatchStore* copy = work->lots.get();
    change.add(keys::stockBatches, std::move(handed), [&lots, copy](RecordList& written) { return lots.takeWritten(written, *copy); });
    std::exception_ptr failed;
    try {
        co_await change.commit();
    } catch (...) {
        failed = std::current_exception();
    }
    freeOnWorker(std::move(work));
    if (failed) std::rethrow_exception(failed);
    co_return LotsInStep::written;
}

}  // namespace kavlo::shop
