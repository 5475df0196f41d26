#pragma once
// The store engine: lists of records kept in one SQLite file so that the cost of a save follows
// the rows that changed, not the size of the list.
//
// What callers get (one ListStore per database file, made and used on one thread, the UI thread):
// - load(key) / loadAsync(key): a StoredList of the key's rows. Big lists load on a worker
//   thread (loadAsync) so the UI thread never waits for the text to be read and split.
// - StoredList: rows are kept as their stored JSON texts and parsed on access (row(i)); edit(i)
//   hands out the parsed record for changing and counts the row as changed, so no change made
//   through it can be missed; append/insert/erase change the order.
// - save(list): writes only the changed rows and removals, with the key's pending (to-push)
//   mark, in one small durable transaction (WAL, synchronous=FULL). When another writer stored
//   the key since the list was loaded or last saved, the list is first merged three ways with
//   that (mine wins every true conflict). The list is re-based only after the write succeeded.
//   A stored text or journal entry that cannot be read is reported (StoreError), never
//   overwritten: a list built by the caller is refused over an unreadable stored text too.
// - saveAll(lists, validator, validationKeys): several lists in one transaction; a row changed
//   here that another writer changed differently since loading throws StateError("Record changed
//   on another device"); when the save changes a list of the validation keys, the validator sees
//   those keys' rows before and after and may throw; on any error nothing is written and the lists
//   are as they were.
// - mergePulled(key, base, pulled): three-way merge of the stored list (mine) with a text pulled
//   from the server (theirs) over the last synced text (base), on a worker; the result is stored
//   like a save. A local save of the same key while it runs is never lost: the merge is redone
//   over it before it is written.
// - textForPush(key): the whole text of the key for the server, built on a worker; the key is
//   compacted on the way, so kv_blobs holds that text too.
// - compact(key): on a worker, rebuilds the key's whole text into kv_blobs and drops its journal.
// - pending() / clearPending(key, updatedAt): the keys whose changes the server has not got yet.
// - noteRowsIn(log): every committed write told to a row log (store/row_log.h) with the rows it
//   took out and put in, so a reader follows a list's changes without reading the list again.
//
// Storage in the file: kv_blobs(key, data, updated_at) keeps the key's whole text as of its last
// compaction (what the backup export reads); kv_journal holds every save since as a plan (which
// old rows, in which order) plus the texts of the changed rows; kv_list_state has each key's
// version (its last journal entry) and what kv_blobs holds; kv_pending the keys to push;
// kv_unreadable the texts that could not be read (pulled or stored), kept for the user. Every
// read applies the journal. Errors reach the caller as StoreError, StateError or the validator's
// error; a failed worker's error is thrown to the coroutine that awaits it.

#include "store/stored_list.h"
#include "store/whole_text.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace store {

struct StoreCore;
struct ScannedRows;
class RowLog;

class ListStore {
public:
    using ListsByKey = std::map<QString, std::vector<Json>>;
    using Validator = std::function<void(const ListsByKey& before, const ListsByKey& after)>;
    // The time text a save stores as the key's updated_at.
    using Now = std::function<QString()>;

    static constexpr int kSchemaVersion = 5;

    // Opens (creating or upgrading from version 3) the file; throws StoreError.
    explicit ListStore(const QString& filePath, Now now = {});
    ~ListStore();
    ListStore(const ListStore&) = delete;
    ListStore& operator=(const ListStore&) = delete;

    StoredList load(const QString& key);
    QCoro::Task<StoredList> loadAsync(QString key);

    void save(StoredList& list);
    // `validationFields`, when given, are the only members of each row the validator reads: its
    // rows hold just those (a check of names need not parse every customer's account).
    // A whole text written in the same transaction as the lists (a counter, a map): `next` is given
    // the key's text as it is inside the transaction and answers the text to store (marked to
    // push), or nothing to leave the key alone. Whatever it throws ends the transaction.
    struct TextStep {
        QString key;
        std::function<std::optional<std::string>(const std::optional<std::string>& current)> next;
    };
    void saveAll(const std::vector<StoredList*>& lists, const Validator& validate = {},
                 const QStringList& validationKeys = {}, const std::vector<std::string>& validationFields = {},
                 const std::vector<TextStep>& texts = {});
    // The keys of the text steps the last saveAll wrote.
    const std::vector<QString>& textsWritten() const { return textsWritten_; }
    // saveAll for a worker thread: the same transaction, checks and re-basing, on a connection of
    // the worker's own, the engine's lock held while it writes (the owner thread's calls wait for
    // it). The lists are the caller's alone meanwhile. The function holds the engine's state, so it
    // may outlive this object (a book closed while the worker writes); it answers the keys of the
    // text steps written.
    using WorkerSave = std::function<std::vector<QString>(const std::vector<StoredList*>& lists, const Validator& validate,
                                                          const QStringList& validationKeys,
                                                          const std::vector<std::string>& validationFields,
                                                          const std::vector<TextStep>& texts)>;
    WorkerSave saveAllOnWorker() const;

    struct MergeOutcome {
        bool written = false;  // the stored list changed
        bool pending = false;  // the result differs from the pulled text: it needs a push
        std::size_t rows = 0;
    };
    // The times the merge writes as the key's time: `ifPending` when the result differs from the
    // pulled text (it needs a push, and must stay newer than the server's copy), `ifSame` when it
    // is the pulled text (the server's time). Without them: now.
    struct MergeStamps {
        QString ifPending;
        QString ifSame;
    };
    // base: the text both sides last agreed on (nothing: no base, every row counts as added).
    QCoro::Task<MergeOutcome> mergePulled(QString key, std::optional<std::string> base, std::string pulled,
                                          std::optional<MergeStamps> stamps = std::nullopt);
    // The same over texts the caller shares (a pulled 150 MB list is not copied; null base: none).
    // `pulledRows`, when given, is the pulled text already split (scanRows's rows of it, views into
    // `pulled`, as the pull's check of the text made them): the merge takes them instead of
    // splitting the text again. `storedIsBase`: the key has no local change, so its stored rows are
    // the last text exchanged with the server and serve as the base (`base` is not read).
    //
    // Rows carrying the engine's bookkeeping merge by what each side has seen (store/row_sync.h,
    // SeenRules): a row this device made or changed is never dropped unless the pulled text has seen
    // that change, or a tombstone beside the list covers it; rows both changed concurrently merge
    // field by field and take this replica's next version. The result differs from the pulled text
    // (`pending`) whenever it holds something the server's text lacks, and the key is then marked
    // to push, even when the stored rows themselves did not change. A capped log keeps its newest
    // rows; a list of tombstones (`<key>~gone`) merges as the union of both.
    QCoro::Task<MergeOutcome> mergePulled(QString key, std::shared_ptr<const std::string> base,
                                          std::shared_ptr<const std::string> pulled,
                                          std::optional<MergeStamps> stamps = std::nullopt,
                                          std::shared_ptr<ScannedRows> pulledRows = nullptr, bool storedIsBase = false);
    // The rows the store holds for the key in memory now (the last read or written image, of any
    // version), without reading the file; null when it holds none. A hint of what a pulled text of
    // the key holds, never its current rows.
    ImagePtr rowsInMemory(const QString& key);

    struct PushText {
        std::string text;
        QString updatedAt;
    };
    QCoro::Task<PushText> textForPush(QString key);

    // True when the journal was folded into kv_blobs (false: nothing to do, or the key changed
    // meanwhile; a later call does it).
    QCoro::Task<bool> compact(QString key);

    struct Pending {
        QString key;
        QString updatedAt;
    };
    std::vector<Pending> pending();
    // Drops the mark when the key was not saved again after updatedAt's save.
    void clearPending(const QString& key, const QString& updatedAt);

    std::optional<QString> updatedAt(const QString& key);
    // The key's version (its last write), or nothing for a key the journal never wrote; a list
    // loaded at the same version holds what is stored.
    std::optional<std::int64_t> version(const QString& key);
    // The first bytes of the key's text, enough to tell what kind of text it is (a list that only
    // has a journal so far starts with "[", "[{" when the journal wrote records, as does an empty
    // stored list whose journal did), without building the text; nothing when the key holds none.
    std::optional<std::string> textStart(const QString& key);

    // ---- Whole texts (any key: lists, maps of texts, numbers) ----------------------------------
    // The key's whole text now (the journal applied), or nothing when the key holds none.
    std::optional<std::string> text(const QString& key);
    // The same on a worker, with the key's time (the journal is not folded into the stored text
    // on the way: folding writes the whole text again).
    QCoro::Task<std::optional<PushText>> textAsync(QString key);
    // The same text, as a push sends it: a key with a journal hands its rows (the image they were
    // read as), never joined into one string; a text as stored is that text.
    struct PushWhole {
        WholeText text;
        QString updatedAt;
    };
    QCoro::Task<std::optional<PushWhole>> wholeTextAsync(QString key);
    // Replaces the key's whole text (its journal dropped) with `updatedAt` as its time; `markPending`
    // marks it to push in the same transaction, otherwise its mark stays as it is.
    void putText(const QString& key, const std::string& text, const QString& updatedAt, bool markPending);
    // On a worker: replaces the key's whole text (as putText without a mark) unless the key is
    // marked to push, checked in the write's own transaction, so a local save made while the text
    // was on its way is never overwritten. True when it was written.
    QCoro::Task<bool> putTextIfNotPending(QString key, std::shared_ptr<const std::string> text, QString updatedAt);
    // A pulled whole text (a counter, a map: anything but a list of records) merged with the key's
    // text in one transaction: `merge` is given the key's text as stored inside it (nothing when
    // the key holds none) and answers the text the key is to hold, with its time. A local write
    // committed at any moment before is merged, never written over: a text read outside the
    // write's transaction misses a sale committed in between on a worker, and its serial counter
    // went back (the next sale took the same serial). When the answer is the pulled text the key's
    // mark is cleared, and the key is written unless it holds that text already; otherwise it is
    // written and marked to push at the time given. `merge` runs under the engine's lock and must
    // not call the store; whatever it throws ends the transaction and writes nothing.
    struct TextMerge {
        std::string text;
        QString updatedAt;
    };
    MergeOutcome mergeText(const QString& key, const std::string& pulled,
                           const std::function<TextMerge(const std::optional<std::string>& stored)>& merge);
    // Deletes the key's text and journal; its mark stays, so the sync learns the text is gone.
    void remove(const QString& key);
    // Deletes every key's text, journal and mark.
    void wipe();
    // Every key holding a text, with its text and time, in key order.
    struct Entry {
        QString key;
        std::string text;
        QString updatedAt;
    };
    std::vector<Entry> exportAll();

    // ---- Marks of keys to push ------------------------------------------------------------------
    std::optional<QString> pendingTime(const QString& key);
    void markPending(const QString& key, const QString& updatedAt);
    // Drops the mark whatever its time.
    void clearPending(const QString& key);
    // Journal entries not yet folded into kv_blobs (compaction policy, tests).
    int journalLength(const QString& key);

    // ---- What each write did to the rows (store/row_log.h) ---------------------------------------
    // From here on every committed write of a key is noted in `log` under the database name `db`:
    // a journal entry with the rows it took out and put in, a text written whole as such. Every key
    // is noted as written whole now (the file may not be the one the log heard of before).
    void noteRowsIn(std::shared_ptr<RowLog> log, std::string db);

    // ---- Texts that could not be read ----------------------------------------------------------
    // Kept until the user exports them (the backup export carries them) or clears them, so a text
    // no reader understands is never lost. `source` says where it came from ("pull", "stored").
    struct Unreadable {
        std::int64_t id = 0;  // in the order they were kept
        QString key;
        QString at;
        QString source;
        std::string text;
    };
    // Keeps `text` under the key; the same text of the same key is kept once. True when it was new.
    bool setAside(const QString& key, const std::string& text, const QString& source, const QString& at);
    // Keeps the key's stored text and every journal entry of it aside as they lie in the file, then
    // deletes the key's text, journal and mark, in one transaction: the key reads as empty from
    // here on and its next save writes. True when something new was kept.
    bool setAsideAndReset(const QString& key, const QString& at);
    std::vector<Unreadable> unreadable();
    // Drops the texts kept up to `throughId` (those an export just wrote out).
    void clearUnreadable(std::int64_t throughId);

private:
    static std::vector<QString> writeOn(StoreCore& core, SQLite::Database& db, const std::vector<StoredList*>& lists,
                                        const Validator& validate, const QStringList& validationKeys,
                                        const std::vector<std::string>& validationFields, bool conflicts,
                                        const std::vector<TextStep>& texts);
    void write(const std::vector<StoredList*>& lists, const Validator& validate, const QStringList& validationKeys,
               const std::vector<std::string>& validationFields, bool conflicts, const std::vector<TextStep>& texts = {});

    std::shared_ptr<StoreCore> core_;
    std::vector<QString> textsWritten_;
};

}  // namespace store
