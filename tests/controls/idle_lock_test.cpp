/*
 * Checks the idle lock and the switch-user button against an AppState and a fake clock that the
 * tests advance by hand. A lock test builds the wrapper around a field and a button, moves time on
 * with after(), which also makes the lock look at its deadline, and reads the result from
 * userLocked(). Which sessions are subject to the lock is asked of idleLockDuration() directly,
 * without a widget. The button tests reuse the same state and replace the staff lookup with a
 * coroutine whose answer and delay they set.
 */
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "utils/clock.h"
#include "widgets/idle_user_lock.h"
#include "widgets/switch_user_button.h"

#include "await.h"
#include "kavlo_test.h"

#include <QCoro/QCoroTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The state starts with all that the countdown needs: signed in, a PIN and five minutes. The
// wrapper is made by build() and not by the constructor, so that the button tests can use the
// state without a lock running.
class IdleLockTest : public kavlo_test::KavloTest {
protected:
    IdleLockTest() : state(preferences(), context.config, clock) {
        state.loadPreferences();
        state.setLoggedIn(true);
        state.setOwnerPin(QStringLiteral("2468"));
        state.setAutoLockMinutes(5);
    }

    // Builds the wrapper around a field and a button, shown, with the first countdown started.
    void build() {
        auto* inner = new QWidget;
        field = new QLineEdit(inner);
        button = new QPushButton(QStringLiteral("x"), inner);
        // The two children have no layout and would both sit at the origin; moving the button down
        // keeps it clear of the field.
        button->move(0, 40);
        lock = std::make_unique<IdleUserLock>(inner, state, clock);
        lock->resize(200, 100);
        lock->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(lock.get()));
        kavlo_test::settle();  // the countdown starts after the first frame
    }

    // Moves the fake clock and has the lock check it in the same call, so a test covers minutes
    // without waiting and can stop a millisecond short of the deadline.
    void after(std::chrono::milliseconds d) {
        clock.advanceMs(d.count());
        lock->checkDeadline();
    }

    FakeClock clock;
    AppState state;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
    // Declared after the clock and the state it was given, so it is destroyed before them.
    std::unique_ptr<IdleUserLock> lock;
};

// The limit is inclusive: at 299,999 ms the user is still in, at 300,000 ms the lock falls. The
// deadline is checked for being gone only after the event loop has settled.
TEST_F(IdleLockTest, LocksAfterTheIdleMinutes) {
    build();
    ASSERT_TRUE(lock->deadline());
    after(5min - 1ms);
    EXPECT_FALSE(state.userLocked());
    after(1ms);
    EXPECT_TRUE(state.userLocked());
    kavlo_test::settle();
    EXPECT_FALSE(lock->deadline());  // locked: no countdown
}

TEST_F(IdleLockTest, PressesWheelAndKeysRestartTheCountdownMovesDoNot) {
    build();
    using Activity = std::function<void()>;
    const std::pair<const char*, Activity> activities[] = {
        {"click", [&] { QTest::mouseClick(button, Qt::LeftButton); }},
        {"key", [&] { QTest::keyClick(field, Qt::Key_A); }},
        {"wheel", [&] {
             // A hand-made wheel event of one notch (120), sent straight to the button;
             // sendEvent() returns after delivery, so the clock can move on right away.
             QWheelEvent wheel(QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(button, &wheel);
         }},
    };
    // Each activity comes 4:59 after the one before; without it the user would be locked.
    after(5min - 1s);
    for (const auto& [name, act] : activities) {
        act();
        after(5min - 1s);
        EXPECT_FALSE(state.userLocked()) << name;
    }
    // Moving the mouse is no activity.
    QTest::mouseMove(button, QPoint(3, 3));
    // By now 4:59 have passed since the wheel. If either move restarted the countdown, the one
    // second that follows would not be enough to lock.
    QTest::mouseMove(button, QPoint(9, 9));
    after(1s);
    EXPECT_TRUE(state.userLocked());
}

// Staff are told apart by how they came in: a seller session on their own device gives no idle
// duration, while staff switched in on the owner's device stay subject to the lock.
TEST_F(IdleLockTest, NeverLockedWhenOffOrWithoutPinOrForStaffOnTheirOwnDevice) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> setup;
        // Whether idleLockDuration() should give a value for this state.
        bool counts;
    };
    const Case cases[] = {
        {"auto-lock off", [](AppState& s) { s.setAutoLockMinutes(0); }, false},
        {"not signed in", [](AppState& s) { s.setLoggedIn(false); }, false},
        {"staff on their own device", [](AppState& s) { s.setSellerSession(QStringLiteral("Sami"), QStringLiteral("s1")); }, false},
        {"staff switched in on the owner's device",
         [](AppState& s) { s.switchToStaffLocally(QStringLiteral("s1"), QStringLiteral("Sami"), false); }, true},
    };
    // Each case gets its own preferences and state, so that one setup cannot leak into the next.
    // The setup runs last because it has to undo or replace one part of a state that would
    // otherwise count.
    for (const auto& c : cases) {
        MemoryPreferences prefs;
        AppState s(prefs, context.config, clock);
        s.setLoggedIn(true);
        s.setOwnerPin(QStringLiteral("2468"));
        s.setAutoLockMinutes(5);
        c.setup(s);
        EXPECT_EQ(idleLockDuration(s).has_value(), c.counts) << c.name;
    }
    // The missing PIN needs a state of its own, built without the setOwnerPin() call that the loop
    // makes for its cases.
    MemoryPreferences prefs;
    AppState noPin(prefs, context.config, clock);
    noPin.setLoggedIn(true);
    noPin.setAutoLockMinutes(5);
    EXPECT_FALSE(idleLockDuration(noPin));
}

// New minutes start a new countdown instead of shortening the running one. One minute in, the
// limit becomes two: the user is still unlocked at 2:59.999 from the start and locked at 3:00, two
// minutes after the change.
TEST_F(IdleLockTest, ChangedMinutesTakeEffectAfterTheNextFrame) {
    build();
    after(1min);
    state.setAutoLockMinutes(2);
    kavlo_test::settle();
    after(2min - 1ms);
    EXPECT_FALSE(state.userLocked());
    after(1ms);
    EXPECT_TRUE(state.userLocked());
}

// ---- Switch-user button ------------------------------------------------------------------

struct StaffAnswer {
    bool value = false;
    int asked = 0;
    std::chrono::milliseconds delay{0};
};

// The question is counted before any wait, so asked is right even while an answer is pending. With
// a delay of zero the coroutine finishes without suspending. The pointer is used after the wait
// too, so the StaffAnswer must outlive it.
QCoro::Task<bool> answer(StaffAnswer* a) {
    ++a->asked;
    if (a->delay.count() > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(a->delay);
        co_await timer;
    }
    co_return a->value;
}

class SwitchUserButtonTest : public IdleLockTest {
protected:
    std::unique_ptr<SwitchUserButton> make() {
        // The callbacks capture the fixture, which outlives the button because each test holds the
        // button in a local variable. They build a plain push button as the control, answer the
        // staff question from the staff field, and count openings.
        return std::make_unique<SwitchUserButton>(
            state,
            [this](QWidget* parent, const QString& label, std::function<void()> open) {
                labels << label;
                auto* b = new QPushButton(label, parent);
                // The button is also the context object, so the connection ends with it; the slot
                // keeps its own copy of open.
                QObject::connect(b, &QPushButton::clicked, b, [open] { open(); });
                return b;
            },
            [this] { return answer(&staff); }, [this](QWidget*) { ++opened; });
    }
    StaffAnswer staff;
    QStringList labels;
    int opened = 0;
};

TEST_F(SwitchUserButtonTest, OwnerSeesItOnlyWhenStaffExist) {
    auto button = make();
    kavlo_test::processEventsFor(10ms);
    EXPECT_EQ(button->control(), nullptr);
    EXPECT_GE(staff.asked, 1);

    staff.value = true;   // the first staff account is added
    state.setDarkMode(true);  // any change of the state redraws
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return button->control() != nullptr; }));
    // The cast holds because the builder passed in make() returns a QPushButton.
    QTest::mouseClick(static_cast<QPushButton*>(button->control()), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

// The switch comes before make(), and no events are processed in between, so a control that exists
// here was drawn during construction. A count of zero shows that the staff question is skipped for
// staff.
TEST_F(SwitchUserButtonTest, StaffSwitchedInSeeItAtOnceStaffOnTheirOwnDeviceNever) {
    state.switchToStaffLocally(QStringLiteral("s1"), QStringLiteral("Sami"), false);
    auto button = make();
    EXPECT_NE(button->control(), nullptr);  // drawn at once, without asking
    EXPECT_EQ(staff.asked, 0);

    MemoryPreferences prefs;
    AppState remote(prefs, context.config, clock);
    remote.setLoggedIn(true);
    remote.setSellerSession(QStringLiteral("Sami"), QStringLiteral("s1"));
    EXPECT_FALSE(SwitchUserButton::offeredFor(remote));
    EXPECT_TRUE(SwitchUserButton::offeredFor(state));
}

TEST_F(SwitchUserButtonTest, OnlyTheNewestAnswerCounts) {
    staff.value = true;
    staff.delay = 60ms;
    auto button = make();
    staff.value = false;
    staff.delay = 5ms;
    state.setDarkMode(true);  // a second question overtakes the first
    kavlo_test::processEventsFor(120ms);
    EXPECT_EQ(button->control(), nullptr);
}

}  // namespace
