// The app lock gate's life cycle over a local-authentication double.

#include "await.h"
#include "kavlo_test.h"
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/local_auth.h"
#include "net/kavlo_api.h"
#include "ui/kavlo_button.h"
#include "utils/clock.h"
#include "widgets/lock_gate.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

using namespace kavlo_test;

namespace {

// An account-service address where nothing listens: the reset check answers "no reset".
QString refused() {
    // Port 0 lets the system pick a free port. The number has to be read before close(), since a
    // server that no longer listens reports 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/api").arg(port);
}

}  // namespace

// Runs the gate on a fake clock, a fake authentication and an account service that refuses
// connections. start() puts the state in place, builds the gate and shows its view; the tests then
// move it by life-cycle calls, state changes or authenticate(), and wait in settle(). The main
// measure is `auth.requests`, a running total over the whole test, read together with whether the
// lock screen shows.
class LockGateTest : public KavloTest {
protected:
    LockGateTest() {
        context.api.init(refused());
        state = std::make_unique<AppState>(preferences(), context.config, clock);
        state->loadPreferences();
    }
    ~LockGateTest() override {
        // Torn down in reverse order of building: the view came from the gate, and the gate was
        // built on the state and the API, which is shut down last.
        view.reset();
        gate.reset();
        state.reset();
        context.api.shutdown();
    }

    void start(bool signedIn, bool lockOn) {
        // Both are set before the gate exists, so it meets them as its starting state; set
        // afterwards, the lock would count as switched on while running.
        state->setLoggedIn(signedIn);
        state->setLockEnabled(lockOn);
        gate = std::make_unique<LockGate>(*state, auth, context.api);
        view.reset(static_cast<LockGateView*>(gate->wrap(new QWidget)));
        view->resize(400, 300);
        view->show();
    }

    // Lets the deferred steps and the reset check run; given `requests`, until that many requests
    // were made and none is open. Without, it checks that nothing happens: the reset check's
    // refused request has no end the test can see, so it waits a while.
    void settle(int requests = -1) {
        if (requests < 0) {
            processEventsFor(std::chrono::seconds(2));
            return;
        }
        // The count is a total, not an increase: settle(2) after settle(1) waits for one more
        // request. As a higher total passes too, the tests check the exact number themselves.
        EXPECT_TRUE(kavlo_test::waitUntil([&] { return auth.requests >= requests && !gate->authenticating(); }))
            << "requests: " << auth.requests;
    }

    FakeClock clock;
    FakeLocalAuth auth;
    std::unique_ptr<AppState> state;
    std::unique_ptr<LockGate> gate;
    std::unique_ptr<LockGateView> view;
};

TEST_F(LockGateTest, LockedFromTheFirstFrameThenAsksOnceAfterTheStartCheck) {
    start(true, true);
    // Checked before any event is processed, so the lock must already be up when the gate is built
    // and not only after its start check.
    EXPECT_TRUE(gate->showsLockScreen());
    EXPECT_TRUE(view->lockScreen()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->child()->isEnabled());
    settle(1);
    EXPECT_EQ(auth.requests, 1);
    EXPECT_FALSE(gate->showsLockScreen());
    EXPECT_TRUE(view->child()->isEnabled());
    EXPECT_FALSE(auth.lastReason.isEmpty());
}

TEST_F(LockGateTest, NobodySignedInShowsNothingAndSignInAsksNothing) {
    start(false, true);
    EXPECT_FALSE(gate->showsLockScreen());
    settle();
    EXPECT_EQ(auth.requests, 0);
    EXPECT_FALSE(gate->locked());
    // The root rebuilds its stack once signed in: the gate checks again and, open, asks nothing.
    state->setLoggedIn(true);
    // The new view is made before reset() deletes the old one, so the gate has two for a moment.
    view.reset(static_cast<LockGateView*>(gate->wrap(new QWidget, true)));
    settle();
    EXPECT_EQ(auth.requests, 0);
    EXPECT_FALSE(gate->showsLockScreen());
}

TEST_F(LockGateTest, FailedOrBrokenRequestsKeepItLockedAndTheButtonWorksAgain) {
    auth.result = false;
    start(true, true);
    settle(1);
    EXPECT_TRUE(gate->showsLockScreen());
    EXPECT_TRUE(view->unlockButton()->isEnabled());
    // A request that throws must still clear the authenticating mark, or the rule of one request
    // at a time would turn away every later try.
    auth.throwOnRequest = true;
    awaitDone(gate->authenticate());
    EXPECT_TRUE(gate->showsLockScreen());
    EXPECT_FALSE(gate->authenticating());
    auth.throwOnRequest = false;
    auth.result = true;
    // The result is already true here, so this shows that an error outweighs it and the gate stays
    // locked.
    auth.error = LocalAuthError::lockedOut;  // a request that cannot be put
    awaitDone(gate->authenticate());
    EXPECT_TRUE(gate->showsLockScreen());
    EXPECT_FALSE(gate->authenticating());
    auth.error.reset();
    awaitDone(gate->authenticate());
    EXPECT_FALSE(gate->showsLockScreen());
}

TEST_F(LockGateTest, OneRequestAtATime) {
    auth.holdRequests = true;
    start(true, true);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return auth.pending(); }));
    EXPECT_TRUE(gate->authenticating());
    EXPECT_FALSE(view->unlockButton()->isEnabled());
    // The first request is still held open, so neither this call nor the return from the
    // background may put a second one.
    gate->authenticate();
    gate->onLifecycle(LockGate::Lifecycle::paused);
    gate->onLifecycle(LockGate::Lifecycle::resumed);
    EXPECT_EQ(auth.requests, 1);
    auth.finish(true);
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return !gate->authenticating(); }));
}

TEST_F(LockGateTest, BackgroundLocksAndTheReturnAsksAgain) {
    start(true, true);
    settle(1);
    ASSERT_FALSE(gate->locked());
    // Losing the foreground alone does not lock; only the pause that follows does.
    gate->onLifecycle(LockGate::Lifecycle::inactive);
    EXPECT_FALSE(gate->locked());
    gate->onLifecycle(LockGate::Lifecycle::paused);
    EXPECT_TRUE(gate->showsLockScreen());
    gate->onLifecycle(LockGate::Lifecycle::resumed);
    settle(2);
    EXPECT_EQ(auth.requests, 2);
    EXPECT_FALSE(gate->locked());
    // Paused while already locked still counts, so the return asks again.
    auth.result = false;
    gate->onLifecycle(LockGate::Lifecycle::paused);
    gate->onLifecycle(LockGate::Lifecycle::resumed);
    settle(3);
    // The third request was refused, so this pause finds the gate already locked.
    gate->onLifecycle(LockGate::Lifecycle::paused);
    EXPECT_TRUE(gate->wentToBackground());
    gate->onLifecycle(LockGate::Lifecycle::resumed);
    settle(4);
    // One request at the start and one for each of the three returns.
    EXPECT_EQ(auth.requests, 4);
}

TEST_F(LockGateTest, SwitchingTheLockOnLocksAtOnceAndAsks) {
    start(true, false);
    settle();
    EXPECT_FALSE(gate->locked());
    // Set before the switch, so that the request it triggers fails and the lock stays up to be
    // checked.
    auth.result = false;
    state->setLockEnabled(true);
    EXPECT_TRUE(gate->showsLockScreen());
    settle(1);
    EXPECT_EQ(auth.requests, 1);
    EXPECT_TRUE(gate->showsLockScreen());
    // Switching the lock off opens the gate even though its last request was refused.
    state->setLockEnabled(false);
    EXPECT_FALSE(gate->showsLockScreen());
}

TEST_F(LockGateTest, ADeviceWithoutAuthenticationOpens) {
    auth.biometrics = false;
    auth.deviceSupported = false;
    start(true, true);
    // With no way to authenticate, a lock could never be lifted, so the start check opens the gate
    // without a request.
    settle();
    EXPECT_EQ(auth.requests, 0);
    EXPECT_FALSE(gate->showsLockScreen());
    UnavailableLocalAuth none;
    EXPECT_EQ(await(none.isAvailable()), false);
}
