#include "shop/ui/shop_module.h"

#include "models/app_state.h"
#include "screens/desktop/desktop_blocks.h"
#include "screens/desktop/module_placeholder.h"
#include "services/kavlo_notification_service.h"
#include "sync/server_sync_service.h"
#include "shop/core/dashboard_data.h"
#include "books/books.h"
#include "stock/core/stock_services.h"
#include "shop/core/merchant_state.h"
#include "shop/core/shop_modules.h"
#include "shop/ui/document_screens.h"
#include "shop/ui/merchant_screen.h"
#include "shop/ui/sale_editor_launch.h"
#include "shop/ui/shop_dashboard.h"
#include "utils/clock.h"

#include <QHash>
#include <QPointer>

namespace kavlo::shop {

namespace {
const char* const kStateName = "merchantShopState";
}  // namespace

// The home without the program's services (a frame built for a test of the frame alone): the shop's
// figures read once from the store.
QWidget* buildHome(const modules::ModuleRootContext& context, const ShopModuleOptions& options) {
    const modules::ModuleServices& services = context.services;
    AppState& state = *services.state;
    const MerchantDashboardData data = loadMerchantDashboardData(*services.books);
    MerchantDashboardInputs in;
    in.language = state.locale();
    in.currency = state.currency();
    in.shopName = data.shopName;
    in.logoPath = data.logoPath;
    in.products = &data.products;  // read while the dashboard is built
    in.sales = data.sales;
    const std::optional<double> cash = options.cashBalance ? options.cashBalance() : std::nullopt;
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

MerchantShopState* shopStateFor(const modules::ModuleRootContext& context) {
    const modules::ModuleServices& services = context.services;
    if (!services.program || !services.books) return nullptr;
    // One state per module frame: the frame is made for the signed-in book and lives while the
    // section is shown; every tab of it finds the same state among its children.
    QObject* owner = dynamic_cast<QObject*>(context.host);
    if (!owner) owner = context.tabContext;
    if (!owner) return nullptr;
    if (auto* found = owner->findChild<MerchantShopState*>(QString::fromLatin1(kStateName), Qt::FindDirectChildrenOnly))
        return found;
    MerchantShopState::Options options;
    options.appState = services.state;
    // Never from a pull's intermediate state (the products of a pull stored, its lots not yet):
    // the reload that follows the whole pull reconciles.
    if (const ServerSyncService* sync = services.program->sync)
        options.lotsMayReconcile = [sync] { return !(sync->isReady() && (!sync->pulledOnce() || sync->pullUnderWay())); };
    options.clock = services.clock;
    auto* state = new MerchantShopState(*services.books, stock::servicesOf(services).lots, std::move(options), owner);
    state->setObjectName(QString::fromLatin1(kStateName));
    return state;
}

modules::RootBuilder merchantRoot(ShopScreen screen, ShopModuleOptions options) {
    return [screen = std::move(screen), options = std::move(options)](const modules::ModuleRootContext& context) -> QWidget* {
        MerchantShopState* state = shopStateFor(context);
        if (!state) {
            if (context.request.id == QLatin1String("home")) return buildHome(context, options);
            return buildPlaceholderRoot(context);
        }
        MerchantScreenInputs in;
        in.shop = state;
        in.services = &context.services;
        in.section = context.section;
        in.request = context.request;
        in.tabContext = context.tabContext;
        in.host = context.host;
        in.body = screen.body;
        in.walksEverySale = screen.walksEverySale;
        return new MerchantScreen(std::move(in));
    };
}

QWidget* saleEditorScreen(MerchantScreen& root) {
    SaleEditorLaunch launch;
    launch.services = root.services();
    launch.shop = root.shop();
    launch.language = root.language();
    launch.currency = root.currency();
    launch.tabContext = root.inputs().tabContext;
    return keptSaleEditor(launch);
}

void registerModule(modules::ModuleRegistry& registry, ShopModuleOptions options) {
    // The shop's own screens by module id, each built inside the shop's root (the shared lists, the
    // first load, the role check); the home draws the dashboards.
    const QHash<QString, ShopScreen> screens{
        {QStringLiteral("sales"), {saleEditorScreen}},
        {QStringLiteral("invoices"), {invoicesScreen, true}},
        {QStringLiteral("quotes"), {quotesScreen}},
        {QStringLiteral("trash"), {trashScreen, true}},
        {QStringLiteral("audit_log"), {auditLogScreen, true}},
        {QStringLiteral("stock_screens"), {stockScreensScreen}},
    };
    for (modules::ModuleEntry entry : moduleEntries()) {
        entry.build = merchantRoot(screens.value(entry.id), options);
        registry.add(std::move(entry));
    }
}

}  // namespace kavlo::shop
