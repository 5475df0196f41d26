#pragma once
// The shop's own modules as the registry lists them (without their root builders, which the shop's
// UI adds), and the places the shop's screens lead to. The other screens of the shop's tab are
// registered by their modules (the inventory's, the parties', the unified debt's), each saying that
// it is shown inside the shop's root.

#include "modules/module_registry.h"

#include <QList>

namespace kavlo::shop {

// The shop's own entries, every one shown in the shop's root: in the sidebar's Main group home
// (first), sales, invoices and quotes; in Finance the owner's audit log and trash, and the stock
// screens last. Every entry but home and the stock screens has a tile on the small-screen dashboard:
// sales second (its count: the sales outside the trash), invoices, quotes, audit log and trash
// after the other modules' tiles.
QList<modules::ModuleEntry> moduleEntries();

// Where the dashboard's shortcuts lead.
enum class ShopDestination { sales, invoices, inventory, lowStock, newProduct, customers, expenses, reports };

// The module request of a destination: the low-stock products are the inventory on its low-stock
// filter; a new product is the inventory with its product sheet open.
modules::ModuleRequest requestFor(ShopDestination destination);

}  // namespace kavlo::shop
