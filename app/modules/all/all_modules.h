#pragma once
// Every built-in feature module, added to the program's registry (AppContext::modules) at start and
// to each test's context by its fixture. A new module adds its registerModule call here.

#include "modules/module_registry.h"

namespace kavlo::modules {

// Adds the modules' entries; adding them again replaces them in place.
void registerBuiltInModules(ModuleRegistry& registry);

}  // namespace kavlo::modules
