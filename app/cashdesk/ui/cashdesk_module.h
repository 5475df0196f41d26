#pragma once
// The cash desk's entries in the registry: the owner's overview of staff cash boxes, opened from
// the user-management screen's title bar.

#include "modules/module_registry.h"

namespace kavlo::cashdesk {

inline constexpr auto kCashboxesModuleId = "seller_cashboxes";

void registerModule(modules::ModuleRegistry& registry);

}  // namespace kavlo::cashdesk
