// The supervisor's home: its title and action by role and device, the sign-out that asks first
// and then drops only the grant, the user switch of a staff member switched in on the owner's
// device, the module root of the staff section, the cash-box grant refresh, and its own pulls
// (every 120 s and on return to the foreground, none at creation) under the 30 s rule.

#include "homes_fixture.h"
#include "screens/supervisor_home_screen.h"
#include "account/seller_service.h"
#include "net/sync_auth.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_modal.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace homes_test {
namespace {

// Gives each test a logged-in state with a grant held, while the session and its section are
// chosen in the test before makeHome(). What the home asks of its surroundings is recorded in the
// fields below, so the tests check calls and not only what is drawn.
class SupervisorHomeTest : public HomesTest {
protected:
    SupervisorHomeTest() {
        kavlo_test::awaitDone(context.syncAuth.loadGrant(secureStorage(), preferences()));
        kavlo_test::awaitDone(context.syncAuth.saveGrant(QStringLiteral("grant-of-the-supervisor")));
        state().setLoggedIn(true);
    }
    ~SupervisorHomeTest() override { context.syncAuth.forget(); }

    SupervisorHomeInputs inputs() {
        SupervisorHomeInputs in;
        in.pull = [this] { return answer(&pull); };
        in.loadBrand = [this](bool merchant) -> QCoro::Task<QString> {
            brandAsked.push_back(merchant);
            co_return brand;
        };
        in.moduleRoot = [this](const QString& section) {
            rootsMade << section;
            auto* root = new QLabel(section);
            root->setObjectName(QStringLiteral("root_") + section);
            return root;
        };
        in.openSwitchUser = [this](QWidget*) -> QCoro::Task<> {
            ++switchOpened;
            co_return;
        };
        // With these timers, time moves when a test calls advanceMs(), so two minutes pass without
        // waiting.
        in.timers = &timers;
        return in;
    }

    std::unique_ptr<SupervisorHomeScreen> makeHome() {
        auto home = std::make_unique<SupervisorHomeScreen>(context, inputs());
        home->resize(1000, 700);
        home->show();
        settle();
        return home;
    }

    // Presses a button of the dialog once it is open.
    void answerDialog(QWidget* window, const char* button) {
        // Must be called before logout(), because the test then blocks on that task and the click
        // has to come from the event loop. The window is the timer's context, so a destroyed
        // window cancels the click. The button name is kept as a bare pointer until the timer
        // fires, so pass a string literal. A failed ASSERT leaves only the lambda; the test itself
        // notices through the logout() that does not finish in time.
        QTimer::singleShot(200, window, [this, window, button] {
            auto* host = window->findChild<KavloModalHost*>();
            ASSERT_NE(host, nullptr) << "no dialog open";
            auto* dialog = qobject_cast<KavloDialog*>(host->content());
            ASSERT_NE(dialog, nullptr);
            // The text is read before the click, since the click may close the dialog.
            dialogText = dialog->findChild<QLabel*>(QStringLiteral("confirmLogoutText"))->text();
            auto* b = dialog->findChild<KavloButton*>(QLatin1String(button));
            ASSERT_NE(b, nullptr);
            buttonLabels << b->label();
            QTest::mouseClick(b, Qt::LeftButton);
        });
    }

    void storeBooks() {
        db().setString(QStringLiteral("kavlo_sales"), R"([{"id":"s1","total":10}])");
    }

    QString brand;
    std::vector<bool> brandAsked;
    QStringList rootsMade;
    int switchOpened = 0;
    QString dialogText;
    QStringList buttonLabels;
};

// One session and the header it must give. The expected root is the object name set by moduleRoot
// in inputs().
struct TitleCase {
    const char* name;
    const char* staffSection;
    bool localSwitch;
    const char* brand;
    const char* expectedTitle;
    const char* expectedIcon;
    const char* expectedTooltip;
    const char* expectedRoot;
};

TEST_F(SupervisorHomeTest, TitleActionAndModuleRootFollowTheSessionAndTheSection) {
    const TitleCase cases[] = {
        {"own device, shop", "merchant", false, "Boutique Nour", "Boutique Nour · Supervisor", "logout", "Sign out",
         "root_merchant"},
        {"switched in on the owner's device", "merchant", true, "Boutique Nour", "Boutique Nour · Supervisor",
         "switch_account", "Switch user", "root_merchant"},
        {"empty name", "merchant", false, "", "Supervisor", "logout", "Sign out", "root_merchant"},
        {"institution section", "institution", false, "Clinique Atlas", "Clinique Atlas · Supervisor", "logout",
         "Sign out", "root_institution"},
    };
    for (const TitleCase& c : cases) {
        // Both records are cleared per case, because the checks below expect exactly one root and
        // one brand request for each home.
        rootsMade.clear();
        brandAsked.clear();
        state().setOwnerSession();  // a local switch ends
        if (c.localSwitch) {
            state().switchToStaffLocally(QStringLiteral("st1"), QStringLiteral("Awa"), true);
        } else {
            state().setSupervisorSession(QStringLiteral("Awa"), QStringLiteral("st1"));
        }
        state().setStaffSection(QString::fromLatin1(c.staffSection));
        brand = QString::fromUtf8(c.brand);
        auto home = makeHome();
        EXPECT_EQ(home->titleText(), QString::fromUtf8(c.expectedTitle)) << c.name;
        EXPECT_EQ(home->actionIcon(), QString::fromLatin1(c.expectedIcon)) << c.name;
        EXPECT_EQ(home->actionTooltip(), QString::fromLatin1(c.expectedTooltip)) << c.name;
        EXPECT_EQ(home->action()->toolTip(), QString::fromLatin1(c.expectedTooltip)) << c.name;
        EXPECT_EQ(home->content()->objectName(), QString::fromLatin1(c.expectedRoot)) << c.name;
        EXPECT_EQ(rootsMade.size(), 1) << c.name << ": the root is made once, rebuilds keep it";
        ASSERT_EQ(brandAsked.size(), 1u) << c.name;
        // The brand request carries true for the merchant section and false for the institution
        // one, so the name comes from the matching side.
        EXPECT_EQ(brandAsked[0], QLatin1String(c.staffSection) == QLatin1String("merchant")) << c.name;
    }
}

TEST_F(SupervisorHomeTest, StaffSectionRule) {
    struct Case {
        const char* section;
        QStringList types;
        bool merchant;
    };
    // A section that is set wins, even against the account types: merchant with only an
    // institution type is still merchant. An empty section falls back to the types and is the
    // institution only when that is the sole type; with no types or with both it is merchant.
    const Case cases[] = {
        {"merchant", {"institution"}, true},
        {"institution", {}, false},
        {"", {}, true},
        {"", {"institution"}, false},
        {"", {"institution", "merchant"}, true},
    };
    for (const Case& c : cases) {
        state().setStaffSection(QString::fromLatin1(c.section));
        preferences().setStringList(QStringLiteral("accountTypes"), c.types);
        // The types are written to the preferences, and the state takes them over when it loads
        // them again.
        state().loadPreferences();
        EXPECT_EQ(SupervisorHomeScreen::sectionIsMerchant(state()), c.merchant) << c.section << " " << c.types.join(',').toStdString();
    }
}

TEST_F(SupervisorHomeTest, CancelChangesNothingAndSignOutDropsOnlyTheGrant) {
    state().setSupervisorSession(QStringLiteral("Awa"), QStringLiteral("st1"));
    state().setStaffSection(QStringLiteral("merchant"));
    context.sync.setIdentity(QStringLiteral("KVL-1A2B-3C4D"), QStringLiteral("device-A"));
    storeBooks();
    // Storing the sales has queued one upload. The same count after the sign-out shows that it was
    // neither sent nor dropped.
    ASSERT_EQ(context.outbox.pendingCount().value(), 1);
    auto home = makeHome();

    answerDialog(home.get(), "logoutCancel");
    ASSERT_TRUE(kavlo_test::awaitDone(home->logout()));
    EXPECT_EQ(dialogText, QStringLiteral("Sign out?"));
    EXPECT_EQ(buttonLabels, QStringList{"Cancel"});
    EXPECT_TRUE(state().isLoggedIn());
    EXPECT_EQ(context.syncAuth.grant(), std::optional<QString>(QStringLiteral("grant-of-the-supervisor")));

    answerDialog(home.get(), "logoutConfirm");
    ASSERT_TRUE(kavlo_test::awaitDone(home->logout()));
    EXPECT_EQ(buttonLabels.last(), QStringLiteral("Sign out"));
    EXPECT_FALSE(state().isLoggedIn());
    EXPECT_EQ(state().role(), UserRole::owner) << "the session is cleared";
    EXPECT_FALSE(context.syncAuth.grant().has_value());
    // The grant must be gone from the secure storage as well as from memory, or a restart could
    // bring it back.
    EXPECT_FALSE(secureStorage().values().contains(QStringLiteral("link_grant")));
    // Nothing wiped, nothing pushed: the books, the outbox and the sync identity stay.
    EXPECT_EQ(db().getString(QStringLiteral("kavlo_sales")), std::optional<std::string>(R"([{"id":"s1","total":10}])"));
    EXPECT_EQ(context.outbox.pendingCount().value(), 1);
    EXPECT_EQ(context.sync.workspaceId(), std::optional<QString>(QStringLiteral("KVL-1A2B-3C4D")));
    EXPECT_EQ(switchOpened, 0);
}

TEST_F(SupervisorHomeTest, AStaffMemberSwitchedInGetsTheUserSwitchWithoutADialog) {
    state().switchToStaffLocally(QStringLiteral("st1"), QStringLiteral("Awa"), true);
    auto home = makeHome();
    // No click is prepared here. If a dialog opened, nobody would answer it and the 2 s wait would
    // fail.
    ASSERT_TRUE(kavlo_test::awaitDone(home->logout(), 2000ms));
    EXPECT_EQ(switchOpened, 1);
    EXPECT_EQ(home->findChild<KavloModalHost*>(), nullptr);
    EXPECT_TRUE(state().isLoggedIn());
    EXPECT_TRUE(context.syncAuth.grant().has_value());
}

TEST_F(SupervisorHomeTest, PullsEvery120sAndOnReturnButNotAtCreation) {
    state().setSupervisorSession(QStringLiteral("Awa"), QStringLiteral("st1"));
    auto home = makeHome();
    EXPECT_EQ(pull.calls, 0) << "no pull at creation or on the first frame";
    // Times from the creation: the timed pull comes at 120 s. The return at 130 s is only 10 s
    // later and is refused, the one at 150 s is exactly 30 s later and pulls. At 190 s the home
    // was active all along, so nothing happens. The step to 250 s passes the next timed pull at
    // 240 s, which shows that the pull at 150 s did not move the 120 s rhythm.
    timers.advanceMs(120'000);
    settle();
    EXPECT_EQ(pull.calls, 1);
    timers.advanceMs(10'000);
    home->applicationStateChanged(Qt::ApplicationInactive);
    home->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(pull.calls, 1) << "10 s after the timed pull";
    timers.advanceMs(20'000);
    home->applicationStateChanged(Qt::ApplicationInactive);
    home->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(pull.calls, 2);
    home->applicationStateChanged(Qt::ApplicationActive);  // still active: no return
    timers.advanceMs(40'000);
    home->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(pull.calls, 2);
    pull.fallback = false;  // a failed pull shows nothing and sets no sync time
    timers.advanceMs(60'000);
    settle();
    EXPECT_EQ(pull.calls, 3);
    EXPECT_FALSE(state().lastSyncAt());
    home.reset();
    // A timer left running would call into a home that no longer exists.
    EXPECT_EQ(timers.running(), 0);
}

TEST_F(SupervisorHomeTest, FirstFrameRefreshesTheCashBoxGrantFromTheStaffAccount) {
    state().setStaffAccountsReader([]() -> std::optional<Json> {
        return Json::parse(R"([{"id":"st1","name":"Awa","role":"supervisor","cashBox":true}])");
    });
    // The session starts without the cash box, and the check below confirms it, so the grant seen
    // later can only come from building the home. The account read has the session's id, st1.
    state().setSupervisorSession(QStringLiteral("Awa"), QStringLiteral("st1"), false);
    ASSERT_FALSE(state().cashBoxGranted());
    auto home = makeHome();
    EXPECT_TRUE(state().cashBoxGranted());
}

}  // namespace
}  // namespace homes_test
