#include "sync/sync_outbox.h"

#include "books/storage_keys.h"
#include "storage/local_store.h"
#include "store/list_store.h"
#include "store/memory_release.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/sha256.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

std::unique_ptr<SQLite::Database> openFile(const QString& path) {
    auto db = std::make_unique<SQLite::Database>(QDir::toNativeSeparators(path).toStdString(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 2000);
    db->execAndGet("PRAGMA journal_mode=WAL");
    // A lost pending mark leaves a change unsent: the marks are as durable as the books.
    db->exec("PRAGMA synchronous=FULL");
    if (db->execAndGet("PRAGMA user_version").getInt() < SyncOutbox::schemaVersion) {
        // Read again inside the write lock: the base worker opens the file on its own connection.
        SQLite::Transaction tx(*db, SQLite::TransactionBehavior::IMMEDIATE);
        const int version = db->execAndGet("PRAGMA user_version").getInt();
        if (version == 0) {
            db->exec("CREATE TABLE IF NOT EXISTS pending (db_name TEXT NOT NULL, key TEXT NOT NULL, "
                     "updated_at TEXT NOT NULL, PRIMARY KEY (db_name, key))");
            db->exec("CREATE TABLE IF NOT EXISTS base (db_name TEXT NOT NULL, key TEXT NOT NULL, data TEXT NOT NULL, "
                     "PRIMARY KEY (db_name, key))");
            db->exec("CREATE TABLE IF NOT EXISTS meta (k TEXT PRIMARY KEY, v TEXT)");
        }
        if (version <= 1) {
            // The digest of each base, in a table of its own: a column after the text would be read
            // by walking the text's overflow pages (a tenth of a second for a big shop's sales).
            // Bases of version 1 have none yet: each gets it at its first push (baseDigestsAsync).
            db->exec("CREATE TABLE IF NOT EXISTS base_sha256 (db_name TEXT NOT NULL, key TEXT NOT NULL, "
                     "sha256 TEXT NOT NULL, PRIMARY KEY (db_name, key))");
            // Any write of a base drops its digest, whoever writes it (an earlier version of the program
            // knows nothing of digests): a digest is never older than its base; `setBase` writes the
            // new one after the base, in the same transaction.
            db->exec("CREATE TRIGGER IF NOT EXISTS base_written AFTER INSERT ON base BEGIN "
                     "DELETE FROM base_sha256 WHERE db_name = NEW.db_name AND key = NEW.key; END");
            db->exec("CREATE TRIGGER IF NOT EXISTS base_changed AFTER UPDATE ON base BEGIN "
                     "DELETE FROM base_sha256 WHERE db_name = OLD.db_name AND key = OLD.key; "
                     "DELETE FROM base_sha256 WHERE db_name = NEW.db_name AND key = NEW.key; END");
            db->exec("CREATE TRIGGER IF NOT EXISTS base_dropped AFTER DELETE ON base BEGIN "
                     "DELETE FROM base_sha256 WHERE db_name = OLD.db_name AND key = OLD.key; END");
        }
        if (version < SyncOutbox::schemaVersion)
            db->exec("PRAGMA user_version = " + std::to_string(SyncOutbox::schemaVersion));
        tx.commit();
    }
    return db;
}

}  // namespace

SyncOutbox::SyncOutbox(LocalStore& store) : store_(store), baseWorker_(std::make_unique<QThreadPool>()) {
    baseWorker_->setMaxThreadCount(1);
    baseWorker_->setExpiryTimeout(-1);
}

SyncOutbox::~SyncOutbox() { settleBases(); }

void SyncOutbox::settleBases() { baseWorker_->waitForDone(); }

// Each call opens the file afresh: a connection kept on the worker would hold a folder the store
// has left, and opening costs far less than the texts these calls move.
template <typename Work>
auto SyncOutbox::onBaseWorker(Work work) {
    connection();  // follows the store to its present folder; creates the tables
    const QString path = (db_ && !failed_) ? path_ : QString();
    ++baseTurns_;
    // Boxed (offthread::start): a base read is a whole text, and awaiting copies a future's result.
    return offthread::start(baseWorker_.get(), [path, work = std::move(work)]() mutable {
        using Result = decltype(work(std::declval<SQLite::Database&>()));
        if (path.isEmpty()) return Result{};
        try {
            auto c = openFile(path);
            return work(*c);
        } catch (const std::exception& e) {
            qCWarning(kavloSync).noquote() << "outbox: a merge base could not be read or written:" << e.what();
            return Result{};
        }
    });
}

namespace {

const QStringList& databaseNames() {
    static const QStringList names{kavlo::books::mainDatabase(), kavlo::books::personalDatabase(),
                                   kavlo::books::institutionDatabase()};
    return names;
}

using kavlo::books::isDatabaseName;

}  // namespace

store::ListStore* SyncOutbox::marksOf(const QString& name) {
    if (!isDatabaseName(name) || store_.environment().supportDir.isEmpty()) return nullptr;
    LocalDb& db = store_.byName(name);
    // A database without a file holds no marks; reading them must not create it.
    if (!QFileInfo::exists(db.filePath())) return nullptr;
    return &db.lists();
}

void SyncOutbox::refreshCount() { pendingCount_.set(static_cast<int>(pending().size())); }

SQLite::Database* SyncOutbox::connection() {
    const QString dir = store_.environment().supportDir;
    const QString path = dir.isEmpty() ? QString() : QDir(dir).filePath(QString::fromLatin1(fileName));
    if (path != path_) {
        db_.reset();
        failed_ = false;
        path_ = path;
        ownBases_.clear();
        if (path.isEmpty()) pendingCount_.set(0);
    }
    if (path_.isEmpty() || failed_) return nullptr;
    if (!db_) {
        try {
            db_ = openFile(path_);
        } catch (const std::exception& e) {
            qCWarning(kavloSync).noquote() << "outbox: opening its file failed:" << e.what();
            failed_ = true;
            return nullptr;
        }
        movePendingMarks(*db_);
        readOwnBases(*db_);
        refreshCount();
    }
    return db_.get();
}

// The table is made here rather than by a new version of the file: a file without it, or a version
// of the program that knows nothing of it, loses nothing but the skipped merges (its triggers keep
// it from outliving its base, whoever writes the base).
void SyncOutbox::readOwnBases(SQLite::Database& db) {
    ownBases_.clear();
    try {
        // The tables of a big base in pieces (see `writePieces`), made here too: a version of the
        // program that knows nothing of them reads and writes base rows, and a base row wins.
        db.exec("CREATE TABLE IF NOT EXISTS base_piece (id INTEGER PRIMARY KEY, db_name TEXT NOT NULL, key TEXT NOT NULL, "
                "sha256 TEXT NOT NULL, data BLOB NOT NULL)");
        db.exec("CREATE INDEX IF NOT EXISTS base_piece_key ON base_piece (db_name, key)");
        db.exec("CREATE TABLE IF NOT EXISTS base_layout (db_name TEXT NOT NULL, key TEXT NOT NULL, size INTEGER NOT NULL, "
                "pieces TEXT NOT NULL, PRIMARY KEY (db_name, key))");
        // A base row written by such a version is the newer base: the pieces go with its write, so
        // its later removal leaves no base rather than the older one in pieces.
        db.exec("CREATE TRIGGER IF NOT EXISTS base_row_over_pieces AFTER INSERT ON base BEGIN "
                "DELETE FROM base_piece WHERE db_name = NEW.db_name AND key = NEW.key; "
                "DELETE FROM base_layout WHERE db_name = NEW.db_name AND key = NEW.key; END");
        db.exec("CREATE TABLE IF NOT EXISTS base_own (db_name TEXT NOT NULL, key TEXT NOT NULL, stamp_us INTEGER NOT NULL, "
                "size INTEGER NOT NULL, sha256 TEXT NOT NULL, PRIMARY KEY (db_name, key))");
        db.exec("CREATE TRIGGER IF NOT EXISTS base_own_written AFTER INSERT ON base BEGIN "
                "DELETE FROM base_own WHERE db_name = NEW.db_name AND key = NEW.key; END");
        db.exec("CREATE TRIGGER IF NOT EXISTS base_own_changed AFTER UPDATE ON base BEGIN "
                "DELETE FROM base_own WHERE db_name = OLD.db_name AND key = OLD.key; "
                "DELETE FROM base_own WHERE db_name = NEW.db_name AND key = NEW.key; END");
        db.exec("CREATE TRIGGER IF NOT EXISTS base_own_dropped AFTER DELETE ON base BEGIN "
                "DELETE FROM base_own WHERE db_name = OLD.db_name AND key = OLD.key; END");
        SQLite::Statement q(db, "SELECT db_name, key, stamp_us, size, sha256 FROM base_own");
        while (q.executeStep()) {
            const QString name = QString::fromStdString(q.getColumn(0).getString()) + u'/' +
                                 QString::fromStdString(q.getColumn(1).getString());
            ownBases_[name] = OwnText{q.getColumn(2).getInt64(), static_cast<std::size_t>(q.getColumn(3).getInt64()),
                                      QString::fromStdString(q.getColumn(4).getString())};
        }
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "outbox: reading the own bases failed:" << e.what();
        ownBases_.clear();
    }
}

// Marks of an earlier version lived here, one transaction after their rows; they move to the
// books, where each mark is now written with its row.
void SyncOutbox::movePendingMarks(SQLite::Database& db) {
    try {
        SQLite::Statement q(db, "SELECT db_name, key, updated_at FROM pending");
        std::vector<std::array<QString, 3>> marks;
        while (q.executeStep()) {
            marks.push_back({QString::fromStdString(q.getColumn(0).getString()),
                             QString::fromStdString(q.getColumn(1).getString()),
                             QString::fromStdString(q.getColumn(2).getString())});
        }
        for (const auto& [name, key, time] : marks) {
            if (!isDatabaseName(name)) continue;
            store::ListStore& lists = store_.byName(name).lists();
            if (!lists.pendingTime(key)) lists.markPending(key, time);
        }
        db.exec("DELETE FROM pending");
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "outbox: moving the pending marks into the books failed:" << e.what();
    }
}

void SyncOutbox::markPending(const QString& db, const QString& key, const QString& updatedAt) {
    if (!isDatabaseName(db) || !connection()) return;
    try {
        store_.byName(db).lists().markPending(key, updatedAt);
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "outbox: marking a key pending failed:" << e.what();
    }
    refreshCount();
}

std::vector<SyncOutbox::PendingMark> SyncOutbox::pendingMarks() {
    std::vector<PendingMark> marks;
    connection();  // follows the store to its present folder (and recounts when it moved)
    for (const QString& name : databaseNames()) {
        try {
            store::ListStore* lists = marksOf(name);
            if (!lists) continue;
            for (const auto& p : lists->pending()) marks.push_back({PendingKey{name, p.key}, p.updatedAt});
        } catch (const std::exception& e) {
            qCWarning(kavloSync).noquote() << "outbox: reading the pending keys failed:" << e.what();
        }
    }
    std::stable_sort(marks.begin(), marks.end(), [](const PendingMark& a, const PendingMark& b) { return a.time < b.time; });
    return marks;
}

std::vector<SyncOutbox::PendingKey> SyncOutbox::pending() {
    std::vector<PendingMark> marks = pendingMarks();
    std::vector<PendingKey> out;
    out.reserve(marks.size());
    for (PendingMark& m : marks) out.push_back(std::move(m.key));
    return out;
}

std::optional<QString> SyncOutbox::pendingTime(const QString& db, const QString& key) {
    try {
        if (store::ListStore* lists = marksOf(db)) return lists->pendingTime(key);
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "outbox: reading a pending time failed:" << e.what();
    }
    return std::nullopt;
}

namespace {

// ---- A big base in pieces ---------------------------------------------------------------------
//
// A base of `kPiecedFrom` bytes or more is kept as pieces cut where its content says (a cut falls
// after a byte whose last 64 bytes hash to a rare value), so a text that differs from the last
// base in a few places cuts into the same pieces everywhere else, wherever those places are: a
// sale put first in a 150 MB list changes the first piece or two. A new base writes only the pieces
// the key does not hold yet (known by their SHA-256) and a list of the pieces in order; the pieces
// no longer named go. Cut points depend on nothing but the text, so they are the same in every run.

constexpr std::size_t kPiecedFrom = std::size_t{1} << 20;
constexpr std::size_t kPieceMin = std::size_t{64} << 10;
constexpr std::size_t kPieceMax = std::size_t{1} << 20;
// A cut where the top 16 bits of the rolling hash are zero: one byte in 64 K past the minimum, so a
// piece is cut at the maximum (where the cut no longer follows the content) next to never.
constexpr std::uint64_t kCutMask = ~std::uint64_t{0} << (64 - 16);

constexpr std::array<std::uint64_t, 256> kGear = [] {
    std::array<std::uint64_t, 256> gear{};
    std::uint64_t x = 0x6b61766c6f626173;  // any fixed seed: the cuts must be the same in every run
    for (std::uint64_t& g : gear) {
        x += 0x9e3779b97f4a7c15;
        std::uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        g = z ^ (z >> 31);
    }
    return gear;
}();

// Cuts a text given in parts into pieces: each piece is handed on whole, in order, as a view that
// holds until the next part is fed (inside the part when it lies there, else in the cutter's own
// buffer). The hash reads the last 64 bytes only: it starts 64 bytes before the first place a cut
// may fall, so where a piece is cut depends on nothing but the bytes around the cut.
class PieceCutter {
public:
    template <typename Piece>
    void feed(std::string_view part, Piece& piece) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(part.data());
        std::size_t from = 0;  // where the part's bytes not yet handed on begin
        std::size_t i = 0;
        while (i < part.size()) {
            // No byte before the hash's start can end a piece or reach the hash: stepped over, not
            // read (about half of every piece).
            if (length_ < kHashFrom) {
                const std::size_t skip = std::min(part.size() - i, kHashFrom - length_);
                i += skip;
                length_ += skip;
                continue;
            }
            std::uint64_t hash = hash_;
            std::size_t length = length_;
            bool cut = false;
            for (; i < part.size(); ++i) {
                hash = (hash << 1) + kGear[bytes[i]];
                ++length;
                if ((length >= kPieceMin && (hash & kCutMask) == 0) || length == kPieceMax) {
                    cut = true;
                    break;
                }
            }
            hash_ = hash;
            length_ = length;
            if (!cut) break;
            const std::string_view end = part.substr(from, i + 1 - from);
            if (held_.empty()) {
                piece(end);
            } else {
                held_.append(end);
                piece(std::string_view(held_));
                held_.clear();
            }
            from = i + 1;
            i = from;
            length_ = 0;
            hash_ = 0;
        }
        held_.append(part.substr(from));
    }
    template <typename Piece>
    void finish(Piece& piece) {
        if (!held_.empty()) piece(std::string_view(held_));
        held_.clear();
        length_ = 0;
        hash_ = 0;
    }

private:
    // The hash starts 64 bytes (its reach) before the first place a cut may fall.
    static constexpr std::size_t kHashFrom = kPieceMin - 64;
    std::string held_;
    std::size_t length_ = 0;
    std::uint64_t hash_ = 0;
};

std::vector<std::int64_t> pieceIds(const std::string& list) {
    std::vector<std::int64_t> ids;
    std::int64_t id = 0;
    bool digits = false;
    for (const char c : list) {
        if (c >= '0' && c <= '9') {
            id = id * 10 + (c - '0');
            digits = true;
        } else if (digits) {
            ids.push_back(id);
            id = 0;
            digits = false;
        }
    }
    if (digits) ids.push_back(id);
    return ids;
}

// Writes `text` as the key's base in pieces (see above) and gives its digest, made on the way.
// The key's base row goes first: its triggers drop the digest and the mark of an own text, which
// the caller writes again.
std::string writePieces(SQLite::Database& c, const std::string& db, const std::string& key, const store::WholeText& text) {
    {
        SQLite::Statement drop(c, "DELETE FROM base WHERE db_name = ? AND key = ?");
        drop.bind(1, db);
        drop.bind(2, key);
        drop.exec();
    }
    std::map<std::string, std::int64_t> held;  // by digest
    {
        SQLite::Statement q(c, "SELECT id, sha256 FROM base_piece WHERE db_name = ? AND key = ?");
        q.bind(1, db);
        q.bind(2, key);
        while (q.executeStep()) held.emplace(q.getColumn(1).getString(), q.getColumn(0).getInt64());
    }
    std::set<std::int64_t> named;
    std::string layout;
    digest::Sha256 whole;
    SQLite::Statement add(c, "INSERT INTO base_piece (db_name, key, sha256, data) VALUES (?, ?, ?, ?)");
    const auto keep = [&](std::string_view piece) {
        whole.add(piece);
        std::string digest = digest::sha256Hex(piece);
        auto found = held.find(digest);
        if (found == held.end()) {
            add.bind(1, db);
            add.bind(2, key);
            add.bind(3, digest);
            add.bindNoCopy(4, piece.data(), static_cast<int>(piece.size()));
            add.exec();
            add.reset();
            found = held.emplace(std::move(digest), c.getLastInsertRowid()).first;
        }
        named.insert(found->second);
        if (!layout.empty()) layout += ',';
        layout += std::to_string(found->second);
    };
    PieceCutter cutter;
    text.forEachPart([&cutter, &keep](std::string_view part) { cutter.feed(part, keep); });
    cutter.finish(keep);
    SQLite::Statement gone(c, "DELETE FROM base_piece WHERE id = ?");
    for (const auto& [digest, id] : held) {
        if (named.count(id)) continue;
        gone.bind(1, id);
        gone.exec();
        gone.reset();
    }
    SQLite::Statement order(c, "INSERT OR REPLACE INTO base_layout (db_name, key, size, pieces) VALUES (?, ?, ?, ?)");
    order.bind(1, db);
    order.bind(2, key);
    order.bind(3, static_cast<std::int64_t>(text.size()));
    order.bind(4, layout);
    order.exec();
    return whole.finishHex();
}

std::optional<std::string> readBase(SQLite::Database& c, const std::string& db, const std::string& key) {
    SQLite::Statement q(c, "SELECT rowid FROM base WHERE db_name = ? AND key = ?");
    q.bind(1, db);
    q.bind(2, key);
    if (!q.executeStep()) return std::nullopt;
    // Read straight into the text: reading the column would copy a big base (a busy shop's
    // 130 MB sales) twice, once into SQLite's buffer and once out of it.
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(c.getHandle(), "main", "base", "data", q.getColumn(0).getInt64(), 0, &blob) == SQLITE_OK) {
        std::string out(static_cast<std::size_t>(sqlite3_blob_bytes(blob)), '\0');
        const int rc = out.empty() ? SQLITE_OK : sqlite3_blob_read(blob, out.data(), static_cast<int>(out.size()), 0);
        sqlite3_blob_close(blob);
        if (rc == SQLITE_OK) return out;
    } else {
        sqlite3_blob_close(blob);
    }
    SQLite::Statement whole(c, "SELECT data FROM base WHERE db_name = ? AND key = ?");
    whole.bind(1, db);
    whole.bind(2, key);
    if (whole.executeStep()) return whole.getColumn(0).getString();
    return std::nullopt;
}

// A base kept in pieces (`writePieces`), each piece read straight into its place; nothing when the
// key has none, or when its pieces do not make up the size its layout says (the base is then lost,
// as a base that cannot be read is: the next merge runs without it).
std::optional<std::string> readPieces(SQLite::Database& c, const std::string& db, const std::string& key) {
    SQLite::Statement q(c, "SELECT size, pieces FROM base_layout WHERE db_name = ? AND key = ?");
    q.bind(1, db);
    q.bind(2, key);
    if (!q.executeStep()) return std::nullopt;
    const auto size = static_cast<std::size_t>(q.getColumn(0).getInt64());
    const std::vector<std::int64_t> ids = pieceIds(q.getColumn(1).getString());
    std::string out(size, '\0');
    std::size_t at = 0;
    for (const std::int64_t id : ids) {
        sqlite3_blob* blob = nullptr;
        if (sqlite3_blob_open(c.getHandle(), "main", "base_piece", "data", id, 0, &blob) != SQLITE_OK) {
            sqlite3_blob_close(blob);
            return std::nullopt;
        }
        const auto bytes = static_cast<std::size_t>(sqlite3_blob_bytes(blob));
        const int rc = bytes == 0 || at + bytes > size
                           ? (bytes == 0 ? SQLITE_OK : SQLITE_CORRUPT)
                           : sqlite3_blob_read(blob, out.data() + at, static_cast<int>(bytes), 0);
        sqlite3_blob_close(blob);
        if (rc != SQLITE_OK) return std::nullopt;
        at += bytes;
    }
    if (at != size) return std::nullopt;
    return out;
}

std::optional<std::string> readAnyBase(SQLite::Database& c, const std::string& db, const std::string& key) {
    if (std::optional<std::string> whole = readBase(c, db, key)) return whole;
    return readPieces(c, db, key);
}

// Drops the pieces and the layout of a key's base.
void dropPieces(SQLite::Database& c, const std::string& db, const std::string& key) {
    for (const char* sql : {"DELETE FROM base_piece WHERE db_name = ? AND key = ?", "DELETE FROM base_layout WHERE db_name = ? AND key = ?"}) {
        SQLite::Statement q(c, sql);
        q.bind(1, db);
        q.bind(2, key);
        q.exec();
    }
}

}  // namespace

QCoro::Task<std::optional<std::string>> SyncOutbox::baseAsync(QString db, QString key) {
    auto read = [d = utf8(db), k = utf8(key)](SQLite::Database& c) { return readAnyBase(c, d, k); };
    auto future = onBaseWorker(std::move(read));
    co_return co_await offthread::take(std::move(future));
}

class SyncOutbox::BaseRead {
public:
    QString db, key;
    std::uint64_t turn = 0;  // baseTurns_ right after the read was handed over
    QFuture<std::shared_ptr<std::optional<std::string>>> text;
    BaseRead() = default;
    BaseRead(const BaseRead&) = delete;
    BaseRead& operator=(const BaseRead&) = delete;
    // A base nobody took is a whole list's text: freed here it would hold the window.
    ~BaseRead() {
        QThreadPool::globalInstance()->start([text = std::move(text)]() mutable { text = {}; });
    }
};

std::shared_ptr<SyncOutbox::BaseRead> SyncOutbox::startBaseRead(QString db, QString key) {
    auto read = std::make_shared<BaseRead>();
    read->db = db;
    read->key = key;
    read->text = onBaseWorker([d = utf8(db), k = utf8(key)](SQLite::Database& c) { return readAnyBase(c, d, k); });
    read->turn = baseTurns_;
    return read;
}

QCoro::Task<SyncOutbox::SharedText> SyncOutbox::takeBase(std::shared_ptr<BaseRead> read) {
    std::optional<std::string> text;
    if (read->turn == baseTurns_) {
        text = co_await offthread::take(read->text);
    } else {
        text = co_await baseAsync(read->db, read->key);
    }
    co_return text ? store::sharedText(std::move(*text)) : nullptr;
}

std::optional<std::string> SyncOutbox::base(const QString& db, const QString& key) {
    // Waiting on the future could run the read at once on this thread, ahead of the writes queued
    // before it: the queue is let run out first, then the read is made here.
    settleBases();
    SQLite::Database* c = connection();
    if (!c) return std::nullopt;
    try {
        return readAnyBase(*c, utf8(db), utf8(key));
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "outbox: reading a merge base failed:" << e.what();
        return std::nullopt;
    }
}

QString SyncOutbox::digestOf(std::string_view text) { return QString::fromStdString(digest::sha256Hex(text)); }

QString SyncOutbox::digestOf(const store::WholeText& text) {
    digest::Sha256 hash;
    text.forEachPart([&hash](std::string_view part) { hash.add(part); });
    return QString::fromStdString(hash.finishHex());
}

QCoro::Task<std::map<QString, QString>> SyncOutbox::baseDigestsAsync(std::vector<PendingKey> keys) {
    auto read = [keys = std::move(keys)](SQLite::Database& c) {
        std::map<QString, QString> out;
        for (const PendingKey& k : keys) {
            const std::string db = utf8(k.db), key = utf8(k.key);
            SQLite::Statement q(c, "SELECT sha256 FROM base_sha256 WHERE db_name = ? AND key = ?");
            q.bind(1, db);
            q.bind(2, key);
            if (q.executeStep()) {
                out[k.db + u'/' + k.key] = QString::fromStdString(q.getColumn(0).getString());
                continue;
            }
            // A base without its digest (an earlier version wrote it): made once and kept.
            std::optional<std::string> base = readAnyBase(c, db, key);
            if (!base) continue;
            const QString digest = digestOf(*base);
            store::releaseText(*base);
            SQLite::Statement keep(c, "INSERT OR REPLACE INTO base_sha256 (db_name, key, sha256) VALUES (?, ?, ?)");
            keep.bind(1, db);
            keep.bind(2, key);
            keep.bind(3, digest.toStdString());
            keep.exec();
            out[k.db + u'/' + k.key] = digest;
        }
        return out;
    };
    auto future = onBaseWorker(std::move(read));
    co_return co_await offthread::take(std::move(future));
}

void SyncOutbox::setBase(const QString& db, const QString& key, SharedText data) {
    if (!data) return;
    writeBase(db, key, store::WholeText(std::move(data)), std::nullopt);
}

void SyncOutbox::writeBase(const QString& db, const QString& key, store::WholeText data, std::optional<OwnText> own) {
    if (!data) return;
    connection();  // follows the store to its present folder first (which reads that file's own bases)
    if (own) {
        ownBases_[db + u'/' + key] = *own;
    } else {
        ownBases_.erase(db + u'/' + key);
    }
    // The last reference to a big text may be this task's: it is then freed on the worker too.
    auto write = [d = utf8(db), k = utf8(key), data = std::move(data), own = std::move(own)](SQLite::Database& c) mutable {
        // The digest is made here, once per base, where the text is in hand: a push then names
        // its base by reading 64 characters instead of hashing the whole text again.
        SQLite::Transaction tx(c);
        std::string digest;
        if (data.size() >= kPiecedFrom) {
            digest = writePieces(c, d, k, data);
        } else {
            const std::shared_ptr<const std::string> whole = data.joined();
            digest = digest::sha256Hex(*whole);
            dropPieces(c, d, k);
            SQLite::Statement q(c, "INSERT OR REPLACE INTO base (db_name, key, data) VALUES (?, ?, ?)");
            q.bind(1, d);
            q.bind(2, k);
            q.bindNoCopy(3, *whole);
            q.exec();
        }
        SQLite::Statement named(c, "INSERT OR REPLACE INTO base_sha256 (db_name, key, sha256) VALUES (?, ?, ?)");
        named.bind(1, d);
        named.bind(2, k);
        named.bind(3, digest);
        named.exec();
        if (own) {
            // After the base: its write dropped what the key's earlier base was.
            SQLite::Statement ours(c, "INSERT OR REPLACE INTO base_own (db_name, key, stamp_us, size, sha256) VALUES (?, ?, ?, ?, ?)");
            ours.bind(1, d);
            ours.bind(2, k);
            ours.bind(3, static_cast<int64_t>(own->stampMicros));
            ours.bind(4, static_cast<int64_t>(own->size));
            ours.bind(5, own->digest.toStdString());
            ours.exec();
        }
        tx.commit();
        data = {};
        return true;
    };
    onBaseWorker(std::move(write));
}

void SyncOutbox::setBase(const QString& db, const QString& key, const std::string& data) {
    setBase(db, key, store::sharedText(data));
}

void SyncOutbox::clearBase(const QString& db, const QString& key) {
    connection();
    ownBases_.erase(db + u'/' + key);
    auto drop = [d = utf8(db), k = utf8(key)](SQLite::Database& c) {
        SQLite::Transaction tx(c);
        // The base row's triggers drop its digest and own mark; a base in pieces has no row.
        for (const char* sql : {"DELETE FROM base WHERE db_name = ? AND key = ?", "DELETE FROM base_sha256 WHERE db_name = ? AND key = ?",
                                "DELETE FROM base_own WHERE db_name = ? AND key = ?"}) {
            SQLite::Statement q(c, sql);
            q.bind(1, d);
            q.bind(2, k);
            q.exec();
        }
        dropPieces(c, d, k);
        tx.commit();
        return true;
    };
    onBaseWorker(std::move(drop));
}

void SyncOutbox::markSynced(const QString& db, const QString& key, const std::string& data,
                            const std::optional<QString>& ifUpdatedAt) {
    markSynced(db, key, store::sharedText(data), ifUpdatedAt);
}

void SyncOutbox::markSynced(const QString& db, const QString& key, SharedText data,
                            const std::optional<QString>& ifUpdatedAt) {
    markSynced(db, key, data ? store::WholeText(std::move(data)) : store::WholeText(), ifUpdatedAt);
}

void SyncOutbox::markSynced(const QString& db, const QString& key, store::WholeText data,
                            const std::optional<QString>& ifUpdatedAt) {
    if (!connection()) return;
    writeBase(db, key, std::move(data), std::nullopt);
    clearPendingMark(db, key, ifUpdatedAt);
}

void SyncOutbox::markTaken(const QString& db, const QString& key, SharedText data, const QString& pushedAt,
                           const OwnText& own) {
    markTaken(db, key, data ? store::WholeText(std::move(data)) : store::WholeText(), pushedAt, own);
}

void SyncOutbox::markTaken(const QString& db, const QString& key, store::WholeText data, const QString& pushedAt,
                           const OwnText& own) {
    if (!connection()) return;
    writeBase(db, key, std::move(data), own);
    clearPendingMark(db, key, pushedAt);
}

std::optional<SyncOutbox::OwnText> SyncOutbox::ownBase(const QString& db, const QString& key) {
    if (!connection()) return std::nullopt;
    const auto own = ownBases_.find(db + u'/' + key);
    return own == ownBases_.end() ? std::nullopt : std::optional<OwnText>(own->second);
}

void SyncOutbox::clearPendingMark(const QString& db, const QString& key, const std::optional<QString>& ifUpdatedAt) {
    if (isDatabaseName(db)) {
        try {
            if (store::ListStore* lists = marksOf(db)) {
                if (ifUpdatedAt) {
                    lists->clearPending(key, *ifUpdatedAt);
                } else {
                    lists->clearPending(key);
                }
            }
        } catch (const std::exception& e) {
            qCWarning(kavloSync).noquote() << "outbox: clearing a synced key failed:" << e.what();
        }
    }
    refreshCount();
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
    ownBases_.clear();  // the bases go below, and with them (by the file's triggers) the rows of own ones
    if (!c) return;
    auto dropBases = [](SQLite::Database& db) {
        SQLite::Transaction tx(db);
        for (const char* sql : {"DELETE FROM base", "DELETE FROM base_sha256", "DELETE FROM base_own", "DELETE FROM base_piece",
                                "DELETE FROM base_layout"})
            db.exec(sql);
        tx.commit();
        return true;
    };
    onBaseWorker(std::move(dropBases));
    for (const char* sql : {"DELETE FROM pending", "DELETE FROM meta"}) {
        try {
            c->exec(sql);
        } catch (const std::exception& e) {
            qCWarning(kavloSync).noquote() << "outbox: clearing a table failed:" << e.what();
        }
    }
    for (const QString& name : databaseNames()) {
        try {
            if (store::ListStore* lists = marksOf(name))
                for (const auto& p : lists->pending()) lists->clearPending(p.key);
        } catch (const std::exception& e) {
            qCWarning(kavloSync).noquote() << "outbox: clearing the pending marks failed:" << e.what();
        }
    }
    refreshCount();
}

void PendingCount::set(int value) {
    if (value == value_) return;
    value_ = value;
    emit changed(value_);
}
