// The database files: opening, schema versions, legacy migration, notifications, wiping.
#include "storage/local_db.h"
#include "storage/stock_slot.h"
#include "store/store_error.h"
#include "store/list_store.h"
#include "await.h"
#include "wait.h"
#include "store_fixture.h"

#include <QFile>
#include <SQLiteCpp/SQLiteCpp.h>
#include "store/row_sync.h"

#include <gtest/gtest.h>

using kavlo_test::StoreTest;

namespace {

class LocalDbFilesTest : public StoreTest {
protected:
    QString path(const QString& file) const { return QDir(supportDir()).filePath(file); }

    // Columns of a table in a file, opened apart from the store.
    static std::vector<std::string> columns(const QString& file, const char* table) {
        // Read-only without the create flag: a missing file throws here and is not made by the
        // check itself.
        SQLite::Database raw(file.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement q(raw, std::string("PRAGMA table_info(") + table + ")");
        std::vector<std::string> out;
        while (q.executeStep()) out.push_back(q.getColumn(1).getString());
        return out;
    }
    static int userVersion(const QString& file) {
        SQLite::Database raw(file.toStdString(), SQLite::OPEN_READONLY);
        return raw.execAndGet("PRAGMA user_version").getInt();
    }
    // A file at an earlier schema version, as an earlier release left it.
    void writeOldFile(const QString& file, int version) {
        // The connection closes on return, before the store opens the file. The tables are created
        // unconditionally, so the file must not already hold them; a caller that reuses a path
        // removes the file first.
        SQLite::Database raw(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec("CREATE TABLE kv_blobs (key TEXT PRIMARY KEY, data TEXT NOT NULL, updated_at TEXT NOT NULL)");
        raw.exec("INSERT INTO kv_blobs VALUES ('kavlo_sales', '[{\"id\":\"s1\"}]', '2023-01-01T00:00:00.000')");
        // Version 1 has no notifications table at all; version 2 has one without the category
        // column. The two versions thus enter the upgrade at different points.
        if (version >= 2)
            raw.exec("CREATE TABLE notifications (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
                     "body TEXT NOT NULL, is_read INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL)");
        raw.exec("PRAGMA user_version = " + std::to_string(version));
    }
};

TEST_F(LocalDbFilesTest, NewFilesAreAtTheSchemaVersionAndOnlyTheMainOneHasNotifications) {
    // The files are opened explicitly because the checks below read them through connections that
    // do not create anything.
    db().open();
    context.store.named("institution").open();
    context.store.named("personal").open();
    const std::vector<std::string> expected = {"id", "title", "body", "category", "is_read", "created_at"};
    EXPECT_EQ(columns(path("kavlo.db"), "notifications"), expected);
    EXPECT_EQ(columns(path("kavlo.db"), "kv_blobs"), (std::vector<std::string>{"key", "data", "updated_at"}));
    for (const char* file : {"kavlo.db", "institution.db", "personal.db"}) EXPECT_EQ(userVersion(path(file)), LocalDb::kSchemaVersion) << file;
    EXPECT_TRUE(columns(path("institution.db"), "notifications").empty());
    EXPECT_TRUE(columns(path("personal.db"), "notifications").empty());
}

TEST_F(LocalDbFilesTest, OlderMainFilesAreUpgradedAndKeepTheirRows) {
    for (int version : {1, 2}) {
        // Setting the store up again lets go of the file opened in the previous round, so it can
        // be removed and written anew at the other version. The next db() call then opens the old
        // file and upgrades it.
        context.store.setUp(LocalDb::Environment::of(context, &clock));
        QFile::remove(path("kavlo.db"));
        writeOldFile(path("kavlo.db"), version);
        EXPECT_EQ(db().getString("kavlo_sales"), R"([{"id":"s1"}])") << version;
        // An upgraded file has category as its last column, while a new file has it before
        // is_read. Code that reads this table must therefore not depend on column positions.
        EXPECT_EQ(columns(path("kavlo.db"), "notifications").back(), "category") << version;
        EXPECT_EQ(userVersion(path("kavlo.db")), LocalDb::kSchemaVersion);
        // A save and a filtered load show that the added column is really usable, not just listed.
        db().saveNotification("t", "b", "merchant");
        EXPECT_EQ(db().loadNotifications("merchant").size(), 1u);
    }
}

// Made before the store opens the files (on a worker at start-up): the index of the texts' times
// over an earlier version's books, nothing for a file that is not there or not a book, and the
// book still reads and upgrades as before.
TEST_F(LocalDbFilesTest, PreparingTheFilesMakesTheTimesIndexOfEarlierBooksBeforeTheyAreOpened) {
    const auto hasIndex = [this](const QString& file) {
        SQLite::Database raw(path(file).toStdString(), SQLite::OPEN_READONLY);
        return raw.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE name = 'kv_blobs_stamp'").getInt() == 1;
    };
    context.store.setUp(LocalDb::Environment::of(context, &clock));
    for (const char* file : {"kavlo.db", "institution.db", "personal.db"}) QFile::remove(path(QString::fromLatin1(file)));
    writeOldFile(path("kavlo.db"), 1);
    writeOldFile(path("institution.db"), 2);
    {
        // A valid SQLite file, but without kv_blobs, so it is not a book. The inner scope closes
        // it before the files are prepared.
        SQLite::Database other(path("personal.db").toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec("CREATE TABLE something (a)");
    }
    // The starting point: without this check, an index already there would make the later
    // expectations pass for nothing.
    EXPECT_FALSE(hasIndex("kavlo.db"));
    // Nothing has opened the books through the store yet, so an index found afterwards comes from
    // the preparation and not from the upgrade on opening.
    ASSERT_TRUE(kavlo_test::awaitDone(context.store.prepareFilesAsync()));
    EXPECT_TRUE(hasIndex("kavlo.db"));
    EXPECT_TRUE(hasIndex("institution.db"));
    EXPECT_FALSE(hasIndex("personal.db"));
    EXPECT_EQ(db().getString("kavlo_sales"), R"([{"id":"s1"}])");
    EXPECT_EQ(userVersion(path("kavlo.db")), LocalDb::kSchemaVersion);

    // A folder without books: nothing is made.
    for (const char* file : {"kavlo.db", "institution.db", "personal.db"}) QFile::remove(path(QString::fromLatin1(file)));
    context.store.setUp(LocalDb::Environment::of(context, &clock));
    ASSERT_TRUE(kavlo_test::awaitDone(context.store.prepareFilesAsync()));
    // Preparing must not create a file that is not there.
    EXPECT_FALSE(QFile::exists(path("kavlo.db")));
}

TEST_F(LocalDbFilesTest, OlderInstitutionFileGetsNoNotificationTable) {
    writeOldFile(path("institution.db"), 1);
    // This read is what opens the file and runs the upgrade; the row from version 1 survives it.
    EXPECT_TRUE(context.store.named("institution").getString("kavlo_sales").has_value());
    EXPECT_TRUE(columns(path("institution.db"), "notifications").empty());
    // The method exists on every LocalDb, but here the table does not, so the failure is SQLite's
    // own exception and not a StoreError.
    EXPECT_THROW(context.store.named("institution").saveNotification("t", "b"), SQLite::Exception);
}

TEST_F(LocalDbFilesTest, NamedObjectsAreOnePerName) {
    EXPECT_EQ(&context.store.named("institution"), &context.store.named("institution"));
    // named() does not map "kavlo" to the main database but gives a separate object; byName() is
    // the lookup that returns the main one. Code holding a database name, such as a write
    // listener, must use byName().
    EXPECT_NE(&context.store.named("kavlo"), &context.store.mainDb());
    EXPECT_EQ(&context.store.byName("kavlo"), &context.store.mainDb());
    EXPECT_EQ(&context.store.byName("personal"), &context.store.named("personal"));
}

TEST_F(LocalDbFilesTest, AFileThatIsNotADatabaseIsRefusedAndLeftAsItWas) {
    const QByteArray garbage = "this is a text file, not a database\n";
    {
        QFile f(path("kavlo.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    try {
        // Opening happens on first use, so the refusal surfaces from an ordinary read.
        db().getString("k");
        FAIL() << "no error";
    } catch (const StoreError& e) {
        // The message has to name the file, as the caller has three books that could be the broken
        // one.
        EXPECT_NE(std::string(e.what()).find("kavlo.db"), std::string::npos) << e.what();
    }
    // A write is refused in the same way; the comparison of the bytes below shows that neither
    // call replaced the file with a fresh database.
    EXPECT_THROW(db().setString("k", "v"), StoreError);
    QFile f(path("kavlo.db"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
}

TEST_F(LocalDbFilesTest, AFailedOpenIsTriedAgainByTheNextCall) {
    LocalDb::Environment env = LocalDb::Environment::of(context, &clock);
    // SQLite can create a file but not its folder, so opening fails until the folder is made.
    env.supportDir = path("not-yet");
    context.store.setUp(env);
    EXPECT_THROW(db().getString("k"), StoreError);
    // The second call must fail like the first: a failed open may not leave the object looking as
    // if it were open.
    EXPECT_THROW(db().getString("k"), StoreError);
    ASSERT_TRUE(QDir().mkpath(path("not-yet")));
    // The same object recovers without another setUp(), simply because the cause has gone.
    db().setString("k", "v");
    EXPECT_EQ(db().getString("k"), "v");
}

TEST_F(LocalDbFilesTest, ALockedFileGivesAnErrorAndLosesNothing) {
    // This write also opens the store's connection, so the lock below meets a write on an open
    // file and not the opening itself. That is why SQLite::Exception is expected and not
    // StoreError.
    db().setString("k", "kept");
    SQLite::Database other(path("kavlo.db").toStdString(), SQLite::OPEN_READWRITE);
    // An exclusive transaction on a second connection keeps the store's connection from writing
    // until the rollback.
    other.exec("BEGIN EXCLUSIVE");
    EXPECT_THROW(db().setString("k", "new"), SQLite::Exception);
    other.exec("ROLLBACK");
    EXPECT_EQ(db().getString("k"), "kept");
}

TEST_F(LocalDbFilesTest, MigrationMovesLegacyPreferencesOnce) {
    auto& prefs = preferences();
    // Five cases: a text, a number, a zero, an empty text and a key the migration does not know.
    // The first three move, the last two stay.
    prefs.setString("kavlo_sales", R"([{"id":"s1"}])");
    prefs.setDouble("kavlo_cashbox", 1250.5);
    prefs.setDouble("inst_banks", 0.0);
    prefs.setString("kavlo_inventory", "");
    prefs.setString("not_legacy", "x");
    db().initAndMigrate();

    EXPECT_EQ(db().getString("kavlo_sales"), R"([{"id":"s1"}])");
    // Migrated rows get a fixed stamp in 2000, not the clock's time in 2024, so they look older
    // than anything written since.
    EXPECT_EQ(db().getUpdatedAt("kavlo_sales"), "2000-01-01T00:00:00.000Z");
    EXPECT_EQ(db().getString("kavlo_cashbox"), "1250.5");
    // Numbers become text with a decimal part. Zero is a real value and is moved, unlike the empty
    // text below.
    EXPECT_EQ(db().getString("inst_banks"), "0.0");
    EXPECT_FALSE(db().getString("kavlo_inventory").has_value());
    EXPECT_FALSE(prefs.contains("kavlo_sales"));
    EXPECT_FALSE(prefs.contains("kavlo_cashbox"));
    EXPECT_TRUE(prefs.contains("kavlo_inventory"));  // skipped keys stay
    EXPECT_TRUE(prefs.contains("not_legacy"));
    EXPECT_EQ(prefs.getBool("local_db_migrated_v1"), true);
    EXPECT_TRUE(context.outbox.pending().empty());  // migrated rows are neither marked nor pushed

    // With the flag set the second run does nothing: a legacy key that turns up late does not
    // overwrite the row.
    prefs.setString("kavlo_sales", R"([{"id":"late"}])");
    db().initAndMigrate();
    EXPECT_EQ(db().getString("kavlo_sales"), R"([{"id":"s1"}])");
}

TEST_F(LocalDbFilesTest, MigrationStopsOnAnUnopenableFileAndKeepsThePreferences) {
    {
        QFile f(path("kavlo.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("garbage that is not SQLite");
    }
    preferences().setString("kavlo_sales", "[]");
    // The error must come out before any preference is removed or the flag is set; otherwise the
    // data would be in neither place, or the next start would skip the migration.
    EXPECT_THROW(db().initAndMigrate(), StoreError);
    EXPECT_TRUE(preferences().contains("kavlo_sales"));
    EXPECT_FALSE(preferences().contains("local_db_migrated_v1"));
}

TEST_F(LocalDbFilesTest, NotificationsKeepTheNewest300AndFilterByModule) {
    // Row 1 is general, odd numbers from 3 are merchant and even ones institution. Saving the
    // 301st drops the oldest, which leaves 150 merchant and 150 institution rows.
    for (int i = 1; i <= 301; ++i)
        db().saveNotification(QString::number(i), "b", i == 1 ? "general" : (i % 2 ? "merchant" : "institution"));
    const auto merchant = db().loadNotifications("merchant");
    ASSERT_EQ(merchant.size(), 150u);  // odd ones from 3 to 301; the first (general) is gone
    EXPECT_EQ(merchant.front()["title"], "301");
    EXPECT_EQ(merchant.front()["created_at"], "2024-03-05T14:07:09.120");
    EXPECT_EQ(db().unreadNotificationCount(), 300);

    // The 301st row again pushes out the oldest, number 2. A general row shows up under each
    // module, so the institution sees 149 of its own and this one.
    db().saveNotification("g", "b", "general");
    const auto institution = db().loadNotifications("institution");
    EXPECT_EQ(institution.size(), 150u);  // evens 4..300 (2 went) and the general one
    EXPECT_EQ(institution.front()["title"], "g");

    db().markAllNotificationsRead("merchant");
    // Marking for one module takes the general rows along: of 300 rows, 150 merchant and 1 general
    // become read, and 149 institution rows remain unread.
    EXPECT_EQ(db().unreadNotificationCount(), 149);  // the institution's rows stay unread
    db().clearAllNotifications("institution");
    // Clearing deletes the general row too. Had "g" stayed, the merchant would load 151 rows here.
    EXPECT_EQ(db().loadNotifications("merchant").size(), 150u);
    EXPECT_TRUE(db().loadNotifications("institution").empty());
}

TEST_F(LocalDbFilesTest, LoadNotificationsReturnsAtMost200NewestFirst) {
    // The clock stands still, so all 250 rows share one created_at; newest first cannot rest on
    // the time alone and has to follow the order of saving. The load then gives 250 down to 51.
    for (int i = 1; i <= 250; ++i) db().saveNotification(QString::number(i), "b", "merchant");
    const auto rows = db().loadNotifications("merchant");
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_EQ(rows.front()["title"], "250");
    EXPECT_EQ(rows.back()["title"], "51");
}

namespace {
// The stock state a context holds, counting the wipes it is told of.
struct CountingStockSlot final : StockSlot {
    int wipes = 0;
    void afterWipe() override { ++wipes; }
};
}  // namespace

TEST_F(LocalDbFilesTest, WipeAllDatabasesEmptiesEveryBookTheOutboxAndTheLotCache) {
    auto slot = std::make_unique<CountingStockSlot>();
    // Taken before the move: the context then owns the object, which stays at the same address, so
    // the counter can still be read.
    const CountingStockSlot& stock = *slot;
    context.stock = std::move(slot);
    db().setString("kavlo_sales", "[1]");
    db().saveNotification("t", "b");
    context.store.named("institution").setString("inst_documents", "[2]");
    context.store.named("personal").setString("p", "x");
    // Makes sure there is something to clear, or the empty outbox after the wipe would prove
    // nothing.
    ASSERT_FALSE(context.outbox.pending().empty());
    context.store.wipeAllDatabases();
    EXPECT_TRUE(db().exportAll().empty());
    EXPECT_TRUE(context.store.named("institution").exportAll().empty());
    EXPECT_TRUE(context.store.named("personal").exportAll().empty());
    EXPECT_EQ(db().unreadNotificationCount(), 0);
    EXPECT_TRUE(context.outbox.pending().empty());
    // Three books are wiped but the slot is told once: the notice belongs to the whole wipe, not
    // to each database.
    EXPECT_EQ(stock.wipes, 1);
    db().setString("after", "1");  // the files stay open and usable
    EXPECT_EQ(db().getString("after"), "1");
}

TEST_F(LocalDbFilesTest, TheLotCacheIsToldOfTheWipeLastAndOnce) {
    LocalDb::Environment env = LocalDb::Environment::of(context, &clock);
    ASSERT_TRUE(env.afterWipe);  // the context's lot cache is reached through the environment
    int calls = 0;
    bool allEmptyThen = false;
    // The callback reads all three books and the outbox while the wipe is still in progress. Were
    // it called before the last of them was emptied, allEmptyThen would be false.
    env.afterWipe = [&] {
        ++calls;
        allEmptyThen = db().exportAll().empty() && context.store.named("institution").exportAll().empty() &&
                       context.store.named("personal").exportAll().empty() && context.outbox.pending().empty();
    };
    // The changed environment takes effect only through setUp(), so it comes before the writes and
    // the wipe.
    context.store.setUp(env);
    db().setString("kavlo_sales", "[1]");
    context.store.named("institution").setString("inst_documents", "[2]");
    context.store.named("personal").setString("p", "x");
    context.store.wipeAllDatabases();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(allEmptyThen);
}

TEST_F(LocalDbFilesTest, HasAnyDataIgnoresEmptyTexts) {
    EXPECT_FALSE(context.store.hasAnyData());
    // An empty text, an empty list and an empty map all count as no data, in whichever book they
    // are.
    db().setString("a", "");
    db().setString("b", "[]");
    context.store.named("institution").setString("c", "{}");
    EXPECT_FALSE(context.store.hasAnyData());
    // The check looks at the text and not at its value, so a stored "0" is data.
    context.store.named("institution").setString("d", "0");
    EXPECT_TRUE(context.store.hasAnyData());
    // With "d" gone the institution is back to its empty map, so the next answer can come only
    // from the personal book. A list holding one empty object is not an empty list.
    context.store.named("institution").remove("d");
    context.store.named("personal").setString("e", "[{}]");
    EXPECT_TRUE(context.store.hasAnyData());
}

TEST_F(LocalDbFilesTest, ExportsGiveEveryRow) {
    db().setString("a", "1");
    // A row from the server keeps the time it came with; a local write gets the clock's time.
    db().setStringFromServer("b", "2", "2024-01-01T00:00:00.000Z");
    const auto all = db().exportAll();
    ASSERT_EQ(all.size(), 2u);
    const auto rows = db().exportAllWithTimestamps();
    ASSERT_EQ(rows.size(), 2u);
    // The rows are told apart by key, as the test takes no order for granted.
    for (const Json& row : rows) {
        if (row["key"] == "b") {
            EXPECT_EQ(row["data"], "2");
            EXPECT_EQ(row["updated_at"], "2024-01-01T00:00:00.000Z");
        } else {
            EXPECT_EQ(row["updated_at"], "2024-03-05T14:07:09.120");
        }
    }
}

TEST_F(LocalDbFilesTest, ATextReadOnWorkersIsTheTextReadersSee) {
    RecordList list;
    for (int i = 0; i < 3; ++i) list.rows.push_back(Json{{"id", "r" + std::to_string(i)}, {"n", i}});
    db().saveList("kavlo_sales", list);
    // Only one row differs from the first save, so a reader that missed the journal would return n
    // = 1 for it and not 10.
    list.rows[1]["n"] = 10;
    db().saveList("kavlo_sales", list);  // the second save is in the journal, not in the stored text
    db().setString("kavlo_cashbox", "1250.5");
    // The list's stored rows carry the engine's bookkeeping; neither read hands it out.
    ASSERT_NE(db().lists().text("kavlo_sales"), list.encode());
    // One list with a journal, one plain text and one key without a row, as the worker's read has
    // to agree with the ordinary one in each case.
    for (const char* key : {"kavlo_sales", "kavlo_cashbox", "absent"}) {
        // The outer optional says whether the task ended in time, the inner one whether the row
        // exists. For "absent" the outer holds a value and the inner is empty.
        const std::optional<std::optional<std::string>> onWorkers = kavlo_test::await(db().getStringAsync(QString::fromLatin1(key)));
        ASSERT_TRUE(onWorkers.has_value()) << key;  // the task ended
        EXPECT_EQ(*onWorkers, db().getString(QString::fromLatin1(key))) << key;
    }
    // value_or turns a task that did not end into "no text", so both kinds of failure show up as a
    // mismatch.
    EXPECT_EQ(kavlo_test::await(db().getStringAsync(QStringLiteral("kavlo_sales"))).value_or(std::nullopt), list.encode());
}

TEST_F(LocalDbFilesTest, ListSavesJournalTheirChangedRowsAndAreFoldedWhenTheJournalGrows) {
    RecordList list;
    for (int i = 0; i < 50; ++i) list.rows.push_back(Json{{"id", "r" + std::to_string(i)}, {"n", i}});
    db().saveList("kavlo_sales", list);
    // A list saved only through the journal is data and is exported whole.
    EXPECT_TRUE(context.store.hasAnyData());
    ASSERT_EQ(db().exportAll().size(), 1u);
    // The export carries the stored text itself, each row with the engine's bookkeeping.
    EXPECT_EQ(store::plainText(db().exportAll()[0].second), list.encode());

    store::ListStore& engine = db().lists();
    for (int save = 0; save < LocalDb::kCompactAfter + 5; ++save) {
        // Each save changes exactly one row, going round the 50, and to a value not used before,
        // so no save is without a change: save 0 sets row 0 to 1000, save 1 sets row 1 to 1001.
        list.rows[static_cast<std::size_t>(save % 50)]["n"] = 1000 + save;
        db().saveList("kavlo_sales", list);
    }
    // Every save went to the journal; the one that reached the limit started the fold.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return engine.journalLength("kavlo_sales") < LocalDb::kCompactAfter; }))
        << engine.journalLength("kavlo_sales");
    EXPECT_EQ(db().getString("kavlo_sales"), list.encode());
    EXPECT_EQ(db().loadList("kavlo_sales").encode(), list.encode());
    // What was folded is the whole text in kv_blobs, as the backup export and earlier releases read it.
    SQLite::Statement q(db().open(), "SELECT data FROM kv_blobs WHERE key = 'kavlo_sales'");
    ASSERT_TRUE(q.executeStep());
    const auto folded = kavlo_test::parseJson(q.getColumn(0).getString());
    // Only the number of rows is compared: the latest changes may still be in the journal, so the
    // folded text can be behind the list.
    EXPECT_EQ(folded.size(), 50u);
}

}  // namespace
