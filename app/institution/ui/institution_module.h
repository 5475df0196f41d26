#pragma once
// The institution module's part of the registry: its entries with their root builders. The home
// tab is the interim home (the dashboard's top bar over a note); the other modules show the
// placeholder screen until their own screens exist.

#include "modules/module_registry.h"

class QWidget;

namespace kavlo::institution {

void registerModule(modules::ModuleRegistry& registry);

QWidget* buildHome(const modules::ModuleRootContext& context);

}  // namespace kavlo::institution
