#include "screens/desktop/home_panels.h"

#include "storage/local_store.h"
#include "services/kavlo_notification_service.h"
#include "app_context.h"
#include "screens/auth/user_management_screen.h"
#include "screens/desktop/desktop_layout.h"
#include "screens/notifications_screen.h"
#include "screens/settings/settings_screen.h"

namespace home_panels {

DesktopModuleFrame::Panels forSection(AppContext& context, const QString& section) {
    AppContext* ctx = &context;
    DesktopModuleFrame::Panels panels;
    panels.notifications = [ctx, section](QWidget* from) {
        DesktopLayout::showSidePanel(from, new NotificationsScreen(*ctx->appState, *ctx->clock, ctx->store, ctx->notifications->unreadCount(), section));
    };
    panels.settings = [ctx, section](QWidget* from) {
        SettingsHooks hooks;
        hooks.userManagement = [ctx] { return new UserManagementScreen(*ctx); };
        SettingsScreen::open(from, *ctx, *ctx->platform.localAuth, section, std::move(hooks));
    };
    return panels;
}

}  // namespace home_panels
