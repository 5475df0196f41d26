#pragma once
// Locks the current user after the idle minutes chosen in the settings. Pointer presses, wheel
// scrolls and key events anywhere inside, or anywhere else in its window (the dialogs, side panels
// and popups over the screens), restart the countdown; moving the mouse does not.
// The countdown reads time from the injected clock, so tests move time without waiting.

#include "utils/clock.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

class AppState;

// The five facts that decide whether the countdown runs; a change restarts it.
struct IdleLockConditions {
    int autoLockMinutes = 0;
    bool locked = false;
    bool hasOwnerPin = false;
    bool loggedIn = false;
    bool staffRole = false;  // a role other than the owner
    bool operator==(const IdleLockConditions&) const = default;

    static IdleLockConditions of(const AppState& state);
};

// How long the countdown runs for this state; nothing when the user is never idle-locked now
// (off, no owner PIN, nobody signed in, already locked, or a staff member on their own device).
std::optional<std::chrono::milliseconds> idleLockDuration(const AppState& state);

class IdleUserLock : public QWidget {
    Q_OBJECT
public:
    IdleUserLock(QWidget* wrapped, AppState& state, const Clock& clock, QWidget* parent = nullptr);
    ~IdleUserLock() override;

    QWidget* wrapped() const { return wrapped_; }
    // When the user will be locked; nothing while no countdown runs.
    std::optional<timetext::Instant> deadline() const { return deadline_; }
    // Restarts the countdown from now (or stops it when the state does not allow one).
    void resetCountdown();
    // Locks the user when the deadline has passed by the clock; the timer calls it.
    void checkDeadline();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onStateChanged();
    void armTimer();

    QWidget* wrapped_;
    AppState& state_;
    const Clock& clock_;
    QTimer timer_;
    std::optional<timetext::Instant> deadline_;
    std::optional<IdleLockConditions> lastSeen_;
};
