#pragma once
// The root of a module whose screens are not there yet: a screen that names the module and says it
// is coming. Registered modules use it for those ids; the frame falls back to it for ids no module
// registered.

#include "modules/module_registry.h"

class QWidget;

QWidget* buildPlaceholderRoot(const kavlo::modules::ModuleRootContext& context);
// What a module's root shows to a role its entry does not let in: the grey lock over
// "Restricted section" in the user's language.
QWidget* buildRestrictedRoot(const QString& language);
