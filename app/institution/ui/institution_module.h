#pragma once
// The institution module's part of the registry: its module keys (core/institution_modules.cpp).
// The home and every key with a screen in the table of institution_module.cpp are built inside the
// institution's root (ui/institution_screen.h: the frame's one state of the five lists and the
// profile, the first load, the role check); the home is the interim home with the institution's
// figures. The other keys have no root builder yet: the frame shows their placeholder.

#include "modules/module_registry.h"

class QWidget;

namespace kavlo::institution {

void registerModule(modules::ModuleRegistry& registry);

}  // namespace kavlo::institution
