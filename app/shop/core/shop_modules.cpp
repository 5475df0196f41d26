#include "shop/core/shop_modules.h"

namespace kavlo::shop {

namespace {
const QString kSection = QStringLiteral("merchant");

modules::ModuleEntry entry(const char* id, int group, const char* icon, int tile,
                           modules::ModuleAccess access = modules::ModuleAccess::everyone()) {
    modules::ModuleEntry e;
    e.id = QString::fromLatin1(id);
    e.section = kSection;
    e.group = group;
    e.icon = QString::fromLatin1(icon);
    e.titleKey = e.id;
    e.accent = modules::moduleAccent();
    e.access = access;
    e.tile = tile;
    return e;
}
}  // namespace

QList<modules::ModuleEntry> moduleEntries() {
    modules::ModuleEntry home = entry("home", 0, "dashboard", -1);
    home.accent.clear();
    // Every role finds the reports in the sidebar, but their screen and their tile are the owner's.
    modules::ModuleEntry reports = entry("reports", 1, "bar_chart", 9);
    reports.screenAccess = modules::ModuleAccess::ownerOnly();
    return {
        home,
        entry("inventory", 0, "inventory_2", 0),
        entry("sales", 0, "shopping_cart", 1),
        entry("invoices", 0, "receipt_long", 10),
        entry("quotes", 0, "request_quote", 11),
        entry("customers", 0, "people", 2),
        entry("unified_debt", 0, "import_contacts", 3),
        entry("suppliers", 0, "local_shipping", 5),
        entry("purchases", 0, "shopping_bag", 6),
        entry("expenses", 1, "money_off", 7),
        entry("cashbox", 1, "account_balance", 8, modules::ModuleAccess::cashBox()),
        reports,
        entry("audit_log", 1, "history", 12, modules::ModuleAccess::ownerOnly()),
        entry("trash", 1, "delete_sweep", 13, modules::ModuleAccess::ownerOnly()),
        // The stock screens, until the inventory screen's rows and menu open them.
        entry("stock_screens", 1, "inventory", -1),
    };
}

modules::ModuleRequest requestFor(ShopDestination destination) {
    switch (destination) {
    case ShopDestination::sales: return {QStringLiteral("sales")};
    case ShopDestination::invoices: return {QStringLiteral("invoices")};
    case ShopDestination::inventory: return {QStringLiteral("inventory")};
    case ShopDestination::lowStock: return {QStringLiteral("inventory"), true};
    case ShopDestination::customers: return {QStringLiteral("customers")};
    case ShopDestination::expenses: return {QStringLiteral("expenses")};
    case ShopDestination::reports: return {QStringLiteral("reports")};
    }
    return {QStringLiteral("home")};
}

}  // namespace kavlo::shop
