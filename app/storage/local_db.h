#pragma once
// One database of the local books: an SQLite file ("kavlo", "institution" or "personal" + ".db")
// in the support folder of its LocalStore; the main file also keeps the local notifications. Every
// subsystem reads and writes business data only through a LocalDb, which it gets from the
// device's LocalStore.
//
// The texts under their storage keys are kept by the store engine (store::ListStore, `lists()`):
// kv_blobs holds each key's whole text as of its last compaction and a journal the rows saved
// since, so a save of a list writes only its changed rows, and the key's to-push mark is written
// in the same transaction. Every read here sees the journal applied. Big lists are best read
// and saved through `lists()` directly (rows parsed on access, loads on a worker).
//
// Calls are synchronous (local SQLite on the one UI thread). Errors that reach the caller are
// thrown: StoreError (cannot open, stored text unreadable where a save needs it), StateError
// (a save refused by the data), SQLite::Exception (any other SQLite failure). Callers catch them.

#include "storage/record_list.h"
#include "storage/remote_change.h"
#include "store/list_store.h"
#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}
namespace store {
class ListStore;
}
class Clock;
class LocalStore;
class Preferences;
struct AppContext;

class LocalDb {
public:
    // Where the store lives and what it reads; set once at start-up (tests per device).
    struct Environment {
        QString supportDir;    // the database files
        QString documentsDir;  // local copies of synced images
        Preferences* preferences = nullptr;
        const Clock* clock = nullptr;  // the system clock when not given
        // Called at the end of wipeAllDatabases: the context's stock state forgets its lots.
        std::function<void()> afterWipe;

        static Environment of(const AppContext& context, const Clock* clock = nullptr);
    };

    // Lists by storage key, as handed to the validator of saveListsAtomically.
    using ListsByKey = std::map<QString, std::vector<Json>>;
    using Validator = std::function<void(const ListsByKey& before, const ListsByKey& after)>;

    // The file's user_version: 3 for the books' own tables, 4 once the engine's tables are in, 5
    // with the table of unreadable texts.
    static constexpr int kSchemaVersion = 5;
    static constexpr int kNotificationLimit = 300;
    // Journal entries of a key after which a save starts folding them into its whole text.
    static constexpr int kCompactAfter = 200;

    // The store this database belongs to (its environment, clock and listeners).
    LocalStore& store() const { return store_; }
    const QString& name() const { return name_; }
    QString filePath() const;

    // Opens the file at its first use (creating or upgrading it to the schema version). A failed
    // open throws StoreError and the next call tries again.
    SQLite::Database& open();
    // The engine keeping this file's texts (opens the file).
    store::ListStore& lists();

    // ---- Start-up and whole databases --------------------------------------------------------
    // Opens the main database and moves the legacy preference keys into it, once.
    void initAndMigrate();
    // Deletes every stored text with its journal and mark and, in the main database, every
    // notification.
    void wipeAll();
    // Storage key -> stored text, in table order.
    std::vector<std::pair<QString, std::string>> exportAll();
    // {"key", "data", "updated_at"} per row.
    std::vector<Json> exportAllWithTimestamps();

    // ---- Notifications (main database only) --------------------------------------------------
    void saveNotification(const QString& title, const QString& body, const QString& category = QStringLiteral("general"));
    struct NewNotification {
        QString title;
        QString body;
        QString category;
    };
    // Every one in one transaction (one sync to disk however many a pass found), then the trim.
    void saveNotifications(const std::vector<NewNotification>& notifications);
    int unreadNotificationCount();
    void markAllNotificationsRead(const QString& category);
    // The module's rows and the "general" rows, newest first, at most 200.
    std::vector<Json> loadNotifications(const QString& category);
    void clearAllNotifications(const QString& category);

    // ---- Blobs -------------------------------------------------------------------------------
    // The key's text as readers see it: a list's rows without the store engine's bookkeeping
    // (store/row_sync.h). The sync reads and pushes the engine's own text (`lists().text`).
    std::optional<std::string> getString(const QString& key);
    // The same read on workers (a text of megabytes, the institution's lots, read after a save
    // while the window goes on).
    QCoro::Task<std::optional<std::string>> getStringAsync(QString key);
    std::optional<QString> getUpdatedAt(const QString& key);
    // Local write: the row with the current time, then the store announces it.
    void setString(const QString& key, const std::string& text);
    // Write from the server with its time text: not announced as a local write; raises the store's
    // remote-change signal.
    void setStringFromServer(const QString& key, const std::string& text, const QString& updatedAt);
    // True when nothing was stored under the key since `list` was read or last saved (re-reading
    // it would parse the same rows again).
    bool unchangedSinceRead(const QString& key, const RecordList& list);
    // Deletes the key's text (the server keeps its copy; a pending mark is dropped by the flush).
    void remove(const QString& key);

    // A stored list of objects carries its text as base; a missing or empty row gives an empty
    // list with base "[]"; any other text gives an empty list without base. A stored text that
    // cannot be read is kept aside (the table of unreadable texts) and the key emptied, so the
    // book stays usable and nothing is lost.
    RecordList loadList(const QString& key);
    // True while the key reads as empty only because its stored text could not be read: that text
    // is kept aside (and not yet exported) and nothing was stored under the key since, neither a
    // save nor the server's copy. A book whose every row matters (the staff accounts) refuses to
    // be written from scratch meanwhile.
    bool emptiedUnreadable(const QString& key);
    // The same, with the text read, split and parsed on workers, so a big list never holds the
    // calling thread; an unreadable text is kept aside as loadList does. (loadList's rows are parsed
    // when first reached: see TrackedRows.)
    QCoro::Task<RecordList> loadListAsync(QString key);
    // A list read again on workers (a pull or another writer changed it) keeps the records the
    // list kept so far holds parsed for rows still untouched and still stored: they are moved over.
    struct KeptRows {
        store::ImagePtr image;      // the text the kept rows were read from
        std::vector<char> usable;   // per row of `image`: a kept row still equal to it, parsed
    };
    struct ReadAgain {
        RecordList list;                    // every row not parsed yet
        std::vector<std::int64_t> fromKept;  // per row, the row of the kept image it equals, or -1
        store::ImagePtr keptImage;
    };
    static KeptRows keptRowsOf(const RecordList& kept);
    // `parseAll`: the rows are parsed on the workers too (but those `kept` holds parsed); otherwise
    // each is parsed when first reached.
    QCoro::Task<ReadAgain> readListAgainAsync(QString key, KeptRows kept, bool parseAll = true);
    // Moves into `read`'s rows the records `kept` (left empty) holds parsed for the same texts, on
    // the calling thread; a row of `kept` touched since keptRowsOf is not taken.
    static RecordList finishReadAgain(ReadAgain&& read, RecordList& kept);
    // Merges with what was stored since the list was loaded, writes, re-bases the list. A stored
    // text that cannot be read is kept aside first, then the list is written whole.
    void saveList(const QString& key, RecordList& list);
    TextMap loadMap(const QString& key);
    void saveMap(const QString& key, TextMap& map);
    // saveMap's write as a step of a transaction (a BooksChange writes its maps so): the step
    // merges `map` with what the transaction sees stored, as saveMap merges it, into `written`;
    // mapWritten then gives `map` the merged entries and the written text as its base. A stored
    // text that is no map is kept aside here (or the save refused), as saveMap does. The step
    // touches nothing shared: it may run on a worker.
    store::ListStore::TextStep mapStep(const QString& key, const TextMap& map, std::shared_ptr<TextMap> written);
    void mapWritten(const QString& key, TextMap& map, const TextMap& written);
    // A device-local detail inside a synced map: keeps the row's time, announces nothing.
    void saveMapLocalOnly(const QString& key, TextMap& map);
    // Makes the list's present contents its base (after refilling a shared list from storage).
    static void markSynced(RecordList& list);

    // Saves several lists in one transaction with a conflict check and an optional validator.
    // Throws StateError("Record changed on another device"), the validator's error, StoreError
    // or SQLite::Exception; then nothing was written and the lists are as they were.
    // `validationFields`, when given, are the only members of each row the validator reads.
    // `texts` are whole texts (counters, maps) written in the same transaction, each from the text the
    // transaction sees (store::ListStore::TextStep); written ones are announced with the lists.
    void saveListsAtomically(const std::vector<std::pair<QString, RecordList*>>& lists, const Validator& validate = {},
                             const QStringList& validationKeys = {}, const std::vector<std::string>& validationFields = {},
                             const std::vector<store::ListStore::TextStep>& texts = {});

    // The same write with everything but its announcement on a worker (encoding the rows, the
    // transaction, re-basing the lists): the lists, the validator and the text steps are the
    // worker's alone until it is done (nothing else reads or edits the lists meanwhile, the
    // functions touch nothing shared). Answers the keys written, which the caller announces with
    // announceWritten on this thread. An unreadable stored text is kept aside and the write made
    // again here, as saveListsAtomically does.
    QCoro::Task<QStringList> saveListsAtomicallyOnWorker(std::vector<std::pair<QString, RecordList*>> lists,
                                                         Validator validate = {}, QStringList validationKeys = {},
                                                         std::vector<std::string> validationFields = {},
                                                         std::vector<store::ListStore::TextStep> texts = {});
    // The same write for lists the caller keeps and edits in place on this thread (a repository's
    // own list): their stored forms are made here, only the transaction (and the wait for the disk)
    // runs on a worker, and each list is re-based here afterwards. A list edited while the worker
    // wrote keeps the base it had (its next save merges with what this one stored) and is named in
    // `leftOnOldBase`; a list whose rows are not tracked against its base, or that has none, gives
    // no way to see such an edit, so then everything is written on this thread as
    // saveListsAtomically does. Nothing is announced: the caller announces `written`.
    struct HeldListsWritten {
        QStringList written;
        std::vector<bool> leftOnOldBase;  // by the lists' order
    };
    QCoro::Task<HeldListsWritten> saveListsAtomicallyAsync(std::vector<std::pair<QString, RecordList*>> lists,
                                                           Validator validate = {}, QStringList validationKeys = {},
                                                           std::vector<std::string> validationFields = {},
                                                           std::vector<store::ListStore::TextStep> texts = {});
    // Announces keys written by saveListsAtomicallyOnWorker, as a write on this thread does.
    void announceWritten(const QStringList& keys);

    // The number as a double prints (12 is stored as "12.0"); 0.0 when absent or unreadable.
    void saveDouble(const QString& key, double value);
    double loadDouble(const QString& key);

    // The current time as the store writes it.
    timetext::Instant now() const;

    ~LocalDb();
    LocalDb(const LocalDb&) = delete;
    LocalDb& operator=(const LocalDb&) = delete;

private:
    static TrackedRows rowsOf(const store::StoredList& stored);
    friend class LocalStore;
    LocalDb(LocalStore& store, QString name);

    void createSchema(SQLite::Database& db);
    void upgradeSchema(SQLite::Database& db, int from);
    void announce(const QString& key);
    // Keeps the key's unreadable stored text aside and empties the key; tells the store's
    // listeners when the text is new there. True when the key was emptied.
    bool setAsideStored(const QString& key);
    // `conflicts` false: one list, merged with what was stored meanwhile (mine wins conflicts).
    void writeLists(const std::vector<std::pair<QString, RecordList*>>& lists, const Validator& validate,
                    const QStringList& validationKeys, const std::vector<std::string>& validationFields, bool conflicts,
                    const std::vector<store::ListStore::TextStep>& texts = {});
    // Announces nothing: the keys written.
    QStringList writeListsQuietly(const std::vector<std::pair<QString, RecordList*>>& lists, const Validator& validate,
                                  const QStringList& validationKeys, const std::vector<std::string>& validationFields,
                                  bool conflicts, const std::vector<store::ListStore::TextStep>& texts);
    static std::vector<store::StoredList> storedForms(const std::vector<std::pair<QString, RecordList*>>& lists);
    // A tracked list as a worker makes its stored form from it: taken on the list's own thread
    // (its marks, and copies of the rows no mark vouches for, a handful after a sale), so the
    // walk over every row happens on the worker.
    struct FormSource {
        QString key;
        store::ImagePtr base;
        std::int64_t version = 0;
        std::vector<std::int64_t> known;
        std::vector<std::pair<std::size_t, Json>> rows;
        static FormSource of(const QString& key, const RecordList& list, const std::vector<std::int64_t>& known);
        // The form storedForms makes of the list as it was taken.
        store::StoredList storedForm() const;
    };
    static void rebaseWritten(const std::vector<std::pair<QString, RecordList*>>& lists,
                              const std::vector<store::StoredList>& stored);
    static void rebaseWritten(RecordList& list, const store::StoredList& stored);
    QString registryName(const QString& key) const { return name_ + u'/' + key; }

    LocalStore& store_;
    QString name_;
    std::unique_ptr<SQLite::Database> db_;
    std::unique_ptr<store::ListStore> lists_;
    // False once this object is gone: a load awaited on workers checks it before touching this.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
