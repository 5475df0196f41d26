#pragma once
// The app lock gate: while the app lock is on and a user is signed in, a full-window lock screen
// hides the program until the system's local authentication succeeds. It locks at start, when the
// program goes to the background, and at once when the lock is switched on; at each start with
// the lock on it first asks the account service whether a reset of the lock was ordered.
//
// There is one gate for the program (`LockGate`, made at start-up); the root view wraps every
// navigation stack it builds with `wrap`, so the gate's state survives the root's rebuilds. The
// wrapped screens stay built (and keep their state) under the lock screen.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

class AppState;
class KavloButton;
class LocalAuth;
class KavloApi;

class LockGateView;

class LockGate : public QObject {
    Q_OBJECT
public:
    enum class Lifecycle { resumed, inactive, hidden, paused, detached };

    // `auth` must outlive the gate. Asks for the start check after the first frame.
    // The reset check at start asks `api`, which must outlive the gate.
    LockGate(AppState& state, LocalAuth& auth, KavloApi& api, QObject* parent = nullptr);
    ~LockGate() override;

    // The view to show in place of `child`: the child with the lock screen over it. `signedIn` is
    // the sign-in flag when the root built it; a change from signed out to signed in runs the start
    // check again.
    QWidget* wrap(QWidget* child, bool signedIn);
    // The same with the state's sign-in flag.
    QWidget* wrap(QWidget* child);

    bool locked() const { return locked_; }
    bool authenticating() const { return authenticating_; }
    bool wentToBackground() const { return wentBackground_; }
    bool signedIn() const { return signedIn_; }
    // Signed in, lock on and locked.
    bool showsLockScreen() const;

    // The program's lifecycle, as the platform reports it (the views map window events to it).
    void onLifecycle(Lifecycle state);
    // What the start check and the lock button run; one request at a time.
    QCoro::Task<> authenticate();
    QCoro::Task<> checkOnStart();

signals:
    void changed();

private:
    void onStateChanged();
    void setLocked(bool locked);
    void later(void (LockGate::*step)());
    void startCheck();
    void startAuthenticate();

    KavloApi& api_;
    AppState& state_;
    LocalAuth& auth_;
    bool locked_ = true;
    bool authenticating_ = false;
    bool wentBackground_ = false;
    bool lockSeen_ = false;
    bool signedIn_ = false;
};

// One wrapped navigation stack with the lock screen over it.
class LockGateView : public QWidget {
    Q_OBJECT
public:
    LockGateView(LockGate& gate, AppState& state, QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    QWidget* lockScreen() const { return lockScreen_; }
    KavloButton* unlockButton() const { return unlock_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent*) override;

private:
    void refresh();

    QPointer<LockGate> gate_;
    AppState& state_;
    QWidget* child_;
    QWidget* lockScreen_;
    class QLabel* title_;
    KavloButton* unlock_;
    QPointer<QWidget> watchedWindow_;
};
