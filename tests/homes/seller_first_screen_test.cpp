// The seller's first screen until the cash desk exists: it says what it is and never strands the
// device. A seller switched in on the owner's device gets the user switch (through which the owner
// takes the device back with the PIN); a seller on their own device gets the sign-out, which drops
// only the grant.

#include "homes_fixture.h"
#include "screens/auth/switch_user_screen.h"
#include "screens/kavlo_app.h"
#include "screens/seller_first_screen.h"
#include "account/seller_service.h"
#include "net/sync_auth.h"
#include "ui/kavlo_button.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace homes_test {
namespace {

// Each test starts logged in with the merchant section active and a grant held, then picks the
// kind of session itself. Screens made by makeScreen() call back into this fixture, so a test
// keeps them in a local pointer that dies before the fixture does.
class SellerFirstScreenTest : public HomesTest {
protected:
    // Both grant steps are awaited, so the grant is in place before the test body runs. Without
    // it, the check that signing out leaves no grant would prove nothing.
    SellerFirstScreenTest() {
        kavlo_test::awaitDone(context.syncAuth.loadGrant(secureStorage(), preferences()));
        kavlo_test::awaitDone(context.syncAuth.saveGrant(QStringLiteral("grant-of-the-seller")));
        state().setLoggedIn(true);
        state().setActiveSection(QStringLiteral("merchant"));
    }
    ~SellerFirstScreenTest() override { context.syncAuth.forget(); }

    // openSwitchUser only counts, so no second screen opens. dropGrant counts and also clears the
    // grant by saving an empty one, which lets a test look at the real syncAuth after the
    // sign-out.
    SellerFirstScreenInputs inputs() {
        SellerFirstScreenInputs in;
        in.openSwitchUser = [this](QWidget*) { ++switchOpened; };
        in.dropGrant = [this]() -> QCoro::Task<> {
            ++grantsDropped;
            co_await context.syncAuth.saveGrant(std::nullopt);
        };
        return in;
    }

    // The screen has to be shown and settled first: isVisible() is false for a child of a hidden
    // window, and the mouse clicks need widgets that are laid out.
    std::unique_ptr<SellerFirstScreen> makeScreen() {
        auto screen = std::make_unique<SellerFirstScreen>(context, inputs());
        screen->resize(1000, 700);
        screen->show();
        settle();
        return screen;
    }

    int switchOpened = 0;
    int grantsDropped = 0;
};

TEST_F(SellerFirstScreenTest, TheWayOutFollowsWhereTheSellerSignedIn) {
    struct Case {
        const char* name;
        bool local;
        bool switchShown;
        bool signOutShown;
    };
    const Case cases[] = {
        {"switched in on the owner's device", true, true, false},
        {"on the seller's own device", false, false, true},
    };
    for (const Case& c : cases) {
        // Going back to the owner ends the local switch of the first case, so the second starts
        // without it.
        state().setOwnerSession();
        if (c.local) {
            state().switchToStaffLocally(QStringLiteral("st1"), QStringLiteral("Awa"), false);
        } else {
            state().setSellerSession(QStringLiteral("Awa"), QStringLiteral("st1"));
        }
        ASSERT_EQ(firstScreenFor(state()), FirstScreen::sellerHome) << c.name;
        auto screen = makeScreen();
        EXPECT_EQ(screen->subtitle(), QStringLiteral("Awa\nComing soon")) << c.name;
        QWidget* switchAction = screen->switchUserAction();
        // A missing switch action and a hidden one both count as not shown. The sign-out action is
        // used without a null check, so it must exist in both cases and may only be hidden.
        EXPECT_EQ(switchAction != nullptr && switchAction->isVisible(), c.switchShown) << c.name;
        EXPECT_EQ(screen->signOutAction()->isVisible(), c.signOutShown) << c.name;
        if (c.switchShown) {
            EXPECT_EQ(qobject_cast<KavloButton*>(switchAction)->label(), QStringLiteral("Switch user"));
            QTest::mouseClick(switchAction, Qt::LeftButton);
            settle();
            EXPECT_EQ(switchOpened, 1) << c.name;
            EXPECT_TRUE(state().isLoggedIn()) << c.name << ": the switch signs nobody out";
        }
        if (c.signOutShown) EXPECT_EQ(screen->signOutAction()->label(), QStringLiteral("Sign out"));
        // The counter belongs to the fixture, not to the case, so it goes back to 0 to let the
        // expected 1 hold for a single click.
        switchOpened = 0;
    }
}

TEST_F(SellerFirstScreenTest, SigningOutDropsOnlyTheGrantAndKeepsTheBooks) {
    db().setString(QStringLiteral("kavlo_sales"), R"([{"id":"s1","total":10}])");
    state().setSellerSession(QStringLiteral("Awa"), QStringLiteral("st1"));
    auto screen = makeScreen();
    QTest::mouseClick(screen->signOutAction(), Qt::LeftButton);
    // The click gives back no task to await, so the test polls the login state until the sign-out
    // has gone through.
    kavlo_test::waitUntil([&] { return !state().isLoggedIn(); });
    EXPECT_EQ(grantsDropped, 1);
    EXPECT_FALSE(state().isLoggedIn());
    EXPECT_EQ(firstScreenFor(state()), FirstScreen::selectLanguage);
    EXPECT_FALSE(context.syncAuth.grant().has_value());
    // Compares the stored text itself, so even a rewrite of the same sale in another form would
    // fail.
    EXPECT_EQ(db().getString(QStringLiteral("kavlo_sales")), std::optional<std::string>(R"([{"id":"s1","total":10}])"));
}

TEST_F(SellerFirstScreenTest, ASwitchToAnotherSellerRenamesTheScreen) {
    state().switchToStaffLocally(QStringLiteral("st1"), QStringLiteral("Awa"), false);
    auto screen = makeScreen();
    // No new screen is made here: the one built for Awa has to follow the state by itself.
    state().switchToStaffLocally(QStringLiteral("st2"), QStringLiteral("Binta"), false);
    settle();
    EXPECT_EQ(screen->subtitle(), QStringLiteral("Binta\nComing soon"));
}

// Through the root view: the owner hands the device to a seller, and the seller's screen leads to
// the real user switch, where the owner's tile is there to take the device back.
TEST_F(SellerFirstScreenTest, TheRootShowsTheScreenAndItsSwitchOpensTheUserSwitch) {
    context.sellers->add(false, QStringLiteral("Awa"), QStringLiteral("sun42"), QStringLiteral("seller"));
    // The id is made by add(), so it is read back from the list. Taking the first entry works
    // because Awa is the one seller added.
    const QString id = context.sellers->all().front().id;
    QWidget window;
    window.resize(1200, 800);
    auto* layout = new QVBoxLayout(&window);
    AppContext* ctx = &context;
    // The seller's screen is built without the counting inputs of this fixture, so its click takes
    // the real route. Other first screens are plain labels.
    auto* root = new KavloApp(state(), [ctx](FirstScreen screen) -> QWidget* {
        if (screen == FirstScreen::sellerHome) return new SellerFirstScreen(*ctx);
        return new QLabel(QStringLiteral("other"));
    });
    layout->addWidget(root);
    window.show();
    state().switchToStaffLocally(id, QStringLiteral("Awa"), false);
    settle();
    ASSERT_EQ(root->current(), FirstScreen::sellerHome);
    auto* screen = qobject_cast<SellerFirstScreen*>(root->navigator()->top());
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->switchUserAction(), nullptr);
    QTest::mouseClick(screen->switchUserAction(), Qt::LeftButton);
    kavlo_test::waitUntil([&] { return qobject_cast<SwitchUserScreen*>(root->navigator()->top()) != nullptr; });
    auto* switcher = qobject_cast<SwitchUserScreen*>(root->navigator()->top());
    ASSERT_NE(switcher, nullptr);
    EXPECT_FALSE(switcher->lockMode());
    // Depth 2 means the switch was pushed on top of the seller's screen, which is still there to
    // return to.
    EXPECT_EQ(root->navigator()->depth(), 2);
}

}  // namespace
}  // namespace homes_test
