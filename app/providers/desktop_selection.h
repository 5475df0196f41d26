#pragma once
// The process-wide values that carry module choices through the desktop frame: the sidebar (and
// the dashboards' shortcuts) write a module id into the section's value, the module root opens it
// as a tab and publishes its active tab, which the sidebar highlights. Each value is made on first
// use and lives for the process.

#include "providers/observable_value.h"

// The shop's chosen module, "home" at first.
ObservableText& desktopMerchantModule();
// The institution's chosen module, "home" at first.
ObservableText& desktopInstitutionModule();
// The id of the active workspace tab of the shown module root, "home" at first.
ObservableText& desktopActiveModule();
// Set when a dashboard shortcut asks for the inventory filtered to low stock; the inventory screen
// turns its filter on when it starts and sets this back to false.
ObservableBool& desktopInventoryLowStockOnly();
// The number of the document the active tab's screen shows, empty when none.
ObservableText& desktopOpenDocNo();

// Sets the shop's, the institution's and the active module back to "home" (the owner home does
// this when the section changes).
void resetDesktopModuleSelection();
