/*
 * Lists the module entries by filling one template per module and then overriding the few fields
 * in which a module differs. Customers and suppliers get a row count for their tile, and the
 * reports get a narrower screen access on top of the open one they start with.
 */
#include "parties/core/parties_modules.h"

namespace kavlo::parties {

namespace {
// The id serves as the title key too, so renaming an id also changes which title is asked for.
// Without an access argument the entry is open to everyone.
modules::ModuleEntry entry(const char* id, int group, int place, const char* icon, int tile,
                           modules::ModuleAccess access = modules::ModuleAccess::everyone()) {
    modules::ModuleEntry e;
    e.id = QString::fromLatin1(id);
    e.section = QStringLiteral("merchant");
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
    modules::ModuleEntry customers = entry("customers", 0, 5, "people", 2);
    customers.tileCount = modules::rowCount(books::keys::customers);
    modules::ModuleEntry suppliers = entry("suppliers", 0, 7, "local_shipping", 5);
    suppliers.tileCount = modules::rowCount(books::keys::suppliers);
    // Every role finds the reports in the sidebar, but their screen and their tile are the owner's.
    modules::ModuleEntry reports = entry("reports", 1, 2, "bar_chart", 9);
    reports.screenAccess = modules::ModuleAccess::ownerOnly();
    return {
        customers,
        suppliers,
        entry("expenses", 1, 0, "money_off", 7),
        entry("cashbox", 1, 1, "account_balance", 8, modules::ModuleAccess::cashBox()),
        reports,
    };
}

}  // namespace kavlo::parties
