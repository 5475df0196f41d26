#pragma once
// The settings screen's own texts (three languages, Arabic when a language or key is missing,
// the key itself when Arabic lacks it too), the texts written inline in the three languages, and
// the fixed choice lists: the twelve currencies and the countries of the recovery phone.

#include <QString>
#include <QVector>

namespace settings {

// The screen's private table.
QString stext(const QString& language, const QString& key);
// French for "fr", English for "en", Arabic for any other code.
QString pick(const QString& language, const QString& ar, const QString& en, const QString& fr);

struct Currency {
    QString code;
    QString flag;
    QString ar;
    QString en;
    QString fr;
    QString name(const QString& language) const;
};
const QVector<Currency>& currencies();

struct Country {
    QString code;  // "+222" ...
    QString flag;
    QString name;  // Arabic in every language
};
const QVector<Country>& recoveryCountries();

}  // namespace settings
