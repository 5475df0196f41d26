/*
 * Looks up the settings texts in the shared localization table and holds the fixed currency and
 * country lists, whose entries build their name keys from their own codes.
 */
#include "screens/settings/settings_texts.h"

#include "l10n/kavlo_localizations.h"

namespace settings {

QString stext(const QString& language, const QString& key) {
    return KavloLocalizations::inArea(language, QLatin1StringView("settings_"), key);
}

QString Currency::name(const QString& language) const {
    // A language outside the three reads the English name.
    return KavloLocalizations::t(KavloLocalizations::languageOr(language, QStringLiteral("en")),
                                 QStringLiteral("currency_name_") + code);
}

const QVector<Currency>& currencies() {
    // Built once on the first call and kept until the program ends, so callers may hold the
    // returned reference.
    static const QVector<Currency> list = {
        {"USD", "🇺🇸"},
        {"SAR", "🇸🇦"},
        {"AED", "🇦🇪"},
        {"MRU", "🇲🇷"},
        {"EGP", "🇪🇬"},
        {"DZD", "🇩🇿"},
        {"MAD", "🇲🇦"},
        {"TND", "🇹🇳"},
        {"EUR", "🇪🇺"},
        {"GBP", "🇬🇧"},
        {"QAR", "🇶🇦"},
        {"KWD", "🇰🇼"},
    };
    return list;
}

QString Country::name(const QString& language) const {
    // Drops the leading plus, so "+222" reads the key "country_222". A code must therefore start
    // with exactly one extra character.
    return KavloLocalizations::t(language, QStringLiteral("country_") + code.mid(1));
}

const QVector<Country>& recoveryCountries() {
    // The list order is the order callers receive; nothing here sorts it.
    static const QVector<Country> list = {
        {"+222", "🇲🇷"}, {"+966", "🇸🇦"}, {"+971", "🇦🇪"}, {"+965", "🇰🇼"}, {"+974", "🇶🇦"}, {"+973", "🇧🇭"},
        {"+968", "🇴🇲"}, {"+20", "🇪🇬"},  {"+962", "🇯🇴"}, {"+964", "🇮🇶"}, {"+249", "🇸🇩"}, {"+967", "🇾🇪"},
        {"+213", "🇩🇿"}, {"+212", "🇲🇦"}, {"+216", "🇹🇳"}, {"+218", "🇱🇾"}, {"+961", "🇱🇧"}, {"+963", "🇸🇾"},
    };
    return list;
}

}  // namespace settings
