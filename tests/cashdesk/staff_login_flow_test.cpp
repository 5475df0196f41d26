// The staff login's order and its fail-closed rules, over scripted steps: what the service
// answers, whether the device already carries the handle, unsent changes, the confirmation, the
// pull, the synced accounts, and the wait after wrong passwords.

#include "account/staff_login_flow.h"
#include "await.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using kavlo::staff::StaffLoginFlow;
using kavlo::staff::StaffLoginOutcome;
using O = StaffLoginOutcome;

// The well-formed handle the tests log in with; the malformed ones below are variations of it.
constexpr auto kHandle = "KVL-1A2B-3C4D";

// A device and its service in one object. The defaults describe a device with no handle and no
// data, where the service says ok and each step succeeds except the push, so a test sets just what
// differs.
struct Device {
    // What the scripted device holds and answers.
    std::optional<StaffLoginError> service;  // none: "ok"
    // Empty means the device carries no workspace yet; the scripted wipe replaces it with the new
    // handle.
    QString handle;
    bool data = false;
    bool unsent = false;
    bool pushWorks = false;
    // The answer to the switch question: true agrees, and no value means it was dismissed without
    // an answer.
    std::optional<bool> confirm = true;
    bool pullWorks = true;
    bool staffAfterPull = true;
    bool verifiedBefore = false;
    qint64 wait = 0;

    // What happened.
    std::vector<std::string> steps;
    // Counted apart from `steps`, so a noted wrong password does not show up in the expected step
    // lists.
    int wrongNoted = 0;
    bool wiped = false;
    std::optional<SellerAccount> signedIn;

    // The callbacks capture `this` and read the fields when they are called, so the device must
    // outlive the flow, and a field changed between two logins takes effect in the next. Steps
    // that act add their name to `steps`; plain questions such as `currentHandle` or `hasStaff`
    // leave no trace there.
    kavlo::staff::StaffLoginSteps script() {
        kavlo::staff::StaffLoginSteps s;
        s.attemptsWaitMs = [this] { return wait; };
        s.noteWrong = [this] { ++wrongNoted; };
        s.clearAttempts = [this] { steps.push_back("clear"); };
        s.serviceLogin = [this](QString, QString) -> QCoro::Task<kavlo::Result<void, StaffLoginError>> {
            steps.push_back("service");
            if (service) co_return kavlo::fail(*service);
            co_return kavlo::success;
        };
        s.currentHandle = [this] { return handle; };
        s.hasAnyData = [this] { return data; };
        s.hasUnsentChanges = [this] { return unsent; };
        // A push that works also clears `unsent`, so a flow that asks again afterwards finds
        // nothing left to send.
        s.pushUnsent = [this]() -> QCoro::Task<bool> {
            steps.push_back("push");
            if (pushWorks) unsent = false;
            co_return pushWorks;
        };
        s.confirmSwitch = [this]() -> QCoro::Task<std::optional<bool>> {
            steps.push_back("confirm");
            co_return confirm;
        };
        s.wipeAndTakeHandle = [this](const QString& h) {
            steps.push_back("wipe");
            wiped = true;
            handle = h;
        };
        s.setSyncIdentity = [this](const QString&) { steps.push_back("identity"); };
        s.pull = [this]() -> QCoro::Task<bool> {
            steps.push_back("pull");
            co_return pullWorks;
        };
        // After a pull that worked, the pulled accounts decide. After a failed one the device can
        // still hold accounts from earlier, which `verifiedBefore` implies; a test that wants no
        // staff at all must therefore clear `staffAfterPull` and leave `verifiedBefore` false.
        s.hasStaff = [this] { return pullWorks ? staffAfterPull : verifiedBefore || staffAfterPull; };
        // Checks the password against the synced accounts, independently of `service`: one
        // password belongs to a seller, one to a supervisor with the cash box, and others match
        // nobody. The service can thus say ok while this step still finds no account.
        s.verify = [](const QString& password) -> std::optional<SellerAccount> {
            if (password == "sun-421") return SellerAccount{"1", "Awa", {}, {}, "seller", false, Json::object()};
            if (password == "moon-77") return SellerAccount{"2", "Mona", {}, {}, "supervisor", true, Json::object()};
            return std::nullopt;
        };
        s.verifiedOnline = [this](const QString&, const QString&) { return verifiedBefore; };
        s.rememberVerified = [this](const QString&, const QString&) { steps.push_back("remember"); };
        s.detectSection = [] { return QStringLiteral("merchant"); };
        s.signIn = [this](const SellerAccount& a, const QString&) { signedIn = a; };
        s.shown = [] { return true; };
        return s;
    }

    // Each login runs a new flow, so what carries over from one try to the next lives in the
    // device. A run that yields no result becomes a default one, and the caller's check of the
    // outcome reports it instead of a crash.
    kavlo::staff::StaffLoginResult login(const QString& h, const QString& password) {
        StaffLoginFlow flow(script());
        auto r = kavlo_test::await(flow.run(h, password));
        return r && *r ? **r : kavlo::staff::StaffLoginResult{};
    }
};

TEST(StaffLoginFlow, FormIsCheckedBeforeAnythingIsAsked) {
    struct Case {
        const char* handle;
        const char* password;
        O outcome;
    };
    // Besides the empty fields: a handle one group short, one with a G where a hexadecimal digit
    // belongs, and one with another prefix.
    for (const Case& c : std::vector<Case>{{"", "sun-421", O::empty},
                                           {kHandle, "", O::empty},
                                           {"KVL-1A2B", "sun-421", O::badHandle},
                                           {"KVL-1A2G-3C4D", "sun-421", O::badHandle},
                                           {"ABC-1A2B-3C4D", "sun-421", O::badHandle}}) {
        Device d;
        EXPECT_EQ(d.login(c.handle, c.password).outcome, c.outcome) << c.handle;
        // No step ran, so the service was not contacted with a malformed form.
        EXPECT_TRUE(d.steps.empty()) << c.handle;
    }
    Device lower;
    lower.handle = kHandle;
    // Outer spaces and lower case are accepted, so a handle typed by hand passes the same form
    // check.
    EXPECT_EQ(lower.login("  kvl-1a2b-3c4d ", "sun-421").outcome, O::signedInSeller);
}

TEST(StaffLoginFlow, OnlyTheServicesOkSignsADeviceInTheFirstTime) {
    struct Case {
        const char* what;
        std::optional<StaffLoginError> service;
        bool sameHandle;
        bool verifiedBefore;
        O outcome;
        bool wiped;
    };
    const std::vector<Case> cases = {
        {"ok on a fresh device", std::nullopt, false, false, O::signedInSeller, true},
        {"refused", StaffLoginError::invalid, false, false, O::wrongPassword, false},
        {"404 on a fresh device", StaffLoginError::unsupported, false, false, O::unsupported, false},
        {"404 on this workspace's device", StaffLoginError::unsupported, true, true, O::unsupported, false},
        {"offline on a fresh device", StaffLoginError::offline, false, false, O::offline, false},
        {"offline, this workspace, never verified", StaffLoginError::offline, true, false, O::offline, false},
        {"offline, this workspace, verified before", StaffLoginError::offline, true, true, O::signedInSeller, false},
    };
    for (const Case& c : cases) {
        Device d;
        d.service = c.service;
        // The cases called fresh carry another workspace's handle and, with `data` set, its data.
        // An ok from the service therefore has something to replace, and a refusal must leave it
        // alone.
        d.handle = c.sameHandle ? kHandle : "KVL-0000-0000";
        d.data = true;
        d.verifiedBefore = c.verifiedBefore;
        EXPECT_EQ(d.login(kHandle, "sun-421").outcome, c.outcome) << c.what;
        EXPECT_EQ(d.wiped, c.wiped) << c.what;
        EXPECT_EQ(d.signedIn.has_value(), c.outcome == O::signedInSeller) << c.what;
    }
}

// A device of this workspace that verified the account online before: only an unreachable service
// lets it decide from the accounts it holds; every answer of the service itself ends the login
// there, before anything is pulled, wiped or counted as a wrong password (but a 401's).
TEST(StaffLoginFlow, OnlyAnUnreachableServiceLetsAKnownDeviceDecideAlone) {
    struct Case {
        const char* what;
        StaffLoginError service;
        O outcome;
        int wrongNoted;
    };
    const std::vector<Case> cases = {
        {"unreachable", StaffLoginError::offline, O::signedInSeller, 0},
        {"wrong password (401)", StaffLoginError::invalid, O::wrongPassword, 1},
        {"revoked or disabled (403)", StaffLoginError::refused, O::refused, 0},
        {"too many tries (429)", StaffLoginError::rateLimited, O::rateLimited, 0},
        {"failing server (500)", StaffLoginError::serverError, O::serverError, 0},
        {"no staff login (404)", StaffLoginError::unsupported, O::unsupported, 0},
    };
    for (const Case& c : cases) {
        Device d;
        d.service = c.service;
        d.handle = kHandle;
        d.data = true;
        d.verifiedBefore = true;
        // The pull fails as well, so the offline case has to sign in from the accounts held
        // before, which `hasStaff` reports through `verifiedBefore`.
        d.pullWorks = false;
        EXPECT_EQ(d.login(kHandle, "sun-421").outcome, c.outcome) << c.what;
        EXPECT_EQ(d.signedIn.has_value(), c.outcome == O::signedInSeller) << c.what;
        EXPECT_EQ(d.wrongNoted, c.wrongNoted) << c.what;
        EXPECT_FALSE(d.wiped) << c.what;
        // The offline login still tries to pull and clears the count of tries, but has no
        // "remember": the service did not confirm the password this time. The other cases stop
        // right after "service".
        const std::vector<std::string> steps =
            c.outcome == O::signedInSeller ? std::vector<std::string>{"service", "identity", "pull", "clear"}
                                           : std::vector<std::string>{"service"};
        EXPECT_EQ(d.steps, steps) << c.what;
    }
}

TEST(StaffLoginFlow, UnsentChangesAreNeverWiped) {
    Device stuck;
    stuck.unsent = true;
    stuck.data = true;
    EXPECT_EQ(stuck.login(kHandle, "sun-421").outcome, O::unsentChanges);
    EXPECT_FALSE(stuck.wiped);
    // The failed push ends the login before the user is even asked about the switch.
    EXPECT_EQ(stuck.steps, (std::vector<std::string>{"service", "push"}));

    Device pushed;
    pushed.unsent = true;
    pushed.pushWorks = true;
    pushed.data = true;
    EXPECT_EQ(pushed.login(kHandle, "moon-77").outcome, O::signedInSupervisor);
    // The order matters: unsent changes leave before the wipe could destroy them, the user agrees
    // before it, and the sync identity is set before the pull. The account is remembered and the
    // tries cleared only after the pull.
    EXPECT_EQ(pushed.steps,
              (std::vector<std::string>{"service", "push", "confirm", "wipe", "identity", "pull", "remember", "clear"}));
    EXPECT_TRUE(pushed.signedIn->cashBox);
}

TEST(StaffLoginFlow, DeclinedSwitchAndEmptyWorkspaces) {
    Device declined;
    declined.data = true;
    declined.confirm = std::nullopt;  // dismissed
    EXPECT_EQ(declined.login(kHandle, "sun-421").outcome, O::switchDeclined);
    EXPECT_FALSE(declined.wiped);

    // `hasStaff` is false in both of the next cases. The pull tells them apart: one that worked
    // means the workspace has no staff, one that failed means the accounts could not be fetched.
    Device noStaff;
    noStaff.staffAfterPull = false;
    EXPECT_EQ(noStaff.login(kHandle, "sun-421").outcome, O::noStaff);
    Device noConn;
    noConn.staffAfterPull = false;
    noConn.pullWorks = false;
    EXPECT_EQ(noConn.login(kHandle, "sun-421").outcome, O::noConnection);
}

TEST(StaffLoginFlow, WrongPasswordsCountAndTheWaitStopsTheNextTry) {
    Device d;
    d.handle = kHandle;
    // The service says ok here, but no synced account matches the password, and that counts as a
    // wrong try just like the service's own refusal below. Hence two noted.
    EXPECT_EQ(d.login(kHandle, "nope-123").outcome, O::wrongPassword);
    d.service = StaffLoginError::invalid;
    EXPECT_EQ(d.login(kHandle, "nope-123").outcome, O::wrongPassword);
    EXPECT_EQ(d.wrongNoted, 2);
    d.wait = 30000;
    // Cleared so that the last check sees this try alone: during the wait even the right password
    // does not reach the service.
    d.steps.clear();
    const auto waiting = d.login(kHandle, "sun-421");
    EXPECT_EQ(waiting.outcome, O::waiting);
    EXPECT_EQ(waiting.waitMs, 30000);
    EXPECT_TRUE(d.steps.empty());
}

}  // namespace
