#include "services/sync_outbox.h"

#include "services/local_store.h"
#include "utils/log.h"

#include <QDir>
#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

std::unique_ptr<SQLite::Database> openFile(const QString& path) {
    auto db = std::make_unique<SQLite::Database>(QDir::toNativeSeparators(path).toStdString(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 2000);
    const int version = db->execAndGet("PRAGMA user_version").getInt();
    db->execAndGet("PRAGMA journal_mode=WAL");
    // A lost pending mark leaves a change unsent: the marks are as durable as the books.
    db->exec("PRAGMA synchronous=FULL");
    if (version == 0) {
        SQLite::Transaction tx(*db, SQLite::TransactionBehavior::IMMEDIATE);
        db->exec("CREATE TABLE IF NOT EXISTS pending (db_name TEXT NOT NULL, key TEXT NOT NULL, "
                 "updated_at TEXT NOT NULL, PRIMARY KEY (db_name, key))");
        db->exec("CREATE TABLE IF NOT EXISTS base (db_name TEXT NOT NULL, key TEXT NOT NULL, data TEXT NOT NULL, "
                 "PRIMARY KEY (db_name, key))");
        db->exec("CREATE TABLE IF NOT EXISTS meta (k TEXT PRIMARY KEY, v TEXT)");
        db->exec("PRAGMA user_version = 1");
        tx.commit();
    }
    return db;
}

}  // namespace

SyncOutbox::SyncOutbox(LocalStore& store) : store_(store) {}
SyncOutbox::~SyncOutbox() = default;

void SyncOutbox::refreshCount(SQLite::Database& db) {
    int n = 0;
    try {
        SQLite::Statement q(db, "SELECT COUNT(*) AS n FROM pending");
        if (q.executeStep() && !q.getColumn(0).isNull()) n = q.getColumn(0).getInt();
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "outbox: counting the pending keys failed:" << e.what();
        n = 0;
    }
    pendingCount_.set(n);
}

SQLite::Database* SyncOutbox::connection() {
    const QString dir = store_.environment().supportDir;
    const QString path = dir.isEmpty() ? QString() : QDir(dir).filePath(QString::fromLatin1(fileName));
    if (path != path_) {
        db_.reset();
        failed_ = false;
        path_ = path;
        if (path.isEmpty()) pendingCount_.set(0);
    }
    if (path_.isEmpty() || failed_) return nullptr;
    if (!db_) {
        try {
            db_ = openFile(path_);
        } catch (const std::exception& e) {
            qCWarning(kavloSync).noquote() << "outbox: opening its file failed:" << e.what();
            failed_ = true;
            pendingCount_.set(0);
            return nullptr;
        }
        refreshCount(*db_);
    }
    return db_.get();
}

void PendingCount::set(int value) {
    if (value == value_) return;
    value_ = value;
    emit changed(value_);
}

void SyncOutbox::markPending(const QString& db, const QString& key, const QString& updatedAt) {
    SQLite::Database* c = connection();
    if (!c) return;
    try {
        SQLite::Statement q(*c, "INSERT OR REPLACE INTO pending (db_name, key, updated_at) VALUES (?, ?, ?)");
        q.bind(1, utf8(db));
        q.bind(2, utf8(key));
        q.bind(3, utf8(updatedAt));
        q.exec();
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "outbox: marking a key pending failed:" << e.what();
    }
    refreshCount(*c);
}

std::vector<SyncOutbox::PendingKey> SyncOutbox::pending() {
    std::vector<PendingKey> out;
    SQLite::Database* c = connection();
    if (!c) return out;
    try {
        SQLite::Statement q(*c, "SELECT db_name, key FROM pending ORDER BY updated_at ASC");
        while (q.executeStep()) {
            out.push_back(PendingKey{QString::fromStdString(q.getColumn(0).getString()),
                                     QString::fromStdString(q.getColumn(1).getString())});
        }
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "outbox: reading the pending keys failed:" << e.what();
        out.clear();
    }
    return out;
}

std::optional<QString> SyncOutbox::pendingTime(const QString& db, const QString& key) {
    SQLite::Database* c = connection();
    if (!c) return std::nullopt;
    try {
        SQLite::Statement q(*c, "SELECT updated_at FROM pending WHERE db_name = ? AND key = ?");
        q.bind(1, utf8(db));
        q.bind(2, utf8(key));
        if (q.executeStep()) return QString::fromStdString(q.getColumn(0).getString());
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "outbox: reading a pending time failed:" << e.what();
    }
    return std::nullopt;
}

std::optional<std::string> SyncOutbox::base(const QString& db, const QString& key) {
    SQLite::Database* c = connection();
    if (!c) return std::nullopt;
    try {
        SQLite::Statement q(*c, "SELECT data FROM base WHERE db_name = ? AND key = ?");
        q.bind(1, utf8(db));
        q.bind(2, utf8(key));
        if (q.executeStep()) return q.getColumn(0).getString();
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "outbox: reading a merge base failed:" << e.what();
    }
    return std::nullopt;
}

void SyncOutbox::setBase(const QString& db, const QString& key, const std::string& data) {
    SQLite::Database* c = connection();
    if (!c) return;
    try {
        SQLite::Statement q(*c, "INSERT OR REPLACE INTO base (db_name, key, data) VALUES (?, ?, ?)");
        q.bind(1, utf8(db));
        q.bind(2, utf8(key));
        q.bindNoCopy(3, data);
        q.exec();
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "outbox: storing a merge base failed:" << e.what();
    }
}

void SyncOutbox::markSynced(const QString& db, const QString& key, const std::string& data,
                            const std::optional<QString>& ifUpdatedAt) {
    SQLite::Database* c = connection();
    if (!c) return;
    setBase(db, key, data);
    try {
        if (ifUpdatedAt) {
            SQLite::Statement q(*c, "DELETE FROM pending WHERE db_name = ? AND key = ? AND updated_at = ?");
            q.bind(1, utf8(db));
            q.bind(2, utf8(key));
            q.bind(3, utf8(*ifUpdatedAt));
            q.exec();
        } else {
            SQLite::Statement q(*c, "DELETE FROM pending WHERE db_name = ? AND key = ?");
            q.bind(1, utf8(db));
            q.bind(2, utf8(key));
            q.exec();
        }
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "outbox: clearing a synced key failed:" << e.what();
    }
    refreshCount(*c);
}

std::optional<QString> SyncOutbox::meta() {
    SQLite::Database* c = connection();
    if (!c) return std::nullopt;
    try {
        SQLite::Statement q(*c, "SELECT v FROM meta WHERE k = ?");
        q.bind(1, migrationKey);
        if (q.executeStep() && !q.getColumn(0).isNull()) return QString::fromStdString(q.getColumn(0).getString());
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "outbox: reading the migration mark failed:" << e.what();
    }
    return std::nullopt;
}

void SyncOutbox::setMeta(const QString& value) {
    SQLite::Database* c = connection();
    if (!c) return;
    try {
        SQLite::Statement q(*c, "INSERT OR REPLACE INTO meta (k, v) VALUES (?, ?)");
        q.bind(1, migrationKey);
        q.bind(2, utf8(value));
        q.exec();
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "outbox: storing the migration mark failed:" << e.what();
    }
}

void SyncOutbox::clear() {
    SQLite::Database* c = connection();
    if (!c) return;
    for (const char* sql : {"DELETE FROM pending", "DELETE FROM base", "DELETE FROM meta"}) {
        try {
            c->exec(sql);
        } catch (const std::exception& e) {
            qCWarning(kavloSync).noquote() << "outbox: clearing a table failed:" << e.what();
        }
    }
    refreshCount(*c);
}
