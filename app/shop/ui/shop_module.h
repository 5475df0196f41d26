#pragma once
// The shop module's part of the registry: its entries with their root builders. The home tab is the
// dashboard; the other modules show the placeholder screen until their own screens exist.

#include "modules/module_registry.h"

class QWidget;

namespace kavlo::shop {

void registerModule(modules::ModuleRegistry& registry);

// The home tab: the dashboard over the books read from the store at each build. Its shortcuts open
// modules through the context's host.
QWidget* buildHome(const modules::ModuleRootContext& context);

}  // namespace kavlo::shop
