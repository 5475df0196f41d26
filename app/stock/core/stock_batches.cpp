/*
 * Keeps stock lots as JSON rows and answers how many units of an item are open, what they are
 * worth and which lots a sale draws from. Units are taken by raising a lot's "consumed" and given
 * back by lowering it. Lookups go through byItem_, byId_ and figures_, which hold row positions: a
 * change to a lot's quantities or cost must be followed by refresh, and one that moves or replaces
 * rows by a new index. Edits call markDirty, and save or the beginAtomicWrite/endAtomicWrite pair
 * stores them. The counters changes_ and refills_ tell a finishing write or background read
 * whether the store moved on meanwhile.
 */
#include "stock/core/stock_batches.h"

#include <utility>

#include "books/books.h"
#include "books/books_change.h"
#include "books/list_repository.h"
#include "books/projected_read.h"
#include "books/storage_keys.h"
#include "stock/core/stock_expiry.h"
#include "utils/freed_memory.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/time_text.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavlo::stock {

namespace {

constexpr auto kKey = books::keys::stockBatches;

// Microseconds of a lot's "date"; a missing or unreadable one is the epoch.
qint64 dateKey(const Json& lot) {
    const Json* f = json::field(lot, "date");
    if (!f || !f->is_string()) return 0;
    const auto instant = timetext::parseIso(json::qstr(f->get<std::string>()));
    return instant ? instant->microsSinceEpoch : 0;
}

std::optional<QDate> expiryOf(const Json& lot) {
    const Json* f = json::field(lot, "expiry");
    return f ? StockExpiry::parseDate(*f) : std::nullopt;
}

// Whether a lot carries a field worth copying into an allocation: present, not null, not "".
const Json* presentField(const Json& lot, std::string_view key) {
    const Json* f = json::field(lot, key);
    if (!f || f->is_null()) return nullptr;
    if (f->is_string() && f->get<std::string>().empty()) return nullptr;
    return f;
}

// JSON has no NaN or infinity, so a cost passes through here before it is put into a lot or an
// allocation.
double finiteOr0(double value) { return std::isfinite(value) ? value : 0.0; }

// What a sale's line keeps of `units` taken from `lot`: its id and label (batch number and expiry
// when it has them), the units and the lot's cost.
Json allocationOf(const Json& lot, qint64 units) {
    // "id" and "lot" are written even when the lot lacks them, as null. restoreAlloc finds the lot
    // again by this id, and the copied cost keeps cogsOf at the price of the sale when
    // repriceManual changes the lot later.
    Json entry = Json::object();
    const Json* id = json::field(lot, "id");
    entry["id"] = id ? *id : Json();
    const Json* label = json::field(lot, "lot");
    entry["lot"] = label ? *label : Json();
    if (const Json* batch = presentField(lot, "batchNumber")) entry["batchNumber"] = *batch;
    if (const Json* expiry = presentField(lot, "expiry")) entry["expiry"] = *expiry;
    entry["qty"] = units;
    entry["cost"] = StockBatchStore::costOf(lot);
    return entry;
}

// The units a lot gave beyond its own quantity.
qint64 excessOf(const Json& lot) {
    // With qty 10 and consumed 13 the excess is 3 while remaining() is 0; with consumed 4 the
    // excess is 0 and 6 remain. A lot thus never has both.
    const StockBatchRecord record(lot);
    return std::max<qint64>(0, record.consumed() - record.qty());
}

}  // namespace


// ---- Records ------------------------------------------------------------------------------------

qint64 StockBatchRecord::qty() const { return json::whole(*lot_, "qty"); }
qint64 StockBatchRecord::consumed() const { return json::whole(*lot_, "consumed"); }
qint64 StockBatchRecord::remaining() const { return std::max<qint64>(0, qty() - consumed()); }
double StockBatchRecord::cost() const { return json::number(*lot_, "cost"); }
QString StockBatchRecord::item() const { return json::textForm(json::field(*lot_, "item")).trimmed(); }

QString lotSourceName(LotSource source) {
    switch (source) {
    case LotSource::purchase: return QStringLiteral("purchase");
    case LotSource::opening: return QStringLiteral("opening");
    case LotSource::adjust: return QStringLiteral("adjust");
    }
    // Reached only by a value outside the enumerators, such as one cast from a number.
    return QStringLiteral("adjust");
}

// The text is built from shortage_, since the parameter has been moved from by then. shortage_
// must therefore stay declared before text_ in the class.
ExpiryStockException::ExpiryStockException(StockExpiryShortage shortage)
    : shortage_(std::move(shortage)), text_("expiry_stock_unavailable:" + shortage_.name.toStdString()) {}

// ---- The store ----------------------------------------------------------------------------------

StockBatchStore::StockBatchStore(books::Books& books) : books_(books) {}

// Expiry is judged by the local calendar day. A working copy has fixedNow_ set, so its day, ids
// and lot dates all come from one instant.
QDate StockBatchStore::today() const { return (fixedNow_ ? *fixedNow_ : books_.now()).toLocal().date(); }
qint64 StockBatchStore::nowMicros() const { return (fixedNow_ ? *fixedNow_ : books_.now()).microsSinceEpoch; }

// The flag says there is something to write; the count lets a write that is finishing see whether
// another edit came after it began.
void StockBatchStore::markDirty() {
    dirty_ = true;
    ++changes_;
}

// Must follow each change of a lot's "qty", "consumed" or "cost", because the sums read figures_
// and not the rows. The cached date is left alone; the resize makes room for a lot that was just
// appended.
void StockBatchStore::refresh(std::size_t position) {
    if (figures_.size() < list_.rows.size()) figures_.resize(list_.rows.size());
    const Json& lot = std::as_const(list_.rows)[position];
    Figures& f = figures_[position];
    f.remaining = remainingOf(lot);
    f.excess = excessOf(lot);
    f.cost = costOf(lot);
}

// The date is parsed when an ordering first needs it and then kept, because building the index
// does not read "date".
qint64 StockBatchStore::dateOf(std::size_t position) const {
    const Figures& f = figures_[position];
    if (!f.date) f.date = dateKey(list_.rows[position]);
    return *f.date;
}

// The same three structures as the store's own members, built apart from them so that a worker can
// fill them and takeIndex can swap them in at once.
struct StockBatchStore::Index {
    QHash<QString, std::vector<std::size_t>> byItem;
    QHash<QString, std::size_t> byId;
    std::vector<Figures> figures;
};

namespace {
// Where a lot goes in the index: its trimmed item and its id (json::idOf) when it has one.
template <class ByItem, class ById>
void indexInto(const Json& lot, std::size_t position, ByItem& byItem, ById& byId) {
    // Callers pass positions in rising order, so each item's list stays ascending, which is stored
    // order. renameItem's merge relies on that.
    const QString item = StockBatchRecord(lot).item();
    if (!item.isEmpty()) byItem[item].push_back(position);
    const QString id = json::idOf(lot);
    // When two lots share an id the first row keeps it. The later one still counts under its item
    // but is not found by id.
    if (!id.isEmpty() && !byId.contains(id)) byId.insert(id, position);
}
}  // namespace

// Meant for the row just appended: its position is the highest, so adding it at the end keeps the
// item's list ascending.
void StockBatchStore::indexLot(std::size_t position) {
    refresh(position);
    figures_[position].date.reset();
    indexInto(std::as_const(list_.rows)[position], position, byItem_, byId_);
}

// Works from the rows alone and touches no member of the store, so loadAsync can run it on a
// worker even if the store goes away.
StockBatchStore::Index StockBatchStore::indexOf(const TrackedRows& rows) {
    // The index reads these members alone: a lot not parsed yet is read in them only, and left as
    // its text (50,000 lots parsed whole cost 25-30 MB the program then keeps for nothing).
    static const std::vector<std::string> kIndexMembers{"id", "item", "qty", "consumed", "cost"};
    const store::ImagePtr image = rows.trackedImage();
    const std::vector<std::int64_t>* base = image ? rows.knownRows(image) : nullptr;
    // Without known places in the image there are no texts to project from, so the rows are taken
    // through view() instead.
    const std::vector<Json>& held = base ? rows.rowsAsTheyStand() : rows.view();
    std::vector<std::string_view> texts;
    std::vector<std::size_t> unread;
    if (base) {
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (!TrackedRows::isUnread(held[i])) continue;
            // These are views, not copies, so `image` has to be held until projectRows has
            // returned.
            texts.push_back(image->rows[static_cast<std::size_t>((*base)[i])]);
            unread.push_back(i);
        }
    }
    const std::vector<Json> projected = texts.empty() ? std::vector<Json>{} : books::projectRows(texts, kIndexMembers);
    Index index;
    index.figures.resize(held.size());
    // `unread` is ascending, so one cursor pairs the projected lots with their rows: with unread
    // rows 1 and 4, row 1 takes projected[0] and row 4 takes projected[1], while the other rows
    // are read as held.
    std::size_t next = 0;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const bool fromText = next < unread.size() && unread[next] == i;
        const Json& lot = fromText ? projected[next++] : held[i];
        index.figures[i].remaining = remainingOf(lot);
        index.figures[i].excess = excessOf(lot);
        index.figures[i].cost = costOf(lot);
        indexInto(lot, i, index.byItem, index.byId);
    }
    return index;
}

// Counts as a refill, which makes a loadAsync started earlier drop its result. The old index is
// freed on a worker, as giving back the lists of many lots takes time.
void StockBatchStore::takeIndex(Index&& index) {
    ++refills_;
    Index old;
    old.byItem = std::exchange(byItem_, std::move(index.byItem));
    old.byId = std::exchange(byId_, std::move(index.byId));
    old.figures = std::exchange(figures_, std::move(index.figures));
    memory::releaseOnWorker(std::move(old));
}

void StockBatchStore::rebuildIndex() { takeIndex(indexOf(list_.rows)); }

// The pointer leads into byItem_, so it must not be kept across a call that adds a lot, renames or
// rebuilds. A blank or unknown name gives null.
const std::vector<std::size_t>* StockBatchStore::positionsOf(const QString& name) const {
    const QString key = name.trimmed();
    if (key.isEmpty()) return nullptr;
    const auto it = byItem_.constFind(key);
    return it == byItem_.cend() ? nullptr : &it.value();
}

// The order in which lots are drawn. With trackExpiry, dated lots come first by earliest expiry
// and the undated follow by lot date; without it, all go by lot date, oldest first. The result is
// a list of its own, so callers may change rows or add lots while walking it.
std::vector<std::size_t> StockBatchStore::positionsOrdered(const QString& name, bool openOnly, bool trackExpiry) const {
    std::vector<std::size_t> out;
    const std::vector<std::size_t>* positions = positionsOf(name);
    if (!positions) return out;
    struct Keyed {
        std::size_t position;
        bool dated;
        qint64 expiryDay;
        qint64 date;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(positions->size());
    for (const std::size_t p : *positions) {
        if (openOnly && figures_[p].remaining < 1) continue;
        Keyed k{p, false, 0, 0};
        if (trackExpiry) {
            if (const auto expiry = expiryOf(list_.rows[p])) {
                k.dated = true;
                k.expiryDay = expiry->toJulianDay();
            }
        }
        // A lot with an expiry is not compared by date, so its date need not be parsed.
        if (!k.dated) k.date = dateOf(p);
        keyed.push_back(k);
    }
    // Stable, so lots with equal keys stay in stored order and repeated calls draw from them in
    // the same sequence.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.dated != b.dated) return a.dated;
        if (a.dated) return a.expiryDay < b.expiryDay;
        return a.date < b.date;
    });
    out.reserve(keyed.size());
    for (const Keyed& k : keyed) out.push_back(k.position);
    return out;
}

// The pointers lead into the row storage and hold only until a lot is added or the rows are
// replaced.
std::vector<const Json*> StockBatchStore::forItem(const QString& name, bool openOnly, bool trackExpiry) const {
    std::vector<const Json*> lots;
    for (const std::size_t p : positionsOrdered(name, openOnly, trackExpiry)) lots.push_back(&list_.rows[p]);
    return lots;
}

// Units sold beyond a lot count against the open ones of the same item. Lot A with qty 10 and
// consumed 4 has 6 open, lot B with qty 0 and consumed 2 has an excess of 2, so 4 remain. The
// result is not below 0.
qint64 StockBatchStore::remainingFor(const QString& name) const {
    qint64 sum = 0;
    qint64 excess = 0;
    if (const auto* positions = positionsOf(name)) {
        for (const std::size_t p : *positions) {
            sum += figures_[p].remaining;
            excess += figures_[p].excess;
        }
    }
    return std::max<qint64>(0, sum - excess);
}

// Values the open units at their own lot's cost, less the units that must cover an excess. If A
// has 6 open at cost 5 and another lot has an excess of 2, the value is 30 - 10 = 20. The cover is
// worked out only when there is an excess, as it needs a sort.
double StockBatchStore::valueFor(const QString& name) const {
    double sum = 0;
    bool excess = false;
    if (const auto* positions = positionsOf(name)) {
        for (const std::size_t p : *positions) {
            sum += double(figures_[p].remaining) * figures_[p].cost;
            excess = excess || figures_[p].excess > 0;
        }
    }
    if (excess)
        for (const auto& [p, units] : excessCover(name)) sum -= double(units) * figures_[p].cost;
    return sum;
}

// Picks the open lots that would pay for the item's excess, oldest first, and changes nothing. The
// units may add up to less than the excess when too few are open.
std::vector<std::pair<std::size_t, qint64>> StockBatchStore::excessCover(const QString& name) const {
    std::vector<std::pair<std::size_t, qint64>> cover;
    const auto* positions = positionsOf(name);
    if (!positions) return cover;
    qint64 excess = 0;
    for (const std::size_t p : *positions) excess += figures_[p].excess;
    if (excess <= 0) return cover;
    for (const std::size_t p : positionsOrdered(name, true, false)) {
        if (excess <= 0) break;
        const qint64 units = std::min(figures_[p].remaining, excess);
        cover.emplace_back(p, units);
        excess -= units;
    }
    return cover;
}

// Moves consumed units from the lots that gave too many to lots that still have some, leaving the
// item's total consumed as it was. With A at 4 of 10 and B at 2 of 0, A goes to 6 and B to 0. It
// does not mark the store dirty; the caller does so on true.
bool StockBatchStore::settleExcess(const QString& name) {
    const std::vector<std::pair<std::size_t, qint64>> cover = excessCover(name);
    if (cover.empty()) return false;
    qint64 moved = 0;
    for (const auto& [p, units] : cover) {
        // excessCover gives at most the lot's remaining units, so this cannot push the lot into an
        // excess of its own.
        list_.rows[p]["consumed"] = consumedOf(std::as_const(list_.rows)[p]) + units;
        refresh(p);
        moved += units;
    }
    // Off the lots that gave them, in stored order.
    for (const std::size_t p : *positionsOf(name)) {
        if (moved <= 0) break;
        const qint64 units = std::min(figures_[p].excess, moved);
        if (units <= 0) continue;
        list_.rows[p]["consumed"] = consumedOf(std::as_const(list_.rows)[p]) - units;
        refresh(p);
        moved -= units;
    }
    return true;
}

// Value and remaining both have the excess taken off, so they describe the same units. With
// nothing left the answer is 0 rather than a division by zero.
double StockBatchStore::avgCostFor(const QString& name) const {
    const qint64 remaining = remainingFor(name);
    return remaining > 0 ? valueFor(name) / double(remaining) : 0.0;
}

bool StockBatchStore::hasLots(const QString& name) const {
    const auto* positions = positionsOf(name);
    return positions && !positions->empty();
}

// Returns nothing when enough units can be sold, otherwise the open units split by reason. Asking
// for 5 with 3 in date, 4 expired and 2 undated reports 3, 4 and 2. An undated lot does not count
// as sellable here.
std::optional<StockExpiryShortage> StockBatchStore::expiryShortage(const QString& name, qint64 qty) const {
    if (qty <= 0) return std::nullopt;
    StockExpiryShortage s{name, 0, 0, 0};
    const QDate day = today();
    for (const std::size_t p : positionsOrdered(name, true, true)) {
        const qint64 open = figures_[p].remaining;
        const auto expiry = expiryOf(list_.rows[p]);
        if (!expiry) s.undated += open;
        else if (*expiry < day) s.expired += open;
        else s.sellable += open;
    }
    if (s.sellable < qty) return s;
    return std::nullopt;
}

// Adds units times cost over the allocations consume made: 2 at 5 and 1 at 6 give 16. Entries that
// are not objects are passed over, and a missing list costs 0.
double StockBatchStore::cogsOf(const Json* allocations) {
    if (!allocations || !allocations->is_array()) return 0.0;
    double sum = 0;
    for (const Json& entry : *allocations) {
        if (!entry.is_object()) continue;
        sum += double(json::whole(entry, "qty")) * json::number(entry, "cost");
    }
    return sum;
}

// ---- Changes ------------------------------------------------------------------------------------

QString StockBatchStore::nextLot(const QString& key) const {
    qint64 highest = 0;
    if (const auto* positions = positionsOf(key)) {
        for (const std::size_t p : *positions) {
            const QString label = json::textForm(json::field(list_.rows[p], "lot"));
            // Only the digits at the end of the label count, whatever stands before them:
            // "LOT-012" gives 12, so the next is LOT-013. Digits of other scripts pass isDigit but
            // are stopped by the check against 128.
            qsizetype start = label.size();
            while (start > 0 && label[start - 1].isDigit() && label[start - 1].unicode() < 128) --start;
            if (start == label.size()) continue;
            bool ok = false;
            const qint64 n = label.mid(start).toLongLong(&ok);
            // A run of digits too long for 64 bits fails to convert and is ignored.
            if (ok) highest = std::max(highest, n);
        }
    }
    // LOT-1000 follows LOT-999; a number that would not fit starts again at 1.
    const qint64 next = highest == std::numeric_limits<qint64>::max() ? 1 : highest + 1;
    return QStringLiteral("LOT-") + QStringLiteral("%1").arg(next, 3, 10, QLatin1Char('0'));
}

// Lots with units come in here. A lot with qty 0 is refused and is made only by lotBeyond, which
// calls makeLot directly.
const Json* StockBatchStore::addBatch(const QString& item, qint64 qty, double cost, LotSource source,
                                      const LotDetails& details) {
    if (qty < 1) return nullptr;
    return makeLot(item, qty, cost, source, details);
}

const Json* StockBatchStore::makeLot(const QString& item, qint64 qty, double cost, LotSource source,
                                     const LotDetails& details) {
    const QString name = item.trimmed();
    if (name.isEmpty()) return nullptr;
    Json lot = Json::object();
    // The counter keeps ids apart when several lots are made in the same microsecond or under a
    // fixed clock.
    lot["id"] = json::str(QStringLiteral("B%1_%2").arg(nowMicros()).arg(runCounter_++));
    lot["lot"] = json::str(nextLot(name));
    lot["item"] = json::str(name);
    lot["qty"] = qty;
    lot["consumed"] = 0;
    lot["cost"] = finiteOr0(cost);
    lot["date"] = json::str(!details.date.isEmpty() ? details.date
                            : fixedNow_            ? fixedNowText_
                                                   : timetext::localIso(books_.now()));
    lot["source"] = json::str(lotSourceName(source));
    if (!details.ref.isEmpty()) lot["ref"] = json::str(details.ref);
    if (!details.expiry.isEmpty()) lot["expiry"] = json::str(details.expiry);
    const QString batchNumber = details.batchNumber.trimmed();
    if (!batchNumber.isEmpty()) lot["batchNumber"] = json::str(batchNumber);
    // The row has to be in the list before indexLot, which reads it back by position. The returned
    // pointer holds until the rows next grow or are replaced.
    list_.rows.push_back(std::move(lot));
    indexLot(list_.rows.size() - 1);
    markDirty();
    return &list_.rows.back();
}

// Takes units in drawing order and returns one allocation per lot touched. With 3 and 5 open units
// and a qty of 6, the first lot gives 3 and the second 3. Units that no lot can cover are still
// allocated, at the fallback cost.
Json StockBatchStore::consume(const QString& name, qint64 qty, double fallbackCost, bool trackExpiry) {
    Json allocations = Json::array();
    if (qty < 1) return allocations;
    if (trackExpiry) {
        // Checked before any lot is touched, so the exception leaves the store as it was.
        if (auto shortage = expiryShortage(name, qty)) throw ExpiryStockException(std::move(*shortage));
    }
    const QDate day = today();
    qint64 left = qty;
    bool changed = false;
    for (const std::size_t p : positionsOrdered(name, false, trackExpiry)) {
        if (left <= 0) break;
        const Json& lot = std::as_const(list_.rows)[p];  // changed below only when units are taken
        const qint64 open = remainingOf(lot);
        if (open <= 0) continue;
        if (trackExpiry) {
            const auto expiry = expiryOf(lot);
            // The same test as in expiryShortage, so units are drawn only from lots that were
            // counted there as sellable.
            if (!expiry || *expiry < day) continue;
        }
        const qint64 take = std::min(open, left);
        list_.rows[p]["consumed"] = consumedOf(lot) + take;
        refresh(p);
        changed = true;
        allocations.push_back(allocationOf(lot, take));
        left -= take;
    }
    if (left > 0) {
        const QString item = name.trimmed();
        if (item.isEmpty()) {
            // With no item name no lot can be made, so the entry has no id. It still carries a
            // cost, which cogsOf counts.
            allocations.push_back(Json{{"qty", left}, {"cost", finiteOr0(fallbackCost)}});
        } else {
            // Taken all the same, from a lot that holds no units of its own: the units were sold,
            // and the lots that hold them may not be here yet.
            const std::size_t p = lotBeyond(item, finiteOr0(fallbackCost));
            const Json& lot = std::as_const(list_.rows)[p];
            list_.rows[p]["consumed"] = consumedOf(lot) + left;
            refresh(p);
            changed = true;
            allocations.push_back(allocationOf(lot, left));
        }
    }
    // Lots added since an earlier oversale can now pay for it. If B stands at 2 of 0 and A at 0 of
    // 10, selling 3 puts A at 3, and settling then puts A at 5 and B at 0.
    if (settleExcess(name)) changed = true;
    if (changed) markDirty();
    return allocations;
}

// Reuses a lot with qty 0 when it has the same cost, so repeated oversales do not each add a row.
// The cost must match exactly because the allocation copies it from the lot, and the id is needed
// to find the lot on a return.
std::size_t StockBatchStore::lotBeyond(const QString& name, double cost) {
    if (const auto* positions = positionsOf(name)) {
        for (const std::size_t p : *positions) {
            const Json& lot = std::as_const(list_.rows)[p];
            if (qtyOf(lot) == 0 && figures_[p].cost == cost && json::hasText(lot, "id")) return p;
        }
    }
    makeLot(name, 0, cost, LotSource::adjust, {});
    // makeLot appends, so the new lot is the last row. This holds only for a name that is not
    // blank, for which makeLot would add nothing; consume checks that first.
    return list_.rows.size() - 1;
}

// A caller that changes quantities or cost through this pointer must refresh the lot's figures
// itself.
Json* StockBatchStore::lotById(const QString& id) {
    const auto it = byId_.constFind(id);
    return it == byId_.cend() ? nullptr : &list_.rows[it.value()];
}

const Json* StockBatchStore::lotWithId(const QString& id) const {
    const auto it = byId_.constFind(id);
    return it == byId_.cend() ? nullptr : &list_.rows[it.value()];
}

// Gives units back to the lots they were sold from, and what those cannot take goes to restore.
// For a return of 5 where the one entry says 3 but its lot has only 2 consumed, 2 go back there
// and 3 are left for restore.
void StockBatchStore::restoreAlloc(const QString& name, const Json* allocations, qint64 qty) {
    qint64 left = qty;
    bool changed = false;
    if (allocations && allocations->is_array()) {
        for (const Json& entry : *allocations) {
            if (left <= 0) break;
            if (!entry.is_object()) continue;
            qint64 take = std::min(json::whole(entry, "qty"), left);
            if (take < 1) continue;
            Json* lot = lotById(json::idOf(entry));
            if (!lot) continue;
            // The lot may have less consumed than the sale took, since settleExcess moves units to
            // other lots. Without this cap "consumed" would go below zero.
            take = std::min(take, consumedOf(*lot));
            if (take < 1) continue;
            (*lot)["consumed"] = consumedOf(*lot) - take;
            // lotById returns an address in the row storage, so the distance from its start is the
            // position.
            refresh(std::size_t(lot - list_.rows.rowsAsTheyStand().data()));
            changed = true;
            left -= take;
        }
    }
    if (changed) markDirty();
    if (left > 0) restore(name, left);
}

// Gives units back by lot date, newest first, the reverse of how consume draws without expiry, so
// the lots drawn last are refilled first. Units beyond what the lots have consumed are not
// recorded.
void StockBatchStore::restore(const QString& name, qint64 qty) {
    if (qty < 1) return;
    qint64 left = qty;
    bool changed = false;
    const std::vector<std::size_t> ordered = positionsOrdered(name, false, false);
    for (auto it = ordered.rbegin(); it != ordered.rend() && left > 0; ++it) {
        const Json& lot = std::as_const(list_.rows)[*it];
        const qint64 consumed = consumedOf(lot);
        if (consumed < 1) continue;
        const qint64 give = std::min(consumed, left);
        list_.rows[*it]["consumed"] = consumed - give;
        refresh(*it);
        changed = true;
        left -= give;
    }
    if (changed) markDirty();
}

// Turns a change in stock into lots: units above zero become a new lot, units below zero are
// consumed. That consume does not track expiry, so a correction downwards can also draw on expired
// lots and raises no shortage.
bool StockBatchStore::moveOpenUnits(const QString& name, qint64 units, double cost, const QString& batchNumber,
                                    const QString& expiry) {
    if (name.trimmed().isEmpty() || units == 0) return false;
    if (units > 0) {
        LotDetails details;
        details.batchNumber = batchNumber;
        details.expiry = expiry;
        // Asked before addBatch, after which the item would have a lot in any case.
        const bool opening = !hasLots(name);
        if (opening) details.date = kOpeningDate;
        addBatch(name, units, cost, opening ? LotSource::opening : LotSource::adjust, details);
        return true;
    }
    consume(name, -units, cost, false);
    return true;
}

// Brings the open units to the target: with 4 remaining and a target of 7, a lot of 3 is added;
// with a target of 2, 2 are consumed. A negative target counts as 0.
bool StockBatchStore::reconcileItem(const QString& name, qint64 target, double cost, const QString& batchNumber,
                                    const QString& expiry) {
    if (name.trimmed().isEmpty()) return false;
    return moveOpenUnits(name, std::max<qint64>(0, target) - remainingFor(name), cost, batchNumber, expiry);
}

// Applies only the step between two on-hand counts, so a difference that already existed between
// lots and count stays. From -2 to 3 is a step of 3, because counts below zero are taken as 0.
bool StockBatchStore::followOnHand(const QString& name, qint64 before, qint64 after, double cost,
                                   const QString& batchNumber, const QString& expiry) {
    return moveOpenUnits(name, std::max<qint64>(0, after) - std::max<qint64>(0, before), cost, batchNumber, expiry);
}

bool StockBatchStore::reconcileAll(const std::vector<Json>& products, const std::function<bool(const Json&)>& skip) {
    bool changed = false;
    for (const Json& product : products) {
        if (!product.is_object()) continue;
        if (skip && skip(product)) continue;
        const QString name = json::textForm(json::field(product, "name")).trimmed();
        if (name.isEmpty()) continue;
        // A product's on-hand count is what came in less what was sold: quantity 10 and sold 4
        // make a target of 6.
        const qint64 target = json::whole(product, "quantity") - json::whole(product, "sold");
        if (reconcileItem(name, target, json::number(product, "buyPrice"))) changed = true;
    }
    return changed;
}

// Changes the cost of open lots entered by hand; purchase lots keep the price paid. Lots with
// nothing remaining keep theirs too, since their units are already sold.
bool StockBatchStore::repriceManual(const QString& name, double cost) {
    const double newCost = finiteOr0(cost);
    bool changed = false;
    if (const auto* positions = positionsOf(name)) {
        for (const std::size_t p : *positions) {
            const Json& lot = std::as_const(list_.rows)[p];
            const QString source = json::textForm(json::field(lot, "source"));
            if (source != QLatin1String("opening") && source != QLatin1String("adjust")) continue;
            if (remainingOf(lot) < 1 || costOf(lot) == newCost) continue;
            list_.rows[p]["cost"] = newCost;
            refresh(p);
            changed = true;
        }
    }
    if (changed) markDirty();
    return changed;
}

// Renames the rows and moves their positions to the new key without a rebuild: the rows stay in
// place and the figures do not depend on the name.
void StockBatchStore::renameItem(const QString& oldName, const QString& newName) {
    const QString from = oldName.trimmed();
    const QString to = newName.trimmed();
    if (from.isEmpty() || to.isEmpty() || from == to) return;
    const auto it = byItem_.find(from);
    if (it == byItem_.end()) return;
    const std::vector<std::size_t> moved = std::move(it.value());
    byItem_.erase(it);
    for (const std::size_t p : moved) list_.rows[p]["item"] = json::str(to);
    std::vector<std::size_t>& target = byItem_[to];
    std::vector<std::size_t> merged;
    merged.reserve(target.size() + moved.size());
    // The new name may already have lots. Merging keeps the list in stored order: {2} and {0, 4}
    // become {0, 2, 4}.
    std::merge(target.begin(), target.end(), moved.begin(), moved.end(), std::back_inserter(merged));
    target = std::move(merged);
    if (!moved.empty()) markDirty();
}

void StockBatchStore::removeItem(const QString& name) { removeItems({name}); }

void StockBatchStore::removeItems(const QStringList& names) {
    QSet<QString> keys;
    for (const QString& name : names) {
        const QString key = name.trimmed();
        if (!key.isEmpty() && byItem_.contains(key)) keys.insert(key);
    }
    if (keys.isEmpty()) return;
    // By the index's positions: no lot is parsed to read its item.
    std::vector<char> gone(list_.rows.size(), 0);
    for (const QString& key : keys)
        for (const std::size_t p : byItem_.value(key)) gone[p] = 1;
    const std::size_t removed = list_.rows.eraseAt([&gone](std::size_t i) { return gone[i] != 0; });
    // Erasing shifts the rows behind each gap, so all positions held before are void.
    rebuildIndex();
    if (removed != 0) markDirty();
}

// True only when the stored text changes; an unreadable value, an unknown lot or the same date
// gives false. The figures hold no expiry, so no refresh is needed.
bool StockBatchStore::updateExpiry(const QString& lotId, const QString& value) {
    const auto normalized = StockExpiry::normalize(value);
    if (!normalized) return false;
    Json* lot = lotById(lotId);
    if (!lot) return false;
    const Json* current = json::field(*lot, "expiry");
    if (current && current->is_string() && json::qstr(current->get<std::string>()) == *normalized) return false;
    (*lot)["expiry"] = json::str(*normalized);
    markDirty();
    return true;
}

// ---- Persistence --------------------------------------------------------------------------------

void StockBatchStore::load(bool force) {
    if (loaded_ && !force) return;
    // Nothing stored since the lots were read and none changed here: a re-read would parse the
    // same rows (50,000 in a big shop) again.
    if (loaded_ && !dirty_ && books_.unchangedSinceRead(kKey, list_)) return;
    list_ = books_.read(kKey);
    loaded_ = true;
    rebuildIndex();
}

QCoro::Task<> StockBatchStore::loadAsync(bool force) {
    if (loaded_ && !force) co_return;
    if (loaded_ && !dirty_ && books_.unchangedSinceRead(kKey, list_)) co_return;
    // The store may be destroyed while this waits. The flag is held by its own shared pointer, so
    // it can still be read afterwards, before any member is touched.
    const std::shared_ptr<bool> alive = alive_.flag;
    // Both counts are taken before the first wait, to be compared once the index is ready.
    const std::uint64_t changes = changes_;
    const std::uint64_t refills = refills_;
    // The lots are kept as their texts, each parsed when first reached (a sale reaches its
    // product's lots only); the index of 50,000 lots is made on a worker from their texts.
    auto reading = books_.readAsync(kKey, false);
    auto read = std::make_shared<RecordList>(co_await reading);
    Index index = co_await offthread::run([read] { return indexOf(read->rows); });
    if (!*alive) co_return;
    // A change, a save or another read came meanwhile: the lots in memory are at least as new.
    if (changes_ != changes || refills_ != refills || dirty_) co_return;
    // There is no wait between the checks above and takeIndex, so rows and index are replaced
    // together as far as other code on this thread can see.
    memory::releaseOnWorker(std::exchange(list_, std::move(*read)));
    loaded_ = true;
    takeIndex(std::move(index));
}

QCoro::Task<> StockBatchStore::parseOnWorkers() {
    // The callback holds the flag itself and not the store, so it can be asked after the store is
    // gone.
    co_await books::parseRowsOnWorkers(list_.rows, [alive = alive_.flag] { return *alive; });
}

void StockBatchStore::save() {
    if (!dirty_) return;
    if (!loaded_) loadUnder();
    // An edit made after this point may not be in what is written, so the count is compared before
    // the dirty flag is dropped.
    const std::uint64_t seen = changes_;
    books::BooksChange change(books_);
    // Either way the index follows the rows: the write may have merged in lots another device
    // stored meanwhile (the rows were replaced). Rows written as they were keep their index.
    const Json* rows = list_.rows.rowsAsTheyStand().data();
    change.include(kKey, list_, [this, seen, rows](bool committed) {
        if (list_.rows.rowsAsTheyStand().data() != rows || figures_.size() != list_.rows.size()) rebuildIndex();
        // After a failed commit or a later edit the store stays dirty, and the next save writes
        // again.
        if (committed && changes_ == seen) dirty_ = false;
    });
    change.mergeWithStored();
    change.commit();
}

void StockBatchStore::loadUnder() {
    // Lots made before the stored ones were read go after them, so the write keeps what is
    // stored instead of replacing it with the few lots known here.
    RecordList stored = books_.read(kKey);
    QSet<QString> ids;
    for (const Json& lot : stored.rows) ids.insert(json::textForm(json::field(lot, "id")));
    // Where an id is in both, the stored lot wins and the one held here is dropped.
    for (Json& lot : list_.rows.take())
        if (!ids.contains(json::textForm(json::field(lot, "id")))) stored.rows.push_back(std::move(lot));
    list_ = std::move(stored);
    loaded_ = true;
    rebuildIndex();
}

// Adds the lots to a change that the caller commits together with others. The callback uses this
// store, so the store must live until the commit is over.
void StockBatchStore::joinChange(books::BooksChange& change) {
    const AtomicWrite write = beginAtomicWrite();
    if (!write.list) return;
    change.include(books::keys::stockBatches, *write.list,
                   [this, write](bool committed) { endAtomicWrite(write, committed); });
}

// Starts a write that the caller carries out; endAtomicWrite must get the same value back with the
// outcome. With nothing to write the list is null, which endAtomicWrite ignores.
StockBatchStore::AtomicWrite StockBatchStore::beginAtomicWrite() {
    if (!dirty_) return {};
    if (!loaded_) loadUnder();
    return {&list_, changes_, list_.rows.rowsAsTheyStand().data()};
}

void StockBatchStore::endAtomicWrite(const AtomicWrite& write, bool committed) {
    if (!write.list) return;
    // The index holds positions: it is made again only when the write merged other rows in (the
    // rows were replaced; the old ones were alive until then, so the new ones lie elsewhere).
    if (list_.rows.rowsAsTheyStand().data() != write.rows || figures_.size() != list_.rows.size()) rebuildIndex();
    if (committed && changes_ == write.seen) dirty_ = false;
}

// Makes a store over the given lots with a clock that stands still. Its index is not built here,
// so rebuildIndex must run on it before lots can be found.
std::unique_ptr<StockBatchStore> StockBatchStore::workingCopy(RecordList lots, timetext::Instant now, int reserve) {
    auto copy = std::make_unique<StockBatchStore>(books_);
    copy->list_ = std::move(lots);
    copy->loaded_ = true;
    copy->fixedNow_ = now;
    copy->fixedNowText_ = timetext::localIso(now);
    // Its ids are "B<now>_<n>" with numbers this store skips, so no lot made here meanwhile (the
    // same microsecond under a clock that stands still) has one of them.
    copy->runCounter_ = runCounter_;
    // With the counter at 7 and a reserve of 3, the copy numbers its lots 7, 8 and 9 and this
    // store goes on at 10. The copy must not make more lots than reserved.
    runCounter_ += std::max(0, reserve);
    return copy;
}

// Gives the rows away for writing but keeps the index and the address of the rows, by which
// takeWritten later recognises them.
RecordList StockBatchStore::handOver() {
    handedRows_ = list_.rows.rowsAsTheyStand().data();
    RecordList out = std::move(list_);
    list_ = RecordList();
    return out;
}

// Takes over rows a working copy had written, along with its index, to save a read and a rebuild.
// On false nothing has been moved and this store still has its old lots.
bool StockBatchStore::takeWritten(RecordList& written, StockBatchStore& from) {
    // Edits made here would be lost by the swap, and rows merged in by the write are not covered
    // by the copy's index.
    if (dirty_ || written.mergedOnLastSave()) return false;
    // The index holds positions: it is the written rows' only while they are the rows handed over.
    if (!from.handedRows_ || written.rows.rowsAsTheyStand().data() != from.handedRows_ || written.size() != from.figures_.size()) return false;
    if (!books_.unchangedSinceRead(kKey, written)) return false;
    struct Held {
        RecordList list;
        QHash<QString, std::vector<std::size_t>> byItem;
        QHash<QString, std::size_t> byId;
        std::vector<Figures> figures;
    };
    memory::releaseOnWorker(Held{std::move(list_), std::move(byItem_), std::move(byId_), std::move(figures_)});
    list_ = std::move(written);
    byItem_ = std::move(from.byItem_);
    byId_ = std::move(from.byId_);
    figures_ = std::move(from.figures_);
    ++refills_;  // a read on workers started before this must not put older lots back
    // The index has been moved out of `from`, so a second call with it must fail the check above.
    from.handedRows_ = nullptr;
    loaded_ = true;
    return true;
}

// Drops unsaved edits as well. rebuildIndex also raises refills_, so a loadAsync still running
// does not put its lots back.
void StockBatchStore::clear() {
    list_ = RecordList();
    loaded_ = false;
    dirty_ = false;
    rebuildIndex();
}

void StockBatchStore::readAgain(const char* after) {
    clear();
    try {
        // If the read throws, the store stays empty and not loaded, so a later load tries again
        // and a save first reads the stored lots through loadUnder.
        load();
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the lots again after" << after << "failed:" << e.what();
    }
}

}  // namespace kavlo::stock
