// Renders every onboarding screen at the program's window size in Arabic and in French and checks
// where the white pane lands; with KAVLO_SHOT_DIR set the renders are also written there as PNG.

#include "onboarding_fixture.h"
#include "screens/onboarding/select_account_type_screen.h"
#include "screens/onboarding/select_currency_screen.h"
#include "screens/onboarding/select_institution_type_screen.h"
#include "screens/onboarding/select_language_screen.h"
#include "screens/onboarding/welcome_screen.h"
#include "ui/fonts.h"
#include "ui/kavlo_tokens.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace onboarding_test;

// Runs each TEST_P once per language; the parameter is the language code, which the tests set in
// the state and render() puts in the file name.
class OnboardingRenderTest : public OnboardingTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Runs once before the first test of the suite, so the fonts are there before any screen is
    // laid out.
    static void SetUpTestSuite() { loadKavloFonts(); }

    // Shows the screen in a fresh window through host() and returns its pixels, with the origin at
    // the screen's top left corner. The language must be set before the call, because host() takes
    // the layout direction from the state.
    QImage render(QWidget* screen, const QString& name) {
        host(screen);
        settle();
        const QImage image = screen->grab().toImage();
        const QString dir = qEnvironmentVariable("KAVLO_SHOT_DIR");
        if (!dir.isEmpty()) {
            // Creates missing parent directories too. The language in the name keeps the runs
            // apart, for example language-ar.png and language-fr.png.
            QDir().mkpath(dir);
            image.save(dir + QLatin1Char('/') + name + QLatin1Char('-') + QString::fromLatin1(GetParam()) +
                       QStringLiteral(".png"));
        }
        return image;
    }

    // Both tests leave room for small colour differences. White needs each channel at 251 or more.
    // Dark green needs green above red, green below 140 and red below 60: (20, 80, 60) passes,
    // while white fails on all three.
    static bool isWhite(QRgb c) { return qRed(c) > 250 && qGreen(c) > 250 && qBlue(c) > 250; }
    static bool isDarkGreen(QRgb c) { return qGreen(c) > qRed(c) && qGreen(c) < 140 && qRed(c) < 60; }
};

TEST_P(OnboardingRenderTest, TwoPaneScreensPutTheWhitePaneAtTheEndEdge) {
    state.setLanguage(QString::fromLatin1(GetParam()));
    const bool rtl = state.isRTL();
    // Holds a function instead of a widget, so each screen is built just before its render.
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
    };
    const Case cases[] = {
        {"language",
         [&] {
             // Marks a card so that the render shows a chosen one. Selecting stores nothing, so in
             // the French run the layout stays left to right although Arabic is marked.
             auto* s = new SelectLanguageScreen(state);
             s->select(QStringLiteral("ar"));
             return s;
         }},
        {"welcome", [&] { return new WelcomeFeaturesScreen(state); }},
    };
    for (const Case& c : cases) {
        const QImage image = render(c.make(), QString::fromLatin1(c.name));
        // The size is asserted first because the coordinates below assume it: pixel() needs points
        // inside the image, and a scaled grab would shift them.
        ASSERT_EQ(image.size(), QSize(1280, 800)) << c.name;
        // The white pane is 480 wide at the end edge: the left in Arabic, the right otherwise.
        const int paneX = rtl ? 8 : 1272;
        const int panelX = rtl ? 1272 : 8;
        EXPECT_TRUE(isWhite(image.pixel(paneX, 6))) << c.name;
        // Probes both sides of the pane's inner edge. In Arabic the pane covers x 0 to 479, so 470
        // is white and 490 is green; otherwise it covers 800 to 1279, so 810 is white and 790 is
        // green.
        EXPECT_TRUE(isWhite(image.pixel(rtl ? 470 : 810, 790))) << c.name;
        EXPECT_TRUE(isDarkGreen(image.pixel(panelX, 790))) << c.name;
        EXPECT_TRUE(isDarkGreen(image.pixel(rtl ? 490 : 790, 790))) << c.name;
    }
}

// These screens have no white pane, so both bottom corners must show the dark green, whichever way
// the text runs.
TEST_P(OnboardingRenderTest, SingleColumnScreensStandOnTheBackground) {
    state.setLanguage(QString::fromLatin1(GetParam()));
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
    };
    const Case cases[] = {
        {"currency",
         [&] {
             auto* s = new SelectCurrencyScreen(state);
             s->select(QStringLiteral("MRU"));
             return s;
         }},
        {"account-type", [&] { return new SelectAccountTypeScreen(state); }},
        {"institution-type",
         [&] { return new SelectInstitutionTypeScreen(state, QStringLiteral("services")); }},
        {"institution-type-empty", [&] { return new SelectInstitutionTypeScreen(state, std::nullopt); }},
    };
    for (const Case& c : cases) {
        const QImage image = render(c.make(), QString::fromLatin1(c.name));
        ASSERT_EQ(image.size(), QSize(1280, 800)) << c.name;
        EXPECT_TRUE(isDarkGreen(image.pixel(8, 790))) << c.name;
        EXPECT_TRUE(isDarkGreen(image.pixel(1272, 790))) << c.name;
    }
}

// The keyboard focus of an onboarding card shows on the dark green backdrop, on a card at rest and
// on the chosen (white) card alike: focus changes many pixels of the card's edge strongly.
TEST(OnboardingFocusTest, AFocusedCardShowsAStrongRing) {
    // This is a plain TEST without the render fixture, so it loads the fonts itself.
    loadKavloFonts();
    using onboarding::ChoiceLook;
    using onboarding::ChoiceTile;
    const ChoiceLook rest{kavlo::color(kavlo::Token::onAccent, 0.10), kavlo::color(kavlo::Token::onAccent, 0.22), 1};
    const ChoiceLook chosen{kavlo::color(kavlo::Token::card), kavlo::color(kavlo::Token::accent), 2.5};
    struct Case {
        const char* what;
        bool selected;
    };
    const Case cases[] = {{"a card at rest", false}, {"the chosen card", true}};
    for (const Case& c : cases) {
        QWidget backdrop;
        backdrop.setAutoFillBackground(true);
        QPalette pal = backdrop.palette();
        pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::backdropMid));
        backdrop.setPalette(pal);
        backdrop.resize(260, 280);
        // A tiny widget that holds the focus for the first picture. Without it the tile could get
        // the focus when the window is activated, and both pictures would show the ring.
        auto* other = new QWidget(&backdrop);
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(0, 0, 1, 1);
        auto* tile = new ChoiceTile(rest, chosen, 22, 0, &backdrop);
        tile->setGeometry(30, 30, 200, 220);
        tile->setSelected(c.selected);
        backdrop.show();
        QApplication::setActiveWindow(&backdrop);
        // hasFocus() is true only in the active window, so the test cannot go on before
        // activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&backdrop));
        other->setFocus(Qt::TabFocusReason);
        kavlo_test::settle();
        // Grabs the tile's rectangle from the backdrop, not the tile alone, so a see-through card
        // is judged against the green behind it.
        const QImage before = backdrop.grab(tile->geometry()).toImage();
        tile->setFocus(Qt::TabFocusReason);
        kavlo_test::settle();
        ASSERT_TRUE(tile->hasFocus());
        const QImage after = backdrop.grab(tile->geometry()).toImage();
        ASSERT_EQ(before.size(), after.size());
        int strong = 0;
        for (int y = 0; y < after.height(); ++y) {
            for (int x = 0; x < after.width(); ++x) {
                const QColor a = before.pixelColor(x, y);
                const QColor b = after.pixelColor(x, y);
                // Lightness runs from 0 to 255, so only a change of 96 or more counts; a faint
                // tint of the whole card adds nothing.
                if (std::abs(a.lightness() - b.lightness()) >= 96) ++strong;
            }
        }
        // The ring runs round the card (about 2 * (200 + 220) pixels long).
        EXPECT_GE(strong, 600) << c.what;
    }
}

// One right-to-left and one left-to-right language are enough to cover both layouts.
INSTANTIATE_TEST_SUITE_P(Languages, OnboardingRenderTest, ::testing::Values("ar", "fr"));

}  // namespace
