/*
 * Builds the fixed table of the institution's modules and answers from the registry whether a
 * viewer may open one. The check narrows step by step: the role, then the entry's access rule,
 * then the institution flag the entry needs. A module's limits therefore belong in its table
 * entry, where both the listing and the check find them.
 */
#include "institution/core/institution_modules.h"

namespace kavlo::institution {

namespace {
// Fills what the modules share; left at its defaults, an entry needs no flag and is open to
// everyone.
modules::ModuleEntry entry(const char* id, int group, const char* icon,
                           modules::ModuleNeeds needs = modules::ModuleNeeds::nothing,
                           modules::ModuleAccess access = modules::ModuleAccess::everyone()) {
    modules::ModuleEntry e;
    e.id = QString::fromLatin1(id);
    e.section = QStringLiteral("institution");
    e.group = group;
    e.icon = QString::fromLatin1(icon);
    // The id doubles as the title key, so renaming an id also changes which title is looked up.
    e.titleKey = e.id;
    e.accent = modules::moduleAccent();
    e.access = access;
    e.needs = needs;
    return e;
}
}  // namespace

QList<modules::ModuleEntry> moduleEntries() {
    using modules::ModuleNeeds;
    modules::ModuleEntry home = entry("home", 0, "dashboard");
    // entry() gives each module the common accent, so one without it has to be cleared afterwards.
    home.accent.clear();
    // The stamping tool is the owner's alone; it sits with the documents, the only place the owner
    // can reach it from (no other screen links to it).
    modules::ModuleEntry stamp = entry("inst_doc_stamp", 1, "history_edu", modules::ModuleNeeds::nothing,
                                       modules::ModuleAccess::ownerOnly());
    stamp.accent.clear();
    return {
        home,
        entry("employees", 0, "badge"),
        entry("contracts", 0, "description"),
        entry("banks", 0, "account_balance", ModuleNeeds::nothing, modules::ModuleAccess::cashBox()),
        entry("assets", 0, "business_center"),
        entry("inst_inventory", 1, "inventory_2", ModuleNeeds::inventory),
        entry("inst_quotes", 1, "request_quote", ModuleNeeds::projects),
        entry("inst_invoices", 1, "receipt_long"),
        stamp,
        entry("expenses", 2, "money_off"),
        entry("private_accounts", 2, "handshake", ModuleNeeds::projects),
        entry("monthly_report", 2, "bar_chart"),
        entry("invoice_settings", 2, "settings"),
    };
}

bool institutionScreenAllowed(const modules::ModuleRegistry& registry, const QString& key,
                              const modules::ModuleViewer& viewer) {
    // Refused ahead of the lookup, so that no entry's access rule can let an employee in, not even
    // one left at everyone().
    if (viewer.role == UserRole::employee) return false;
    const modules::ModuleEntry* entry = registry.find(QStringLiteral("institution"), key);
    // Passing here is not enough when a flag is needed: "inst_quotes" still requires hasProjects
    // below, while "banks" is decided by its access rule alone.
    if (!entry || !entry->screenAllows(viewer.role, viewer.cashBoxGranted)) return false;
    switch (entry->needs) {
    case modules::ModuleNeeds::nothing: return true;
    case modules::ModuleNeeds::inventory: return viewer.hasInventory;
    case modules::ModuleNeeds::projects: return viewer.hasProjects;
    }
    // Reached only by a need the switch does not list, which keeps the screen closed until a case
    // is added.
    return false;
}

}  // namespace kavlo::institution
