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

// Whether the viewer may open the screen of an institution module, read from its registry entry
// (the table the sidebar lists by): its access for the role and the cash-box grant, and the
// institution flag it needs. A seller never works in the institution's screens; a key no entry has
// opens nothing.
bool institutionScreenAllowed(const modules::ModuleRegistry& registry, const QString& key,
                              const modules::ModuleViewer& viewer);

}  // namespace kavlo::institution
