#pragma once
// The inventory module's part of the registry: "inventory" and "purchases", shown inside the
// shop's root over the shop's books (the products, purchases and suppliers of MerchantShopState),
// with the run's lots and moves, the role's view of costs and box balances, and the inventory
// password before protected actions. The product list starts on its low-stock filter when the
// request it was opened with asks for it (ModuleRequest::lowStockOnly).

#include "modules/module_registry.h"

namespace kavlo::inventory {

void registerModule(modules::ModuleRegistry& registry);

}  // namespace kavlo::inventory
