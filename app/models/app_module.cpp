#include "models/app_module.h"

#include "l10n/kavlo_localizations.h"
#include "modules/module_registry.h"

using kavlo::modules::moduleRegistry;

QString desktopModuleIcon(const QString& id) {
    const auto* entry = moduleRegistry().findAny(id);
    return entry ? entry->icon : QStringLiteral("grid_view");
}

std::optional<QColor> desktopModuleColor(const QString& id) {
    const auto* entry = moduleRegistry().findAny(id);
    return entry ? entry->accent : std::nullopt;
}

bool isDesktopModule(const QString& id) { return moduleRegistry().findAny(id) != nullptr; }

QString merchantHomeLabel(const QString& language) { return KavloLocalizations::t(language, "nav_home"); }

QString workspaceCloseAllLabel(const QString& language) {
    return KavloLocalizations::t(language, "nav_close_all_tabs");
}

QString desktopModuleName(const QString& id, const QString& language) {
    if (id == QLatin1String("home")) return merchantHomeLabel(language);
    const auto* entry = moduleRegistry().findAny(id);
    return KavloLocalizations::t(language, entry ? entry->titleKey : id);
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
