// The login screen's staff card: it leads to the staff login when there is one, and until then to a
// screen that says what it is, with the way back to the login.

#include "await.h"
#include "kavlo_test.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/owner_sign_in.h"
#include "ui/fonts.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_ui_settings.h"
#include "utils/clock.h"
#include "wait.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using kavlo_test::settle;

// Opens the login screen in a navigator and checks what its two role cards do, by mouse and by
// key. The fixture builds the state on a fake clock, and openLogin gives each case a new navigator
// holding only the login, so a depth of 2 means that a card pushed one screen. What the staff card
// pushes depends on the routes given to the login: a placeholder with a back button when there is
// no staff route, otherwise the screen that the route makes.
class LoginStaffCardTest : public kavlo_test::KavloTest {
protected:
    // The fixture is constructed again for each test, so the static flag keeps the fonts from
    // being loaded more than once in a process.
    LoginStaffCardTest() {
        static bool fonts = false;
        if (!fonts) {
            loadKavloFonts();
            fonts = true;
        }
        context.appState = std::make_unique<AppState>(preferences(), context.config, clock);
        context.appState->loadPreferences();
    }
    // The interface settings outlive the fixture, so they go back to English and light after a
    // test that ended in another language.
    ~LoginStaffCardTest() override { setKavloUiSettings({QStringLiteral("en"), false}); }

    // The language is set both in the state and in the interface settings before the login is
    // built. Replacing the navigator destroys the one from the previous call, so keep no screen
    // pointer across two calls.
    LoginScreen* openLogin(const QString& language, LoginRoutes routes = {}) {
        context.appState->setLanguage(language);
        setKavloUiSettings({language, false});
        auto* login = new LoginScreen(context, std::move(routes));
        navigator = std::make_unique<Navigator>();
        navigator->resize(1100, 720);
        navigator->push(login);
        navigator->show();
        settle();
        return login;
    }

    // ASSERT_NE returns from this helper only and the test goes on, which is why callers check the
    // depth themselves after the tap.
    void tapStaffCard(LoginScreen* login) {
        QWidget* card = login->findChild<QWidget*>(QStringLiteral("staffRoleCard"));
        ASSERT_NE(card, nullptr);
        QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, card->rect().center());
        settle();
    }

    Navigator& nav() { return *navigator; }

    FakeClock clock;
    std::unique_ptr<Navigator> navigator;
};

TEST_F(LoginStaffCardTest, WithoutAStaffLoginTheCardShowsWhatIsToComeAndTheWayBack) {
    struct Case {
        const char* language;
        const char* title;
        const char* subtitle;
        const char* back;
    };
    // Language codes are plain ASCII and are read as Latin-1. The texts hold accents and Arabic,
    // so they must be read as UTF-8 in the comparisons.
    const Case cases[] = {
        {"en", "I am a seller or employee", "Coming soon", "Back"},
        {"fr", "Je suis vendeur ou employé", "Bientôt disponible", "Retour"},
        {"ar", "أنا بائع أو موظف", "قريباً", "رجوع"},
    };
    for (const Case& c : cases) {
        LoginScreen* login = openLogin(QString::fromLatin1(c.language));
        tapStaffCard(login);
        ASSERT_EQ(nav().depth(), 2) << c.language << ": the staff card did nothing";
        QWidget* shown = nav().top();
        EXPECT_EQ(shown->objectName(), QStringLiteral("staffLoginPlaceholder"));
        EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("placeholderTitle"))->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("placeholderSubtitle"))->text(), QString::fromUtf8(c.subtitle));
        auto* back = shown->findChild<KavloButton*>(QStringLiteral("staffLoginBack"));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->label(), QString::fromUtf8(c.back));
        QTest::mouseClick(back, Qt::LeftButton, Qt::NoModifier, back->rect().center());
        settle();
        EXPECT_EQ(nav().depth(), 1) << c.language;
        // Comparing pointers shows that the login under the placeholder was kept, not built anew.
        EXPECT_EQ(nav().top(), login) << c.language;
        EXPECT_TRUE(login->role().isEmpty()) << "the login is back on its role chooser";
    }
}

TEST_F(LoginStaffCardTest, TheRoleCardsAreKitCardsTheOwnersChosenAndTheKeysTakeThem) {
    struct Case {
        const char* card;
        bool chosen;
        int key;
    };
    // Each card gets a different key, so Return and Space are each tried once. Only the owner card
    // is expected to be selected when the login opens.
    const Case cases[] = {{"ownerRoleCard", true, Qt::Key_Return}, {"staffRoleCard", false, Qt::Key_Space}};
    for (const Case& c : cases) {
        LoginScreen* login = openLogin(QStringLiteral("en"));
        auto* card = qobject_cast<KavloCard*>(login->findChild<QWidget*>(QString::fromLatin1(c.card)));
        ASSERT_NE(card, nullptr) << c.card;
        EXPECT_EQ(card->isSelected(), c.chosen) << c.card;
        EXPECT_EQ(card->focusPolicy(), Qt::StrongFocus);
        QTest::keyClick(card, Qt::Key(c.key));
        settle();
        if (c.chosen) {
            EXPECT_EQ(login->role(), QStringLiteral("owner")) << "Enter on the owner card chooses the owner";
        } else {
            // Asserted, because top() is read next and would be the login itself if nothing had
            // been pushed.
            ASSERT_EQ(nav().depth(), 2) << "Space on the staff card leaves the login";
            EXPECT_EQ(nav().top()->objectName(), QStringLiteral("staffLoginPlaceholder"));
        }
    }
}

TEST_F(LoginStaffCardTest, TheBrandPanesFeaturesAndTheRoleCardsCarryTheCataloguesIcons) {
    LoginScreen* login = openLogin(QStringLiteral("fr"));
    auto* brand = login->findChild<QWidget*>(QStringLiteral("loginBrandPane"));
    ASSERT_NE(brand, nullptr);
    QList<kavlo::Icon> brandIcons;
    for (auto* view : brand->findChildren<kavlo::IconView*>()) brandIcons << view->icon();
    // The lists are compared with their order, so a swapped pair of icons fails as much as a
    // missing one.
    EXPECT_EQ(brandIcons, (QList<kavlo::Icon>{kavlo::Icon::devices, kavlo::Icon::lock}));
    for (const auto& [card, icon] : {std::pair{"ownerRoleCard", kavlo::Icon::storefront}, std::pair{"staffRoleCard", kavlo::Icon::badge}}) {
        auto* cardWidget = login->findChild<QWidget*>(QString::fromLatin1(card));
        ASSERT_NE(cardWidget, nullptr);
        QList<kavlo::Icon> icons;
        for (auto* view : cardWidget->findChildren<kavlo::IconView*>()) icons << view->icon();
        // With exactly two icons, the two checks below account for the whole card: its own icon
        // and the chevron.
        ASSERT_EQ(icons.size(), 2) << card;
        EXPECT_TRUE(icons.contains(icon)) << card;
        EXPECT_TRUE(icons.contains(kavlo::Icon::chevronRight)) << card;
    }
}

TEST_F(LoginStaffCardTest, AStaffLoginRouteIsPushedInstead) {
    LoginRoutes routes;
    // The route is a factory: it makes the screen when called, and the object name set here is how
    // the test recognises it on top.
    routes.staffLogin = [] {
        auto* screen = new QLabel(QStringLiteral("staff login"));
        screen->setObjectName(QStringLiteral("staffLogin"));
        return screen;
    };
    LoginScreen* login = openLogin(QStringLiteral("en"), routes);
    tapStaffCard(login);
    ASSERT_EQ(nav().depth(), 2);
    EXPECT_EQ(nav().top()->objectName(), QStringLiteral("staffLogin"));
}

}  // namespace
