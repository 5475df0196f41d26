// Two devices of one workspace exchanging books through the stand-in: the pull rules, the merge
// of a pending edit, rejected blobs, the batched flush and the outages that must lose nothing.

#include "books/books.h"
#include "books/books_change.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "storage/remote_change.h"
#include "store/list_store.h"
#include "sync_fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QTimer>

#include <functional>
#include <map>

namespace kavlo_test {
namespace {

const QString kSales = QStringLiteral("kavlo_sales");

using Ids = std::set<std::string>;

// ---- Both devices online at once ----------------------------------------------------------------

TEST_F(SyncTest, BothDevicesOnlineExchangeInBothDirections) {
    // Each device keeps its books in its own folder, with its own outbox.
    ASSERT_NE(a.store().environment().supportDir, b.store().environment().supportDir);
    ASSERT_NE(&a.outbox(), &b.outbox());
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));

    addRecord(a, kSales, "a1");  // pushed at once: A has pulled
    EXPECT_FALSE(isPending(a, kSales));
    EXPECT_FALSE(textOn(b, kSales)) << "nothing reaches B but through the server";
    ASSERT_TRUE(pull(b));
    EXPECT_EQ(idsOf(b, kSales), (Ids{"a1"}));

    b.clock.advanceMs(5000);  // B's sale comes a little later than A's
    addRecord(b, kSales, "b1");
    EXPECT_FALSE(isPending(b, kSales));
    EXPECT_EQ(idsOf(a, kSales), (Ids{"a1"})) << "A holds its own copy until it pulls";
    ASSERT_TRUE(pull(a));
    EXPECT_EQ(idsOf(a, kSales), (Ids{"a1", "b1"}));

    EXPECT_EQ(textOn(a, kSales), textOn(b, kSales));
    EXPECT_EQ(onServer(kSales), textOn(a, kSales));
    EXPECT_TRUE(pendingOn(a).empty());
    EXPECT_TRUE(pendingOn(b).empty());
}

// The digest the outbox keeps beside the key's base (what a push names its base by), read from
// its file; nothing when the key has no base or its digest is missing.
std::optional<QString> keptDigest(Device& d, const QString& key) {
    d.outbox().settleBases();
    SQLite::Database file(QDir(d.folder).filePath("sync_meta.db").toStdString());
    SQLite::Statement q(file, "SELECT sha256 FROM base_sha256 WHERE db_name = 'kavlo' AND key = ?");
    q.bind(1, key.toStdString());
    if (!q.executeStep()) return std::nullopt;
    return QString::fromStdString(q.getColumn(0).getString());
}

TEST_F(SyncTest, TheKeptDigestFollowsTheBaseThroughPushesPullsAndMerges) {
    const auto expectDigestOfBase = [](Device& d, const char* step) {
        SCOPED_TRACE(step);
        const std::optional<std::string> base = d.outbox().base("kavlo", kSales);
        ASSERT_TRUE(base);
        EXPECT_EQ(keptDigest(d, kSales), SyncOutbox::digestOf(*base));
        const auto named = *await(d.outbox().baseDigestsAsync({{"kavlo", kSales}}));
        EXPECT_EQ(named, (std::map<QString, QString>{{"kavlo/" + kSales, SyncOutbox::digestOf(*base)}}));
    };
    ASSERT_TRUE(pull(a));
    addRecord(a, kSales, "a1");
    expectDigestOfBase(a, "A's push");
    const std::optional<std::string> afterFirstPush = a.outbox().base("kavlo", kSales);

    addRecord(b, kSales, "b1");  // before B's first pull: stays pending, merged at the pull
    ASSERT_TRUE(isPending(b, kSales));
    scriptReply(500, "{}", 10, QStringLiteral("/api/sync/push"));
    ASSERT_TRUE(pull(b));
    standin->clearFaults();
    ASSERT_TRUE(isPending(b, kSales));
    EXPECT_EQ(b.outbox().base("kavlo", kSales), afterFirstPush) << "the merge's base is the pulled text";
    expectDigestOfBase(b, "B's merge");

    ASSERT_TRUE(pull(b));  // the flush sends the merged text
    EXPECT_FALSE(isPending(b, kSales));
    expectDigestOfBase(b, "B's push of the merge");
    ASSERT_TRUE(pull(a));
    EXPECT_EQ(idsOf(a, kSales), (Ids{"a1", "b1"}));
    EXPECT_NE(a.outbox().base("kavlo", kSales), afterFirstPush);
    expectDigestOfBase(a, "A's pull");
}

TEST_F(SyncTest, ADeviceThatGoesDuringItsPullEndsThePullAsFailed) {
    standin::Fault slow;
    slow.pathPrefix = QStringLiteral("/api/sync/pull");
    slow.delayMs = 300;
    standin->scriptFault(slow);
    std::optional<bool> result;
    auto run = [](ServerSyncService& sync, std::optional<bool>& out) -> QCoro::Task<> { out = co_await sync.pullAndMerge(); };
    auto task = run(b.sync(), result);
    ASSERT_TRUE(waitUntil([this] { return b.sync().busy() > 0; }));
    b.services = nullptr;
    b.own.reset();  // its client goes with it: the request ends as dropped
    ASSERT_TRUE(waitUntil([&result] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_FALSE(b.prefs.contains(QStringLiteral("lastServerSyncAt")));
    ASSERT_TRUE(pull(a)) << "the other device syncs on";
}

// ---- A sale saved on A reaches B --------------------------------------------------------------

struct ArrivalCase {
    const char* name;
    // What B holds before its pull (A's sale "a1" is on the server by then).
    std::function<void(SyncTest&)> prepareB;
    Ids expectedOnB;
    Ids expectedOnAAfterExchange;
};

class SaleArrives : public SyncTest, public ::testing::WithParamInterface<int> {};

std::vector<ArrivalCase> arrivalCases() {
    return {
        {"B has nothing", [](SyncTest&) {}, {"a1"}, {"a1"}},
        {"B has its own sale still pending",
         [](SyncTest& t) { t.addRecord(t.b, kSales, "b1"); },
         {"a1", "b1"}, {"a1", "b1"}},
        {"B already holds the same text",
         [](SyncTest& t) { t.write(t.b, kSales, *t.onServer(kSales)); },
         {"a1"}, {"a1"}},
        // A pulled text that lacks a sale B made, without a removal of it (the server kept a push
        // that never saw it), does not remove it: B keeps it and sends it again.
        {"B's own older sale was synced before (not pending)",
         [](SyncTest& t) {
             t.b.clock.advanceMs(-60'000);  // B's row is older than A's sale
             t.addRecord(t.b, kSales, "old");
             t.b.outbox().markSynced("kavlo", kSales, *t.textOn(t.b, kSales));
         },
         {"a1", "old"}, {"a1", "old"}},
    };
}

TEST_P(SaleArrives, AndMergesWithWhatBHolds) {
    const ArrivalCase c = arrivalCases()[GetParam()];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pull(a));
    addRecord(a, kSales, "a1");  // pushed at once: A has pulled
    EXPECT_FALSE(isPending(a, kSales));
    ASSERT_TRUE(onServer(kSales));

    c.prepareB(*this);
    ASSERT_TRUE(pull(b));  // the flush after the pull sends B's merged text
    EXPECT_EQ(idsOf(b, kSales), c.expectedOnB);
    EXPECT_FALSE(isPending(b, kSales)) << "the flush after the pull took the merged text";
    EXPECT_EQ(b.outbox().base("kavlo", kSales), onServer(kSales));

    ASSERT_TRUE(pull(a));
    EXPECT_EQ(idsOf(a, kSales), c.expectedOnAAfterExchange);
    EXPECT_TRUE(pendingOn(a).empty());
    EXPECT_TRUE(pendingOn(b).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SaleArrives, ::testing::Range(0, 4));

TEST_F(SyncTest, PendingMergeStaysPendingUntilAFlushWithItsStamp) {
    ASSERT_TRUE(pull(a));
    addRecord(a, kSales, "a1");
    // B's clock is behind A's: the merged text is stamped just after the server's time.
    b.clock.advanceMs(-3'600'000);
    addRecord(b, kSales, "b1");  // before B's first pull: kept pending, not sent
    EXPECT_TRUE(isPending(b, kSales));
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace), QList<int>{1});

    // B's pull merges; the flush after it fails, so the merged text stays pending.
    scriptReply(500, "{}", 10, QStringLiteral("/api/sync/push"));
    ASSERT_TRUE(pull(b));
    standin->clearFaults();
    EXPECT_EQ(idsOf(b, kSales), (Ids{"a1", "b1"}));
    // Stamped with the server's time as B knows it (the stand-in's clock is the real one), which is
    // later than the pulled text's time even though B's own clock is behind.
    const QString stamped = *b.store().mainDb().getUpdatedAt(kSales);
    EXPECT_GT(timetext::parseIso(stamped)->microsSinceEpoch,
              timetext::parseIso(QStringLiteral("2024-03-05T14:07:10.120"))->microsSinceEpoch);
    EXPECT_LE(std::llabs(timetext::parseIso(stamped)->microsSinceEpoch / 1000 - QDateTime::currentMSecsSinceEpoch()), 5000);
    EXPECT_EQ(b.outbox().pendingTime("kavlo", kSales), stamped);
    EXPECT_EQ(b.outbox().base("kavlo", kSales), onServer(kSales));  // the base is the pulled text

    // The next successful pull's flush sends it.
    ASSERT_TRUE(pull(b));
    EXPECT_FALSE(isPending(b, kSales));
    ASSERT_TRUE(pull(a));
    EXPECT_EQ(idsOf(a, kSales), (Ids{"a1", "b1"}));
}

TEST_F(SyncTest, ALocalWriteDuringThePullIsMergedNotOverwritten) {
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));
    addRecord(a, kSales, "a1");
    // B's clock is an hour behind: by time alone A's text would win over B's new sale.
    b.clock.advanceMs(-3'600'000);
    standin::Fault slow;
    slow.pathPrefix = QStringLiteral("/api/sync/pull");
    slow.delayMs = 300;
    standin->scriptFault(slow);
    // B's pull is on the way when B saves a sale of its own (its push is held off meanwhile).
    scriptReply(500, "{}", 1, QStringLiteral("/api/sync/push"));
    QTimer::singleShot(100, [this] {
        b.clock.advanceMs(1000);
        RecordList list = b.store().mainDb().loadList(kSales);
        Json row = Json::object();
        row["id"] = "b1";
        list.rows.push_back(row);
        b.store().mainDb().saveList(kSales, list);
    });
    const auto ok = await(b.sync().pullAndMerge());
    settle();
    ASSERT_TRUE(ok && *ok);
    EXPECT_EQ(idsOf(b, kSales), (Ids{"a1", "b1"}));
    ASSERT_TRUE(pull(a));
    EXPECT_EQ(idsOf(a, kSales), (Ids{"a1", "b1"}));
}

// ---- Pull rules on scripted replies -------------------------------------------------------------

QByteArray pullReply(const Json& blobs) {
    Json reply = Json::object();
    reply["success"] = true;
    reply["blobs"] = blobs;
    return QByteArray::fromStdString(reply.dump());
}

Json blob(const char* db, const char* key, const char* data, const char* time) {
    Json b = Json::object();
    b["db_name"] = db;
    b["key"] = key;
    b["data"] = data;
    b["updated_at"] = time;
    return b;
}

TEST_F(SyncTest, PullAppliesBlobsByTheRules) {
    a.store().mainDb().setString("newer_here", "local");       // 14:07:09.120 local
    a.store().mainDb().setString("older_here", "local-old");
    a.store().mainDb().setString("same_here", "same");
    a.outbox().markSynced("kavlo", "newer_here", "local");
    a.outbox().markSynced("kavlo", "older_here", "local-old");
    a.outbox().markSynced("kavlo", "same_here", "same");
    const Json blobs = Json::array({
        blob("kavlo", "fresh", "[1]", "2024-03-05T14:00:00.000"),
        // Without a local change the server's text is the newer one, whatever the clocks say:
        // only the very text the key holds is left alone.
        blob("kavlo", "newer_here", "remote", "2024-03-05T14:07:08.000"),
        blob("kavlo", "same_here", "same", "2024-03-05T14:07:09.120"),
        blob("kavlo", "older_here", "remote", "2024-03-05T14:07:09.500"),
        blob("elsewhere", "x", "ignored", "2024-03-05T14:07:09.500"),
        blob("institution", "utc", "{}", "2024-03-05T10:00:00.000Z"),
    });
    scriptReply(200, pullReply(blobs), 1, QStringLiteral("/api/sync/pull"));
    const int raisedBefore = a.store().remoteChange().value();
    ASSERT_TRUE(await(a.sync().pullAndMerge()).value_or(false));
    settle();

    EXPECT_EQ(a.store().mainDb().getString("fresh"), std::optional<std::string>("[1]"));
    EXPECT_EQ(a.store().mainDb().getUpdatedAt("fresh"), QStringLiteral("2024-03-05T14:00:00.000"));
    EXPECT_EQ(a.outbox().base("kavlo", "fresh"), std::optional<std::string>("[1]"));
    EXPECT_EQ(a.store().mainDb().getString("newer_here"), std::optional<std::string>("remote"));
    EXPECT_EQ(a.outbox().base("kavlo", "newer_here"), std::optional<std::string>("remote"));
    EXPECT_EQ(a.store().mainDb().getString("same_here"), std::optional<std::string>("same"));
    EXPECT_EQ(a.store().mainDb().getString("older_here"), std::optional<std::string>("remote"));
    EXPECT_EQ(a.store().named("institution").getUpdatedAt("utc"), QStringLiteral("2024-03-05T10:00:00.000Z"));
    EXPECT_EQ(a.store().remoteChange().value() - raisedBefore, 4);
    EXPECT_TRUE(a.sync().pulledOnce());
}

TEST_F(SyncTest, AMalformedBlobIsSkippedAndTheRestOfThePullApplies) {
    struct Case {
        const char* name;
        QByteArray bad;  // one blob of the reply, as raw JSON text
        const char* bytes = nullptr;  // a text that is not well formed, whose bytes are kept
    };
    const Case cases[] = {
        {"invalid UTF-8 in the data", "{\"db_name\":\"kavlo\",\"key\":\"bad\",\"data\":\"[\xff\xfe]\",\"updated_at\":\"2024-03-05T14:00:00.000\"}", "[\xff\xfe]"},
        {"invalid UTF-8 in the key", "{\"db_name\":\"kavlo\",\"key\":\"b\xc3\",\"data\":\"[]\",\"updated_at\":\"2024-03-05T14:00:00.000\"}", "b\xc3"},
        {"a lone surrogate", R"({"db_name":"kavlo","key":"bad","data":"[\ud800]","updated_at":"2024-03-05T14:00:00.000"})", R"([\ud800])"},
        {"a member that is not text", R"({"db_name":"kavlo","key":"bad","data":5,"updated_at":"2024-03-05T14:00:00.000"})"},
        {"a bad updated_at", R"({"db_name":"kavlo","key":"bad","data":"[]","updated_at":"yesterday"})"},
        {"a missing key", R"({"db_name":"kavlo","data":"[]","updated_at":"2024-03-05T14:00:00.000"})"},
        {"not an object", R"("kavlo/bad")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* key : {"before", "after", "bad"}) a.store().mainDb().remove(key);
        a.prefs.setString("lastServerSyncAt", "2024-03-05T12:00:00.000Z");
        a.sync().setPulledOnce(false);
        const QByteArray reply = R"({"success":true,"blobs":[)" +
                                 QByteArray(R"({"db_name":"kavlo","key":"before","data":"[1]","updated_at":"2024-03-05T14:00:00.000"},)") +
                                 c.bad +
                                 QByteArray(R"(,{"db_name":"kavlo","key":"after","data":"[\"\u00e9\ud83d\ude00\"]","updated_at":"2024-03-05T14:00:00.000"}]})");
        scriptReply(200, reply, 1, QStringLiteral("/api/sync/pull"));
        EXPECT_TRUE(await(a.sync().pullAndMerge()).value_or(false));
        settle();
        EXPECT_EQ(textOn(a, "before"), std::optional<std::string>("[1]"));
        EXPECT_EQ(textOn(a, "after"), std::optional<std::string>("[\"\u00e9\U0001F600\"]"));
        EXPECT_FALSE(textOn(a, "bad"));
        // The bytes of a text that is not well formed are kept aside, encoded.
        if (c.bytes) {
            const std::string encoded = QByteArray(c.bytes).toBase64().toStdString();
            bool kept = false;
            for (const auto& entry : a.db().lists().unreadable())
                kept = kept || (entry.text.find(encoded) != std::string::npos || entry.key.toStdString().find(encoded) != std::string::npos);
            EXPECT_TRUE(kept) << encoded;
        }
        EXPECT_TRUE(a.sync().pulledOnce());
        EXPECT_NE(a.prefs.getString("lastServerSyncAt"), QStringLiteral("2024-03-05T12:00:00.000Z"));
    }
    // The flush that follows a pull still runs.
    write(a, "mine", "[7]");
    ASSERT_TRUE(pull(a));
    EXPECT_EQ(onServer("mine"), std::optional<std::string>("[7]"));
}

TEST_F(SyncTest, PendingKeyWhoseTextEqualsThePulledOneIsClearedWithoutAWrite) {
    a.store().mainDb().setString("k", "same");
    const QString before = *a.store().mainDb().getUpdatedAt("k");
    scriptReply(200, pullReply(Json::array({blob("kavlo", "k", "same", "2030-01-01T00:00:00.000")})), 1,
                QStringLiteral("/api/sync/pull"));
    const int raisedBefore = a.store().remoteChange().value();
    ASSERT_TRUE(await(a.sync().pullAndMerge()).value_or(false));
    settle();
    EXPECT_FALSE(a.outbox().pendingTime("kavlo", "k"));
    EXPECT_EQ(a.store().mainDb().getUpdatedAt("k"), before);
    EXPECT_EQ(a.store().remoteChange().value(), raisedBefore);
}

// A whole text (a counter, a map) with a local change is merged with the pulled one, and a local
// write that lands while the pull is on its way to the merged write (here: one turn of the event
// loop after the pull wrote the blob before it) is merged too, never written over. Written over,
// the serial counter went back below a sale's serial and the next sale printed the same serial.
struct WriteDuringMerge {
    const char* name;
    kavlo::books::StorageKey key;
    const char* base;    // the text both sides last agreed on
    const char* local;   // this device's change, not pushed yet
    const char* pulled;  // another device's text
    std::function<void(kavlo::books::Books&)> write;  // the local write during the pull
    const char* merged;
};

const std::vector<WriteDuringMerge>& writeDuringMergeCases() {
    namespace keys = kavlo::books::keys;
    static const std::vector<WriteDuringMerge> cases{
        // A sale takes the next serial as the sale editor does (read, then claimed at the write).
        {"SerialCounter", keys::invoiceSerial, "4.0", "5.0", "4.0",
         [](kavlo::books::Books& books) {
             kavlo::books::BooksChange change(books);
             const qint64 serial = change.takeSerial(keys::invoiceSerial);
             change.claimSerial(keys::invoiceSerial, serial);
             change.commit();
         },
         "6.0"},
        // The numbering raises a document counter as a change stores it.
        {"DocumentCounters", keys::docCounters, R"({"SI":4})", R"({"SI":5})", R"({"SI":4,"P":3})",
         [](kavlo::books::Books& books) {
             kavlo::books::BooksChange change(books);
             change.putText(keys::docCounters, [](const std::optional<std::string>& stored) {
                 return std::optional<std::string>(DocNumbering::raisedCountersText(stored, Json::parse(R"({"SI":6})")));
             });
             change.commit();
         },
         R"({"SI":6,"P":3})"},
    };
    return cases;
}

class WriteDuringTheMerge : public SyncTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WriteDuringTheMerge, IsMergedNotWrittenOver) {
    const WriteDuringMerge& c = writeDuringMergeCases()[GetParam()];
    const QString key = c.key.name();
    write(a, key, c.base);
    a.outbox().markSynced("kavlo", key, c.base);
    write(a, key, c.local);
    ASSERT_TRUE(isPending(a, key));
    // The blob before it is written, then the local write waits for the next turn of the loop.
    const QString before = QStringLiteral("written_before");
    QObject receiver;
    bool wrote = false;
    QObject::connect(&a.store().remoteChange(), &RemoteChange::written, &receiver, [&](const QStringList& keys) {
        if (!keys.contains(before) || wrote) return;
        wrote = true;
        QTimer::singleShot(0, &receiver, [&] { c.write(*context.books); });
    });
    // The pushes fail: the merged text stays here, pending.
    scriptReply(500, "{}", 20, QStringLiteral("/api/sync/push"));
    scriptReply(200,
                pullReply(Json::array({blob("kavlo", "written_before", "{}", "2024-03-05T14:00:00.000"),
                                       blob("kavlo", c.key.name().toUtf8().constData(), c.pulled, "2024-03-05T14:00:01.000")})),
                1, QStringLiteral("/api/sync/pull"));
    ASSERT_TRUE(await(a.sync().pullAndMerge()).value_or(false));
    settle();
    ASSERT_TRUE(wrote);
    EXPECT_EQ(a.db().getString(key), std::optional<std::string>(c.merged));
    EXPECT_TRUE(isPending(a, key)) << "the merged text is sent at the next push";
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteDuringTheMerge, ::testing::Range<std::size_t>(0, writeDuringMergeCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(writeDuringMergeCases()[info.param].name);
                         });

TEST_F(SyncTest, APullThatFailsChangesNeitherSinceNorTheFirstPullMark) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        int appliedBeforeFailure;  // blobs of the reply that stay applied
    };
    const Case cases[] = {
        {"no success", 200, R"({"success":false,"blobs":[]})", 0},
        {"not JSON", 200, "<html>proxy</html>", 0},
        {"blobs not a list", 200, R"({"success":true,"blobs":"x"})", 0},
        {"server error", 500, R"({"success":true,"blobs":[]})", 0},
        {"blobs not a list after a good reply start", 200, R"({"success":true,"blobs":{"kavlo":1}})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.store().mainDb().remove("good");
        a.prefs.setString("lastServerSyncAt", "2024-03-05T12:00:00.000Z");
        a.sync().setPulledOnce(false);
        scriptReply(c.status, c.body, 1, QStringLiteral("/api/sync/pull"));
        EXPECT_FALSE(await(a.sync().pullAndMerge()).value_or(true));
        settle();
        EXPECT_EQ(a.prefs.getString("lastServerSyncAt"), QStringLiteral("2024-03-05T12:00:00.000Z"));
        EXPECT_FALSE(a.sync().pulledOnce());
        EXPECT_EQ(a.store().mainDb().getString("good").has_value(), c.appliedBeforeFailure == 1);
    }
}

TEST_F(SyncTest, SinceStartsIn2000AndThenTrailsThePullStartByTheMargin) {
    QStringList sent;
    a.sync().client().addRequestInterceptor([&sent](HttpRequest& r) {
        for (const auto& [k, v] : r.query)
            if (k == QLatin1String("since")) sent << v;
    });
    // The server's clock, not the device's (set to 2024 here), bounds the second `since`: the
    // stand-in's Date header is whole seconds between these two readings of the real clock.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000;
    ASSERT_TRUE(pull(a));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    a.clock.advanceMs(5000);
    ASSERT_TRUE(pull(a));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], QStringLiteral("2000-01-01T00:00:00.000Z"));
    const auto second = timetext::parseIso(sent[1]);
    ASSERT_TRUE(second);
    EXPECT_TRUE(sent[1].endsWith(u'Z'));
    EXPECT_GE(second->microsSinceEpoch / 1000, before - 120'000);
    EXPECT_LE(second->microsSinceEpoch / 1000, after - 120'000);
}

TEST_F(SyncTest, ADeviceClockFarFromTheServersMissesNoChange) {
    struct Case {
        const char* name;
        qint64 skewMs;  // of device A's clock against the server's
    };
    const Case cases[] = {{"ten minutes ahead", 10 * 60'000}, {"ten minutes behind", -10 * 60'000}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = std::to_string(++round);
        a.clock.set(timetext::Instant{(QDateTime::currentMSecsSinceEpoch() + c.skewMs) * 1000});
        b.clock.set(SystemClock().now());
        ASSERT_TRUE(pull(a));
        ASSERT_TRUE(pull(a));  // `since` now comes from the previous pull
        ASSERT_TRUE(pull(b));
        // A fresh list each way: only the choice of `since` is under test here.
        const QString fromB = QStringLiteral("kavlo_sales_b") + QString::number(round);
        const QString fromA = QStringLiteral("kavlo_sales_a") + QString::number(round);
        addRecord(b, fromB, "b" + n);
        ASSERT_TRUE(pull(a));
        EXPECT_EQ(idsOf(a, fromB), (Ids{"b" + n})) << "A missed B's change";
        addRecord(a, fromA, "a" + n);
        ASSERT_TRUE(pull(b));
        EXPECT_EQ(idsOf(b, fromA), (Ids{"a" + n})) << "B missed A's change";
    }
}

TEST_F(SyncTest, ABlobThatReachesTheServerDuringAPullComesWithTheNextOne) {
    // Real clocks here: the stand-in picks blobs by its own arrival time.
    a.clock.set(SystemClock().now());
    b.clock.set(SystemClock().now());
    standin::Fault slow;
    slow.pathPrefix = QStringLiteral("/api/sync/pull");
    slow.delayMs = 300;
    standin->scriptFault(slow);  // B's pull is answered (empty) now and delivered late
    // A third device of the workspace, with its own grant.
    Device c;
    setUpDevice(c, QStringLiteral("device-C"));
    ASSERT_TRUE(awaitDone(c.auth().loadGrant(c.secure, c.prefs)));
    ASSERT_TRUE(signIn(c));
    QTimer::singleShot(100, [this, &c] {
        // Another device pushes meanwhile; B's pull takes a while more to end.
        Json body = Json::object();
        body["workspace_id"] = workspace.toStdString();
        body["device_id"] = "device-C";
        body["blobs"] = Json::array({blob("kavlo", "late", "[9]", "2024-03-05T14:00:00.000")});
        c.sync().client().postJson(QStringLiteral("/push"), body);
        b.clock.advanceMs(1000);
    });
    ASSERT_TRUE(await(b.sync().pullAndMerge()).value_or(false));
    settle();
    EXPECT_FALSE(b.store().mainDb().getString("late"));
    ASSERT_TRUE(pull(b));
    EXPECT_EQ(b.store().mainDb().getString("late"), std::optional<std::string>("[9]"));
}

TEST_F(SyncTest, ConcurrentPullsShareOneRequestAndOneResult) {
    int pulls = 0;
    a.sync().client().addRequestInterceptor([&pulls](HttpRequest& r) {
        if (r.path == QLatin1String("/pull")) ++pulls;
    });
    standin::Fault slow;
    slow.pathPrefix = QStringLiteral("/api/sync/pull");
    slow.delayMs = 200;
    standin->scriptFault(slow);
    std::optional<bool> first;
    std::optional<bool> second;
    auto run = [this](std::optional<bool>& out) -> QCoro::Task<> { out = co_await a.sync().pullAndMerge(); };
    auto t1 = run(first);
    auto t2 = run(second);
    kavlo_test::waitUntil([&] { return first && second; });
    settle();
    EXPECT_EQ(first, std::optional<bool>(true));
    EXPECT_EQ(second, std::optional<bool>(true));
    EXPECT_EQ(pulls, 1);
}

// ---- Pushes ------------------------------------------------------------------------------------

TEST_F(SyncTest, PushesWaitForTheFirstPullBySkippingNotQueueing) {
    write(a, "k1", "[1]");
    write(a, "k2", "[2]");
    EXPECT_TRUE(standin::sync::pushSizes(*standin, workspace).isEmpty());
    EXPECT_EQ(pendingOn(a).size(), 2u);
    ASSERT_TRUE(pull(a));
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace), QList<int>{2});  // one flush, both keys
    EXPECT_TRUE(pendingOn(a).empty());
    EXPECT_EQ(onServer("k2"), std::optional<std::string>("[2]"));
}

TEST_F(SyncTest, ARejectedBlobStaysPendingWithItsOldBase) {
    ASSERT_TRUE(pull(a));
    write(a, kSales, "[{\"id\":\"s1\"}]");
    ASSERT_FALSE(isPending(a, kSales));
    standin::sync::rejectBlob(*standin, workspace, "kavlo", kSales);
    write(a, kSales, "[{\"id\":\"s1\"},{\"id\":\"s2\"}]");
    write(a, "other", "[]");
    EXPECT_TRUE(isPending(a, kSales));
    EXPECT_EQ(a.outbox().base("kavlo", kSales), std::optional<std::string>("[{\"id\":\"s1\"}]"));
    EXPECT_FALSE(isPending(a, "other"));

    ASSERT_TRUE(pull(a));  // the flush offers it again and it is refused again
    EXPECT_TRUE(isPending(a, kSales));
    EXPECT_EQ(a.outbox().base("kavlo", kSales), std::optional<std::string>("[{\"id\":\"s1\"}]"));
    EXPECT_EQ(onServer(kSales), std::optional<std::string>("[{\"id\":\"s1\"}]"));
}

TEST_F(SyncTest, AWriteDuringItsOwnPushStaysPendingWithTheBaseOfThePushedText) {
    ASSERT_TRUE(pull(a));
    standin::Fault slow;
    slow.pathPrefix = QStringLiteral("/api/sync/push");
    slow.delayMs = 200;
    standin->scriptFault(slow);
    bool written = false;
    a.sync().client().addRequestInterceptor([&](HttpRequest& r) {
        if (r.path != QLatin1String("/push") || written) return;
        written = true;
        a.clock.advanceMs(1000);
        a.sync().setPulledOnce(false);                // the second write's own push stays home
        a.store().mainDb().setString("k", "second");  // written while the first push is on the way
        a.sync().setPulledOnce(true);
    });
    a.clock.advanceMs(1000);
    a.store().mainDb().setString("k", "first");
    settle();
    ASSERT_TRUE(written);
    EXPECT_EQ(onServer("k"), std::optional<std::string>("first"));
    EXPECT_EQ(a.outbox().base("kavlo", "k"), std::optional<std::string>("first"));
    EXPECT_EQ(a.outbox().pendingTime("kavlo", "k"), a.store().mainDb().getUpdatedAt("k"));
}

TEST_F(SyncTest, WritesDuringAPushOfTheirKeyAreSentOnceAfterItWithTheLatestText) {
    ASSERT_TRUE(pull(a));
    standin::Fault slow;
    slow.pathPrefix = QStringLiteral("/api/sync/push");
    slow.delayMs = 200;
    standin->scriptFault(slow);
    QStringList sent;
    bool written = false;
    a.sync().client().addRequestInterceptor([&](HttpRequest& r) {
        if (r.path != QLatin1String("/push")) return;
        const Json body = Json::parse(r.body.toStdString());
        for (const Json& b : body["blobs"]) sent << QString::fromStdString(b["data"].get<std::string>());
        if (written) return;
        written = true;
        // Ten sales while the first push is on the way.
        for (int i = 2; i <= 11; ++i) {
            a.clock.advanceMs(10);
            a.store().mainDb().setString("k", "sale " + std::to_string(i));
        }
    });
    a.clock.advanceMs(1000);
    a.store().mainDb().setString("k", "sale 1");
    settle();
    EXPECT_EQ(sent, (QStringList{"sale 1", "sale 11"}));
    EXPECT_EQ(onServer("k"), std::optional<std::string>("sale 11"));
    EXPECT_EQ(a.outbox().base("kavlo", "k"), std::optional<std::string>("sale 11"));
    EXPECT_FALSE(a.outbox().pendingTime("kavlo", "k").has_value());
}

struct FlushCase {
    const char* name;
    int failingRequest;  // 0: none
    QList<int> received;
    std::size_t pendingAfter;
};

class FlushBatches : public SyncTest, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(FlushBatches, OldestFirstFortyARequest) {
    const FlushCase& c = GetParam();
    for (int i = 0; i < 85; ++i) {
        a.clock.advanceMs(10);
        a.store().mainDb().setString(QStringLiteral("key_%1").arg(i, 2, 10, QLatin1Char('0')), "[" + std::to_string(i) + "]");
    }
    QList<QStringList> sentKeys;
    int pushes = 0;
    a.sync().client().addRequestInterceptor([&](HttpRequest& r) {
        if (r.path != QLatin1String("/push")) return;
        const Json body = Json::parse(r.body.toStdString());
        QStringList keys;
        for (const Json& b : body["blobs"]) keys << QString::fromStdString(b["key"].get<std::string>());
        sentKeys << keys;
        if (++pushes == c.failingRequest) r.path = QStringLiteral("/push-refused");
    });
    ASSERT_TRUE(pull(a));
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace), c.received);
    const auto left = pendingOn(a);
    EXPECT_EQ(left.size(), c.pendingAfter);
    // The keys left are the newest ones, in their order.
    for (std::size_t i = 0; i < left.size(); ++i)
        EXPECT_EQ(left[i].key, QStringLiteral("key_%1").arg(85 - int(c.pendingAfter) + int(i), 2, 10, QLatin1Char('0')));
    ASSERT_FALSE(sentKeys.isEmpty());
    EXPECT_EQ(sentKeys[0].front(), QStringLiteral("key_00"));
}

INSTANTIATE_TEST_SUITE_P(Cases, FlushBatches,
                         ::testing::Values(FlushCase{"all go", 0, {40, 40, 5}, 0},
                                           FlushCase{"second fails", 2, {40}, 45},
                                           FlushCase{"first fails", 1, {}, 85},
                                           FlushCase{"last fails", 3, {40, 40}, 5}),
                         [](const auto& info) { return std::string(info.param.name).replace(std::string(info.param.name).find(' '), 1, "_"); });

TEST_F(SyncTest, AFlushAskedForTwiceRunsOnce) {
    ASSERT_TRUE(pull(a));
    a.sync().setPulledOnce(false);  // writes stay in the outbox
    for (int i = 0; i < 3; ++i) a.store().mainDb().setString(QStringLiteral("k%1").arg(i), "[]");
    a.sync().setPulledOnce(true);
    auto first = a.sync().flushPending();
    auto second = a.sync().flushPending();
    EXPECT_TRUE(awaitDone(std::move(second)));
    EXPECT_TRUE(awaitDone(std::move(first)));
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace), QList<int>{3});
    EXPECT_TRUE(a.outbox().pending().empty());
}

TEST_F(SyncTest, AFlushDropsKeysWhoseRowIsGone) {
    a.store().mainDb().setString("gone", "[1]");
    a.store().mainDb().remove("gone");
    ASSERT_TRUE(pull(a));
    EXPECT_TRUE(pendingOn(a).empty());
    EXPECT_EQ(a.outbox().base("kavlo", "gone"), std::optional<std::string>(""));
    EXPECT_TRUE(standin::sync::pushSizes(*standin, workspace).isEmpty());
}

// ---- Outages lose nothing ------------------------------------------------------------------------

struct OutageCase {
    const char* name;
    std::function<void(SyncTest&)> breakIt;
};

class Outage : public SyncTest, public ::testing::WithParamInterface<int> {};

std::vector<OutageCase> outageCases() {
    auto fault = [](int status, QByteArray body) {
        return [status, body](SyncTest& t) { t.scriptReply(status, body, 1000); };
    };
    return {
        {"server down", [](SyncTest& t) { t.a.sync().client().setBaseUrl(SyncTest::refusedAddress()); }},
        {"status 500", fault(500, R"({"success":false})")},
        {"malformed body", fault(200, "<html>")},
        {"time-out",
         [](SyncTest& t) {
             t.a.sync().client().setTimeouts(HttpTimeouts{std::chrono::milliseconds(300), std::chrono::milliseconds(300),
                                                          std::chrono::milliseconds(300)});
             standin::Fault slow;
             slow.pathPrefix = QStringLiteral("/api/sync");
             slow.count = 1000;
             slow.delayMs = 1500;
             t.standin->scriptFault(slow);
         }},
        {"dropped connection",
         [](SyncTest& t) {
             standin::Fault drop;
             drop.pathPrefix = QStringLiteral("/api/sync");
             drop.count = 1000;
             drop.dropConnection = true;
             t.standin->scriptFault(drop);
         }},
    };
}

TEST_P(Outage, LosesNothingAndKeepsEveryPendingKey) {
    const OutageCase c = outageCases()[GetParam()];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pull(a));
    write(a, "synced", "[0]");
    ASSERT_FALSE(isPending(a, "synced"));
    const auto since = a.prefs.getString("lastServerSyncAt");

    c.breakIt(*this);
    write(a, kSales, "[{\"id\":\"s1\"}]");
    write(a, "kavlo_customers", "[{\"id\":\"c1\"}]");
    write(a, "inst_documents", "[{\"id\":\"d1\"}]", "institution");
    EXPECT_FALSE(await(a.sync().pullAndMerge()).value_or(true));
    EXPECT_TRUE(awaitDone(a.sync().flushPending()));
    EXPECT_FALSE(await(a.sync().pushWholeBooks()).value_or(true));
    EXPECT_FALSE(await(a.sync().pushOneNow("x", "2024-03-05T14:07:09.120")).value_or(true));
    settle();

    EXPECT_EQ(pendingOn(a), (std::vector<SyncOutbox::PendingKey>{
                                {"kavlo", kSales}, {"kavlo", "kavlo_customers"}, {"institution", "inst_documents"}}));
    EXPECT_EQ(textOn(a, kSales), std::optional<std::string>("[{\"id\":\"s1\"}]"));
    EXPECT_EQ(textOn(a, "synced"), std::optional<std::string>("[0]"));
    EXPECT_EQ(a.prefs.getString("lastServerSyncAt"), since);

    // Back in service: the next pull's flush sends everything.
    standin->clearFaults();
    a.sync().init(syncBase());
    a.sync().client().setTimeouts(HttpTimeouts{ServerSyncService::connectTimeout, ServerSyncService::sendTimeout,
                                               ServerSyncService::receiveTimeout});
    ASSERT_TRUE(pull(a));
    EXPECT_TRUE(pendingOn(a).empty());
    EXPECT_EQ(onServer("inst_documents", "institution"), std::optional<std::string>("[{\"id\":\"d1\"}]"));
}

INSTANTIATE_TEST_SUITE_P(Cases, Outage, ::testing::Range(0, 5));

}  // namespace
}  // namespace kavlo_test
