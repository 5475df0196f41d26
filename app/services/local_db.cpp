#include "services/local_db.h"

#include "app_context.h"
#include "books/storage_keys.h"
#include "platform/preferences.h"
#include "services/blob_decode.h"
#include "services/blob_merge.h"
#include "services/local_store.h"
#include "services/stock_batch_store.h"
#include "services/store_error.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <SQLiteCpp/SQLiteCpp.h>

#include <unordered_map>

namespace {

const QString kMainName = kavlo::books::mainDatabase();

std::string utf8(const QString& s) { return s.toStdString(); }

// The rows of a stored list, and a stored map as texts (services/blob_decode).
std::optional<std::vector<Json>> decodeRows(const std::string& text) { return blob_decode::rows(text); }
std::optional<Json> decodeTextMap(const std::string& text) { return blob_decode::textMap(text); }

[[noreturn]] void refuseMalformed(const QString& db, const QString& key, const char* shape) {
    throw StoreError("The stored text of " + utf8(db) + "/" + utf8(key) + " is not " + shape +
                     "; it was kept and nothing was written");
}

// A number as a double prints: a whole value keeps one zero decimal (12 -> "12.0").
std::string doubleText(double value) { return json::dump(Json(value)); }

// Identity of a row for the conflict test of saveListsAtomically: id, else docNo, else name.
std::string conflictIdentity(const Json& row) {
    for (const char* name : {"id", "docNo", "name"}) {
        const Json* f = json::field(row, name);
        if (f && !f->is_null()) return f->is_string() ? f->get<std::string>() : json::dump(*f);
    }
    return {};
}

std::unordered_map<std::string, const Json*> indexByIdentity(const std::vector<Json>& rows) {
    std::unordered_map<std::string, const Json*> index;
    index.reserve(rows.size());
    for (const Json& row : rows) index[conflictIdentity(row)] = &row;
    return index;
}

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

LocalDb::Environment LocalDb::Environment::of(const AppContext& context, const Clock* clock) {
    Environment env;
    env.supportDir = context.platform.folders->support();
    env.documentsDir = context.platform.folders->documents();
    env.preferences = context.platform.preferences.get();
    env.clock = clock;
    env.afterWipe = [lots = context.stockBatches.get()] {
        if (lots) lots->clear();
    };
    return env;
}

LocalDb::LocalDb(LocalStore& store, QString name) : store_(store), name_(std::move(name)) {}
LocalDb::~LocalDb() = default;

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
        } else if (version < kSchemaVersion) {
            upgradeSchema(*db, version);
        }
        db_ = std::move(db);
    } catch (const std::exception& e) {
        throw StoreError("Cannot open " + QDir::toNativeSeparators(path).toStdString() + ": " + e.what());
    }
    return *db_;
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
    SQLite::Statement insert(db, "INSERT OR REPLACE INTO kv_blobs (key, data, updated_at) VALUES (?, ?, ?)");
    for (const QString& key : legacyPreferenceKeys()) {
        const auto data = legacyValue(*prefs, key);
        if (!data) continue;
        insert.reset();
        insert.bind(1, utf8(key));
        insert.bind(2, *data);
        insert.bind(3, "2000-01-01T00:00:00.000Z");
        insert.exec();
        prefs->remove(key);
    }
    prefs->setBool(mark, true);
}

void LocalDb::wipeAll() {
    SQLite::Database& db = open();
    db.exec("DELETE FROM kv_blobs");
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
    SQLite::Statement q(open(), "SELECT key, data FROM kv_blobs");
    std::vector<std::pair<QString, std::string>> out;
    while (q.executeStep()) out.emplace_back(QString::fromStdString(q.getColumn(0).getString()), q.getColumn(1).getString());
    return out;
}

std::vector<Json> LocalDb::exportAllWithTimestamps() {
    SQLite::Statement q(open(), "SELECT key, data, updated_at FROM kv_blobs");
    std::vector<Json> out;
    while (q.executeStep()) {
        Json row = Json::object();
        row["key"] = q.getColumn(0).getString();
        row["data"] = q.getColumn(1).getString();
        row["updated_at"] = q.getColumn(2).getString();
        out.push_back(std::move(row));
    }
    return out;
}

// ---- Notifications --------------------------------------------------------------------------

void LocalDb::saveNotification(const QString& title, const QString& body, const QString& category) {
    SQLite::Database& db = open();
    SQLite::Statement insert(db,
                             "INSERT INTO notifications (title, body, category, is_read, created_at) VALUES (?, ?, ?, 0, ?)");
    insert.bind(1, utf8(title));
    insert.bind(2, utf8(body));
    insert.bind(3, utf8(category));
    insert.bind(4, utf8(timetext::localIso(now())));
    insert.exec();
    SQLite::Statement trim(db,
                           "DELETE FROM notifications WHERE id NOT IN "
                           "(SELECT id FROM notifications ORDER BY id DESC LIMIT ?)");
    trim.bind(1, kNotificationLimit);
    trim.exec();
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

std::optional<std::string> LocalDb::readData(SQLite::Database& db, const QString& key) {
    SQLite::Statement q(db, "SELECT data FROM kv_blobs WHERE key = ? LIMIT 1");
    q.bind(1, utf8(key));
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
}

std::optional<std::string> LocalDb::getString(const QString& key) { return readData(open(), key); }

std::optional<QString> LocalDb::getUpdatedAt(const QString& key) {
    SQLite::Statement q(open(), "SELECT updated_at FROM kv_blobs WHERE key = ? LIMIT 1");
    q.bind(1, utf8(key));
    if (!q.executeStep()) return std::nullopt;
    return QString::fromStdString(q.getColumn(0).getString());
}

void LocalDb::writeRow(const QString& key, const std::string& text, const QString& updatedAt) {
    SQLite::Statement q(open(), "INSERT OR REPLACE INTO kv_blobs (key, data, updated_at) VALUES (?, ?, ?)");
    q.bind(1, utf8(key));
    q.bindNoCopy(2, text);
    q.bind(3, utf8(updatedAt));
    q.exec();
}

void LocalDb::setString(const QString& key, const std::string& text) {
    const QString updatedAt = timetext::localIso(now());
    writeRow(key, text, updatedAt);
    store_.announce(LocalWrite{name_, key, text, updatedAt});
}

void LocalDb::setStringFromServer(const QString& key, const std::string& text, const QString& updatedAt) {
    writeRow(key, text, updatedAt);
    store_.remoteChange().raise(key);
}

void LocalDb::remove(const QString& key) {
    SQLite::Statement q(open(), "DELETE FROM kv_blobs WHERE key = ?");
    q.bind(1, utf8(key));
    q.exec();
}

// ---- Lists ----------------------------------------------------------------------------------

RecordList LocalDb::loadList(const QString& key) {
    RecordList list;
    const auto text = getString(key);
    if (!text || text->empty()) {
        list.base_ = "[]";
        return list;
    }
    if (auto rows = decodeRows(*text)) {
        list.rows = std::move(*rows);
        list.base_ = std::move(*text);
    }
    return list;
}

void LocalDb::saveList(const QString& key, RecordList& list) {
    SQLite::Database& db = open();
    if (list.base_) {
        // Compare inside SQLite first: a big stored text is copied out only when it changed.
        SQLite::Statement q(db, "SELECT data = ? FROM kv_blobs WHERE key = ? LIMIT 1");
        q.bindNoCopy(1, *list.base_);
        q.bind(2, utf8(key));
        const bool differs = q.executeStep() && q.getColumn(0).getInt() == 0;
        const std::string stored = differs ? readData(db, key).value_or(std::string()) : std::string();
        if (!stored.empty()) {
            auto theirs = decodeRows(stored);
            if (!theirs) refuseMalformed(name_, key, "a list of records");
            auto base = decodeRows(*list.base_).value_or(std::vector<Json>{});
            list.rows = BlobMerge::mergeList(base, std::move(*theirs), std::move(list.rows));
        }
    } else if (const auto stored = readData(db, key); stored && !stored->empty() && !decodeRows(*stored)) {
        refuseMalformed(name_, key, "a list of records");
    }
    std::string text = list.encode();
    setString(key, text);
    // Re-based only once the text is stored: a failed write leaves the old base, so the next save
    // still merges against what was really loaded.
    list.base_ = std::move(text);
}

void LocalDb::markSynced(RecordList& list) {
    try {
        list.base_ = list.encode();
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
    }
    return map;
}

void LocalDb::saveMap(const QString& key, TextMap& map) {
    SQLite::Database& db = open();
    std::optional<std::string> base = map.base_;
    if (!base) {
        const auto it = store_.mapBases().find(registryName(key));
        if (it != store_.mapBases().end()) base = it->second;
    }
    const auto stored = readData(db, key);
    if (stored && !stored->empty()) {
        auto theirs = decodeTextMap(*stored);
        if (!theirs) refuseMalformed(name_, key, "a map of texts");
        if (base && *stored != *base) {
            const Json baseMap = decodeTextMap(*base).value_or(Json::object());
            map.entries = BlobMerge::mergeMap(baseMap, *theirs, map.entries);
        }
    }
    std::string text = map.encode();
    setString(key, text);
    store_.mapBases()[registryName(key)] = text;
    map.base_ = std::move(text);
}

void LocalDb::saveMapLocalOnly(const QString& key, TextMap& map) {
    if (const auto stored = getString(key); stored && !stored->empty() && !decodeTextMap(*stored))
        refuseMalformed(name_, key, "a map of texts");
    QString updatedAt;
    const auto stored = getUpdatedAt(key);
    const auto parsed = stored ? timetext::parseIso(*stored) : std::nullopt;
    if (parsed) {
        // Re-printed from the parsed time: a time with a zone comes back in UTC with "Z".
        static const QRegularExpression zone(QStringLiteral("T.*(Z|z|[+-]\\d{2}:?\\d{2})\\s*$"));
        updatedAt = zone.match(*stored).hasMatch() ? timetext::utcIso(*parsed) : timetext::localIso(*parsed);
    } else {
        updatedAt = timetext::localIso(now());
    }
    std::string text = map.encode();
    setStringFromServer(key, text, updatedAt);
    store_.mapBases()[registryName(key)] = text;
    map.base_ = std::move(text);
}

// ---- Several lists in one transaction -------------------------------------------------------

void LocalDb::saveListsAtomically(const std::vector<std::pair<QString, RecordList*>>& lists, const Validator& validate,
                                  const QStringList& validationKeys) {
    if (lists.empty()) return;
    SQLite::Database& db = open();
    const QString updatedAt = timetext::localIso(now());

    struct Outcome {
        std::string text;  // what the list encodes to after this call
        std::optional<std::vector<Json>> merged;
        bool written = false;
    };
    std::vector<Outcome> outcomes(lists.size());
    std::vector<std::pair<QString, std::string>> written;

    auto storedRows = [&](const QString& key, const std::string& text) {
        auto rows = decodeRows(text);
        if (!rows) refuseMalformed(name_, key, "a list of records");
        return std::move(*rows);
    };

    {
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);

        ListsByKey before;
        for (const QString& key : validationKeys) {
            const auto text = readData(db, key);
            before[key] = text && !text->empty() ? storedRows(key, *text) : std::vector<Json>{};
        }

        for (std::size_t i = 0; i < lists.size(); ++i) {
            const auto& [key, list] = lists[i];
            Outcome& out = outcomes[i];
            out.text = list->encode();
            if (list->base_ && *list->base_ == out.text) continue;  // unchanged since loaded

            std::string stored = readData(db, key).value_or(std::string("[]"));
            if (stored.empty()) stored = "[]";
            if (list->base_ && stored != *list->base_ && stored != out.text) {
                // Another writer changed the key since the list was loaded.
                const auto baseRows = storedRows(key, *list->base_);
                auto theirRows = storedRows(key, stored);
                const auto baseIndex = indexByIdentity(baseRows);
                const auto storedIndex = indexByIdentity(theirRows);
                for (const Json& row : list->rows) {
                    const std::string identity = conflictIdentity(row);
                    const auto b = baseIndex.find(identity);
                    const bool baseHas = b != baseIndex.end();
                    if (baseHas && BlobMerge::sameText(row, *b->second)) continue;  // unchanged here
                    const auto s = storedIndex.find(identity);
                    const bool storedHas = s != storedIndex.end();
                    if (baseHas == storedHas && (!baseHas || BlobMerge::sameText(*b->second, *s->second)))
                        continue;  // unchanged there
                    if (!storedHas || !BlobMerge::sameText(row, *s->second))
                        throw StateError("Record changed on another device");
                }
                out.merged = BlobMerge::mergeList(baseRows, std::move(theirRows), list->rows);
                out.text = RecordList::encodeRows(*out.merged);
            } else if (!list->base_ && stored != "[]" && !decodeRows(stored)) {
                refuseMalformed(name_, key, "a list of records");
            }

            if (stored != out.text) {
                writeRow(key, out.text, updatedAt);
                out.written = true;
                written.emplace_back(key, out.text);
            }
        }

        if (validate && !written.empty()) {
            ListsByKey after = before;
            for (const auto& [key, text] : written)
                if (validationKeys.contains(key)) after[key] = storedRows(key, text);
            validate(before, after);
        }
        tx.commit();
    }

    for (std::size_t i = 0; i < lists.size(); ++i) {
        RecordList* list = lists[i].second;
        Outcome& out = outcomes[i];
        const bool merged = out.merged.has_value();
        if (merged) list->rows = std::move(*out.merged);
        if (out.written || merged) list->base_ = std::move(out.text);
    }

    for (const auto& [key, text] : written) store_.announce(LocalWrite{name_, key, text, updatedAt});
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
