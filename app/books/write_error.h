#pragma once
// How a write of the books can fail, for the callers that must say so: the store could not write
// (disk, file, database; nothing was written), or the data refused the change (a record changed on
// another device, an account name already in use; nothing was written). Anything else is a fault
// and is thrown.

#include "utils/result.h"

#include <exception>

namespace kavlo::books {

enum class WriteError {
    failed,   // nothing was written; the same change may be written again
    refused,  // the stored data refused it; nothing was written, read the books again
};

using WriteResult = Result<void, WriteError>;

// A store failure as its kind (a StateError is a refusal, any other exception a failure).
WriteError writeErrorOf(const std::exception& error);

}  // namespace kavlo::books
