#include "shop/ui/shop_module.h"

#include "models/app_state.h"
#include "screens/desktop/desktop_blocks.h"
#include "screens/desktop/module_placeholder.h"
#include "services/kavlo_notification_service.h"
#include "shop/core/dashboard_data.h"
#include "shop/core/shop_modules.h"
#include "shop/ui/shop_dashboard.h"
#include "utils/clock.h"

#include <QPointer>

namespace kavlo::shop {

QWidget* buildHome(const modules::ModuleRootContext& context) {
    const modules::ModuleServices& services = context.services;
    AppState& state = *services.state;
    const MerchantDashboardData data = loadMerchantDashboardData(*services.store);
    MerchantDashboardInputs in;
    in.language = state.locale();
    in.currency = state.currency();
    in.shopName = data.shopName;
    in.logoPath = data.logoPath;
    in.products = data.products;
    in.sales = data.sales;
    const std::optional<double> cash = services.cashBalance ? services.cashBalance() : std::nullopt;
    in.cashBalance = cash.value_or(0);
    in.isOwner = state.role() == UserRole::owner;
    in.cashVisible = state.currentUser().canSeeCashBox() && cash.has_value();
    modules::ModuleHost* host = context.host;
    in.onModule = [host](ShopDestination destination) {
        if (host) host->openModule(requestFor(destination));
    };
    NotificationUnreadCount* unread = services.unread;
    in.bindUnread = [unread](DesktopTopbar* bar) {
        if (unread) followUnreadCount(bar, *unread);
    };
    QPointer<QWidget> from(context.tabContext);
    in.onNotifications = [from, open = services.openNotifications] {
        if (from && open) open(from);
    };
    in.onSettings = [from, open = services.openSettings] {
        if (from && open) open(from);
    };
    return new MerchantDashboardDesktop(std::move(in), services.clock->nowLocal());
}

void registerModule(modules::ModuleRegistry& registry) {
    for (modules::ModuleEntry entry : moduleEntries()) {
        entry.build = entry.id == QLatin1String("home") ? modules::RootBuilder(buildHome)
                                                        : modules::RootBuilder(buildPlaceholderRoot);
        registry.add(std::move(entry));
    }
}

}  // namespace kavlo::shop
