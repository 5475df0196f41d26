// The outbox file: pending marks, bases, the exact-time rule, the count and a file that cannot open.

#include "kavlo_test.h"
#include "platform/doubles/fake_clock.h"
#include "services/local_db.h"
#include "services/sync_outbox.h"
#include "utils/clock.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <SQLiteCpp/SQLiteCpp.h>

namespace kavlo_test {
namespace {

using Key = SyncOutbox::PendingKey;

class SyncOutboxTest : public KavloTest {
protected:
    SyncOutboxTest() {
        LocalDb::setUp(LocalDb::Environment::of(context, &clock));
        SyncOutbox::clear();
    }
    ~SyncOutboxTest() override {
        LocalDb::setUp({});
        SyncOutbox::clear();
    }
    int count() { return SyncOutbox::pendingCount().value(); }
    FakeClock clock;
};

TEST_F(SyncOutboxTest, FileHasTheThreeTablesAtVersionOne) {
    SyncOutbox::markPending("kavlo", "k", "2024-03-05T14:07:09.120");
    SQLite::Database file(QDir(supportDir()).filePath("sync_meta.db").toStdString());
    EXPECT_EQ(file.execAndGet("PRAGMA user_version").getInt(), 1);
    for (const char* table : {"pending", "base", "meta"}) EXPECT_TRUE(file.tableExists(table)) << table;
}

TEST_F(SyncOutboxTest, MarksKeysOncePerDatabaseOldestFirst) {
    SyncOutbox::markPending("kavlo", "b", "2024-03-05T14:07:11.000");
    SyncOutbox::markPending("kavlo", "a", "2024-03-05T14:07:10.000");
    SyncOutbox::markPending("institution", "a", "2024-03-05T14:07:12.000");
    SyncOutbox::markPending("kavlo", "b", "2024-03-05T14:07:09.500");  // moves b's time, no second row
    EXPECT_EQ(SyncOutbox::pending(), (std::vector<Key>{{"kavlo", "b"}, {"kavlo", "a"}, {"institution", "a"}}));
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(SyncOutbox::pendingTime("kavlo", "b"), QStringLiteral("2024-03-05T14:07:09.500"));
    EXPECT_FALSE(SyncOutbox::pendingTime("personal", "a"));
}

TEST_F(SyncOutboxTest, MarkSyncedClearsOnlyTheExactTime) {
    struct Case {
        const char* name;
        std::optional<QString> ifUpdatedAt;
        bool staysPending;
    };
    const Case cases[] = {
        {"same text", QStringLiteral("2024-03-05T14:07:09.120"), false},
        {"newer write since", QStringLiteral("2024-03-05T14:07:08.000"), true},
        {"same moment, other form", QStringLiteral("2024-03-05T14:07:09.120000"), true},
        {"no condition", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncOutbox::clear();
        SyncOutbox::markPending("kavlo", "k", "2024-03-05T14:07:09.120");
        SyncOutbox::markSynced("kavlo", "k", "[1]", c.ifUpdatedAt);
        EXPECT_EQ(SyncOutbox::pendingTime("kavlo", "k").has_value(), c.staysPending);
        EXPECT_EQ(count(), c.staysPending ? 1 : 0);
        EXPECT_EQ(SyncOutbox::base("kavlo", "k"), std::optional<std::string>("[1]"));  // the base moves in every case
    }
}

TEST_F(SyncOutboxTest, BasesAreKeptPerDatabaseAndClearedWithEverything) {
    EXPECT_FALSE(SyncOutbox::base("kavlo", "k"));
    SyncOutbox::markSynced("kavlo", "k", "{}");  // no pending row: only the base
    SyncOutbox::setBase("institution", "k", "[2]");
    SyncOutbox::markPending("kavlo", "x", "2024-03-05T14:07:09.120");
    SyncOutbox::setMeta("2024-03-05T14:07:09.120");
    EXPECT_EQ(SyncOutbox::base("kavlo", "k"), std::optional<std::string>("{}"));
    EXPECT_EQ(SyncOutbox::base("institution", "k"), std::optional<std::string>("[2]"));
    EXPECT_EQ(SyncOutbox::meta(), QStringLiteral("2024-03-05T14:07:09.120"));

    QSignalSpy spy(&SyncOutbox::pendingCount(), &PendingCount::changed);
    SyncOutbox::clear();
    EXPECT_TRUE(SyncOutbox::pending().empty());
    EXPECT_FALSE(SyncOutbox::base("kavlo", "k"));
    EXPECT_FALSE(SyncOutbox::meta());
    EXPECT_EQ(count(), 0);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
}

TEST_F(SyncOutboxTest, FollowsTheStoreToAnotherFolder) {
    SyncOutbox::markPending("kavlo", "k", "2024-03-05T14:07:09.120");
    const QString other = tempDir.filePath("other");
    QDir().mkpath(other);
    LocalDb::Environment env = LocalDb::Environment::of(context, &clock);
    env.supportDir = other;
    LocalDb::setUp(env);
    EXPECT_TRUE(SyncOutbox::pending().empty());
    EXPECT_EQ(count(), 0);
    LocalDb::setUp(LocalDb::Environment::of(context, &clock));
    EXPECT_EQ(SyncOutbox::pending(), (std::vector<Key>{{"kavlo", "k"}}));
    EXPECT_EQ(count(), 1);
}

TEST_F(SyncOutboxTest, AFileThatCannotOpenRecordsNothingAndNeverFails) {
    const QString broken = tempDir.filePath("broken");
    QDir().mkpath(broken);
    QFile junk(QDir(broken).filePath("sync_meta.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));  // not a database
    junk.close();
    LocalDb::Environment env = LocalDb::Environment::of(context, &clock);
    env.supportDir = broken;
    LocalDb::setUp(env);

    SyncOutbox::markPending("kavlo", "k", "2024-03-05T14:07:09.120");
    SyncOutbox::markSynced("kavlo", "k", "x");
    SyncOutbox::setMeta("m");
    EXPECT_TRUE(SyncOutbox::pending().empty());
    EXPECT_FALSE(SyncOutbox::base("kavlo", "k"));
    EXPECT_FALSE(SyncOutbox::meta());
    EXPECT_EQ(count(), 0);
}

TEST_F(SyncOutboxTest, EveryStoreWriteMarksItsKeyWithTheRowTime) {
    clock.set(*timetext::parseIso("2024-03-05T14:07:09.120"));
    LocalDb::instance().setString("kavlo_sales", "[]");
    LocalDb::named("institution").setString("inst_documents", "[]");
    EXPECT_EQ(SyncOutbox::pendingTime("kavlo", "kavlo_sales"), LocalDb::instance().getUpdatedAt("kavlo_sales"));
    EXPECT_EQ(SyncOutbox::pendingTime("institution", "inst_documents"), QStringLiteral("2024-03-05T14:07:09.120"));
}

}  // namespace
}  // namespace kavlo_test
