#pragma once
// The institution's modules as the registry lists them, without their root builders (the
// institution's UI adds them).

#include "modules/module_registry.h"

#include <QList>

namespace kavlo::institution {

// In sidebar order: Main (home, employees, contracts, banks for the owner and a supervisor with
// the cash-box grant, assets), Documents (products with the inventory flag, quotes with the
// projects flag, invoices) and Finance (expenses, private accounts with the projects flag, the
// monthly report, the invoice settings); the document stamp is opened from the settings only.
QList<modules::ModuleEntry> moduleEntries();

}  // namespace kavlo::institution
