// The owner's sign-in as a use case, played by a script of doubles: the order of its steps, how
// each ending is told, the wipe when the data owner changes (only once what waits was sent), and
// what a stop in the middle leaves.

#include "account/owner_sign_in_flow.h"
#include "kavlo_test.h"
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "utils/clock.h"

#include <coroutine>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <utility>

using namespace kavlo_test;

namespace {

const QString kEmail = QStringLiteral("owner@example.com");
const QString kWorkspace = QStringLiteral("KVL-AAAA-BBBB");

// A wait that ends only when the test opens it (a pull that is still running).
struct Gate {
    std::coroutine_handle<> waiting;
    bool open = false;
    // Once the gate is open a later co_await goes straight through, so release() may also come
    // before anybody waits.
    bool await_ready() const noexcept { return open; }
    // There is room for one waiter: a second coroutine suspended here would overwrite the first
    // handle, which would then not be resumed.
    void await_suspend(std::coroutine_handle<> h) noexcept { waiting = h; }
    void await_resume() const noexcept {}
    void release() {
        open = true;
        // The handle is cleared before resuming, so a second release() cannot resume the same
        // coroutine again. The waiter runs on the caller's stack, up to its next suspension or its
        // end, before release() returns.
        if (auto h = std::exchange(waiting, {})) h.resume();
    }
};

template <typename T>
QCoro::Task<T> ready(T value) {
    co_return value;
}
QCoro::Task<> done() { co_return; }
// Takes the gate by pointer so that the handle lands in the fixture's own gate, where release()
// finds it; a copy would be waited on for good.
QCoro::Task<bool> heldPull(Gate* gate) {
    co_await *gate;
    co_return true;
}
// Stores the result of a flow that may end later than the call that started it. The coroutine
// holds its own shared_ptr, so the slot lives on even if the test has let go of its copy.
QCoro::Task<> runInto(QCoro::Task<OwnerSignInResult> task, std::shared_ptr<std::optional<OwnerSignInResult>> out) {
    *out = co_await std::move(task);
}

// A null workspace leaves the field out of the reply, while an empty e-mail or phone is sent as an
// empty string. The flow has to cope with both forms of "nothing".
AccountLinkResult linkReply(bool newDevice, const char* workspace, const char* email, const char* phone) {
    Json reply = Json::object();
    reply["link_grant"] = "grant";
    reply["is_new_device"] = newDevice;
    if (workspace) reply["workspace_id"] = workspace;
    reply["account_email"] = email;
    reply["phone"] = phone;
    return AccountLinkResult{reply};
}

}  // namespace

// The account service, the sync client and the store as one scripted scenario that writes down
// each step it is asked for, in order. The owner session shows up as "session" when it is set.
class OwnerSignInFlowTest : public KavloTest {
protected:
    void SetUp() override {
        state = std::make_unique<AppState>(preferences(), context.config, clock);
        state->loadPreferences();
        // Connected after the preferences are loaded, so loading cannot add a step. The flow has
        // no step of its own for the session, so it is seen through the state: the first change
        // with the owner logged in is written down, and the contains() test keeps later changes
        // from adding it again.
        QObject::connect(state.get(), &AppState::changed, [this] {
            if (state->isLoggedIn() && !steps.contains(QStringLiteral("session"))) steps << QStringLiteral("session");
        });
    }

    // The lambdas read the fixture's fields when they are called, not when the script is built, so
    // a test can set its scenario at any time before the step runs. They are plain functions that
    // return a task, so an exception from note() comes straight out of the call to the step.
    OwnerSignInSteps script() {
        OwnerSignInSteps s;
        s.identity = [this] {
            note(QStringLiteral("identity"));
            return ready(identity);
        };
        s.googleLink = [this](QString deviceId, QString email, QString idToken, QString handle) {
            // The arguments are kept apart because the step's text shows just the handle.
            linkArgs = {deviceId, email, idToken, handle};
            note(QStringLiteral("googleLink:") + handle);
            return ready(link);
        };
        s.registerHandle = [this](QString, QString handle) {
            note(QStringLiteral("register:") + handle);
            return done();
        };
        s.linkDevice = [this](bool claim) {
            // The flag is part of the step's text, so a flow that linked without claiming would
            // fail the comparisons of the step lists.
            note(claim ? QStringLiteral("linkDevice:claim") : QStringLiteral("linkDevice"));
            return ready(LinkOutcome::ok);
        };
        s.pull = [this] {
            note(QStringLiteral("pull"));
            return holdPull ? heldPull(&pullGate) : ready(true);
        };
        // Questions like this one and the two "wanted" ones write no step, so the expected lists
        // hold actions alone.
        s.hasUnsentChanges = [this] { return unsent; };
        s.sendUnsent = [this] {
            note(QStringLiteral("send"));
            // An empty stillWaiting means that the server took everything, and the device then has
            // nothing unsent. Otherwise the changes stay unsent and their names are the answer.
            unsent = !stillWaiting.isEmpty();
            return ready(stillWaiting);
        };
        s.wipeBooks = [this] {
            note(QStringLiteral("wipe"));
            // Wiped books have no changes left to send, so a later question in the same run is
            // answered with no.
            unsent = false;
        };
        s.resetAccountPhone = [this] { note(QStringLiteral("resetPhone")); };
        s.setSyncIdentity = [this](const QString& workspace, const QString& deviceId) {
            syncDevice = deviceId;
            note(QStringLiteral("syncIdentity:") + workspace);
        };
        // Both questions read the same flag, so these tests show where the flow stops but not
        // which of the two it asked.
        s.wantedBeforeSignIn = [this] { return wanted; };
        s.wantedAfterSignIn = [this] { return wanted; };
        return s;
    }

    // Runs the flow; the doubles answer at once, so it has ended here unless the pull is held.
    std::shared_ptr<std::optional<OwnerSignInResult>> start() {
        // The flow is kept in the fixture because a held pull leaves its coroutine suspended after
        // start() returns, and the flow must still exist when the gate opens.
        flow = std::make_unique<OwnerSignInFlow>(*state, script());
        auto out = std::make_shared<std::optional<OwnerSignInResult>>();
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its task object, and the result is read from the shared slot.
        runInto(flow->run(), out);
        return out;
    }
    OwnerSignInResult run() {
        const auto out = start();
        EXPECT_TRUE(out->has_value()) << "the flow waited for something the script never finished";
        // A flow that did not end has already failed the test above; the default result lets the
        // rest run without reading an empty optional.
        return out->value_or(OwnerSignInResult{});
    }

    // The step is written down before the caller leaves or the error is thrown, so the step that
    // caused the stop is still in the list. Matching is by prefix, so "googleLink:" fits whatever
    // handle follows. The isEmpty() tests are needed because every string starts with an empty
    // one: without them each step would leave and throw.
    void note(const QString& step) {
        steps << step;
        if (!leaveAt.isEmpty() && step.startsWith(leaveAt)) wanted = false;
        if (!throwAt.isEmpty() && step.startsWith(throwAt)) throw std::runtime_error("boom");
    }

    FakeClock clock;
    std::unique_ptr<AppState> state;
    std::unique_ptr<OwnerSignInFlow> flow;

    std::optional<GoogleIdentity> identity = GoogleIdentity{kEmail, QStringLiteral("id-token")};
    // By default the account knows this device and names no workspace, so neither the workspace
    // check nor, with no data owner stored, the owner check leads to a wipe.
    std::optional<AccountLinkResult> link = linkReply(false, nullptr, "", "");
    QString leaveAt;  // the step after which the caller no longer wants the flow
    QString throwAt;  // the step that fails
    bool wanted = true;
    bool holdPull = false;
    Gate pullGate;
    bool unsent = false;       // the device holds changes not sent yet
    QStringList stillWaiting;  // what the send leaves waiting

    QStringList steps;
    QStringList linkArgs;
    QString syncDevice;
};

TEST_F(OwnerSignInFlowTest, AKnownDeviceSignsInRegistersItsHandleLinksAndWaitsForThePull) {
    link = linkReply(false, nullptr, "account@example.com", "+22222123456");
    const QString handle = state->userHandle();
    const OwnerSignInResult result = run();
    EXPECT_EQ(result.outcome, OwnerSignInOutcome::signedIn);
    EXPECT_TRUE(result.signedIn);
    // The session is set before the registration, the device link and the pull, so an error in one
    // of these leaves the owner signed in.
    EXPECT_EQ(steps, QStringList({"identity", "googleLink:" + handle, "session", "syncIdentity:" + handle,
                                  "register:" + handle, "linkDevice:claim", "pull"}));
    EXPECT_EQ(linkArgs, QStringList({state->deviceId(), kEmail, "id-token", handle}));
    EXPECT_EQ(syncDevice, state->deviceId());
    EXPECT_TRUE(state->isLoggedIn());
    EXPECT_EQ(state->role(), UserRole::owner);
    // The e-mail in the account's reply wins over the one from the Google identity.
    EXPECT_EQ(state->dataOwnerEmail(), QStringLiteral("account@example.com"));
    EXPECT_EQ(result.serverPhone, QStringLiteral("+22222123456"));
}

TEST_F(OwnerSignInFlowTest, AKnownDeviceIsNotSignedInBeforeItsPullEnds) {
    holdPull = true;
    const auto out = start();
    // By now the session is set, as it comes before the pull; what the pull holds back is the
    // result and the stored data owner.
    EXPECT_FALSE(out->has_value());
    EXPECT_EQ(state->dataOwnerEmail(), QString());
    // The flow resumes inside this call, so its result is there on the next line without an event
    // loop.
    pullGate.release();
    ASSERT_TRUE(out->has_value());
    EXPECT_EQ((*out)->outcome, OwnerSignInOutcome::signedIn);
    EXPECT_EQ(state->dataOwnerEmail(), kEmail) << "an empty account e-mail keeps the Google one";
}

TEST_F(OwnerSignInFlowTest, ANewDeviceAdoptsTheAccountsWorkspaceAndLeavesThePullRunning) {
    link = linkReply(true, "KVL-AAAA-BBBB", "", "");
    holdPull = true;
    const QString handle = state->userHandle();
    const auto out = start();
    ASSERT_TRUE(out->has_value()) << "a new device does not wait for its pull";
    EXPECT_EQ((*out)->outcome, OwnerSignInOutcome::signedInAsNewDevice);
    // The wipe follows the link here because the account's workspace is known just from the reply.
    // There is no "register:" step: the adopted handle is the account's own.
    EXPECT_EQ(steps, QStringList({"identity", "googleLink:" + handle, "wipe", "resetPhone", "session",
                                  "syncIdentity:" + kWorkspace, "linkDevice:claim", "pull"}));
    EXPECT_EQ(state->userHandle(), kWorkspace);
    EXPECT_TRUE(state->isLoggedIn());
    EXPECT_EQ(state->dataOwnerEmail(), kEmail);
    EXPECT_EQ((*out)->serverPhone, QString());
    // Lets the pull that was left running come to its end while the fixture, which owns the gate,
    // still exists.
    pullGate.release();
}

struct WorkspaceCase {
    const char* name;
    const char* workspace;  // nullptr: the reply carries none; "=": this device's own handle
    bool wipes;
};

// GoogleTest finds this overload in the type's namespace and prints the case's name instead of its
// raw bytes.
void PrintTo(const WorkspaceCase& c, std::ostream* os) { *os << c.name; }

// The fixture is already a GoogleTest test class, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class NewDeviceWorkspaceTest : public OwnerSignInFlowTest, public ::testing::WithParamInterface<WorkspaceCase> {};

TEST_P(NewDeviceWorkspaceTest, OnlyAnotherWorkspaceWipesTheDevice) {
    const QString handle = state->userHandle();
    const char* workspace = GetParam().workspace;
    // Holds the bytes that workspace may point to, so it must live until the last use of that
    // pointer below.
    const std::string own = handle.toStdString();
    // The handle is not known when the table is built, so "=" stands in for it and is replaced
    // here.
    if (workspace && std::string(workspace) == "=") workspace = own.c_str();
    link = linkReply(true, workspace, "", "");
    EXPECT_EQ(run().outcome, OwnerSignInOutcome::signedInAsNewDevice);
    EXPECT_EQ(steps.contains("wipe"), GetParam().wipes);
    EXPECT_EQ(steps.contains("resetPhone"), GetParam().wipes);
    // With no workspace in the reply the device keeps its own handle and syncs under it.
    const QString expected = workspace ? QString::fromUtf8(workspace) : handle;
    EXPECT_EQ(state->userHandle(), expected);
    EXPECT_TRUE(steps.contains("syncIdentity:" + expected));
}

INSTANTIATE_TEST_SUITE_P(Table, NewDeviceWorkspaceTest,
                         ::testing::Values(WorkspaceCase{"Other", "KVL-AAAA-BBBB", true},
                                           WorkspaceCase{"None", nullptr, false},
                                           WorkspaceCase{"Own", "=", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OwnerCase {
    const char* name;
    const char* storedOwner;
    bool wipes;
};

void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

class DataOwnerTest : public OwnerSignInFlowTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(DataOwnerTest, AnotherOwnersBooksAreWipedAndANewHandleMadeBeforeTheLink) {
    state->setDataOwnerEmail(QString::fromUtf8(GetParam().storedOwner));
    const QString handle = state->userHandle();
    // The default link is for a known device, so a wipe seen here comes from the owner check and
    // not from the workspace check.
    EXPECT_EQ(run().outcome, OwnerSignInOutcome::signedIn);
    if (GetParam().wipes) {
        EXPECT_NE(state->userHandle(), handle);
        // The wipe and the new handle come before the link, so the account is linked under the new
        // handle and the previous owner's handle is not passed on.
        EXPECT_EQ(steps.mid(0, 3), QStringList({"identity", "wipe", "googleLink:" + state->userHandle()}));
        EXPECT_FALSE(steps.contains("resetPhone")) << "the phone choice belongs to the workspace check";
    } else {
        EXPECT_EQ(state->userHandle(), handle);
        EXPECT_FALSE(steps.contains("wipe"));
    }
    EXPECT_EQ(state->dataOwnerEmail(), kEmail);
}

INSTANTIATE_TEST_SUITE_P(Table, DataOwnerTest,
                         ::testing::Values(OwnerCase{"Another", "previous.owner@example.com", true},
                                           OwnerCase{"SameInOtherCaseAndSpaces", "  OWNER@Example.com ", false},
                                           OwnerCase{"NoneYet", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnerSignInFlowTest, NoIdentityOrNoEmailIsACancelWithNothingDone) {
    // The second case is an identity that arrived but carries an empty e-mail, which is treated
    // like no identity at all.
    for (const std::optional<GoogleIdentity>& none :
         {std::optional<GoogleIdentity>(), std::optional<GoogleIdentity>(GoogleIdentity{QString(), std::nullopt})}) {
        steps.clear();
        identity = none;
        const OwnerSignInResult result = run();
        EXPECT_EQ(result.outcome, OwnerSignInOutcome::cancelled);
        EXPECT_FALSE(result.signedIn);
        EXPECT_EQ(steps, QStringList({"identity"}));
        EXPECT_FALSE(state->isLoggedIn());
    }
}

TEST_F(OwnerSignInFlowTest, NoLinkLeavesTheOwnerSignedOutButKeepsAnEarlierWipe) {
    state->setDataOwnerEmail(QStringLiteral("previous.owner@example.com"));
    const QString handle = state->userHandle();
    link.reset();
    const OwnerSignInResult result = run();
    EXPECT_EQ(result.outcome, OwnerSignInOutcome::linkFailed);
    EXPECT_FALSE(result.signedIn);
    EXPECT_EQ(steps, QStringList({"identity", "wipe", "googleLink:" + state->userHandle()}));
    EXPECT_NE(state->userHandle(), handle);
    // The stored owner goes with the wipe, although the sign-in then failed, so the next attempt
    // does not take the device for the previous owner's.
    EXPECT_EQ(state->dataOwnerEmail(), QString());
    EXPECT_FALSE(state->isLoggedIn());
}

// leaveAt is the step during which the caller loses interest, and lastStep the last one that still
// runs; they differ when the flow does not ask between two steps.
struct LeaveCase {
    const char* name;
    const char* leaveAt;
    bool newDevice;
    const char* lastStep;
    bool signedIn;
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class CallerLeavesTest : public OwnerSignInFlowTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(CallerLeavesTest, TheFlowStopsQuietlyAfterTheWaitAndKeepsWhatItDid) {
    const LeaveCase& c = GetParam();
    leaveAt = QString::fromUtf8(c.leaveAt);
    if (c.newDevice) link = linkReply(true, "KVL-AAAA-BBBB", "", "");
    const OwnerSignInResult result = run();
    EXPECT_EQ(result.outcome, OwnerSignInOutcome::gone);
    EXPECT_EQ(result.signedIn, c.signedIn);
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_TRUE(steps.last().startsWith(QString::fromUtf8(c.lastStep))) << steps.join(',').toStdString();
    EXPECT_EQ(state->isLoggedIn(), c.signedIn);
    EXPECT_EQ(state->dataOwnerEmail(), QString()) << "the data owner is written only at the end";
}

// In the last case the caller leaves during the device link, yet a new device still starts its
// pull before the flow ends as gone. The session was set before both, so signedIn is true there,
// while leaving during the consent or the link comes too early for it.
INSTANTIATE_TEST_SUITE_P(Table, CallerLeavesTest,
                         ::testing::Values(LeaveCase{"DuringTheConsent", "identity", false, "identity", false},
                                           LeaveCase{"DuringTheLink", "googleLink:", false, "googleLink", false},
                                           LeaveCase{"DuringThePull", "pull", false, "pull", true},
                                           LeaveCase{"DuringTheDeviceLink", "linkDevice:claim", true, "pull", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailCase {
    const char* name;
    const char* throwAt;
    bool signedIn;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class FailureTest : public OwnerSignInFlowTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailureTest, AnErrorInTheMiddleStopsTheRestAndIsToldWithItsText) {
    throwAt = QString::fromUtf8(GetParam().throwAt);
    const OwnerSignInResult result = run();
    EXPECT_EQ(result.outcome, OwnerSignInOutcome::failed);
    // The text is the exception's own message, passed on unchanged.
    EXPECT_EQ(result.errorText, QStringLiteral("boom"));
    EXPECT_EQ(result.signedIn, GetParam().signedIn);
    EXPECT_EQ(state->isLoggedIn(), GetParam().signedIn) << "the sign-in flags already written stay";
    EXPECT_TRUE(steps.last().startsWith(throwAt)) << "nothing runs after the failing step";
    EXPECT_EQ(state->dataOwnerEmail(), QString());
}

// The consent fails before the session is set, so nobody is signed in; the registration and the
// pull fail after it, and the login stays.
INSTANTIATE_TEST_SUITE_P(Table, FailureTest,
                         ::testing::Values(FailCase{"Consent", "identity", false},
                                           FailCase{"Registration", "register:", true},
                                           FailCase{"Pull", "pull", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another account's books are wiped only once the server was seen to hold every change made here
// (the logout's upload and checks); else nothing is wiped, nobody is signed in, and the outcome
// names what waits.
struct UnsentCase {
    const char* name;
    bool newDevice;          // the wipe of another workspace; else the wipe of another data owner
    bool sent;               // the send leaves nothing waiting
    const char* stepsAfter;  // the steps after the consent, comma-separated
};

void PrintTo(const UnsentCase& c, std::ostream* os) { *os << c.name; }

class UnsentBeforeWipeTest : public OwnerSignInFlowTest, public ::testing::WithParamInterface<UnsentCase> {};

TEST_P(UnsentBeforeWipeTest, TheBooksGoOnlyAfterTheServerHoldsTheirChanges) {
    const UnsentCase& c = GetParam();
    if (c.newDevice) {
        link = linkReply(true, "KVL-AAAA-BBBB", "", "");
    } else {
        state->setDataOwnerEmail(QStringLiteral("previous.owner@example.com"));
    }
    unsent = true;
    if (!c.sent) stillWaiting = {QStringLiteral("kavlo/kavlo_sales")};
    const QString handle = state->userHandle();
    const OwnerSignInResult result = run();
    QStringList expected = QString::fromUtf8(c.stepsAfter).split(u',');
    for (QString& step : expected) {
        // The link carries the handle in force at that moment. In OtherOwnerSent the wipe came
        // first, so it is the new handle; in OtherWorkspaceSent the link came first, so it is the
        // old one, and the state has since taken the workspace's handle.
        if (step == QLatin1String("googleLink:")) step += c.newDevice || !c.sent ? handle : state->userHandle();
    }
    // Compares just the steps that the case names, after the leading "identity". Later steps are
    // not looked at here, so those that must not happen are checked one by one below.
    EXPECT_EQ(steps.mid(1, expected.size()), expected) << steps.join(u',').toStdString();
    if (c.sent) {
        EXPECT_NE(result.outcome, OwnerSignInOutcome::unsentChanges);
        EXPECT_TRUE(result.signedIn);
        EXPECT_EQ(steps.count(QStringLiteral("send")), 1);
        EXPECT_EQ(steps.count(QStringLiteral("wipe")), 1);
        return;
    }
    EXPECT_EQ(result.outcome, OwnerSignInOutcome::unsentChanges);
    EXPECT_EQ(result.waiting, QStringList({QStringLiteral("kavlo/kavlo_sales")}));
    EXPECT_FALSE(result.signedIn);
    EXPECT_FALSE(steps.contains(QStringLiteral("wipe")));
    EXPECT_FALSE(steps.contains(QStringLiteral("session")));
    EXPECT_FALSE(state->isLoggedIn());
    EXPECT_EQ(state->userHandle(), handle) << "the books' handle stays with them";
    // Holds for both kinds of case: the previous owner is still stored in one, and none was stored
    // in the other.
    EXPECT_NE(state->dataOwnerEmail(), kEmail);
}

// The place of "send" depends on which check asks for the wipe: before the link for another owner,
// after it for another workspace, whose name comes with the reply. When something still waits, the
// flow ends at "send".
INSTANTIATE_TEST_SUITE_P(
    Table, UnsentBeforeWipeTest,
    ::testing::Values(UnsentCase{"OtherOwnerSent", false, true, "send,wipe,googleLink:"},
                      UnsentCase{"OtherOwnerStillWaiting", false, false, "send"},
                      UnsentCase{"OtherWorkspaceSent", true, true, "googleLink:,send,wipe,resetPhone,session"},
                      UnsentCase{"OtherWorkspaceStillWaiting", true, false, "googleLink:,send"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnerSignInFlowTest, NothingIsSentWhenNothingWaitsOrNothingIsWiped) {
    // Nothing waits: the wipe goes at once.
    state->setDataOwnerEmail(QStringLiteral("previous.owner@example.com"));
    EXPECT_EQ(run().outcome, OwnerSignInOutcome::signedIn);
    EXPECT_FALSE(steps.contains(QStringLiteral("send")));
    EXPECT_TRUE(steps.contains(QStringLiteral("wipe")));
}

TEST_F(OwnerSignInFlowTest, TheOwnersOwnUnsentChangesStayAndAreNotSentFirst) {
    // No owner is stored and the reply names no workspace, so no wipe is due. Changes that wait,
    // even ones that could not be sent, then do not hold up the sign-in.
    unsent = true;
    stillWaiting = {QStringLiteral("kavlo/kavlo_sales")};
    EXPECT_EQ(run().outcome, OwnerSignInOutcome::signedIn);
    EXPECT_FALSE(steps.contains(QStringLiteral("send")));
    EXPECT_FALSE(steps.contains(QStringLiteral("wipe")));
}

TEST_F(OwnerSignInFlowTest, ACallerThatLeftDuringTheSendWipesNothing) {
    state->setDataOwnerEmail(QStringLiteral("previous.owner@example.com"));
    unsent = true;
    // The send itself succeeds here, as stillWaiting is empty, so the wipe would be allowed. It is
    // skipped because the flow asks whether it is still wanted between the send and the wipe.
    leaveAt = QStringLiteral("send");
    EXPECT_EQ(run().outcome, OwnerSignInOutcome::gone);
    EXPECT_FALSE(steps.contains(QStringLiteral("wipe")));
    EXPECT_EQ(steps.last(), QStringLiteral("send"));
}
