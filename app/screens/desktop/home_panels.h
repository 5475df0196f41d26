#pragma once
// The side panels a dashboard's bell and gear open, the same for every home that shows a module
// root (the owner's and the supervisor's, the shop and the institution): the notifications screen
// of the section and the settings screen for the section, each in the kit's side panel. What the
// settings then offer follows the role (the settings decide that themselves).

#include "screens/desktop/desktop_module_frame.h"

#include <QString>

struct AppContext;

namespace home_panels {

// `section`: "merchant" or "institution"; the notifications' category and the settings' section.
DesktopModuleFrame::Panels forSection(AppContext& context, const QString& section);

}  // namespace home_panels
