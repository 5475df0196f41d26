#include "screens/desktop/sync_status.h"

#include "services/server_sync_service.h"
#include "services/sync_outbox.h"

#include <QHash>

namespace sync_status {

namespace {

struct Words {
    const char* ar;
    const char* en;
    const char* fr;
};

const QHash<QString, Words>& table() {
    static const QHash<QString, Words> words{
        {QStringLiteral("merchant"), {"تاجر", "Merchant", "Marchand"}},
        {QStringLiteral("institution"), {"مؤسسة", "Institution", "Institution"}},
        {QStringLiteral("sync"), {"مزامنة", "Sync", "Synchroniser"}},
        {QStringLiteral("syncDone"), {"تمت المزامنة", "Synced", "Synchronisé"}},
        {QStringLiteral("syncFailed"), {"فشلت المزامنة", "Sync failed", "Échec de la synchronisation"}},
        {QStringLiteral("neverSynced"), {"لم تتم المزامنة بعد", "Never synced", "Jamais synchronisé"}},
        {QStringLiteral("lastSync"), {"آخر مزامنة", "Last sync", "Dernière synchro"}},
        {QStringLiteral("pendingUpload"), {"بانتظار الرفع", "waiting to upload", "en attente d'envoi"}},
    };
    return words;
}

// Whole hours from `from` to `to`, cut towards zero.
qint64 wholeHours(const QDateTime& from, const QDateTime& to) { return from.msecsTo(to) / 3'600'000; }

}  // namespace

QString homeText(const QString& language, const QString& key) {
    const auto it = table().constFind(key);
    if (it == table().constEnd()) return key;
    if (language == QLatin1String("en")) return QString::fromUtf8(it->en);
    if (language == QLatin1String("fr")) return QString::fromUtf8(it->fr);
    return QString::fromUtf8(it->ar);
}

int pendingUploads(const ServerSyncService& sync) { return sync.isReady() ? sync.outbox().pendingCount().value() : 0; }

QColor color(const std::optional<QDateTime>& lastSyncAt, const QDateTime& now, int pending) {
    if (!lastSyncAt) return QColor::fromRgba(kRed);
    const qint64 hours = wholeHours(*lastSyncAt, now);
    if (hours >= 72) return QColor::fromRgba(kRed);
    if (hours >= 24) return QColor::fromRgba(kAmber);
    if (pending > 0) return QColor::fromRgba(kAmber);
    return QColor::fromRgba(kGreen);
}

QString tooltip(const QString& language, const std::optional<QDateTime>& lastSyncAt, const QDateTime& now, int pending) {
    const QString pendingLine =
        pending > 0 ? QStringLiteral("\n%1 %2").arg(pending).arg(homeText(language, QStringLiteral("pendingUpload"))) : QString();
    if (!lastSyncAt) return homeText(language, QStringLiteral("neverSynced")) + pendingLine;
    const qint64 hours = wholeHours(*lastSyncAt, now);
    const qint64 days = hours / 24;
    return QStringLiteral("%1: %2 (%3d %4h)%5")
        .arg(homeText(language, QStringLiteral("lastSync")), lastSyncAt->toString(QStringLiteral("yyyy-MM-dd HH:mm")))
        .arg(days)
        .arg(hours - 24 * days)
        .arg(pendingLine);
}

}  // namespace sync_status
