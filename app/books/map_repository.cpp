#include "books/map_repository.h"

#include "services/local_db.h"

namespace kavlo::books {

TextMap MapRepository::load() const { return key_.store().loadMap(key_.name()); }

}  // namespace kavlo::books
