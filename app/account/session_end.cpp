#include "account/session_end.h"

#include "models/app_state.h"
#include "platform/preferences.h"
#include "account/account_phone.h"
#include "net/drive_sync_service.h"
#include "sync/device_services.h"
#include "utils/log.h"

#include <QSet>

namespace {

bool isEmptyText(const std::string& data) { return data.empty() || data == "[]" || data == "{}"; }

}  // namespace

std::vector<SyncBlob> session_end::collectAllBlobs(ServerSyncService& sync) {
    std::vector<SyncBlob> blobs = sync.storeBlobsForPush();
    QSet<QString> taken;
    for (const SyncBlob& b : blobs) taken.insert(b.name());
    for (const SyncOutbox::PendingKey& pending : sync.outbox().pending()) {
        const SyncBlob probe{pending.db, pending.key, {}, {}};
        if (taken.contains(probe.name())) continue;
        LocalDb& db = sync.store().byName(pending.db);
        const auto data = db.getString(pending.key);
        if (!data || !isEmptyText(*data)) continue;  // a removed row, or one the export already holds
        blobs.push_back(SyncBlob{pending.db, pending.key, *data, db.getUpdatedAt(pending.key).value_or(QString())});
    }
    return blobs;
}

QCoro::Task<LogoutUpload> session_end::syncBeforeLogout(ServerSyncService& sync) {
    LogoutUpload out;
    if (!sync.isReady()) co_return out;
    out.identity = true;
    std::vector<SyncBlob> blobs;
    try {
        blobs = collectAllBlobs(sync);
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "reading the books before the logout failed:" << e.what();
        out.requestFailed = true;
        co_return out;
    }
    const bool pushed = co_await sync.pushAllToServer(std::move(blobs), &out.rejected);
    if (!pushed && out.rejected.isEmpty()) out.requestFailed = true;
    for (const SyncOutbox::PendingKey& pending : sync.outbox().pending()) out.stillPending << pending.db + u'/' + pending.key;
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
