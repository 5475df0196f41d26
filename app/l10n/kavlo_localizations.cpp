#include "l10n/kavlo_localizations.h"

#include "l10n/kavlo_texts.h"

namespace {

struct Tables {
    QHash<QString, QString> ar;
    QHash<QString, QString> en;
    QHash<QString, QString> fr;
};

QHash<QString, QString> build(const KavloTextEntry* entries, std::size_t count) {
    QHash<QString, QString> map;
    map.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
        map.insert(QString::fromLatin1(entries[i].key), QString::fromUtf8(entries[i].text));
    }
    return map;
}

const Tables& tables() {
    static const Tables t{build(kavloTextsAr, kavloTextsArCount), build(kavloTextsEn, kavloTextsEnCount),
                          build(kavloTextsFr, kavloTextsFrCount)};
    return t;
}

}  // namespace

const QStringList& KavloLocalizations::languages() {
    static const QStringList codes{QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("fr")};
    return codes;
}

const QHash<QString, QString>& KavloLocalizations::table(const QString& language) {
    const Tables& t = tables();
    if (language == QLatin1String("en")) return t.en;
    if (language == QLatin1String("fr")) return t.fr;
    return t.ar;
}

QString KavloLocalizations::t(const QString& language, const QString& key) {
    const auto& own = table(language);
    if (auto it = own.constFind(key); it != own.constEnd()) return it.value();
    const auto& ar = tables().ar;
    if (auto it = ar.constFind(key); it != ar.constEnd()) return it.value();
    return key;
}

QString KavloLocalizations::fill(QString text, std::initializer_list<std::pair<const char*, QString>> values) {
    for (const auto& [name, value] : values) {
        text.replace(u'{' + QString::fromLatin1(name) + u'}', value);
    }
    return text;
}

QString KavloLocalizations::t(const QString& language, const char* key,
                              std::initializer_list<std::pair<const char*, QString>> values) {
    return fill(t(language, QString::fromLatin1(key)), values);
}
