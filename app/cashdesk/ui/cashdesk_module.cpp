#include "cashdesk/ui/cashdesk_module.h"

#include "cashdesk/ui/seller_cashboxes_overview.h"
#include "screens/desktop/module_placeholder.h"

namespace kavlo::cashdesk {

void registerModule(modules::ModuleRegistry& registry) {
    modules::ModuleEntry entry;
    entry.id = QString::fromLatin1(kCashboxesModuleId);
    entry.section = QStringLiteral("merchant");
    entry.group = -1;
    entry.icon = QStringLiteral("point_of_sale");
    entry.titleKey = QStringLiteral("cd_overview_title");
    entry.access = modules::ModuleAccess::ownerOnly();
    entry.build = [](const modules::ModuleRootContext& context) -> QWidget* {
        if (!context.services.program) return buildPlaceholderRoot(context);
        return new SellerCashboxesOverview(context.services);
    };
    registry.add(std::move(entry));
}

}  // namespace kavlo::cashdesk
