#pragma once
// The one free-text matcher of every list screen. It looks at a fixed set of well-known fields
// of a record, folds Arabic-Indic digits to ASCII and lower-cases, and requires every query word
// somewhere in those fields; a query naming a document number finds that document in any of the
// forms the numbering accepts.
//
// It runs once per record on every keystroke over lists of 10^5 records, so the normalised text
// of each record is cached, keyed by the record and a fingerprint of its searched values: a
// record that changes gets a fresh text, one that does not costs a hash of its fields.

#include "books/doc_numbering.h"
#include "utils/json_util.h"

#include <QString>
#include <QStringList>

class RecordSearch {
public:
    RecordSearch() = delete;

    // The 38 default fields, "docNo" first.
    static const QStringList& defaultFields();

    // Arabic-Indic and extended Arabic-Indic digits made ASCII, full Unicode lower case, trimmed.
    static QString normalize(const QString& text);

    // True when every word of the query occurs in the record's searched fields or the extra
    // texts, or when the query names the record's document number. A blank query matches all.
    static bool matches(const Json& record, const QString& query, const QStringList& fields = defaultFields(),
                        const QStringList& extra = {});

    // The normalised text the words are looked for in (fields in order, then the extra texts,
    // each followed by one space).
    static QString haystack(const Json& record, const QStringList& fields = defaultFields(),
                            const QStringList& extra = {});

    // The same matching for a search run away from the window: what it reads of a record, made once
    // (the default fields and the extra texts), and a query prepared once per keystroke. Neither
    // touches the cache, so any thread may make and match them.
    struct Indexed {
        QString text;                        // the haystack
        QString docNoUpper;                  // empty when the record has no document number
        std::optional<ParsedDocNo> docNo;
    };
    struct Query {
        QStringList words;
        bool empty = true;
        QString upperTrimmed;
        std::optional<ParsedDocNo> parsed;
    };
    static Indexed indexed(const Json& record, const QStringList& extra = {});
    static Query query(const QString& text);
    static bool matches(const Indexed& record, const Query& query);

    // Drops every cached record text (tests and benchmarks).
    static void clearCache();
    static std::size_t cacheSize();
};
