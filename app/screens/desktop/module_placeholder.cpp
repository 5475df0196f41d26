#include "screens/desktop/module_placeholder.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_module.h"
#include "models/app_state.h"
#include "screens/placeholder_screen.h"

QWidget* buildPlaceholderRoot(const kavlo::modules::ModuleRootContext& context) {
    const QString lang = context.services.state ? context.services.state->locale() : QStringLiteral("ar");
    const QString name = context.services.registry ? context.services.registry->nameOf(context.request.id, lang)
                                                   : KavloLocalizations::t(lang, context.request.id);
    return new PlaceholderScreen(name, KavloLocalizations::t(lang, "coming_soon"));
}
