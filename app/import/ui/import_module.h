#pragma once
// The import's part of the registry: the import screen of the shop and of the institution, opened from the settings in the
// module popup (not listed in the sidebar). Without the program's services (a frame built alone) its
// root is the placeholder.

#include "modules/module_registry.h"

namespace kavlo::import {

inline constexpr const char* kImportModuleId = "import";

void registerModule(modules::ModuleRegistry& registry);

}  // namespace kavlo::import
