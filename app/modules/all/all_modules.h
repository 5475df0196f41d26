#pragma once
// Every built-in feature module, added to the registry once by the program at start and by the test
// programs before their tests run. A new module adds its registerModule call here.

#include "modules/module_registry.h"

namespace kavlo::modules {

// Adds the modules' entries; adding them again replaces them in place.
void registerBuiltInModules(ModuleRegistry& registry = moduleRegistry());

}  // namespace kavlo::modules
