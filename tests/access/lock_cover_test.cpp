// The locks over a window with open pages: the app lock gate and the user lock lie over every side
// panel, dialog and popup, hold the focus, and nothing under them takes input until they go; input
// inside the pages counts as activity for the idle lock.

#include "await.h"
#include "kavlo_test.h"
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/local_auth.h"
#include "screens/kavlo_app.h"
#include "net/kavlo_api.h"
#include "ui/kavlo_cover.h"
#include "ui/kavlo_dialog.h"
#include "utils/clock.h"
#include "widgets/idle_user_lock.h"
#include "widgets/lock_gate.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace kavlo_test;
using namespace std::chrono_literals;

namespace {

QString refusedAddress() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/api").arg(port);
}

// A box with a button (counting its clicks) and a field, the content of a page or a screen.
QWidget* box(const QString& name, int* clicks) {
    auto* w = new QWidget;
    w->setObjectName(name);
    w->setMinimumSize(300, 200);
    auto* col = new QVBoxLayout(w);
    auto* button = new QPushButton(QStringLiteral("press"), w);
    button->setObjectName(name + QStringLiteral("Button"));
    QObject::connect(button, &QPushButton::clicked, w, [clicks] { ++*clicks; });
    col->addWidget(button);
    auto* field = new QLineEdit(w);
    field->setObjectName(name + QStringLiteral("Field"));
    col->addWidget(field);
    return w;
}

bool within(const QWidget* w, const QWidget* outer) { return w && outer && (w == outer || outer->isAncestorOf(w)); }

}  // namespace

class LockCoverTest : public KavloTest {
protected:
    LockCoverTest() {
        context.api.init(refusedAddress());
        state = std::make_unique<AppState>(preferences(), context.config, clock);
        state->loadPreferences();
        state->setLoggedIn(true);
        state->setActiveSection(QStringLiteral("merchant"));
        state->setOwnerPin(QStringLiteral("2468"));
        state->setAutoLockMinutes(5);
        auth.result = false;  // the system refuses until a test lets it through
    }
    ~LockCoverTest() override {
        window.reset();
        gate.reset();
        processEventsFor(5ms);
        state.reset();
        context.api.shutdown();
    }

    // The window with the root view, the gate and the idle lock as the program builds them.
    void build() {
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        gate = std::make_unique<LockGate>(*state, auth, context.api);
        root = new KavloApp(
            *state,
            [this](FirstScreen screen) {
                return box(screen == FirstScreen::switchUserLock ? QStringLiteral("userLock") : QStringLiteral("home"),
                           &screenClicks);
            },
            [this](QWidget* content) { return gate->wrap(new IdleUserLock(content, *state, clock)); });
        layout->addWidget(root);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The gate's start check: the lock is off, so it opens.
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return !gate->showsLockScreen(); }));
    }

    // From the home: a side panel over the window and a dialog over the home's navigation stack.
    void openPages() {
        QWidget* home = window->findChild<QWidget*>(QStringLiteral("home"));
        ASSERT_NE(home, nullptr);
        QWidget* panelContent = box(QStringLiteral("panel"), &panelClicks);
        [](QWidget* from, QWidget* content) -> QCoro::Task<> { co_await showKavloSidePanelValue(from, content); }(
            home, panelContent);
        [](QWidget* from, int* clicks) -> QCoro::Task<> {
            std::function<QWidget*()> build = [clicks] { return box(QStringLiteral("dialog"), clicks); };
            co_await showKavloDialogValue(from, std::move(build));
        }(home, &dialogClicks);
        // Both pages have come in.
        kavlo_test::waitUntil([&] {
            panel = KavloModalHost::of(panelContent);
            dialog = KavloModalHost::of(window->findChild<QWidget*>(QStringLiteral("dialog")));
            return panel && dialog && panel->progress() >= 1.0 && dialog->progress() >= 1.0;
        });
        ASSERT_TRUE(panel && panel->isVisible());
        ASSERT_TRUE(dialog && dialog->isVisible());
    }

    // A page the window itself owns (not a screen's): it outlives the root's rebuilds.
    QPointer<KavloModalHost> openWindowPage() {
        auto* page = new KavloModalHost(window.get(), KavloModalHost::Kind::dialog, KavloModalHost::Layer::window);
        page->setContent(box(QStringLiteral("windowPage"), &windowPageClicks));
        runKavloModal(page);
        EXPECT_TRUE(kavlo_test::waitUntil([&] { return page && page->progress() >= 1.0; }));
        return page;
    }

    template <typename W = QWidget>
    W* named(const QString& name) const {
        return window->findChild<W*>(name);
    }

    // What a person would reach at the centre of `w`: the top-most widget of the window there.
    QWidget* topAt(const QWidget* w) const {
        return window->childAt(w->mapTo(window.get(), w->rect().center()));
    }

    // Clicks, keys and Tab aimed at the page reach nothing in it.
    void expectNoInputReaches(const QString& page, int* clicks) {
        SCOPED_TRACE(page.toStdString());
        auto* button = named<QPushButton>(page + QStringLiteral("Button"));
        auto* field = named<QLineEdit>(page + QStringLiteral("Field"));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(field, nullptr);
        const int before = *clicks;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(*clicks, before);
        QTest::keyClicks(field, QStringLiteral("abc"));
        EXPECT_TRUE(field->text().isEmpty());
        QTest::mouseClick(field, Qt::LeftButton);
        EXPECT_FALSE(field->hasFocus());
    }

    void expectFocusStaysIn(const QWidget* lock) {
        EXPECT_TRUE(within(QApplication::focusWidget(), lock));
        for (int i = 0; i < 6; ++i) {
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
            QTest::keyClick(focus, Qt::Key_Tab);
            EXPECT_TRUE(within(QApplication::focusWidget(), lock)) << "Tab " << i;
        }
    }

    FakeClock clock;
    FakeLocalAuth auth;
    std::unique_ptr<AppState> state;
    std::unique_ptr<LockGate> gate;
    std::unique_ptr<QWidget> window;
    KavloApp* root = nullptr;
    QPointer<KavloModalHost> panel;
    QPointer<KavloModalHost> dialog;
    int screenClicks = 0, panelClicks = 0, dialogClicks = 0, windowPageClicks = 0;
};

TEST_F(LockCoverTest, TheAppLockLiesOverEveryPageUntilItIsLifted) {
    build();
    openPages();
    named<QLineEdit>(QStringLiteral("panelField"))->setFocus();
    ASSERT_TRUE(named<QLineEdit>(QStringLiteral("panelField"))->hasFocus());

    state->setLockEnabled(true);  // locks at once
    processEventsFor(50ms);       // the request the system refuses
    ASSERT_TRUE(gate->showsLockScreen());
    auto* lock = named(QStringLiteral("lockScreen"));
    ASSERT_TRUE(lock && lock->isVisible());
    for (QWidget* page : {static_cast<QWidget*>(panel), static_cast<QWidget*>(dialog)}) {
        EXPECT_TRUE(within(topAt(page->findChild<QWidget*>()), lock)) << "the lock is the top-most layer";
        EXPECT_TRUE(within(topAt(page), lock));
    }
    EXPECT_TRUE(panel->isVisible()) << "the pages stay open under the lock";
    expectNoInputReaches(QStringLiteral("panel"), &panelClicks);
    expectNoInputReaches(QStringLiteral("dialog"), &dialogClicks);
    expectFocusStaysIn(lock);
    // The screens' keyboard shortcuts are asleep under the lock too.
    int shortcuts = 0;
    auto* sync = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), named(QStringLiteral("home")));
    QObject::connect(sync, &QShortcut::activated, [&shortcuts] { ++shortcuts; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 0);

    auth.result = true;
    ASSERT_TRUE(awaitDone(gate->authenticate()));
    processEventsFor(20ms);
    ASSERT_FALSE(gate->showsLockScreen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 1) << "the shortcut works again once the lock is lifted";
    // Usable again as they were: on top, taking input, the focus back where it was.
    auto* panelField = named<QLineEdit>(QStringLiteral("panelField"));
    EXPECT_TRUE(panelField->hasFocus());
    EXPECT_TRUE(within(topAt(panelField), panel));
    QTest::keyClicks(panelField, QStringLiteral("ok"));
    EXPECT_EQ(panelField->text(), QStringLiteral("ok"));
    QTest::mouseClick(named<QPushButton>(QStringLiteral("panelButton")), Qt::LeftButton);
    EXPECT_EQ(panelClicks, 1);
}

TEST_F(LockCoverTest, APageOpenedUnderTheAppLockStaysUnderIt) {
    build();
    state->setLockEnabled(true);
    processEventsFor(50ms);
    ASSERT_TRUE(gate->showsLockScreen());
    auto* lock = named(QStringLiteral("lockScreen"));
    QPointer<KavloModalHost> late = openWindowPage();
    ASSERT_TRUE(late && late->isVisible());
    EXPECT_TRUE(within(topAt(late->content()), lock));
    expectNoInputReaches(QStringLiteral("windowPage"), &windowPageClicks);
    EXPECT_TRUE(within(QApplication::focusWidget(), lock));

    auth.result = true;
    ASSERT_TRUE(awaitDone(gate->authenticate()));
    EXPECT_TRUE(within(topAt(late->content()), late));
    QTest::mouseClick(named<QPushButton>(QStringLiteral("windowPageButton")), Qt::LeftButton);
    EXPECT_EQ(windowPageClicks, 1);
}

// The user lock lies over the home it locks: the home's own pages (its panel, its dialog) wait under
// it with the window's, take no input, and come back as they were when the same user returns.
TEST_F(LockCoverTest, TheUserLockCoversTheScreenWithItsPagesAndGivesThemBack) {
    using Trigger = std::function<void()>;
    const std::pair<const char*, Trigger> triggers[] = {
        {"idle minutes run out", [this] {
             auto* idle = window->findChild<IdleUserLock*>();
             ASSERT_NE(idle, nullptr);
             ASSERT_TRUE(idle->deadline().has_value());
             clock.advanceMs(5 * 60 * 1000);
             idle->checkDeadline();
         }},
        {"lock now", [this] { state->lockUser(); }},
    };
    for (const auto& [name, trigger] : triggers) {
        SCOPED_TRACE(name);
        build();
        openPages();
        QPointer<KavloModalHost> windowPage = openWindowPage();
        ASSERT_TRUE(windowPage && windowPage->isVisible());
        named<QLineEdit>(QStringLiteral("dialogField"))->setFocus();
        screenClicks = windowPageClicks = panelClicks = dialogClicks = 0;

        trigger();
        ASSERT_TRUE(state->userLocked());
        EXPECT_EQ(root->current(), FirstScreen::switchUserLock);
        QWidget* lock = named(QStringLiteral("userLock"));
        ASSERT_TRUE(lock && lock->isVisible());
        // Nothing of the home was closed: its pages wait under the lock.
        ASSERT_TRUE(panel && !panel->finished());
        ASSERT_TRUE(dialog && !dialog->finished());
        ASSERT_TRUE(windowPage);
        EXPECT_TRUE(within(topAt(windowPage->content()), lock));
        expectNoInputReaches(QStringLiteral("windowPage"), &windowPageClicks);
        expectNoInputReaches(QStringLiteral("panel"), &panelClicks);
        expectFocusStaysIn(lock);
        // The lock itself takes input.
        QTest::mouseClick(named<QPushButton>(QStringLiteral("userLockButton")), Qt::LeftButton);
        EXPECT_EQ(screenClicks, 1);

        state->returnToOwnerLocally();
        ASSERT_EQ(root->current(), FirstScreen::ownerHome);
        processEventsFor(20ms);
        EXPECT_EQ(named(QStringLiteral("userLock")), nullptr) << "the lock went";
        ASSERT_TRUE(panel && dialog && windowPage);
        EXPECT_TRUE(dialog->isVisible() && dialog->isEnabled());
        EXPECT_TRUE(panel->isEnabled());
        // The focus is back on the pages the lock covered, never left on the gone lock.
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(within(focus, dialog) || within(focus, windowPage))
            << (focus ? focus->objectName().toStdString() + " " + focus->metaObject()->className() : std::string("none"));
        QTest::mouseClick(named<QPushButton>(QStringLiteral("windowPageButton")), Qt::LeftButton);
        EXPECT_EQ(windowPageClicks, 1);
        QTest::mouseClick(named<QPushButton>(QStringLiteral("dialogButton")), Qt::LeftButton);
        EXPECT_EQ(dialogClicks, 1);

        window.reset();
        gate.reset();
        processEventsFor(5ms);
    }
}

// Another user at the lock: the home it covered is taken off for good, its pages closed at once.
TEST_F(LockCoverTest, AnotherUserAtTheLockTakesTheHomeOff) {
    build();
    QPointer<QWidget> home = named(QStringLiteral("home"));
    openPages();
    state->lockUser();
    ASSERT_TRUE(panel && dialog && home);
    state->setLoggedIn(false);
    EXPECT_EQ(root->current(), FirstScreen::selectLanguage);
    EXPECT_TRUE(!panel || panel->finished());
    EXPECT_TRUE(!dialog || dialog->finished());
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return home.isNull(); }));
}
