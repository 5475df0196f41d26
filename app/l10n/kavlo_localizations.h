#pragma once
// Every text the screens show, looked up by key in one three-language table compiled into the
// program: language -> Arabic -> the key itself.

#include <QHash>
#include <QString>

#include <initializer_list>
#include <utility>

class KavloLocalizations {
public:
    KavloLocalizations() = delete;

    static const QStringList& languages();  // "ar", "en", "fr"

    // The text of `key` in `language`; Arabic when the language is not one of the three; the key
    // itself when no table has it.
    static QString t(const QString& language, const QString& key);
    static QString t(const QString& language, const char* key);

    // Whether the table has `key` (in Arabic, so in every language).
    static bool has(const QString& key);

    // The text of an area's key: `prefix` + `key` ("about_" + "title"); the bare key itself when
    // the table lacks it.
    static QString inArea(const QString& language, QLatin1StringView prefix, const QString& key);

    // `language` when it is one of the three, else `fallback` (some controls read English for
    // other codes rather than Arabic).
    static QString languageOr(const QString& language, const QString& fallback);

    // The same with its "{name}" placeholders filled.
    static QString t(const QString& language, const char* key,
                     std::initializer_list<std::pair<const char*, QString>> values);

    // A count in words: the form of `key` for `n`, its "{n}" filled. Arabic has four forms, the
    // key with "_one" (1), "_two" (2), "_few" (3 to 10) and "_many" (0 and 11 on); French and
    // English read "_one" for 1 (French also for 0) and "_many" otherwise, so every form exists in
    // the three languages.
    static QString plural(const QString& language, const char* key, qint64 n);

    // The question mark a question built from parts ends with: the Arabic "؟" in Arabic (and in
    // any language that reads Arabic), "?" in English and French.
    static QString questionMark(const QString& language);

    // Fills "{name}" placeholders of any text.
    static QString fill(QString text, std::initializer_list<std::pair<const char*, QString>> values);

    // The whole table of one language (tests compare the three key sets); Arabic for any other
    // code. Built on first call; lookups do not use it.
    static const QHash<QString, QString>& table(const QString& language);
};
