#pragma once
// One device's local books: its environment (support folder, documents folder, preferences,
// clock) and its three databases ("kavlo", "institution", "personal"), each a LocalDb made on
// first use. The start-up makes one for the program and the application context owns it; tests
// make one per device they play.
//
// The store announces every local write (database, key, row time) to its write listeners,
// once the row is written; it knows nothing of who listens (the sync client marks the outbox and
// starts the push). Writes from the server are not local writes: they raise the remote-change
// signal instead. A listener's failure never fails the write.

#include "books/storage_keys.h"
#include "storage/local_db.h"
#include "storage/remote_change.h"
#include "store/row_log.h"
#include "utils/time_text.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <atomic>
#include <map>
#include <memory>
#include <string>

// A key written on this device, as the store announces it once the write is committed with the
// key's to-push mark; valid during the call only. The text is read from the store when it is
// needed (a big list's text is not built for every save).
struct LocalWrite {
    const QString& db;
    const QString& key;
    const QString& updatedAt;
};

// A text no reader understood, kept aside in its database's table of unreadable texts (see
// store::ListStore::setAside): "pull" when a pulled text did not fit its key (the local text
// stayed), "stored" when the stored text could not be read (the key now reads as empty).
struct SetAsideText {
    const QString& db;
    const QString& key;
    const QString& source;
};

class LocalStore {
public:
    using Environment = LocalDb::Environment;
    using WriteListener = std::function<void(const LocalWrite&)>;
    using WipeListener = std::function<void()>;
    using SetAsideListener = std::function<void(const SetAsideText&)>;

    explicit LocalStore(Environment env = {});
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // Sets the environment and forgets every database object made so far (their files close).
    // References from mainDb(), named() and byName() made before become invalid.
    void setUp(Environment env);
    const Environment& environment() const { return env_; }
    // Made on a worker before any database of the folder is opened here: the index of the texts'
    // times that the store reads (a book an earlier version wrote lacks it; making it reads every
    // text once, 0.1-0.2 s for a busy shop, which held the window when the store opened the file).
    // Files that do not exist are left alone; a file that fails is left to the store's own opening.
    QCoro::Task<> prepareFilesAsync();

    // The main database ("kavlo"); not entered in the registry of named() objects.
    LocalDb& mainDb();
    // The object for a database name, made on first request; pass "institution" or "personal"
    // (named("kavlo") would be a second object for the main file).
    LocalDb& named(const QString& name);
    // mainDb() for "kavlo", named() for any other name: how callers choose a database by name.
    LocalDb& byName(const QString& name);
    // The database a storage key lives in.
    LocalDb& of(const kavlo::books::StorageKey& key) { return byName(key.databaseName()); }

    // The wipe listeners first (the outbox), then the main, "personal" and "institution"
    // databases, then the environment's afterWipe (the stock state's lots).
    void wipeAllDatabases();
    // A row holding something other than "", "[]" or "{}" in any of the three databases.
    bool hasAnyData();

    // Raised for every key written from the server.
    RemoteChange& remoteChange() { return *remoteChange_; }

    // What every committed write of a list did to its rows, whoever wrote (store/row_log.h); the
    // databases' engines note in it, each under its database's name.
    store::RowLog& rowLog() { return *rowLog_; }
    const std::shared_ptr<store::RowLog>& sharedRowLog() const { return rowLog_; }

    // The current time as the store writes it (the environment's clock, else the system's).
    timetext::Instant now() const;
    // The time texts are stamped with ("updated_at"): the server's time as this device knows it,
    // its clock corrected by the offset the sync server's answers gave, so devices whose clocks
    // differ still order each other's writes as the server saw them. now() until an answer came.
    // Once an offset is known, never earlier than a stamp given before, so a device's writes keep
    // their order when the offset is measured again.
    timetext::Instant stampNow() const;
    // A stamp later than `than` too (a merged text must stay newer than the server's copy), and
    // every later stamp after it.
    timetext::Instant stampAfter(timetext::Instant than) const;
    // Server time minus this device's clock, in microseconds (set by the sync client).
    void setServerOffset(qint64 micros) {
        serverOffset_ = micros;
        offsetKnown_ = true;
    }
    qint64 serverOffset() const { return serverOffset_; }
    bool serverOffsetKnown() const { return offsetKnown_; }
    // This device's clock corrected by that offset (no stamp is given).
    timetext::Instant serverNow() const { return timetext::Instant{now().microsSinceEpoch + serverOffset_}; }

    // Listeners are called in the order they were added; the id removes one.
    int addWriteListener(WriteListener listener);
    int addWipeListener(WipeListener listener);
    // Told once for each text newly kept aside, after it was kept.
    int addSetAsideListener(SetAsideListener listener);
    // Keeps a pulled text that does not fit its key aside and tells the listeners when it is new.
    void setAsidePulled(const QString& db, const QString& key, const std::string& text);
    void removeListener(int id);

private:
    friend class LocalDb;
    // Tells every write listener; a failing listener is logged and the others still run.
    void announce(const LocalWrite& write);
    void announceSetAside(const SetAsideText& text);
    std::map<QString, std::string>& mapBases() { return mapBases_; }

    Environment env_;
    qint64 serverOffset_ = 0;
    bool offsetKnown_ = false;
    mutable std::atomic<qint64> lastStamp_{0};
    std::unique_ptr<LocalDb> main_;
    std::map<QString, std::unique_ptr<LocalDb>> dbs_;
    // Registry name ("db/key") -> text of the last loadMap, saveMap or saveMapLocalOnly.
    std::map<QString, std::string> mapBases_;
    std::unique_ptr<RemoteChange> remoteChange_;
    std::shared_ptr<store::RowLog> rowLog_ = std::make_shared<store::RowLog>();
    int nextListener_ = 1;
    std::map<int, WriteListener> writeListeners_;
    std::map<int, WipeListener> wipeListeners_;
    std::map<int, SetAsideListener> setAsideListeners_;
};
