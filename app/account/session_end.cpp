#include "account/session_end.h"

#include "models/app_state.h"
#include "platform/preferences.h"
#include "account/account_phone.h"
#include "net/drive_sync_service.h"
#include "sync/device_services.h"
#include "utils/log.h"

#include <QCoro/QCoroTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

LogoutCheck LogoutCheck::standard() {
    LogoutCheck check;
    check.settle = []() -> QCoro::Task<> { co_await QCoro::sleepFor(settleTime); };
    return check;
}

namespace {

QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

QStringList pendingNames(const ServerSyncService& sync) {
    QStringList names;
    for (const SyncOutbox::PendingKey& pending : sync.outbox().pending()) names << pending.db + u'/' + pending.key;
    return sorted(names);
}

void noteCheck(const ServerSyncService::HeldCheck& check, LogoutUpload& out) {
    out.requestFailed = !check.pulled;
    out.rejected = check.rejected;
    out.stillPending = check.pending;
}

// Sends what waits, then notes the end and ends the loop that waits for it (when it still waits).
QCoro::Task<> pushWaitingThenQuit(ServerSyncService& sync, std::shared_ptr<bool> ended, QPointer<QEventLoop> loop) {
    co_await sync.pushWaitingNow();
    *ended = true;
    if (loop) loop->quit();
}

}  // namespace

bool session_end::pushWaitingBeforeQuit(ServerSyncService& sync, std::chrono::milliseconds limit) {
    if (!sync.pushWaitLeft()) return true;
    qCInfo(kavloSync) << "sending the changes that wait before the program ends";
    QEventLoop loop;
    auto ended = std::make_shared<bool>(false);
    pushWaitingThenQuit(sync, ended, QPointer<QEventLoop>(&loop));
    if (!*ended) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!*ended) qCWarning(kavloSync) << "the changes that waited were not sent before the program ended; they stay pending";
    return *ended;
}

QCoro::Task<LogoutUpload> session_end::syncBeforeLogout(ServerSyncService& sync, LogoutCheck check) {
    LogoutUpload out;
    if (!sync.isReady()) co_return out;
    out.identity = true;
    const int uploads = std::max(1, check.uploads);
    while (out.uploads < uploads) {
        if (out.uploads == 0) {
            // The whole books go merged with the server's copy: a logout never sends an older text
            // over a sale another device made meanwhile, and sends nothing when that copy cannot
            // be read.
            co_await sync.pushWholeBooks();
        } else {
            // What the last check found missing, merged with what the server holds now. A flush
            // that was under way read its keys before: a second one sends the rest.
            co_await sync.flushPending();
            if (!sync.lastPushFailed() && !sync.outbox().pending().empty()) co_await sync.flushPending();
        }
        ++out.uploads;
        out.stillPending = pendingNames(sync);
        out.rejected = sorted(QStringList(sync.rejectedKeys().begin(), sync.rejectedKeys().end()));
        // A refusal stays whatever is pulled; a failed push leaves its keys to a later try. With
        // nothing left to send, the pulls below decide.
        if (!out.rejected.isEmpty()) co_return out;
        if (!out.stillPending.isEmpty() && sync.lastPushFailed()) {
            out.requestFailed = true;
            co_return out;
        }

        const ServerSyncService::HeldCheck first = co_await sync.pullAndCheckHeld();
        noteCheck(first, out);
        if (!first.pulled) co_return out;
        if (!first.rejected.isEmpty()) co_return out;
        if (!first.held()) continue;  // the server's texts lack a change of ours: it goes again

        // A push made from a text older than ours may still be on its way to the server.
        if (check.settle) co_await check.settle();
        const ServerSyncService::HeldCheck second = co_await sync.pullAndCheckHeld();
        noteCheck(second, out);
        if (!second.pulled || !second.rejected.isEmpty()) co_return out;
        if (second.held()) {
            out.ok = true;
            co_return out;
        }
    }
    co_return out;
}

QCoro::Task<bool> session_end::clearSessionAndCache(DeviceServices& device, AppState& state, Preferences& preferences, DriveSyncService* drive,
                                                  bool wipe) {
    // The desktop has no Google sign-in of its own besides the desktop consent: forgetting its
    // client and stored credentials is the disconnect and the sign-out.
    if (drive) {
        try {
            drive->unbind();
        } catch (const std::exception& e) {
            qCWarning(kavloSync).noquote() << "forgetting the drive sign-in failed:" << e.what();
        }
    }
    const std::optional<QString> noGrant;
    co_await device.auth.saveGrant(noGrant);
    preferences.remove(QString::fromLatin1(DriveSyncService::credsKey));

    bool wiped = true;
    if (wipe) {
        try {
            device.store.wipeAllDatabases();
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "wiping the books at the logout failed:" << e.what();
            wiped = false;
        }
        device.sync.resetForLogout();
        account_phone::reset(preferences);
        state.clearForAccountSwitch();
    }
    state.setLoggedIn(false);
    co_return wiped;
}

QString session_end::deletionErrorKey(const ApiError& error) {
    const bool proof = error.status == 403 || error.text.contains(QLatin1String("403")) ||
                       error.text.contains(QLatin1String("proof_required"));
    return proof ? QStringLiteral("del_err_proof") : QStringLiteral("del_err");
}

QString session_end::formatDate(const std::optional<QDateTime>& date) {
    if (!date || !date->isValid()) return QStringLiteral("—");
    return date->date().toString(QStringLiteral("yyyy-MM-dd"));
}
