#pragma once
// The inventory's modules as the registry lists them (without their root builders, which the
// inventory's UI adds): the product list and the purchase orders, both shown inside the shop's
// root over its lists.

#include "modules/module_registry.h"

#include <QList>

namespace kavlo::inventory {

// "inventory" (the sidebar's Main group after home; the first tile, counting the products not
// deleted in words, "10 items") and "purchases" (Main, last; the seventh tile, counting the orders).
QList<modules::ModuleEntry> moduleEntries();

}  // namespace kavlo::inventory
