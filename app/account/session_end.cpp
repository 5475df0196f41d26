#include "account/session_end.h"

#include "models/app_state.h"
#include "platform/preferences.h"
#include "account/account_phone.h"
#include "net/drive_sync_service.h"
#include "sync/device_services.h"
#include "utils/log.h"

#include <QSet>

QCoro::Task<LogoutUpload> session_end::syncBeforeLogout(ServerSyncService& sync) {
    LogoutUpload out;
    if (!sync.isReady()) co_return out;
    out.identity = true;
    // The whole books go merged with the server's copy: a logout never sends an older text over
    // a sale another device made meanwhile, and sends nothing when that copy cannot be read.
    const bool pushed = co_await sync.pushWholeBooks();
    for (const QString& name : sync.rejectedKeys()) out.rejected << name;
    out.rejected.sort();
    for (const SyncOutbox::PendingKey& pending : sync.outbox().pending()) out.stillPending << pending.db + u'/' + pending.key;
    out.requestFailed = !pushed && (sync.lastPushFailed() || out.rejected.isEmpty());
    out.ok = pushed && out.rejected.isEmpty() && out.stillPending.isEmpty();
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
