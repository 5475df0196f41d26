#pragma once
// The stand-in's account service under /api: Google link, staff login, handle registration,
// restore, one-time codes, the account phone, deletion, the reset flags, /version and the server
// notifications. It is strict where the real service must be: every call made on behalf of a
// workspace needs a bearer grant this stand-in issued for that very workspace.
//
// The grants live in the table "grants" of the stand-in's database, so the stand-in's other
// endpoints (the sync server) check the same grants with `checkGrant`.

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
};

// The grant of the request's "Authorization: Bearer ..." header, when this stand-in issued it.
std::optional<GrantInfo> grantOf(Server& server, const QHttpServerRequest& request);

// Nothing when the request carries a grant for `workspaceId`; otherwise the refusal to send:
// 401 without a known grant, 403 with a grant for another workspace.
std::optional<Reply> checkGrant(Server& server, const QHttpServerRequest& request, const QString& workspaceId);

namespace account {
// Test and demo set-up.
void addStaffPassword(Server& server, const QString& workspaceId, const QString& password);
void setResetFlags(Server& server, const QString& workspaceId, bool appLockReset, bool invPwdReset);
// A server notification; an empty device id / workspace reaches every device / workspace.
qint64 addNotification(Server& server, const QString& title, const QString& message, const QString& type = {},
                       const QString& deviceId = {}, const QString& workspaceId = {});
// The last code sent to `phone` (tests read the "SMS" here).
std::optional<QString> lastOtpCode(Server& server, const QString& phone);
std::optional<QString> accountPhone(Server& server, const QString& workspaceId);
}  // namespace account

}  // namespace standin
