// What every push of a device does the same way, whichever sends it (the push of changes, the
// flush, the whole-book push, the profile picture's push): a change refused for its base is pulled,
// merged and sent again within the push, the full pull and the push without a base come when the
// same base is refused again and again, a push cut short keeps the rest pending for the next one,
// and one push request of a device is on its way at a time.

#include "sync_fixture.h"

#include <algorithm>

namespace kavlo_test {
namespace {

const QString kAvatar = QStringLiteral("kavlo_profile_avatar");

// The sync requests of device A in their order, as the push loop's rounds show them: "pull" (or
// "pull everything" when it asks from the start), and for each push of "k" whether it names the
// base it was merged from.
std::shared_ptr<QStringList> traceRequests(ServerSyncService& sync) {
    auto trace = std::make_shared<QStringList>();
    sync.client().addRequestInterceptor([trace](HttpRequest& r) {
        if (r.path == QLatin1String("/pull")) {
            const bool everything = std::any_of(r.query.begin(), r.query.end(), [](const auto& item) {
                return item.first == QLatin1String("since") && item.second == QLatin1String(ServerSyncService::firstSince);
            });
            *trace << (everything ? QStringLiteral("pull everything") : QStringLiteral("pull"));
        } else if (r.path == QLatin1String("/push")) {
            const Json body = Json::parse(r.body.toStdString());
            for (const Json& blob : body["blobs"])
                if (blob["key"] == "k")
                    *trace << (blob.contains("base_sha256") ? QStringLiteral("push named") : QStringLiteral("push unnamed"));
        }
    });
    return trace;
}

struct BaseRefusalCase {
    const char* name;
    std::function<bool(SyncTest&)> push;  // sends the pending "k"; false when it reports a failure
    int refusals;                         // answers "base_changed" the server gives first
    QStringList requests;
    bool pendingAfter;
};

std::vector<BaseRefusalCase> baseRefusalCases() {
    const auto changes = [](SyncTest& t) {
        t.write(t.a, "k", "[2]");  // its push of changes goes at once
        return true;
    };
    const auto flush = [](SyncTest& t) {
        t.a.sync().setPulledOnce(false);  // the write waits for the flush
        t.write(t.a, "k", "[2]");
        t.a.sync().setPulledOnce(true);
        return awaitDone(t.a.sync().flushPending());
    };
    const auto wholeBooks = [](SyncTest& t) {
        t.a.sync().setPulledOnce(false);
        t.write(t.a, "k", "[2]");
        t.a.sync().setPulledOnce(true);
        return await(t.a.sync().pushWholeBooks()).value_or(false);
    };
    const QStringList threeNamed{"pull", "push named", "pull", "push named", "pull everything", "push named"};
    return {
        {"push of changes, taken at the third send", changes, 2, threeNamed, false},
        {"push of changes, refused at every send", changes, 4, threeNamed + QStringList{"pull", "push unnamed"}, true},
        {"flush, taken at the third send", flush, 2, threeNamed, false},
        {"flush, refused at every send", flush, 4, threeNamed + QStringList{"pull", "push unnamed"}, true},
        // The whole-book push starts with a pull of everything, and its flush follows that pull at once.
        {"whole-book push, taken at the third send", wholeBooks, 2,
         {"pull everything", "push named", "pull", "push named", "pull everything", "push named"}, false},
        // Its second flush sends the key once more, named again: the base was refused only once
        // since the push that named none.
        {"whole-book push, refused at every send of its first flush", wholeBooks, 4,
         {"pull everything", "push named", "pull", "push named", "pull everything", "push named", "pull", "push unnamed",
          "push named"},
         false},
    };
}

class RefusedForItsBase : public SyncTest, public ::testing::WithParamInterface<int> {};

TEST_P(RefusedForItsBase, IsPulledAndSentAgainByTheSamePushThenWithoutItsBase) {
    const BaseRefusalCase c = baseRefusalCases()[GetParam()];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pull(a));
    write(a, "k", "[1]");
    ASSERT_FALSE(isPending(a, "k"));
    ASSERT_TRUE(a.outbox().base("kavlo", "k"));

    const auto trace = traceRequests(a.sync());
    const QByteArray refused(
        R"({"success":true,"base_checked":true,"rejected":[{"db_name":"kavlo","key":"k","reason":"base_changed"}]})");
    scriptReply(200, refused, c.refusals, QStringLiteral("/api/sync/push"));

    EXPECT_TRUE(c.push(*this));
    settle();
    EXPECT_EQ(*trace, c.requests);
    EXPECT_EQ(isPending(a, "k"), c.pendingAfter);
    EXPECT_EQ(onServer("k"), std::optional<std::string>(c.pendingAfter ? "[1]" : "[2]"));
    // A refusal for a base is no refusal to report, nor a failed push.
    EXPECT_TRUE(a.sync().rejectedKeys().isEmpty());
    EXPECT_FALSE(a.sync().lastPushFailed());

    // The next sync takes what is left.
    standin->clearFaults();
    ASSERT_TRUE(pull(a));
    EXPECT_FALSE(isPending(a, "k"));
    EXPECT_EQ(onServer("k"), std::optional<std::string>("[2]"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedForItsBase, ::testing::Range(0, 6));

// ---- A whole-book push cut short ----------------------------------------------------------------

struct CutShortCase {
    const char* name;
    bool serverStoredIt;  // the second request reached the server and was stored, but its answer is lost
    QList<int> storedFirst;
};

class WholeBooksCutShort : public SyncTest, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(WholeBooksCutShort, KeepsTheRestPendingAndTheNextInitialPushSendsOnlyThat) {
    const CutShortCase& c = GetParam();
    // 85 keys of books never pushed: three requests of 40, 40 and 5.
    for (int i = 0; i < 85; ++i) {
        a.clock.advanceMs(10);
        a.store().mainDb().setString(QStringLiteral("key_%1").arg(i, 2, 10, QLatin1Char('0')), "[" + std::to_string(i) + "]");
    }
    int pushes = 0;
    int firstKeySent = 0;
    a.sync().client().addRequestInterceptor([&](HttpRequest& r) {
        if (r.path != QLatin1String("/push")) return;
        const Json body = Json::parse(r.body.toStdString());
        for (const Json& blob : body["blobs"])
            if (blob["key"] == "key_00") ++firstKeySent;
        if (++pushes == 2 && !c.serverStoredIt) r.path = QStringLiteral("/push-refused");
    });
    a.sync().client().addResponseInterceptor([&](const HttpRequest& r, HttpResponse& response) {
        if (r.path == QLatin1String("/push") && pushes == 2 && c.serverStoredIt) response.body = "<html>gateway</html>";
    });

    EXPECT_TRUE(awaitDone(a.sync().initialPushWhenNeeded()));
    settle();
    EXPECT_FALSE(a.prefs.contains(ServerSyncService::initialPushDoneKey));
    EXPECT_TRUE(a.sync().lastPushFailed());
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace), c.storedFirst);
    const auto left = pendingOn(a);
    ASSERT_EQ(left.size(), 45u);
    EXPECT_EQ(left.front().key, QStringLiteral("key_40")) << "the first request's keys were taken";

    // The next start sends what is left, and only that: texts the server stored without a readable
    // answer come back with its pull of everything and are not sent again.
    EXPECT_TRUE(awaitDone(a.sync().initialPushWhenNeeded()));
    settle();
    EXPECT_EQ(a.prefs.getBool(ServerSyncService::initialPushDoneKey), std::optional<bool>(true));
    EXPECT_TRUE(pendingOn(a).empty());
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace), (QList<int>{40, 40, 5}));
    EXPECT_EQ(firstKeySent, 1);
    EXPECT_EQ(onServer("key_84"), std::optional<std::string>("[84]"));
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeBooksCutShort,
                         ::testing::Values(CutShortCase{"refused", false, {40}},
                                           CutShortCase{"stored_but_answered_with_a_malformed_body", true, {40, 40}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The profile picture's push is a push like the others ----------------------------------------

TEST_F(SyncTest, TheProfilePicturePushWaitsForThePushOnItsWay) {
    ASSERT_TRUE(pull(a));
    standin::Fault slow;
    slow.pathPrefix = QStringLiteral("/api/sync/push");
    slow.delayMs = 200;
    standin->scriptFault(slow);
    int onTheWay = 0;
    int most = 0;
    std::optional<QCoro::Task<bool>> picture;
    a.sync().client().addRequestInterceptor([&](HttpRequest& r) {
        if (r.path != QLatin1String("/push")) return;
        most = std::max(most, ++onTheWay);
        // Asked for while the push of a change is on its way.
        if (!picture) picture.emplace(a.sync().pushOneNow("pic", "2024-03-05T14:07:09.120"));
    });
    const auto answered = [&](const HttpRequest& r, HttpResponse&) {
        if (r.path == QLatin1String("/push")) --onTheWay;
    };
    a.sync().client().addResponseInterceptor(answered);
    a.sync().client().addErrorInterceptor(answered);

    write(a, "k", "[1]");
    ASSERT_TRUE(picture.has_value());
    EXPECT_TRUE(await(std::move(*picture)).value_or(false));
    settle();
    EXPECT_EQ(most, 1) << "two push requests of one device were on their way at once";
    EXPECT_EQ(onServer("k"), std::optional<std::string>("[1]"));
    EXPECT_EQ(onServer(kAvatar), std::optional<std::string>("pic"));
}

TEST_F(SyncTest, TheProfilePicturePushTakesItsAnswerAsEveryPush) {
    std::vector<EvictionCause> evicted;
    a.sync().setEvictionHandler([&evicted](EvictionCause cause) { evicted.push_back(cause); });
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool tooLarge;
        std::optional<EvictionCause> eviction;
    };
    const std::vector<Case> cases = {
        {"server error", 500, R"({"success":false})", false, std::nullopt},
        {"the owner removed the device", 403, R"({"success":false,"evicted":true,"reason":"removed"})", false,
         EvictionCause::removed},
        // Named too large until a push of the key is taken.
        {"refused for its size", 413, R"({"success":false,"code":"request_too_large"})", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        evicted.clear();
        scriptReply(c.status, c.body, 1, QStringLiteral("/api/sync/push"));
        EXPECT_FALSE(await(a.sync().pushOneNow("pic", "2024-03-05T14:07:09.120")).value_or(true));
        settle();
        EXPECT_TRUE(a.sync().lastPushFailed());
        EXPECT_EQ(a.sync().tooLargeKeys().contains(QStringLiteral("kavlo/") + kAvatar), c.tooLarge);
        if (c.eviction) {
            EXPECT_TRUE(waitUntil([&] { return !evicted.empty(); }));
            EXPECT_EQ(evicted, std::vector<EvictionCause>{*c.eviction});
            EXPECT_EQ(a.sync().lastEvictionCause(), *c.eviction);
        } else {
            processEventsFor(std::chrono::milliseconds(20));
            EXPECT_TRUE(evicted.empty());
        }
        EXPECT_FALSE(a.outbox().base("kavlo", kAvatar));
        standin->clearFaults();
    }

    // Taken: the marks of the refusals go.
    EXPECT_TRUE(await(a.sync().pushOneNow("pic", "2024-03-05T14:07:09.120")).value_or(false));
    EXPECT_FALSE(a.sync().lastPushFailed());
    EXPECT_TRUE(a.sync().tooLargeKeys().isEmpty());
    EXPECT_EQ(a.outbox().base("kavlo", kAvatar), std::optional<std::string>("pic"));
    a.sync().setEvictionHandler({});
}

}  // namespace
}  // namespace kavlo_test
