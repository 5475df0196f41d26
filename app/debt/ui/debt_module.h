#pragma once
// The debt module's part of the registry: the unified debt ("unified_debt"), shown inside the
// shop's root over its lists, with the shop's new-document pages and payment flow.

#include "modules/module_registry.h"

namespace kavlo::debt {

void registerModule(modules::ModuleRegistry& registry);

}  // namespace kavlo::debt
