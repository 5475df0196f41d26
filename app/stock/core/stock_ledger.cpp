/*
 * Queues stock moves in memory and writes them to the books' stored log in batches, with the
 * newest entries kept when the log grows past its limit. A move is built by moveOf() from the
 * product's present numbers and waits in pending_ until flush() stores it, or until a caller takes
 * the queue with takeQueued() and stores it inside its own change. Both ways end in store() and
 * appendTo(). When a change is not committed the moves must return to the front of the queue,
 * which keeps the log in the order things happened.
 */
#include "stock/core/stock_ledger.h"

#include "storage/record_list.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/storage_keys.h"
#include "books/doc_numbering.h"
#include "account/session_actor.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_log.h"
#include "utils/time_text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kavlo::stock {

namespace {

constexpr auto kMovesKey = books::keys::stockMoves;

struct TypeNames {
    StockMoveType type;
    const char* name;
    const char* textKey;
};

constexpr std::array<TypeNames, 8> kTypes{{
    {StockMoveType::sale, "sale", "move_sale"},
    {StockMoveType::saleEdit, "saleEdit", "move_sale_edit"},
    {StockMoveType::saleRevert, "saleRevert", "move_sale_revert"},
    {StockMoveType::quote, "quote", "move_quote"},
    {StockMoveType::purchaseReceive, "purchaseReceive", "move_purchase_receive"},
    {StockMoveType::purchaseEdit, "purchaseEdit", "move_purchase_edit"},
    {StockMoveType::create, "create", "move_create"},
    {StockMoveType::adjust, "adjust", "move_adjust"},
}};

// Runs inside the constructor's initializer list, so books without numbering are refused before
// the ledger holds a reference to them.
books::Books& numbering(books::Books& books) {
    if (!books.numbering()) throw std::invalid_argument("the stock moves are stored by books that number");
    return books;
}

// A type missing from the table falls to its last entry, "adjust", so a new enum value needs a row
// in kTypes or it is stored under that name.
const TypeNames& namesOf(StockMoveType type) {
    for (const TypeNames& t : kTypes)
        if (t.type == type) return t;
    return kTypes.back();
}

}  // namespace

QString moveTypeName(StockMoveType type) { return QString::fromLatin1(namesOf(type).name); }
QString moveTypeTextKey(StockMoveType type) { return QString::fromLatin1(namesOf(type).textKey); }

// The match is exact and case-sensitive: "saleEdit" is found, "saleedit" gives nothing.
std::optional<StockMoveType> moveTypeFromName(const QString& name) {
    for (const TypeNames& t : kTypes)
        if (name == QLatin1String(t.name)) return t.type;
    return std::nullopt;
}

StockLedger::StockLedger(books::Books& books, const SessionActor& actor)
    : books_(numbering(books)), actor_(actor) {}

void StockLedger::record(const Json& product, qint64 delta, StockMoveType type, const QString& note,
                         const QString& ref) {
    // The same test as in moveOf(), made first so that a move of 0 does not read the clock or the
    // staff member.
    if (delta == 0 && type != StockMoveType::create) return;
    if (std::optional<Json> move = moveOf(product, delta, type, stamp(), note, ref)) pending_.push_back(std::move(*move));
}

StockLedger::Stamp StockLedger::stamp() const {
    return Stamp{timetext::localIso(books_.now()), actor_.isStaff() ? std::optional<QString>(actor_.staffName) : std::nullopt};
}

std::optional<Json> StockLedger::moveOf(const Json& product, qint64 delta, StockMoveType type, const Stamp& stamp,
                                        const QString& note, const QString& ref) {
    // Repeated here because callers with their own stamp reach this function without record(). A
    // created product is logged even with a delta of 0.
    if (delta == 0 && type != StockMoveType::create) return std::nullopt;
    const qint64 qty = json::whole(product, "quantity");
    const qint64 sold = json::whole(product, "sold");
    Json move = Json::object();
    move["ts"] = json::str(stamp.ts);
    move["name"] = json::str(product.is_object() ? json::text(product, "name") : QString());
    move["type"] = json::str(moveTypeName(type));
    move["delta"] = delta;
    move["qty"] = qty;
    move["sold"] = sold;
    // With a quantity of 10 and 3 sold, the entry has qty 10, sold 3 and left 7. These are the
    // numbers after the change, which is why the product must be updated first.
    move["left"] = qty - sold;
    // Optional fields are left out of the entry when there is nothing to say, so readers must
    // expect "ref", "note" and "by" to be absent.
    if (!ref.isEmpty()) move["ref"] = json::str(ref);
    if (!note.isEmpty()) move["note"] = json::str(note);
    if (stamp.by) move["by"] = json::str(*stamp.by);
    return move;
}

QCoro::Task<> StockLedger::flush() {
    // A second call during a running flush returns at once; its moves stay in pending_ for a later
    // one.
    if (pending_.empty() || flushing_) co_return;
    flushing_ = true;
    // Taken before the first wait: moves recorded while this runs land in the emptied queue.
    std::vector<Json> moves;
    moves.swap(pending_);
    bool stored = false;
    try {
        // Nothing waits from here to the commit: the change edits the books' own log.
        books::BooksChange change(books_);
        store(change, moves);
        change.commit();
        // Set after commit() has returned, so an exception from any earlier step leaves it false
        // and the moves go back below.
        stored = true;
    } catch (const std::exception& e) {
        qCWarning(kavloStock).noquote() << "storing" << moves.size() << "stock moves failed, kept for the next flush:"
                                        << e.what();
    }
    if (!stored) pending_.insert(pending_.begin(), std::make_move_iterator(moves.begin()), std::make_move_iterator(moves.end()));
    flushing_ = false;
}

std::vector<Json> StockLedger::takeQueued() {
    std::vector<Json> moves;
    moves.swap(pending_);
    return moves;
}

void StockLedger::store(books::BooksChange& change, const std::vector<Json>& moves) {
    // The change numbers the counts among them (books/numbered_lists.h).
    if (!moves.empty()) appendTo(change.list(kMovesKey).rows, moves);
}

void StockLedger::appendTo(std::vector<Json>& log, const std::vector<Json>& moves) {
    log.insert(log.end(), moves.begin(), moves.end());
    // The log is oldest first, so the surplus goes from the front: with 5000 kept, 4998 stored
    // moves and 5 new ones make 5003, and the first 3 are erased.
    if (log.size() > kKept) log.erase(log.begin(), log.begin() + std::ptrdiff_t(log.size() - kKept));
}

void StockLedger::appendTo(TrackedRows& log, const std::vector<Json>& moves) {
    for (const Json& move : moves) log.push_back(move);
    if (log.size() > kKept) log.erase(std::size_t{0}, log.size() - kKept);
}

void StockLedger::requeue(std::vector<Json> moves) {
    pending_.insert(pending_.begin(), std::make_move_iterator(moves.begin()), std::make_move_iterator(moves.end()));
}

// The range is cut at the queue's end: with 5 queued moves, from 3 and count 4 drop positions 3
// and 4. A start past the end drops nothing.
void StockLedger::discard(std::size_t from, std::size_t count) {
    if (from >= pending_.size()) return;
    const std::size_t end = std::min(pending_.size(), from + count);
    pending_.erase(pending_.begin() + std::ptrdiff_t(from), pending_.begin() + std::ptrdiff_t(end));
}

std::vector<Json> StockLedger::load() {
    try {
        const std::vector<Json>& rows = books_.list(kMovesKey).list().rows.view();
        // A reversed copy, so the caller's list stays as it is when the stored log changes later.
        return std::vector<Json>(rows.rbegin(), rows.rend());
    } catch (const std::exception& e) {
        qCWarning(kavloStock).noquote() << "reading the stock moves failed:" << e.what();
    }
    return {};
}

}  // namespace kavlo::stock
