// A change of language or theme while the owner's frame is open: every tab's page is built again
// in the new language, hidden tabs included, and the tab titles follow.

#include "desktop_fixture.h"
#include "l10n/kavlo_localizations.h"
#include "screens/desktop/desktop_module_frame.h"
#include "screens/desktop/desktop_workspace.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

using namespace desktop_test;

// Opens the merchant frame in French with a visible home tab and a hidden inventory tab, then
// changes language, theme or unrelated state and looks at the effect. Two things are compared: the
// label texts found under the home page, and the build counter that each tab's content keeps. The
// fixture's switchTo() updates the app state and the interface settings together and lets the
// frame settle before anything is read.
QStringList labelTexts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* l : root->findChildren<QLabel*>()) texts.append(l->text());
    return texts;
}

// Matches a part of a label, so wording set inside a longer text still counts. The comparison is
// case-sensitive.
bool anyContains(const QStringList& texts, const QString& needle) {
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(needle); });
}

class LanguageSwitchTest : public DesktopTest {
protected:
    void SetUp() override {
        useLanguage(QStringLiteral("fr"));
        frame = std::make_unique<DesktopModuleFrame>(
            state, context.store, QStringLiteral("merchant"),
            DesktopModuleFrame::services(context.modules, state, *context.books, context.notifications->unreadCount(), clock));
        frame->resize(1280, 760);
        frame->show();
        // Opens the inventory tab; activating home next leaves inventory open but hidden, which
        // the tests rely on.
        desktopMerchantModule().setValue(QStringLiteral("inventory"));
        frame->controller()->activate(QStringLiteral("home"));
        settle();
    }
    // What KavloApp does when the app state's language changes.
    void switchTo(const QString& language, bool dark = false) {
        state.setLanguage(language);
        state.setDarkMode(dark);
        setKavloUiSettings({language, dark});
        settle();
    }
    // Looked up on every call, because a rebuild replaces the page and a kept pointer would refer
    // to the old one.
    QWidget* homePage() const { return frame->workspace()->contentOf(QStringLiteral("home"))->rootPage(); }
    int builds(const char* id) const { return frame->workspace()->contentOf(QString::fromLatin1(id))->builds(); }

    std::unique_ptr<DesktopModuleFrame> frame;
};

TEST_F(LanguageSwitchTest, TheOpenDashboardIsWordedAgainInTheNewLanguage) {
    const QString fr = KavloLocalizations::t(QStringLiteral("fr"), "dashboard_no_invoices");
    const QString ar = KavloLocalizations::t(QStringLiteral("ar"), "dashboard_no_invoices");
    // With equal wordings, the later checks that one is present and the other absent could not
    // both hold.
    ASSERT_NE(fr, ar);
    ASSERT_TRUE(anyContains(labelTexts(homePage()), fr)) << labelTexts(homePage()).join(u'|').toStdString();
    // Counts are compared with these starting values, so the tests do not depend on how often
    // setup built the pages.
    const int homeBuilds = builds("home");
    const int inventoryBuilds = builds("inventory");

    switchTo(QStringLiteral("ar"));

    const QStringList shown = labelTexts(homePage());
    EXPECT_TRUE(anyContains(shown, ar));
    EXPECT_FALSE(anyContains(shown, fr));
    EXPECT_EQ(homePage()->layoutDirection(), Qt::RightToLeft);
    // The hidden tab is built again too, and the tab titles are in Arabic.
    EXPECT_EQ(builds("home"), homeBuilds + 1);
    EXPECT_EQ(builds("inventory"), inventoryBuilds + 1);
    const WorkspaceTab* inventory = frame->controller()->tab(QStringLiteral("inventory"));
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ(inventory->title, context.modules.nameOf(QStringLiteral("inventory"), QStringLiteral("ar")));
}

TEST_F(LanguageSwitchTest, OnlyALanguageOrThemeChangeBuildsThePagesAgain) {
    const int before = builds("home");
    // Changes the app state but neither language nor theme, so the count must stay the same.
    state.setLastSyncedNow();
    settle();
    EXPECT_EQ(builds("home"), before);
    switchTo(QStringLiteral("fr"), true);
    EXPECT_EQ(builds("home"), before + 1);
    // Repeats the settings already in force: the first switch to dark gave before + 1, and this
    // one adds nothing.
    switchTo(QStringLiteral("fr"), true);
    EXPECT_EQ(builds("home"), before + 1);
}

}  // namespace
