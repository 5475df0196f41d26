#pragma once
// The parties module's part of the registry: "customers", "suppliers", "expenses", "cashbox" and
// "reports", each shown inside the shop's root over the shop's lists (and their version), with the
// run's clock, the role's view of box balances and figures, and the shop's payment flow. The cash
// box is wrapped in the cash-box guard.

#include "modules/module_registry.h"

namespace kavlo::parties {

void registerModule(modules::ModuleRegistry& registry);

}  // namespace kavlo::parties
