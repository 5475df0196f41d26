// The signed-out road: language, currency and welcome, driven through the root view as a user
// would, and the edge cases of each of the three screens.

#include "onboarding_fixture.h"
#include "screens/kavlo_app.h"
#include "screens/onboarding/select_currency_screen.h"
#include "screens/onboarding/select_language_screen.h"
#include "screens/onboarding/welcome_screen.h"
#include "ui/kavlo_button.h"

#include <QLabel>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using namespace onboarding_test;

// Gathers the text of each QLabel below root, at any depth, because findChildren searches
// recursively; root itself is not looked at. The result is a set, so order and repeats are lost:
// two screens compare equal when the same texts occur in them, even if one shows a text twice.
QSet<QString> labelTexts(QWidget* root) {
    QSet<QString> texts;
    for (QLabel* l : root->findChildren<QLabel*>()) texts.insert(l->text());
    return texts;
}

// Counts marked tiles on the widgets themselves. A screen's selected() gives only one code, so it
// could not reveal a second tile left marked by mistake.
int selectedCount(const QList<onboarding::ChoiceTile*>& tiles) {
    int n = 0;
    for (auto* t : tiles) n += t->isSelected() ? 1 : 0;
    return n;
}

// Adds the root view to the base fixture. Members of a derived class are destroyed before those of
// its base, so root goes away while the state it was given still exists. Tests that need only one
// screen leave root empty and use host() or a screen on the stack.
class OnboardingFlowTest : public OnboardingTest {
protected:
    // The root view as the program builds it for a signed-out user; the sign-in route gives a
    // marked label.
    void startRoot() {
        // The routes live on the stack of startRoot(), so the builder below captures them by
        // value; a reference would dangle once this method returns and a screen is built later.
        OnboardingRoutes routes;
        routes.signIn = [] {
            auto* l = new QLabel(QStringLiteral("sign-in"));
            l->setObjectName(QStringLiteral("signInStandIn"));
            return l;
        };
        // The builder turns a FirstScreen into a widget. The explicit return type is needed
        // because the two returns have different pointer types. Any first screen but the language
        // choice gives a plain label, which makes the qobject_cast in the tests yield null and
        // stops them at the ASSERT_NE.
        root = std::make_unique<KavloApp>(state, [this, routes](FirstScreen s) -> QWidget* {
            if (s == FirstScreen::selectLanguage) return new SelectLanguageScreen(state, routes);
            return new QLabel(QStringLiteral("other"));
        });
        // The same window size as host() uses, so both ways of showing a screen lay it out alike.
        root->resize(1280, 800);
        root->show();
    }
    // Call startRoot() first: before that, root is null and is dereferenced here.
    Navigator* rootNav() const { return root->navigator(); }
    std::unique_ptr<KavloApp> root;
};

// Walks the whole road with French. The top of the navigator is fetched anew after each Next,
// because each step puts another screen in place of the one before, and older pointers are not
// used again.
TEST_F(OnboardingFlowTest, LanguageCurrencyWelcomeThenSignIn) {
    startRoot();
    auto* language = qobject_cast<SelectLanguageScreen*>(rootNav()->top());
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(root->layoutDirection(), Qt::RightToLeft);  // "ar" before anything is chosen
    EXPECT_FALSE(language->selected());
    EXPECT_FALSE(language->nextButton()->isActive());

    // A real mouse click on the centre of the card, so the test also covers the path from the
    // event to the selection, not just select().
    click(language->card(QStringLiteral("fr")));
    EXPECT_EQ(language->selected(), QStringLiteral("fr"));
    EXPECT_TRUE(language->nextButton()->isActive());
    EXPECT_EQ(state.locale(), QStringLiteral("ar"));  // nothing stored before Next

    // Next does three things that are checked in turn: it sets the locale in the state, writes it
    // to the preferences and moves on. The root view turns left to right in the same step, as
    // French replaces the Arabic default.
    click(language->nextButton());
    EXPECT_EQ(state.locale(), QStringLiteral("fr"));
    EXPECT_EQ(preferences().getString(QStringLiteral("language")), QStringLiteral("fr"));
    EXPECT_EQ(root->layoutDirection(), Qt::LeftToRight);
    auto* currency = qobject_cast<SelectCurrencyScreen*>(rootNav()->top());
    ASSERT_NE(currency, nullptr);
    EXPECT_EQ(rootNav()->depth(), 1);  // the language choice is gone: Back cannot return
    // With a depth of 1, pop() refuses and returns false, so the bottom screen stays.
    EXPECT_FALSE(rootNav()->pop());
    EXPECT_EQ(currency->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(currency->title(), QStringLiteral("Choisissez votre devise"));

    EXPECT_FALSE(currency->selected());
    EXPECT_FALSE(currency->nextButton()->isActive());
    click(currency->row(QStringLiteral("EUR")));
    EXPECT_TRUE(currency->nextButton()->isActive());
    click(currency->nextButton());
    EXPECT_EQ(state.currency(), QStringLiteral("EUR"));
    EXPECT_EQ(preferences().getString(QStringLiteral("currency")), QStringLiteral("EUR"));

    auto* welcome = qobject_cast<WelcomeFeaturesScreen*>(rootNav()->top());
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(rootNav()->depth(), 1);  // the currency choice was replaced
    EXPECT_EQ(welcome->titleText(), QStringLiteral("Bienvenue sur Kavlo 👋"));
    EXPECT_TRUE(welcome->ctaButton()->isActive());

    click(welcome->ctaButton());
    // The label made by routes.signIn is recognised by its object name. Reaching it shows that the
    // routes given to the first screen were handed on through the currency choice to the welcome.
    EXPECT_EQ(rootNav()->top()->objectName(), QStringLiteral("signInStandIn"));
    EXPECT_EQ(rootNav()->depth(), 1);  // Back on sign-in does not return to the welcome
    settle();
    // current() and the top of the navigator are separate things: the navigator has moved on to
    // sign-in, while the root view still counts the language choice as its first screen.
    EXPECT_EQ(root->current(), FirstScreen::selectLanguage);  // still signed out
}

// Starts from English so that the direction really has to flip; from the default Arabic the
// screens would be right to left already and the test would prove nothing.
TEST_F(OnboardingFlowTest, ArabicTurnsTheFollowingScreensRightToLeft) {
    state.setLanguage(QStringLiteral("en"));
    startRoot();
    EXPECT_EQ(root->layoutDirection(), Qt::LeftToRight);
    auto* language = qobject_cast<SelectLanguageScreen*>(rootNav()->top());
    ASSERT_NE(language, nullptr);
    click(language->card(QStringLiteral("ar")));
    // Space instead of a click: the Next button must work from the keyboard too, with the same
    // storing and moving on.
    QTest::keyClick(language->nextButton(), Qt::Key_Space);
    auto* currency = qobject_cast<SelectCurrencyScreen*>(rootNav()->top());
    ASSERT_NE(currency, nullptr);
    EXPECT_EQ(state.locale(), QStringLiteral("ar"));
    EXPECT_EQ(currency->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(currency->title(), QStringLiteral("اختر عملتك"));
    EXPECT_EQ(currency->rowName(QStringLiteral("MRU")), QStringLiteral("أوقية موريتانية"));
}

// Whatever the stored language, the user has to choose for themselves, so the screen opens with no
// mark and an inactive Next. The tiles are counted as well, since a tile could be marked while
// selected() is empty.
TEST_F(OnboardingFlowTest, NoLanguageIsPreselectedWhateverIsStored) {
    for (const char* stored : {"ar", "en", "fr"}) {
        state.setLanguage(QString::fromLatin1(stored));
        SelectLanguageScreen screen(state);
        EXPECT_FALSE(screen.selected()) << stored;
        EXPECT_FALSE(screen.nextButton()->isActive()) << stored;
        EXPECT_EQ(selectedCount(screen.findChildren<onboarding::ChoiceTile*>()), 0) << stored;
    }
}

TEST_F(OnboardingFlowTest, ExactlyOneLanguageCardIsMarked) {
    SelectLanguageScreen screen(state);
    // The tiles are collected once and counted after each selection, so this relies on the screen
    // keeping the same three widgets and only changing their marks.
    const auto tiles = screen.findChildren<onboarding::ChoiceTile*>();
    ASSERT_EQ(tiles.size(), 3);
    click(screen.card(QStringLiteral("en")));
    EXPECT_TRUE(screen.card(QStringLiteral("en"))->isSelected());
    EXPECT_EQ(selectedCount(tiles), 1);
    click(screen.card(QStringLiteral("ar")));
    EXPECT_TRUE(screen.card(QStringLiteral("ar"))->isSelected());
    EXPECT_FALSE(screen.card(QStringLiteral("en"))->isSelected());
    EXPECT_EQ(selectedCount(tiles), 1);
    click(screen.card(QStringLiteral("ar")));  // the selected card again: no change, no clearing
    EXPECT_EQ(screen.selected(), QStringLiteral("ar"));
    // The keyboard selects too.
    QTest::keyClick(screen.card(QStringLiteral("fr")), Qt::Key_Return);
    EXPECT_EQ(screen.selected(), QStringLiteral("fr"));
    EXPECT_EQ(selectedCount(tiles), 1);
}

// Pins the order of the choices, as well as codes, names and flags: other code and tests may index
// them, and this screen is read before a language is known.
TEST_F(OnboardingFlowTest, LanguageChoicesAndTextsAreFixed) {
    const auto& choices = SelectLanguageScreen::choices();
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0].code, QStringLiteral("ar"));
    EXPECT_EQ(choices[0].name, QStringLiteral("العربية"));
    EXPECT_EQ(choices[0].flag, QStringLiteral("🇸🇦"));
    EXPECT_EQ(choices[1].code, QStringLiteral("en"));
    EXPECT_EQ(choices[1].flag, QStringLiteral("🇬🇧"));
    EXPECT_EQ(choices[2].code, QStringLiteral("fr"));
    EXPECT_EQ(choices[2].name, QStringLiteral("Français"));

    // Every text stays the same whatever the current language is.
    state.setLanguage(QStringLiteral("ar"));
    // Both screens stay alive together, one built under Arabic and one under French. Their texts
    // are compared first with each other and then, after a switch to English, with the set saved
    // earlier.
    SelectLanguageScreen arabic(state);
    state.setLanguage(QStringLiteral("fr"));
    SelectLanguageScreen french(state);
    const QSet<QString> texts = labelTexts(&arabic);
    EXPECT_EQ(texts, labelTexts(&french));
    state.setLanguage(QStringLiteral("en"));  // a live change does not touch it either
    EXPECT_EQ(texts, labelTexts(&arabic));
    EXPECT_TRUE(texts.contains(QStringLiteral("اختر لغتك / Select Language")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Welcome to Kavlo — Smart accounting")));
    EXPECT_EQ(arabic.nextButton()->label(), QStringLiteral("التالي / Next"));
}

// Covers the screen being closed from inside its own goNext(): the language must be stored, but no
// currency screen may appear on top of whatever is there now.
TEST_F(OnboardingFlowTest, LanguageIsStoredButTheFlowStopsWhenTheScreenWentAway) {
    // A second screen is needed underneath, because pop() refuses to remove the last one.
    auto* below = new QLabel(QStringLiteral("below"));
    host(below);
    auto* screen = new SelectLanguageScreen(state);
    nav->push(screen);
    screen->select(QStringLiteral("en"));
    // Something closes the screen while the language is being stored.
    QObject::connect(&state, &AppState::changed, nav, [this] { nav->pop(); });
    // The connected lambda runs synchronously when the state emits changed, as both objects live
    // in this thread, so the pop happens in the middle of this call. The screen pointer is not
    // used after it.
    screen->goNext();
    EXPECT_EQ(state.locale(), QStringLiteral("en"));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(nav->top(), below);
}

// Comparing the whole code list under three languages shows that the rows keep one fixed order and
// are not sorted by their translated names.
TEST_F(OnboardingFlowTest, CurrencyListIsTheTwelveInOrder) {
    const QStringList expected = {"USD", "SAR", "AED", "MRU", "EGP", "DZD", "MAD", "TND", "EUR", "GBP", "QAR", "KWD"};
    for (const char* lang : {"ar", "en", "fr"}) {
        state.setLanguage(QString::fromLatin1(lang));
        SelectCurrencyScreen screen(state);
        EXPECT_EQ(screen.rowCodes(), expected) << lang;
    }
    // The indexes follow the order checked above: 1 is SAR, 3 is MRU, 8 is EUR and 11 is KWD.
    // Reordering the currencies means changing them here too.
    const auto& list = SelectCurrencyScreen::currencies();
    EXPECT_EQ(list[3].symbolIn(QStringLiteral("fr")), QStringLiteral("أ.م"));  // one symbol in every language
    EXPECT_EQ(list[3].flag, QStringLiteral("🇲🇷"));
    EXPECT_EQ(list[8].symbolIn(QStringLiteral("en")), QStringLiteral("€"));
    EXPECT_EQ(list[11].nameIn(QStringLiteral("fr")), QStringLiteral("Dinar koweïtien"));
    // A language the map does not know gives the English name.
    EXPECT_EQ(list[1].nameIn(QStringLiteral("es")), QStringLiteral("Saudi Riyal"));
}

// Checks the texts of a freshly built screen per language, then that a screen already built
// changes with the state.
TEST_F(OnboardingFlowTest, CurrencyTextsFollowTheLanguage) {
    struct Case {
        const char* lang;
        const char* title;
        const char* subtitle;
        const char* next;
        const char* kwd;
    };
    // The subtitle repeats the title in a second language: Arabic under English, English under the
    // others. The "es" row fixes the fallbacks, which differ: the screen's own texts become
    // Arabic, while the currency name becomes English.
    const Case cases[] = {
        {"fr", "Choisissez votre devise", "Select your currency", "Suivant", "Dinar koweïtien"},
        {"en", "Select your currency", "اختر عملتك", "Next", "Kuwaiti Dinar"},
        {"ar", "اختر عملتك", "Select your currency", "التالي", "دينار كويتي"},
        {"es", "اختر عملتك", "Select your currency", "التالي", "Kuwaiti Dinar"},
    };
    for (const Case& c : cases) {
        state.setLanguage(QString::fromUtf8(c.lang));
        SelectCurrencyScreen screen(state);
        EXPECT_EQ(screen.title(), QString::fromUtf8(c.title)) << c.lang;
        EXPECT_EQ(screen.subtitle(), QString::fromUtf8(c.subtitle)) << c.lang;
        EXPECT_EQ(screen.nextButton()->label(), QString::fromUtf8(c.next)) << c.lang;
        EXPECT_EQ(screen.rowName(QStringLiteral("KWD")), QString::fromUtf8(c.kwd)) << c.lang;
    }
    state.setLanguage(QStringLiteral("en"));
    SelectCurrencyScreen screen(state);
    EXPECT_EQ(screen.note(), QStringLiteral("Choose your business currency: all your amounts will be shown in it"));
    // It follows the state while it is shown.
    state.setLanguage(QStringLiteral("fr"));
    EXPECT_EQ(screen.title(), QStringLiteral("Choisissez votre devise"));
    EXPECT_EQ(screen.note(),
              QStringLiteral("Choisissez la devise de votre commerce : tous vos montants s'afficheront avec elle"));
}

// A stored currency does not count as a choice, just as with the language. The second half
// replaces one choice by another before going on.
TEST_F(OnboardingFlowTest, NoCurrencyIsPreselectedAndTheCodeIsStored) {
    for (const char* stored : {"USD", "MRU"}) {
        state.setCurrency(QString::fromLatin1(stored));
        SelectCurrencyScreen screen(state);
        EXPECT_FALSE(screen.selected()) << stored;
        EXPECT_FALSE(screen.nextButton()->isActive()) << stored;
        EXPECT_EQ(selectedCount(screen.findChildren<onboarding::ChoiceTile*>()), 0) << stored;
    }
    auto* screen = new SelectCurrencyScreen(state);
    host(screen);
    // GBP is chosen first and then AED, so the later click has to clear the first mark, and only
    // AED may reach the state and the preferences.
    click(screen->row(QStringLiteral("GBP")));
    click(screen->row(QStringLiteral("AED")));
    EXPECT_EQ(selectedCount(screen->findChildren<onboarding::ChoiceTile*>()), 1);
    screen->goNext();
    EXPECT_EQ(state.currency(), QStringLiteral("AED"));
    EXPECT_EQ(preferences().getString(QStringLiteral("currency")), QStringLiteral("AED"));
    EXPECT_NE(qobject_cast<WelcomeFeaturesScreen*>(nav->top()), nullptr);
    EXPECT_EQ(nav->depth(), 1);
}

// Checks the welcome texts per language, and that they follow a change of language on a live
// screen.
TEST_F(OnboardingFlowTest, WelcomeTextsPerLanguage) {
    struct Case {
        const char* lang;
        const char* title;
        const char* cta;
        const char* firstFeature;
        const char* lastFeature;
    };
    // The "es" row repeats the Arabic one: on this screen an unknown language falls back to Arabic
    // for all the texts checked.
    const Case cases[] = {
        {"en", "Welcome to Kavlo 👋", "Get Started", "Sync across your devices", "Private & secure"},
        {"fr", "Bienvenue sur Kavlo 👋", "Commencer", "Synchronisation multi-appareils", "Privé et sécurisé"},
        {"ar", "مرحباً بك في Kavlo 👋", "ابدأ الآن", "المزامنة بين أجهزتك", "خصوصية وأمان"},
        {"es", "مرحباً بك في Kavlo 👋", "ابدأ الآن", "المزامنة بين أجهزتك", "خصوصية وأمان"},
    };
    for (const Case& c : cases) {
        state.setLanguage(QString::fromUtf8(c.lang));
        WelcomeFeaturesScreen screen(state);
        EXPECT_EQ(screen.titleText(), QString::fromUtf8(c.title)) << c.lang;
        // titleText() is the full text with its emoji, while the label holds what drawable() makes
        // of it. The two differ on a machine without an emoji font, so the expected value is
        // computed and not written out.
        EXPECT_EQ(screen.titleLabel()->text(), onboarding::drawable(QString::fromUtf8(c.title))) << c.lang;
        EXPECT_EQ(screen.ctaButton()->label(), QString::fromUtf8(c.cta)) << c.lang;
        const auto rows = screen.featureTexts();
        // An ASSERT and not an EXPECT, because first() and last() below must not be called on an
        // empty list.
        ASSERT_EQ(rows.size(), 4) << c.lang;
        EXPECT_EQ(rows.first().first, QString::fromUtf8(c.firstFeature)) << c.lang;
        EXPECT_EQ(rows.last().first, QString::fromUtf8(c.lastFeature)) << c.lang;
    }
    state.setLanguage(QStringLiteral("en"));
    WelcomeFeaturesScreen screen(state);
    // A copy of the English rows. It does not follow the later change to French, which is why
    // featureTexts() is called again at the end.
    const auto rows = screen.featureTexts();
    EXPECT_EQ(rows[1].first, QStringLiteral("Two sections in one app"));
    EXPECT_EQ(rows[2].first, QStringLiteral("Works offline"));
    EXPECT_EQ(screen.footer(), QStringLiteral("Add your sellers: they sign in with your owner code — without your email."));
    EXPECT_EQ(screen.subtitleLabel()->text(), QStringLiteral("Everything you need to manage your money in one place"));
    state.setLanguage(QStringLiteral("fr"));  // follows the state
    EXPECT_EQ(screen.featureTexts()[2].first, QStringLiteral("Fonctionne hors ligne"));
}

// Without routes the button still has to lead to a sign-in screen, and it replaces the welcome as
// the given route does, leaving a depth of 1.
TEST_F(OnboardingFlowTest, WelcomeWithoutASignInRouteOpensAStandIn) {
    state.setLanguage(QStringLiteral("en"));
    auto* screen = new WelcomeFeaturesScreen(state);
    host(screen);
    click(screen->ctaButton());
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_NE(nav->top(), screen);
    EXPECT_TRUE(labelTexts(nav->top()).contains(QStringLiteral("Sign in with Google")));
    EXPECT_EQ(state.locale(), QStringLiteral("en"));  // nothing stored
}

TEST(OnboardingLook, FlagLettersAndDrawableText) {
    // A flag emoji is two regional indicator characters, counted from U+1F1E6 for A. The Saudi
    // flag is U+1F1F8 and U+1F1E6, so it gives S and A. Plain letters are not such characters and
    // give an empty string.
    EXPECT_EQ(onboarding::flagLetters(QStringLiteral("🇸🇦")), QStringLiteral("SA"));
    EXPECT_EQ(onboarding::flagLetters(QStringLiteral("🇪🇺")), QStringLiteral("EU"));
    EXPECT_EQ(onboarding::flagLetters(QStringLiteral("SA")), QString());
    const QString wave = QStringLiteral("Welcome to Kavlo 👋");
    // The expected text depends on the fonts of the machine, so the test holds on both kinds.
    // Without an emoji font the space before the wave goes too, leaving no trailing blank.
    EXPECT_EQ(onboarding::drawable(wave), onboarding::hasEmojiFont() ? wave : QStringLiteral("Welcome to Kavlo"));
    EXPECT_EQ(onboarding::drawable(QStringLiteral("مرحباً")), QStringLiteral("مرحباً"));
}

}  // namespace
