#include "models/app_module.h"

#include "l10n/kavlo_localizations.h"
#include "modules/module_registry.h"

namespace {

// ar, en, fr; Arabic for any other code.
QString pick(const QString& language, const char* ar, const char* en, const char* fr) {
    if (language == QLatin1String("en")) return QString::fromUtf8(en);
    if (language == QLatin1String("fr")) return QString::fromUtf8(fr);
    return QString::fromUtf8(ar);
}

}  // namespace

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

QString merchantHomeLabel(const QString& language) { return pick(language, "الرئيسية", "Home", "Accueil"); }

QString workspaceCloseAllLabel(const QString& language) {
    return pick(language, "إغلاق كل التبويبات", "Close all tabs", "Fermer tous les onglets");
}

QString desktopModuleName(const QString& id, const QString& language) {
    if (id == QLatin1String("home")) return merchantHomeLabel(language);
    const auto* entry = moduleRegistry().findAny(id);
    return KavloLocalizations::t(language, entry ? entry->titleKey : id);
}

QString merchantNavSectionLabel(int position, const QString& language) {
    if (position == 0) return pick(language, "القائمة الرئيسية", "Main", "Principal");
    return pick(language, "المالية", "Finance", "Finances");
}

QString institutionNavSectionLabel(int position, const QString& language) {
    if (position == 0) return pick(language, "القائمة الرئيسية", "Main", "Principal");
    if (position == 1) return pick(language, "المستندات", "Documents", "Documents");
    return pick(language, "المالية", "Finance", "Finances");
}

MerchantNavItem navItem(const QString& id) { return MerchantNavItem{id, desktopModuleIcon(id)}; }
