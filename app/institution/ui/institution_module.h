#pragma once
// The institution module's part of the registry: its module keys (core/institution_modules.cpp)
// with the root builders of the screens it has. The home tab is the interim home (the dashboard's
// top bar over a note); the other keys have no root builder yet, so the frame shows their
// placeholder until their own screens are added to the table in institution_module.cpp.

#include "modules/module_registry.h"

class QWidget;

namespace kavlo::institution {

void registerModule(modules::ModuleRegistry& registry);

QWidget* buildHome(const modules::ModuleRootContext& context);

}  // namespace kavlo::institution
