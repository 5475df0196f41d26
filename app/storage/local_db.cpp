#include "storage/local_db.h"

#include "store/row_sync.h"

#include "utils/off_thread.h"

#include "books/storage_keys.h"
#include "platform/preferences.h"
#include "storage/blob_decode.h"
#include "storage/blob_merge.h"
#include "storage/local_store.h"
#include "storage/stock_slot.h"
#include "store/store_error.h"
#include "store/list_store.h"
#include "utils/clock.h"
#include "utils/json_read.h"
#include "utils/freed_memory.h"
#include "utils/log.h"
#include "utils/off_thread.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QLocale>
#include <QRegularExpression>
#include <SQLiteCpp/SQLiteCpp.h>

#include <unordered_map>

namespace {

const QString kMainName = kavlo::books::mainDatabase();
// The version of the books' own tables (kv_blobs and the notifications).
constexpr int kBooksSchema = 3;

std::string utf8(const QString& s) { return s.toStdString(); }

// A stored map as texts (services/blob_decode).
std::optional<Json> decodeTextMap(const std::string& text) { return blob_decode::textMap(text); }

[[noreturn]] void refuseMalformed(const QString& db, const QString& key, const char* shape) {
    throw StoreError("The stored text of " + utf8(db) + "/" + utf8(key) + " is not " + shape +
                     "; it was kept and nothing was written");
}

// A number as a double prints: a whole value keeps one zero decimal (12 -> "12.0").
std::string doubleText(double value) { return json::dump(Json(value)); }

const QStringList& legacyPreferenceKeys() {
    static const QStringList keys = [] {
        QStringList out;
        for (const kavlo::books::StorageKey& list : kavlo::books::kLegacyPreferenceLists) out << list.name();
        return out;
    }();
    return keys;
}

// The data a legacy preference holds: a non-empty text as it is; a number as a double prints.
std::optional<std::string> legacyValue(const Preferences& prefs, const QString& key) {
    const auto text = prefs.getString(key);
    if (!text || text->isEmpty()) return std::nullopt;
    const QChar first = text->trimmed().isEmpty() ? QChar() : text->trimmed().front();
    if (first != u'[' && first != u'{' && first != u'"') {
        if (const auto number = prefs.getDouble(key)) return doubleText(*number);
    }
    return utf8(*text);
}

}  // namespace

// ---- Environment and objects ----------------------------------------------------------------


LocalDb::LocalDb(LocalStore& store, QString name) : store_(store), name_(std::move(name)) {}
LocalDb::~LocalDb() { *alive_ = false; }

timetext::Instant LocalDb::now() const { return store_.now(); }

QString LocalDb::filePath() const {
    return QDir(store_.environment().supportDir).filePath(name_ + QStringLiteral(".db"));
}

// ---- Opening and schema ---------------------------------------------------------------------

SQLite::Database& LocalDb::open() {
    if (db_) return *db_;
    if (store_.environment().supportDir.isEmpty()) throw StoreError("The local store has no folder yet");
    const QString path = filePath();
    try {
        auto db = std::make_unique<SQLite::Database>(QDir::toNativeSeparators(path).toStdString(),
                                                     SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 2000);
        // A read first: a file that is not a database fails here, before anything is written to it.
        const int version = db->execAndGet("PRAGMA user_version").getInt();
        db->execAndGet("PRAGMA journal_mode=WAL");
        // An acknowledged sale must survive a power cut.
        db->exec("PRAGMA synchronous=FULL");
        if (version == 0) {
            createSchema(*db);
        } else if (version < kBooksSchema) {
            upgradeSchema(*db, version);
        }
        // The engine adds its tables (version 4) on the same file, through its own connection.
        lists_ = std::make_unique<store::ListStore>(
            QDir::toNativeSeparators(path), [this] { return timetext::localIso(store_.stampNow()); });
        lists_->noteRowsIn(store_.sharedRowLog(), name_.toStdString());
        db_ = std::move(db);
    } catch (const std::exception& e) {
        lists_.reset();
        throw StoreError("Cannot open " + QDir::toNativeSeparators(path).toStdString() + ": " + e.what());
    }
    return *db_;
}

store::ListStore& LocalDb::lists() {
    open();
    return *lists_;
}

void LocalDb::createSchema(SQLite::Database& db) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    db.exec("CREATE TABLE IF NOT EXISTS kv_blobs (key TEXT PRIMARY KEY, data TEXT NOT NULL, updated_at TEXT NOT NULL)");
    if (name_ == kMainName) {
        db.exec(
            "CREATE TABLE IF NOT EXISTS notifications (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
            "body TEXT NOT NULL, category TEXT NOT NULL DEFAULT 'general', is_read INTEGER NOT NULL DEFAULT 0, "
            "created_at TEXT NOT NULL)");
    }
    db.exec("PRAGMA user_version = 3");
    tx.commit();
}

void LocalDb::upgradeSchema(SQLite::Database& db, int from) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    if (from < 2 && name_ == kMainName) {
        db.exec(
            "CREATE TABLE IF NOT EXISTS notifications (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
            "body TEXT NOT NULL, is_read INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL)");
    }
    if (from < 3 && name_ == kMainName) {
        db.exec("ALTER TABLE notifications ADD COLUMN category TEXT NOT NULL DEFAULT 'general'");
    }
    db.exec("PRAGMA user_version = 3");
    tx.commit();
}

// ---- Start-up and whole databases -----------------------------------------------------------

void LocalDb::initAndMigrate() {
    SQLite::Database& db = open();
    Preferences* prefs = store_.environment().preferences;
    if (!prefs) return;
    const QString mark = QStringLiteral("local_db_migrated_v1");
    if (prefs->getBool(mark).value_or(false)) return;
    (void)db;
    for (const QString& key : legacyPreferenceKeys()) {
        const auto data = legacyValue(*prefs, key);
        if (!data) continue;
        lists_->putText(key, *data, QStringLiteral("2000-01-01T00:00:00.000Z"), false);
        prefs->remove(key);
    }
    prefs->setBool(mark, true);
}

void LocalDb::wipeAll() {
    SQLite::Database& db = open();
    lists_->wipe();
    if (name_ == kMainName) {
        try {
            db.exec("DELETE FROM notifications");
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "clearing the notifications while wiping failed:" << e.what();
            // the notifications do not decide whether the books are wiped
        }
    }
}

std::vector<std::pair<QString, std::string>> LocalDb::exportAll() {
    std::vector<std::pair<QString, std::string>> out;
    for (auto& entry : lists().exportAll()) out.emplace_back(entry.key, std::move(entry.text));
    return out;
}

std::vector<Json> LocalDb::exportAllWithTimestamps() {
    std::vector<Json> out;
    for (auto& entry : lists().exportAll()) {
        Json row = Json::object();
        row["key"] = utf8(entry.key);
        row["data"] = std::move(entry.text);
        row["updated_at"] = utf8(entry.updatedAt);
        out.push_back(std::move(row));
    }
    return out;
}

// ---- Notifications --------------------------------------------------------------------------

void LocalDb::saveNotification(const QString& title, const QString& body, const QString& category) {
    saveNotifications({NewNotification{title, body, category}});
}

void LocalDb::saveNotifications(const std::vector<NewNotification>& notifications) {
    if (notifications.empty()) return;
    SQLite::Database& db = open();
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db,
                             "INSERT INTO notifications (title, body, category, is_read, created_at) VALUES (?, ?, ?, 0, ?)");
    const std::string at = utf8(timetext::localIso(now()));
    for (const NewNotification& n : notifications) {
        insert.bind(1, utf8(n.title));
        insert.bind(2, utf8(n.body));
        insert.bind(3, utf8(n.category));
        insert.bind(4, at);
        insert.exec();
        insert.reset();
    }
    SQLite::Statement trim(db,
                           "DELETE FROM notifications WHERE id NOT IN "
                           "(SELECT id FROM notifications ORDER BY id DESC LIMIT ?)");
    trim.bind(1, kNotificationLimit);
    trim.exec();
    transaction.commit();
}

int LocalDb::unreadNotificationCount() {
    SQLite::Statement q(open(), "SELECT COUNT(*) as cnt FROM notifications WHERE is_read = 0");
    if (!q.executeStep() || q.getColumn(0).isNull()) return 0;
    return q.getColumn(0).getInt();
}

void LocalDb::markAllNotificationsRead(const QString& category) {
    SQLite::Statement q(open(),
                        "UPDATE notifications SET is_read = 1 WHERE is_read = 0 AND (category = ? OR category = ?)");
    q.bind(1, utf8(category));
    q.bind(2, "general");
    q.exec();
}

std::vector<Json> LocalDb::loadNotifications(const QString& category) {
    SQLite::Statement q(open(),
                        "SELECT id, title, body, category, is_read, created_at FROM notifications "
                        "WHERE category = ? OR category = ? ORDER BY id DESC LIMIT 200");
    q.bind(1, utf8(category));
    q.bind(2, "general");
    std::vector<Json> rows;
    while (q.executeStep()) {
        Json row = Json::object();
        row["id"] = q.getColumn(0).getInt64();
        row["title"] = q.getColumn(1).getString();
        row["body"] = q.getColumn(2).getString();
        row["category"] = q.getColumn(3).getString();
        row["is_read"] = q.getColumn(4).getInt();
        row["created_at"] = q.getColumn(5).getString();
        rows.push_back(std::move(row));
    }
    return rows;
}

void LocalDb::clearAllNotifications(const QString& category) {
    SQLite::Statement q(open(), "DELETE FROM notifications WHERE category = ? OR category = ?");
    q.bind(1, utf8(category));
    q.bind(2, "general");
    q.exec();
}

// ---- Plain texts ----------------------------------------------------------------------------

std::optional<std::string> LocalDb::getString(const QString& key) {
    std::optional<std::string> text = lists().text(key);
    if (text) *text = store::plainText(*text);  // readers never see the engine's bookkeeping
    return text;
}

QCoro::Task<std::optional<std::string>> LocalDb::getStringAsync(QString key) {
    auto reading = lists().textAsync(std::move(key));
    std::optional<store::ListStore::PushText> read = co_await reading;
    if (!read) co_return std::nullopt;
    co_return co_await offthread::run([text = std::move(read->text)] { return std::optional<std::string>(store::plainText(text)); });
}

std::optional<QString> LocalDb::getUpdatedAt(const QString& key) { return lists().updatedAt(key); }

namespace {

QCoro::Task<> compactInBackground(store::ListStore& lists, QString key) {
    try {
        auto task = lists.compact(key);
        co_await std::move(task);
    } catch (const std::exception& e) {
        // The journal stays; every read still applies it, and the next save tries again.
        qCWarning(kavloStore).noquote() << "compacting a list failed:" << e.what();
    }
}

}  // namespace

bool LocalDb::setAsideStored(const QString& key) {
    try {
        if (lists().setAsideAndReset(key, timetext::localIso(now())))
            store_.announceSetAside(SetAsideText{name_, key, QStringLiteral("stored")});
        return true;
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "keeping an unreadable text aside failed:" << e.what();
        return false;
    }
}

void LocalDb::announce(const QString& key) {
    store::ListStore& engine = lists();
    // A long journal is folded here, so reads never apply many changes (a push reads the rows
    // joined and leaves the journal as it is).
    if (engine.journalLength(key) >= kCompactAfter) compactInBackground(engine, key);  // runs on by itself
    const QString updatedAt = engine.updatedAt(key).value_or(QString());
    store_.announce(LocalWrite{name_, key, updatedAt});
}

void LocalDb::setString(const QString& key, const std::string& text) {
    lists().putText(key, text, timetext::localIso(store_.stampNow()), true);
    announce(key);
}

void LocalDb::setStringFromServer(const QString& key, const std::string& text, const QString& updatedAt) {
    lists().putText(key, text, updatedAt, false);
    store_.remoteChange().raise(key);
}

bool LocalDb::unchangedSinceRead(const QString& key, const RecordList& list) {
    if (!list.baseImage_) return false;
    try {
        const std::optional<std::int64_t> version = lists().version(key);
        // A list an earlier version wrote, read before the journal knew its key: every write
        // through the store since would have given the key a version (and a removal its text).
        if (list.baseVersion_ <= 0) {
            if (version) return false;
            // A list never written was read as empty and is still absent: unchanged (read as
            // moved, the first sale of a book read its stock moves again on the window).
            return lists().updatedAt(key).has_value() || list.baseImage_->rows.size() == 0;
        }
        return version && *version == list.baseVersion_;
    } catch (const std::exception&) {
        return false;  // read again, which reports what is wrong
    }
}

void LocalDb::remove(const QString& key) { lists().remove(key); }

// ---- Lists ----------------------------------------------------------------------------------

RecordList LocalDb::loadList(const QString& key) {
    RecordList list;
    store::ListStore& engine = lists();  // a file that cannot be opened is the caller's error
    store::StoredList stored;
    try {
        stored = engine.load(key);
    } catch (const StoreError& e) {
        // Not a list of records: kept aside, and the list reads as empty so the book stays usable.
        qCWarning(kavloStore).noquote() << "reading a list failed:" << e.what();
        setAsideStored(key);
        return list;
    }
    list.baseImage_ = stored.baseImage();
    list.baseVersion_ = stored.baseVersion();
    list.rows = rowsOf(stored);
    return list;
}

bool LocalDb::emptiedUnreadable(const QString& key) {
    store::ListStore& engine = lists();
    if (engine.updatedAt(key)) return false;
    // A text kept from storage ("stored", "stored journal"), not one a pull brought: a pulled text
    // that did not fit left the local one in place.
    for (const store::ListStore::Unreadable& kept : engine.unreadable())
        if (kept.key == key && kept.source.startsWith(QLatin1String("stored"))) return true;
    return false;
}

// The rows of a list just read, each parsed when first reached (see TrackedRows).
TrackedRows LocalDb::rowsOf(const store::StoredList& stored) {
    const store::ImagePtr& image = stored.baseImage();
    if (image && image->rows.size() == stored.size()) return TrackedRows::unreadOver(image);
    TrackedRows rows = stored.rows();  // not a fresh read: parsed as it stands
    rows.trackAgainst(image);
    return rows;
}

QCoro::Task<RecordList> LocalDb::loadListAsync(QString key) {
    ReadAgain read = co_await readListAgainAsync(std::move(key), {});
    co_return std::move(read.list);
}

LocalDb::KeptRows LocalDb::keptRowsOf(const RecordList& kept) {
    KeptRows rows;
    const std::vector<std::int64_t>* known = kept.knownRows();
    if (!known) return rows;
    rows.image = kept.baseImage_;
    rows.usable.assign(rows.image->rows.size(), 0);
    // Only records parsed already are worth moving over; a row not parsed yet is read afresh.
    const std::vector<Json>& held = kept.rows.rowsAsTheyStand();
    for (std::size_t i = 0; i < known->size() && i < held.size(); ++i) {
        const std::int64_t at = (*known)[i];
        if (at >= 0 && static_cast<std::size_t>(at) < rows.usable.size() && !TrackedRows::isUnread(held[i]))
            rows.usable[static_cast<std::size_t>(at)] = 1;
    }
    return rows;
}

QCoro::Task<LocalDb::ReadAgain> LocalDb::readListAgainAsync(QString key, KeptRows kept, bool parseAll) {
    ReadAgain read;
    store::ListStore& engine = lists();
    const std::shared_ptr<bool> alive = alive_;
    auto stored = std::make_shared<store::StoredList>();
    bool unreadable = false;
    try {
        *stored = co_await engine.loadAsync(key);
    } catch (const StoreError& e) {
        qCWarning(kavloStore).noquote() << "reading a list failed:" << e.what();
        unreadable = true;
    }
    if (unreadable) {
        if (*alive) setAsideStored(key);
        co_return read;
    }
    // Which rows the kept list already holds parsed is found on a worker (a walk of 100,000 texts),
    // and the others are parsed there when asked: 100,000 sales parsed on the window would hold it.
    read.keptImage = kept.image;
    struct Done {
        TrackedRows rows;
        std::vector<std::int64_t> fromKept;
    };
    Done done = co_await offthread::run([stored, image = std::move(kept.image), usable = std::move(kept.usable), parseAll] {
        Done d;
        if (image) d.fromKept = stored->sameRowsIn(*image, usable);
        d.rows = rowsOf(*stored);
        if (parseAll) d.rows.readAllBut(d.fromKept);
        return d;
    });
    read.list.baseImage_ = stored->baseImage();
    read.list.baseVersion_ = stored->baseVersion();
    read.list.rows = std::move(done.rows);
    read.fromKept = std::move(done.fromKept);
    co_return read;
}

RecordList LocalDb::finishReadAgain(ReadAgain&& read, RecordList& kept) {
    RecordList list = std::move(read.list);
    if (!read.keptImage) return list;
    if (!kept.rows.knownRows(read.keptImage)) {
        qCDebug(kavloStore) << "a list read again met its kept rows changed: its rows are parsed afresh";
        return list;
    }
    auto [keptRows, known] = kept.rows.takeAsTheyStandWithKnownRows();
    // Where a row of the kept image is now among the kept rows, if still untouched. Kept rows stand
    // where the image had them unless rows were inserted or removed before them (a list grows at its
    // end), so a row is looked for at its own position first; the whole map (8 bytes a row of the
    // image, made in fresh memory on the window) only when one is not there.
    std::vector<std::int64_t> keptAt;
    const auto keptRowOf = [&, &known = known](std::int64_t from) -> std::int64_t {
        const auto at = static_cast<std::size_t>(from);
        if (at < known.size() && known[at] == from) return from;
        if (keptAt.empty()) {
            keptAt.assign(read.keptImage->rows.size(), -1);
            for (std::size_t j = 0; j < known.size(); ++j) {
                const std::int64_t in = known[j];
                if (in >= 0 && static_cast<std::size_t>(in) < keptAt.size()) keptAt[static_cast<std::size_t>(in)] = static_cast<std::int64_t>(j);
            }
        }
        return at < keptAt.size() ? keptAt[at] : -1;
    };
    std::vector<bool> taken(keptRows.size(), false);  // a row text met twice is taken once, then parsed
    for (std::size_t i = 0; i < list.rows.size() && i < read.fromKept.size(); ++i) {
        const std::int64_t from = read.fromKept[i];
        if (from < 0) continue;
        const std::int64_t at = keptRowOf(from);
        if (at < 0 || static_cast<std::size_t>(at) >= keptRows.size() || taken[static_cast<std::size_t>(at)]) continue;
        taken[static_cast<std::size_t>(at)] = true;
        Json& row = keptRows[static_cast<std::size_t>(at)];
        if (!TrackedRows::isUnread(row)) list.rows.fillUnread(i, std::move(row));
    }
    return list;
}

void LocalDb::saveList(const QString& key, RecordList& list) {
    writeLists({{key, &list}}, {}, {}, {}, false);
}

void LocalDb::markSynced(RecordList& list) {
    try {
        list.baseImage_ = store::StoredList::imageOf(list.encode(), "a list marked synced");
        list.baseVersion_ = 0;
        list.rows.rebase(list.baseImage_);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "keeping the synced form of a list failed:" << e.what();
    }
}

// ---- Maps -----------------------------------------------------------------------------------

TextMap LocalDb::loadMap(const QString& key) {
    TextMap map;
    const auto text = getString(key);
    if (!text || text->empty()) {
        map.base_ = "{}";
        store_.mapBases()[registryName(key)] = "{}";
        return map;
    }
    if (auto entries = decodeTextMap(*text)) {
        map.entries = std::move(*entries);
        map.base_ = *text;
        store_.mapBases()[registryName(key)] = *text;
    } else if (setAsideStored(key)) {
        map.base_ = "{}";
        store_.mapBases()[registryName(key)] = "{}";
    }
    return map;
}

void LocalDb::saveMap(const QString& key, TextMap& map) {
    const auto written = std::make_shared<TextMap>();
    const store::ListStore::TextStep step = mapStep(key, map, written);
    setString(key, *step.next(getString(key)));
    mapWritten(key, map, *written);
}

store::ListStore::TextStep LocalDb::mapStep(const QString& key, const TextMap& map, std::shared_ptr<TextMap> written) {
    std::optional<std::string> base = map.base_;
    if (!base) {
        const auto it = store_.mapBases().find(registryName(key));
        if (it != store_.mapBases().end()) base = it->second;
    }
    if (const auto stored = getString(key); stored && !stored->empty() && !decodeTextMap(*stored) && !setAsideStored(key))
        refuseMalformed(name_, key, "a map of texts");
    return {key, [db = name_, key, base = std::move(base), mine = map.entries,
                  written = std::move(written)](const std::optional<std::string>& stored) -> std::optional<std::string> {
                Json entries = mine;
                if (stored && !stored->empty()) {
                    const auto theirs = decodeTextMap(*stored);
                    if (!theirs) refuseMalformed(db, key, "a map of texts");
                    // Merged only when another writer stored the map since it was read.
                    if (base && *stored != *base)
                        entries = BlobMerge::mergeMap(decodeTextMap(*base).value_or(Json::object()), *theirs, entries,
                                                      &store::fieldRulesFor(key.toStdString()));
                }
                written->entries = std::move(entries);
                return written->encode();
            }};
}

void LocalDb::mapWritten(const QString& key, TextMap& map, const TextMap& written) {
    std::string text = written.encode();
    map.entries = written.entries;
    store_.mapBases()[registryName(key)] = text;
    map.base_ = std::move(text);
}

void LocalDb::saveMapLocalOnly(const QString& key, TextMap& map) {
    if (const auto stored = getString(key); stored && !stored->empty() && !decodeTextMap(*stored) && !setAsideStored(key))
        refuseMalformed(name_, key, "a map of texts");
    QString updatedAt;
    const auto stored = getUpdatedAt(key);
    const auto parsed = stored ? timetext::parseIso(*stored) : std::nullopt;
    if (parsed) {
        // Re-printed from the parsed time: a time with a zone comes back in UTC with "Z".
        static const QRegularExpression zone(QStringLiteral("T.*(Z|z|[+-]\\d{2}:?\\d{2})\\s*$"));
        updatedAt = zone.match(*stored).hasMatch() ? timetext::utcIso(*parsed) : timetext::localIso(*parsed);
    } else {
        updatedAt = timetext::localIso(store_.stampNow());
    }
    std::string text = map.encode();
    setStringFromServer(key, text, updatedAt);
    store_.mapBases()[registryName(key)] = text;
    map.base_ = std::move(text);
}

// ---- Several lists in one transaction -------------------------------------------------------

void LocalDb::saveListsAtomically(const std::vector<std::pair<QString, RecordList*>>& lists, const Validator& validate,
                                  const QStringList& validationKeys, const std::vector<std::string>& validationFields,
                                  const std::vector<store::ListStore::TextStep>& texts) {
    writeLists(lists, validate, validationKeys, validationFields, true, texts);
}

// Each list's rows against the image it was read from (a list built by the caller has none).
std::vector<store::StoredList> LocalDb::storedForms(const std::vector<std::pair<QString, RecordList*>>& lists) {
    std::vector<store::StoredList> stored;
    stored.reserve(lists.size());
    for (const auto& [key, list] : lists) {
        if (list->baseImage_ && !list->rows.knownRows(list->baseImage_))
            qCDebug(kavloStore).noquote() << "a list is saved without its untouched rows known:" << key << list->rows.size();
        // Rows untouched since the base was read are taken as their stored text, unencoded.
        // Rows not parsed yet are untouched, so known: they are never read here.
        const std::vector<std::int64_t>* known = list->baseImage_ ? list->rows.knownRows(list->baseImage_) : nullptr;
        stored.push_back(list->baseImage_
                             ? store::StoredList::fromRows(key, known ? list->rows.rowsAsTheyStand() : list->rows.view(),
                                                           list->baseImage_, list->baseVersion_, known)
                             : store::StoredList(key, list->rows.view()));
    }
    return stored;
}

LocalDb::FormSource LocalDb::FormSource::of(const QString& key, const RecordList& list,
                                           const std::vector<std::int64_t>& known) {
    FormSource source{key, list.baseImage_, list.baseVersion_, known, {}};
    const std::vector<Json>& rows = list.rows.rowsAsTheyStand();
    const std::size_t imageRows = source.base ? source.base->rows.size() : 0;
    for (std::size_t i = 0; i < known.size() && i < rows.size(); ++i) {
        const std::int64_t at = known[i];
        if (at < 0 || static_cast<std::size_t>(at) >= imageRows) source.rows.emplace_back(i, rows[i]);
    }
    return source;
}

store::StoredList LocalDb::FormSource::storedForm() const {
    // The rows as storedForms hands them over: a row its mark vouches for is never read.
    std::vector<Json> all(known.size());
    for (const auto& [i, row] : rows) all[i] = row;
    return store::StoredList::fromRows(key, all, base, version, &known);
}

// Re-based only once the rows are stored: a failed write leaves the old base, so the next save
// still merges against what was really loaded.
void LocalDb::rebaseWritten(const std::vector<std::pair<QString, RecordList*>>& lists,
                            const std::vector<store::StoredList>& stored) {
    for (std::size_t i = 0; i < lists.size(); ++i) rebaseWritten(*lists[i].second, stored[i]);
}

void LocalDb::rebaseWritten(RecordList& list, const store::StoredList& s) {
    list.baseImage_ = s.baseImage();
    list.baseVersion_ = s.baseVersion();
    list.mergedOnLastSave_ = s.mergedOnSave();
    if (s.mergedOnSave()) {
        // Fresh rows read from what was written: each is that image's row at its position.
        list.rows = rowsOf(s);
    } else {
        // The image holds the rows as given, in order; touched rows stay touched.
        list.rows.rebase(list.baseImage_);
    }
}

QCoro::Task<LocalDb::HeldListsWritten> LocalDb::saveListsAtomicallyAsync(
    std::vector<std::pair<QString, RecordList*>> lists, Validator validate, QStringList validationKeys,
    std::vector<std::string> validationFields, std::vector<store::ListStore::TextStep> texts) {
    HeldListsWritten out;
    out.leftOnOldBase.assign(lists.size(), false);
    if (lists.empty() && texts.empty()) co_return out;
    // What each list is as it goes to the worker: its marks, and copies of the rows no mark vouches
    // for (the list may change while its stored form is made there). An untouched row keeps its
    // image index and every edit, insertion or removal changes a row's entry or the count, so
    // marks unchanged afterwards mean the rows still stand where the written image holds them
    // (rows touched meanwhile were touched already, and stay so after the re-base).
    auto sources = std::make_shared<std::vector<FormSource>>();
    sources->reserve(lists.size());
    QElapsedTimer took;
    took.start();
    for (const auto& [key, list] : lists) {
        const std::vector<std::int64_t>* known = list->baseImage_ ? list->rows.knownRows(list->baseImage_) : nullptr;
        if (!known) {
            qCDebug(kavloStore).noquote() << "lists written on the window: the rows of" << key << "are not tracked";
            out.written = writeListsQuietly(lists, validate, validationKeys, validationFields, true, texts);
            co_return out;
        }
        sources->push_back(FormSource::of(key, *list, *known));
    }
    const qint64 forms = took.elapsed();
    store::ListStore::WorkerSave save = this->lists().saveAllOnWorker();
    struct Outcome {
        std::vector<store::StoredList> stored;
        std::vector<QString> textKeys;
        std::exception_ptr error;
        qint64 waited = 0;  // for a worker, from the rows taken
        qint64 wrote = 0;
    };
    auto work = [save = std::move(save), sources, validate, validationKeys, validationFields, texts, took,
                 forms]() -> Outcome {
        Outcome result;
        result.waited = took.elapsed() - forms;
        QElapsedTimer writing;
        writing.start();
        try {
            result.stored.reserve(sources->size());
            for (const FormSource& source : *sources) result.stored.push_back(source.storedForm());
            std::vector<store::StoredList*> pointers;
            pointers.reserve(result.stored.size());
            for (store::StoredList& s : result.stored) pointers.push_back(&s);
            result.textKeys = save(pointers, validate, validationKeys, validationFields, texts);
        } catch (...) {
            result.error = std::current_exception();
        }
        result.wrote = writing.elapsed();
        return result;
    };
    const std::shared_ptr<bool> alive = alive_;
    Outcome result = co_await offthread::run(std::move(work));
    // The benchmark of the real program reads these: the window's part, the queue, the write.
    qCDebug(kavloStore).noquote() << "lists written on a worker:" << lists.size() << "lists, rows taken in" << forms
                                  << "ms, waited" << result.waited << "ms for a worker, formed and written in" << result.wrote
                                  << "ms, back after" << took.elapsed() << "ms";
    if (result.error) {
        try {
            std::rethrow_exception(result.error);
        } catch (const StoreError&) {
            // An unreadable stored text is kept aside and the lists written whole, as on this thread.
            if (!*alive) throw;
            out.written = writeListsQuietly(lists, validate, validationKeys, validationFields, true, texts);
            co_return out;
        }
    }
    for (std::size_t i = 0; i < lists.size(); ++i) {
        RecordList& list = *lists[i].second;
        const store::StoredList& s = result.stored[i];
        const FormSource& sent = (*sources)[i];
        const std::vector<std::int64_t>* known = list.baseImage_ ? list.rows.knownRows(list.baseImage_) : nullptr;
        const bool unchanged = list.baseImage_ == sent.base && list.rows.size() == sent.known.size() && known &&
                               *known == sent.known;
        if (unchanged) {
            rebaseWritten(list, s);
        } else {
            qCDebug(kavloStore).noquote() << "a list changed while it was written; its next save merges:" << lists[i].first;
            out.leftOnOldBase[i] = true;
        }
        if (s.wroteOnSave()) out.written << lists[i].first;
    }
    for (const QString& key : result.textKeys) out.written << key;
    // The write's texts, images and rows are let go on a worker, not here.
    memory::releaseOnWorker(std::move(result.stored));
    memory::releaseOnWorker(std::move(sources));
    co_return out;
}

QCoro::Task<QStringList> LocalDb::saveListsAtomicallyOnWorker(std::vector<std::pair<QString, RecordList*>> lists,
                                                              Validator validate, QStringList validationKeys,
                                                              std::vector<std::string> validationFields,
                                                              std::vector<store::ListStore::TextStep> texts) {
    if (lists.empty() && texts.empty()) co_return QStringList();
    store::ListStore::WorkerSave save = this->lists().saveAllOnWorker();
    struct Outcome {
        QStringList written;
        std::exception_ptr error;
    };
    // Everything but the announcement happens on the worker: encoding the rows, the transaction,
    // re-basing the lists (a list merged on the way has its rows parsed again there).
    auto work = [save = std::move(save), lists, validate, validationKeys, validationFields, texts]() -> Outcome {
        Outcome out;
        try {
            std::vector<store::StoredList> stored = storedForms(lists);
            std::vector<store::StoredList*> pointers;
            pointers.reserve(stored.size());
            for (store::StoredList& s : stored) pointers.push_back(&s);
            const std::vector<QString> textKeys = save(pointers, validate, validationKeys, validationFields, texts);
            rebaseWritten(lists, stored);
            for (std::size_t i = 0; i < lists.size(); ++i)
                if (stored[i].wroteOnSave()) out.written << lists[i].first;
            for (const QString& key : textKeys) out.written << key;
            // The texts and images of the write are let go here, not on the awaiting thread.
            stored.clear();
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    };
    const std::shared_ptr<bool> alive = alive_;
    Outcome out = co_await offthread::run(std::move(work));
    if (!out.error) co_return out.written;
    try {
        std::rethrow_exception(out.error);
    } catch (const StoreError&) {
        // A stored text that cannot be read is kept aside here as a save on this thread does it,
        // then the lists are written whole; any other store error stands.
        if (!*alive) throw;
        co_return writeListsQuietly(lists, validate, validationKeys, validationFields, true, texts);
    }
}

void LocalDb::announceWritten(const QStringList& keys) {
    for (const QString& key : keys) announce(key);
}

void LocalDb::writeLists(const std::vector<std::pair<QString, RecordList*>>& lists, const Validator& validate,
                         const QStringList& validationKeys, const std::vector<std::string>& validationFields,
                         bool conflicts, const std::vector<store::ListStore::TextStep>& texts) {
    announceWritten(writeListsQuietly(lists, validate, validationKeys, validationFields, conflicts, texts));
}

QStringList LocalDb::writeListsQuietly(const std::vector<std::pair<QString, RecordList*>>& lists, const Validator& validate,
                                       const QStringList& validationKeys, const std::vector<std::string>& validationFields,
                                       bool conflicts, const std::vector<store::ListStore::TextStep>& texts) {
    if (lists.empty() && texts.empty()) return {};
    store::ListStore& engine = this->lists();
    std::vector<store::StoredList> stored = storedForms(lists);
    std::vector<store::StoredList*> pointers;
    pointers.reserve(stored.size());
    for (store::StoredList& s : stored) pointers.push_back(&s);
    const auto write = [&] {
        if (conflicts) {
            engine.saveAll(pointers, validate, validationKeys, validationFields, texts);
        } else {
            engine.save(*pointers.front());
        }
    };
    try {
        write();
    } catch (const StoreError&) {
        // A stored text that cannot be read is kept aside and its key emptied; the list is then
        // written whole (its base described a text that is gone). Any other store error stands.
        bool reset = false;
        for (std::size_t i = 0; i < lists.size(); ++i) {
            const QString& key = lists[i].first;
            bool readable = true;
            try {
                engine.load(key);
            } catch (const StoreError&) {
                readable = false;
            }
            if (readable || !setAsideStored(key)) continue;
            stored[i] = store::StoredList(key, lists[i].second->rows.view());
            reset = true;
        }
        if (!reset) throw;
        write();
    }
    rebaseWritten(lists, stored);
    QStringList written;
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (stored[i].wroteOnSave()) written << lists[i].first;
    for (const QString& key : engine.textsWritten()) written << key;
    // The window's share of the disk: a write here holds the calling thread for its transaction
    // and fdatasync. The benchmarks and tests read this to find writes that belong on a worker.
    qCDebug(kavloStore).noquote() << "written on the calling thread:" << written.join(u',');
    return written;
}

// ---- Numbers --------------------------------------------------------------------------------

void LocalDb::saveDouble(const QString& key, double value) { setString(key, doubleText(value)); }

double LocalDb::loadDouble(const QString& key) {
    const auto text = getString(key);
    if (!text) return 0.0;
    bool ok = false;
    const double value = QLocale::c().toDouble(QString::fromStdString(*text).trimmed(), &ok);
    return ok ? value : 0.0;
}
