#pragma once
// Shelves: named storage places (a rack, an aisle, a back room) that products are assigned to.
// The shop keeps its list under "kavlo_shelves" of the main database, the institution under
// "inst_shelves" of its own. A shop product points to its shelf by "shelfId"; an older product
// may still carry a free-text "shelfLocation", which is read as a shelf name and removed whenever
// the product's shelf is written.
//
// A shelf record: {"id": "shelf_" + microseconds, "name" (trimmed), "createdAt", then "status":
// "deleted" and "modifiedAt" once deleted or renamed}. Shelves are deleted softly and stay in the
// list; names are unique among the live ones by their name key (as catalogues').
//
// ShelfStore keeps one list in memory for one database: the same RecordList for its whole life, so
// every screen holding it sees a forced reload. Only load() and save() touch the books (a fresh
// read, and a change of that list alone); the caller
// saves after create, rename, remove and after writing products. ShelfStores owns the shop's and
// the institution's store for whoever keeps them for the run; ProductStorageLocation is the
// shop's store as the shop screens use it.

#include "books/storage_keys.h"
#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QMetaObject>
#include <QString>

#include <optional>
#include <vector>

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::stock {

class ShelfStore {
public:
    // The list under `key` of the books. The wipe of all databases empties the list and marks it
    // unloaded. `clock` (optional) stamps ids and times.
    ShelfStore(books::Books& books, books::StorageKey key, const Clock* clock = nullptr);
    ~ShelfStore();
    ShelfStore(const ShelfStore&) = delete;
    ShelfStore& operator=(const ShelfStore&) = delete;

    books::StorageKey key() const { return key_; }
    bool loaded() const { return loaded_; }
    // The list in memory (its object never changes).
    RecordList& shelves() { return shelves_; }
    const RecordList& shelves() const { return shelves_; }

    // Reads the list when not loaded yet or when forced, replacing the list's contents in place.
    // An unreadable stored text reads as an empty list that no save may write over. Store errors
    // are thrown (the list stays as it was).
    RecordList& load(bool force = false);
    // Writes the list (merged with what was stored since it was read). Store errors are thrown.
    void save();

    // Copies of the live shelves ordered by their name key.
    std::vector<Json> live() const;
    // The live shelf with this id (compared as text); null for an empty id.
    const Json* byId(const QString& id) const;
    // The first live shelf with the name's key; null when that key is empty.
    const Json* byName(const QString& name) const;

    // The product's shelf: its "shelfId" when that names a live shelf, else the live shelf named
    // by its old "shelfLocation" text, else nothing.
    std::optional<QString> idOf(const Json& product) const;
    // What to show as the product's place: its shelf's name, else its old location text, else nothing.
    std::optional<QString> of(const Json& product) const;
    // Removes "shelfLocation"; sets "shelfId" to `id` when it names a live shelf, else removes it.
    void write(Json& product, const std::optional<QString>& id) const;

    // A new shelf appended to the list (a copy is returned); nothing for a blank name or a name a
    // live shelf has.
    std::optional<Json> create(const QString& name);
    // False for a blank name or a name another live shelf has; otherwise renames and stamps
    // "modifiedAt" (also for the same name).
    bool rename(Json& shelf, const QString& name);
    // Deletes softly; false (nothing changes) while a live product is on the shelf or when no live
    // shelf has the id.
    bool remove(const QString& id, const std::vector<Json>& products);
    // The products that are not deleted and whose shelf (idOf) is this one.
    int assignedCount(const QString& id, const std::vector<Json>& products) const;

    static QString normalize(const QString& name);

private:
    Json* find(const QString& id);

    books::Books& books_;
    books::StorageKey key_;
    const Clock* clock_;
    RecordList shelves_;
    bool loaded_ = false;
    QMetaObject::Connection wiped_;
};

// The shop's and the institution's shelves, kept together for the run.
class ShelfStores {
public:
    explicit ShelfStores(books::Books& books, const Clock* clock = nullptr);

    ShelfStore& merchant() { return merchant_; }
    ShelfStore& institution() { return institution_; }

private:
    ShelfStore merchant_;
    ShelfStore institution_;
};

// The shop's shelves as the shop screens use them.
class ProductStorageLocation {
public:
    explicit ProductStorageLocation(ShelfStores& stores) : store_(stores.merchant()) {}

    RecordList& load(bool force = false) { return store_.load(force); }
    void save() { store_.save(); }
    std::vector<Json> live() const { return store_.live(); }
    const Json* byId(const QString& id) const { return store_.byId(id); }
    std::optional<QString> idOf(const Json& product) const { return store_.idOf(product); }
    std::optional<QString> of(const Json& product) const { return store_.of(product); }
    void write(Json& product, const std::optional<QString>& id) const { store_.write(product, id); }

private:
    ShelfStore& store_;
};

}  // namespace kavlo::stock
