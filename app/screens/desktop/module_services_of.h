#pragma once
// What the program hands its modules, made from its context: the services every module root is
// given (the registry, the app state, the books, the unread count, the clock, the bell's and the
// gear's panels) and the program's own (the system's services, who acts, the stock slot, the sync,
// the inventory's lock). The modules see these and never the context.

#include "modules/module_registry.h"
#include "screens/desktop/desktop_module_frame.h"

struct AppContext;

// `panels`: the bell's and the gear's side panels (none: a panel that only names itself, given by
// the frame). The context must outlive every root built with the services.
kavlo::modules::ModuleServices moduleServicesOf(AppContext& context, DesktopModuleFrame::Panels panels = {});
// The program's own among them.
kavlo::modules::ProgramServices programServicesOf(AppContext& context);
