// Input inside the dialogs and side panels over the screens counts as activity for the idle lock,
// though the pages lie outside the wrapped screens.

#include "await.h"
#include "kavlo_test.h"
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "ui/kavlo_dialog.h"
#include "utils/clock.h"
#include "widgets/idle_user_lock.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The lock wraps only the screen, while the dialog and the side panel are opened from that screen
// and end up beside it in the window. build() must run first in a test, since the lock and the
// page widgets are null until then.
class IdleLockPagesTest : public kavlo_test::KavloTest {
protected:
    // The countdown needs a signed-in user, an owner PIN and a number of minutes above zero; leave
    // one out and the lock would not fire in these tests.
    IdleLockPagesTest() : state(preferences(), context.config, clock) {
        state.loadPreferences();
        state.setLoggedIn(true);
        state.setOwnerPin(QStringLiteral("2468"));
        state.setAutoLockMinutes(5);
    }
    // The window goes first, taking the lock and the pages with it, and the events left over from
    // that run while the state and the clock still exist.
    ~IdleLockPagesTest() override {
        window.reset();
        kavlo_test::processEventsFor(5ms);
    }

    // A window holding the idle lock around a screen, with a dialog and a side panel open over it.
    void build() {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* screen = new QWidget;
        lock = new IdleUserLock(screen, state, clock);
        // The layout makes the lock a child of the window, so the window owns it and the raw
        // pointer is good only until window.reset().
        layout->addWidget(lock);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        auto* panelContent = new QWidget;
        panelButton = new QPushButton(QStringLiteral("press"), panelContent);
        // The coroutine lambda takes its values as parameters, not captures: parameters are copied
        // into the coroutine's frame, while captures would die with the temporary lambda at the
        // end of this statement.
        [](QWidget* from, QWidget* content) -> QCoro::Task<> { co_await showKavloSidePanelValue(from, content); }(
            screen, panelContent);
        [](QWidget* from, QLineEdit** field) -> QCoro::Task<> {
            std::function<QWidget*()> build = [field] {
                auto* f = new QLineEdit;
                f->setMinimumWidth(200);
                *field = f;
                return f;
            };
            co_await showKavloDialogValue(from, std::move(build));
        }(screen, &dialogField);
        // The pages open through the event loop, and dialogField stays null until the dialog has
        // called its builder, so the checks below need this wait.
        kavlo_test::processEventsFor(350ms);
        ASSERT_NE(dialogField, nullptr);
        ASSERT_TRUE(dialogField->isVisible());
        ASSERT_TRUE(panelButton->isVisible());
        ASSERT_FALSE(lock->isAncestorOf(dialogField)) << "the pages lie outside the wrapped screen";
        ASSERT_FALSE(lock->isAncestorOf(panelButton));
        // Starts a full five minutes from the fake clock's present time, so the tests can count
        // from here.
        lock->resetCountdown();
    }

    // Advancing the clock alone is not relied on to lock: checkDeadline() makes the lock compare
    // its deadline with the new time at once, with no real waiting.
    void after(std::chrono::milliseconds d) {
        clock.advanceMs(d.count());
        lock->checkDeadline();
    }

    FakeClock clock;
    AppState state;
    std::unique_ptr<QWidget> window;
    IdleUserLock* lock = nullptr;
    QLineEdit* dialogField = nullptr;
    QPushButton* panelButton = nullptr;
};

TEST_F(IdleLockPagesTest, KeysClicksAndWheelInsidePagesRestartTheCountdown) {
    build();
    using Activity = std::function<void()>;
    const std::pair<const char*, Activity> activities[] = {
        {"key in a dialog", [&] { QTest::keyClick(dialogField, Qt::Key_A); }},
        {"click in a side panel", [&] { QTest::mouseClick(panelButton, Qt::LeftButton); }},
        {"wheel in a side panel", [&] {
             QWheelEvent wheel(QPointF(5, 5), panelButton->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(panelButton, &wheel);
         }},
    };
    // Each activity comes 4:59 after the one before; without it the user would be locked.
    after(5min - 1s);
    for (const auto& [name, act] : activities) {
        ASSERT_FALSE(state.userLocked()) << name;
        act();
        ASSERT_TRUE(lock->deadline().has_value()) << name;
        // The new deadline is exactly five minutes, 300,000,000 microseconds, after the input, not
        // after the earlier deadline.
        EXPECT_EQ(lock->deadline()->microsSinceEpoch, clock.now().microsSinceEpoch + 5LL * 60 * 1000 * 1000) << name;
        after(5min - 1s);
        EXPECT_FALSE(state.userLocked()) << name << " did not count as activity";
    }
    // The last activity was 4:59 ago, so this second completes the five minutes and shows that the
    // countdown was restarted, not stopped.
    after(1s);
    EXPECT_TRUE(state.userLocked());
}

// The key comes at 4:59 and the lock at 5:00. Had the other window's input counted, the deadline
// would have moved to 9:59 and the user would still be unlocked.
TEST_F(IdleLockPagesTest, InputInAnotherWindowDoesNotCount) {
    build();
    QWidget other;
    auto* field = new QLineEdit(&other);
    other.show();
    after(5min - 1s);
    QTest::keyClick(field, Qt::Key_A);
    after(1s);
    EXPECT_TRUE(state.userLocked());
}

}  // namespace
