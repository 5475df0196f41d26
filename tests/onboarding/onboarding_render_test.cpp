// Renders every onboarding screen at the program's window size in Arabic and in French and checks
// where the white pane lands; with KAVLO_SHOT_DIR set the renders are also written there as PNG.

#include "onboarding_fixture.h"
#include "screens/onboarding/select_account_type_screen.h"
#include "screens/onboarding/select_currency_screen.h"
#include "screens/onboarding/select_institution_type_screen.h"
#include "screens/onboarding/select_language_screen.h"
#include "screens/onboarding/welcome_screen.h"
#include "ui/fonts.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace onboarding_test;

class OnboardingRenderTest : public OnboardingTest, public ::testing::WithParamInterface<const char*> {
protected:
    static void SetUpTestSuite() { loadKavloFonts(); }

    QImage render(QWidget* screen, const QString& name) {
        host(screen);
        settle();
        const QImage image = screen->grab().toImage();
        const QString dir = qEnvironmentVariable("KAVLO_SHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            image.save(dir + QLatin1Char('/') + name + QLatin1Char('-') + QString::fromLatin1(GetParam()) +
                       QStringLiteral(".png"));
        }
        return image;
    }

    static bool isWhite(QRgb c) { return qRed(c) > 250 && qGreen(c) > 250 && qBlue(c) > 250; }
    static bool isDarkGreen(QRgb c) { return qGreen(c) > qRed(c) && qGreen(c) < 140 && qRed(c) < 60; }
};

TEST_P(OnboardingRenderTest, TwoPaneScreensPutTheWhitePaneAtTheEndEdge) {
    state.setLanguage(QString::fromLatin1(GetParam()));
    const bool rtl = state.isRTL();
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
    };
    const Case cases[] = {
        {"language",
         [&] {
             auto* s = new SelectLanguageScreen(state);
             s->select(QStringLiteral("ar"));
             return s;
         }},
        {"welcome", [&] { return new WelcomeFeaturesScreen(state); }},
    };
    for (const Case& c : cases) {
        const QImage image = render(c.make(), QString::fromLatin1(c.name));
        ASSERT_EQ(image.size(), QSize(1280, 800)) << c.name;
        // The white pane is 480 wide at the end edge: the left in Arabic, the right otherwise.
        const int paneX = rtl ? 8 : 1272;
        const int panelX = rtl ? 1272 : 8;
        EXPECT_TRUE(isWhite(image.pixel(paneX, 6))) << c.name;
        EXPECT_TRUE(isWhite(image.pixel(rtl ? 470 : 810, 790))) << c.name;
        EXPECT_TRUE(isDarkGreen(image.pixel(panelX, 790))) << c.name;
        EXPECT_TRUE(isDarkGreen(image.pixel(rtl ? 490 : 790, 790))) << c.name;
    }
}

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

INSTANTIATE_TEST_SUITE_P(Languages, OnboardingRenderTest, ::testing::Values("ar", "fr"));

}  // namespace
