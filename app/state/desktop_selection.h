#pragma once
// The process-wide values between the sidebar and the desktop frame: the sidebar writes a module id
// into the section's value, the module root opens it as a tab and publishes its active tab, which
// the sidebar highlights. Modules open each other through the frame itself (ModuleHost), not
// through these values. Each value is made on first use and lives for the process.

#include "state/observable_value.h"

// The shop's chosen module, "home" at first.
ObservableText& desktopMerchantModule();
// The institution's chosen module, "home" at first.
ObservableText& desktopInstitutionModule();
// The id of the active workspace tab of the shown module root, "home" at first.
ObservableText& desktopActiveModule();
// The number of the document the active tab's screen shows, empty when none.
ObservableText& desktopOpenDocNo();

// Sets the shop's, the institution's and the active module back to "home" (the owner home does
// this when the section changes).
void resetDesktopModuleSelection();
