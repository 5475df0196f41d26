/*
 * Looks up the desktop frame's words in the text table by key, in the language the caller passes.
 * Nothing is cached, so a caller that asks again after a language change gets the new words.
 */
#include "models/app_module.h"

#include "l10n/kavlo_localizations.h"

QString merchantHomeLabel(const QString& language) { return KavloLocalizations::t(language, "nav_home"); }

QString workspaceCloseAllLabel(const QString& language) {
    return KavloLocalizations::t(language, "nav_close_all_tabs");
}

// Position 0 is the main section and every other value, negative ones included, gives the finance
// title: 1 and 7 read the same. A further section needs its own test before the last return.
QString merchantNavSectionLabel(int position, const QString& language) {
    if (position == 0) return KavloLocalizations::t(language, "nav_section_main");
    return KavloLocalizations::t(language, "nav_section_finance");
}

// Has one section more than the merchant's list, documents at position 1, so finance starts at 2
// here and the same position can carry different titles in the two sidebars.
QString institutionNavSectionLabel(int position, const QString& language) {
    if (position == 0) return KavloLocalizations::t(language, "nav_section_main");
    if (position == 1) return KavloLocalizations::t(language, "nav_section_documents");
    return KavloLocalizations::t(language, "nav_section_finance");
}
