#pragma once
// The staff login: a seller or supervisor signs this device in to the owner's workspace with the
// owner's handle ("KVL-" and two groups of four upper-case hexadecimal digits) and a staff
// password. The account service checks the pair and hands a staff grant; the device takes over
// the owner's workspace, pulls the owner's books and checks the password against the staff
// accounts that came with them. Staff devices never link themselves.
//
// It fails closed: only the service's "ok" signs a device in for the first time. When the
// service cannot be reached (no answer, or a gateway's 502-504), a re-login goes on only on a
// device that already carries this handle and verified this account online before. Any answer of
// the service itself is final: a refusal (401, 403 for a revoked or disabled account, 429), a
// failing server (500), a service without the staff login (404) or an answer it cannot read, so
// an account the owner removed never signs in from what a device remembers of it. Nothing is
// wiped before the service confirmed the credentials, and never while the outbox holds changes
// unless pulls after pushing them showed the server holding them (the logout's check). Wrong
// passwords are counted on this device with the owner PIN's wait rule.

#include "models/seller_account.h"
#include "net/kavlo_api.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kavlo::staff {

enum class StaffLoginOutcome {
    empty,              // "empty": the handle or the password is empty
    badHandle,          // "no_data": not of the handle's shape; nothing asked
    waiting,            // too many wrong passwords: wait `waitMs`
    wrongPassword,      // "wrong": the service or the local accounts refused the password
    refused,            // the service refused the account (revoked or disabled)
    rateLimited,        // the service refused for now: too many tries
    serverError,        // the service answered but could not decide: try again later
    unsupported,        // the service has no staff login: a technical refusal
    offline,            // the service could not be reached and this device cannot decide alone
    unsentChanges,      // this device holds changes it could not push: nothing wiped
    switchDeclined,     // the user kept the other workspace's data
    noStaff,            // "no_data": the pull brought no staff account
    noConnection,       // "no_conn": the pull failed and no staff account is here
    failed,             // a step failed (storage, network): a technical refusal
    signedInSeller,
    signedInSupervisor,
};

struct StaffLoginResult {
    StaffLoginOutcome outcome = StaffLoginOutcome::failed;
    qint64 waitMs = 0;
    std::optional<SellerAccount> account;
    QString section;  // "merchant" or "institution" once signed in
};

// The waits and effects of a login, in the order the flow takes them; `live` gives the real ones.
struct StaffLoginSteps {
    std::function<qint64()> attemptsWaitMs;
    std::function<void()> noteWrong;
    std::function<void()> clearAttempts;
    std::function<QCoro::Task<kavlo::Result<void, StaffLoginError>>(QString handle, QString password)> serviceLogin;
    std::function<QString()> currentHandle;
    std::function<bool()> hasAnyData;
    std::function<bool()> hasUnsentChanges;
    // Sends what waits and checks the server holds it (as a logout does before its wipe); true
    // when it was seen to hold every local change.
    std::function<QCoro::Task<bool>()> pushUnsent;
    std::function<QCoro::Task<std::optional<bool>>()> confirmSwitch;
    std::function<void(const QString& handle)> wipeAndTakeHandle;
    std::function<void(const QString& handle)> setSyncIdentity;
    std::function<QCoro::Task<bool>()> pull;
    std::function<bool()> hasStaff;
    std::function<std::optional<SellerAccount>(const QString& password)> verify;
    // Accounts this device verified online for a handle (ids only; never a password or digest).
    std::function<bool(const QString& handle, const QString& accountId)> verifiedOnline;
    std::function<void(const QString& handle, const QString& accountId)> rememberVerified;
    std::function<QString()> detectSection;
    std::function<void(const SellerAccount& account, const QString& section)> signIn;
    // Whether the screen is still there after a wait (false: the login ends silently).
    std::function<bool()> shown;
};

// "KVL-" and two groups of four upper-case hexadecimal digits, the whole text.
bool isOwnerHandle(const QString& handle);
// The typed handle as the login reads it: trimmed and upper-cased.
QString normaliseHandle(const QString& typed);

class StaffLoginFlow {
public:
    explicit StaffLoginFlow(StaffLoginSteps steps) : steps_(std::move(steps)) {}
    // `handle` as typed; `password` exactly as typed (never trimmed).
    QCoro::Task<std::optional<StaffLoginResult>> run(QString handle, QString password);

private:
    StaffLoginSteps steps_;
};

// A login over `steps`, the flow held for as long as it runs: a screen awaits it under its guard
// and may be closed meanwhile (the steps' `shown` then ends it silently), while the flow runs on to
// its end.
QCoro::Task<std::optional<StaffLoginResult>> runStaffLogin(StaffLoginSteps steps, QString handle, QString password);

}  // namespace kavlo::staff
