#pragma once
// The shop's modules as the registry lists them (without their root builders, which the shop's
// UI adds), and the places the shop's screens lead to.

#include "modules/module_registry.h"

#include <QList>

namespace kavlo::shop {

// The shop's entries in sidebar order: Main (home ... purchases), then Finance (expenses, the cash
// box for the owner and a supervisor with the grant, reports, and the owner's audit log and trash);
// the debt book is opened from other screens only. Every entry but home has a tile on the
// small-screen dashboard, in the order inventory, sales, customers, trade debts, debt book,
// suppliers, purchases, expenses, cash box, reports (the owner's), invoices, quotes, audit log,
// trash.
QList<modules::ModuleEntry> moduleEntries();

// Where the dashboard's shortcuts lead.
enum class ShopDestination { sales, invoices, inventory, lowStock, customers, expenses, reports };

// The module request of a destination: the low-stock products are the inventory on its low-stock
// filter.
modules::ModuleRequest requestFor(ShopDestination destination);

}  // namespace kavlo::shop
