#include "books/map_repository.h"

#include "services/local_store.h"

namespace kavlo::books {

TextMap MapRepository::load() const { return store_.of(key_).loadMap(key_.name()); }

}  // namespace kavlo::books
