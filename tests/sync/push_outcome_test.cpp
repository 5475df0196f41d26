// What counts as an accepted push: only an answer in which the sync server says it took the blobs.
// Anything else leaves the key pending with the base it had, for the next flush to send again.

#include "sync_fixture.h"

namespace kavlo_test {
namespace {

struct RefusedPushCase {
    const char* name;
    std::function<void(SyncTest&)> push;  // sends the pending key "k" one way or another
};

std::vector<RefusedPushCase> refusedPushCases() {
    return {
        {"single push after the write", [](SyncTest&) {}},
        {"flush", [](SyncTest& t) { EXPECT_TRUE(awaitDone(t.a.sync().flushPending())); }},
        {"whole-book push",
         [](SyncTest& t) { EXPECT_FALSE(await(t.a.sync().pushWholeBooks()).value_or(true)); }},
        {"initial push",
         [](SyncTest& t) {
             EXPECT_TRUE(awaitDone(t.a.sync().initialPushWhenNeeded()));
             EXPECT_FALSE(t.a.prefs.getBool(ServerSyncService::initialPushDoneKey).value_or(false));
         }},
    };
}

class RefusedPush : public SyncTest, public ::testing::WithParamInterface<int> {};

TEST_P(RefusedPush, ASuccessStatusWithSuccessFalseKeepsTheKeyPendingWithItsBase) {
    const RefusedPushCase c = refusedPushCases()[GetParam()];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pull(a));
    write(a, "k", "[1]");
    ASSERT_FALSE(isPending(a, "k"));

    for (const QByteArray& body : {QByteArray(R"({"success":false,"rejected":[]})"), QByteArray(R"({"rejected":[]})")}) {
        SCOPED_TRACE(body.toStdString());
        scriptReply(200, body, 1000, QStringLiteral("/api/sync/push"));
        write(a, "k", "[2]");
        c.push(*this);
        settle();
        EXPECT_TRUE(isPending(a, "k"));
        EXPECT_EQ(a.outbox().base("kavlo", "k"), std::optional<std::string>("[1]"));
        EXPECT_EQ(onServer("k"), std::optional<std::string>("[1]"));
        standin->clearFaults();
    }

    // Taken at last by the flush after the next pull.
    ASSERT_TRUE(pull(a));
    EXPECT_FALSE(isPending(a, "k"));
    EXPECT_EQ(onServer("k"), std::optional<std::string>("[2]"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedPush, ::testing::Range(0, 4));

// A push refused because the server holds another text of the key than the one it names is no
// refusal to report: the key stays pending, and the flush pulls and sends it again.
TEST_F(SyncTest, APushRefusedForItsBaseIsSentAgainByTheSameFlush) {
    ASSERT_TRUE(pull(a));
    write(a, "k", "[1]");
    ASSERT_FALSE(isPending(a, "k"));
    ASSERT_TRUE(a.outbox().base("kavlo", "k"));
    const QByteArray stale(R"({"success":true,"base_checked":true,"rejected":[{"db_name":"kavlo","key":"k","reason":"base_changed"}]})");
    scriptReply(200, stale, 2, QStringLiteral("/api/sync/push"));
    a.sync().setPulledOnce(false);  // the write waits for the flush
    write(a, "k", "[2]");
    a.sync().setPulledOnce(true);
    EXPECT_TRUE(awaitDone(a.sync().flushPending()));
    settle();
    // Both refusals used up by the flush's own rounds; the third round was taken.
    EXPECT_FALSE(isPending(a, "k"));
    EXPECT_EQ(onServer("k"), std::optional<std::string>("[2]"));
    EXPECT_TRUE(a.sync().rejectedKeys().isEmpty());
    EXPECT_FALSE(a.sync().lastPushFailed());
}

TEST_F(SyncTest, TheProfilePicturePushAnsweredWithSuccessFalseFails) {
    scriptReply(200, R"({"success":false})", 1, QStringLiteral("/api/sync/push"));
    EXPECT_FALSE(await(a.sync().pushOneNow("pic", "2024-03-05T14:07:09.120")).value_or(true));
    EXPECT_FALSE(a.outbox().base("kavlo", "kavlo_profile_avatar"));
    EXPECT_FALSE(onServer("kavlo_profile_avatar"));
}

// What the last pushes left, as the home's sync entry reads it: a rejected key stays named until a
// push of it is taken; a push without an answer marks the failure until the next answered one.
struct PushTroubleCase {
    const char* name;
    std::function<void(SyncTest&)> push;  // sends the pending key "k"
};

std::vector<PushTroubleCase> pushTroubleCases() {
    return {
        {"single push after the write", [](SyncTest&) {}},
        {"flush", [](SyncTest& t) { EXPECT_TRUE(awaitDone(t.a.sync().flushPending())); }},
    };
}

class PushTrouble : public SyncTest, public ::testing::WithParamInterface<int> {};

TEST_P(PushTrouble, ARejectedKeyStaysNamedUntilTakenAndAFailedPushUntilTheNextAnswer) {
    const PushTroubleCase c = pushTroubleCases()[GetParam()];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pull(a));
    EXPECT_TRUE(a.sync().rejectedKeys().isEmpty());
    EXPECT_FALSE(a.sync().lastPushFailed());

    // Two answers: the single push after the write, then the flush of the flush case.
    scriptReply(200, R"({"success":true,"rejected":[{"db_name":"kavlo","key":"k"}]})", 2, QStringLiteral("/api/sync/push"));
    write(a, "k", "[1]");
    c.push(*this);
    settle();
    EXPECT_TRUE(isPending(a, "k"));
    EXPECT_EQ(a.sync().rejectedKeys(), QSet<QString>{QStringLiteral("kavlo/k")});
    EXPECT_FALSE(a.sync().lastPushFailed());
    standin->clearFaults();

    scriptReply(503, "{}", 2, QStringLiteral("/api/sync/push"));
    write(a, "k", "[2]");
    c.push(*this);
    settle();
    EXPECT_TRUE(a.sync().lastPushFailed());
    EXPECT_EQ(a.sync().rejectedKeys(), QSet<QString>{QStringLiteral("kavlo/k")}) << "no answer says nothing of the key";
    standin->clearFaults();

    // Taken at last by the flush after the next pull.
    ASSERT_TRUE(pull(a));
    EXPECT_FALSE(isPending(a, "k"));
    EXPECT_TRUE(a.sync().rejectedKeys().isEmpty());
    EXPECT_FALSE(a.sync().lastPushFailed());
}

INSTANTIATE_TEST_SUITE_P(Cases, PushTrouble, ::testing::Range(0, 2));

// A push the server refuses for its size (HTTP 413) names its key as too large, keeps it pending
// with its base, and the name goes once a push of it is taken.
class TooLargePush : public SyncTest, public ::testing::WithParamInterface<int> {};

TEST_P(TooLargePush, TheKeyIsNamedTooLargeAndStaysPendingUntilTaken) {
    const PushTroubleCase c = pushTroubleCases()[GetParam()];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pull(a));
    write(a, "k", "[1]");
    settle();
    scriptReply(413, R"({"success":false,"code":"request_too_large"})", 2, QStringLiteral("/api/sync/push"));
    write(a, "k", "[2]");
    c.push(*this);
    settle();
    EXPECT_TRUE(isPending(a, "k"));
    EXPECT_EQ(a.outbox().base("kavlo", "k"), std::optional<std::string>("[1]"));
    EXPECT_EQ(a.sync().tooLargeKeys(), QSet<QString>{QStringLiteral("kavlo/k")});
    EXPECT_TRUE(a.sync().lastPushFailed());
    standin->clearFaults();

    ASSERT_TRUE(pull(a));
    EXPECT_FALSE(isPending(a, "k"));
    EXPECT_TRUE(a.sync().tooLargeKeys().isEmpty());
    EXPECT_EQ(onServer("k"), std::optional<std::string>("[2]"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TooLargePush, ::testing::Range(0, 2));

TEST_F(SyncTest, TheLogoutForgetsWhatTheLastPushesLeft) {
    ASSERT_TRUE(pull(a));
    scriptReply(200, R"({"success":true,"rejected":[{"db_name":"kavlo","key":"k"}]})", 1, QStringLiteral("/api/sync/push"));
    write(a, "k", "[1]");
    settle();
    ASSERT_FALSE(a.sync().rejectedKeys().isEmpty());
    a.sync().resetForLogout();
    EXPECT_TRUE(a.sync().rejectedKeys().isEmpty());
    EXPECT_FALSE(a.sync().lastPushFailed());
}

}  // namespace
}  // namespace kavlo_test
