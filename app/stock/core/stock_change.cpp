#include "stock/core/stock_change.h"

#include "books/storage_keys.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"
#include "utils/freed_memory.h"

#include <exception>
#include <utility>

namespace kavlo::stock {

namespace keys = books::keys;

// ---- A change over the books' own lists ---------------------------------------------------------------

StockChange::StockChange(books::Books& books, StockBatchStore& lots, StockLedger& ledger)
    : change_(books), lots_(lots), ledger_(ledger), movesFrom_(ledger.pending().size()), lotsSeen_(lots.changeCount()) {}

StockChange::~StockChange() {
    if (open()) drop();
}

void StockChange::lotsAsStored() {
    // Only what this change did to them is undone: lots it never touched keep what they hold.
    if (lots_.changeCount() != lotsSeen_) lots_.readAgain("a change that was not written");
}

void StockChange::drop() {
    if (!open()) return;
    change_.drop();
    lotsAsStored();
    // The moves of a change that was not written never happened.
    if (ledger_.pending().size() > movesFrom_) ledger_.discard(movesFrom_, ledger_.pending().size() - movesFrom_);
}

void StockChange::join(std::vector<Json>& moves, std::size_t& own) {
    own = ledger_.pending().size() > movesFrom_ ? ledger_.pending().size() - movesFrom_ : 0;
    moves = ledger_.takeQueued();
    lots_.joinChange(change_);
    // The counts among the moves are numbered inside the change's own transaction.
    StockLedger::store(change_, moves);
}

void StockChange::giveBack(std::vector<Json> taken, std::size_t own) {
    if (change_.open()) change_.drop();
    lotsAsStored();
    // The moves queued before this change wait for the next write; this change's never happened.
    ledger_.requeue(std::move(taken));
    if (own) ledger_.discard(movesFrom_, own);
}

void StockChange::commit() {
    std::size_t own = 0;
    std::vector<Json> moves;
    try {
        join(moves, own);
        change_.commit();
    } catch (...) {
        giveBack(std::move(moves), own);
        throw;
    }
}

QCoro::Task<> StockChange::commitAsync() {
    std::size_t own = 0;
    std::vector<Json> moves;
    std::exception_ptr failed;
    try {
        join(moves, own);
        co_await change_.commitAsync();
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        giveBack(std::move(moves), own);
        std::rethrow_exception(failed);
    }
}

// ---- A change prepared away from the window ------------------------------------------------------------

PreparedStock::PreparedStock(books::Books& books, StockBatchStore& lots, StockLedger& ledger)
    : books_(books), home_(lots), ledger_(ledger) {}

PreparedStock::~PreparedStock() {
    if (!queued_.empty()) ledger_.requeue(std::move(queued_));
    // 50,000 lots and their index take the window tens of milliseconds to free.
    if (copy_) memory::releaseOnWorker(std::shared_ptr<StockBatchStore>(std::move(copy_)));
    if (log_) memory::releaseOnWorker(std::move(*log_));
}

QCoro::Task<> PreparedStock::read(bool moves, bool lots, int reserve) {
    const bool withLog = moves || !ledger_.pending().empty();
    if (withLog) {
        auto reading = books_.readAsync(keys::stockMoves);
        log_ = co_await reading;
    }
    if (lots) {
        auto reading = books_.readAsync(keys::stockBatches);
        RecordList read = co_await reading;
        copy_ = home_.workingCopy(std::move(read), books_.now(), reserve);
    }
    // Taken with nothing left to wait for, and only with the log to write them in: moves queued
    // from here on wait for the ledger's own flush.
    if (log_) queued_ = ledger_.takeQueued();
}

void PreparedStock::joinTo(books::PreparedChange& change) {
    if (log_) {
        change.add(keys::stockMoves, std::move(*log_));
        log_.reset();
    }
    if (StockBatchStore* copy = copy_.get())
        change.add(keys::stockBatches, copy->handOver(),
                   [&home = home_, copy](RecordList& written) { return home.takeWritten(written, *copy); });
}

}  // namespace kavlo::stock
