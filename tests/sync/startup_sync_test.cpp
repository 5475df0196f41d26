#include "models/app_state.h"
#include "account/startup_sync.h"
#include "books/books.h"
#include "sync_fixture.h"

namespace kavlo_test {
namespace {

// The program's start with a signed-in workspace on device A.
class StartUpSyncTest : public SyncTest {
public:
    void SetUp() override {
        SyncTest::SetUp();
        a.sync().clearIdentity();  // the start-up sets the identity itself
        a.prefs.setString(QStringLiteral("deviceId"), a.id);
        a.prefs.setString(QStringLiteral("userHandle"), workspace);
        state = std::make_unique<AppState>(a.prefs, config, a.clock);
        state->loadPreferences();
    }
    void TearDown() override {
        // The start-up work was given a reference to the state, so it has to end before the state
        // is destroyed.
        settle();
        state.reset();
        SyncTest::TearDown();
    }
    // Starts the background work and lets it end.
    void startUp() {
        startup_sync::start(*a.services, *context.books, *state, context.drive.get());
        // settle() returns as soon as neither device is busy, so work begun by a later event would
        // slip past it. Running events for 50 ms lets such work begin, and the second settle()
        // waits for it.
        settle();
        processEventsFor(std::chrono::milliseconds(50));
        settle();
    }

    AppConfig config;
    std::unique_ptr<AppState> state;
};

TEST_F(StartUpSyncTest, SignedOutStartsNothing) {
    write(a, QStringLiteral("kavlo_sales"), "[{\"id\":\"s1\"}]");
    a.sync().clearIdentity();
    // Taken after the write has settled, so the fixture's own sign-ins are not in the difference.
    const int before = standin->requestCount();
    startUp();
    EXPECT_EQ(standin->requestCount(), before);
    EXPECT_FALSE(a.sync().isReady());
}

TEST_F(StartUpSyncTest, AnOwnerLinksPullsAndPushesTheBooksOnce) {
    write(a, QStringLiteral("kavlo_sales"), "[{\"id\":\"s1\"}]");
    write(a, QStringLiteral("kavlo_empty"), "[]");
    write(a, QStringLiteral("org_info"), "{}", QStringLiteral("institution"));
    write(a, QStringLiteral("notes"), "{\"a\":\"b\"}", QStringLiteral("personal"));
    // Linked before: the start-up's link (without a claim) just answers ok.
    a.sync().setIdentity(workspace, a.id);
    ASSERT_EQ(await(a.sync().linkDevice(true)), std::optional<LinkOutcome>(LinkOutcome::ok));
    a.sync().clearIdentity();
    state->setLoggedIn(true);
    state->setActiveSection(QStringLiteral("merchant"));

    startUp();
    EXPECT_EQ(a.sync().workspaceId(), workspace);
    EXPECT_EQ(a.sync().deviceId(), a.id);
    EXPECT_EQ(a.sync().platform(), QStringLiteral("desktop"));
    EXPECT_TRUE(a.sync().pulledOnce());
    EXPECT_EQ(standin::sync::linkedDevices(*standin, workspace), QStringList{a.id});
    // The initial push is the full pull, then one request with every key still to send (the
    // emptied ones as they are).
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace), QList<int>{4});
    EXPECT_EQ(onServer(QStringLiteral("kavlo_empty")), std::optional<std::string>("[]"));
    EXPECT_EQ(onServer(QStringLiteral("kavlo_sales")), std::optional<std::string>("[{\"id\":\"s1\"}]"));
    EXPECT_EQ(onServer(QStringLiteral("notes"), QStringLiteral("personal")), std::optional<std::string>("{\"a\":\"b\"}"));
    EXPECT_EQ(a.prefs.getBool(QStringLiteral("server_initial_push_done")), std::optional<bool>(true));

    // The next start pushes nothing more.
    const auto pushes = standin::sync::pushSizes(*standin, workspace).size();
    startUp();
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace).size(), pushes);
}

TEST_F(StartUpSyncTest, AStaffMemberOnTheirOwnDeviceSyncsButNeverLinks) {
    standin::account::addStaffPassword(*standin, workspace, "pw-1");
    ASSERT_TRUE(*await(a.api().staffLogin(a.id, QStringLiteral("pw-1"), workspace)));
    state->setLoggedIn(true);
    state->setSellerSession(QStringLiteral("Ali"), QStringLiteral("s1"));
    // Checked first, because the empty device list below would prove little for another kind of
    // session.
    ASSERT_TRUE(state->isRemoteStaffSession());

    startUp();
    EXPECT_TRUE(standin::sync::linkedDevices(*standin, workspace).isEmpty());
    EXPECT_TRUE(a.sync().pulledOnce());
    EXPECT_TRUE(a.sync().isReady());
}

}  // namespace
}  // namespace kavlo_test
