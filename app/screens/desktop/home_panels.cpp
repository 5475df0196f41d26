/*
 * Builds the two callbacks that open the notifications and settings side panels for one section.
 * Nothing is created until a callback runs: each opening makes a new screen, and the settings
 * hooks look up optional module screens in the registry only when they are called.
 */
#include "screens/desktop/home_panels.h"

#include "storage/local_store.h"
#include "services/kavlo_notification_service.h"
#include "app_context.h"
#include "screens/auth/user_management_screen.h"
#include "screens/desktop/desktop_layout.h"
#include "screens/desktop/module_services_of.h"
#include "screens/notifications_screen.h"
#include "screens/settings/settings_screen.h"

namespace home_panels {

DesktopModuleFrame::Panels forSection(AppContext& context, const QString& section) {
    // The callbacks keep this plain pointer, so the context must outlive the panels. The section
    // is copied into them.
    AppContext* ctx = &context;
    DesktopModuleFrame::Panels panels;
    panels.notifications = [ctx, section](QWidget* from) {
        // The unread count is read at the moment of opening.
        DesktopLayout::showSidePanel(from, new NotificationsScreen(*ctx->appState, *ctx->clock, ctx->store, ctx->notifications->unreadCount(), section));
    };
    panels.settings = [ctx, section](QWidget* from) {
        SettingsHooks hooks;
        // The staff cash-box overview of this section, when a module registered one ("seller_cashboxes").
        hooks.userManagement = [ctx, section] {
            // Stays empty when the section has no such module, and is passed on empty.
            std::function<QWidget*()> overview;
            if (const kavlo::modules::ModuleEntry* entry = ctx->modules.find(section, QStringLiteral("seller_cashboxes"));
                entry && entry->build) {
                // Holds on to the registry's entry, which must stay in place for as long as the
                // overview can be built.
                overview = [ctx, entry]() -> QWidget* {
                    const kavlo::modules::ModuleServices services = moduleServicesOf(*ctx);
                    kavlo::modules::ModuleRequest request;
                    request.id = entry->id;
                    return entry->build(kavlo::modules::ModuleRootContext{services, entry->section, request, nullptr, nullptr});
                };
            }
            return new UserManagementScreen(*ctx, overview);
        };
        // The import screen of the section, when a module registered one ("import").
        hooks.importWizard = [ctx](bool institution) -> QWidget* {
            // The flag picks the section here, not the one the panels were made for.
            const QString where = institution ? QStringLiteral("institution") : QStringLiteral("merchant");
            const kavlo::modules::ModuleEntry* entry = ctx->modules.find(where, QStringLiteral("import"));
            // Null tells the caller that there is no import screen.
            if (!entry || !entry->build) return nullptr;
            const kavlo::modules::ModuleServices services = moduleServicesOf(*ctx);
            kavlo::modules::ModuleRequest request;
            request.id = entry->id;
            return entry->build(kavlo::modules::ModuleRootContext{services, where, request, nullptr, nullptr});
        };
        SettingsScreen::open(from, *ctx, *ctx->platform.localAuth, section, std::move(hooks));
    };
    return panels;
}

}  // namespace home_panels
