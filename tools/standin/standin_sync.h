#pragma once
// The stand-in's sync server under /api/sync: pull, push, link, devices and unlink, with the blobs
// and the linked devices of every workspace in the stand-in's SQLite file (tables "sync_blobs",
// "sync_blob_sha256" (the digest of each stored text), "sync_blob_quoted_size" (a big pushed text's
// length in an answer), "sync_devices", "sync_rejects", "sync_push_log").
//
// A reference server, strict where the real one must be:
// - every request needs a live bearer grant the account service issued for the request's very
//   `workspace_id` and `device_id` (401 without one, 403 for another workspace or device); link,
//   devices and unlink need an owner's grant (a staff device syncs but never links);
// - a pull returns the blobs that reached the server after `since` (by the server's own clock,
//   not by the devices' update times), oldest arrival first, leaving out every blob whose held text
//   the pulling device pushed itself, unless `since` is the first since ("2000-01-01T00:00:00.000Z")
//   or earlier (a device after a wipe, a restore or a full pull gets everything back) or the pull
//   asks with "own=1" (a device whose push went unanswered learns whether it was stored);
// - a push stores its blobs in one transaction, so a pull never sees half of it; every blob it
//   answers as taken is stored (the last one to arrive is the server's copy), and it names in
//   `rejected` (with a "reason") every blob it does not store: an unknown database, an empty key, a
//   member that is not a text, an unreadable `updated_at`, a text above `maxBlobBytes`, a key it
//   was told to refuse, a write that failed; a blob may name the text it was merged from
//   ("base_sha256": that text's SHA-256 in hex), and when the server holds another text of the
//   key the whole push is refused (that blob named with the reason "base_changed", the others of
//   the push "change_refused"), so the device pulls, merges and pushes again; the answer says it
//   checks with "base_checked" true (`SyncOptions::lastWriteWins` turns that check off);
// - a staff grant pushes only the lists the cash desk writes (never "kavlo_app_users", the profile
//   or the workspace's settings), never a text dated beyond the server's time and a margin, and in
//   those lists only what the desk writes (standin_staff_rules.h: records added, the stock counters,
//   a customer's balance by its entries, a cash session's closing; never a record dropped, emptied
//   or rewritten), each refusal named with its reason;
// - a link with a claim enrols the device; after an eviction only with an owner's grant issued
//   since (the removal revoked the device's grants); a link without one is confirmed only for an
//   enrolled device; a device that is not enrolled, or was removed, gets a refusal whose body
//   holds "evicted" true and "message" "device_evicted"; every request of a removed device with
//   its old grant is refused the same way.

#include "standin_server.h"

#include <QStringList>

#include <optional>

namespace standin {

struct SyncOptions {
    // A busy shop's year of 300,000 sales is about 440 MB of text; SQLite holds texts below 1e9 bytes.
    qint64 maxBlobBytes = 900LL * 1024 * 1024;
    // A server that knows only the sync contract: it never reads "base_sha256", so it never refuses
    // a push for its base and never says "base_checked"; the last text of a key to arrive is the
    // server's copy, and a pull answers every text that arrived since, the pulling device's own
    // included. Grants, the staff rules, evictions and the limits stay as they are. The devices
    // must then converge by their own merges alone.
    bool lastWriteWins = false;
};

void registerSyncRoutes(Server& server, SyncOptions options = {});

namespace sync {
// Test and demo set-up.
// Removes a device from its workspace, as another device's unlink would, and revokes its grants.
void evictDevice(Server& server, const QString& workspaceId, const QString& deviceId);
// From now on, writing this blob fails in the stand-in's own storage (the push names it rejected).
void failStoring(Server& server, const QString& workspaceId, const QString& dbName, const QString& key);
// From now on, pushes of this blob are answered with it in `rejected`.
void rejectBlob(Server& server, const QString& workspaceId, const QString& dbName, const QString& key);
// From now on, pushes of this blob are taken again (rejectBlob undone).
void acceptBlob(Server& server, const QString& workspaceId, const QString& dbName, const QString& key);
// The text the server holds for a blob, or nothing.
std::optional<std::string> blobData(Server& server, const QString& workspaceId, const QString& dbName,
                                    const QString& key);
int blobCount(Server& server, const QString& workspaceId);
// The number of blobs of each push request received, in order of arrival.
QList<int> pushSizes(Server& server, const QString& workspaceId);
// Enrolled (not removed) device ids of a workspace.
QStringList linkedDevices(Server& server, const QString& workspaceId);
}  // namespace sync

}  // namespace standin
