#pragma once
// The words and the sidebar entries of the modules as the desktop frame shows them. Each module's
// icon (a name from the rounded Material set, drawn by the desktop icon painter), accent (a colour
// token's name) and name in the three languages are read from its entry in the module registry
// (modules/module_registry.h: iconOf, accentOf, nameOf). The sidebar lists them in titled
// sections; the module roots open them as workspace tabs.

#include <QList>
#include <QString>

// "nav_home" of the text table ("Home").
QString merchantHomeLabel(const QString& language);
// "nav_close_all_tabs" ("Close all tabs").
QString workspaceCloseAllLabel(const QString& language);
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
