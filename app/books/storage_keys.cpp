/*
 * Compares storage keys by their characters, since equal texts may have different addresses.
 */
#include "books/storage_keys.h"

#include <cstring>

namespace kavlo::books {

bool operator==(const StorageKey& a, const StorageKey& b) {
    return std::strcmp(a.database, b.database) == 0 && std::strcmp(a.key, b.key) == 0;
}

}  // namespace kavlo::books
