// The device link, the linked devices, eviction and the whole-book pushes.

#include "models/app_state.h"
#include "account/sync_session_guard.h"
#include "sync_fixture.h"
#include "utils/app_config.h"

namespace kavlo_test {
namespace {

const QString kSales = QStringLiteral("kavlo_sales");

// An await that yields no value counts as failed, so a lost answer cannot pass where ok or evicted
// is expected; where failed is expected, the two look alike.
LinkOutcome link(Device& d, bool claim) { return await(d.sync().linkDevice(claim)).value_or(LinkOutcome::failed); }

TEST_F(SyncTest, LinkOutcomesAgainstTheStandIn) {
    EXPECT_EQ(link(a, false), LinkOutcome::evicted) << "a device new to the workspace is not confirmed without a claim";
    EXPECT_FALSE(a.sync().wasWorkspaceMember());
    EXPECT_EQ(link(a, true), LinkOutcome::ok);
    EXPECT_TRUE(a.sync().wasWorkspaceMember());
    EXPECT_EQ(link(a, false), LinkOutcome::ok);
    standin::sync::evictDevice(*standin, workspace, a.id);
    EXPECT_EQ(link(a, false), LinkOutcome::evicted);
    ASSERT_TRUE(signIn(a));
    EXPECT_EQ(link(a, true), LinkOutcome::ok) << "a claim after a new sign-in enrols the device again";
}

// The status alone does not settle the outcome. Three rows answer 403: the evicted flag gives
// evicted, while the message "forbidden" and the bare array give failed. Even a 200 is ok only
// when success is the boolean true, not the text "true".
TEST_F(SyncTest, LinkReadsRefusalsByTheirBody) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        LinkOutcome expected;
    };
    const Case cases[] = {
        {"success", 200, R"({"success":true})", LinkOutcome::ok},
        {"success false", 200, R"({"success":false})", LinkOutcome::failed},
        {"success as text", 200, R"({"success":"true"})", LinkOutcome::failed},
        {"evicted flag", 403, R"({"evicted":true})", LinkOutcome::evicted},
        {"evicted message", 410, R"({"message":"device_evicted"})", LinkOutcome::evicted},
        {"other message", 403, R"({"message":"forbidden"})", LinkOutcome::failed},
        {"body not an object", 403, R"(["device_evicted"])", LinkOutcome::failed},
        {"server error", 500, "oops", LinkOutcome::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case ends with the device a member. Without this removal, a later case that
        // expects no membership could be reading what an earlier one left.
        a.prefs.remove("ws_member");
        scriptReply(c.status, c.body, 1, QStringLiteral("/api/sync/link"));
        EXPECT_EQ(link(a, true), c.expected);
        EXPECT_EQ(a.sync().wasWorkspaceMember(), c.expected == LinkOutcome::ok);
    }
    EXPECT_EQ(linkOutcomeText(LinkOutcome::evicted), QStringLiteral("LinkOutcome.evicted"));
}

TEST_F(SyncTest, NothingIsSentWhileTheIdentityIsUnset) {
    write(a, "k", "[1]");
    a.sync().resetForLogout();
    const int before = standin->requestCount();
    EXPECT_FALSE(a.sync().isReady());
    EXPECT_EQ(link(a, true), LinkOutcome::failed);
    // The fallback is the opposite of what is expected, here and in the similar checks, so an
    // await that brings no result fails the test instead of passing as a refusal.
    EXPECT_FALSE(await(a.sync().pullAndMerge()).value_or(true));
    EXPECT_FALSE(await(a.sync().pushWholeBooks()).value_or(true));
    EXPECT_FALSE(await(a.sync().pushOneNow("x", "2024-03-05T14:07:09.120")).value_or(true));
    // These two report no success or failure; they still have to finish without an identity, or
    // whoever awaits them would hang.
    EXPECT_TRUE(awaitDone(a.sync().initialPushWhenNeeded()));
    EXPECT_TRUE(awaitDone(a.sync().flushPending()));
    EXPECT_TRUE(await(a.sync().fetchLinkedDevices())->at("devices").empty());
    EXPECT_FALSE(await(a.sync().unlinkDevice("device-B")).value_or(true));
    EXPECT_EQ(standin->requestCount(), before);
    EXPECT_FALSE(a.prefs.contains("ws_member"));
    // The flag stays unset because nothing was pushed; setting it here would make the next sign-in
    // skip its initial push.
    EXPECT_FALSE(a.prefs.contains("server_initial_push_done"));
}

TEST_F(SyncTest, DevicesAreListedAndOneRemovesAnother) {
    ASSERT_EQ(link(a, true), LinkOutcome::ok);
    ASSERT_EQ(link(b, true), LinkOutcome::ok);
    const Json listed = *await(a.sync().fetchLinkedDevices());
    ASSERT_EQ(listed["devices"].size(), 2u);
    EXPECT_EQ(listed["devices"][0]["device_id"], "device-A");
    EXPECT_EQ(listed["devices"][0]["platform"], "desktop");
    EXPECT_EQ(listed["devices"][0]["device_name"].get<std::string>(), a.sync().deviceLabel().toStdString());

    EXPECT_TRUE(await(a.sync().unlinkDevice("device-B")).value_or(false));
    EXPECT_EQ(standin::sync::linkedDevices(*standin, workspace), QStringList{"device-A"});
    EXPECT_EQ(link(b, false), LinkOutcome::evicted);
    EXPECT_FALSE(await(b.sync().pullAndMerge()).value_or(true)) << "a removed device no longer syncs";
    EXPECT_FALSE(await(a.sync().unlinkDevice("device-unknown")).value_or(true));

    // A successful reply without a device list still has to give an object with an empty "devices"
    // array, or at("devices") would throw.
    scriptReply(200, R"({"success":true})", 1, QStringLiteral("/api/sync/devices"));
    EXPECT_TRUE(await(a.sync().fetchLinkedDevices())->at("devices").empty());
    // Unlike link, which needs success to be true in the body, unlink goes by the 200 alone.
    scriptReply(200, "not json", 1, QStringLiteral("/api/sync/unlink"));
    EXPECT_TRUE(await(a.sync().unlinkDevice("device-A")).value_or(false)) << "the body is not read";
}

TEST_F(SyncTest, TheStandInRefusesOtherWorkspacesAndStaffLinks) {
    // Only the identity changes; the sign-in is still the one for the fixture's workspace. The
    // link is therefore expected to be failed and not evicted, since an evicted answer can lead to
    // a wipe.
    a.sync().setIdentity(QStringLiteral("KVL-FFFF-0000"), a.id);
    EXPECT_FALSE(await(a.sync().pullAndMerge()).value_or(true));
    EXPECT_EQ(link(a, true), LinkOutcome::failed);
    a.sync().setIdentity(workspace, a.id);

    standin::account::addStaffPassword(*standin, workspace, "pw-1");
    ASSERT_TRUE(*await(a.api().staffLogin("device-S", "pw-1", workspace)));
    // The identity has to name the device that staffLogin was called with, device-S, so that the
    // link is refused for the staff grant and not for a device that does not match.
    a.sync().setIdentity(workspace, QStringLiteral("device-S"));  // the staff member's own device
    EXPECT_EQ(link(a, true), LinkOutcome::failed) << "a staff grant syncs but never links";
    EXPECT_TRUE(await(a.sync().pullAndMerge()).value_or(false));
}

// ---- Eviction -----------------------------------------------------------------------------------

class EvictionTest : public SyncTest {
public:
    // The base comes first because the state is built over device A's prefs and clock. The state
    // is set to logged in so that an eviction has a session to end; without one,
    // forceLogoutEvicted does nothing.
    void SetUp() override {
        SyncTest::SetUp();
        config = std::make_unique<AppConfig>();
        state = std::make_unique<AppState>(a.prefs, *config, a.clock);
        state->loadPreferences();
        state->setLoggedIn(true);
    }
    void TearDown() override {
        // The state goes before the base tears down, as it was given A's prefs and clock.
        state.reset();
        SyncTest::TearDown();
    }

    // True only when all three databases export nothing, no key is pending and the sales list has
    // no base left. Bases of other keys are not looked at.
    bool everythingWiped() {
        for (const char* name : {"kavlo", "personal", "institution"})
            if (!a.store().byName(name).exportAll().empty()) return false;
        return a.outbox().pending().empty() && !a.outbox().base("kavlo", kSales);
    }

    // Declared before the state so that it is destroyed after it: the state is constructed with a
    // reference to this object.
    std::unique_ptr<AppConfig> config;
    std::unique_ptr<AppState> state;
};

TEST_F(EvictionTest, AMemberThatWasRemovedIsWipedAndSignedOutAtStartUp) {
    ASSERT_EQ(link(a, true), LinkOutcome::ok);
    ASSERT_TRUE(pull(a));
    addRecord(a, kSales, "a1");
    write(a, "inst_documents", "[{\"id\":\"d1\"}]", "institution");
    a.sync().setPulledOnce(false);
    write(a, "kavlo_customers", "[{\"id\":\"unsent\"}]");  // still pending: lost with the wipe
    standin::sync::evictDevice(*standin, workspace, a.id);

    // The outcome is the same as for a device new to the workspace; what differs is the membership
    // recorded earlier. A former member is wiped and signed out, a newcomer goes on to claim.
    EXPECT_EQ(await(linkAtStartUp(a.sync(), *state)), std::optional<LinkOutcome>(LinkOutcome::evicted));
    EXPECT_FALSE(a.sync().isReady());
    EXPECT_FALSE(a.sync().pulledOnce());
    EXPECT_TRUE(everythingWiped());
    EXPECT_FALSE(a.prefs.contains("ws_member"));
    EXPECT_FALSE(a.prefs.contains("lastServerSyncAt"));
    EXPECT_EQ(a.prefs.getBool("evicted_notice"), std::optional<bool>(true));
    EXPECT_FALSE(state->isLoggedIn());
    // What the server held stays there for the workspace's other devices.
    EXPECT_TRUE(onServer(kSales));
}

TEST_F(EvictionTest, ADeviceNewToTheWorkspaceClaimsItsPlaceAndPushesItsBooks) {
    write(a, kSales, "[{\"id\":\"s1\"}]");
    write(a, "empty", "[]");
    write(a, "profile", "{\"name\":\"x\"}", "personal");
    // This is the precondition that separates the case from the one above: without a recorded
    // membership, evicted means "not enrolled yet" and the books must stay.
    ASSERT_FALSE(a.sync().wasWorkspaceMember());
    EXPECT_EQ(await(linkAtStartUp(a.sync(), *state)), std::optional<LinkOutcome>(LinkOutcome::evicted));
    // The returned outcome is that of the unclaimed link; the claim and the push have to be
    // settled before the checks below.
    settle();
    EXPECT_TRUE(state->isLoggedIn());
    EXPECT_TRUE(a.sync().wasWorkspaceMember());
    EXPECT_EQ(standin::sync::linkedDevices(*standin, workspace), QStringList{"device-A"});
    // One request after the pull: the books and the list emptied here, which the server now knows.
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace), QList<int>{3});
    EXPECT_EQ(onServer("profile", "personal"), std::optional<std::string>("{\"name\":\"x\"}"));
    EXPECT_EQ(onServer("empty"), std::optional<std::string>("[]"));
    EXPECT_TRUE(pendingOn(a).empty());
    EXPECT_EQ(a.prefs.getBool("server_initial_push_done"), std::optional<bool>(true));

    // Once per sign-in: a second start sends nothing.
    EXPECT_TRUE(awaitDone(a.sync().initialPushWhenNeeded()));
    // A second push would add an entry to this list, so one single 3 proves that nothing more was
    // sent.
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace), QList<int>{3});
}

TEST_F(EvictionTest, AnEvictionIsActedOnAtTheFirstAnswerThatSaysSoWithTheNoticeThatFits) {
    struct Case {
        const char* name;
        std::function<void(EvictionTest&)> evict;  // then A pulls or pushes
        bool removedByOwner;
    };
    const std::vector<Case> cases = {
        {"the owner removed A; its pull is refused",
         [](EvictionTest& t) {
             standin::sync::evictDevice(*t.standin, workspace, t.a.id);
             EXPECT_FALSE(await(t.a.sync().pullAndMerge()).value_or(true));
         },
         true},
        {"another device took A's place; its push is refused",
         [](EvictionTest& t) {
             t.scriptReply(403, R"({"success":false,"evicted":true,"message":"device_evicted"})", 1, QStringLiteral("/api/sync/push"));
             t.appendRow(t.a, kSales, Json{{"id", "a2"}});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An eviction signs the device out and clears its identity, so each case signs in, sets
        // the identity and claims again before it has books to lose.
        ASSERT_TRUE(signIn(a));
        a.sync().setIdentity(workspace, a.id);
        ASSERT_EQ(link(a, true), LinkOutcome::ok);
        state->setLoggedIn(true);
        ASSERT_TRUE(pull(a));
        addRecord(a, kSales, "a1");
        // The watcher has to be in place before the refusal arrives, since nothing here calls
        // linkAtStartUp to notice it later.
        watchEviction(a.sync(), *state);
        c.evict(*this);
        EXPECT_TRUE(kavlo_test::waitUntil([&] { return !state->isLoggedIn(); })) << "not at the next start: now";
        settle();
        EXPECT_TRUE(everythingWiped());
        EXPECT_EQ(a.prefs.getBool("evicted_notice"), std::optional<bool>(true));
        EXPECT_EQ(a.prefs.getBool("evicted_removed").value_or(false), c.removedByOwner);
        // Removed so that the next case cannot pass on this case's notice. evicted_removed is left
        // in place, so the second case also shows that the first one's true does not carry over.
        a.prefs.remove("evicted_notice");
    }
}

TEST_F(EvictionTest, NoOneSignedInMeansNothingIsWiped) {
    write(a, kSales, "[{\"id\":\"s1\"}]");
    state->setLoggedIn(false);
    EXPECT_FALSE(forceLogoutEvicted(a.sync(), *state));
    EXPECT_EQ(textOn(a, kSales), std::optional<std::string>("[{\"id\":\"s1\"}]"));
    EXPECT_TRUE(a.sync().isReady());
    EXPECT_FALSE(a.prefs.contains("evicted_notice"));
}

// ---- Whole-book pushes --------------------------------------------------------------------------

TEST_F(SyncTest, TheFullPushFailsWhenTheServerRefusesABlob) {
    ASSERT_TRUE(pull(a));
    a.sync().setPulledOnce(false);  // keep the writes in the outbox
    write(a, kSales, "[{\"id\":\"s1\"}]");
    write(a, "kavlo_customers", "[{\"id\":\"c1\"}]");
    a.sync().setPulledOnce(true);
    standin::sync::rejectBlob(*standin, workspace, "kavlo", kSales);

    // One refused blob makes the whole push report false, yet the other is stored and leaves the
    // outbox: customers reach the server, sales stay pending, and the blob count is 1.
    EXPECT_FALSE(await(a.sync().pushWholeBooks()).value_or(true));
    EXPECT_EQ(a.sync().rejectedKeys(), QSet<QString>{"kavlo/kavlo_sales"});
    EXPECT_TRUE(isPending(a, kSales));
    EXPECT_FALSE(isPending(a, "kavlo_customers"));
    EXPECT_EQ(onServer("kavlo_customers"), std::optional<std::string>("[{\"id\":\"c1\"}]"));
    EXPECT_EQ(standin::sync::blobCount(*standin, workspace), 1);
}

TEST_F(SyncTest, InitialPushWithNothingStoredOnlySetsItsFlag) {
    EXPECT_TRUE(awaitDone(a.sync().initialPushWhenNeeded()));
    EXPECT_EQ(a.prefs.getBool("server_initial_push_done"), std::optional<bool>(true));
    EXPECT_TRUE(standin::sync::pushSizes(*standin, workspace).isEmpty());
}

TEST_F(SyncTest, AFailedInitialPushIsRepeatedAtTheNextStart) {
    write(a, kSales, "[{\"id\":\"s1\"}]");
    scriptReply(500, "{}", 1, QStringLiteral("/api/sync/push"));
    EXPECT_TRUE(awaitDone(a.sync().initialPushWhenNeeded()));
    // The awaited call finishes in the same way after a 500, so the missing flag is the only sign
    // that the push is still owed. The scripted reply serves one request, and the second attempt
    // gets through.
    EXPECT_FALSE(a.prefs.contains("server_initial_push_done"));
    EXPECT_TRUE(awaitDone(a.sync().initialPushWhenNeeded()));
    EXPECT_EQ(a.prefs.getBool("server_initial_push_done"), std::optional<bool>(true));
    EXPECT_FALSE(isPending(a, kSales));
}

TEST_F(SyncTest, TheProfilePicturePushDoesNotWaitForAPull) {
    EXPECT_TRUE(await(a.sync().pushOneNow("data:image/png;base64,AA==", "2024-03-05T14:07:09.120")).value_or(false));
    EXPECT_EQ(onServer("kavlo_profile_avatar"), std::optional<std::string>("data:image/png;base64,AA=="));
    EXPECT_EQ(a.outbox().base("kavlo", "kavlo_profile_avatar"), std::optional<std::string>("data:image/png;base64,AA=="));
    standin::sync::rejectBlob(*standin, workspace, "kavlo", "kavlo_profile_avatar");
    // The stamp is one second later than the first push's, 14:07:10.120 against 14:07:09.120, so
    // the refusal comes from the rejected key and not from an older date.
    EXPECT_FALSE(await(a.sync().pushOneNow("other", "2024-03-05T14:07:10.120")).value_or(true));
}

// ---- Migration of installations without an outbox ----------------------------------------------

TEST_F(SyncTest, TheOneTimeMigrationMarksRowsWrittenAfterTheLastPull) {
    a.store().mainDb().setString("before", "[1]");  // 14:07:09.120
    a.clock.advanceMs(60'000);
    a.store().named("institution").setString("after", "[2]");  // 14:08:09.120
    // Cleared after the writes, which would otherwise leave their own pending marks and hide what
    // the migration finds.
    a.outbox().clear();
    // 14:07:30 lies between the two writes: "before" at 14:07:09.120 is older and counts as
    // synced, "after" at 14:08:09.120 is newer and becomes pending.
    a.prefs.setString("lastServerSyncAt", timetext::utcIso(*timetext::parseIso("2024-03-05T14:07:30.000")));
    a.sync().setPulledOnce(false);
    scriptReply(500, "{}", 1, QStringLiteral("/api/sync/pull"));  // the migration runs before the request
    EXPECT_FALSE(await(a.sync().pullAndMerge()).value_or(true));
    EXPECT_EQ(a.outbox().pending(), (std::vector<SyncOutbox::PendingKey>{{"institution", "after"}}));
    EXPECT_TRUE(a.outbox().meta());
    // Once the outbox has its mark, the migration does not run again.
    a.clock.advanceMs(60'000);
    a.store().mainDb().setString("later", "[3]");
    // Takes away the pending mark of the write itself. Stamped 14:09:09.120, after the last sync,
    // "later" would be marked again if the migration ran twice, so its absence below proves that
    // it did not.
    a.outbox().markSynced("kavlo", "later", "[3]");
    a.sync().setPulledOnce(false);
    scriptReply(500, "{}", 1, QStringLiteral("/api/sync/pull"));
    EXPECT_FALSE(await(a.sync().pullAndMerge()).value_or(true));
    EXPECT_EQ(a.outbox().pending(), (std::vector<SyncOutbox::PendingKey>{{"institution", "after"}}));
}

}  // namespace
}  // namespace kavlo_test
