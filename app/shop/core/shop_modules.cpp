#include "shop/core/shop_modules.h"

namespace kavlo::shop {

namespace {
const QString kSection = QStringLiteral("merchant");

modules::ModuleEntry entry(const char* id, int group, const char* icon,
                           modules::ModuleAccess access = modules::ModuleAccess::everyone()) {
    modules::ModuleEntry e;
    e.id = QString::fromLatin1(id);
    e.section = kSection;
    e.group = group;
    e.icon = QString::fromLatin1(icon);
    e.titleKey = e.id;
    e.accent = modules::moduleTeal();
    e.access = access;
    return e;
}
}  // namespace

QList<modules::ModuleEntry> moduleEntries() {
    modules::ModuleEntry home = entry("home", 0, "dashboard");
    home.accent.reset();
    return {
        home,
        entry("inventory", 0, "inventory_2"),
        entry("sales", 0, "shopping_cart"),
        entry("invoices", 0, "receipt_long"),
        entry("quotes", 0, "request_quote"),
        entry("customers", 0, "people"),
        entry("unified_debt", 0, "import_contacts"),
        entry("suppliers", 0, "local_shipping"),
        entry("purchases", 0, "shopping_bag"),
        entry("expenses", 1, "money_off"),
        entry("cashbox", 1, "account_balance", modules::ModuleAccess::cashBox()),
        entry("reports", 1, "bar_chart"),
        entry("audit_log", 1, "history", modules::ModuleAccess::ownerOnly()),
        entry("trash", 1, "delete_sweep", modules::ModuleAccess::ownerOnly()),
        entry("debt_book", -1, "menu_book"),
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
