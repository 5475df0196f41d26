#pragma once
// What the owner home's sync action tells: the colour of its status dot and its tooltip, worked
// out from the time of the last successful sync and the uploads still waiting; and the home's own
// three-language words (section names, the sync texts).

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class ServerSyncService;

namespace sync_status {


// The owner home's words: "merchant", "institution", "sync", "syncDone", "syncFailed",
// "neverSynced", "lastSync", "pendingUpload". A language without the key gives the Arabic text.
QString homeText(const QString& language, const QString& key);

// The keys waiting for the server, counted only while the sync identity is set (0 otherwise).
int pendingUploads(const ServerSyncService& sync);

// What the last pushes left: the "db/key" names the server rejected (sorted) and whether the last
// push or flush failed.
struct PushTrouble {
    QStringList rejected;
    bool failed = false;
    QStringList tooLarge;  // "db/key" refused for its size (HTTP 413), still pending
    bool any() const { return failed || !rejected.isEmpty() || !tooLarge.isEmpty(); }
};
PushTrouble pushTrouble(const ServerSyncService& sync);

// How long the changes wait before they are sent (a change of a big list gathers those after it),
// in whole seconds; nothing when none waits or the sync identity is not set.
std::optional<qint64> pushWait(const ServerSyncService& sync);

// The book a "db/key" name holds, in `language` ("kavlo/kavlo_sales" -> "Sales"); the storage key
// itself for a key without a book name.
QString bookName(const QString& language, const QString& name);

// One line per trouble: "The last upload failed", "Not accepted by the server: Sales, Expenses";
// empty without any.
QString troubleText(const QString& language, const PushTrouble& trouble);

// Red without a sync or when it lies 72 h or more back, amber from 24 h, while uploads wait or
// while the last pushes left trouble, green otherwise. `pending` is what pendingUploads() gives.
QColor color(const std::optional<QDateTime>& lastSyncAt, const QDateTime& now, int pending,
             const PushTrouble& trouble = {});

// "Never synced", or "Last sync: 2025-03-07 09:05 (1d 2h)"; a second line "3 waiting to upload"
// while uploads wait; "Changes are sent in 25 s" while they wait (`waitSeconds`, pushWait()); then
// the lines of troubleText().
QString tooltip(const QString& language, const std::optional<QDateTime>& lastSyncAt, const QDateTime& now, int pending,
                const PushTrouble& trouble = {}, std::optional<qint64> waitSeconds = std::nullopt);

}  // namespace sync_status
