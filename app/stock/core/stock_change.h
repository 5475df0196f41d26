#pragma once
// One change of the books that moves stock: a books::BooksChange (its lists numbered and the party
// names checked at the commit, as every change of the books is), the lots and the stock moves
// joined to it, written in one transaction or not at all. Every use case that moves stock (a sale of
// the editor or the cash desk, a return, the trash, a quote converted, a purchase, a count) writes
// through one:
//
//     stock::StockChange change(books, lots, ledger);    // the moves queued from here are its own
//     RecordList& products = change.list(keys::inventory);
//     products[i]["sold"] = sold;
//     lots.consume(name, qty, cost, tracksExpiry);
//     ledger.record(products[i], -qty, StockMoveType::sale);
//     change.commit();
//
// The commit joins the lots (when they hold a change) and takes every queued move (this change's
// and any queued before it, which are stored with it) into the transaction. A change that is not
// written (dropped, destroyed while open, or its commit threw) leaves everything as stored: the
// lists are given back, the lots are read again when they changed since the change opened, the
// moves queued before it go back to the front of the queue and its own moves are dropped.
//
// A change is opened and committed without a pause in between, except for the awaited commit
// itself (commitAsync); the lots and the ledger must outlive it.
//
// The same for a change prepared away from the window (an import, its undo): PreparedStock below.

#include "books/books_change.h"
#include "books/prepared_change.h"
#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kavlo::stock {

class StockBatchStore;
class StockLedger;

class StockChange {
public:
    StockChange(books::Books& books, StockBatchStore& lots, StockLedger& ledger);
    ~StockChange();
    StockChange(const StockChange&) = delete;
    StockChange& operator=(const StockChange&) = delete;

    books::BooksChange& books() { return change_; }
    // The books' own list, edited in place (BooksChange::list).
    RecordList& list(books::StorageKey key) { return change_.list(key); }

    // Joins the lots and the queued moves and writes once. Throws what the books throw (a refusal
    // by the data, a failed write); then nothing was written and everything is as stored.
    void commit();
    // The same with the transaction on a worker (BooksChange::commitAsync); the change must outlive it.
    QCoro::Task<> commitAsync();
    // Nothing is written: the lists, the lots and the queue as stored (above). Nothing when over.
    void drop();
    bool open() const { return change_.open(); }

private:
    // Takes the queue (`moves`, of which the last `own` are this change's) and joins the lots.
    void join(std::vector<Json>& moves, std::size_t& own);
    // The commit failed: everything back as stored.
    void giveBack(std::vector<Json> taken, std::size_t own);
    void lotsAsStored();

    books::BooksChange change_;
    StockBatchStore& lots_;
    StockLedger& ledger_;
    std::size_t movesFrom_;       // where this change's moves start in the ledger's queue
    std::uint64_t lotsSeen_;      // the lots' change count when the change opened
};

// The stock of a change prepared away from the window (books::PreparedChange): the moves the
// ledger had queued, taken and given back when the change is not written; the stored log of moves
// and a working copy of the lots, read on workers, to change on a worker and add to the change. The
// window's lot store is not touched: it takes the lots back once they are written
// (StockBatchStore::takeWritten). The log's counts are numbered by the change.
class PreparedStock {
public:
    PreparedStock(books::Books& books, StockBatchStore& lots, StockLedger& ledger);
    // Not joined to a written change: the moves taken go back to the front of the queue. The lots'
    // copy is let go on a worker.
    ~PreparedStock();
    PreparedStock(const PreparedStock&) = delete;
    PreparedStock& operator=(const PreparedStock&) = delete;

    // Reads the stored log of moves (with `moves`, or when moves are queued) and a working copy of
    // the lots (with `lots`, `reserve` ids kept free for the lots it will make) on workers, then
    // takes the queue. Throws what the store throws (nothing is taken then).
    QCoro::Task<> read(bool moves, bool lots, int reserve);

    // Read by read(): the log, the copy of the lots and the moves taken from the queue (those the
    // change adds go after them, in the log). A worker may change them until the change is joined.
    RecordList* log() { return log_ ? &*log_ : nullptr; }
    StockBatchStore* lots() { return copy_.get(); }
    const std::vector<Json>& queued() const { return queued_; }

    // Adds the log and the lots' copy to the change (the lot store takes the lots written).
    void joinTo(books::PreparedChange& change);
    // The change was written: the moves taken are stored.
    void written() { queued_.clear(); }

private:
    books::Books& books_;
    StockBatchStore& home_;
    StockLedger& ledger_;
    std::optional<RecordList> log_;
    std::unique_ptr<StockBatchStore> copy_;
    std::vector<Json> queued_;
};

}  // namespace kavlo::stock
