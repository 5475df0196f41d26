#pragma once
// The names, icons and accents of the modules as the desktop frame shows them, read from the module
// registry (modules/module_registry.h): each module has a text id, an icon (a name from the rounded
// Material set, drawn by the desktop icon painter), an accent colour and a name in the three
// languages. The sidebar lists them in titled sections; the module roots open them as workspace tabs.

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The accent of every coloured module.
inline constexpr QRgb kModuleTeal = 0xFF00897B;

// The icon of a module id; ids no module registered get "grid_view" (four tiles).
QString desktopModuleIcon(const QString& id);
// The accent colour of a module id; nothing for "home", "inst_doc_stamp" and unknown ids.
std::optional<QColor> desktopModuleColor(const QString& id);
// Whether a module registered the id.
bool isDesktopModule(const QString& id);

// "nav_home" of the text table ("Home").
QString merchantHomeLabel(const QString& language);
// "nav_close_all_tabs" ("Close all tabs").
QString workspaceCloseAllLabel(const QString& language);
// The name shown for a module: the home label for "home", else the text of its title key (the id
// for an id no module registered).
QString desktopModuleName(const QString& id, const QString& language);

// Section titles by position; a position past the list gives the last title.
QString merchantNavSectionLabel(int position, const QString& language);
QString institutionNavSectionLabel(int position, const QString& language);

// One sidebar entry.
struct MerchantNavItem {
    QString id;
    QString icon;
    bool operator==(const MerchantNavItem&) const = default;
};
using NavSection = QList<MerchantNavItem>;
using NavSections = QList<NavSection>;

// The entry of a module id with its icon.
MerchantNavItem navItem(const QString& id);
