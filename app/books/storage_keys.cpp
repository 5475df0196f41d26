#include "books/storage_keys.h"

#include "services/local_db.h"

#include <cstring>

namespace kavlo::books {

LocalDb& StorageKey::store() const { return LocalDb::byName(databaseName()); }

bool operator==(const StorageKey& a, const StorageKey& b) {
    return std::strcmp(a.database, b.database) == 0 && std::strcmp(a.key, b.key) == 0;
}

}  // namespace kavlo::books
