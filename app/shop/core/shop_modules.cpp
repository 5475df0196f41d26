/*
 * Describes the shop's own screens to the module registry and translates a dashboard destination
 * into the request that opens it. Each entry starts from the shared helper, and home and sales are
 * then adjusted before the list is returned.
 */
#include "shop/core/shop_modules.h"

#include "shop/core/merchant_tiles.h"

namespace kavlo::shop {

namespace {
const QString kSection = QStringLiteral("merchant");

// The id doubles as the title key, so renaming an id also changes which title is looked up. A tile
// of -1 marks an entry without a dashboard tile.
modules::ModuleEntry entry(const char* id, int group, int place, const char* icon, int tile,
                           modules::ModuleAccess access = modules::ModuleAccess::everyone()) {
    modules::ModuleEntry e;
    e.id = QString::fromLatin1(id);
    e.section = kSection;
    e.group = group;
    e.place = place;
    e.icon = QString::fromLatin1(icon);
    e.titleKey = e.id;
    e.accent = modules::moduleAccent();
    e.access = access;
    e.tile = tile;
    e.hostedBy = modules::shopRoot();
    return e;
}
}  // namespace

QList<modules::ModuleEntry> moduleEntries() {
    modules::ModuleEntry home = entry("home", 0, 0, "dashboard", -1);
    home.accent.clear();
    modules::ModuleEntry sales = entry("sales", 0, 2, "shopping_cart", 1);
    // The lambda captures nothing and reads the lists it is handed at each call, so the count
    // follows the sales and does not depend on this function's locals.
    sales.tileCount = [](const modules::TileLists& lists, const QString&) {
        return QString::number(activeCount(lists(books::keys::sales)));
    };
    return {
        home,
        sales,
        entry("invoices", 0, 3, "receipt_long", 10),
        entry("quotes", 0, 4, "request_quote", 11),
        entry("audit_log", 1, 3, "history", 12, modules::ModuleAccess::ownerOnly()),
        entry("trash", 1, 4, "delete_sweep", 13, modules::ModuleAccess::ownerOnly()),
        // The stock screens, until the inventory screen's rows and menu open them.
        entry("stock_screens", 1, 5, "inventory", -1),
    };
}

modules::ModuleRequest requestFor(ShopDestination destination) {
    switch (destination) {
    case ShopDestination::sales: return {QStringLiteral("sales")};
    case ShopDestination::invoices: return {QStringLiteral("invoices")};
    case ShopDestination::inventory: return {QStringLiteral("inventory")};
    // The flags are set by position, the second value for the low-stock filter and the third for
    // the new product sheet, so a change in the order of ModuleRequest's members would change
    // these requests.
    case ShopDestination::lowStock: return {QStringLiteral("inventory"), true};
    case ShopDestination::newProduct: return {QStringLiteral("inventory"), false, true};
    case ShopDestination::customers: return {QStringLiteral("customers")};
    case ShopDestination::expenses: return {QStringLiteral("expenses")};
    case ShopDestination::reports: return {QStringLiteral("reports")};
    }
    // Reached only by a value outside the enumeration, since each named destination returns above.
    return {QStringLiteral("home")};
}

}  // namespace kavlo::shop
