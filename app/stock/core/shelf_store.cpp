/*
 * Keeps one list of shelves in memory, answers which shelf a product is on, and edits the list by
 * create, rename and soft delete. Lookups see only what load has brought in, so load comes first;
 * edits stay in memory until save writes the list. Names are compared by their normalized key, ids
 * as text. A product's shelf is resolved in one place, idOf, which display, counting and deletion
 * all go through.
 */
#include "stock/core/shelf_store.h"

#include <utility>

#include "models/audit.h"
#include "books/books.h"
#include "books/books_change.h"
#include "stock/core/catalog_book.h"
#include "stock/core/stock_time.h"

#include <algorithm>

namespace kavlo::stock {

ShelfStore::ShelfStore(books::Books& books, books::StorageKey key, const Clock* clock)
    : books_(books), key_(key), clock_(clock) {
    // After a wipe of every database the list in memory would otherwise be saved back.
    wiped_ = QObject::connect(&books_, &books::Books::wiped, [this] {
        shelves_.rows.clear();
        books::Books::markSynced(shelves_);
        loaded_ = false;
    });
}

// The connected lambda captures this, so it must not outlive the store.
ShelfStore::~ShelfStore() { QObject::disconnect(wiped_); }

RecordList& ShelfStore::load(bool force) {
    if (loaded_ && !force) return shelves_;
    // Read into a local first: if the read throws, the list and the loaded flag keep their values.
    // A forced load that succeeds replaces the rows, dropping edits not yet saved.
    RecordList fresh = books_.read(key_);
    shelves_ = std::move(fresh);
    loaded_ = true;
    return shelves_;
}

void ShelfStore::save() {
    books::BooksChange change(books_);
    change.include(key_, shelves_);
    change.mergeWithStored();
    change.commit();
}

std::vector<Json> ShelfStore::live() const {
    std::vector<Json> out;
    for (const Json& s : shelves_)
        if (s.is_object() && isLive(s)) out.push_back(s);
    // Shelves with equal keys keep their list order, so the result does not shift between calls.
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        return QString::compare(normalize(json::textForm(a, "name")), normalize(json::textForm(b, "name")),
                                Qt::CaseSensitive) < 0;
    });
    return out;
}

const Json* ShelfStore::byId(const QString& id) const {
    if (id.isEmpty()) return nullptr;
    for (const Json& s : shelves_)
        if (s.is_object() && isLive(s) && json::textForm(s, "id") == id) return &s;
    return nullptr;
}

const Json* ShelfStore::byName(const QString& name) const {
    const QString key = normalize(name);
    if (key.isEmpty()) return nullptr;
    for (const Json& s : shelves_)
        if (s.is_object() && isLive(s) && normalize(json::textForm(s, "name")) == key) return &s;
    return nullptr;
}

std::optional<QString> ShelfStore::idOf(const Json& product) const {
    const QString id = json::textForm(product, "shelfId");
    // An id of a deleted shelf is not found by byId, so the old location text gets its chance.
    if (byId(id)) return id;
    if (const Json* shelf = byName(json::textForm(product, "shelfLocation").trimmed())) return json::textForm(*shelf, "id");
    return std::nullopt;
}

std::optional<QString> ShelfStore::of(const Json& product) const {
    if (const auto id = idOf(product)) {
        if (const Json* shelf = byId(*id)) {
            const QString name = json::textForm(*shelf, "name");
            // A shelf with an empty name is passed over, and the product's old location text is
            // shown instead.
            if (!name.isEmpty()) return name;
        }
    }
    const QString location = json::textForm(product, "shelfLocation").trimmed();
    if (!location.isEmpty()) return location;
    return std::nullopt;
}

void ShelfStore::write(Json& product, const std::optional<QString>& id) const {
    if (!product.is_object()) return;
    // The old text goes even when no shelf is set; left in place, idOf could put the product back
    // on the shelf it names. A caller that needs the old shelf must ask before writing.
    product.erase("shelfLocation");
    if (id && byId(*id)) {
        product["shelfId"] = id->toStdString();
    } else {
        product.erase("shelfId");
    }
}

std::optional<Json> ShelfStore::create(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || byName(trimmed)) return std::nullopt;
    // Two shelves made within one microsecond (or under a clock that stands still) still get ids
    // of their own.
    qint64 micros = nowMicros(clock_);
    // Deleted shelves are checked too, because they stay in the list and products may still carry
    // their ids. If shelf_1000 is taken, shelf_1001 is tried next.
    auto taken = [this](const QString& id) {
        return std::any_of(shelves_.begin(), shelves_.end(), [&](const Json& s) { return json::textForm(s, "id") == id; });
    };
    QString id = QStringLiteral("shelf_%1").arg(micros);
    while (taken(id)) id = QStringLiteral("shelf_%1").arg(++micros);
    Json record = Json::object();
    record["id"] = id.toStdString();
    record["name"] = trimmed.toStdString();
    record["createdAt"] = nowText(clock_).toStdString();
    shelves_.rows.push_back(record);
    return record;
}

bool ShelfStore::rename(Json& shelf, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !shelf.is_object()) return false;
    if (const Json* other = byName(trimmed)) {
        // Finding the shelf itself is no clash, so a new spelling with the same key is accepted.
        if (json::textForm(*other, "id") != json::textForm(shelf, "id")) return false;
    }
    shelf["name"] = trimmed.toStdString();
    shelf["modifiedAt"] = nowText(clock_).toStdString();
    return true;
}

int ShelfStore::assignedCount(const QString& id, const std::vector<Json>& products) const {
    int count = 0;
    for (const Json& p : products) {
        if (!p.is_object() || Audit::isDeleted(p)) continue;
        // A product without a shelf yields an empty optional, which equals no id.
        if (idOf(p) == id) ++count;
    }
    return count;
}

Json* ShelfStore::find(const QString& id) {
    for (std::size_t i = 0; i < shelves_.size(); ++i) {
        // Rows are tested through const access, and only the match is reached as mutable. The
        // pointer leads into the list, so it must not be kept across a load or create.
        const Json& s = std::as_const(shelves_)[i];
        if (s.is_object() && isLive(s) && json::textForm(s, "id") == id) return &shelves_[i];
    }
    return nullptr;
}

bool ShelfStore::remove(const QString& id, const std::vector<Json>& products) {
    // Products that reach the shelf only through their old location text block the deletion as
    // well. The answer is as good as the list passed in, so it must hold the products of this
    // store's own side.
    if (id.isEmpty() || assignedCount(id, products) > 0) return false;
    Json* shelf = find(id);
    if (!shelf) return false;
    (*shelf)["status"] = "deleted";
    (*shelf)["modifiedAt"] = nowText(clock_).toStdString();
    return true;
}

QString ShelfStore::normalize(const QString& name) { return CatalogBook::norm(name); }

// Both stores keep the reference to the books and the clock pointer, so these must outlive them.
// Each has its own key and list, and loading or saving one leaves the other as it is.
ShelfStores::ShelfStores(books::Books& books, const Clock* clock)
    : merchant_(books, books::keys::shelves, clock), institution_(books, books::keys::instShelves, clock) {}

}  // namespace kavlo::stock
