/*
 * Keeps named product groups as plain JSON records and answers which products belong to them. A
 * list is loaded, changed in memory and handed to save, which fills in missing ids and commits it
 * merged with the stored one. Membership sits in each product as a list of ids, where the id of a
 * deleted group may remain; filtering and counting therefore take a set of live ids, which
 * liveIdSet builds once for a whole product list. The functions at the end find a product in a
 * list and serve the add picker.
 */
#include "stock/core/catalog_book.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/storage_keys.h"
#include "models/audit.h"
#include "stock/core/stock_time.h"

#include <algorithm>
#include <limits>

namespace kavlo::stock {

namespace {

// Both load and save choose their list here, so a list must be saved with the same flag it was
// loaded with.
const books::StorageKey& keyOf(bool institution) { return institution ? books::keys::instCatalogs : books::keys::catalogs; }

}  // namespace

bool isLive(const Json& record) { return !Audit::isDeleted(record); }

RecordList CatalogBook::load(books::Books& books, bool institution) { return books.read(keyOf(institution)); }

void CatalogBook::save(books::Books& books, RecordList& catalogs, bool institution, const Clock* clock) {
    for (Json& catalog : catalogs.rows.mutate()) {
        // An entry that is not an object gets no id but stays in the list and is saved with it.
        if (catalog.is_object()) Audit::ensureId(catalog, clock);
    }
    books::BooksChange change(books);
    change.include(keyOf(institution), catalogs);
    change.mergeWithStored();
    change.commit();
}

std::vector<Json> CatalogBook::live(const std::vector<Json>& catalogs) {
    std::vector<Json> out;
    for (const Json& c : catalogs)
        if (c.is_object() && isLive(c)) out.push_back(c);
    // Plain character codes: the UTF-16 units compared one by one, as the texts are stored.
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        // Zebra comes before apple, as Z is 90 and a is 97; equal names keep their stored order
        // because the sort is stable.
        return QString::compare(json::textForm(a, "name"), json::textForm(b, "name"), Qt::CaseSensitive) < 0;
    });
    return out;
}

QSet<QString> CatalogBook::liveIdSet(const std::vector<Json>& catalogs) {
    QSet<QString> out;
    for (const Json& c : catalogs) {
        if (!c.is_object() || !isLive(c)) continue;
        const QString id = json::textForm(c, "id");
        if (!id.isEmpty()) out.insert(id);
    }
    return out;
}

const Json* CatalogBook::byName(const std::vector<Json>& catalogs, const QString& name) {
    // A typed "  Cold   Drinks " has the key "cold drinks" and so finds a catalogue stored as
    // "Cold drinks".
    const QString key = norm(name);
    for (const Json& c : catalogs)
        if (c.is_object() && isLive(c) && norm(json::textForm(c, "name")) == key) return &c;
    return nullptr;
}

Json* CatalogBook::byName(std::vector<Json>& catalogs, const QString& name) {
    // as_const selects the const overload; without it this function would call itself without end.
    // Casting the const away is sound because the caller's list is not const.
    return const_cast<Json*>(byName(std::as_const(catalogs), name));
}

bool CatalogBook::nameTaken(const std::vector<Json>& catalogs, const QString& name, const QString& exceptId) {
    const QString key = norm(name);
    for (const Json& c : catalogs)
        if (c.is_object() && isLive(c) && json::textForm(c, "id") != exceptId && norm(json::textForm(c, "name")) == key) return true;
    return false;
}

const Json* CatalogBook::liveById(const std::vector<Json>& catalogs, const QString& id) {
    for (const Json& c : catalogs)
        if (c.is_object() && isLive(c) && json::textForm(c, "id") == id) return &c;
    return nullptr;
}

std::optional<Json> CatalogBook::create(std::vector<Json>& catalogs, const QString& name, const Clock* clock) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || byName(std::as_const(catalogs), trimmed)) return std::nullopt;
    Json record = Json::object();
    record["name"] = trimmed.toStdString();
    record["createdAt"] = nowText(clock).toStdString();
    // The id is set before the record is copied, so the list entry and the returned copy carry the
    // same one. An id first given by save would be missing from the copy.
    Audit::ensureId(record, clock);
    // Growing the list may move its records, so pointers obtained earlier from byName or liveById
    // must not be used after this.
    catalogs.push_back(record);
    return record;
}

void CatalogBook::remove(Json& catalog, const Clock* clock) {
    if (!catalog.is_object()) return;
    // Products keep the id in their "catalogs"; they drop out of the group because liveIdSet no
    // longer lists it.
    catalog["status"] = "deleted";
    catalog["modifiedAt"] = nowText(clock).toStdString();
}

void CatalogBook::rename(Json& catalog, const QString& name, const Clock* clock) {
    if (!catalog.is_object()) return;
    // Neither a blank nor a taken name is refused here, so the caller asks nameTaken first,
    // passing this record's own id.
    catalog["name"] = name.trimmed().toStdString();
    catalog["modifiedAt"] = nowText(clock).toStdString();
}

QStringList CatalogBook::idsOf(const Json& product) {
    QStringList out;
    const Json* stored = json::field(product, "catalogs");
    if (!stored || !stored->is_array()) return out;
    for (const Json& id : *stored) {
        // Entries of another kind are passed over. addTo and removeFrom write back what this
        // returns, so such entries are gone from the product after either call.
        if (id.is_string() && !id.get_ref<const std::string&>().empty()) out << QString::fromStdString(id.get<std::string>());
    }
    return out;
}

QSet<QString> CatalogBook::liveIdsOf(const Json& product, const QSet<QString>& liveIds) {
    QSet<QString> out;
    for (const QString& id : idsOf(product))
        if (liveIds.contains(id)) out.insert(id);
    return out;
}

void CatalogBook::setIds(Json& product, const QStringList& ids) {
    if (!product.is_object()) return;
    Json distinct = Json::array();
    QSet<QString> seen;
    for (const QString& id : ids) {
        // The ids a, blank, b, a are stored as a, b.
        if (id.isEmpty() || seen.contains(id)) continue;
        seen.insert(id);
        distinct.push_back(id.toStdString());
    }
    if (distinct.empty()) {
        // A product in no catalogue has no "catalogs" key at all, rather than an empty list.
        product.erase("catalogs");
    } else {
        product["catalogs"] = std::move(distinct);
    }
}

void CatalogBook::addTo(Json& product, const QString& catalogId) {
    QStringList ids = idsOf(product);
    // An id the product already has may be appended again, since setIds keeps just its first
    // place.
    ids << catalogId;
    setIds(product, ids);
}

void CatalogBook::removeFrom(Json& product, const QString& catalogId) {
    QStringList ids = idsOf(product);
    ids.removeAll(catalogId);
    setIds(product, ids);
}

bool CatalogBook::matches(const Json& product, const QString& filter, const QSet<QString>& liveIds) {
    if (filter == QLatin1String(kAll)) return true;
    const QSet<QString> own = liveIdsOf(product, liveIds);
    // A product whose ids all belong to deleted catalogues has an empty set here and so passes as
    // one without a catalogue.
    if (filter == QLatin1String(kGeneral)) return own.isEmpty();
    return own.contains(filter);
}

int CatalogCounts::of(const QString& filter) const {
    if (filter == QLatin1String(CatalogBook::kAll)) return all;
    if (filter == QLatin1String(CatalogBook::kGeneral)) return general;
    // A catalogue that no product is in has no entry in the table and counts 0.
    return byCatalog.value(filter, 0);
}

CatalogCounts CatalogBook::counts(std::span<const Json> products, const QSet<QString>& liveIds) {
    CatalogCounts out;
    for (const Json& product : products) {
        ++out.all;
        // Three products with the live ids {a, b}, {a, b} and none give all 3, general 1, a 2 and
        // b 2, so the catalogue counts can add up to more than all. The set makes an id stored
        // twice in one product count once.
        const QSet<QString> own = liveIdsOf(product, liveIds);
        if (own.isEmpty()) ++out.general;
        for (const QString& id : own) ++out.byCatalog[id];
    }
    return out;
}

QString CatalogBook::norm(const QString& name) { return name.simplified().toLower(); }

int indexOfItem(const std::vector<Json>& items, const Json& item) {
    const QString id = json::idOf(item);
    // A match by id is returned even when that record is deleted; an id that is not in the list
    // falls through to the name.
    if (!id.isEmpty()) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (json::idOf(items[i]) == id) return static_cast<int>(i);
    }
    const QString name = json::textForm(item, "name").trimmed();
    int anyMatch = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (json::textForm(items[i], "name").trimmed() != name) continue;
        if (!Audit::isDeleted(items[i])) return static_cast<int>(i);
        // Only the first deleted match is kept, and the loop goes on looking for a live one. With
        // a deleted Tea at 0 and a live Tea at 1 the result is 1; without the live one it is 0.
        if (anyMatch < 0) anyMatch = static_cast<int>(i);
    }
    return anyMatch;
}

bool pickerShows(const Json& item, const QString& typed) {
    const QString q = typed.trimmed();
    if (q.isEmpty()) return true;
    if (json::textForm(item, "name").toLower().contains(q.toLower())) return true;
    return json::textForm(item, "barcode").contains(q);
}

qint64 pickerRemaining(const Json& item) {
    // Quantity 10 and sold 3 leave 7. When the subtraction overflows, the sign of "sold" tells the
    // side: taking away a positive number can only fall below the minimum, taking away a negative
    // one only rise above the maximum.
    qint64 remaining = 0;
    // Clamped quantities of a broken record may not be subtracted in 64 bits.
    if (__builtin_sub_overflow(json::truncated(item, "quantity").value_or(0), json::truncated(item, "sold").value_or(0), &remaining))
        return json::truncated(item, "sold").value_or(0) > 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return remaining;
}

}  // namespace kavlo::stock
