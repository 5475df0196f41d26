#pragma once
// The end of a session on this device, as the settings' logout runs it, and the small rules of
// the account-deletion requests.
//
// A logout first uploads the whole books (`ServerSyncService::pushWholeBooks`: every key merged
// with the server's copy, then sent). A push the server answered is not yet proof that it holds
// our changes: a server that keeps the last push it is sent lets another device's push, made from
// a text that never saw ours, replace it. So the books are wiped only once pulls show the server
// holding every local change: a pull right after the upload, and a second one after a pause long
// enough for such a push (its device's pull, then its push, started before our upload) to land,
// must both leave nothing pending and nothing rejected (a pull's merge keeps a key pending while
// the pulled text lacks a change of ours; a key written meanwhile is pending too). What a check
// finds missing is pushed again and checked again, a bounded number of times. When the upload
// falls short the caller says what is waiting and offers retry or leaving without the wipe.
//
// The session end runs to its end once started, whatever happens to the screen that asked for it:
// it needs only the device's services it is handed, the app state and the preferences.

#include "net/kavlo_api.h"
#include "sync/server_sync_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class AppState;
class DriveSyncService;
struct DeviceServices;
class Preferences;

struct LogoutUpload {
    bool ok = false;              // pulls showed the server holding everything: the books may be wiped
    bool identity = false;        // a sync identity was set (without one nothing was sent)
    bool requestFailed = false;   // a push or a check's pull failed (no connection, refusal)
    QStringList rejected;         // "db/key" of every blob the server refused
    QStringList stillPending;     // "db/key" of every key not seen on the server at the end
    int uploads = 0;              // the whole-book upload, then each push of what a check found missing
};

// How the upload before a wipe is checked (above).
struct LogoutCheck {
    // The pause between the pull right after an upload and the second pull. The standard one
    // waits `settleTime`: another device's pull and push round is a few requests of well under a
    // second each.
    std::function<QCoro::Task<>()> settle;
    // Uploads at most, the first included, before the caller is told what is waiting.
    int uploads = 3;

    static constexpr std::chrono::milliseconds settleTime{5000};
    static LogoutCheck standard();
};

namespace session_end {

    // The full upload and its checks (above). Never fails towards its caller.
    QCoro::Task<LogoutUpload> syncBeforeLogout(ServerSyncService& sync, LogoutCheck check = LogoutCheck::standard());

    // Forgets the desktop Google sign-in and the bearer grant; with `wipe` also empties the books,
    // the outbox and the notifications, resets the sync identity, forgets the account phone and
    // the account-switch settings; then signs the user out (the root view then shows the language
    // choice). Language, currency, theme, lock and PIN settings, account handle and device id stay.
    // A failing step does not stop the steps after it; false when a wipe step failed.
    QCoro::Task<bool> clearSessionAndCache(DeviceServices& device, AppState& state, Preferences& preferences, DriveSyncService* drive,
                                                  bool wipe);

    // The program's close: the changes that wait for a big list (ServerSyncService::pushWaitingNow)
    // go now, and the close waits for them at most `limit`, running the event loop meanwhile (the
    // main loop has ended by then). What is still on its way then stays pending and leaves with the
    // next start's sync. True when nothing waited or the push ended within the limit.
    bool pushWaitingBeforeQuit(ServerSyncService& sync, std::chrono::milliseconds limit);
    inline constexpr std::chrono::seconds quitWaitLimit{10};

    // ---- Account deletion ----------------------------------------------------------------------
    // The settings' text key for a failed deletion request or cancellation: "del_err_proof" when
    // the error's text names 403 or "proof_required", else "del_err".
    QString deletionErrorKey(const ApiError& error);
    // "2025-03-07", or "—" for no date.
    QString formatDate(const std::optional<QDateTime>& date);
}  // namespace session_end
