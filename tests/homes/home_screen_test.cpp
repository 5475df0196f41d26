// The owner home: which sections it shows, its own pulls (first frame, return to the foreground,
// every 180 s) under the 30 s rule, the 300 s reachability probe with its 5 s limit and the offline
// mark, the manual sync and its messages, the keys Ctrl+R and Ctrl+1/2/3, the section switch, and
// what it starts and stops. Time moves with a fake clock; the services are scripted.

#include "homes_fixture.h"
#include "ui/kavlo_tokens.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "screens/desktop/desktop_sidebar.h"
#include "screens/desktop/sync_status.h"
#include "storage/local_db.h"
#include "net/kavlo_api.h"
#include "net/sync_auth.h"
#include "standin_account.h"
#include "standin_fixture.h"
#include "standin_google.h"
#include "standin_sync.h"

#include <gtest/gtest.h>

namespace homes_test {
namespace {

// Drives a HomeScreen through its public calls, its sidebar and real key events, then reads the
// counters of the scripted services to see what it started. The first frame's pull runs inside
// makeHome(), so a test that needs a special answer for it scripts that answer before building the
// home. After that the usual step is to advance the timers, settle, then check, because the work
// runs in tasks that have not ended when the call returns. ManualSyncOutcomeTest, further down,
// swaps the scripted pull for the real sync client talking to an in-process server.
class HomeScreenTest : public HomesTest {
protected:
    // Keeps the order of the sections, so a comparison with the expected list also checks which
    // one comes first.
    static QStringList ids(const QList<SidebarSection>& sections) {
        QStringList out;
        for (const SidebarSection& s : sections) out << s.id;
        return out;
    }
    // Both states are sent, since a return to the foreground is a change from inactive to active.
    // Settling here means the checks after it see whatever the return started.
    void resume(HomeScreen& home) {
        home.applicationStateChanged(Qt::ApplicationInactive);
        home.applicationStateChanged(Qt::ApplicationActive);
        settle();
    }
    // Widget 0 is the bottom page of the stack, so the name stays that of the section's root even
    // with pages pushed over it.
    QString rootName(HomeScreen& home) { return home.content()->widget(0)->objectName(); }
};

// ---- Sections -------------------------------------------------------------------------------

struct SectionsCase {
    const char* name;
    // Empty means the preference is left unset, so the account types decide.
    std::optional<QString> active;
    QStringList types;
    QStringList expected;
};

// The active section wins over the types: with both types stored and "institution" active, only
// the institution is shown. Without an active section the types act as a filter over a fixed
// order, so {"institution", "merchant"} still gives the shop first, and {"personal"} leaves
// nothing.
TEST_F(HomeScreenTest, VisibleSectionsFollowTheActiveSectionThenTheAccountTypes) {
    const SectionsCase cases[] = {
        {"nothing stored: both, the shop first", std::nullopt, {}, {"merchant", "institution"}},
        {"active institution among both types", QStringLiteral("institution"), {"merchant", "institution"}, {"institution"}},
        {"active merchant", QStringLiteral("merchant"), {"merchant"}, {"merchant"}},
        {"types in the other order keep the shop first", std::nullopt, {"institution", "merchant"}, {"merchant", "institution"}},
        {"one type", std::nullopt, {"institution"}, {"institution"}},
        {"types naming neither section", std::nullopt, {"personal"}, {}},
    };
    for (const SectionsCase& c : cases) {
        // The preferences outlive a case, so the key is removed first; otherwise the "merchant" of
        // the third case would still be active in the fourth.
        preferences().remove(QStringLiteral("activeSection"));
        preferences().setStringList(QStringLiteral("accountTypes"), c.types);
        if (c.active) preferences().setString(QStringLiteral("activeSection"), *c.active);
        // The state keeps what it last loaded, so the new preferences count only after this call.
        state().loadPreferences();
        EXPECT_EQ(ids(HomeScreen::visibleSections(state())), c.expected) << c.name;
    }
}

TEST_F(HomeScreenTest, OneVisibleSectionHidesTheSwitcherAndNoneShowsAnEmptyState) {
    preferences().setStringList(QStringLiteral("accountTypes"), {"merchant", "institution"});
    preferences().setString(QStringLiteral("activeSection"), QStringLiteral("institution"));
    state().loadPreferences();
    auto home = makeHome();
    EXPECT_EQ(home->sidebar()->switcher(), nullptr);
    EXPECT_EQ(rootName(*home), QStringLiteral("root_institution"));
    EXPECT_EQ(home->sidebar()->inputs().sections.size(), 1);

    // The same home is kept and only the preferences change, so this also checks that an open home
    // follows the state. With no active section and a type that names neither section, the visible
    // list is empty.
    preferences().remove(QStringLiteral("activeSection"));
    preferences().setStringList(QStringLiteral("accountTypes"), {"personal"});
    state().loadPreferences();
    settle();
    // The index stays 0 even with no section to point at, so it must not be used on the list of
    // sections without checking its size.
    EXPECT_EQ(home->selectedIndex(), 0);
    EXPECT_EQ(rootName(*home), QStringLiteral("homeNoSection"));
}

TEST_F(HomeScreenTest, ChoosingASectionInTheSidebarDropsThePreviousStackAndResetsTheModules) {
    auto home = makeHome();
    ASSERT_NE(home->sidebar()->switcher(), nullptr);
    // A QPointer turns null when its object is destroyed, which lets the test tell a deleted stack
    // from one that is merely hidden.
    QPointer<Navigator> first = home->content();
    first->push(new QLabel(QStringLiteral("a sale")));
    ASSERT_EQ(first->depth(), 2);
    // Both selections are moved off "home" first, so that finding "home" afterwards proves a
    // reset.
    desktopMerchantModule().setValue(QStringLiteral("sales"));
    desktopActiveModule().setValue(QStringLiteral("sales"));

    // Calls the callback the home gave to its sidebar. Index 1 is the institution, because with
    // nothing stored the list is shop, institution.
    home->sidebar()->inputs().onSelectSection(1);
    settle();
    EXPECT_EQ(home->selectedIndex(), 1);
    EXPECT_TRUE(first.isNull()) << "the shop's stack and its pages are gone";
    EXPECT_EQ(home->content()->depth(), 1);
    EXPECT_EQ(rootName(*home), QStringLiteral("root_institution"));
    EXPECT_EQ(desktopMerchantModule().value(), QStringLiteral("home"));
    EXPECT_EQ(desktopActiveModule().value(), QStringLiteral("home"));
    EXPECT_EQ(home->sidebar()->inputs().selectedIndex, 1);
}

// ---- Keys -----------------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    // An empty list shows both sections; one type leaves a single section, at index 0.
    QStringList types;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int expectedIndex;
};

// Digit n stands for index n - 1 in the visible list, not for a fixed section. Ctrl+3 with two
// sections asks for index 2, which is past the end, so the selection stays at 0; so does Ctrl+2
// when only the institution is shown.
TEST_F(HomeScreenTest, CtrlOrMetaWithADigitSelectsAVisibleSectionAndLeavesTheModules) {
    const KeyCase cases[] = {
        {"Ctrl+2 with two sections", {}, Qt::Key_2, Qt::ControlModifier, 1},
        {"Meta+2 with two sections", {}, Qt::Key_2, Qt::MetaModifier, 1},
        {"Ctrl+1 goes back to the first", {}, Qt::Key_1, Qt::ControlModifier, 0},
        {"Ctrl+3 with two sections does nothing", {}, Qt::Key_3, Qt::ControlModifier, 0},
        {"Ctrl+2 with one section does nothing", {"institution"}, Qt::Key_2, Qt::ControlModifier, 0},
        {"2 without Ctrl does nothing", {}, Qt::Key_2, Qt::NoModifier, 0},
    };
    for (const KeyCase& c : cases) {
        preferences().setStringList(QStringLiteral("accountTypes"), c.types);
        state().loadPreferences();
        auto home = makeHome();
        // Set after the home is built and before the key, so the check below sees what the key
        // alone did. Unlike a choice in the sidebar, the key must not bring the modules back to
        // "home".
        desktopMerchantModule().setValue(QStringLiteral("sales"));
        QTest::keyClick(home.get(), c.key, c.modifiers);
        settle();
        EXPECT_EQ(home->selectedIndex(), c.expectedIndex) << c.name;
        EXPECT_EQ(desktopMerchantModule().value(), QStringLiteral("sales")) << c.name << ": modules untouched";
        // The module selection is shared and outlives the home, so it is put back before the next
        // case.
        resetDesktopModuleSelection();
    }
}

// The keys are sent to a label inside the home, not to the home itself, so the shortcuts must work
// wherever the focus is within it.
TEST_F(HomeScreenTest, KeysFromAFocusedControlInsideReachTheScreenButRepeatsDoNot) {
    auto home = makeHome();
    auto* inner = home->findChild<QLabel*>(QStringLiteral("root_merchant"));
    ASSERT_NE(inner, nullptr);
    // The first frame has already pulled, so the checks count from here.
    const int before = pull.calls;
    QTest::keyClick(inner, Qt::Key_R, Qt::ControlModifier);
    settle();
    EXPECT_EQ(pull.calls, before + 1);
    // The last argument marks the event as an auto-repeat, which QTest::keyClick has no way to
    // say; hence the event built by hand.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier, QString(), true);
    QApplication::sendEvent(inner, &repeat);
    settle();
    EXPECT_EQ(pull.calls, before + 1) << "a key held down counts once";
    QTest::keyClick(inner, Qt::Key_2, Qt::ControlModifier);
    settle();
    EXPECT_EQ(home->selectedIndex(), 1);
}

// ---- Own pulls and the 30 s rule --------------------------------------------------------------

TEST_F(HomeScreenTest, FirstFramePullsAndChecksForAnUpdateAndTheTimerPullsEvery180s) {
    auto home = makeHome();
    EXPECT_EQ(updateChecks, 1);
    EXPECT_EQ(pull.calls, 1) << "the first frame's pull";
    EXPECT_EQ(notificationStarts, 1);
    ASSERT_TRUE(state().lastSyncAt());
    EXPECT_EQ(avatarSyncs, 1);

    // One step to just before the 180 s mark and one onto it pin the interval from both sides.
    timers.advanceMs(179'000);
    settle();
    EXPECT_EQ(pull.calls, 1);
    timers.advanceMs(1'000);
    settle();
    EXPECT_EQ(pull.calls, 2);
    // Three intervals in one advance must give three pulls, 2 + 3 = 5; they are not merged into
    // one.
    timers.advanceMs(3 * 180'000);
    settle();
    EXPECT_EQ(pull.calls, 5);
    // Advancing the timers moves the clock with them, and the last tick falls exactly at the end
    // of the advance, 720 s after creation, so the two times are equal.
    EXPECT_EQ(*state().lastSyncAt(), clock.nowLocal());
    // One avatar sync follows each successful pull, the first frame's included.
    EXPECT_EQ(avatarSyncs, 5);
}

// Pulls start at 0 s and 40 s. The return at 50 s is only 10 s after the last one and is refused,
// while the one at 70 s is exactly 30 s after it and is let through, so the limit is inclusive.
// The eviction check and the server poll are outside this rule and run on every return here.
TEST_F(HomeScreenTest, TwoReturnsTenSecondsApartPullOnceButBothCheckEvictionAndPoll) {
    auto home = makeHome();
    ASSERT_EQ(pull.calls, 1);
    timers.advanceMs(40'000);
    resume(*home);
    EXPECT_EQ(pull.calls, 2);
    EXPECT_EQ(link.calls, 1);
    EXPECT_EQ(serverPolls, 1);
    timers.advanceMs(10'000);
    resume(*home);
    EXPECT_EQ(pull.calls, 2) << "less than 30 s after the last own pull";
    EXPECT_EQ(link.calls, 2);
    EXPECT_EQ(serverPolls, 2);
    timers.advanceMs(20'000);  // 30 s after the second pull's start
    resume(*home);
    EXPECT_EQ(pull.calls, 3);
}

TEST_F(HomeScreenTest, TheAttemptIsStampedBeforeThePullSoARunningPullBlocksAnother) {
    // Held before the home is built, so the first frame's pull starts but does not end.
    pull.hold();
    auto home = makeHome();
    ASSERT_EQ(pull.calls, 1);
    ASSERT_EQ(pull.finished, 0);
    // The stamp is already there although no pull has finished. Were it written at the end, the
    // return at 20 s would find none and start a second pull beside the first.
    const auto stamped = home->lastOwnPullAttempt();
    ASSERT_TRUE(stamped);
    EXPECT_EQ(*stamped, clock.now());
    timers.advanceMs(20'000);
    resume(*home);
    EXPECT_EQ(pull.calls, 1) << "still running, 20 s after its start";
    // The last sync is a separate value from the attempt: it is written once a pull has succeeded.
    EXPECT_FALSE(state().lastSyncAt());
    pull.release();
    settle();
    EXPECT_EQ(pull.finished, 1);
    EXPECT_TRUE(state().lastSyncAt());
}

TEST_F(HomeScreenTest, AFailedOwnPullMarksOfflineAndASuccessfulOneOnlineAgain) {
    // Scripts one failure; when the list is used up, later pulls take the fallback answer, a
    // success.
    pull.answers = {false};
    auto home = makeHome();
    EXPECT_FALSE(home->online());
    EXPECT_FALSE(state().lastSyncAt()) << "a failed pull leaves the last sync as it was";
    EXPECT_EQ(avatarSyncs, 0);
    ASSERT_NE(home->sidebar()->offlineChip(), nullptr);
    // Only the timed pull is due by now, as the first probe comes at 300 s, so it is the pull that
    // clears the mark.
    timers.advanceMs(180'000);
    settle();
    EXPECT_TRUE(home->online());
    EXPECT_EQ(home->sidebar()->offlineChip(), nullptr);
}

TEST_F(HomeScreenTest, AnEvictedDeviceIsSignedOutOnReturnAndOtherOutcomesAreIgnored) {
    auto home = makeHome();
    // One answer is used per return: a failed check and an ok one must leave the owner signed in,
    // and only the third signs out. No time passes between the returns, which shows that the check
    // does not wait for the 30 s rule.
    link.answers = {LinkOutcome::failed, LinkOutcome::ok, LinkOutcome::evicted};
    resume(*home);
    resume(*home);
    EXPECT_EQ(evictions, 0);
    resume(*home);
    EXPECT_EQ(evictions, 1);
}

// ---- Reachability probe -------------------------------------------------------------------

TEST_F(HomeScreenTest, TheProbeRunsEvery300sWithAFiveSecondLimitAndDrivesTheMark) {
    auto home = makeHome();
    EXPECT_EQ(probe.calls, 0) << "no probe at creation";
    probe.answers = {std::nullopt};  // no answer within the limit
    // The pull at 180 s succeeds on the way, so the home is still online when the probe runs and
    // the mark below comes from the probe.
    timers.advanceMs(299'000);
    settle();
    EXPECT_EQ(probe.calls, 0);
    timers.advanceMs(1'000);
    settle();
    ASSERT_EQ(probe.calls, 1);
    // The limit is handed to the probe as an argument; the scripted probe answers without waiting,
    // so no real five seconds pass.
    EXPECT_EQ(probe.limits.front(), 5000ms);
    EXPECT_FALSE(home->online());
    ASSERT_NE(home->sidebar()->offlineChip(), nullptr);

    timers.advanceMs(300'000);  // answered this time; a timed pull also ran on the way
    settle();
    EXPECT_EQ(probe.calls, 2);
    EXPECT_TRUE(home->online());
}

TEST_F(HomeScreenTest, AnOwnPullThatSucceedsTurnsAnOfflineMarkFromTheProbeOnline) {
    auto home = makeHome();
    // The fallback is changed rather than one answer, so no probe in this test can turn the mark
    // online; only the pull at 360 s can, the next probe being due at 600 s.
    probe.fallback = std::nullopt;
    timers.advanceMs(300'000);  // pulls at 180 s (ok), probe at 300 s (no answer)
    settle();
    ASSERT_FALSE(home->online());
    timers.advanceMs(60'000);  // the pull at 360 s
    settle();
    EXPECT_TRUE(home->online());
}

// ---- Manual sync --------------------------------------------------------------------------

TEST_F(HomeScreenTest, CtrlRTwiceStartsTwoPullsWithTwoMessagesAndLeavesTheTimedPullAlone) {
    auto home = makeHome();
    QStringList texts;
    QList<QColor> fills;
    QObject::connect(home.get(), &HomeScreen::syncMessageShown, home.get(), [&](const QString& text, const QColor& fill) {
        texts << text;
        fills << fill;
    });
    // The stamp of the first frame's pull, at 0 s, kept for the comparison below.
    const auto stamp = home->lastOwnPullAttempt();
    timers.advanceMs(100'000);
    QTest::keyClick(home.get(), Qt::Key_R, Qt::ControlModifier);
    // Sent without settling after the first key, so a second manual sync must neither wait for the
    // first nor be merged with it: 1 + 2 = 3 pulls.
    QTest::keyClick(home.get(), Qt::Key_R, Qt::ControlModifier);
    settle();
    EXPECT_EQ(pull.calls, 3);
    EXPECT_EQ(texts, (QStringList{"Synced", "Synced"}));
    EXPECT_EQ(fills.value(0), kavlo::color(kavlo::Token::success));
    EXPECT_EQ(home->lastOwnPullAttempt(), stamp) << "the manual sync neither reads nor sets the stamp";
    // The phone sync belongs to the manual sync alone, so it counts two, while the avatar sync
    // follows all three pulls.
    EXPECT_EQ(phoneSyncs, 2);
    EXPECT_EQ(avatarSyncs, 3);
    // 100 s + 80 s. A manual sync that restarted the timer would put the next timed pull at 280 s
    // and fail this check.
    timers.advanceMs(80'000);  // 180 s after creation
    settle();
    EXPECT_EQ(pull.calls, 4) << "the timed pull came on time";
}

TEST_F(HomeScreenTest, AFailedManualSyncShowsTheFailureOnRedAndChangesNeitherMarkNorLastSync) {
    auto home = makeHome();
    const auto lastSync = state().lastSyncAt();
    QStringList texts;
    QList<QColor> fills;
    QObject::connect(home.get(), &HomeScreen::syncMessageShown, home.get(), [&](const QString& text, const QColor& fill) {
        texts << text;
        fills << fill;
    });
    // Moves the clock on, so a last sync wrongly written by the failed pull would differ from the
    // one kept above.
    timers.advanceMs(5'000);
    pull.answers = {false};
    home->sidebar()->syncTile()->tap();
    settle();
    EXPECT_EQ(texts, QStringList{"Sync failed"});
    EXPECT_EQ(fills.value(0), kavlo::color(kavlo::Token::danger));
    EXPECT_TRUE(home->online()) << "the manual sync does not change the mark";
    EXPECT_EQ(state().lastSyncAt(), lastSync);
    // The phone sync comes only after a pull that succeeded.
    EXPECT_EQ(phoneSyncs, 0);
}

TEST_F(HomeScreenTest, AManualSyncThatEndsAfterTheHomeWentStillRecordsTheSync) {
    auto home = makeHome();
    // Puts a minute between the first frame's sync and the manual one, so the later time can be
    // told apart.
    timers.advanceMs(60'000);
    const QDateTime before = *state().lastSyncAt();
    pull.hold();
    home->doSync();
    // The home goes while its own sync is still waiting for the pull. What follows the pull must
    // therefore work on the shared state and services, not on the home.
    home.reset();
    EXPECT_EQ(notificationStops, 1);
    pull.release();
    settle();
    ASSERT_TRUE(state().lastSyncAt());
    EXPECT_GT(*state().lastSyncAt(), before);
    EXPECT_EQ(phoneSyncs, 1);
}

// The manual sync with the real sync client against the stand-in: the message and the entry say
// what the flush after the pull left, and turn back to "Synced" once the server takes the key.
class ManualSyncOutcomeTest : public HomeScreenTest {
protected:
    // One value for the sync identity, the sign-in and the look into the server's data; they must
    // agree for the pushes to be found there.
    static inline const QString workspace = QStringLiteral("KVL-1A2B-3C4D");

    // The routes are in place before the clients are pointed at the server. The sign-in is left to
    // SetUp() because gtest's ASSERT macros cannot be used in a constructor.
    ManualSyncOutcomeTest() {
        standin::registerAccountRoutes(*standin);
        standin::registerGoogleRoutes(*standin);
        standin::registerSyncRoutes(*standin);
        context.api.init(standin.baseUrl() + QStringLiteral("/api"));
        context.api.initAuth();
        context.sync.init(standin.baseUrl() + QStringLiteral("/api/sync"));
        context.sync.initAuth();
        context.sync.setIdentity(workspace, QStringLiteral("device-A"));
    }
    ~ManualSyncOutcomeTest() override {
        idle();
        context.sync.shutdown();
        context.api.shutdown();
    }

    // The owner's sign-in: the stand-in binds the grant to this device.
    void SetUp() override {
        HomeScreenTest::SetUp();
        // The client's grant is loaded before the link request, which names the same device and
        // workspace as the identity set in the constructor.
        ASSERT_TRUE(kavlo_test::awaitDone(context.syncAuth.loadGrant(*context.platform.secureStorage, preferences())));
        const QString email = QStringLiteral("owner@example.com");
        const auto link = kavlo_test::await(context.api.googleLink(QStringLiteral("device-A"), email,
                                                                   standin::google::issueIdToken(*standin, email), workspace));
        ASSERT_TRUE(link && *link);
    }

    // Waits for the sync client's real requests, which do not follow the fake clock. It uses
    // EXPECT, not ASSERT, so the destructor can call it too.
    void idle() { EXPECT_TRUE(kavlo_test::waitUntil([this] { return context.sync.busy() == 0; })); }

    std::unique_ptr<HomeScreen> homeWithTheRealPull() {
        HomeScreenInputs in = ownerInputs();
        in.pull = {};  // the sync client's pull and merge, which starts the flush
        auto home = std::make_unique<HomeScreen>(context, in);
        // Settling lets the first frame start its pull; idle() then waits for the requests, so a
        // test begins with nothing under way.
        settle();
        idle();
        return home;
    }

    kavlo_test::InProcessStandin standin;
};

struct ManualSyncCase {
    const char* name;
    // The HTTP status of the push. A rejected key comes with 200 and is named only in the body, so
    // the status alone does not tell a success.
    int status;
    const char* body;
    const char* trouble;  // the message's first line and the tooltip's last
};

TEST_F(ManualSyncOutcomeTest, ARejectedKeyOrAFailedFlushIsNamedNotSyncedUntilTheServerTakesTheKey) {
    const ManualSyncCase cases[] = {
        {"the server rejects the sales book", 200,
         R"({"success":true,"rejected":[{"db_name":"kavlo","key":"kavlo_sales"}]})",
         "Not accepted by the server: Sales"},
        {"the flush fails", 503, "{}", "The last upload failed"},
    };
    auto home = homeWithTheRealPull();
    QStringList texts;
    QList<QColor> fills;
    QObject::connect(home.get(), &HomeScreen::syncMessageShown, home.get(), [&](const QString& text, const QColor& fill) {
        texts << text;
        fills << fill;
    });
    // Gives each case its own content, "[1]" then "[2]", so the second write is a real change.
    int write = 0;
    for (const ManualSyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        fills.clear();
        // Two answers: the push right after the write, then the flush after the manual pull.
        standin::Fault fault;
        fault.pathPrefix = QStringLiteral("/api/sync/push");
        fault.count = 2;
        fault.status = c.status;
        fault.body = c.body;
        standin->scriptFault(fault);
        clock.advanceMs(1000);
        db().setString(QStringLiteral("kavlo_sales"), "[" + std::to_string(++write) + "]");
        // The push that follows the write must use up the first scripted answer before the manual
        // sync starts, or the second would not be left for the flush.
        idle();
        ASSERT_TRUE(kavlo_test::awaitDone(home->doSync()));
        settle();
        const QString trouble = QString::fromUtf8(c.trouble);
        // The message puts the trouble first and the count after it; the tooltip checked below has
        // them the other way round, under its last sync line.
        EXPECT_EQ(texts, QStringList{trouble + QStringLiteral("\n1 waiting to upload")});
        EXPECT_EQ(fills.value(0), kavlo::color(kavlo::Token::warning));
        SidebarTile* tile = home->sidebar()->syncTile();
        EXPECT_EQ(tile->look().dot, std::optional<QColor>(kavlo::color(kavlo::Token::warning)));
        EXPECT_TRUE(tile->look().tooltip.endsWith(QStringLiteral("\n1 waiting to upload\n") + trouble))
            << tile->look().tooltip.toStdString();
        // From here the push route answers by itself again, and the key still waiting can be
        // accepted.
        standin->clearFaults();

        // The server takes the key at the next manual sync.
        texts.clear();
        fills.clear();
        ASSERT_TRUE(kavlo_test::awaitDone(home->doSync()));
        settle();
        EXPECT_EQ(texts, QStringList{"Synced"});
        EXPECT_EQ(fills.value(0), kavlo::color(kavlo::Token::success));
        // The tile is asked for again after the sync instead of being kept, so the check reads the
        // one the sidebar shows now.
        tile = home->sidebar()->syncTile();
        EXPECT_EQ(tile->look().dot, std::optional<QColor>(kavlo::color(kavlo::Token::success)));
        EXPECT_FALSE(tile->look().tooltip.contains(u'\n')) << tile->look().tooltip.toStdString();
    }
}

// A change of a big list waits for the changes after it: the tooltip counts the seconds down while
// it does, and the manual sync sends it at once.
TEST_F(ManualSyncOutcomeTest, TheTooltipCountsDownTheWaitOfABigListAndTheManualSyncEndsIt) {
    auto home = homeWithTheRealPull();
    // The filler alone is bigListBytes long; the brackets, quotes, comma and a one-digit number
    // add six bytes. The number makes the two lists differ.
    const auto bigList = [](int n) { return "[\"" + std::string(ServerSyncService::bigListBytes, 'x') + "\"," + std::to_string(n) + "]"; };
    const auto tooltip = [&home] { return home->sidebar()->syncTile()->look().tooltip; };
    const QString sales = QStringLiteral("kavlo_sales");
    clock.advanceMs(1000);
    db().setString(sales, bigList(1));  // its first push goes at once
    idle();
    ASSERT_FALSE(context.outbox.pendingTime(QStringLiteral("kavlo"), sales));
    // The 180 s pull and the 300 s probe: the count to compare with when the tooltip's own timer
    // comes and goes.
    EXPECT_EQ(timers.running(), 2);

    clock.advanceMs(5000);
    db().setString(sales, bigList(2));
    idle();
    settle();
    EXPECT_TRUE(tooltip().endsWith(QStringLiteral("\n1 waiting to upload\nChanges are sent in 30 s"))) << tooltip().toStdString();
    EXPECT_EQ(timers.running(), 3) << "the tooltip ticks while the change waits";
    // The timers are advanced here, not just the clock, so the tooltip's tick fires and the text
    // goes from 30 s to 20 s.
    timers.advanceMs(10'000);
    settle();
    EXPECT_TRUE(tooltip().endsWith(QStringLiteral("\nChanges are sent in 20 s"))) << tooltip().toStdString();

    ASSERT_TRUE(kavlo_test::awaitDone(home->doSync()));
    settle();
    // A single line is left, the last sync, so both the count and the countdown are gone.
    EXPECT_FALSE(tooltip().contains(u'\n')) << tooltip().toStdString();
    EXPECT_EQ(timers.running(), 2);
    // The server must hold the second list, which shows that the manual sync really sent the
    // waiting change and did not just clear the text.
    EXPECT_EQ(standin::sync::blobData(*standin, workspace, QStringLiteral("kavlo"), sales), std::optional<std::string>(bigList(2)));
}

// ---- Status shown by the sidebar ---------------------------------------------------------

TEST_F(HomeScreenTest, TheSidebarShowsTheStatusAndItFollowsPendingUploads) {
    auto home = makeHome();  // the first pull stamps the last sync now
    SidebarTile* tile = home->sidebar()->syncTile();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->look().dot, std::optional<QColor>(kavlo::color(kavlo::Token::success)));
    EXPECT_EQ(tile->look().tooltip, QStringLiteral("Last sync: %1 (0d 0h)").arg(clock.nowLocal().toString("yyyy-MM-dd HH:mm")));

    context.sync.setIdentity(QStringLiteral("KVL-1A2B-3C4D"), QStringLiteral("device-A"));
    // Three different keys, as the count in the tooltip is one of waiting keys. The dot turns to
    // the warning colour although the last sync is only just past.
    db().setString(QStringLiteral("kavlo_sales"), "[]");
    db().setString(QStringLiteral("kavlo_inventory"), "[]");
    db().setString(QStringLiteral("kavlo_customers"), "[]");
    settle();
    tile = home->sidebar()->syncTile();
    EXPECT_EQ(tile->look().dot, std::optional<QColor>(kavlo::color(kavlo::Token::warning)));
    EXPECT_TRUE(tile->look().tooltip.endsWith(QStringLiteral("\n3 waiting to upload"))) << tile->look().tooltip.toStdString();
}

TEST_F(HomeScreenTest, WithoutALastSyncTheDotIsRedAndTheTooltipSaysNeverSynced) {
    // Changes the fallback, so no pull in this test succeeds and the last sync stays empty. The
    // same failure puts the home offline.
    pull.fallback = false;
    auto home = makeHome();
    EXPECT_EQ(home->syncColor(), kavlo::color(kavlo::Token::danger));
    EXPECT_EQ(home->sidebar()->syncTile()->look().tooltip, QStringLiteral("Never synced"));
    EXPECT_EQ(home->sidebar()->inputs().offlineText, KavloLocalizations::t(QStringLiteral("en"), "offline_banner"));
}

TEST_F(HomeScreenTest, DisposalStopsTheNotificationChecksAndTheTimers) {
    auto home = makeHome();
    // The timed pull and the reachability probe; both must end with the home.
    EXPECT_EQ(timers.running(), 2);
    home.reset();
    EXPECT_EQ(notificationStops, 1);
    EXPECT_EQ(timers.running(), 0);
    const int pulls = pull.calls;
    // Left running, the timers would have given five pulls and three probes in these 900 s.
    timers.advanceMs(900'000);
    settle();
    EXPECT_EQ(pull.calls, pulls);
    EXPECT_EQ(probe.calls, 0);
}

}  // namespace
}  // namespace homes_test
