// The outbox file: pending marks, bases, the exact-time rule, the count and a file that cannot open.

#include "await.h"
#include "kavlo_test.h"
#include "platform/doubles/fake_clock.h"
#include "storage/local_db.h"
#include "sync/sync_outbox.h"
#include "store/list_store.h"
#include "utils/clock.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kavlo_test {
namespace {

using Key = SyncOutbox::PendingKey;

// Gives each test the context's outbox, emptied, over a store that runs on a fake clock. The
// outbox finds its file through the store's environment, so a test swaps the file under it by
// setting the store up again, not by telling the outbox.
class SyncOutboxTest : public KavloTest {
protected:
    SyncOutboxTest() {
        context.store.setUp(LocalDb::Environment::of(context, &clock));
        context.outbox.clear();
    }
    ~SyncOutboxTest() override {
        // The store was given a pointer to the clock member, which is destroyed right after this
        // body, so the store has to be detached from it here.
        context.store.setUp({});
        context.outbox.clear();
    }
    // Reads the observable counter, which is kept apart from the list pending() returns, so tests
    // check both to see that they agree.
    int count() { return context.outbox.pendingCount().value(); }
    FakeClock clock;
};

TEST_F(SyncOutboxTest, FileHasItsTablesAtVersionTwo) {
    context.outbox.markPending("kavlo", "k", "2024-03-05T14:07:09.120");
    // SQLiteCpp opens read-only unless told otherwise and does not create a missing file, so this
    // throws if the outbox has not made its file yet.
    SQLite::Database file(QDir(supportDir()).filePath("sync_meta.db").toStdString());
    EXPECT_EQ(file.execAndGet("PRAGMA user_version").getInt(), 2);
    for (const char* table : {"pending", "base", "base_sha256", "meta"}) EXPECT_TRUE(file.tableExists(table)) << table;
}

// The outbox file as an earlier release left it (version 1: marks beside the books, bases without
// digests), written after the outbox let go of the test's own file.
void writeEarlierFile(const QString& supportDir, const char* rows) {
    const QString meta = QDir(supportDir).filePath("sync_meta.db");
    // The write-ahead log and its index belong to the file they were written with. Left behind,
    // they would be paired with the new database when it is opened, so the three files go
    // together.
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(meta + QLatin1String(suffix));
    SQLite::Database file(meta.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    file.exec("CREATE TABLE pending (db_name TEXT NOT NULL, key TEXT NOT NULL, updated_at TEXT NOT NULL, "
              "PRIMARY KEY (db_name, key))");
    file.exec("CREATE TABLE base (db_name TEXT NOT NULL, key TEXT NOT NULL, data TEXT NOT NULL, PRIMARY KEY (db_name, key))");
    file.exec("CREATE TABLE meta (k TEXT PRIMARY KEY, v TEXT)");
    // SQLite keeps this number in the file for the program's own use. The outbox's own files carry
    // 2, and 1 marks this one as still to be upgraded.
    file.exec("PRAGMA user_version = 1");
    // The rows are plain SQL run as given, so a caller that wants empty tables passes a statement
    // that changes nothing.
    file.exec(rows);
}

TEST_F(SyncOutboxTest, MarksAnEarlierReleaseKeptInItsFileMoveIntoTheBooks) {
    context.outbox.settleBases();  // the set-up's clear runs on the worker: it must not meet the file below
    context.store.setUp({});
    EXPECT_TRUE(context.outbox.pending().empty());  // lets go of its file
    // The three marks are inserted newest first, and the last names a database the store does not
    // have. That gives the move something to sort and something to drop.
    writeEarlierFile(supportDir(),
                     "INSERT INTO pending VALUES ('kavlo', 'kavlo_sales', '2024-03-05T14:00:00.000'), "
                     "('institution', 'inst_banks', '2024-03-05T13:00:00.000'), ('nowhere', 'x', '2024-03-05T12:00:00.000')");
    context.store.setUp(LocalDb::Environment::of(context, &clock));
    // Oldest first whatever the insert order: 13:00 in institution comes before 14:00 in kavlo.
    // The 12:00 mark would lead the list if the unknown database were kept.
    EXPECT_EQ(context.outbox.pending(), (std::vector<Key>{{"institution", "inst_banks"}, {"kavlo", "kavlo_sales"}}));
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(context.store.mainDb().lists().pendingTime("kavlo_sales"), QStringLiteral("2024-03-05T14:00:00.000"));
    SQLite::Database file(QDir(supportDir()).filePath("sync_meta.db").toStdString());
    // The old table ends empty, with the mark of the unknown database gone too, so a later opening
    // has nothing left to move.
    EXPECT_EQ(file.execAndGet("SELECT COUNT(*) FROM pending").getInt(), 0);
}

// What the file holds beside the key's base: its digest, or nothing (no row, or no digest yet).
std::optional<std::string> storedDigest(const QString& supportDir, const char* db, const char* key) {
    // Looks at the file over a connection of its own, past the outbox. The statement cannot be
    // prepared unless the digest table exists, so call this only once the outbox has opened and
    // upgraded the file, and after settleBases() when a write has just been asked for.
    SQLite::Database file(QDir(supportDir).filePath("sync_meta.db").toStdString());
    SQLite::Statement q(file, "SELECT sha256 FROM base_sha256 WHERE db_name = ? AND key = ?");
    q.bind(1, db);
    q.bind(2, key);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
}

TEST_F(SyncOutboxTest, ABaseKeepsItsDigestAndAnEarlierReleasesBaseGetsItOnceAtItsFirstRead) {
    const auto sha = [](std::string_view text) { return SyncOutbox::digestOf(text).toStdString(); };
    context.outbox.settleBases();  // the set-up's clear runs on the worker: it must not meet the file below
    context.store.setUp({});
    EXPECT_TRUE(context.outbox.pending().empty());
    writeEarlierFile(supportDir(), "INSERT INTO base VALUES ('kavlo', 'old', '[{\"id\":\"s1\"}]'), ('kavlo', 'other', '[]')");
    context.store.setUp(LocalDb::Environment::of(context, &clock));
    // This write makes the outbox open and upgrade the earlier file. The upgrade adds the digest
    // table but computes nothing for the bases already there, which the checks below show for the
    // key "old".
    context.outbox.setBase("kavlo", "new", "[{\"id\":\"n1\"}]");
    context.outbox.settleBases();
    {
        SQLite::Database file(QDir(supportDir()).filePath("sync_meta.db").toStdString());
        EXPECT_EQ(file.execAndGet("PRAGMA user_version").getInt(), 2);
    }
    EXPECT_EQ(storedDigest(supportDir(), "kavlo", "new"), sha(R"([{"id":"n1"}])")) << "made when the base was written";
    EXPECT_FALSE(storedDigest(supportDir(), "kavlo", "old")) << "the earlier release's base has none yet";

    // Asks for one base without a digest, one with a digest and one that does not exist. The
    // answer is keyed by database and key joined with a slash, and a key without a base is left
    // out instead of getting an empty digest.
    const auto digests = *await(context.outbox.baseDigestsAsync({{"kavlo", "old"}, {"kavlo", "new"}, {"kavlo", "none"}}));
    EXPECT_EQ(digests, (std::map<QString, QString>{{"kavlo/new", SyncOutbox::digestOf(R"([{"id":"n1"}])")},
                                                   {"kavlo/old", SyncOutbox::digestOf(R"([{"id":"s1"}])")}}));
    EXPECT_EQ(storedDigest(supportDir(), "kavlo", "old"), sha(R"([{"id":"s1"}])")) << "kept once made";
    EXPECT_FALSE(storedDigest(supportDir(), "kavlo", "other")) << "only the keys asked for";

    // A later write of the base replaces the digest with its own.
    context.outbox.markSynced("kavlo", "old", std::string("[]"));
    context.outbox.settleBases();
    EXPECT_EQ(storedDigest(supportDir(), "kavlo", "old"), sha("[]"));
    EXPECT_EQ(*await(context.outbox.baseDigestsAsync({{"kavlo", "old"}})),
              (std::map<QString, QString>{{"kavlo/old", SyncOutbox::digestOf("[]")}}));

    // Written by an earlier version again (it knows nothing of digests), the base loses its digest
    // and gets its own at the next read; removed, it takes its digest with it.
    {
        SQLite::Database file(QDir(supportDir()).filePath("sync_meta.db").toStdString(), SQLite::OPEN_READWRITE);
        // Goes through a plain connection, so the outbox has no part in it. The digest row is
        // already gone at the next check, before the outbox is asked anything, so the file's own
        // schema has to drop it. Without that, the digest of the old text would be served for the
        // new one.
        file.exec(R"(INSERT OR REPLACE INTO base (db_name, key, data) VALUES ('kavlo', 'old', '[{"id":"s2"}]'))");
    }
    EXPECT_FALSE(storedDigest(supportDir(), "kavlo", "old"));
    EXPECT_EQ(*await(context.outbox.baseDigestsAsync({{"kavlo", "old"}})),
              (std::map<QString, QString>{{"kavlo/old", SyncOutbox::digestOf(R"([{"id":"s2"}])")}}));
    context.outbox.clearBase("kavlo", "old");
    context.outbox.settleBases();
    EXPECT_FALSE(storedDigest(supportDir(), "kavlo", "old"));
    EXPECT_TRUE(await(context.outbox.baseDigestsAsync({{"kavlo", "old"}}))->empty());
}

TEST_F(SyncOutboxTest, MarksKeysOncePerDatabaseOldestFirst) {
    context.outbox.markPending("kavlo", "b", "2024-03-05T14:07:11.000");
    context.outbox.markPending("kavlo", "a", "2024-03-05T14:07:10.000");
    context.outbox.markPending("institution", "a", "2024-03-05T14:07:12.000");
    context.outbox.markPending("kavlo", "b", "2024-03-05T14:07:09.500");  // moves b's time, no second row
    // The last call moved b from 14:07:11 back to 14:07:09.5, so it now leads a at 14:07:10. A
    // mark takes the time it is given even when that is earlier than the one it had. The key "a"
    // counts twice, once for each database.
    EXPECT_EQ(context.outbox.pending(), (std::vector<Key>{{"kavlo", "b"}, {"kavlo", "a"}, {"institution", "a"}}));
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(context.outbox.pendingTime("kavlo", "b"), QStringLiteral("2024-03-05T14:07:09.500"));
    EXPECT_FALSE(context.outbox.pendingTime("personal", "a"));
}

TEST_F(SyncOutboxTest, MarkSyncedClearsOnlyTheExactTime) {
    struct Case {
        const char* name;
        std::optional<QString> ifUpdatedAt;
        bool staysPending;
    };
    // The condition compares the texts of the times, not the moments they stand for. With the mark
    // at 09.120, a sync that answers for 08.000 leaves the newer write pending, and 09.120000 does
    // not match either, although it is the same moment. Without a condition the mark goes whatever
    // its time.
    const Case cases[] = {
        {"same text", QStringLiteral("2024-03-05T14:07:09.120"), false},
        {"newer write since", QStringLiteral("2024-03-05T14:07:08.000"), true},
        {"same moment, other form", QStringLiteral("2024-03-05T14:07:09.120000"), true},
        {"no condition", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty outbox, so a mark or base left by the case before cannot
        // make its checks pass.
        context.outbox.clear();
        context.outbox.markPending("kavlo", "k", "2024-03-05T14:07:09.120");
        context.outbox.markSynced("kavlo", "k", "[1]", c.ifUpdatedAt);
        EXPECT_EQ(context.outbox.pendingTime("kavlo", "k").has_value(), c.staysPending);
        EXPECT_EQ(count(), c.staysPending ? 1 : 0);
        EXPECT_EQ(context.outbox.base("kavlo", "k"), std::optional<std::string>("[1]"));  // the base moves in every case
    }
}

TEST_F(SyncOutboxTest, BasesAreKeptPerDatabaseAndClearedWithEverything) {
    EXPECT_FALSE(context.outbox.base("kavlo", "k"));
    context.outbox.markSynced("kavlo", "k", "{}");  // no pending row: only the base
    context.outbox.setBase("institution", "k", "[2]");
    context.outbox.markPending("kavlo", "x", "2024-03-05T14:07:09.120");
    context.outbox.setMeta("2024-03-05T14:07:09.120");
    EXPECT_EQ(context.outbox.base("kavlo", "k"), std::optional<std::string>("{}"));
    EXPECT_EQ(context.outbox.base("institution", "k"), std::optional<std::string>("[2]"));
    EXPECT_EQ(context.outbox.meta(), QStringLiteral("2024-03-05T14:07:09.120"));

    // Attached after the mark is made, so it records only what clear() sends: one signal that
    // carries the new count, 0.
    QSignalSpy spy(&context.outbox.pendingCount(), &PendingCount::changed);
    context.outbox.clear();
    EXPECT_TRUE(context.outbox.pending().empty());
    EXPECT_FALSE(context.outbox.base("kavlo", "k"));
    EXPECT_FALSE(context.outbox.meta());
    EXPECT_EQ(count(), 0);
    // Asserted, not just expected, because the next line reads the first signal and would be out
    // of range without one.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
}

TEST_F(SyncOutboxTest, BaseReadsOnTheWorkerSeeEveryWriteAskedBeforeThem) {
    // Writes are not awaited; a read asked after them, awaited or not, sees them all in order.
    for (int i = 0; i < 20; ++i) context.outbox.setBase("kavlo", "k", "[" + std::to_string(i) + "]");
    // Twenty writes went out, "[0]" to "[19]", and the read has to give the last one. A read that
    // overtook the queue would give an earlier text or none.
    EXPECT_EQ(*await(context.outbox.baseAsync("kavlo", "k")), std::optional<std::string>("[19]"));
    context.outbox.clearBase("kavlo", "k");
    // The star takes off the optional that await() adds, so the check is on the base itself: the
    // read did come back, and it found no base.
    EXPECT_FALSE(*await(context.outbox.baseAsync("kavlo", "k")));
    context.outbox.markSynced("kavlo", "k", std::make_shared<const std::string>("[7]"));
    // The direct read keeps to the same order as the awaited one: it sees the text handed over
    // just before, although nothing waited for that write.
    EXPECT_EQ(context.outbox.base("kavlo", "k"), std::optional<std::string>("[7]"));
    context.outbox.setBase("kavlo", "k", "[8]");
    context.outbox.clear();
    EXPECT_FALSE(*await(context.outbox.baseAsync("kavlo", "k")));
    EXPECT_FALSE(context.outbox.base("kavlo", "k"));
}

TEST_F(SyncOutboxTest, FollowsTheStoreToAnotherFolder) {
    context.outbox.markPending("kavlo", "k", "2024-03-05T14:07:09.120");
    const QString other = tempDir.filePath("other");
    QDir().mkpath(other);
    LocalDb::Environment env = LocalDb::Environment::of(context, &clock);
    env.supportDir = other;
    context.store.setUp(env);
    // The mark stays with the folder it was made in. It is not carried into the new one, and the
    // counter follows the change by itself, from 1 to 0 and back to 1 when the first folder
    // returns.
    EXPECT_TRUE(context.outbox.pending().empty());
    EXPECT_EQ(count(), 0);
    context.store.setUp(LocalDb::Environment::of(context, &clock));
    EXPECT_EQ(context.outbox.pending(), (std::vector<Key>{{"kavlo", "k"}}));
    EXPECT_EQ(count(), 1);
}

TEST_F(SyncOutboxTest, AFileThatCannotOpenRecordsNothingAndNeverFails) {
    const QString broken = tempDir.filePath("broken");
    QDir().mkpath(broken);
    QFile junk(QDir(broken).filePath("sync_meta.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // SQLite reads the header of a file only when it first needs the content, so opening this one
    // can succeed and the first statement then fails. The outbox has to cope with a failure at
    // that later point as well.
    junk.write(QByteArray(4096, 'x'));  // not a database
    junk.close();
    LocalDb::Environment env = LocalDb::Environment::of(context, &clock);
    env.supportDir = broken;
    context.store.setUp(env);

    // None of these calls may throw. The reads after them give the same answers as an empty
    // outbox, and the counter must not count a mark that was not recorded.
    context.outbox.markPending("kavlo", "k", "2024-03-05T14:07:09.120");
    context.outbox.markSynced("kavlo", "k", "x");
    context.outbox.setMeta("m");
    EXPECT_TRUE(context.outbox.pending().empty());
    EXPECT_FALSE(context.outbox.base("kavlo", "k"));
    EXPECT_FALSE(context.outbox.meta());
    EXPECT_EQ(count(), 0);
}

TEST_F(SyncOutboxTest, EveryStoreWriteMarksItsKeyWithTheRowTime) {
    clock.set(*timetext::parseIso("2024-03-05T14:07:09.120"));
    context.store.mainDb().setString("kavlo_sales", "[]");
    context.store.named("institution").setString("inst_documents", "[]");
    // No test line marks these keys: the store's write does it. The first check ties the mark to
    // the time stored with the row, the second ties it to the clock, so together they show that
    // one time is used for both. A mark with a time of its own would fail the exact match when the
    // key is marked as synced.
    EXPECT_EQ(context.outbox.pendingTime("kavlo", "kavlo_sales"), context.store.mainDb().getUpdatedAt("kavlo_sales"));
    EXPECT_EQ(context.outbox.pendingTime("institution", "inst_documents"), QStringLiteral("2024-03-05T14:07:09.120"));
}

// ---- Big bases, kept in pieces ------------------------------------------------------------------

// A list's text of `rows` sales of about 300 bytes, the first numbered `first`: a stand-in for a
// busy shop's sales, new sales put first. Each sale's note is made of its own number, so a sale
// reads the same wherever it stands.
std::string salesText(int first, int rows, int changed = -1) {
    std::string text = "[";
    for (int i = first; i < first + rows; ++i) {
        if (i > first) text += ',';
        std::string note;
        // Seeded from the sale's number alone, not from its place in the list, so the same sale
        // has the same bytes in each text that holds it. Tests that count rewritten pieces rest on
        // this. The arithmetic is unsigned and wraps around by definition, so the result is the
        // same on each platform.
        std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u + 12345u;
        for (int c = 0; c < 160; ++c) {
            x = x * 1664525u + 1013904223u;
            // Takes the top eight bits, a value from 0 to 255, and brings it down to one of 26
            // letters, so the note needs no escaping in JSON.
            note += static_cast<char>('a' + (x >> 24) % 26);
        }
        // Sale 1000, for example, gets id s1000, docNo F-101000, total 23 (1000 % 977), product
        // p83 (1000 % 131) and qty 7 (1 + 1000 % 7). The sale numbered `changed` gets 12 more
        // characters at the start of its note, which shifts everything after it. The default of -1
        // matches no sale.
        text += R"({"id":"s)" + std::to_string(i) + R"(","docNo":"F-)" + std::to_string(100000 + i) + R"(","total":)" +
                std::to_string(i % 977) + R"(,"lines":[{"product":"p)" + std::to_string(i % 131) + R"(","qty":)" +
                std::to_string(1 + i % 7) + R"(,"price":250}],"note":")" + (i == changed ? "changed here" : "") + note +
                R"("})";
    }
    return text + "]";
}

// The piece ids the file's layout names for the key, in order (empty: no layout), and how many
// pieces the file holds for it.
struct StoredPieces {
    // An id may stand in a layout more than once, so compare `held` with the number of distinct
    // ids, not with the length of this list.
    std::vector<std::int64_t> named;
    int held = 0;
};
StoredPieces storedPieces(const QString& supportDir, const char* db, const char* key) {
    SQLite::Database file(QDir(supportDir).filePath("sync_meta.db").toStdString());
    StoredPieces out;
    SQLite::Statement layout(file, "SELECT pieces FROM base_layout WHERE db_name = ? AND key = ?");
    layout.bind(1, db);
    layout.bind(2, key);
    if (layout.executeStep()) {
        // The layout is one text of ids joined by commas: "3,7,8" becomes 3, 7 and 8. Skipping
        // empty parts matters for an empty text, which would otherwise give one part that converts
        // to the id 0.
        for (const QString& id : QString::fromStdString(layout.getColumn(0).getString()).split(u',', Qt::SkipEmptyParts))
            out.named.push_back(id.toLongLong());
    }
    SQLite::Statement held(file, "SELECT COUNT(*) FROM base_piece WHERE db_name = ? AND key = ?");
    held.bind(1, db);
    held.bind(2, key);
    // A COUNT query gives exactly one row even when nothing matches, so the result of the step
    // needs no check.
    held.executeStep();
    out.held = held.getColumn(0).getInt();
    return out;
}

// Tells how a base is stored, not whether there is one: a base kept in pieces has no row in this
// table, so the answer is false for it.
bool hasBaseRow(const QString& supportDir, const char* db, const char* key) {
    SQLite::Database file(QDir(supportDir).filePath("sync_meta.db").toStdString());
    SQLite::Statement q(file, "SELECT 1 FROM base WHERE db_name = ? AND key = ?");
    q.bind(1, db);
    q.bind(2, key);
    return q.executeStep();
}

// A big base changed a little writes a piece or two and names the rest it held; whatever it went
// through, it reads back as the text it was given, with that text's digest, and holds no piece it
// no longer names.
TEST_F(SyncOutboxTest, ABigBaseReadsBackAsGivenAndAChangeOfAFewRowsWritesAFewPieces) {
    // One write of the same key's base. The steps run in order on one outbox, and each limit on
    // new pieces is measured against the step before, so moving or removing a step changes what
    // the others test.
    struct Step {
        const char* name;
        std::string text;
        std::optional<std::size_t> newPiecesAtMost;  // nothing: not counted
    };
    const int rows = 12000;  // about 3.6 MB
    // The first text holds sales 10 to 12009. The next ones put 9 and then 6 to 8 in front, change
    // sale 6000, and drop 12009 from the end. Each edit shifts the bytes after it, so pieces cut
    // at fixed offsets would nearly all change. The limit of 2 holds only if the cuts follow the
    // content.
    const Step steps[] = {
        {"first base", salesText(10, rows), std::nullopt},
        {"a sale put first", salesText(9, rows + 1), 2},
        {"three more sales put first", salesText(6, rows + 4), 2},
        {"a sale changed in the middle", salesText(6, rows + 4, 6000), 2},
        {"the oldest sale gone", salesText(6, rows + 3, 6000), 2},
        {"the same text again", salesText(6, rows + 3, 6000), 0},
        {"another list altogether", salesText(500000, rows / 2), std::nullopt},
        {"small again (a base row)", salesText(1, 10), std::nullopt},
        {"big again", salesText(10, rows), std::nullopt},
    };
    std::vector<std::int64_t> before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        context.outbox.markSynced("kavlo", "kavlo_sales", step.text);
        // The write is done on the worker, so it has to finish before the file is read directly
        // further down.
        context.outbox.settleBases();
        EXPECT_EQ(context.outbox.base("kavlo", "kavlo_sales"), std::optional<std::string>(step.text));
        EXPECT_EQ(*await(context.outbox.baseAsync("kavlo", "kavlo_sales")), std::optional<std::string>(step.text));
        EXPECT_EQ(*await(context.outbox.baseDigestsAsync({{"kavlo", "kavlo_sales"}})),
                  (std::map<QString, QString>{{"kavlo/kavlo_sales", SyncOutbox::digestOf(step.text)}}));
        const StoredPieces pieces = storedPieces(supportDir(), "kavlo", "kavlo_sales");
        // The limit between the two forms is 1048576 bytes. Ten sales stay far below it and are
        // kept as one base row, while 6000 sales of over 200 bytes each are above it and are kept
        // in pieces. A base is in one form at a time, so the row and the layout are checked as
        // opposites.
        const bool big = step.text.size() >= (std::size_t{1} << 20);
        EXPECT_EQ(hasBaseRow(supportDir(), "kavlo", "kavlo_sales"), !big);
        EXPECT_EQ(pieces.named.empty(), !big);
        std::set<std::int64_t> distinct(pieces.named.begin(), pieces.named.end());
        // More pieces held than named would mean that leftovers pile up in the file; fewer would
        // mean that the layout names a piece that is gone.
        EXPECT_EQ(static_cast<std::size_t>(pieces.held), distinct.size()) << "a piece no longer named is kept";
        if (step.newPiecesAtMost) {
            const std::set<std::int64_t> held(before.begin(), before.end());
            // A piece counts as written when its id was not named after the step before. Pieces
            // that are reused keep their id, so writing the same text again gives 0.
            const auto written = std::count_if(pieces.named.begin(), pieces.named.end(),
                                               [&held](std::int64_t id) { return !held.count(id); });
            EXPECT_LE(static_cast<std::size_t>(written), *step.newPiecesAtMost) << "of " << pieces.named.size() << " pieces";
            // Guards the limit above: with only a few pieces, two new ones could be most of the
            // text and the limit would show little.
            EXPECT_GT(pieces.named.size(), 8u) << "a text of megabytes is cut into many pieces";
        }
        before = pieces.named;
    }
}

TEST_F(SyncOutboxTest, ABigBaseTakenAsOursKeepsItsMarkAndGoesWithClearBaseAndClear) {
    const std::string big = salesText(1, 8000);
    const SyncOutbox::OwnText own{1709647629120000, big.size(), {}};
    context.outbox.markPending("kavlo", "kavlo_sales", "2024-03-05T14:07:09.120");
    // One call does the work of several: the mark with this time goes, the text becomes the base,
    // and `own` is kept beside it. The second field of `own` is the length of the text in bytes.
    context.outbox.markTaken("kavlo", "kavlo_sales", std::make_shared<const std::string>(big), "2024-03-05T14:07:09.120", own);
    context.outbox.settleBases();
    EXPECT_FALSE(context.outbox.pendingTime("kavlo", "kavlo_sales"));
    EXPECT_EQ(context.outbox.ownBase("kavlo", "kavlo_sales"), std::optional<SyncOutbox::OwnText>(own));
    EXPECT_EQ(context.outbox.base("kavlo", "kavlo_sales"), std::optional<std::string>(big));
    EXPECT_EQ(storedDigest(supportDir(), "kavlo", "kavlo_sales"), SyncOutbox::digestOf(big).toStdString());

    // Read again from the file by an outbox opened afresh: the mark of our own text is kept.
    context.store.setUp({});
    // Asking for the marks while the store has no folder makes the outbox let go of its file.
    // Without this the next set-up might be answered from what it still held, and the test would
    // not show that the file keeps the value.
    EXPECT_TRUE(context.outbox.pending().empty());
    context.store.setUp(LocalDb::Environment::of(context, &clock));
    EXPECT_EQ(context.outbox.ownBase("kavlo", "kavlo_sales"), std::optional<SyncOutbox::OwnText>(own));

    context.outbox.clearBase("kavlo", "kavlo_sales");
    context.outbox.settleBases();
    EXPECT_FALSE(context.outbox.base("kavlo", "kavlo_sales"));
    EXPECT_FALSE(context.outbox.ownBase("kavlo", "kavlo_sales"));
    EXPECT_FALSE(storedDigest(supportDir(), "kavlo", "kavlo_sales"));
    // Checked in the file, because base() would find nothing once the layout is gone even if the
    // pieces themselves were left behind.
    EXPECT_EQ(storedPieces(supportDir(), "kavlo", "kavlo_sales").held, 0);

    // Two big bases in different databases, so that clear() is seen to reach past a single
    // database or key.
    context.outbox.setBase("kavlo", "kavlo_sales", big);
    context.outbox.setBase("institution", "inst_documents", big);
    context.outbox.clear();
    context.outbox.settleBases();
    for (const char* db : {"kavlo", "institution"}) {
        // The comparison goes through std::string so that it compares the characters; two plain
        // char pointers would be compared by address.
        EXPECT_FALSE(context.outbox.base(QString::fromLatin1(db), db == std::string("kavlo") ? "kavlo_sales" : "inst_documents"));
    }
    SQLite::Database file(QDir(supportDir()).filePath("sync_meta.db").toStdString());
    for (const char* table : {"base", "base_sha256", "base_own", "base_piece", "base_layout"})
        EXPECT_EQ(file.execAndGet(std::string("SELECT COUNT(*) FROM ") + table).getInt(), 0) << table;
}

// A file an earlier version wrote, and wrote to again after this one kept a base in pieces: its base
// rows are read as they are, and a base row it wrote over pieces wins (it is the newer base).
TEST_F(SyncOutboxTest, AnEarlierVersionsBigBaseRowIsReadAndWinsOverPieces) {
    // The three texts grow by one sale each: 1 to 6000 here, then 0 to 6000, then 0 to 6001. They
    // are all different, so each check shows which write the outbox is reading, and all are big
    // enough to be kept in pieces when the outbox writes them itself.
    const std::string earlier = salesText(1, 6000);
    context.outbox.settleBases();
    context.store.setUp({});
    EXPECT_TRUE(context.outbox.pending().empty());
    // Makes the tables and adds no rows. The base is inserted afterwards with a bound value, which
    // spares putting a text of this size into the SQL.
    writeEarlierFile(supportDir(), "SELECT 1");
    {
        SQLite::Database file(QDir(supportDir()).filePath("sync_meta.db").toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement q(file, "INSERT INTO base (db_name, key, data) VALUES ('kavlo', 'kavlo_sales', ?)");
        q.bind(1, earlier);
        q.exec();
    }
    context.store.setUp(LocalDb::Environment::of(context, &clock));
    // The size alone does not decide how a base is read: this one is big, yet it stands in a
    // single row and has to be read from there.
    EXPECT_EQ(context.outbox.base("kavlo", "kavlo_sales"), std::optional<std::string>(earlier));
    EXPECT_EQ(*await(context.outbox.baseDigestsAsync({{"kavlo", "kavlo_sales"}})),
              (std::map<QString, QString>{{"kavlo/kavlo_sales", SyncOutbox::digestOf(earlier)}}));

    const std::string ours = salesText(0, 6001);
    context.outbox.setBase("kavlo", "kavlo_sales", ours);
    // Besides making the next check valid, this leaves no write of the outbox under way when the
    // second connection changes the same file below.
    context.outbox.settleBases();
    EXPECT_FALSE(hasBaseRow(supportDir(), "kavlo", "kavlo_sales")) << "the earlier row goes with the new base";
    EXPECT_EQ(context.outbox.base("kavlo", "kavlo_sales"), std::optional<std::string>(ours));

    const std::string later = salesText(0, 6002);
    {
        SQLite::Database file(QDir(supportDir()).filePath("sync_meta.db").toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement q(file, "INSERT OR REPLACE INTO base (db_name, key, data) VALUES ('kavlo', 'kavlo_sales', ?)");
        q.bind(1, later);
        q.exec();
    }
    // The row was written past the outbox, so the answer has to come from the file as it is now.
    // Something remembered from the outbox's own last write would give the 6001 sales of `ours`.
    EXPECT_EQ(context.outbox.base("kavlo", "kavlo_sales"), std::optional<std::string>(later));
    EXPECT_EQ(*await(context.outbox.baseDigestsAsync({{"kavlo", "kavlo_sales"}})),
              (std::map<QString, QString>{{"kavlo/kavlo_sales", SyncOutbox::digestOf(later)}}));
    // The pieces have to go as soon as a newer row takes over. If they stayed, deleting that row
    // in the next step would bring the base of 6001 sales back to light.
    EXPECT_EQ(storedPieces(supportDir(), "kavlo", "kavlo_sales").held, 0) << "the older base's pieces outlive the row written over them";

    // That version forgets the base (its row removed): the key has no base, not the older one in pieces.
    {
        SQLite::Database file(QDir(supportDir()).filePath("sync_meta.db").toStdString(), SQLite::OPEN_READWRITE);
        // Removes only the row, as a program that knows nothing of pieces would. The key must then
        // read as having no base and must be left out of the digests.
        file.exec("DELETE FROM base WHERE db_name = 'kavlo' AND key = 'kavlo_sales'");
    }
    EXPECT_FALSE(context.outbox.base("kavlo", "kavlo_sales"));
    EXPECT_TRUE(await(context.outbox.baseDigestsAsync({{"kavlo", "kavlo_sales"}}))->empty());
}

}  // namespace
}  // namespace kavlo_test
