// The device link, the linked devices, eviction and the whole-book pushes.

#include "models/app_state.h"
#include "services/sync_session_guard.h"
#include "sync_fixture.h"
#include "utils/app_config.h"

namespace kavlo_test {
namespace {

const QString kSales = QStringLiteral("kavlo_sales");

LinkOutcome link(bool claim) { return await(ServerSyncService::linkDevice(claim)).value_or(LinkOutcome::failed); }

TEST_F(SyncTest, LinkOutcomesAgainstTheStandIn) {
    use(a);
    EXPECT_EQ(link(false), LinkOutcome::evicted) << "a device new to the workspace is not confirmed without a claim";
    EXPECT_FALSE(ServerSyncService::wasWorkspaceMember());
    EXPECT_EQ(link(true), LinkOutcome::ok);
    EXPECT_TRUE(ServerSyncService::wasWorkspaceMember());
    EXPECT_EQ(link(false), LinkOutcome::ok);
    standin::sync::evictDevice(*standin, workspace, a.id);
    EXPECT_EQ(link(false), LinkOutcome::evicted);
    ASSERT_TRUE(signIn(a));
    EXPECT_EQ(link(true), LinkOutcome::ok) << "a claim after a new sign-in enrols the device again";
}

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
        a.prefs.remove("ws_member");
        scriptReply(c.status, c.body, 1, QStringLiteral("/api/sync/link"));
        EXPECT_EQ(link(true), c.expected);
        EXPECT_EQ(ServerSyncService::wasWorkspaceMember(), c.expected == LinkOutcome::ok);
    }
    EXPECT_EQ(linkOutcomeText(LinkOutcome::evicted), QStringLiteral("LinkOutcome.evicted"));
}

TEST_F(SyncTest, NothingIsSentWhileTheIdentityIsUnset) {
    use(a);
    write(a, "k", "[1]");
    ServerSyncService::resetForLogout();
    const int before = standin->requestCount();
    EXPECT_FALSE(ServerSyncService::isReady());
    EXPECT_EQ(link(true), LinkOutcome::failed);
    EXPECT_FALSE(await(ServerSyncService::pullAndMerge()).value_or(true));
    EXPECT_FALSE(await(ServerSyncService::pushAllToServer(ServerSyncService::storeBlobsForPush())).value_or(true));
    EXPECT_FALSE(await(ServerSyncService::pushOneNow("x", "2024-03-05T14:07:09.120")).value_or(true));
    EXPECT_TRUE(awaitDone(ServerSyncService::initialPushIfNeeded(ServerSyncService::storeBlobsForPush())));
    EXPECT_TRUE(awaitDone(ServerSyncService::flushPending()));
    EXPECT_TRUE(await(ServerSyncService::fetchLinkedDevices())->at("devices").empty());
    EXPECT_FALSE(await(ServerSyncService::unlinkDevice("device-B")).value_or(true));
    EXPECT_EQ(standin->requestCount(), before);
    EXPECT_FALSE(a.prefs.contains("ws_member"));
    EXPECT_FALSE(a.prefs.contains("server_initial_push_done"));
}

TEST_F(SyncTest, DevicesAreListedAndOneRemovesAnother) {
    use(a);
    ASSERT_EQ(link(true), LinkOutcome::ok);
    use(b);
    ASSERT_EQ(link(true), LinkOutcome::ok);
    use(a);
    const Json listed = *await(ServerSyncService::fetchLinkedDevices());
    ASSERT_EQ(listed["devices"].size(), 2u);
    EXPECT_EQ(listed["devices"][0]["device_id"], "device-A");
    EXPECT_EQ(listed["devices"][0]["platform"], "desktop");
    EXPECT_EQ(listed["devices"][0]["device_name"].get<std::string>(), ServerSyncService::deviceLabel().toStdString());

    EXPECT_TRUE(await(ServerSyncService::unlinkDevice("device-B")).value_or(false));
    EXPECT_EQ(standin::sync::linkedDevices(*standin, workspace), QStringList{"device-A"});
    use(b);
    EXPECT_EQ(link(false), LinkOutcome::evicted);
    EXPECT_FALSE(await(ServerSyncService::pullAndMerge()).value_or(true)) << "a removed device no longer syncs";
    use(a);
    EXPECT_FALSE(await(ServerSyncService::unlinkDevice("device-unknown")).value_or(true));

    scriptReply(200, R"({"success":true})", 1, QStringLiteral("/api/sync/devices"));
    EXPECT_TRUE(await(ServerSyncService::fetchLinkedDevices())->at("devices").empty());
    scriptReply(200, "not json", 1, QStringLiteral("/api/sync/unlink"));
    EXPECT_TRUE(await(ServerSyncService::unlinkDevice("device-A")).value_or(false)) << "the body is not read";
}

TEST_F(SyncTest, TheStandInRefusesOtherWorkspacesAndStaffLinks) {
    use(a);
    ServerSyncService::workspaceId = QStringLiteral("KVL-FFFF-0000");
    EXPECT_FALSE(await(ServerSyncService::pullAndMerge()).value_or(true));
    EXPECT_EQ(link(true), LinkOutcome::failed);
    ServerSyncService::workspaceId = workspace;

    standin::account::addStaffPassword(*standin, workspace, "pw-1");
    ASSERT_TRUE(*await(KavloApi::staffLogin("device-S", "pw-1", workspace)));
    ServerSyncService::deviceId = QStringLiteral("device-S");  // the staff member's own device
    EXPECT_EQ(link(true), LinkOutcome::failed) << "a staff grant syncs but never links";
    EXPECT_TRUE(await(ServerSyncService::pullAndMerge()).value_or(false));
}

// ---- Eviction -----------------------------------------------------------------------------------

class EvictionTest : public SyncTest {
public:
    void SetUp() override {
        SyncTest::SetUp();
        config = std::make_unique<AppConfig>();
        use(a);
        state = std::make_unique<AppState>(a.prefs, *config, a.clock);
        state->loadPreferences();
        state->setLoggedIn(true);
    }
    void TearDown() override {
        state.reset();
        SyncTest::TearDown();
    }

    bool everythingWiped() {
        use(a);
        for (const char* name : {"kavlo", "personal", "institution"})
            if (!LocalDb::byName(name).exportAll().empty()) return false;
        return SyncOutbox::pending().empty() && !SyncOutbox::base("kavlo", kSales);
    }

    std::unique_ptr<AppConfig> config;
    std::unique_ptr<AppState> state;
};

TEST_F(EvictionTest, AMemberThatWasRemovedIsWipedAndSignedOutAtStartUp) {
    ASSERT_EQ(link(true), LinkOutcome::ok);
    ASSERT_TRUE(pull(a));
    addRecord(a, kSales, "a1");
    write(a, "inst_documents", "[{\"id\":\"d1\"}]", "institution");
    use(a);
    ServerSyncService::pulledOnce = false;
    write(a, "kavlo_customers", "[{\"id\":\"unsent\"}]");  // still pending: lost with the wipe
    standin::sync::evictDevice(*standin, workspace, a.id);

    use(a);
    EXPECT_EQ(await(linkAtStartUp(*state)), std::optional<LinkOutcome>(LinkOutcome::evicted));
    EXPECT_FALSE(ServerSyncService::isReady());
    EXPECT_FALSE(ServerSyncService::pulledOnce);
    EXPECT_TRUE(everythingWiped());
    EXPECT_FALSE(a.prefs.contains("ws_member"));
    EXPECT_FALSE(a.prefs.contains("lastServerSyncAt"));
    EXPECT_EQ(a.prefs.getBool("evicted_notice"), std::optional<bool>(true));
    EXPECT_FALSE(state->isLoggedIn());
    // What the server held stays there for the workspace's other devices.
    EXPECT_TRUE(onServer(kSales));
}

TEST_F(EvictionTest, ADeviceNewToTheWorkspaceClaimsItsPlaceAndPushesItsBooks) {
    use(a);
    write(a, kSales, "[{\"id\":\"s1\"}]");
    write(a, "empty", "[]");
    write(a, "profile", "{\"name\":\"x\"}", "personal");
    ASSERT_FALSE(ServerSyncService::wasWorkspaceMember());
    use(a);
    EXPECT_EQ(await(linkAtStartUp(*state)), std::optional<LinkOutcome>(LinkOutcome::evicted));
    settle();
    EXPECT_TRUE(state->isLoggedIn());
    EXPECT_TRUE(ServerSyncService::wasWorkspaceMember());
    EXPECT_EQ(standin::sync::linkedDevices(*standin, workspace), QStringList{"device-A"});
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace), QList<int>{2});  // one request, "[]" left out
    EXPECT_EQ(onServer("profile", "personal"), std::optional<std::string>("{\"name\":\"x\"}"));
    EXPECT_TRUE(pendingOn(a).size() == 1u && pendingOn(a)[0].key == "empty");
    EXPECT_EQ(a.prefs.getBool("server_initial_push_done"), std::optional<bool>(true));

    // Once per sign-in: a second start sends nothing.
    use(a);
    EXPECT_TRUE(awaitDone(ServerSyncService::initialPushIfNeeded(ServerSyncService::storeBlobsForPush())));
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace), QList<int>{2});
}

TEST_F(EvictionTest, NoOneSignedInMeansNothingIsWiped) {
    write(a, kSales, "[{\"id\":\"s1\"}]");
    use(a);
    state->setLoggedIn(false);
    EXPECT_FALSE(forceLogoutEvicted(*state));
    EXPECT_EQ(textOn(a, kSales), std::optional<std::string>("[{\"id\":\"s1\"}]"));
    EXPECT_TRUE(ServerSyncService::isReady());
    EXPECT_FALSE(a.prefs.contains("evicted_notice"));
}

// ---- Whole-book pushes --------------------------------------------------------------------------

TEST_F(SyncTest, TheFullPushFailsWhenTheServerRefusesABlob) {
    ASSERT_TRUE(pull(a));
    use(a);
    ServerSyncService::pulledOnce = false;  // keep the writes in the outbox
    write(a, kSales, "[{\"id\":\"s1\"}]");
    write(a, "kavlo_customers", "[{\"id\":\"c1\"}]");
    use(a);
    ServerSyncService::pulledOnce = true;
    standin::sync::rejectBlob(*standin, workspace, "kavlo", kSales);

    QStringList rejected;
    EXPECT_FALSE(await(ServerSyncService::pushAllToServer(ServerSyncService::storeBlobsForPush(), &rejected)).value_or(true));
    EXPECT_EQ(rejected, QStringList{"kavlo/kavlo_sales"});
    EXPECT_TRUE(isPending(a, kSales));
    EXPECT_FALSE(isPending(a, "kavlo_customers"));
    EXPECT_TRUE(a.prefs.contains("lastServerSyncAt"));

    // Without the refusal it succeeds, and the next pull asks for everything.
    ASSERT_EQ(standin::sync::blobCount(*standin, workspace), 1);
    use(a);
    std::vector<SyncBlob> customersOnly;
    for (SyncBlob& blob : ServerSyncService::storeBlobsForPush())
        if (blob.key != kSales) customersOnly.push_back(blob);
    EXPECT_TRUE(await(ServerSyncService::pushAllToServer(customersOnly)).value_or(false));
    EXPECT_FALSE(a.prefs.contains("lastServerSyncAt"));
    EXPECT_TRUE(await(ServerSyncService::pushAllToServer({})).value_or(false));
}

TEST_F(SyncTest, InitialPushWithNothingStoredOnlySetsItsFlag) {
    use(a);
    EXPECT_TRUE(awaitDone(ServerSyncService::initialPushIfNeeded({})));
    EXPECT_EQ(a.prefs.getBool("server_initial_push_done"), std::optional<bool>(true));
    EXPECT_TRUE(standin::sync::pushSizes(*standin, workspace).isEmpty());
}

TEST_F(SyncTest, AFailedInitialPushIsRepeatedAtTheNextStart) {
    write(a, kSales, "[{\"id\":\"s1\"}]");
    use(a);
    scriptReply(500, "{}", 1, QStringLiteral("/api/sync/push"));
    EXPECT_TRUE(awaitDone(ServerSyncService::initialPushIfNeeded(ServerSyncService::storeBlobsForPush())));
    EXPECT_FALSE(a.prefs.contains("server_initial_push_done"));
    EXPECT_TRUE(awaitDone(ServerSyncService::initialPushIfNeeded(ServerSyncService::storeBlobsForPush())));
    EXPECT_EQ(a.prefs.getBool("server_initial_push_done"), std::optional<bool>(true));
    EXPECT_FALSE(isPending(a, kSales));
}

TEST_F(SyncTest, TheProfilePicturePushDoesNotWaitForAPull) {
    use(a);
    EXPECT_TRUE(await(ServerSyncService::pushOneNow("data:image/png;base64,AA==", "2024-03-05T14:07:09.120")).value_or(false));
    EXPECT_EQ(onServer("kavlo_profile_avatar"), std::optional<std::string>("data:image/png;base64,AA=="));
    EXPECT_EQ(SyncOutbox::base("kavlo", "kavlo_profile_avatar"), std::optional<std::string>("data:image/png;base64,AA=="));
    standin::sync::rejectBlob(*standin, workspace, "kavlo", "kavlo_profile_avatar");
    EXPECT_FALSE(await(ServerSyncService::pushOneNow("other", "2024-03-05T14:07:10.120")).value_or(true));
}

// ---- Migration of installations without an outbox ----------------------------------------------

TEST_F(SyncTest, TheOneTimeMigrationMarksRowsWrittenAfterTheLastPull) {
    use(a);
    LocalDb::instance().setString("before", "[1]");  // 14:07:09.120
    a.clock.advanceMs(60'000);
    LocalDb::named("institution").setString("after", "[2]");  // 14:08:09.120
    SyncOutbox::clear();
    a.prefs.setString("lastServerSyncAt", timetext::utcIso(*timetext::parseIso("2024-03-05T14:07:30.000")));
    ServerSyncService::pulledOnce = false;
    scriptReply(500, "{}", 1, QStringLiteral("/api/sync/pull"));  // the migration runs before the request
    EXPECT_FALSE(await(ServerSyncService::pullAndMerge()).value_or(true));
    EXPECT_EQ(SyncOutbox::pending(), (std::vector<SyncOutbox::PendingKey>{{"institution", "after"}}));
    EXPECT_TRUE(SyncOutbox::meta());
    // Once the outbox has its mark, the migration does not run again.
    a.clock.advanceMs(60'000);
    LocalDb::instance().setString("later", "[3]");
    SyncOutbox::markSynced("kavlo", "later", "[3]");
    ServerSyncService::pulledOnce = false;
    scriptReply(500, "{}", 1, QStringLiteral("/api/sync/pull"));
    EXPECT_FALSE(await(ServerSyncService::pullAndMerge()).value_or(true));
    EXPECT_EQ(SyncOutbox::pending(), (std::vector<SyncOutbox::PendingKey>{{"institution", "after"}}));
}

}  // namespace
}  // namespace kavlo_test
