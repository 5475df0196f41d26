#include "models/app_module.h"

#include "l10n/kavlo_localizations.h"

#include <array>

namespace {

struct ModuleRow {
    const char* id;
    const char* icon;
    bool teal;
};

constexpr std::array<ModuleRow, 26> kModules{{
    {"home", "dashboard", false},
    {"inventory", "inventory_2", true},
    {"sales", "shopping_cart", true},
    {"invoices", "receipt_long", true},
    {"quotes", "request_quote", true},
    {"unified_debt", "import_contacts", true},
    {"debt_book", "menu_book", true},
    {"customers", "people", true},
    {"suppliers", "local_shipping", true},
    {"purchases", "shopping_bag", true},
    {"expenses", "money_off", true},
    {"cashbox", "account_balance", true},
    {"reports", "bar_chart", true},
    {"audit_log", "history", true},
    {"trash", "delete_sweep", true},
    {"employees", "badge", true},
    {"contracts", "description", true},
    {"banks", "account_balance", true},
    {"assets", "business_center", true},
    {"inst_inventory", "inventory_2", true},
    {"inst_quotes", "request_quote", true},
    {"inst_invoices", "receipt_long", true},
    {"private_accounts", "handshake", true},
    {"monthly_report", "bar_chart", true},
    {"invoice_settings", "settings", true},
    {"inst_doc_stamp", "history_edu", false},
}};

const ModuleRow* find(const QString& id) {
    for (const ModuleRow& row : kModules) {
        if (id == QLatin1String(row.id)) return &row;
    }
    return nullptr;
}

NavSection itemsOf(std::initializer_list<const char*> ids) {
    NavSection section;
    for (const char* id : ids) section.append(navItem(QString::fromLatin1(id)));
    return section;
}

}  // namespace

QString desktopModuleIcon(const QString& id) {
    const ModuleRow* row = find(id);
    return row ? QString::fromLatin1(row->icon) : QStringLiteral("grid_view");
}

std::optional<QColor> desktopModuleColor(const QString& id) {
    const ModuleRow* row = find(id);
    if (!row || !row->teal) return std::nullopt;
    return QColor::fromRgba(kModuleTeal);
}

bool isDesktopModule(const QString& id) { return find(id) != nullptr; }

QString merchantHomeLabel(const QString& language) { return KavloLocalizations::t(language, "nav_home"); }

QString workspaceCloseAllLabel(const QString& language) {
    return KavloLocalizations::t(language, "nav_close_all_tabs");
}

QString desktopModuleName(const QString& id, const QString& language) {
    if (id == QLatin1String("home")) return merchantHomeLabel(language);
    return KavloLocalizations::t(language, id);
}

QString merchantNavSectionLabel(int position, const QString& language) {
    if (position == 0) return KavloLocalizations::t(language, "nav_section_main");
    return KavloLocalizations::t(language, "nav_section_finance");
}

QString institutionNavSectionLabel(int position, const QString& language) {
    if (position == 0) return KavloLocalizations::t(language, "nav_section_main");
    if (position == 1) return KavloLocalizations::t(language, "nav_section_documents");
    return KavloLocalizations::t(language, "nav_section_finance");
}

MerchantNavItem navItem(const QString& id) { return MerchantNavItem{id, desktopModuleIcon(id)}; }

NavSections merchantNavSections() {
    return {
        itemsOf({"home", "inventory", "sales", "invoices", "quotes", "customers", "unified_debt", "suppliers",
                 "purchases"}),
        itemsOf({"expenses", "cashbox", "reports"}),
    };
}

NavSections institutionNavSectionsFor(bool hasInventory, bool hasProjects) {
    NavSection main = itemsOf({"home", "employees", "contracts", "banks", "assets"});
    NavSection documents;
    if (hasInventory) documents.append(navItem(QStringLiteral("inst_inventory")));
    if (hasProjects) documents.append(navItem(QStringLiteral("inst_quotes")));
    documents.append(navItem(QStringLiteral("inst_invoices")));
    NavSection finance;
    finance.append(navItem(QStringLiteral("expenses")));
    if (hasProjects) finance.append(navItem(QStringLiteral("private_accounts")));
    finance.append(navItem(QStringLiteral("monthly_report")));
    finance.append(navItem(QStringLiteral("invoice_settings")));
    return {main, documents, finance};
}

NavSections navWithoutItem(const NavSections& sections, const QString& id, bool allowed) {
    if (allowed) return sections;
    NavSections out;
    out.reserve(sections.size());
    for (const NavSection& section : sections) {
        NavSection kept;
        for (const MerchantNavItem& item : section) {
            if (item.id != id) kept.append(item);
        }
        out.append(kept);
    }
    return out;
}
