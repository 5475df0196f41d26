#pragma once
// The parties' modules as the registry lists them (without their root builders, which the parties'
// UI adds): customers, suppliers, expenses, the cash box and the reports, all shown inside the
// shop's root over its lists.

#include "modules/module_registry.h"

#include <QList>

namespace kavlo::parties {

// In the sidebar's Main group customers (after quotes) and suppliers (after the trade debts); in
// Finance, first, expenses, the cash box (the owner and a supervisor with the cash-box grant) and
// the reports (listed for every role, opened and offered as a tile to the owner only). Tiles:
// customers third and suppliers sixth, each counting its list; expenses, cash box and reports
// after the purchases, without a count.
QList<modules::ModuleEntry> moduleEntries();

}  // namespace kavlo::parties
