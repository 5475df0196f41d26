/*
 * Turns a stored unit name into the word to show in a given language. The stored text carries no
 * language mark, so it is compared with the text of each unit choice in each language; a match
 * gives the choice's key, and the key gives the word in the wanted language. Nothing is written
 * back.
 */
#include "l10n/unit_names.h"

#include "l10n/kavlo_localizations.h"

#include <QStringList>

// The list is built on the first call and kept for later ones, so callers share one object and the
// reference outlives the call. The entries are text keys, not words to show: they need a lookup in
// KavloLocalizations first.
const QStringList& unitChoiceKeys() {
    static const QStringList keys{QStringLiteral("piece"), QStringLiteral("unit_box"), QStringLiteral("unit_kg"),
                                  QStringLiteral("unit_liter"), QStringLiteral("unit_meter")};
    return keys;
}

// Example: " PIÈCE " shown in "en" is trimmed, equals the French text "pièce" of the key "piece"
// when case is ignored, and comes back as the English text of "piece".
QString shownUnitName(const QString& language, const QString& stored) {
    const QString name = stored.trimmed();
    // A blank name ends here as an empty string, without any lookup.
    if (name.isEmpty()) return name;
    // The first match wins, so if two choices ever shared a word in some language, the one earlier
    // in the key list would be shown.
    for (const QString& key : unitChoiceKeys()) {
        for (const QString& lang : KavloLocalizations::languages()) {
            // The whole name has to be equal, letter case aside: a longer name that only contains
            // a choice's word is not translated.
            if (KavloLocalizations::t(lang, key).compare(name, Qt::CaseInsensitive) == 0)
                return KavloLocalizations::t(language, key);
        }
    }
    return name;
}
