/*
 * Adds the cash box overview to the module registry, once for the merchant section and once more
 * for the institution when a source maker is given. An entry carries a build callback that creates
 * the page later, from the context it is handed.
 */
#include "cashdesk/ui/cashdesk_module.h"

#include "cashdesk/ui/seller_cashboxes_overview.h"
#include "screens/desktop/module_placeholder.h"

namespace kavlo::cashdesk {

namespace {

modules::ModuleEntry overviewEntry(const QString& section, SellerSourceMaker institution) {
    modules::ModuleEntry entry;
    entry.id = QString::fromLatin1(kCashboxesModuleId);
    entry.section = section;
    entry.group = -1;
    entry.icon = QStringLiteral("point_of_sale");
    entry.titleKey = QStringLiteral("cd_overview_title");
    entry.access = modules::ModuleAccess::ownerOnly();
    // The callback keeps this bool, so it does not depend on the section reference, which may no
    // longer be valid when it runs.
    const bool inInstitution = section == QLatin1String("institution");
    entry.build = [inInstitution, institution = std::move(institution)](const modules::ModuleRootContext& context) -> QWidget* {
        if (!context.services.program) return buildPlaceholderRoot(context);
        // The owner sees the cash boxes of the section they manage, whatever a staff member's
        // section would say.
        return new SellerCashboxesOverview(context.services, sellerDataSourceFor(inInstitution, context.services, institution));
    };
    return entry;
}

}  // namespace

void registerModule(modules::ModuleRegistry& registry, SellerSourceMaker institution) {
    registry.add(overviewEntry(QStringLiteral("merchant"), {}));
    if (institution) registry.add(overviewEntry(QStringLiteral("institution"), std::move(institution)));
}

}  // namespace kavlo::cashdesk
