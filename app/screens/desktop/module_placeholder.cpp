#include "screens/desktop/module_placeholder.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_module.h"
#include "models/app_state.h"
#include "screens/placeholder_screen.h"

QWidget* buildPlaceholderRoot(const kavlo::modules::ModuleRootContext& context) {
    const QString lang = context.services.state ? context.services.state->locale() : QStringLiteral("ar");
    return new PlaceholderScreen(desktopModuleName(context.request.id, lang), KavloLocalizations::t(lang, "coming_soon"));
}
