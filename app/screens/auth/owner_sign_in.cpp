#include "screens/auth/owner_sign_in.h"

#include "app_context.h"
#include "l10n/kavlo_localizations.h"
#include "layouts/navigator.h"
#include "models/app_state.h"
#include "screens/auth/auth_ui.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/phone_capture_screen.h"
#include "screens/kavlo_app.h"
#include "screens/onboarding/select_account_type_screen.h"
#include "services/account_phone.h"
#include "services/drive_sync_service.h"
#include "services/kavlo_api.h"
#include "services/local_db.h"
#include "services/server_sync_service.h"
#include "utils/log.h"

#include <QRegularExpression>

namespace {

KavloApp* rootOf(QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (auto* app = qobject_cast<KavloApp*>(w)) return app;
    }
    return nullptr;
}

QString lt(AppContext& context, const char* key) { return LoginScreen::text(context.appState->locale(), key); }

}  // namespace

SignInTarget::SignInTarget(QWidget* screen) : screen_(screen), root_(rootOf(screen)), nav_(Navigator::of(screen)) {}

bool SignInTarget::screenShown() const { return auth_ui::stillShown(screen_); }

Navigator* SignInTarget::navigator() const {
    if (root_) return root_->navigator();
    return nav_;
}

QWidget* SignInTarget::messageContext() const {
    if (screen_) return screen_;
    return navigator();
}

// ---- The sync client ------------------------------------------------------------------------

void OwnerSignIn::wipeDeviceForOtherOwner(AppContext& context) {
    LocalDb::wipeAllDatabases();
    ServerSyncService::resetForLogout();
    context.appState->clearForAccountSwitch();
    context.appState->regenerateHandle();
}

void OwnerSignIn::setSyncIdentity(const QString& workspace, const QString& deviceId) {
    ServerSyncService::workspaceId = workspace;
    ServerSyncService::deviceId = deviceId;
    ServerSyncService::platform = QStringLiteral("desktop");
}

void OwnerSignIn::startPull() { ServerSyncService::pullAndMerge(); }

QCoro::Task<> OwnerSignIn::linkThenPullInBackground() {
    co_await ServerSyncService::linkDevice(true);  // the outcome is not examined
    startPull();
}

QCoro::Task<> OwnerSignIn::registerLinkAndPull(QString deviceId, QString handle) {
    co_await KavloApi::registerHandle(deviceId, handle);
    co_await ServerSyncService::linkDevice(true);
    co_await ServerSyncService::pullAndMerge();
}

void OwnerSignIn::ensureCleanForAccount(AppContext& context, const QString& workspace) {
    const QString mine = context.appState->userHandle().trimmed();
    const QString theirs = workspace.trimmed();
    if (mine.isEmpty() || theirs.isEmpty() || mine == theirs) return;
    LocalDb::wipeAllDatabases();
    ServerSyncService::resetForLogout();
    AccountPhone::reset(*context.platform.preferences);
    context.appState->clearForAccountSwitch();
}

// Takes over the workspace and signs the owner in (the root view moves on here).
void OwnerSignIn::adoptWorkspace(AppContext& context, const QString& workspace) {
    ensureCleanForAccount(context, workspace);
    AppState& state = *context.appState;
    state.restoreHandle(workspace);
    state.setLoggedIn(true);
    state.setOwnerSession();
}

std::optional<QString> OwnerSignIn::handleFrom(const QString& typed) {
    const QString handle = typed.trimmed().toUpper();
    static const QRegularExpression rule(QStringLiteral("^KVL-[0-9A-F]{4}-[0-9A-F]{4}$"));
    if (!rule.match(handle).hasMatch()) return std::nullopt;
    return handle;
}

// ---- Owner sign-in ----------------------------------------------------------------------------

QCoro::Task<bool> OwnerSignIn::signIn(AppContext& context, LoginRoutes routes, SignInTarget target) {
    AppState& state = *context.appState;
    bool signedIn = false;
    try {
        DriveSyncService* drive = DriveSyncService::instance();
        if (!drive) co_return false;
        const std::optional<GoogleIdentity> identity = co_await drive->desktopSignInForLogin();
        if (!target.screenShown()) co_return false;
        if (!identity || identity->email.isEmpty()) co_return false;
        const QString email = identity->email;
        const QString idToken = identity->idToken.value_or(QString());

        // Another account's books on this device: wipe them and make a new handle first.
        const QString owner = state.dataOwnerEmail().trimmed().toLower();
        if (!owner.isEmpty() && owner != email.trimmed().toLower()) wipeDeviceForOtherOwner(context);

        const auto link = co_await KavloApi::googleLink(state.deviceId(), email, idToken, state.userHandle());
        if (!target.screenShown()) co_return false;
        if (!link) {
            auth_ui::snack(target.messageContext(), lt(context, "link_failed"));
            co_return false;
        }

        if (link->isNewDevice()) {
            const QString workspace = link->workspaceId().isEmpty() ? state.userHandle() : link->workspaceId();
            adoptWorkspace(context, workspace);
            signedIn = true;
            setSyncIdentity(workspace, state.deviceId());
            co_await linkThenPullInBackground();
            if (!target.rootAlive()) co_return true;
            auth_ui::success(target.messageContext(), lt(context, "linked_device"));
        } else {
            state.setLoggedIn(true);
            state.setOwnerSession();
            signedIn = true;
            setSyncIdentity(state.userHandle(), state.deviceId());
            co_await registerLinkAndPull(state.deviceId(), state.userHandle());
            if (!target.rootAlive()) co_return true;
        }

        state.setDataOwnerEmail(link->accountEmail().isEmpty() ? email : link->accountEmail());
        const QString phone = link->phone();
        goAfterLogin(context, routes, target, phone.isEmpty() ? std::nullopt : std::optional<QString>(phone));
        co_return true;
    } catch (const std::exception& e) {
        if (QWidget* where = target.messageContext()) {
            auth_ui::snack(where, lt(context, "error") + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
        co_return signedIn;
    }
}

// ---- Restore ----------------------------------------------------------------------------------

QCoro::Task<kavlo::Result<void, RestoreError>> OwnerSignIn::restoreByHandle(AppContext& context, LoginRoutes routes,
                                                                            SignInTarget target, QString typed) {
    const std::optional<QString> handle = handleFrom(typed);
    if (!handle) co_return kavlo::fail(RestoreError::invalid);
    AppState& state = *context.appState;
    const QString deviceId = state.deviceId();
    const ApiOutcome<AccountLinkResult> outcome = co_await KavloApi::restoreAccount(deviceId, *handle);
    if (!target.screenShown()) co_return kavlo::fail(RestoreError::gone);
    if (outcome.error) {
        qCWarning(kavloAccount).noquote() << "restoring by handle failed:" << outcome.error->text;
        co_return kavlo::fail(RestoreError::failed);
    }
    if (!outcome.value) co_return kavlo::fail(RestoreError::notFound);
    try {
        adoptWorkspace(context, *handle);
        setSyncIdentity(*handle, deviceId);
        co_await linkThenPullInBackground();
        if (!target.rootAlive()) co_return kavlo::success;
        auth_ui::success(target.messageContext(), lt(context, "restore_success"));
        goAfterLogin(context, routes, target, std::nullopt);
        co_return kavlo::success;
    } catch (const std::exception& e) {
        qCWarning(kavloAccount).noquote() << "adopting the restored workspace failed:" << e.what();
        co_return kavlo::fail(RestoreError::failed);
    }
}

QCoro::Task<bool> OwnerSignIn::restoreViaGoogle(AppContext& context, LoginRoutes routes, SignInTarget target) {
    AppState& state = *context.appState;
    try {
        DriveSyncService* drive = DriveSyncService::instance();
        if (!drive) co_return false;
        const std::optional<GoogleIdentity> identity = co_await drive->desktopSignInForLogin();
        if (!target.screenShown()) co_return false;
        if (!identity || identity->email.isEmpty()) co_return false;
        const QString email = identity->email;
        const auto link = co_await KavloApi::googleLink(state.deviceId(), email, identity->idToken.value_or(QString()),
                                                        state.userHandle());
        if (!target.screenShown()) co_return false;
        if (!link) {
            auth_ui::snack(target.messageContext(), lt(context, "link_failed"));
            co_return false;
        }
        if (!link->isNewDevice()) {
            auth_ui::snack(target.messageContext(), lt(context, "google_not_found"));
            co_return false;
        }
        const QString workspace = link->workspaceId().isEmpty() ? state.userHandle() : link->workspaceId();
        adoptWorkspace(context, workspace);
        state.setDataOwnerEmail(email);
        setSyncIdentity(workspace, state.deviceId());
        co_await linkThenPullInBackground();
        if (!target.rootAlive()) co_return true;
        auth_ui::success(target.messageContext(), lt(context, "restore_success"));
        const QString phone = link->phone();
        goAfterLogin(context, routes, target, phone.isEmpty() ? std::nullopt : std::optional<QString>(phone));
        co_return true;
    } catch (const std::exception& e) {
        if (QWidget* where = target.messageContext()) {
            auth_ui::snack(where, lt(context, "restore_error") + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
        co_return false;
    }
}

// ---- After the sign-in --------------------------------------------------------------------------

QCoro::Task<> OwnerSignIn::maybeCapturePhone(AppContext& context, SignInTarget target,
                                             std::optional<QString> serverPhone) {
    try {
        if (serverPhone && !serverPhone->trimmed().isEmpty()) co_return;
        if (AccountPhone::isCaptured(*context.platform.preferences)) co_return;
        AppState& state = *context.appState;
        const QString handle = state.userHandle().trimmed();
        const QString device = state.deviceId().trimmed();
        if (handle.isEmpty() || device.isEmpty()) co_return;
        Navigator* nav = target.navigator();
        if (!nav) co_return;
        co_await nav->pushForResult<QString>(new PhoneCaptureScreen(context, state.locale(), device, handle));
    } catch (const std::exception& e) {
        qCWarning(kavloAccount).noquote() << "asking for the account phone failed:" << e.what();
    }
}

QCoro::Task<> OwnerSignIn::goAfterLogin(AppContext& context, LoginRoutes routes, SignInTarget target,
                                        std::optional<QString> serverPhone) {
    co_await maybeCapturePhone(context, target, serverPhone);
    Navigator* nav = target.navigator();
    if (!nav) co_return;
    // Under the root view the account-type choice is already the stack's first screen (the root
    // chose it when the owner was signed in): only what lies above it goes. Standing alone, the
    // stack is replaced by the choice.
    KavloApp* root = rootOf(nav);
    if (root && root->current() == FirstScreen::selectAccountType) {
        nav->popToRoot();
        co_return;
    }
    if (root && root->current() != FirstScreen::selectLanguage) co_return;  // the root moved on by itself
    QWidget* next = routes.accountType ? routes.accountType() : new SelectAccountTypeScreen(*context.appState);
    nav->popToRoot();
    nav->replace(next);
}
