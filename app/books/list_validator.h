#pragma once
// What a change's validator is handed: the stored lists it names, by storage key, as they were
// before the change and as they would be after it, read inside the change's transaction. A
// validator refuses the change by throwing (a StateError for a refusal the user can act on).

#include "utils/json_util.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace kavlo::books {

using ListsByKey = std::map<QString, std::vector<Json>>;
using ListValidator = std::function<void(const ListsByKey& before, const ListsByKey& after)>;

}  // namespace kavlo::books
