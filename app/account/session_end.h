#pragma once
// The end of a session on this device, as the settings' logout runs it, and the small rules of
// the account-deletion requests.
//
// A logout first uploads the whole books (`ServerSyncService::pushWholeBooks`: every key merged
// with the server's copy, then sent). The books are wiped only when the server took all of it: no
// key rejected and none pending afterwards (a key written while the upload ran, or an emptied list
// the server still holds with its old content, would otherwise be lost with the wipe). When the
// upload falls short the caller offers retry or leaving without the wipe.
//
// The session end runs to its end once started, whatever happens to the screen that asked for it:
// it needs only the device's services it is handed, the app state and the preferences.

#include "net/kavlo_api.h"
#include "sync/server_sync_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class AppState;
class DriveSyncService;
struct DeviceServices;
class Preferences;

struct LogoutUpload {
    bool ok = false;              // the server holds everything: the books may be wiped
    bool identity = false;        // a sync identity was set (without one nothing was sent)
    bool requestFailed = false;   // the push request itself failed (no connection, refusal)
    QStringList rejected;         // "db/key" of every blob the server refused
    QStringList stillPending;     // "db/key" of every key the outbox still holds afterwards
};

namespace session_end {

    // The full upload and its check (above). Never fails towards its caller.
    QCoro::Task<LogoutUpload> syncBeforeLogout(ServerSyncService& sync);

    // Forgets the desktop Google sign-in and the bearer grant; with `wipe` also empties the books,
    // the outbox and the notifications, resets the sync identity, forgets the account phone and
    // the account-switch settings; then signs the user out (the root view then shows the language
    // choice). Language, currency, theme, lock and PIN settings, account handle and device id stay.
    // A failing step does not stop the steps after it; false when a wipe step failed.
    QCoro::Task<bool> clearSessionAndCache(DeviceServices& device, AppState& state, Preferences& preferences, DriveSyncService* drive,
                                                  bool wipe);

    // ---- Account deletion ----------------------------------------------------------------------
    // The settings' text key for a failed deletion request or cancellation: "del_err_proof" when
    // the error's text names 403 or "proof_required", else "del_err".
    QString deletionErrorKey(const ApiError& error);
    // "2025-03-07", or "—" for no date.
    QString formatDate(const std::optional<QDateTime>& date);
}  // namespace session_end
