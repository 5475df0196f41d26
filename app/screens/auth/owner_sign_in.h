#pragma once
// The owner's sign-in and the account restore as the login screen runs them: the steps from the
// data-owner check and wipe to the pull (`OwnerSignInFlow`, shared by the restore), the one message
// for how they ended, then the phone decision and the account-type choice.
//
// The flows outlive the login screen on purpose: signing in changes the root view's first screen,
// which rebuilds the navigation stack (the login screen goes away and the account-type choice
// appears); the rest of the flow goes on with the root's new stack. Until the sign-in has taken
// effect, a login screen that is no longer shown stops the flow quietly.

#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

struct AppContext;
class AppState;
class KavloApp;
class Navigator;
class QWidget;

// Screens of other parts that the sign-in leads to; unset ones fall back to what exists.
struct LoginRoutes {
    std::function<QWidget*()> staffLogin;   // the staff login (pushed by the staff card)
    std::function<QWidget*()> accountType;  // the account-type choice (default: SelectAccountTypeScreen)
};

// Where a flow shows its results and pushes its screens.
class SignInTarget {
public:
    explicit SignInTarget(QWidget* screen);
    // Before the sign-in took effect: the screen is still shown.
    bool screenShown() const;
    // After: a navigation stack to continue on exists.
    bool rootAlive() const { return navigator() != nullptr; }
    Navigator* navigator() const;
    // Where messages go (the screen while it exists, else the stack).
    QWidget* messageContext() const;
    QWidget* screen() const { return screen_; }

private:
    QPointer<QWidget> screen_;
    QPointer<KavloApp> root_;
    QPointer<Navigator> nav_;
};

// Why a restore by handle did not sign in: the text is not a handle (nothing happened), the screen
// went while the service answered, the service knows no such account, or the service or the
// adoption failed (logged).
// `unsentChanges`: the device holds another workspace whose changes the server was not seen to
// hold; nothing was wiped or taken over, and the restore said what waits.
enum class RestoreError { invalid, gone, notFound, failed, unsentChanges };

class OwnerSignIn {
public:
    OwnerSignIn() = delete;

    // The owner's sign-in from the Google identity on (`OwnerSignInFlow`), with its one message
    // and the screens that follow. The caller has set its busy state and clears it when this
    // completes (when it still exists). Gives true when the owner was signed in.
    static QCoro::Task<bool> signIn(AppContext& context, LoginRoutes routes, SignInTarget target);
    // Restore through Google: the account's workspace is taken over only when the service calls
    // this device new to an account that has one.
    static QCoro::Task<bool> restoreViaGoogle(AppContext& context, LoginRoutes routes, SignInTarget target);
    // Restore by account handle. On success the owner is signed in and the rest of the flow runs.
    static QCoro::Task<kavlo::Result<void, RestoreError>> restoreByHandle(AppContext& context, LoginRoutes routes,
                                                                          SignInTarget target, QString typed);

    // "KVL-XXXX-YYYY" from a typed handle (trimmed, upper case), or nothing when it is not one.
    static std::optional<QString> handleFrom(const QString& typed);

    // The phone capture when needed, then the account-type choice alone on the stack.
    static QCoro::Task<> goAfterLogin(AppContext& context, LoginRoutes routes, SignInTarget target,
                                      std::optional<QString> serverPhone);
    static QCoro::Task<> maybeCapturePhone(AppContext& context, SignInTarget target, std::optional<QString> serverPhone);
};
