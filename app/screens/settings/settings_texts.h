#pragma once
// The settings screen's texts (its keys in the one text table carry the "settings_" prefix) and the
// fixed choice lists: the twelve currencies and the countries of the recovery phone.

#include <QString>
#include <QVector>

namespace settings {

// The text of the screen's `key` ("title" reads "settings_title" from the table).
QString stext(const QString& language, const QString& key);

struct Currency {
    QString code;
    QString flag;
    QString name(const QString& language) const;  // "currency_name_<code>"
};
const QVector<Currency>& currencies();

struct Country {
    QString code;  // "+222" ...
    QString flag;
    QString name(const QString& language) const;  // Arabic in every language
};
const QVector<Country>& recoveryCountries();

}  // namespace settings
