/*
 * Puts a page under a bar with a back button and pushes the pair on the navigator of the enclosing
 * workspace tab. pushOverTab finds that tab by climbing the parents and uses withWayBack for the
 * wrapping.
 */
#include "screens/desktop/pushed_page.h"

#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "screens/desktop/desktop_workspace.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_tokens.h"

#include <QPointer>
#include <QWidget>

namespace kavlo {

QWidget* withWayBack(QWidget* page, Navigator* navigator, const QString& language) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("pushedPage"));
    // The button may outlive the navigator; a click then finds a null pointer and does nothing.
    QPointer<Navigator> nav(navigator);
    auto* back = new KavloButton(KavloLocalizations::t(language, "back"), [nav] {
        if (nav) nav->pop();
    });
    back->setObjectName(QStringLiteral("pushedPageBack"));
    back->setIcon(kavlo::icon(kavlo::Icon::back, kavlo::color(Token::accent)));
    back->setMirroredInRtl(true);
    back->setVariant(KavloButtonVariant::soft);
    using namespace kavlo::layout;
    Column{Row{back, Stretch{}}.margins(gap::md, gap::sm), grow(page)}.spacing(0).attach(box);
    return box;
}

bool pushOverTab(QWidget* from, QWidget* page, const QString& language) {
    // The climb starts at `from` itself, and the nearest tab wins.
    for (QWidget* w = from; w; w = w->parentWidget()) {
        if (auto* tab = qobject_cast<WorkspaceTabContent*>(w)) {
            tab->navigator()->push(withWayBack(page, tab->navigator(), language));
            return true;
        }
    }
    // The page is taken over in both outcomes, so the caller must not use it after a false.
    delete page;
    return false;
}

}  // namespace kavlo
