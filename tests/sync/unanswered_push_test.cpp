// A push whose answer never came is never sent again blindly: the server may have stored it. The
// next pull asks for this device's own texts too ("own=1"); a text of ours that it brings back is
// taken as the answer would have said (the key's base, the key clear unless written since) and is
// not sent again; a key the pull shows the server lacks goes again. And a push waits for its answer
// longer as its body grows.

#include "sync_fixture.h"

#include <algorithm>

namespace kavlo_test {
namespace {

// Device A's sync requests in order: "pull", "pull own" (asking for its own texts too), and
// "push k=TEXT" for each blob of a push.
std::shared_ptr<QStringList> traceSyncRequests(ServerSyncService& sync) {
    auto trace = std::make_shared<QStringList>();
    sync.client().addRequestInterceptor([trace](HttpRequest& r) {
        if (r.path == QLatin1String("/pull")) {
            const bool own = std::any_of(r.query.begin(), r.query.end(), [](const auto& item) {
                return item.first == QLatin1String("own") && item.second == QLatin1String("1");
            });
            *trace << (own ? QStringLiteral("pull own") : QStringLiteral("pull"));
        } else if (r.path == QLatin1String("/push")) {
            const Json body = Json::parse(r.body.toStdString());
            for (const Json& blob : body["blobs"])
                *trace << QStringLiteral("push %1=%2").arg(QString::fromStdString(blob["key"].get<std::string>()),
                                                           QString::fromStdString(blob["data"].get<std::string>()));
        }
    });
    return trace;
}

struct LostCase {
    const char* name;
    bool stored;            // the server stored the push whose answer never came
    bool writtenSince;      // the key was written again before the next pull
    QStringList requests;   // from the write that starts the lost push on
    QList<int> pushesStored;  // the pushes the server stored, by their blob counts
    std::string onServer;
};

const LostCase kLostCases[] = {
    {"stored: taken as the answer would have said, not sent again", true, false,
     {"pull", "push k=[1]", "pull own", "pull"}, {1}, "[1]"},
    {"stored, then written again: only the new text goes, merged from the one stored", true, true,
     {"pull", "push k=[1]", "pull own", "push k=[1,2]", "pull"}, {1, 1}, "[1,2]"},
    {"not stored: the pull shows the server lacks it, and it goes again", false, false,
     {"pull", "push k=[1]", "pull own", "push k=[1]", "pull"}, {1}, "[1]"},
};

class UnansweredPush : public SyncTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnansweredPush, IsSentAgainOnlyWhenAPullShowsTheServerLacksIt) {
    const LostCase& c = kLostCases[GetParam()];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pull(a));
    // The server gives up on its answer (or on the whole request) after the push went out whole.
    a.sync().client().setTimeouts({std::chrono::milliseconds(5000), std::chrono::milliseconds(5000), std::chrono::milliseconds(300)});
    standin::Fault fault;
    fault.pathPrefix = QStringLiteral("/api/sync/push");
    if (c.stored) {
        fault.delayMs = 1500;  // stored at once, answered after the client gave up
    } else {
        fault.dropConnection = true;
        fault.count = 5;  // Qt sends a request again once when its connection closes unanswered
    }
    standin->scriptFault(fault);
    const auto trace = traceSyncRequests(a.sync());

    write(a, "k", "[1]");
    EXPECT_TRUE(a.sync().lastPushFailed());
    EXPECT_TRUE(isPending(a, "k"));
    standin->clearFaults();
    a.sync().client().setTimeouts({std::chrono::milliseconds(5000), std::chrono::milliseconds(5000), std::chrono::milliseconds(5000)});

    if (c.writtenSince) {
        write(a, "k", "[1,2]");  // its push pulls first
    } else {
        ASSERT_TRUE(pull(a));  // a timed pull and its flush
    }
    ASSERT_TRUE(pull(a));
    EXPECT_EQ(*trace, c.requests);
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace), c.pushesStored);
    EXPECT_EQ(onServer("k"), std::optional<std::string>(c.onServer));
    EXPECT_FALSE(isPending(a, "k"));
    EXPECT_EQ(a.outbox().base("kavlo", "k"), std::optional<std::string>(c.onServer));
    EXPECT_FALSE(a.sync().lastPushFailed());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnansweredPush, ::testing::Range(0, 3));

// A pull made while the push waited for its answer met its text on the server: when the answer
// never comes, the push counts as taken without another pull. Only a server that answers a device's
// own texts in every pull shows it one unasked (the stand-in leaves them out unless asked).
class UnansweredPushOnAServerAnsweringEverything : public SyncTest {
protected:
    standin::SyncOptions serverOptions() const override { return {.lastWriteWins = true}; }
};

TEST_F(UnansweredPushOnAServerAnsweringEverything, APullThatMetItTakesIt) {
    ASSERT_TRUE(pull(a));
    a.sync().client().setTimeouts({std::chrono::milliseconds(5000), std::chrono::milliseconds(5000), std::chrono::milliseconds(1000)});
    standin::Fault slow;
    slow.pathPrefix = QStringLiteral("/api/sync/push");
    slow.delayMs = 3000;
    standin->scriptFault(slow);
    const auto trace = traceSyncRequests(a.sync());

    a.clock.advanceMs(1000);
    a.db().setString(QStringLiteral("k"), "[1]");
    ASSERT_TRUE(waitUntil([this] { return onServer("k").has_value(); }));
    EXPECT_TRUE(await(a.sync().pullAndMerge()).value_or(false));  // while the push waits
    settle();
    EXPECT_FALSE(isPending(a, "k"));
    EXPECT_EQ(a.outbox().base("kavlo", "k"), std::optional<std::string>("[1]"));
    write(a, "j", "[2]");
    EXPECT_EQ(*trace, (QStringList{"pull", "push k=[1]", "pull", "pull", "push j=[2]"}));
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace), (QList<int>{1, 1}));
}

// ---- A push's wait for its answer follows its body ------------------------------------------------

TEST(PushTimeouts, TheWaitForTheAnswerGrowsWithTheBodyAtASlowUplink) {
    const HttpTimeouts base{std::chrono::milliseconds(10000), std::chrono::milliseconds(30000), std::chrono::milliseconds(30000)};
    struct Case {
        qint64 bytes;
        std::chrono::milliseconds receive;
    };
    const Case cases[] = {
        {0, std::chrono::milliseconds(30000)},
        {1024, std::chrono::milliseconds(30003)},
        {256 * 1024, std::chrono::milliseconds(31000)},
        {150LL * 1024 * 1024, std::chrono::milliseconds(30000 + 600000)},  // a busy shop's sales: 10 min more
        {450LL * 1024 * 1024, std::chrono::milliseconds(30000 + 1800000)},
    };
    for (const Case& c : cases) {
        const HttpTimeouts limits = ServerSyncService::pushTimeouts(base, c.bytes);
        EXPECT_EQ(limits.receive, c.receive) << c.bytes;
        EXPECT_EQ(limits.connect, base.connect);
        EXPECT_EQ(limits.send, base.send);
    }
}

// A push slower to answer than the client's own limit is waited for when its body is big enough to
// need that time; the same wait for a small body is given up.
TEST_F(SyncTest, ABigPushIsWaitedForLongerThanTheClientsLimit) {
    struct Case {
        const char* name;
        std::size_t bytes;
        bool taken;
    };
    const Case cases[] = {
        {"a small body: the client's limit", 10, false},
        {"1 MB: 4 s more", std::size_t{1} << 20, true},
    };
    ASSERT_TRUE(pull(a));
    a.sync().client().setTimeouts({std::chrono::milliseconds(5000), std::chrono::milliseconds(5000), std::chrono::milliseconds(400)});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::Fault slow;
        slow.pathPrefix = QStringLiteral("/api/sync/push");
        slow.delayMs = 1500;
        standin->scriptFault(slow);
        const QString key = QStringLiteral("k%1").arg(++n);
        write(a, key, "[\"" + std::string(c.bytes, 'x') + "\"]");
        EXPECT_EQ(a.sync().lastPushFailed(), !c.taken);
        EXPECT_EQ(isPending(a, key), !c.taken);
        standin->clearFaults();
    }
}

}  // namespace
}  // namespace kavlo_test
