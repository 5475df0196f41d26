#pragma once
// The owner's sign-in from the Google identity to the owner session, as one use case without a
// window: the identity, the wipe when the stored data owner is another account (only once the
// server holds every change this device made, as a logout wipes), the account service's Google link, then either the adoption of the account's workspace by a new device or
// the registration of this device's own handle, the device link with a claim, the pull, and the
// data owner. The screen asks for it, runs it, and shows one message for the outcome it returns.
//
// The flow is given its steps as function objects (`OwnerSignInSteps`; `live` gives the real ones),
// so a test can play every step and watch their order. After every wait it asks whether the one
// who started it still wants it to go on; where not, it stops there quietly, keeping what it did.

#include "net/drive_sync_service.h"
#include "net/kavlo_api.h"
#include "sync/server_sync_service.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct AppContext;
class AppState;

// How an owner sign-in ended.
enum class OwnerSignInOutcome {
    cancelled,            // no identity (consent cancelled or failed, no e-mail): nothing to say
    gone,                 // the caller stopped wanting it after a wait; what was done stays
    linkFailed,           // the account service gave no link (unreachable or refusing): signed out
    unsentChanges,        // another account's books hold changes the server was not seen to hold:
                          // nothing wiped, not signed in (`waiting` names them)
    signedIn,             // signed in on this device's own handle: registered, linked and pulled
    signedInAsNewDevice,  // signed in on the account's existing workspace; its pull goes on behind
    failed,               // an unexpected error (`errorText`); what was already written stays
};

struct OwnerSignInResult {
    OwnerSignInOutcome outcome = OwnerSignInOutcome::cancelled;
    // The owner session was set (true also for `gone` or `failed` after that point).
    bool signedIn = false;
    // The phone the account service knows for the account (empty: none), for the phone decision.
    QString serverPhone;
    QString errorText;  // for `failed`
    QStringList waiting;  // for `unsentChanges`: "db/key" of each list still waiting
};

// The steps of the sign-in outside the app state.
struct OwnerSignInSteps {
    // The Google identity (stored credentials or the browser consent); nothing when there is none.
    std::function<QCoro::Task<std::optional<GoogleIdentity>>()> identity;
    std::function<QCoro::Task<std::optional<AccountLinkResult>>(QString deviceId, QString email, QString idToken,
                                                                QString handle)>
        googleLink;
    std::function<QCoro::Task<>(QString deviceId, QString handle)> registerHandle;
    std::function<QCoro::Task<LinkOutcome>(bool claim)> linkDevice;
    // The pull with the standard callbacks.
    std::function<QCoro::Task<bool>()> pull;
    // Whether this device holds changes not sent yet (the outbox's marks).
    std::function<bool()> hasUnsentChanges = [] { return false; };
    // Sends them as a logout does (session_end::syncBeforeLogout: pulls must show the server
    // holding every change); gives the "db/key" of each list still waiting, empty when none is.
    std::function<QCoro::Task<QStringList>()> sendUnsent;
    // Removes the books of every database and the sync identity with its marks.
    std::function<void()> wipeBooks;
    std::function<void()> resetAccountPhone;
    std::function<void(const QString& workspace, const QString& deviceId)> setSyncIdentity;
    // Asked after each wait: before the owner session is set, and after it (the caller may go
    // away in between, when the sign-in changes what the window shows).
    std::function<bool()> wantedBeforeSignIn = [] { return true; };
    std::function<bool()> wantedAfterSignIn = [] { return true; };

    // The real services of this process (the Google sign-in of the context's drive service, the
    // account-service client, the sync client, the store and the account-phone preferences).
    static OwnerSignInSteps live(AppContext& context);
};

class OwnerSignInFlow {
public:
    OwnerSignInFlow(AppState& state, OwnerSignInSteps steps);

    // The whole sign-in. The flow must live until the task completes.
    QCoro::Task<OwnerSignInResult> run();

    // Wipes this device when it holds another workspace than `workspace` (both non-empty after
    // trimming and different, compared exactly); the handle is left for the caller to set. A
    // device whose changes the server was not seen to hold is not wiped: gives the "db/key" of
    // each list still waiting then (empty: the device is clean for the account).
    QCoro::Task<QStringList> ensureCleanForAccount(QString workspace);
    // Takes over `workspace` (wiping another one first) and sets the owner session; nothing is
    // taken over while the other workspace's changes wait (what waits is given, as above).
    QCoro::Task<QStringList> adoptWorkspace(QString workspace);
    // Sets the sync identity to `workspace` and this device, waits for the device link with a
    // claim (its outcome is not examined) and starts the pull without waiting for it.
    QCoro::Task<> linkAndPullInBackground(QString workspace);

private:
    bool holdsOtherWorkspace(const QString& workspace) const;
    // Before a wipe: sends what waits, if anything does; what still waits afterwards.
    QCoro::Task<QStringList> sendBeforeWipe();
    // After that send: true, with the outcome written, when the caller went away meanwhile or
    // something still waits (the wipe does not happen).
    bool stopsBeforeWipe(const QStringList& waiting, OwnerSignInResult& result) const;

    AppState& state_;
    OwnerSignInSteps steps_;
};
