#pragma once
// The debt book as the registry lists it (without its root builder, which the module's UI adds):
// one entry of the shop's section, opened from the sidebar's extra tile and the shop's dashboard
// tile (its count: the accounts carrying a balance), not listed in a sidebar group. Its screen is
// its own root, not shown inside the shop's.

#include "modules/module_registry.h"

namespace kavlo::debtbook {

modules::ModuleEntry moduleEntry();

}  // namespace kavlo::debtbook
