#include "shop/ui/shop_module.h"

#include "app_context.h"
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
#include "shop/ui/debt_screen_launch.h"
#include "shop/ui/document_screens.h"
#include "shop/ui/inventory_launch.h"
#include "shop/ui/merchant_screen.h"
#include "shop/ui/parties_launch.h"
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
QWidget* buildHome(const modules::ModuleRootContext& context) {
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

MerchantShopState* shopStateFor(const modules::ModuleRootContext& context) {
    AppContext* app = context.services.app;
    if (!app) return nullptr;
    // One state per module frame: the frame is made for the signed-in book and lives while the
    // section is shown; every tab of it finds the same state among its children.
    QObject* owner = dynamic_cast<QObject*>(context.host);
    if (!owner) owner = context.tabContext;
    if (!owner) return nullptr;
    if (auto* found = owner->findChild<MerchantShopState*>(QString::fromLatin1(kStateName), Qt::FindDirectChildrenOnly))
        return found;
    MerchantShopState::Options options;
    options.appState = context.services.state;
    ServerSyncService* sync = &app->sync;
    // Never from a pull's intermediate state (the products of a pull stored, its lots not yet):
    // the reload that follows the whole pull reconciles.
    options.lotsMayReconcile = [sync] { return !(sync->isReady() && (!sync->pulledOnce() || sync->pullUnderWay())); };
    options.clock = app->clock.get();
    auto* state = new MerchantShopState(*app->books, stock::servicesOf(*app).lots, std::move(options), owner);
    state->setObjectName(QString::fromLatin1(kStateName));
    return state;
}

modules::RootBuilder merchantRoot(MerchantScreenInputs::Body body) {
    return [body = std::move(body)](const modules::ModuleRootContext& context) -> QWidget* {
        MerchantShopState* state = shopStateFor(context);
        if (!state) {
            if (context.request.id == QLatin1String("home")) return buildHome(context);
            return buildPlaceholderRoot(context);
        }
        MerchantScreenInputs in;
        in.shop = state;
        in.app = context.services.app;
        in.services = &context.services;
        in.section = context.section;
        in.request = context.request;
        in.tabContext = context.tabContext;
        in.host = context.host;
        in.body = body;
        return new MerchantScreen(std::move(in));
    };
}

QWidget* saleEditorScreen(MerchantScreen& root) {
    SaleEditorLaunch launch;
    launch.app = root.inputs().app;
    launch.shop = root.shop();
    launch.language = root.language();
    launch.currency = root.currency();
    launch.tabContext = root.inputs().tabContext;
    return keptSaleEditor(launch);
}

void registerModule(modules::ModuleRegistry& registry) {
    // The shop's screens by module id. Every tab goes through the shop's root (the shared lists,
    // the first load, the role check); an id not here shows the placeholder of its screen to come.
    const QHash<QString, MerchantScreenInputs::Body> screens{
        {QStringLiteral("sales"), saleEditorScreen},
        {QStringLiteral("unified_debt"), unifiedDebtScreen},
        {QStringLiteral("invoices"), invoicesScreen},
        {QStringLiteral("quotes"), quotesScreen},
        {QStringLiteral("trash"), trashScreen},
        {QStringLiteral("audit_log"), auditLogScreen},
        {QStringLiteral("stock_screens"), stockScreensScreen},
        {QStringLiteral("inventory"), inventoryScreen},
        {QStringLiteral("purchases"), purchasesScreen},
        {QStringLiteral("customers"), customersScreen},
        {QStringLiteral("suppliers"), suppliersScreen},
        {QStringLiteral("expenses"), expensesScreen},
        {QStringLiteral("cashbox"), cashBoxScreen},
        {QStringLiteral("reports"), reportsScreen},
    };
    for (modules::ModuleEntry entry : moduleEntries()) {
        entry.build = merchantRoot(screens.value(entry.id));
        registry.add(std::move(entry));
    }
}

}  // namespace kavlo::shop
