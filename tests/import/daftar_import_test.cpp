/*
 * Checks how a backup of another debt book application is recognised, read and booked into the
 * app's own store. Backup writes small SQLite files in the test's temporary folder, and
 * DaftarImport::read turns one into a DaftarBook of accounts, entries, currencies and reminders.
 * DaftarImport::apply then stores the chosen currencies of that book, and the tests read the
 * stored rows back as JSON. A source reference runs through all steps and ties a stored entry or
 * reminder to its row in the backup. The fixture's clock gives the batch its id.
 */
#include "import/core/daftar_import.h"

#include "../services/store_fixture.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "refused_writes.h"
#include "store/store_error.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <QFile>

using namespace kavlo::import;

namespace {

// A backup of the other application, made with sqlite3 at test time.
class Backup {
public:
    // Creates the tables, so the path must not hold an earlier backup: CREATE TABLE fails on a
    // table that exists. The flags leave out the currency table or make customers a view over
    // people with the same columns. The connection closes when the constructor ends, and exec()
    // opens its own.
    explicit Backup(const QString& path, bool customersAsView = false, bool withCurrency = true) : path_(path) {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        if (withCurrency) db.exec("CREATE TABLE currency (ID INTEGER, name TEXT)");
        if (customersAsView) {
            db.exec("CREATE TABLE people (ID INTEGER, name TEXT, gsm TEXT, cus_type_id INTEGER)");
            db.exec("CREATE VIEW customers AS SELECT * FROM people");
        } else {
            db.exec("CREATE TABLE customers (ID INTEGER, name TEXT, gsm TEXT, cus_type_id INTEGER)");
        }
        // The name in is quoted because it is an SQL keyword. Both in and out are text, which lets
        // the tests store an empty sign or one that is no number.
        db.exec("CREATE TABLE transactions (ID INTEGER, cus_id INTEGER, t_cus_id INTEGER, \"in\" TEXT, out TEXT, "
                "curr_id INTEGER, date_ TEXT, remarks TEXT, online_ref2 TEXT)");
        db.exec("CREATE TABLE reminders (id INTEGER, cus_id INTEGER, date_ TEXT, time_ TEXT, remarks TEXT, flag INTEGER)");
    }
    void exec(const std::string& sql) {
        // Opened without the create flag, so a wrong path throws instead of leaving an empty
        // database behind.
        SQLite::Database db(path_.toStdString(), SQLite::OPEN_READWRITE);
        db.exec(sql);
    }
    const QString& path() const { return path_; }

private:
    QString path_;
};

// The pointer leads into the book's own list, so it is valid only while that book lives and its
// accounts are not changed. Names are compared exactly, after the reader has trimmed them.
const DaftarAccount* accountNamed(const DaftarBook& book, const char* name) {
    for (const DaftarAccount& a : book.accounts)
        if (a.name == QString::fromUtf8(name)) return &a;
    return nullptr;
}

class DaftarImportTest : public kavlo_test::StoreTest {
protected:
    QString file(const char* name) const { return tempDir.filePath(QString::fromLatin1(name)); }
    std::string stored(kavlo::books::StorageKey key) { return db().getString(key.name()).value_or("<none>"); }
    std::vector<Json> storedRows(kavlo::books::StorageKey key) { return kavlo_test::rowsOf(db().getString(key.name()).value_or("[]")); }

    // Two people, A (customer) and B (supplier), a transfer between them, entries in two currencies
    // and a reminder.
    Backup sample() {
        Backup backup(file("book.db"));
        backup.exec("INSERT INTO currency VALUES (0, 'MRU'), (2, 'USD')");
        backup.exec("INSERT INTO customers VALUES (1, ' Amina ', '2233', 0), (2, 'Baba', '', 1), (3, '   ', 'x', 0)");
        // Row 1 has a reference of its own, while row 2 has none and will be named after its id.
        // Row 2 also names a second person, which makes it a transfer with a leg on each side. Row
        // 3 has the sign -1 and is in USD, so it becomes -50. Row 4 has the amount 0 and gives no
        // entry.
        backup.exec("INSERT INTO transactions VALUES "
                    "(1, 1, NULL, '1', '100', 0, '5/3/2023', 'rice', 'ref-1'),"
                    "(2, 1, 2, '1', '30', 0, '2023-03-06 14:22', '', ''),"
                    "(3, 2, NULL, '-1', '50', 2, '05-03-2023', '', NULL),"
                    "(4, 2, NULL, '1', '0', 0, '2023.3.5', 'nothing', NULL)");
        backup.exec("INSERT INTO reminders VALUES (7, 1, '2024-06-01', '9:05', ' call ', 0), (8, 2, '2024-06-02', '', '', 1)");
        return backup;
    }
};

}  // namespace

TEST_F(DaftarImportTest, RecognisesOnlyItsBackups) {
    QFile text(file("notes.db"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a database at all");
    text.close();
    EXPECT_FALSE(DaftarImport::isDaftarFile(text.fileName()));
    EXPECT_FALSE(DaftarImport::isDaftarFile(file("missing.db")));
    {
        // The inner block closes the connection before the file is examined. This one has
        // customers but no transactions table; the next has both tables but no phone column gsm.
        SQLite::Database other(file("other.db").toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec("CREATE TABLE customers (ID INTEGER, name TEXT, gsm TEXT)");
    }
    EXPECT_FALSE(DaftarImport::isDaftarFile(file("other.db")));
    {
        SQLite::Database noGsm(file("nogsm.db").toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        noGsm.exec("CREATE TABLE customers (ID INTEGER, name TEXT)");
        noGsm.exec("CREATE TABLE transactions (ID INTEGER, cus_id INTEGER, \"in\" TEXT, out TEXT, date_ TEXT)");
    }
    EXPECT_FALSE(DaftarImport::isDaftarFile(file("nogsm.db")));
    // A customers view is not the table the backup holds.
    Backup view(file("view.db"), true);
    EXPECT_FALSE(DaftarImport::isDaftarFile(view.path()));
    Backup real(file("real.db"));
    EXPECT_TRUE(DaftarImport::isDaftarFile(real.path()));
}

TEST_F(DaftarImportTest, ReadsPeopleEntriesLegsAndReminders) {
    const Backup backup = sample();
    auto read = DaftarImport::read(backup.path());
    ASSERT_TRUE(read);
    const DaftarBook& book = *read;
    ASSERT_EQ(book.accounts.size(), 2u);  // the blank name is passed over
    // The customer type in the backup decides the side: 0 counts as a customer, 1 as a supplier.
    EXPECT_EQ(book.customerCount(), 1);
    EXPECT_EQ(book.supplierCount(), 1);
    const DaftarAccount& a = *accountNamed(book, "Amina");
    const DaftarAccount& b = *accountNamed(book, "Baba");
    EXPECT_EQ(a.phone, QStringLiteral("2233"));
    ASSERT_EQ(a.entries.size(), 2u);
    EXPECT_EQ(a.entries[0].amount, 100);
    EXPECT_EQ(a.entries[0].srcRef, QStringLiteral("ref-1:a"));
    EXPECT_EQ(a.entries[0].date, QDateTime(QDate(2023, 3, 5), QTime(0, 0)));
    // The transfer: A's own leg, and B's other leg carrying A's name.
    EXPECT_EQ(a.entries[1].amount, 30);
    EXPECT_EQ(a.entries[1].srcRef, QStringLiteral("id2:a"));
    // The row says 14:22, but entries keep only the day. Reminders differ: their time has its own
    // column and is kept, with midnight when it is empty.
    EXPECT_EQ(a.entries[1].date, QDateTime(QDate(2023, 3, 6), QTime(0, 0)));
    ASSERT_EQ(b.entries.size(), 2u);
    // The other side of a transfer has the opposite amount and the same row id, so the ending :a
    // or :b is what keeps the two references apart.
    EXPECT_EQ(b.entries[0].amount, -30);
    EXPECT_EQ(b.entries[0].srcRef, QStringLiteral("id2:b"));
    EXPECT_EQ(b.entries[0].remarks, QStringLiteral("Amina"));
    EXPECT_EQ(b.entries[1].amount, -50);
    EXPECT_EQ(b.entries[1].currencyId, 2);
    // Usage per currency in the order met.
    const auto usage = book.usage();
    // Currency 0 has three entries, 100, 30 and -30, so its balance is 100: a transfer adds two
    // entries and nothing to the sum. Currency 2 has the single -50.
    ASSERT_EQ(usage.size(), 2u);
    EXPECT_EQ(usage[0].first, 0);
    EXPECT_EQ(usage[0].second.count, 3);
    EXPECT_DOUBLE_EQ(usage[0].second.balance, 100);
    EXPECT_EQ(usage[1].second.count, 1);
    ASSERT_EQ(book.reminders.size(), 2u);
    EXPECT_EQ(book.reminders[0].date, QDateTime(QDate(2024, 6, 1), QTime(9, 5)));
    EXPECT_EQ(book.reminders[0].note, QStringLiteral("call"));
    EXPECT_EQ(book.reminders[0].srcRef, QStringLiteral("rem7"));
    EXPECT_TRUE(book.reminders[1].done);
    EXPECT_EQ(book.reminders[1].date, QDateTime(QDate(2024, 6, 2), QTime(0, 0)));
}

TEST_F(DaftarImportTest, SignsDatesAndOddBackups) {
    // Only the sign -1 turns the amount round. An empty sign or one that is no number leaves it as
    // it is, and an amount that is already negative stays so with the sign 1.
    const struct {
        const char* in;
        const char* out;
        double amount;
    } signs[] = {{"-1", "50", -50}, {"1", "50", 50}, {"", "50", 50}, {"x", "50", 50}, {"1", "-50", -50}};
    for (const auto& s : signs) {
        // The same file name serves each round, and the tables can be created only in a file that
        // does not have them yet.
        QFile::remove(file("s.db"));
        Backup backup(file("s.db"), false, false);
        backup.exec("INSERT INTO customers VALUES (1, 'A', '', 0)");
        backup.exec(std::string("INSERT INTO transactions VALUES (1, 1, NULL, '") + s.in + "', '" + s.out + "', 0, '', '', '')");
        auto read = DaftarImport::read(backup.path());
        ASSERT_TRUE(read);
        // Without a currency table there is the one local currency.
        ASSERT_EQ(read->currencies.size(), 1u);
        EXPECT_EQ(read->currencies[0].second, QString::fromUtf8("محلي"));
        ASSERT_EQ(read->accounts[0].entries.size(), 1u) << s.in << " " << s.out;
        EXPECT_EQ(read->accounts[0].entries[0].amount, s.amount) << s.in << " " << s.out;
    }
    // Numeric dates are read day first or year first, with slashes, dashes or dots. A month in
    // words gives no date, and neither does 31 February, which fits the pattern but is no real
    // day.
    const struct {
        const char* text;
        std::optional<QDateTime> date;
    } dates[] = {
        {"5/3/2023", QDateTime(QDate(2023, 3, 5), QTime(0, 0))}, {"05-03-2023", QDateTime(QDate(2023, 3, 5), QTime(0, 0))},
        {"2023.3.5", QDateTime(QDate(2023, 3, 5), QTime(0, 0))}, {"2023-03-05 14:22", QDateTime(QDate(2023, 3, 5), QTime(0, 0))},
        {"5 March 2023", std::nullopt}, {"31/02/2023", std::nullopt},
    };
    for (const auto& d : dates) EXPECT_EQ(DaftarImport::parseDate(QString::fromLatin1(d.text)), d.date) << d.text;

    // An id that is no number fails the read; a backup of another version without reminders or
    // currencies still reads; the rows are capped.
    Backup bad(file("bad.db"));
    // SQLite keeps the text abc in an integer column that is not the primary key, so the insert
    // succeeds and it is the read that must refuse it.
    bad.exec("INSERT INTO customers VALUES ('abc', 'A', '', 0)");
    EXPECT_EQ(DaftarImport::read(bad.path()).error(), DaftarError::badData);
    Backup older(file("older.db"), false, false);
    older.exec("DROP TABLE reminders");
    older.exec("INSERT INTO customers VALUES (1, 'A', '', 0), (2, 'B', '', 0), (3, 'C', '', 0)");
    ASSERT_TRUE(DaftarImport::read(older.path()));
    EXPECT_EQ(DaftarImport::read(older.path())->accounts.size(), 3u);
    DaftarLimits two;
    two.maxRows = 2;
    // Three customers against a limit of two give an error, not a book cut down to two, so nobody
    // imports part of a backup unawares.
    EXPECT_EQ(DaftarImport::read(older.path(), two).error(), DaftarError::tooLarge);
}

TEST_F(DaftarImportTest, ImportsOnceIntoTheDebtBookAsOneBatch) {
    // A stored account of the same name (other case, spaces) without a phone.
    db().setString(kavlo::books::keys::bookAccounts.name(), R"([{"id":"k1","name":"AMINA","phone":"","balance":10.0,"transactions":[]}])");
    const Backup backup = sample();
    const DaftarBook book = *DaftarImport::read(backup.path());
    // The choice holds the currencies to take, the one to book as the base, the file name for the
    // batch, and the note for entries without remarks.
    DaftarImport::Choice choice{{0, 2}, 0, QStringLiteral("book.db"), QStringLiteral("Imported")};
    const DaftarResult first = DaftarImport::apply(*context.books, book, choice, &clock);
    // Amina matches the stored AMINA, so Baba is the one new account. The four entries are two for
    // each of them.
    EXPECT_EQ(first.accountsAdded, 1);
    EXPECT_EQ(first.entriesAdded, 4);
    EXPECT_EQ(first.entriesSkipped, 0);

    const std::vector<Json> accounts = storedRows(kavlo::books::keys::bookAccounts);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0]["phone"], "2233");
    // The stored 10 is kept and the entries are added to it: 10 + 100 + 30 = 140. The empty phone
    // is filled from the backup.
    EXPECT_DOUBLE_EQ(accounts[0]["balance"].get<double>(), 140);
    const Json& leg = accounts[0]["transactions"][1];
    EXPECT_EQ(leg["srcRef"], "id2:a");
    EXPECT_EQ(leg["note"], "Imported");
    EXPECT_EQ(leg["kind"], "daftar");
    EXPECT_FALSE(leg.contains("currency"));
    const Json& baba = accounts[1];
    EXPECT_EQ(baba["daftarGroup"], "supplier");
    EXPECT_EQ(baba["importBatch"], "daftar_" + std::to_string(clock.now().microsSinceEpoch));
    // Only the base currency goes into balance, here the -30 of the transfer. The USD entry is
    // kept apart under balances and names its currency, while base entries carry none.
    EXPECT_DOUBLE_EQ(baba["balance"].get<double>(), -30);
    EXPECT_DOUBLE_EQ(baba["balances"]["USD"].get<double>(), -50);
    EXPECT_EQ(baba["transactions"][1]["currency"], "USD");
    EXPECT_EQ(baba["transactions"][0]["srcRef"], "id2:b");

    const std::vector<Json> reminders = storedRows(kavlo::books::keys::bookReminders);
    ASSERT_EQ(reminders.size(), 2u);
    // The reminder points to the id of the account that was already stored, not to the number the
    // person had in the backup.
    EXPECT_EQ(reminders[0]["customerId"], "k1");
    EXPECT_EQ(reminders[0]["srcRef"], "rem7");
    const std::vector<Json> batches = storedRows(kavlo::books::keys::importBatches);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]["source"], "daftar");
    EXPECT_EQ(batches[0]["file"], "book.db");
    // Compared as text, so the order of the keys is fixed along with the numbers. Reminders have
    // no count of their own.
    EXPECT_EQ(json::dump(batches[0]["counts"]),
              R"({"bookAccounts":{"added":1,"updated":0,"skipped":0},"bookEntries":{"added":4,"updated":0,"skipped":0}})");

    // A second run adds nothing, and still records its batch.
    clock.advanceMs(5000);
    const DaftarResult second = DaftarImport::apply(*context.books, book, choice, &clock);
    EXPECT_EQ(second.accountsAdded, 0);
    EXPECT_EQ(second.entriesAdded, 0);
    EXPECT_EQ(second.entriesSkipped, 4);
    // Whole rows are compared, so a balance added twice, 270 instead of 140, would show up here as
    // well as a repeated entry.
    EXPECT_EQ(storedRows(kavlo::books::keys::bookAccounts), accounts);
    EXPECT_EQ(storedRows(kavlo::books::keys::bookReminders).size(), 2u);
    EXPECT_EQ(storedRows(kavlo::books::keys::importBatches).size(), 2u);
}

TEST_F(DaftarImportTest, CurrenciesNotChosenAreLeftOutAndAFailedWriteStoresNothing) {
    const Backup backup = sample();
    const DaftarBook book = *DaftarImport::read(backup.path());
    // Only USD, booked as the base currency: Amina has no USD entry and is not created.
    DaftarImport::Choice usd{{2}, 2, QStringLiteral("book.db"), QStringLiteral("Imported")};
    db().setString(kavlo::books::keys::shopInfo.name(), "{}");  // the database file exists
    kavlo_test::refuseWrites(db());
    // The database refuses the write and apply() throws. Neither the accounts nor the batch may
    // exist afterwards, so no batch is left that tells of an import that did not happen.
    EXPECT_ANY_THROW(DaftarImport::apply(*context.books, book, usd, &clock));
    EXPECT_EQ(stored(kavlo::books::keys::bookAccounts), "<none>");
    EXPECT_EQ(stored(kavlo::books::keys::importBatches), "<none>");
    kavlo_test::acceptWrites(db());
    // The same book and choice are used again after the failure, so a failed run leaves them fit
    // for another try.
    const DaftarResult result = DaftarImport::apply(*context.books, book, usd, &clock);
    EXPECT_EQ(result.accountsAdded, 1);
    EXPECT_EQ(result.entriesAdded, 1);
    const std::vector<Json> accounts = storedRows(kavlo::books::keys::bookAccounts);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]["name"], "Baba");
    // With USD as the base, the -50 goes straight into balance and the entry names no currency; in
    // the import with base 0 the same entry was kept under balances.
    EXPECT_DOUBLE_EQ(accounts[0]["balance"].get<double>(), -50);
    EXPECT_FALSE(accounts[0]["transactions"][0].contains("currency"));
    // Baba's reminder came with the account; Amina's did not.
    const std::vector<Json> reminders = storedRows(kavlo::books::keys::bookReminders);
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0]["srcRef"], "rem8");
}
