#pragma once
// What a change's validator is handed: the stored lists it names, by storage key, as they were
// before the change and as they would be after it, read inside the change's transaction. A
// validator refuses the change by throwing (a StateError for a refusal the user can act on).

#include "utils/json_util.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kavlo::books {

using ListsByKey = std::map<QString, std::vector<Json>>;
using ListValidator = std::function<void(const ListsByKey& before, const ListsByKey& after)>;

// What a write is checked with: the validator, the stored lists it is handed and the only members
// of their rows it reads (none: every member).
struct ListValidation {
    ListValidator check;
    QStringList keys;
    std::vector<std::string> fields;
};

}  // namespace kavlo::books
