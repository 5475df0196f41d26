#include "screens/desktop/module_placeholder.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_module.h"
#include "models/app_state.h"
#include "screens/placeholder_screen.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"

#include <QLabel>

QWidget* buildPlaceholderRoot(const kavlo::modules::ModuleRootContext& context) {
    // Without an app state there is no locale to ask, so the text is Arabic.
    const QString lang = context.services.state ? context.services.state->locale() : QStringLiteral("ar");
    // Without a registry the module id itself is looked up as the text key of the name.
    const QString name = context.services.registry ? context.services.registry->nameOf(context.request.id, lang)
                                                   : KavloLocalizations::t(lang, context.request.id);
    return new PlaceholderScreen(name, KavloLocalizations::t(lang, "coming_soon"));
}

QWidget* buildRestrictedRoot(const QString& language) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("restrictedSection"));
    auto* icon = new QLabel;
    icon->setPixmap(kavlo::icon(kavlo::Icon::lock, kavlo::color(kavlo::Token::faint)).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    auto* text = kavlo::label(KavloLocalizations::t(language, "cashbox_restricted"), kavlo::kitFont(15, 700),
                              kavlo::color(kavlo::Token::muted), nullptr, {.align = Qt::AlignCenter});
    text->setObjectName(QStringLiteral("restrictedText"));
    using namespace kavlo::layout;
    // The equal stretches above and below keep the lock and its text in the vertical middle.
    Column{Stretch{}, icon, text, Stretch{}}.spacing(gap::md).attach(box);
    return box;
}
