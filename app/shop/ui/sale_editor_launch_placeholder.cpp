// Until the sale editor screen is in, the hook shows the module's placeholder for "sales".
#include "l10n/kavlo_localizations.h"
#include "screens/placeholder_screen.h"
#include "shop/ui/sale_editor_launch.h"

namespace kavlo::shop {

QWidget* openSaleEditor(const SaleEditorLaunch& launch) {
    auto* screen = new PlaceholderScreen(KavloLocalizations::t(launch.language, "sales"),
                                         KavloLocalizations::t(launch.language, "coming_soon"));
    screen->setObjectName(QStringLiteral("saleEditorPlaceholder"));
    return screen;
}

}  // namespace kavlo::shop
