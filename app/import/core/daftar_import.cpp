/*
 * Reads a Daftar backup, which is an SQLite file, into a DaftarBook and merges the chosen
 * currencies into the stored accounts and reminders. isDaftarFile recognises a backup by its
 * columns, read() collects its tables, convert() works out the changes on the row lists, and
 * apply() commits them with a record of the batch. Entries and reminders carry a source reference,
 * which lets the same backup be imported again without doubling them. Within read(), customers
 * have to come before transactions and reminders, because both find their account through the
 * customer's id.
 */
#include "import/core/daftar_import.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/storage_keys.h"
#include "models/audit.h"
#include "utils/clock.h"
#include "utils/time_text.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <sqlite3.h>

#include <map>

namespace kavlo::import {

namespace {

// The name given to currency 0 when the backup does not list that currency itself.
const QString kLocalCurrency = QStringLiteral(u"\u0645\u062D\u0644\u064A");

// A read-only, immutable, untrusting connection to a foreign database file.
class ForeignDb {
public:
    // On a failure the connection is closed again, so open() tells whether the whole setup
    // succeeded. The other methods need an open connection.
    explicit ForeignDb(const QString& path) {
        // Encoding the path keeps a "?" or "#" in a file name from being read as part of the URI.
        QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
        // With immutable set, SQLite takes no locks and does not look for changes, so the file
        // must not be written to while it is being read.
        uri += "?mode=ro&immutable=1";
        if (sqlite3_open_v2(uri.constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, and it has to be closed
            // all the same.
            close();
            return;
        }
        int off = 0;
        // The schema comes from a foreign file, so it is kept from running functions with side
        // effects, and extensions cannot be loaded.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &off);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &off);
        sqlite3_enable_load_extension(db_, 0);
        if (sqlite3_exec(db_, "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr) != SQLITE_OK) close();
    }
    ~ForeignDb() { close(); }
    ForeignDb(const ForeignDb&) = delete;
    ForeignDb& operator=(const ForeignDb&) = delete;

    bool open() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }

    // True when `name` is a table of the database (a view or nothing is not).
    bool isTable(const char* name) const {
        sqlite3_stmt* stmt = nullptr;
        bool table = false;
        if (sqlite3_prepare_v2(db_, "SELECT type FROM sqlite_master WHERE name = ?1", -1, &stmt, nullptr) == SQLITE_OK) {
            // SQLITE_STATIC makes SQLite use the caller's text without a copy, which holds because
            // the statement is finalized before returning. The comparison is case-sensitive.
            sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
            table = sqlite3_step(stmt) == SQLITE_ROW &&
                    QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "table";
        }
        // Also correct after a failed prepare, since finalizing a null statement does nothing.
        sqlite3_finalize(stmt);
        return table;
    }

    // The table's column names, lower case; empty when it is no table.
    QSet<QString> columns(const char* table) const {
        QSet<QString> out;
        if (!isTable(table)) return out;
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = QByteArray("PRAGMA table_info(\"") + table + "\")";
        if (sqlite3_prepare_v2(db_, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                out.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))).toLower());
        sqlite3_finalize(stmt);
        return out;
    }

private:
    void close() {
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    sqlite3* db_ = nullptr;
};

// One value of a row, as the backup stored it.
struct Cell {
    // The type says which number is filled: whole for an integer, real for a float. The text is
    // filled for any value but NULL, numbers included.
    int type = SQLITE_NULL;
    QString text;
    double real = 0;
    qint64 whole = 0;
};

using Row = QHash<QString, Cell>;

// Runs SELECT of the wanted columns that the table has (missing ones read as NULL) and calls `each`
// per row; a table that is missing or a view gives no rows. Past the cap: tooLarge.
std::optional<DaftarError> selectRows(const ForeignDb& db, const char* table, const QStringList& wanted, const char* orderBy,
                                      const DaftarLimits& limits, const std::function<std::optional<DaftarError>(const Row&)>& each) {
    const QSet<QString> present = db.columns(table);
    if (present.isEmpty()) return std::nullopt;
    QStringList select;
    // A missing column is selected as NULL, so position i in the result still belongs to
    // wanted[i]. Leaving its quoted name in would be wrong, because SQLite may read an unknown
    // name in double quotes as a string.
    for (const QString& column : wanted) select << (present.contains(column.toLower()) ? QStringLiteral("\"%1\"").arg(column) : QStringLiteral("NULL"));
    QString sql = QStringLiteral("SELECT %1 FROM \"%2\"").arg(select.join(QStringLiteral(", ")), QString::fromLatin1(table));
    if (orderBy && present.contains(QString::fromLatin1(orderBy).toLower())) sql += QStringLiteral(" ORDER BY \"%1\"").arg(QString::fromLatin1(orderBy));
    // One row more than allowed is asked for, so that going over can be noticed. With a cap of
    // 1000, the query stops at 1001 rows and the last of them gives tooLarge.
    sql += QStringLiteral(" LIMIT %1").arg(limits.maxRows + 1);
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db.handle(), utf8.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::nullopt;  // a failing query gives no rows
    }
    qint64 count = 0;
    std::optional<DaftarError> error;
    while (!error && sqlite3_step(stmt) == SQLITE_ROW) {
        if (++count > limits.maxRows) {
            error = DaftarError::tooLarge;
            break;
        }
        Row row;
        for (int i = 0; i < wanted.size(); ++i) {
            Cell cell;
            // The type is read first: asking for the text may convert the value, after which
            // SQLite no longer defines its type.
            cell.type = sqlite3_column_type(stmt, i);
            if (cell.type == SQLITE_INTEGER) cell.whole = sqlite3_column_int64(stmt, i);
            if (cell.type == SQLITE_FLOAT) cell.real = sqlite3_column_double(stmt, i);
            if (cell.type != SQLITE_NULL) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                // The byte count is asked for after the text, so it is the length of the UTF-8
                // form.
                cell.text = text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)) : QString();
            }
            row.insert(wanted[i], cell);
        }
        // An error returned by the callback ends the loop and becomes the result.
        error = each(row);
    }
    sqlite3_finalize(stmt);
    return error;
}

// A number column as an integer: missing is 0; anything but a number fails the read.
std::optional<qint64> integerOf(const Row& row, const QString& column) {
    // A column the row does not hold gives a default Cell, which is NULL and so counts as 0.
    // Fractions are cut towards zero: 2.9 gives 2, and the text "12.7" gives 12. Empty text is not
    // a number and gives none.
    const Cell cell = row.value(column);
    switch (cell.type) {
        case SQLITE_NULL: return 0;
        case SQLITE_INTEGER: return cell.whole;
        case SQLITE_FLOAT: return qint64(cell.real);
        default: {
            bool ok = false;
            const double v = cell.text.trimmed().toDouble(&ok);
            if (!ok) return std::nullopt;
            return qint64(v);
        }
    }
}

QString textOf(const Row& row, const QString& column) { return row.value(column).text; }

}  // namespace

// Sums entries per currency in order of first appearance, with the map holding each currency's
// position in the result. Entries in currencies 2, 0, 2 give two items: currency 2 with a count of
// 2, then currency 0 with a count of 1. The balance adds signed amounts, so opposite entries
// cancel out.
std::vector<std::pair<qint64, CurrencyUsage>> DaftarBook::usage() const {
    std::vector<std::pair<qint64, CurrencyUsage>> out;
    std::map<qint64, std::size_t> at;
    for (const DaftarAccount& account : accounts)
        for (const DaftarEntry& entry : account.entries) {
            auto [it, fresh] = at.emplace(entry.currencyId, out.size());
            if (fresh) out.emplace_back(entry.currencyId, CurrencyUsage{});
            CurrencyUsage& u = out[it->second].second;
            u.balance += entry.amount;
            ++u.count;
        }
    return out;
}

int DaftarBook::supplierCount() const {
    return int(std::count_if(accounts.begin(), accounts.end(), [](const DaftarAccount& a) { return a.supplier; }));
}

// Each account that is not marked as a supplier counts as a customer.
int DaftarBook::customerCount() const { return int(accounts.size()) - supplierCount(); }

// None means the id is not listed, which differs from a currency listed with an empty name.
std::optional<QString> DaftarBook::currencyName(qint64 id) const {
    for (const auto& [currency, name] : currencies)
        if (currency == id) return name;
    return std::nullopt;
}

bool DaftarImport::isDaftarFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The cheap look at the first bytes turns away other files before SQLite opens them. A file
    // that is too short fails here too.
    if (!file.read(16).startsWith("SQLite format 3")) return false;
    file.close();
    const ForeignDb db(path);
    if (!db.open()) return false;
    const QSet<QString> transactions = db.columns("transactions");
    const QSet<QString> customers = db.columns("customers");
    // These names must be lower case, as columns() returns them. A missing table gives an empty
    // set and so fails the check as well.
    for (const char* c : {"cus_id", "in", "out", "date_"})
        if (!transactions.contains(QString::fromLatin1(c))) return false;
    return customers.contains(QStringLiteral("name")) && customers.contains(QStringLiteral("gsm"));
}

// Reads day first, or year first when the text starts with four digits. Only the start has to
// match, so a time after the date is dropped: "05/03/2024 14:20" becomes 5 March 2024 at midnight
// local time. A date that does not exist, such as 31/02/2024, gives none, as does a year of two
// digits.
std::optional<QDateTime> DaftarImport::parseDate(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})[-/.](\\d{1,2})[-/.](\\d{4})"));
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})"));
    int y, m, d;
    if (const QRegularExpressionMatch a = dmy.match(t); a.hasMatch()) {
        d = a.captured(1).toInt(), m = a.captured(2).toInt(), y = a.captured(3).toInt();
    } else if (const QRegularExpressionMatch b = ymd.match(t); b.hasMatch()) {
        y = b.captured(1).toInt(), m = b.captured(2).toInt(), d = b.captured(3).toInt();
    } else {
        return std::nullopt;
    }
    const QDate date(y, m, d);
    if (!date.isValid()) return std::nullopt;
    return QDateTime(date, QTime(0, 0));
}

Result<DaftarBook, DaftarError> DaftarImport::read(const QString& path, const DaftarLimits& limits) {
    const ForeignDb db(path);
    if (!db.open()) return fail(DaftarError::notBackup);
    DaftarBook book;
    // Taken once, so entries without a readable date all get the same time.
    const QDateTime now = QDateTime::currentDateTime();

    std::optional<DaftarError> error = selectRows(db, "currency", {"ID", "name"}, nullptr, limits, [&](const Row& row) -> std::optional<DaftarError> {
        const std::optional<qint64> id = integerOf(row, QStringLiteral("ID"));
        if (!id) return DaftarError::badData;
        // An id that occurs twice keeps its first position and takes the later name.
        auto it = std::find_if(book.currencies.begin(), book.currencies.end(), [&](const auto& c) { return c.first == *id; });
        if (it == book.currencies.end()) book.currencies.emplace_back(*id, textOf(row, QStringLiteral("name")));
        else it->second = textOf(row, QStringLiteral("name"));
        return std::nullopt;
    });
    if (error) return fail(*error);
    // A transaction whose currency is NULL reads as currency 0, so that id needs a name.
    if (!book.currencyName(0)) book.currencies.emplace_back(0, kLocalCurrency);

    std::map<qint64, std::size_t> accountOf;
    error = selectRows(db, "customers", {"ID", "name", "gsm", "cus_type_id"}, nullptr, limits, [&](const Row& row) -> std::optional<DaftarError> {
        // Checked on its own because integerOf would turn a NULL id into 0, and transactions
        // without a customer would then land on this account.
        if (row.value(QStringLiteral("ID")).type == SQLITE_NULL) return std::nullopt;
        const std::optional<qint64> id = integerOf(row, QStringLiteral("ID"));
        const std::optional<qint64> type = integerOf(row, QStringLiteral("cus_type_id"));
        if (!id || !type) return DaftarError::badData;
        const QString name = textOf(row, QStringLiteral("name")).trimmed();
        if (name.isEmpty()) return std::nullopt;
        // The current size is the index the next push_back will use. Customers without a name are
        // left out of the map, so their transactions and reminders find no account.
        accountOf[*id] = book.accounts.size();
        book.accounts.push_back(DaftarAccount{name, textOf(row, QStringLiteral("gsm")).trimmed(), *type == 1, {}});
        return std::nullopt;
    });
    if (error) return fail(*error);

    // Sorting by ID, when the column is there, gives each account its entries in that order.
    error = selectRows(db, "transactions", {"ID", "cus_id", "t_cus_id", "in", "out", "curr_id", "date_", "remarks", "online_ref2"}, "ID", limits,
                       [&](const Row& row) -> std::optional<DaftarError> {
        const std::optional<qint64> cus = integerOf(row, QStringLiteral("cus_id"));
        const std::optional<qint64> other = integerOf(row, QStringLiteral("t_cus_id"));
        const std::optional<qint64> currency = integerOf(row, QStringLiteral("curr_id"));
        if (!cus || !other || !currency) return DaftarError::badData;
        bool ok = false;
        // The size of the amount comes from "out"; "in" is used only for its sign. A value that is
        // not a finite number counts as 0, and a row of 0 adds no entry.
        double amount = textOf(row, QStringLiteral("out")).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(amount)) amount = 0;
        if (amount == 0) return std::nullopt;
        bool inOk = false;
        const qint64 in = textOf(row, QStringLiteral("in")).trimmed().toLongLong(&inOk);
        const double sign = inOk && in < 0 ? -1.0 : 1.0;
        const QDateTime date = parseDate(textOf(row, QStringLiteral("date_"))).value_or(now);
        const QString remarks = textOf(row, QStringLiteral("remarks")).trimmed();
        const QString online = textOf(row, QStringLiteral("online_ref2"));
        // The reference identifies the row at a later import. The suffixes keep its two sides
        // apart, for example "id17:a" and "id17:b", because both may end up in the same stored
        // account, where an equal reference would be skipped as a repeat.
        const QString ref = online.isEmpty() ? QStringLiteral("id") + textOf(row, QStringLiteral("ID")) : online;
        const auto first = accountOf.find(*cus);
        if (first != accountOf.end())
            book.accounts[first->second].entries.push_back(DaftarEntry{sign * amount, *currency, date, remarks, ref + QStringLiteral(":a")});
        // A row that names a second account is booked there with the opposite amount: 250 with a
        // positive "in" gives 250 on the first account and -250 on the second. Either side is
        // booked even when the other account is unknown.
        if (const auto second = accountOf.find(*other); second != accountOf.end()) {
            // Without remarks, the second account's entry names the first account instead.
            const QString note = remarks.isEmpty() && first != accountOf.end() ? book.accounts[first->second].name : remarks;
            book.accounts[second->second].entries.push_back(DaftarEntry{-amount, *currency, date, note, ref + QStringLiteral(":b")});
        }
        return std::nullopt;
    });
    if (error) return fail(*error);

    error = selectRows(db, "reminders", {"id", "cus_id", "date_", "time_", "remarks", "flag"}, nullptr, limits, [&](const Row& row) -> std::optional<DaftarError> {
        const std::optional<qint64> cus = integerOf(row, QStringLiteral("cus_id"));
        const std::optional<qint64> flag = integerOf(row, QStringLiteral("flag"));
        if (!cus || !flag) return DaftarError::badData;
        const auto account = accountOf.find(*cus);
        if (account == accountOf.end()) return std::nullopt;
        const QString dateText = textOf(row, QStringLiteral("date_")).trimmed();
        std::optional<QDateTime> date;
        // ISO text is tried first and moved to local time, then the plain date forms. Unlike a
        // transaction, a reminder without a readable date is left out instead of getting the
        // current time.
        if (const std::optional<timetext::Instant> iso = timetext::parseIso(dateText)) date = iso->toLocal();
        if (!date) date = parseDate(dateText);
        if (!date) return std::nullopt;
        static const QRegularExpression clock(QStringLiteral("^(\\d{1,2}):(\\d{2})"));
        // A valid clock time replaces the time of day: "7:30" gives 07:30. Something like "25:10"
        // matches the pattern but is no valid time, so the date stays as it was.
        if (const QRegularExpressionMatch m = clock.match(textOf(row, QStringLiteral("time_")).trimmed()); m.hasMatch()) {
            const QTime time(m.captured(1).toInt(), m.captured(2).toInt());
            if (time.isValid()) date = QDateTime(date->date(), time);
        }
        book.reminders.push_back(DaftarReminder{account->second, *date, textOf(row, QStringLiteral("remarks")).trimmed(), *flag != 0,
                                                QStringLiteral("rem") + textOf(row, QStringLiteral("id"))});
        return std::nullopt;
    });
    if (error) return fail(*error);
    return book;
}

QString DaftarImport::batchIdAt(qint64 micros) { return QStringLiteral("daftar_") + QString::number(micros); }

// Changes the given rows in memory and returns the counts and the batch record; storing them is up
// to the caller. Reads go through the const view and writes through the tracked lists, so only
// rows that really change are marked.
DaftarPlan DaftarImport::convert(const DaftarBook& book, const Choice& choice, TrackedRows& accounts,
                                 TrackedRows& reminders, const QString& batchId, const QDateTime& now,
                                 const std::function<QString()>& newId) {
    DaftarPlan plan;
    const std::string batch = batchId.toStdString();
    // Stored accounts by trimmed lower-case name (the first one not deleted wins), and each account's
    // known source references, kept up to date as accounts and entries are added.
    QHash<QString, std::size_t> byName;
    const TrackedRows& stored = accounts;  // reading marks no row as changed
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // A deleted account is never matched, so importing its name again creates a new account
        // instead of adding to the deleted one.
        if (Audit::statusOf(stored[i]) == u"deleted") continue;
        const QString key = json::text(stored[i], "name").trimmed().toLower();
        if (!byName.contains(key)) byName.insert(key, i);
    }
    std::map<std::size_t, QSet<QString>> knownRefs;
    // An account's references are collected the first time it is needed and kept afterwards, so
    // two backup accounts merged into one stored account share the same set.
    const auto refsOf = [&](std::size_t i) -> QSet<QString>& {
        auto [it, fresh] = knownRefs.try_emplace(i);
        if (fresh)
            if (const Json* list = json::field(stored[i], "transactions"); list && list->is_array())
                for (const Json& entry : *list)
                    if (json::hasText(entry, "srcRef")) it->second.insert(json::text(entry, "srcRef"));
        return it->second;
    };

    // Holds the stored index for each backup account, or none when the account was left out. The
    // reminders rely on this further down.
    std::vector<std::optional<std::size_t>> matched(book.accounts.size());
    for (std::size_t a = 0; a < book.accounts.size(); ++a) {
        const DaftarAccount& source = book.accounts[a];
        std::vector<const DaftarEntry*> selected;
        for (const DaftarEntry& e : source.entries)
            if (choice.currencies.contains(e.currencyId)) selected.push_back(&e);
        // An account that has entries, but none in a chosen currency, is left out. One without any
        // entries is still brought in.
        if (!source.entries.empty() && selected.empty()) continue;

        const QString key = source.name.trimmed().toLower();
        std::size_t index;
        if (const auto found = byName.find(key); found != byName.end()) {
            index = found.value();
            // The backup's phone only fills a blank; a stored number is kept.
            if (!source.phone.isEmpty() && json::text(stored[index], "phone").trimmed().isEmpty())
                accounts[index]["phone"] = source.phone.toStdString();
        } else {
            Json account = Json::object();
            account["name"] = source.name.toStdString();
            account["phone"] = source.phone.toStdString();
            account["balance"] = 0.0;
            account["transactions"] = Json::array();
            if (source.supplier) account["daftarGroup"] = "supplier";
            account["importBatch"] = batch;
            account["id"] = newId().toStdString();
            index = accounts.size();
            accounts.push_back(std::move(account));
            // Registered at once, so that a later backup account of the same name joins this one.
            byName.insert(key, index);
            ++plan.result.accountsAdded;
        }
        matched[a] = index;
        // The push_back below needs an array. The check reads first, so a row that already has one
        // is not marked as changed.
        if (const Json* list = json::field(stored[index], "transactions"); !list || !list->is_array())
            accounts[index]["transactions"] = Json::array();
        QSet<QString>& known = refsOf(index);
        for (const DaftarEntry* e : selected) {
            // Catches entries from an earlier import as well as a reference repeated within this
            // backup. A skipped entry leaves the balance alone, so the balance moves only with
            // entries that are really added.
            if (known.contains(e->srcRef)) {
                ++plan.result.entriesSkipped;
                continue;
            }
            known.insert(e->srcRef);
            Json entry = Json::object();
            entry["id"] = newId().toStdString();
            entry["amount"] = e->amount;
            entry["note"] = (e->remarks.isEmpty() ? choice.defaultNote : e->remarks).toStdString();
            entry["date"] = timetext::localIso(e->date).toStdString();
            entry["kind"] = "daftar";
            const bool base = e->currencyId == choice.baseCurrency;
            // A currency the backup does not name is stored under its number, so id 7 becomes "7".
            const QString currency = book.currencyName(e->currencyId).value_or(QString::number(e->currencyId));
            if (!base) entry["currency"] = currency.toStdString();
            entry["srcRef"] = e->srcRef.toStdString();
            entry["importBatch"] = batch;
            Json& account = accounts[index];
            account["transactions"].push_back(std::move(entry));
            if (base) {
                // Only the base currency moves the main balance: 100 with an entry of -40 becomes
                // 60. Other currencies go to their own sums below.
                account["balance"] = json::number(account, "balance") + e->amount;
            } else {
                // The sums are copied, changed and put back, starting from an empty object when
                // the account has none or holds another type. A currency not seen before starts at
                // 0, so a first entry of 25 gives 25. The key is the currency's name, not its id.
                Json balances = account.contains("balances") && account["balances"].is_object() ? account["balances"] : Json::object();
                balances[currency.toStdString()] = json::number(balances, currency.toStdString()) + e->amount;
                account["balances"] = std::move(balances);
            }
            ++plan.result.entriesAdded;
        }
    }

    if (!book.reminders.empty()) {
        QSet<QString> known;
        // Read through a const view so that looking for references does not mark the reminders as
        // changed.
        for (const Json& r : std::as_const(reminders))
            if (json::hasText(r, "srcRef")) known.insert(json::text(r, "srcRef"));
        for (const DaftarReminder& reminder : book.reminders) {
            const std::optional<std::size_t> index = matched[reminder.account];
            // A reminder is left out with its account, or when its reference is already stored.
            if (!index || known.contains(reminder.srcRef)) continue;
            known.insert(reminder.srcRef);
            // The reminder points to its account by id, so a stored account without one gets it
            // now, before the id is read below.
            if (!json::hasText(stored[*index], "id")) accounts[*index]["id"] = newId().toStdString();
            const Json& account = stored[*index];
            Json record = Json::object();
            record["id"] = newId().toStdString();
            record["customerId"] = json::idOf(account).toStdString();
            record["name"] = json::text(account, "name").toStdString();
            record["date"] = timetext::localIso(reminder.date).toStdString();
            record["note"] = reminder.note.toStdString();
            record["done"] = reminder.done;
            record["srcRef"] = reminder.srcRef.toStdString();
            record["importBatch"] = batch;
            reminders.push_back(std::move(record));
            plan.remindersChanged = true;
        }
    }

    Json counts = Json::object();
    // Filling in a phone number or a missing id is not counted, which is why "updated" stays 0.
    counts["bookAccounts"] = Json{{"added", plan.result.accountsAdded}, {"updated", 0}, {"skipped", 0}};
    counts["bookEntries"] = Json{{"added", plan.result.entriesAdded}, {"updated", 0}, {"skipped", plan.result.entriesSkipped}};
    plan.batch = Json::object();
    plan.batch["id"] = batch;
    plan.batch["date"] = timetext::localIso(now).toStdString();
    plan.batch["file"] = choice.fileName.toStdString();
    plan.batch["source"] = "daftar";
    plan.batch["counts"] = std::move(counts);
    return plan;
}

// The clock is optional and the system's is used without one. The start time is read once, so the
// batch id and the batch date come from the same instant.
DaftarResult DaftarImport::apply(books::Books& books, const DaftarBook& book, const Choice& choice, const Clock* clock) {
    namespace keys = books::keys;
    const SystemClock system;
    const Clock& time = clock ? *clock : system;
    const timetext::Instant start = time.now();
    // Read the lists as stored now, then change and write them together: a failure writes nothing.
    books.list(keys::bookAccounts).list();
    books.list(keys::bookReminders).list();
    books.list(keys::importBatches).list();
    books::BooksChange change(books);
    RecordList& accounts = change.list(keys::bookAccounts);
    RecordList& reminders = change.list(keys::bookReminders);
    RecordList& batches = change.list(keys::importBatches);
    const DaftarPlan plan = convert(book, choice, accounts.rows, reminders.rows, batchIdAt(start.microsSinceEpoch), start.toLocal(),
                                    [clock] { return Audit::newId(clock); });
    // The newest batch goes to the front. It is recorded even when every entry was already known
    // and nothing was added.
    batches.rows.insert(batches.rows.begin(), plan.batch);
    change.commit();
    return plan.result;
}

}  // namespace kavlo::import
