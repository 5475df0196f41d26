#pragma once
// The shop's stock lots ("kavlo_stock_batches" of the main database): one record per arrival of
// goods with its unit cost, date, expiry date and batch number. The lots give the cost of goods of
// every sale (first in, first out; for products that track expiry, the earliest unexpired expiry
// first) and feed the expiry report. A lot belongs to a product by the product's exact name,
// trimmed.
//
// One store per run, kept in the program's stock slot (stock_services.h) and handed to whoever
// needs it. Changes happen in memory and mark the store dirty; save() writes them. The lots are a
// list kept outside the books' repositories (their index lives beside them): read through
// Books::read and written by a BooksChange that includes them, alone (save) or with a sale.
//
// The lots are grouped by their trimmed item name in an index that every change keeps in step
// (add, consume, restore, rename, remove, load, clear and the refill after a save's merge), so a
// product's lots are found without a scan of the whole list.

#include "storage/record_list.h"
#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QCoro/QCoroTask>

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavlo::books {
class Books;
class BooksChange;
}

namespace kavlo::stock {

// Records are read through utils/json_util: json::whole ("qty", "quantity", "sold" cut to a whole
// number towards zero, 0 when missing or not a number), json::number, json::textForm (names and
// ids as compared).

// One lot as stored, read with the stored format's defaults: numbers that are missing, null,
// texts or of another kind count as 0 ("qty" and "consumed" cut to whole numbers).
class StockBatchRecord {
public:
    explicit StockBatchRecord(const Json& lot) : lot_(&lot) {}

    qint64 qty() const;
    qint64 consumed() const;
    // max(0, qty - consumed)
    qint64 remaining() const;
    double cost() const;
    // The item as text, trimmed (an empty text when missing).
    QString item() const;
    QString id() const { return json::idOf(*lot_); }
    QString lot() const { return json::text(*lot_, "lot"); }
    QString source() const { return json::text(*lot_, "source"); }
    QString date() const { return json::text(*lot_, "date"); }

    const Json& json() const { return *lot_; }

private:
    const Json* lot_;
};

enum class LotSource { purchase, opening, adjust };
QString lotSourceName(LotSource source);

// Why a sale of a product that tracks expiry cannot be served from its dated lots.
struct StockExpiryShortage {
    QString name;          // the product name as the caller gave it
    qint64 sellable = 0;   // open units in lots expiring today or later
    qint64 expired = 0;    // open units in lots whose expiry date has passed
    qint64 undated = 0;    // open units in lots without a valid expiry date

    bool operator==(const StockExpiryShortage&) const = default;
};

class ExpiryStockException : public std::exception {
public:
    explicit ExpiryStockException(StockExpiryShortage shortage);
    const StockExpiryShortage& shortage() const { return shortage_; }
    // "expiry_stock_unavailable:" and the product name.
    const char* what() const noexcept override { return text_.c_str(); }

private:
    StockExpiryShortage shortage_;
    std::string text_;
};

class StockBatchStore {
public:
    // Time ("today", new lots' ids and dates) comes from the books' clock.
    explicit StockBatchStore(books::Books& books);

    // The date of opening lots (first stock of a product that had no lot).
    static inline const QString kOpeningDate = QStringLiteral("2000-01-01T00:00:00.000Z");

    // ---- Reading ------------------------------------------------------------------------------
    // Every lot in stored order. Lots read from the store are kept as their texts and parsed when
    // first reached (the index is made from the texts); walking them all parses those not parsed
    // yet, so a screen that walks them awaits parseOnWorkers first.
    const std::vector<Json>& batches() const { return list_.rows; }
    // Lots not parsed yet.
    std::size_t unreadCount() const { return list_.rows.unreadCount(); }
    // Parses on workers the lots not parsed yet (rows reached meanwhile keep their records).
    QCoro::Task<> parseOnWorkers();
    bool loaded() const { return loaded_; }
    bool dirty() const { return dirty_; }
    // Raised by every change of a lot: a change that moved stock knows whether it touched them.
    std::uint64_t changeCount() const { return changes_; }

    // The product's lots in lot order: by date, earliest first (a missing or unreadable date counts
    // as 1970-01-01T00:00:00Z); with trackExpiry, lots with a valid expiry date first, earliest
    // expiry first, then the others by date. Ties keep their stored order. openOnly drops lots with
    // nothing left. A blank name names no product. The pointers stay valid until the next lot is
    // added or removed, or the store is loaded, saved or cleared.
    std::vector<const Json*> forItem(const QString& name, bool openOnly = false, bool trackExpiry = false) const;
    // The product's open units and their value at each lot's cost. Units a lot gave beyond its own
    // quantity (consume's units beyond the lots, or one lot's last units sold on two tills at once)
    // count against the open lots in lot order, where the product's next consumption moves them: the
    // figures are the same before that move and after it, and once the lots another device made
    // arrive they are the product's own count again (a reconciliation finds nothing to change).
    qint64 remainingFor(const QString& name) const;
    double valueFor(const QString& name) const;
    // valueFor / remainingFor, 0 with nothing left.
    double avgCostFor(const QString& name) const;
    // The sellable, expired and undated open units when fewer than qty are sellable; nothing
    // otherwise or for qty below 1.
    std::optional<StockExpiryShortage> expiryShortage(const QString& name, qint64 qty) const;
    // Whether the product has any lot at all, exhausted ones included.
    bool hasLots(const QString& name) const;
    // The lot with this id (json::idOf), or none. Valid as forItem's pointers are.
    const Json* lotWithId(const QString& id) const;

    static qint64 qtyOf(const Json& lot) { return StockBatchRecord(lot).qty(); }
    static qint64 consumedOf(const Json& lot) { return StockBatchRecord(lot).consumed(); }
    static qint64 remainingOf(const Json& lot) { return StockBatchRecord(lot).remaining(); }
    static double costOf(const Json& lot) { return StockBatchRecord(lot).cost(); }
    // Sum of qty x cost over the allocation maps (other entries skipped); 0 for nothing or a value
    // that is not a list.
    static double cogsOf(const Json* allocations);

    // ---- Changing (each marks the store dirty when a lot changed) ------------------------------
    struct LotDetails {
        QString batchNumber;  // trimmed; left out when blank
        QString expiry;       // kept as given (callers normalise it); left out when empty
        QString date;         // the time of arrival; now (local ISO-8601) when empty
        QString ref;          // the supplier of a purchase lot; left out when empty
    };
    // A new lot, "LOT-" and the product's next number; the very map stored. A blank name or a
    // quantity below 1 makes no lot and answers nothing.
    const Json* addBatch(const QString& item, qint64 qty, double cost, LotSource source, const LotDetails& details = {});
    // Takes qty units from the product's lots in lot order (with trackExpiry only from lots whose
    // expiry is today or later) and answers the allocations taken, one per lot. Units beyond the
    // open lots are taken all the same, at fallbackCost, from a lot of the product that holds no
    // units of its own (quantity 0, source "adjust"; the one already there at that cost, else a
    // new one), so every unit taken is in some lot's "consumed": the lots' consumed add up to what
    // was sold even when the product came here before its lots (another device's lots arrive in a
    // later pull). Only a blank name takes them as one {qty, cost: fallbackCost} without a lot.
    // Then the units the product's lots gave beyond their own quantity move onto its lots still
    // open, in lot order (a consumption the allocations do not name: giving back by id finds less
    // there and gives the rest back newest first). Throws ExpiryStockException, changing nothing,
    // when trackExpiry is set and the sellable dated units are short.
    Json consume(const QString& name, qint64 qty, double fallbackCost, bool trackExpiry = false);
    // Gives units back to the lots the allocations name (found by id in the whole store), then
    // what is left through restore().
    void restoreAlloc(const QString& name, const Json* allocations, qint64 qty);
    // Gives units back to the product's lots, latest first; units no lot took are dropped.
    void restore(const QString& name, qint64 qty);
    // Brings the product's open units to quantity - sold of each product (skip answers true for
    // products to pass over); true when any lot changed.
    bool reconcileAll(const std::vector<Json>& products, const std::function<bool(const Json&)>& skip = {});
    // Brings the product's open units to `target` (below 0: none): the missing units as one lot (an
    // opening lot dated kOpeningDate when the product has no lot at all, else an adjust lot dated
    // now, with the batch number and expiry given), the excess consumed in lot order.
    bool reconcileItem(const QString& name, qint64 target, double cost, const QString& batchNumber = {},
                       const QString& expiry = {});
    // The lots follow a change that moved the product's on hand (its quantity less its sold) from
    // `before` to `after`, by that very difference, each figure counted from 0 (lots hold nothing
    // below nothing: a sale beyond the open lots took none from them): units added as one lot, as
    // reconcileItem adds it, units taken consumed in lot order. A change of a product moves its lots
    // this way, never by the gap between the product and the lots held here: another device's moves
    // reach the products and the lots as two texts, pushed and pulled apart, so the lots held here
    // may lag the products (or run ahead of them) for a while, and units worked out from that gap
    // would be this device's own move, counted again once the other device's lots arrive.
    bool followOnHand(const QString& name, qint64 before, qint64 after, double cost, const QString& batchNumber = {},
                      const QString& expiry = {});
    // New cost for the product's open opening and adjust lots; purchase and exhausted lots keep theirs.
    bool repriceManual(const QString& name, double cost);
    void renameItem(const QString& oldName, const QString& newName);
    void removeItem(const QString& name);
    // The lots of every product named, in one pass over the lots (an import's undo takes thousands
    // of products back).
    void removeItems(const QStringList& names);
    // Sets a lot's expiry to the normalised value; false when the value is no date, no lot has the
    // id or the lot already has that date.
    bool updateExpiry(const QString& lotId, const QString& value);

    // ---- Persistence --------------------------------------------------------------------------
    // Reads the stored lots when not loaded yet, or always with force; the dirty flag stays as it
    // was. A stored text that is not a list of lots reads as no lot (and is never written over).
    void load(bool force = false);
    // The same with the reading and parsing on workers. What it read is dropped when the lots changed,
    // were refilled or cleared meanwhile (what is in memory is then as new or newer).
    QCoro::Task<> loadAsync(bool force = false);
    // Writes the lots when dirty, as a change of their list alone (merged with what was stored
    // since they were read). The flag is cleared only when the write succeeded and nothing
    // changed while it ran; a failed write throws (StoreError, StateError, SQLite::Exception), the
    // lots in memory stay as they are and the next save writes them.
    void save();
    // Forgets the lots in memory: empty, not loaded, not dirty. Writes nothing.
    void clear();
    // The lots as stored again after a write that did not happen (`after` names it for the log):
    // what the failed write changed in memory is dropped. A failed read leaves them empty and is
    // logged, never thrown: it runs on the way out of an error already being reported.
    void readAgain(const char* after);

    // Writing the lots inside a caller's own change (a sale written with its products and moves in
    // one BooksChange, the lots joining it through include): begin gives the list to write beside the others,
    // or none when there is nothing to write (read first when the stored lots were never loaded, as
    // save() does); end tells the store how that transaction ended. After a commit the dirty flag
    // is cleared unless a change came in meanwhile; after a failure the lots stay dirty for the
    // next save. Either way the index follows the rows (a merge may have brought lots in).
    struct AtomicWrite {
        RecordList* list = nullptr;
        std::uint64_t seen = 0;
        const Json* rows = nullptr;  // the rows handed over: a merging write replaces them
    };
    AtomicWrite beginAtomicWrite();
    void endAtomicWrite(const AtomicWrite& write, bool committed);
    // The usual pair: the lots, when there is anything to write, join `change` (begin now, end
    // when the change is committed or dropped).
    void joinChange(books::BooksChange& change);

    // ---- Lots changed away from the window (an import and its undo) ----------------------------
    // A store of its own over lots read afresh (Books::readAsync), to change on a worker where its
    // index is then built (call index() there). The lots it adds take `now` as their time (the
    // books' clock is not asked off this thread) and ids this store will not give: `reserve` is how
    // many lots the work may add at most. It is never loaded, saved or read again; its lots are
    // written by a prepared change (handOver) and come back here with takeWritten.
    std::unique_ptr<StockBatchStore> workingCopy(RecordList lots, timetext::Instant now, int reserve);
    void index() { rebuildIndex(); }
    // The lots of a working copy for a prepared change to write; its index stays for takeWritten.
    RecordList handOver();
    // After a prepared change wrote the rows `from` handed over: this store takes them, with the
    // index `from` built, when it holds nothing unsaved and the rows are what is stored (nothing
    // stored under the lots since, no other writer's lots merged in). True when taken; otherwise
    // nothing changes here and the lots are read again at their next use. What this store held is
    // let go on a worker (50,000 lots hold a thread a few tens of milliseconds).
    bool takeWritten(RecordList& written, StockBatchStore& from);

private:
    QDate today() const;
    qint64 nowMicros() const;
    // Reads the stored lots and keeps the lots made before them after them (save of an unloaded store).
    void loadUnder();
    void markDirty();
    // A new lot (addBatch's, without its check of the quantity).
    const Json* makeLot(const QString& name, qint64 qty, double cost, LotSource source, const LotDetails& details);
    // The lot that takes the units beyond the product's open lots at `cost` (consume).
    std::size_t lotBeyond(const QString& name, double cost);
    // Where the units the product's lots gave beyond their own quantity are taken from: its open
    // lots in lot order, as far as they go (position, units).
    std::vector<std::pair<std::size_t, qint64>> excessCover(const QString& name) const;
    // Moves those units onto the open lots that cover them; true when a lot changed.
    bool settleExcess(const QString& name);
    void rebuildIndex();
    void indexLot(std::size_t position);
    Json* lotById(const QString& id);
    std::vector<std::size_t> positionsOrdered(const QString& key, bool openOnly, bool trackExpiry) const;
    const std::vector<std::size_t>* positionsOf(const QString& name) const;
    QString nextLot(const QString& key) const;
    // Adds `units` open units to the product's lots (below 0: consumes them); reconcileItem's and
    // followOnHand's one way to move them.
    bool moveOpenUnits(const QString& name, qint64 units, double cost, const QString& batchNumber, const QString& expiry);

    books::Books& books_;
    RecordList list_;  // keeps the merge base of the text it was read from
    bool loaded_ = false;
    bool dirty_ = false;
    std::uint64_t changes_ = 0;  // raised by every change, so a save knows whether one came in meanwhile
    std::uint64_t refills_ = 0;  // raised whenever the rows are replaced (the index made again)
    // False once this store is gone: a read on workers checks it. A copy (a probe of the lots) has its own.
    struct Alive {
        std::shared_ptr<bool> flag = std::make_shared<bool>(true);
        Alive() = default;
        Alive(const Alive&) : Alive() {}
        Alive& operator=(const Alive&) { return *this; }
        ~Alive() { *flag = false; }
    };
    Alive alive_;
    int runCounter_ = 0;
    std::optional<timetext::Instant> fixedNow_;  // a working copy's time
    QString fixedNowText_;
    const Json* handedRows_ = nullptr;  // a working copy's rows as handed over, its index theirs
    QHash<QString, std::vector<std::size_t>> byItem_;  // trimmed item -> positions in stored order
    QHash<QString, std::size_t> byId_;                 // id (json::idOf) -> position of its first lot
    struct Index;
    // The index of `rows` made apart from the store (a load's index is made on a worker).
    static Index indexOf(const TrackedRows& rows);
    void takeIndex(Index&& index);
    // Per position, the figures the sums and the lot order read, so they need no field lookup or
    // date parse per lot. Lots change only through the store, which refreshes them.
    struct Figures {
        qint64 remaining = 0;
        qint64 excess = 0;  // consumed beyond the lot's quantity
        double cost = 0;
        mutable std::optional<qint64> date;  // microseconds of "date", read at its first use
    };
    std::vector<Figures> figures_;
    void refresh(std::size_t position);
    qint64 dateOf(std::size_t position) const;
};

}  // namespace kavlo::stock
