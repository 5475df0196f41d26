#include "kavlo_test.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "screens/kavlo_app.h"
#include "utils/clock.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

class KavloAppTest : public kavlo_test::KavloTest {
protected:
    KavloAppTest() : state(preferences(), context.config, clock) { state.loadPreferences(); }
    FakeClock clock;
    AppState state;
};

TEST_F(KavloAppTest, FirstScreenForEveryState) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> setup;
        FirstScreen expected;
    };
    const Case cases[] = {
        {"signed out", [](AppState&) {}, FirstScreen::selectLanguage},
        {"signed in, no section", [](AppState& s) { s.setLoggedIn(true); }, FirstScreen::selectAccountType},
        {"owner with a section",
         [](AppState& s) {
             s.setLoggedIn(true);
             s.setActiveSection(QStringLiteral("merchant"));
         },
         FirstScreen::ownerHome},
        {"supervisor",
         [](AppState& s) {
             s.setLoggedIn(true);
             s.setSupervisorSession(QStringLiteral("Mona"), QStringLiteral("s1"));
         },
         FirstScreen::supervisorHome},
        {"locked supervisor sees the lock",
         [](AppState& s) {
             s.setLoggedIn(true);
             s.setSupervisorSession(QStringLiteral("Mona"), QStringLiteral("s1"));
             s.lockUser();
         },
         FirstScreen::switchUserLock},
        {"seller",
         [](AppState& s) {
             s.setLoggedIn(true);
             s.setActiveSection(QStringLiteral("merchant"));
             s.setSellerSession(QStringLiteral("Ali"), QStringLiteral("s2"));
         },
         FirstScreen::sellerHome},
        {"locked while signed out is still signed out",
         [](AppState& s) { s.lockUser(); }, FirstScreen::selectLanguage},
    };
    for (const auto& c : cases) {
        MemoryPreferences prefs;
        AppState s(prefs, context.config, clock);
        s.loadPreferences();
        c.setup(s);
        EXPECT_EQ(firstScreenFor(s), c.expected) << c.name;
    }
}

TEST_F(KavloAppTest, FollowsTheStateAndTheLanguageDirection) {
    QList<FirstScreen> made;
    KavloApp app(state, [&](FirstScreen s) {
        made << s;
        return new QLabel(QString::number(static_cast<int>(s)));
    });
    EXPECT_EQ(app.layoutDirection(), Qt::RightToLeft);  // "ar" at first start
    EXPECT_EQ(app.current(), FirstScreen::selectLanguage);

    state.setLanguage(QStringLiteral("fr"));
    EXPECT_EQ(app.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(made.size(), 1);  // a notification that keeps the choice keeps the screen

    state.setLoggedIn(true);
    EXPECT_EQ(app.current(), FirstScreen::selectAccountType);
    state.setActiveSection(QStringLiteral("institution"));
    EXPECT_EQ(app.current(), FirstScreen::ownerHome);
    state.setLoggedIn(false);
    EXPECT_EQ(app.current(), FirstScreen::selectLanguage);
    EXPECT_EQ(made, (QList<FirstScreen>{FirstScreen::selectLanguage, FirstScreen::selectAccountType,
                                         FirstScreen::ownerHome, FirstScreen::selectLanguage}));
    ASSERT_TRUE(app.navigator());
    EXPECT_EQ(app.navigator()->depth(), 1);
}

TEST_F(KavloAppTest, AFailingScreenShowsTheErrorView) {
    KavloApp app(state, [](FirstScreen) -> QWidget* { throw std::runtime_error("boom"); });
    ASSERT_TRUE(app.navigator());
    auto* label = app.navigator()->top()->findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("boom"));
}

TEST_F(KavloAppTest, WrapperHoldsEveryNavigator) {
    int wrapped = 0;
    KavloApp app(state, [](FirstScreen) { return new QLabel; });
    app.setWrapper([&](QWidget* content) {
        ++wrapped;
        auto* frame = new QWidget;
        content->setParent(frame);
        return frame;
    });
    state.setLoggedIn(true);
    EXPECT_EQ(wrapped, 2);
    EXPECT_EQ(Navigator::of(app.navigator()->top()), app.navigator());
}

// A first screen is made once its stack is wrapped and in the app: a tree placed or wrapped after
// it was built is restyled whole at each step under the style sheet, which held the window at start.
TEST_F(KavloAppTest, EveryFirstScreenIsMadeInsideItsWrappedStack) {
    KavloApp* app = nullptr;
    QList<bool> inPlace;
    KavloApp made(
        state,
        [&](FirstScreen) {
            const Navigator* nav = app ? app->navigator() : nullptr;
            inPlace << (nav && nav->depth() == 0 && app->isAncestorOf(nav) && nav->parentWidget() != app);
            return new QLabel;
        },
        [](QWidget* content) {
            auto* frame = new QWidget;
            content->setParent(frame);
            return frame;
        });
    app = &made;
    state.setLoggedIn(true);
    state.setActiveSection(QStringLiteral("institution"));
    // The constructor's screen is made before `app` is known here: the later ones are looked at.
    ASSERT_EQ(inPlace.size(), 3);
    EXPECT_EQ(inPlace.mid(1), (QList<bool>{true, true}));
    EXPECT_EQ(made.navigator()->depth(), 1);
}

}  // namespace
