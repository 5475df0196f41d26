#pragma once
// The stand-in's account service under /api: Google link, staff login, handle registration,
// restore, one-time codes, the account phone, deletion, the reset flags, /version and the server
// notifications. It is strict where the real service must be: every call made on behalf of a
// workspace needs a bearer grant this stand-in issued for that very workspace.
//
// The grants live in the table "grants" of the stand-in's database, so the stand-in's other
// endpoints (the sync server) check the same grants with `checkGrant`. Each grant belongs to the
// device it was issued to and is good for requests that name that device only; removing a device
// from its workspace revokes its grants for good (a new sign-in issues a new one).
//
// Owner only: the account phone and the support resets (app lock, inventory password).
// A restore by account handle is a login: it needs no grant, but the grant is issued only after a
// one-time code sent to the account's own phone (`/otp/send` and `/otp/verify` with "purpose"
// "restore") was typed back on that device; until then nothing about the account is answered.
// A staff login is accepted when its password matches one the owner registered here or a staff
// account in the workspace's synced staff list ("kavlo"/"kavlo_app_users"); never by default.

#include "standin_server.h"

#include <optional>

namespace standin {

struct AccountOptions {
    // Print each one-time code on standard output (the demo's stand-in for the SMS).
    bool announceCodes = false;
    int otpAttempts = 5;
    int otpSendsPerWindow = 5;  // per phone and 10 minutes
};

void registerAccountRoutes(Server& server, AccountOptions options = {});

struct GrantInfo {
    QString workspaceId;
    QString kind;  // "owner" or "staff"
    QString email;
    QString deviceId;
    bool revoked = false;  // its device was removed from the workspace
};

// The grant of the request's "Authorization: Bearer ..." header, when this stand-in issued it.
std::optional<GrantInfo> grantOf(Server& server, const QHttpServerRequest& request);

// Nothing when the request carries a live grant issued for `workspaceId` and `deviceId`; otherwise
// the refusal to send: 401 without a known grant or with a revoked one, 403 with a grant for
// another workspace or another device.
std::optional<Reply> checkGrant(Server& server, const QHttpServerRequest& request, const QString& workspaceId,
                                const QString& deviceId);

// Revokes every grant issued to a device for a workspace (its removal from the workspace).
void revokeDeviceGrants(Server& server, const QString& workspaceId, const QString& deviceId);

namespace account {
// Test and demo set-up.
void addStaffPassword(Server& server, const QString& workspaceId, const QString& password);
void setResetFlags(Server& server, const QString& workspaceId, bool appLockReset, bool invPwdReset);
// A server notification; an empty device id / workspace reaches every device / workspace.
qint64 addNotification(Server& server, const QString& title, const QString& message, const QString& type = {},
                       const QString& deviceId = {}, const QString& workspaceId = {});
// The last code sent to `phone` (tests read the "SMS" here).
std::optional<QString> lastOtpCode(Server& server, const QString& phone);
void setAccountPhone(Server& server, const QString& workspaceId, const QString& phone);
// As if the restore code sent to the account's phone had been typed back on `deviceId` (tests of
// what follows the code).
void proveRestore(Server& server, const QString& workspaceId, const QString& deviceId);
// The restore code sent for a device's restore of the account (tests read the "SMS" here).
std::optional<QString> lastRestoreCode(Server& server, const QString& workspaceId, const QString& deviceId);
std::optional<QString> accountPhone(Server& server, const QString& workspaceId);
}  // namespace account

}  // namespace standin
