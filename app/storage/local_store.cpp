/*
 * Keeps one LocalDb per database name, created at first request, and gives them what they share:
 * the environment, the clock that dates their writes and the listeners told of writes, wipes and
 * texts set aside. A LocalDb refers back to its store, so it lives only as long as the store keeps
 * it. Stamps pass through one atomic last value, which keeps them increasing across threads once
 * the server offset is known. Write and set-aside listeners run synchronously, and an exception
 * from one is logged without stopping the next.
 */
#include "storage/local_store.h"

#include <algorithm>

#include "store/list_store.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/off_thread.h"

#include <QDir>
#include <QFileInfo>
#include <SQLiteCpp/SQLiteCpp.h>

#include <vector>

// Paths are gathered here and copied into the worker, which opens its own connections and touches
// no member of the store. Files that do not exist yet are skipped, and a failure on one file
// leaves the others to be prepared.
QCoro::Task<> LocalStore::prepareFilesAsync() {
    QStringList paths;
    for (const QString& name : {kavlo::books::mainDatabase(), kavlo::books::personalDatabase(), kavlo::books::institutionDatabase()}) {
        if (env_.supportDir.isEmpty()) break;
        const QString path = QDir(env_.supportDir).filePath(name + QStringLiteral(".db"));
        if (QFileInfo::exists(path)) paths << QDir::toNativeSeparators(path);
    }
    if (paths.isEmpty()) co_return;
    co_await offthread::run([paths] {
        for (const QString& path : paths) {
            try {
                SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE, 2000);
                if (!db.tableExists("kv_blobs")) continue;
                // Holding both columns, the index answers a query for keys and their times without
                // reading the large texts. Once it exists, the statement changes nothing.
                db.exec("CREATE INDEX IF NOT EXISTS kv_blobs_stamp ON kv_blobs (key, updated_at)");
            } catch (const std::exception& e) {
                qCWarning(kavloStore).noquote() << "preparing a book's file failed; it is opened as it is:" << e.what();
            }
        }
        return true;
    });
}

LocalStore::LocalStore(Environment env) : env_(std::move(env)), remoteChange_(std::make_unique<RemoteChange>()) {}

LocalStore::~LocalStore() = default;

// The databases go before the environment they read through this store is replaced. Every LocalDb
// reference taken earlier dangles afterwards; listeners and the last stamp stay.
void LocalStore::setUp(Environment env) {
    main_.reset();
    dbs_.clear();
    mapBases_.clear();
    env_ = std::move(env);
}

LocalDb& LocalStore::mainDb() {
    if (!main_) main_.reset(new LocalDb(*this, kavlo::books::mainDatabase()));
    return *main_;
}

// The main database lives in main_, not in dbs_; asking named() for it would create a second
// LocalDb on the same file.
LocalDb& LocalStore::byName(const QString& name) {
    return name == kavlo::books::mainDatabase() ? mainDb() : named(name);
}

LocalDb& LocalStore::named(const QString& name) {
    auto& slot = dbs_[name];
    // The constructor is private to LocalDb and its friend LocalStore, so make_unique could not
    // call it.
    if (!slot) slot.reset(new LocalDb(*this, name));
    return *slot;
}

void LocalStore::wipeAllDatabases() {
    // Copied: a listener may remove itself.
    std::vector<WipeListener> listeners;
    for (const auto& [id, listener] : wipeListeners_) listeners.push_back(listener);
    // Listeners run while the books still hold their data.
    for (const WipeListener& listener : listeners) listener();
    mainDb().wipeAll();
    named(kavlo::books::personalDatabase()).wipeAll();
    named(kavlo::books::institutionDatabase()).wipeAll();
    // Last: the lot cache is rebuilt from the books, so it goes once they are empty.
    if (env_.afterWipe) env_.afterWipe();
}

bool LocalStore::hasAnyData() {
    for (const QString& name :
         {kavlo::books::mainDatabase(), kavlo::books::personalDatabase(), kavlo::books::institutionDatabase()}) {
        LocalDb& db = byName(name);
        // Empty texts, lists and maps do not count as data. Opening creates a file that is
        // missing.
        SQLite::Statement q(db.open(), "SELECT 1 FROM kv_blobs WHERE data NOT IN ('', '[]', '{}') LIMIT 1");
        if (q.executeStep()) return true;
        // Keys whose saves are still in the journal.
        SQLite::Statement j(db.open(), "SELECT key FROM kv_list_state WHERE version <> compacted");
        while (j.executeStep()) {
            const auto text = db.getString(QString::fromStdString(j.getColumn(0).getString()));
            if (text && *text != "" && *text != "[]" && *text != "{}") return true;
        }
    }
    return false;
}

timetext::Instant LocalStore::now() const {
    if (env_.clock) return env_.clock->now();
    const SystemClock system;
    return system.now();
}

timetext::Instant LocalStore::stampNow() const { return stampAfter(timetext::Instant{0}); }

timetext::Instant LocalStore::stampAfter(timetext::Instant than) const {
    // Stamps are written with milliseconds: the next one is at least a millisecond later.
    if (!offsetKnown_) {
        const timetext::Instant n = now();
        return n.microsSinceEpoch > than.microsSinceEpoch ? n : timetext::Instant{than.microsSinceEpoch + 1000};
    }
    // Server time is the device clock plus the offset, in microseconds, and never less than 1 ms
    // after `than`.
    const qint64 wanted = std::max(now().microsSinceEpoch + serverOffset_, than.microsSinceEpoch + 1000);
    qint64 last = lastStamp_.load();
    // A stamp beyond the server's time plus the margin a pull accepts was never right (the clock ran
    // far ahead, then came back): later stamps do not follow it, or every text of this device would
    // be dated in that future and refused.
    constexpr qint64 kFarAhead = 2LL * 60 * 1000 * 1000;
    // A failed exchange reloads `last`, so the test is made again on what another thread stored.
    while (last > wanted + kFarAhead && !lastStamp_.compare_exchange_weak(last, wanted - 1000)) {
    }
    if (last > wanted + kFarAhead) last = wanted - 1000;
    // With wanted 5000000 and last 5000400 the stamp is 5001400. If another thread stores its
    // stamp first, the next one is computed from that.
    qint64 next = std::max(wanted, last + 1000);
    while (!lastStamp_.compare_exchange_weak(last, next)) next = std::max(wanted, last + 1000);
    return timetext::Instant{next};
}

int LocalStore::addWriteListener(WriteListener listener) {
    const int id = nextListener_++;
    writeListeners_.emplace(id, std::move(listener));
    return id;
}

int LocalStore::addWipeListener(WipeListener listener) {
    const int id = nextListener_++;
    wipeListeners_.emplace(id, std::move(listener));
    return id;
}

int LocalStore::addSetAsideListener(SetAsideListener listener) {
    const int id = nextListener_++;
    setAsideListeners_.emplace(id, std::move(listener));
    return id;
}

// All three kinds draw ids from one counter, so an id matches at most one map and the other
// erasures do nothing.
void LocalStore::removeListener(int id) {
    writeListeners_.erase(id);
    wipeListeners_.erase(id);
    setAsideListeners_.erase(id);
}

void LocalStore::setAsidePulled(const QString& db, const QString& key, const std::string& text) {
    LocalDb& target = byName(db);
    // Listeners are told only when setAside answers true.
    if (target.lists().setAside(key, text, QStringLiteral("pull"), timetext::localIso(now())))
        announceSetAside(SetAsideText{db, key, QStringLiteral("pull")});
}

void LocalStore::announceSetAside(const SetAsideText& text) {
    for (const auto& [id, listener] : setAsideListeners_) {
        try {
            listener(text);
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "a listener of a text kept aside failed:" << e.what();
        }
    }
}

void LocalStore::announce(const LocalWrite& write) {
    for (const auto& [id, listener] : writeListeners_) {
        // The listeners never fail the write: the row is stored whatever they do with it.
        try {
            listener(write);
        } catch (const std::exception& e) {
            qCWarning(kavloSync).noquote() << "a listener of a local write failed:" << e.what();
        }
    }
}
