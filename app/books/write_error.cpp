/*
 * Sorts a caught exception by its dynamic type, so a class derived from StateError is a refusal
 * too.
 */
#include "books/write_error.h"

#include "store/store_error.h"

namespace kavlo::books {

WriteError writeErrorOf(const std::exception& error) {
    return dynamic_cast<const StateError*>(&error) ? WriteError::refused : WriteError::failed;
}

}  // namespace kavlo::books
