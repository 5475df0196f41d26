#pragma once
// The shop's log of stock movements ("kavlo_stock_moves" of the main database, oldest first): one
// entry each time a product's stock changes. Moves are queued in memory as they happen and appended
// to the stored log in one batch when the inventory is saved; the stored log keeps the newest 5000.
// The log is the books' list of that key: appended to through a BooksChange (with the numbers of
// the adjustments and their counters in the same transaction), read through its repository.
//
// One ledger per run, kept in the program's stock slot (stock_services.h); its queue is the
// run's queue of moves not yet stored.

#include "books/merge_counters.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class SessionActor;
class TrackedRows;

namespace kavlo::books {
class Books;
class BooksChange;
}

namespace kavlo::stock {

// Stored by name ("sale", "saleEdit" ...), in this order.
enum class StockMoveType { sale, saleEdit, saleRevert, quote, purchaseReceive, purchaseEdit, create, adjust };

QString moveTypeName(StockMoveType type);
std::optional<StockMoveType> moveTypeFromName(const QString& name);
// The text key a move type is shown with ("move_sale" ...).
QString moveTypeTextKey(StockMoveType type);

class StockLedger {
public:
    static constexpr std::size_t kKept = books::kStockMovesKept;

    // Time and the staff member acting are read when a move is recorded; the books' numbering
    // numbers the adjustments when they are stored (std::invalid_argument for books that number
    // nothing). Both must outlive the ledger.
    StockLedger(books::Books& books, const SessionActor& actor);

    // Queues one move of the product as it is now (record after changing the product). A delta of
    // 0 records nothing except for a created product.
    void record(const Json& product, qint64 delta, StockMoveType type, const QString& note = {}, const QString& ref = {});

    // For moves made away from the window (an import's, on a worker): the time and the staff member
    // acting, read here, and the move record() would queue with them (nothing where it records
    // nothing). The caller stores such moves itself, after the ones it took with takeQueued().
    struct Stamp {
        QString ts;
        std::optional<QString> by;  // a staff member's name; nothing for the owner
    };
    Stamp stamp() const;
    static std::optional<Json> moveOf(const Json& product, qint64 delta, StockMoveType type, const Stamp& stamp,
                                      const QString& note = {}, const QString& ref = {});

    // Appends the queued moves to the stored log, keeps its newest 5000 and numbers the
    // adjustments ("IA-000001" ...), all in one change. At most one flush runs; moves recorded
    // meanwhile wait for the next. When reading, numbering or writing fails nothing is stored, the
    // moves go back to the front of the queue, ahead of newer ones, and the error is logged, not thrown.
    QCoro::Task<> flush();

    // For a caller that stores the moves inside its own change (the sale commit, an import): takes
    // the whole queue. The caller writes them with store() and gives them back with requeue() when
    // its change is not committed.
    std::vector<Json> takeQueued();
    // Appends the moves to the change's log (its newest 5000 kept) and numbers the adjustments
    // inside the change, so a counter is raised only together with the moves that carry it.
    static void store(books::BooksChange& change, const std::vector<Json>& moves);
    // Appends the moves to a log and keeps its newest 5000.
    static void appendTo(std::vector<Json>& log, const std::vector<Json>& moves);
    static void appendTo(::TrackedRows& log, const std::vector<Json>& moves);
    // Puts moves back at the front of the queue, ahead of the moves recorded since.
    void requeue(std::vector<Json> moves);
    // Drops `count` queued moves from position `from` (a change that was undone before it was stored).
    void discard(std::size_t from, std::size_t count);

    // The stored moves, newest first; none when absent or unreadable.
    std::vector<Json> load();

    const std::vector<Json>& pending() const { return pending_; }
    bool flushing() const { return flushing_; }

private:
    books::Books& books_;
    const SessionActor& actor_;
    std::vector<Json> pending_;
    bool flushing_ = false;
};

}  // namespace kavlo::stock
