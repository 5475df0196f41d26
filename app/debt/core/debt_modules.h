#pragma once
// The unified debt's module as the registry lists it (without its root builder, which the debt's
// UI adds): the shop's trade debts, shown inside the shop's root over its lists.

#include "modules/module_registry.h"

namespace kavlo::debt {

// "unified_debt": the sidebar's Main group between customers and suppliers, the fourth tile,
// without a count.
modules::ModuleEntry moduleEntry();

}  // namespace kavlo::debt
