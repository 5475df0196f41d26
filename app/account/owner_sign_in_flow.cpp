#include "account/owner_sign_in_flow.h"

#include "app_context.h"
#include "models/app_state.h"
#include "account/account_phone.h"
#include "account/session_end.h"
#include "sync/device_services.h"
#include "sync/sync_outbox.h"

namespace {
QCoro::Task<std::optional<GoogleIdentity>> noIdentity() { co_return std::nullopt; }

QStringList pendingNames(SyncOutbox& outbox) {
    QStringList names;
    for (const SyncOutbox::PendingKey& pending : outbox.pending()) names << pending.db + u'/' + pending.key;
    return names;
}

// The logout's upload and checks; what still waits: the lists the checks did not see on the
// server, those it refused, and whatever the outbox still marks.
QCoro::Task<QStringList> sendAsALogoutDoes(AppContext& context) {
    const LogoutUpload upload = co_await session_end::syncBeforeLogout(context.sync);
    QStringList waiting = pendingNames(context.outbox);
    if (upload.ok && waiting.isEmpty()) co_return waiting;
    waiting << upload.stillPending << upload.rejected;
    // Not held for sure although nothing is marked (the upload found no identity or its check's
    // pull failed): the books are not wiped on a guess.
    if (waiting.isEmpty()) waiting << QStringLiteral("*");
    waiting.removeDuplicates();
    waiting.sort();
    co_return waiting;
}
}  // namespace

// The live steps forward to the services and are no coroutines themselves: the tasks they give
// hold copies of their arguments, so a step may outlive the flow that started it.
OwnerSignInSteps OwnerSignInSteps::live(AppContext& context) {
    OwnerSignInSteps steps;
    steps.identity = [&context]() -> QCoro::Task<std::optional<GoogleIdentity>> {
        DriveSyncService* drive = context.drive.get();
        if (!drive) return noIdentity();
        return drive->desktopSignInForLogin();
    };
    steps.googleLink = [&context](QString deviceId, QString email, QString idToken, QString handle) {
        return context.api.googleLink(std::move(deviceId), std::move(email), std::move(idToken), std::move(handle));
    };
    steps.registerHandle = [&context](QString deviceId, QString handle) {
        return context.api.registerHandle(std::move(deviceId), std::move(handle));
    };
    steps.linkDevice = [&context](bool claim) { return context.sync.linkDevice(claim); };
    steps.pull = [&context] { return context.sync.pullAndMerge(); };
    steps.hasUnsentChanges = [&context] { return !context.outbox.pending().empty(); };
    steps.sendUnsent = [&context] { return sendAsALogoutDoes(context); };
    steps.wipeBooks = [&context] {
        context.store.wipeAllDatabases();
        context.sync.resetForLogout();
    };
    Preferences* preferences = context.platform.preferences.get();
    steps.resetAccountPhone = [preferences] { account_phone::reset(*preferences); };
    steps.setSyncIdentity = [&context](const QString& workspace, const QString& deviceId) {
        context.sync.setIdentity(workspace, deviceId);
    };
    return steps;
}

OwnerSignInFlow::OwnerSignInFlow(AppState& state, OwnerSignInSteps steps) : state_(state), steps_(std::move(steps)) {}

bool OwnerSignInFlow::stopsBeforeWipe(const QStringList& waiting, OwnerSignInResult& result) const {
    if (!steps_.wantedBeforeSignIn()) {
        result.outcome = OwnerSignInOutcome::gone;
        return true;
    }
    if (waiting.isEmpty()) return false;
    result.outcome = OwnerSignInOutcome::unsentChanges;
    result.waiting = waiting;
    return true;
}

QCoro::Task<QStringList> OwnerSignInFlow::sendBeforeWipe() {
    if (!steps_.hasUnsentChanges()) co_return QStringList();
    co_return co_await steps_.sendUnsent();
}

bool OwnerSignInFlow::holdsOtherWorkspace(const QString& workspace) const {
    const QString mine = state_.userHandle().trimmed();
    const QString theirs = workspace.trimmed();
    return !mine.isEmpty() && !theirs.isEmpty() && mine != theirs;
}

QCoro::Task<QStringList> OwnerSignInFlow::ensureCleanForAccount(QString workspace) {
    if (!holdsOtherWorkspace(workspace)) co_return QStringList();
    const QStringList waiting = co_await sendBeforeWipe();
    if (!waiting.isEmpty()) co_return waiting;
    steps_.wipeBooks();
    steps_.resetAccountPhone();
    state_.clearForAccountSwitch();
    co_return QStringList();
}

QCoro::Task<QStringList> OwnerSignInFlow::adoptWorkspace(QString workspace) {
    const QStringList waiting = co_await ensureCleanForAccount(workspace);
    if (!waiting.isEmpty()) co_return waiting;
    state_.restoreHandle(workspace);
    state_.setLoggedIn(true);
    state_.setOwnerSession();
    co_return QStringList();
}

QCoro::Task<> OwnerSignInFlow::linkAndPullInBackground(QString workspace) {
    steps_.setSyncIdentity(workspace, state_.deviceId());
    co_await steps_.linkDevice(true);  // the outcome is not examined
    steps_.pull();                     // runs on by itself; the sign-in does not wait for it
}

QCoro::Task<OwnerSignInResult> OwnerSignInFlow::run() {
    OwnerSignInResult result;
    try {
        const std::optional<GoogleIdentity> identity = co_await steps_.identity();
        if (!steps_.wantedBeforeSignIn()) {
            result.outcome = OwnerSignInOutcome::gone;
            co_return result;
        }
        if (!identity || identity->email.isEmpty()) {
            result.outcome = OwnerSignInOutcome::cancelled;
            co_return result;
        }
        const QString email = identity->email;
        const QString idToken = identity->idToken.value_or(QString());

        // Another account's books on this device: wipe them and make a new handle first, once the
        // server holds every change made here (a logout's check); else nothing is wiped and the
        // caller says what waits. The phone choice stays: it belongs to the workspace check alone.
        const QString owner = state_.dataOwnerEmail().trimmed().toLower();
        if (!owner.isEmpty() && owner != email.trimmed().toLower()) {
            const QStringList waiting = co_await sendBeforeWipe();
            if (stopsBeforeWipe(waiting, result)) co_return result;
            steps_.wipeBooks();
            state_.clearForAccountSwitch();
            state_.regenerateHandle();
        }

        const std::optional<AccountLinkResult> link =
            co_await steps_.googleLink(state_.deviceId(), email, idToken, state_.userHandle());
        if (!steps_.wantedBeforeSignIn()) {
            result.outcome = OwnerSignInOutcome::gone;
            co_return result;
        }
        if (!link) {
            result.outcome = OwnerSignInOutcome::linkFailed;
            co_return result;
        }

        if (link->isNewDevice()) {
            const QString workspace = link->workspaceId().isEmpty() ? state_.userHandle() : link->workspaceId();
            const QStringList waiting = holdsOtherWorkspace(workspace) ? co_await sendBeforeWipe() : QStringList();
            if (stopsBeforeWipe(waiting, result)) co_return result;
            co_await adoptWorkspace(workspace);  // sent: the wipe in it waits for nothing
            result.signedIn = true;
            co_await linkAndPullInBackground(workspace);
            result.outcome = OwnerSignInOutcome::signedInAsNewDevice;
        } else {
            state_.setLoggedIn(true);
            state_.setOwnerSession();
            result.signedIn = true;
            const QString deviceId = state_.deviceId();
            const QString handle = state_.userHandle();
            steps_.setSyncIdentity(handle, deviceId);
            co_await steps_.registerHandle(deviceId, handle);
            co_await steps_.linkDevice(true);
            co_await steps_.pull();
            result.outcome = OwnerSignInOutcome::signedIn;
        }
        if (!steps_.wantedAfterSignIn()) {
            result.outcome = OwnerSignInOutcome::gone;
            co_return result;
        }

        state_.setDataOwnerEmail(link->accountEmail().isEmpty() ? email : link->accountEmail());
        result.serverPhone = link->phone();
        co_return result;
    } catch (const std::exception& e) {
        result.outcome = OwnerSignInOutcome::failed;
        result.errorText = QString::fromUtf8(e.what());
        co_return result;
    }
}
