#pragma once
// The outbox: which blobs carry a local change the sync server has not accepted yet, and for every
// blob the text last known to be on the server (its sync base, the common ancestor of the merge
// of a pulled blob with a local change).
//
// The pending marks live in the books themselves (each database's kv_pending, written in the
// transaction of the change they mark, see store::ListStore); the outbox reads and clears them
// across the three databases. The bases live in "sync_meta.db" beside the business databases
// (the support folder of the store's environment), apart from the books, and are never synced.
// Tables there: base (db_name, key, data), base_sha256 (db_name, key, sha256: the digest of the
// base, made when it is written; missing for a base an earlier version wrote, until its first
// push; triggers drop it at every other write of the base), base_own (db_name, key, stamp_us, size,
// sha256: what tells apart the text of this device's own that the base is, when the server took it
// from this device; made when the file is first opened, and dropped by triggers at every other write
// of the base), meta (k, v) with the one key "outbox_v1", and pending (db_name, key, updated_at),
// where an earlier version kept the marks: they move into the books when the file is opened.
// A base of 1 MB or more is kept in pieces instead of a base row: base_piece (id, db_name, key,
// sha256, data) and base_layout (db_name, key, size, pieces: the ids in order), cut where the text's
// content says, so the next base of the key (a sale put first in a 150 MB list) writes the few
// pieces that differ; a base row of the key, when there is one (an earlier version wrote it), wins.
// Both tables are made when the file is opened, like base_own, without a new version of the file.
//
// One outbox per device store, shared by its three databases; it is given the store and follows
// its folder. The marks and the meta row are read and written at once on the calling thread. The
// bases are whole texts (a big shop's sales base is 150 MB), so they are read and written on one
// worker thread of the outbox's own, in the order they were asked for: a read sees every write
// asked before it, and the UI thread never waits for one. Calls never fail towards their callers:
// every database error is swallowed and a query yields its empty result. A file that
// cannot be opened stays unopened for as long as the store points at that folder; the outbox then
// records nothing. Pointing the store at another folder (`LocalStore::setUp`) makes the outbox
// follow it.

#include "store/whole_text.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <map>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The number of pending keys; its observers (the home's sync indicator) hear when it changes.
class PendingCount : public QObject {
    Q_OBJECT
public:
    int value() const { return value_; }
    // Only the outbox sets it, after each change of its pending rows.
    void set(int value);

signals:
    void changed(int value);

private:
    int value_ = 0;
};

class LocalStore;
namespace SQLite {
class Database;
}
namespace store {
class ListStore;
}

class QThreadPool;

class SyncOutbox {
public:
    // A whole text shared between the caller and the base worker without a copy.
    using SharedText = std::shared_ptr<const std::string>;

    explicit SyncOutbox(LocalStore& store);
    ~SyncOutbox();
    SyncOutbox(const SyncOutbox&) = delete;
    SyncOutbox& operator=(const SyncOutbox&) = delete;

    static constexpr auto fileName = "sync_meta.db";
    static constexpr int schemaVersion = 2;
    static constexpr auto migrationKey = "outbox_v1";

    struct PendingKey {
        QString db;
        QString key;
        bool operator==(const PendingKey&) const = default;
    };

    // Inserts or replaces the pending row (db, key) with the update time its store row received.
    void markPending(const QString& db, const QString& key, const QString& updatedAt);
    // Every pending key, oldest update time first (text order).
    std::vector<PendingKey> pending();
    // The same with each key's update time. The keys one transaction wrote share its time, so one
    // local change is a run of equal times (two changes stamped in one millisecond, before the
    // server's time is known, read as one: they are only kept together).
    struct PendingMark {
        PendingKey key;
        QString time;
    };
    std::vector<PendingMark> pendingMarks();
    // The update time of the pending row (db, key), or nothing when the key is not pending.
    std::optional<QString> pendingTime(const QString& db, const QString& key);
    // The sync base of (db, key), or nothing, read on the base worker.
    QCoro::Task<std::optional<std::string>> baseAsync(QString db, QString key);
    // A base read started now and taken later (a pull reads a list's base while it checks the
    // pulled text). `takeBase` gives what `baseAsync` would give at the take: when anything else
    // went to the base worker since the start (a base written), it reads again. A read never
    // taken is let go on a worker.
    class BaseRead;
    std::shared_ptr<BaseRead> startBaseRead(QString db, QString key);
    QCoro::Task<SharedText> takeBase(std::shared_ptr<BaseRead> read);
    // The same, waiting for the worker (small keys and tests).
    std::optional<std::string> base(const QString& db, const QString& key);
    // Asks the base worker to store the base (not awaited).
    void setBase(const QString& db, const QString& key, SharedText data);
    void setBase(const QString& db, const QString& key, const std::string& data);
    // The digest (`digestOf`) of each key's base, by "db/key" (keys without a base are left out),
    // read on the base worker after every base write asked before it. The digest is kept beside
    // the base when it is written; a base without one (an earlier version's) gets it here, once.
    QCoro::Task<std::map<QString, QString>> baseDigestsAsync(std::vector<PendingKey> keys);
    // The SHA-256 of a text, in lower-case hex: how a push names the server text it was merged from.
    static QString digestOf(std::string_view text);
    static QString digestOf(const store::WholeText& text);
    // Forgets the key's base: its next merge takes every row of both sides.
    void clearBase(const QString& db, const QString& key);
    // Makes `data` the base, then removes the pending row; with `ifUpdatedAt` only when the row's
    // time is exactly that text (a newer write keeps its key pending).
    void markSynced(const QString& db, const QString& key, SharedText data,
                    const std::optional<QString>& ifUpdatedAt = std::nullopt);
    void markSynced(const QString& db, const QString& key, const std::string& data,
                    const std::optional<QString>& ifUpdatedAt = std::nullopt);
    // The same with a text as a push sends it (a list's rows, never joined for it).
    void markSynced(const QString& db, const QString& key, store::WholeText data,
                    const std::optional<QString>& ifUpdatedAt = std::nullopt);

    // A text this device pushed, as a pulled text is told to be that one: its stamp, its length
    // and, below `digestBelow` bytes, its digest (a big text with our very stamp and length is ours
    // unread). ServerSyncService::sentBack compares.
    struct OwnText {
        static constexpr std::size_t digestBelow = 1 << 20;
        qint64 stampMicros = 0;
        std::size_t size = 0;
        QString digest;  // digestOf(text) below `digestBelow` bytes; empty above
        bool operator==(const OwnText&) const = default;
    };
    // `markSynced` with `ifUpdatedAt` for a text of this device's own that the server took (`own`
    // tells it apart): the base is then remembered as ours, until another base is written for the key
    // (`setBase`, `markSynced`, `clearBase`, `clear`). The key's text here holds everything that text
    // holds, so a pull that brings it back brings nothing to merge.
    void markTaken(const QString& db, const QString& key, SharedText data, const QString& pushedAt, const OwnText& own);
    void markTaken(const QString& db, const QString& key, store::WholeText data, const QString& pushedAt, const OwnText& own);
    // The text of ours the key's base is (see `markTaken`), or nothing; kept in the file, so a
    // restart remembers it.
    std::optional<OwnText> ownBase(const QString& db, const QString& key);
    // Waits until every base write asked so far has ended (tests, and before the files go).
    void settleBases();
    // The time the one-time outbox migration ran, or nothing.
    std::optional<QString> meta();
    void setMeta(const QString& value);
    // Deletes every pending, base and meta row.
    void clear();

    PendingCount& pendingCount() { return pendingCount_; }
    // Counts the pending keys again (after a write that marked its key itself).
    void refreshCount();

private:
    // The open outbox of the store's present folder, or nothing (no folder yet, or a failed open).
    SQLite::Database* connection();
    void movePendingMarks(SQLite::Database& db);
    // The engine of a database whose file exists (it holds the marks), or nothing.
    store::ListStore* marksOf(const QString& name);
    // Runs `work` on the base worker with a connection of its own to the outbox's present file;
    // nothing when there is no file.
    template <typename Work>
    auto onBaseWorker(Work work);
    // Asks the base worker to store the base, remembered as ours when `own` says so.
    void writeBase(const QString& db, const QString& key, store::WholeText data, std::optional<OwnText> own);
    // Removes the pending row (with `ifUpdatedAt`, only at exactly that time) and recounts.
    void clearPendingMark(const QString& db, const QString& key, const std::optional<QString>& ifUpdatedAt);
    // Makes the table of own bases when the file lacks it, and reads it.
    void readOwnBases(SQLite::Database& db);

    LocalStore& store_;
    QString path_;                             // the file the connection below belongs to
    std::unique_ptr<SQLite::Database> db_;
    bool failed_ = false;                      // the open of `path_` failed; not retried
    PendingCount pendingCount_;
    std::unique_ptr<QThreadPool> baseWorker_;  // one thread: base reads and writes in order
    std::map<QString, OwnText> ownBases_;      // by "db/key": the file's base_own as asked so far
    std::uint64_t baseTurns_ = 0;              // calls handed to the base worker so far
};
