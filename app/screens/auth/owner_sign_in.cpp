/*
 * Carries an owner from the login screen to the account-type choice, by Google sign-in, by a typed
 * handle or by a Google restore. OwnerSignInFlow does the account work; the functions here decide
 * when to start it, turn its result into one message or an error value, and hand over to
 * goAfterLogin for the phone question and the final stack. A SignInTarget travels by value through
 * the coroutines and tells after a wait what is left to work with. Until a workspace is adopted
 * the restores need the screen itself; afterwards a navigation stack is enough.
 */
#include "screens/auth/owner_sign_in.h"

#include "account/owner_sign_in_flow.h"
#include "app_context.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "screens/auth/auth_ui.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/phone_capture_screen.h"
#include "screens/desktop/sync_status.h"
#include "screens/kavlo_app.h"
#include "screens/onboarding/select_account_type_screen.h"
#include "account/account_phone.h"
#include "net/drive_sync_service.h"
#include "net/kavlo_api.h"
#include "utils/log.h"

#include <QRegularExpression>

namespace {

// The search starts at `w` itself and gives null for a null `w` or one outside a KavloApp, which
// goAfterLogin treats as a stack standing alone.
KavloApp* rootOf(QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (auto* app = qobject_cast<KavloApp*>(w)) return app;
    }
    return nullptr;
}

QString lt(AppContext& context, const char* key) { return LoginScreen::text(context.appState->locale(), key); }

// Why another account's sign-in left this device as it was: the books the server was not seen to
// hold, by their screens' names.
QString unsentText(AppContext& context, const QStringList& waiting) {
    const QString language = context.appState->locale();
    QStringList books;
    // A waiting name without a slash gets no title here. When none has one, the list stays empty
    // and the general text is used, so the message never shows an empty list.
    for (const QString& name : waiting)
        if (name.contains(u'/')) books << sync_status::bookName(language, name);
    books.removeDuplicates();
    if (books.isEmpty()) return lt(context, "unsent_other_account");
    return KavloLocalizations::t(language, "login_unsent_other_account_books", {{"books", books.join(QStringLiteral(", "))}});
}

}  // namespace

// The root and the stack are looked up now, while the screen still has its parents; once it is
// deleted there is nothing left to walk up from. All three are QPointers, so each turns null when
// its widget goes.
SignInTarget::SignInTarget(QWidget* screen) : screen_(screen), root_(rootOf(screen)), nav_(Navigator::of(screen)) {}

bool SignInTarget::screenShown() const { return auth_ui::stillShown(screen_); }

// The root is asked on each call because it may have built a new stack since the flow began. The
// stack remembered from the start serves only when no root is there.
Navigator* SignInTarget::navigator() const {
    if (root_) return root_->navigator();
    return nav_;
}

// Null when the screen is gone and no stack is left, so a caller that uses the widget itself has
// to check.
QWidget* SignInTarget::messageContext() const {
    if (screen_) return screen_;
    return navigator();
}

// ---- Handles ----------------------------------------------------------------------------------

std::optional<QString> OwnerSignIn::handleFrom(const QString& typed) {
    // Trimming and upper-casing come before the match: " kvl-12ab-00ff " gives "KVL-12AB-00FF",
    // while "KVL-12AG-00FF" is refused because G is no hex digit.
    const QString handle = typed.trimmed().toUpper();
    static const QRegularExpression rule(QStringLiteral("^KVL-[0-9A-F]{4}-[0-9A-F]{4}$"));
    if (!rule.match(handle).hasMatch()) return std::nullopt;
    return handle;
}

// ---- Owner sign-in ----------------------------------------------------------------------------

QCoro::Task<bool> OwnerSignIn::signIn(AppContext& context, LoginRoutes routes, SignInTarget target) {
    OwnerSignInSteps steps = OwnerSignInSteps::live(context);
    // The condition loosens once the sign-in has taken effect: signing in can itself remove the
    // login screen, so asking for the screen afterwards would stop a flow that went well. Both
    // lambdas hold their own copy of the target.
    steps.wantedBeforeSignIn = [target] { return target.screenShown(); };
    steps.wantedAfterSignIn = [target] { return target.rootAlive(); };
    OwnerSignInFlow flow(*context.appState, std::move(steps));
    const OwnerSignInResult result = co_await flow.run();
    switch (result.outcome) {
    case OwnerSignInOutcome::cancelled:
    // Both end without a message: either the user stopped it or there is no longer a place to go
    // on.
    case OwnerSignInOutcome::gone:
        break;
    case OwnerSignInOutcome::linkFailed:
        auth_ui::snack(target.messageContext(), lt(context, "link_failed"));
        break;
    case OwnerSignInOutcome::unsentChanges:
        auth_ui::snack(target.messageContext(), unsentText(context, result.waiting));
        break;
    case OwnerSignInOutcome::failed:
        if (QWidget* where = target.messageContext()) {
            auth_ui::snack(where, lt(context, "error") + QStringLiteral(": ") + result.errorText);
        }
        break;
    case OwnerSignInOutcome::signedInAsNewDevice:
        // A new device only adds this message; the fall-through then takes it along the same way
        // as a plain sign-in.
        auth_ui::success(target.messageContext(), lt(context, "linked_device"));
        [[fallthrough]];
    case OwnerSignInOutcome::signedIn:
        // The task is not awaited. A QCoro task starts at once and runs on when its handle is
        // dropped, so signIn completes, and the caller can clear its busy state, while the phone
        // question may still be open. An empty server phone is passed on as none.
        goAfterLogin(context, routes, target,
                     result.serverPhone.isEmpty() ? std::nullopt : std::optional<QString>(result.serverPhone));
        break;
    }
    co_return result.signedIn;
}

// ---- Restore ----------------------------------------------------------------------------------

QCoro::Task<kavlo::Result<void, RestoreError>> OwnerSignIn::restoreByHandle(AppContext& context, LoginRoutes routes,
                                                                            SignInTarget target, QString typed) {
    const std::optional<QString> handle = handleFrom(typed);
    // Refused before the service is asked, so a mistyped handle costs no request.
    if (!handle) co_return kavlo::fail(RestoreError::invalid);
    AppState& state = *context.appState;
    const QString deviceId = state.deviceId();
    const ApiOutcome<AccountLinkResult> outcome = co_await context.api.restoreAccount(deviceId, *handle);
    // Nothing on the device has changed yet, so a screen that went during the request can simply
    // end the restore here.
    if (!target.screenShown()) co_return kavlo::fail(RestoreError::gone);
    if (outcome.error) {
        qCWarning(kavloAccount).noquote() << "restoring by handle failed:" << outcome.error->text;
        co_return kavlo::fail(RestoreError::failed);
    }
    // No error and no value together mean that the service answered but has no such account; a
    // failed request was dealt with above.
    if (!outcome.value) co_return kavlo::fail(RestoreError::notFound);
    try {
        OwnerSignInFlow flow(state, OwnerSignInSteps::live(context));
        // A non-empty list means the adoption was refused, so linking must not follow. The error
        // is returned even when the screen is gone; only the message depends on it.
        if (const QStringList waiting = co_await flow.adoptWorkspace(*handle); !waiting.isEmpty()) {
            if (target.screenShown()) auth_ui::snack(target.messageContext(), unsentText(context, waiting));
            co_return kavlo::fail(RestoreError::unsentChanges);
        }
        co_await flow.linkAndPullInBackground(*handle);
        // The workspace is already adopted, so a missing stack means only that there is nowhere to
        // show the result; the restore still counts as done.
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
        DriveSyncService* drive = context.drive.get();
        if (!drive) co_return false;
        const std::optional<GoogleIdentity> identity = co_await drive->desktopSignInForLogin();
        if (!target.screenShown()) co_return false;
        if (!identity || identity->email.isEmpty()) co_return false;
        const QString email = identity->email;
        const auto link = co_await context.api.googleLink(state.deviceId(), email, identity->idToken.value_or(QString()),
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
        // An answer without a workspace id falls back to the handle this device already holds.
        const QString workspace = link->workspaceId().isEmpty() ? state.userHandle() : link->workspaceId();
        OwnerSignInFlow flow(state, OwnerSignInSteps::live(context));
        if (const QStringList waiting = co_await flow.adoptWorkspace(workspace); !waiting.isEmpty()) {
            if (target.screenShown()) auth_ui::snack(target.messageContext(), unsentText(context, waiting));
            co_return false;
        }
        // Set only after the adoption went through, so a refused restore leaves the stored owner
        // email as it was.
        state.setDataOwnerEmail(email);
        co_await flow.linkAndPullInBackground(workspace);
        if (!target.rootAlive()) co_return true;
        auth_ui::success(target.messageContext(), lt(context, "restore_success"));
        const QString phone = link->phone();
        // An empty phone becomes none, which leaves maybeCapturePhone to decide by the local
        // record whether to ask.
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
    // An exception from the phone question is caught and logged in here, so goAfterLogin still
    // reaches the account-type choice.
    try {
        if (serverPhone && !serverPhone->trimmed().isEmpty()) co_return;
        if (account_phone::isCaptured(*context.platform.preferences)) co_return;
        AppState& state = *context.appState;
        const QString handle = state.userHandle().trimmed();
        const QString device = state.deviceId().trimmed();
        // The capture screen needs both ids to send the code and save the number, so without
        // either the question is left out.
        if (handle.isEmpty() || device.isEmpty()) co_return;
        Navigator* nav = target.navigator();
        if (!nav) co_return;
        // The result is not used: a confirmed phone and "later" both let the flow go on.
        co_await nav->pushForResult<QString>(new PhoneCaptureScreen(context, state.locale(), device, handle));
    } catch (const std::exception& e) {
        qCWarning(kavloAccount).noquote() << "asking for the account phone failed:" << e.what();
    }
}

QCoro::Task<> OwnerSignIn::goAfterLogin(AppContext& context, LoginRoutes routes, SignInTarget target,
                                        std::optional<QString> serverPhone) {
    // Awaited before the stack is touched, because the capture screen lies on that same stack and
    // would be taken away by popToRoot().
    co_await maybeCapturePhone(context, target, serverPhone);
    // Asked only after the wait, since the stack may have been rebuilt or lost while the phone
    // screen was open.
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
    // Built only after the early returns above, so no screen is made that nothing would take over.
    QWidget* next = routes.accountType ? routes.accountType() : new SelectAccountTypeScreen(*context.appState);
    // Popping first leaves one screen for replace() to exchange: login with two screens above it
    // becomes login alone, then the choice alone.
    nav->popToRoot();
    nav->replace(next);
}
