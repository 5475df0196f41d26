// The settings panel and its dialogs live no longer than the screens that opened them: after the
// logout (asked first) rebuilt the root, nothing of the settings is left open over the signed-out
// screen.

#include "settings_fixture.h"

#include "screens/kavlo_app.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"

#include <QVBoxLayout>

namespace kavlo_test {

class SettingsLifetimeTest : public SettingsTest {
public:
    void SetUp() override {
        SettingsTest::SetUp();
        if (HasFatalFailure()) return;
        state().setActiveSection(QStringLiteral("merchant"));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        root = new KavloApp(state(), [](FirstScreen screen) {
            auto* w = new QWidget;
            w->setObjectName(screen == FirstScreen::ownerHome ? QStringLiteral("home") : QStringLiteral("other"));
            return w;
        });
        layout->addWidget(root);
        processEventsFor(std::chrono::milliseconds(20));
    }

    QList<KavloModalHost*> visiblePages() const {
        QList<KavloModalHost*> out;
        for (KavloModalHost* page : window->findChildren<KavloModalHost*>()) {
            if (page->isVisible()) out << page;
        }
        return out;
    }

    // Opens the settings panel from `from`; `closed` is set when the panel has closed.
    void openSettings(QWidget* from, bool* closed) {
        [](AppContext& context, LocalAuth& auth, QWidget* from, bool* closed) -> QCoro::Task<> {
            const std::optional<QString> section = QStringLiteral("merchant");
            co_await SettingsScreen::open(from, context, auth, section);
            *closed = true;
        }(context, auth, from, closed);
    }

    KavloApp* root = nullptr;
    bool panelClosed = false;
};

TEST_F(SettingsLifetimeTest, LoggingOutFromTheAboutSectionLeavesNoSettingsOpenOverTheSignedOutScreen) {
    ASSERT_EQ(root->current(), FirstScreen::ownerHome);
    QWidget* home = window->findChild<QWidget*>(QStringLiteral("home"));
    ASSERT_NE(home, nullptr);
    openSettings(home, &panelClosed);
    QPointer<SettingsScreen> screen = waitFor<SettingsScreen>(QStringLiteral("settingsScreen"));
    ASSERT_TRUE(screen);
    screen->openSection(settings::Section::about);
    QPointer<settings::SectionDialog> about = waitFor<settings::SectionDialog>(QStringLiteral("settingsSection_about"));
    ASSERT_TRUE(about);
    QPointer<KavloModalHost> aboutPage = KavloModalHost::of(about);
    ASSERT_TRUE(aboutPage);

    // The logout asks first: "cancel" leaves everything as it was.
    click(about->item(settings::Item::logout));
    QPointer<QWidget> question = waitFor<QWidget>(QStringLiteral("logoutConfirm"));
    ASSERT_TRUE(question);
    click(question->findChild<QWidget*>(QStringLiteral("confirmCancel")));
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return !question || !question->isVisible(); }));
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(state().isLoggedIn());
    EXPECT_TRUE(screen && about);
    click(about->item(settings::Item::logout));
    question = waitFor<QWidget>(QStringLiteral("logoutConfirm"));
    ASSERT_TRUE(question);
    click(question->findChild<QWidget*>(QStringLiteral("confirmOk")));
    waitUntil([&] { return !state().isLoggedIn() && panelClosed && !screen; }, 15000);
    ASSERT_FALSE(state().isLoggedIn());
    EXPECT_EQ(root->current(), FirstScreen::selectLanguage);
    EXPECT_TRUE(panelClosed);
    EXPECT_FALSE(screen) << "the settings screen is gone with its panel";
    // The section dialog went with the screen that opened it; its "About" can no longer be pressed.
    EXPECT_TRUE(!aboutPage || aboutPage->finished());
    EXPECT_TRUE(!about || !about->isVisible());
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return !about; }));
    EXPECT_TRUE(visiblePages().isEmpty());
}

TEST_F(SettingsLifetimeTest, ARootRebuildClosesThePanelAndItsDialogAtOnce) {
    QWidget* home = window->findChild<QWidget*>(QStringLiteral("home"));
    ASSERT_NE(home, nullptr);
    openSettings(home, &panelClosed);
    QPointer<SettingsScreen> screen = waitFor<SettingsScreen>(QStringLiteral("settingsScreen"));
    ASSERT_TRUE(screen);
    screen->openSection(settings::Section::general);
    QPointer<settings::SectionDialog> general =
        waitFor<settings::SectionDialog>(QStringLiteral("settingsSection_general"));
    ASSERT_TRUE(general);
    ASSERT_EQ(visiblePages().size(), 2);

    // The lock lies over the home, which the root keeps for the user who locked it; signing out
    // from there takes it off for good.
    state().lockUser();
    EXPECT_EQ(root->current(), FirstScreen::switchUserLock);
    EXPECT_TRUE(screen && general);
    state().setLoggedIn(false);
    EXPECT_EQ(root->current(), FirstScreen::selectLanguage);
    EXPECT_TRUE(visiblePages().isEmpty()) << "panel and dialog close with the home, without animation";
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return !screen && !general; }));
    EXPECT_FALSE(screen);
    EXPECT_FALSE(general);
}

// The screen closes while its deletion request is on the way: when the answer comes, nothing of
// the flow runs (no message, no dialog), and whoever awaited the flow learns that it stopped.
TEST_F(SettingsLifetimeTest, AFlowWhoseScreenClosedDuringItsRequestGoesNoFurther) {
    standin::Fault slow;
    slow.pathPrefix = QStringLiteral("/api/account/delete-request");
    slow.delayMs = 400;
    standin->scriptFault(slow);
    QPointer<SettingsScreen> screen = makeScreen(QStringLiteral("merchant"));
    int messages = 0;
    QObject::connect(screen, &SettingsScreen::messageShown, [&messages] { ++messages; });
    processEventsFor(std::chrono::milliseconds(100));
    std::optional<bool> stopped;
    [](SettingsScreen* s, std::optional<bool>* out) -> QCoro::Task<> {
        try {
            co_await s->deleteAccountFlow();
            *out = false;
        } catch (const kavlo::ObjectGone&) {
            *out = true;
        }
    }(screen, &stopped);
    auto* field = waitFor<KavloField>(QStringLiteral("delConfirmField"));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("DELETE"));
    click(window->findChild<KavloButton*>(QStringLiteral("delGo")));
    processEventsFor(std::chrono::milliseconds(150));  // the request is on the way
    ASSERT_FALSE(stopped.has_value());
    delete screen;

    waitUntil([&] { return stopped.has_value(); }, 5000);
    ASSERT_TRUE(stopped.has_value());
    EXPECT_TRUE(*stopped);
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("deletionDoneDialog")), nullptr);
    EXPECT_EQ(messages, 0);
}

}  // namespace kavlo_test
