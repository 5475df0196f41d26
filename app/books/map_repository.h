#pragma once
// One map of the books (a storage key holding a text map, such as the shop's and the
// institution's profiles). Every read goes to the store, so what another screen, service or
// device wrote is seen at once.
//
// Store errors are thrown as LocalDb throws them (StoreError, SQLite::Exception).

#include "books/storage_keys.h"
#include "services/record_list.h"

class LocalStore;

namespace kavlo::books {

class MapRepository {
public:
    // `store` holds the books and must outlive the repository.
    MapRepository(StorageKey key, LocalStore& store) : key_(key), store_(store) {}

    StorageKey key() const { return key_; }

    // The map as stored now; empty when the key holds nothing or no map.
    TextMap load() const;
    // Stores the map, merged key by key with what another device stored since it was loaded; the
    // store's errors reach the caller.
    void save(TextMap& map) const;

private:
    StorageKey key_;
    LocalStore& store_;
};

}  // namespace kavlo::books
