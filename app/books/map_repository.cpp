#include "books/map_repository.h"

#include "services/local_store.h"

namespace kavlo::books {

TextMap MapRepository::load() const { return store_.of(key_).loadMap(key_.name()); }

void MapRepository::save(TextMap& map) const { store_.of(key_).saveMap(key_.name(), map); }

}  // namespace kavlo::books
