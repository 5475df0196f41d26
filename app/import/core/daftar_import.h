#pragma once
// Another debt-book application's backup (an SQLite file) read into the debt book: its people become
// debt-book accounts, its transactions signed entries in their currencies, its reminders debt-book
// reminders, all under one import batch ("source": "daftar") that the import history can undo.
//
// The backup is foreign input: it is opened read-only and immutable on a connection of its own, with
// untrusted schema, the defensive flag and no extension loading; the names read are checked to be
// tables (not views) in sqlite_master, the columns are named, and the rows are capped. Importing the
// same backup again adds only what is new (entries and reminders carry their source reference).

#include "storage/record_list.h"
#include "utils/json_util.h"
#include "utils/result.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::import {

struct DaftarEntry {
    double amount = 0;  // above 0 the person owes the user
    qint64 currencyId = 0;
    QDateTime date;
    QString remarks;
    QString srcRef;  // the transaction's reference and ":a" (the person's own leg) or ":b" (a transfer's other leg)
};

struct DaftarAccount {
    QString name;
    QString phone;
    bool supplier = false;
    std::vector<DaftarEntry> entries;
};

struct DaftarReminder {
    std::size_t account = 0;  // index into DaftarBook::accounts
    QDateTime date;
    QString note;
    bool done = false;
    QString srcRef;
};

struct CurrencyUsage {
    double balance = 0;
    int count = 0;
};

struct DaftarBook {
    std::vector<std::pair<qint64, QString>> currencies;  // in query order; id 0 always present
    std::vector<DaftarAccount> accounts;
    std::vector<DaftarReminder> reminders;

    // Per currency id, in the order first met over the accounts' entries.
    std::vector<std::pair<qint64, CurrencyUsage>> usage() const;
    int supplierCount() const;
    int customerCount() const;
    std::optional<QString> currencyName(qint64 id) const;
};

struct DaftarResult {
    int accountsAdded = 0;
    int entriesAdded = 0;
    int entriesSkipped = 0;
};

enum class DaftarError {
    notBackup,  // not such a backup (or missing its tables)
    badData,    // a number column holds something that is not a number
    tooLarge,   // more rows than the caps allow
};

struct DaftarLimits {
    qint64 maxRows = 2'000'000;  // per table
};

// What an import writes, made without storage so it can be checked and written at once.
struct DaftarPlan {
    DaftarResult result;
    Json batch;  // the batch record
    bool remindersChanged = false;
};

class DaftarImport {
public:
    static bool isDaftarFile(const QString& path);
    static Result<DaftarBook, DaftarError> read(const QString& path, const DaftarLimits& limits = {});
    // Day/month/year or year/month/day at the start of the text, at local midnight.
    static std::optional<QDateTime> parseDate(const QString& text);

    struct Choice {
        QSet<qint64> currencies;  // the currency ids to import
        qint64 baseCurrency = 0;  // the id whose entries become base-currency entries
        QString fileName;
        QString defaultNote;      // for entries without remarks
    };
    // Applies the backup to the given account and reminder rows in place and gives the counts and
    // the batch record. `newId` makes record ids; `now` is the start of the run.
    static DaftarPlan convert(const DaftarBook& book, const Choice& choice, TrackedRows& accounts,
                              TrackedRows& reminders, const QString& batchId, const QDateTime& now,
                              const std::function<QString()>& newId);
    // Reads the debt book's lists, converts and writes accounts, reminders and the batch record in
    // one change: all or nothing. Throws what the store throws.
    static DaftarResult apply(books::Books& books, const DaftarBook& book, const Choice& choice,
                              const Clock* clock = nullptr);
    // "daftar_" and the microseconds since the epoch.
    static QString batchIdAt(qint64 microsSinceEpoch);
};

}  // namespace kavlo::import
