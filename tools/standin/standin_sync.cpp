#include "standin_sync.h"

#include "standin_account.h"
#include "standin_json_text.h"
#include "standin_push_body.h"
#include "standin_staff_rules.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrlQuery>

#include <SQLiteCpp/Savepoint.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "utils/json_limits.h"

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

namespace {

using Json = nlohmann::ordered_json;

void ensureSchema(SQLite::Database& db) {
    db.exec("CREATE TABLE IF NOT EXISTS sync_blobs (workspace_id TEXT NOT NULL, db_name TEXT NOT NULL, key TEXT NOT NULL,"
            " data TEXT NOT NULL, updated_at TEXT NOT NULL, received_us INTEGER NOT NULL, device_id TEXT NOT NULL,"
            " PRIMARY KEY (workspace_id, db_name, key))");
    // The digest of each stored text, made when it is stored, so a push naming its base is checked
    // without hashing the held text again; in a table of its own, so reading it never walks the
    // text's pages. Any other write of a text (tools write the table too) drops its digest, and a
    // text without one gets it at its first check.
    db.exec("CREATE TABLE IF NOT EXISTS sync_blob_sha256 (workspace_id TEXT NOT NULL, db_name TEXT NOT NULL,"
            " key TEXT NOT NULL, sha256 TEXT NOT NULL, PRIMARY KEY (workspace_id, db_name, key))");
    // The same for a big pushed text's length once written in an answer (as a JSON string, quotes
    // included), so a pull sends it without reading it first to measure it; a text without one
    // (older files, texts written by tools) is measured as before.
    db.exec("CREATE TABLE IF NOT EXISTS sync_blob_quoted_size (workspace_id TEXT NOT NULL, db_name TEXT NOT NULL,"
            " key TEXT NOT NULL, quoted INTEGER NOT NULL, PRIMARY KEY (workspace_id, db_name, key))");
    for (const char* event : {"INSERT", "UPDATE"}) {
        for (const auto& [table, what] : {std::pair{"sync_blob_sha256", "digest"}, std::pair{"sync_blob_quoted_size", "quoted_size"}}) {
            db.exec(std::string("CREATE TRIGGER IF NOT EXISTS sync_blob_") + event + "_drops_" + what + " AFTER " + event +
                    " ON sync_blobs BEGIN DELETE FROM " + table + " WHERE workspace_id = NEW.workspace_id"
                    " AND db_name = NEW.db_name AND key = NEW.key; END");
        }
    }
    db.exec("CREATE INDEX IF NOT EXISTS sync_blobs_received ON sync_blobs (workspace_id, received_us)");
    db.exec("CREATE TABLE IF NOT EXISTS sync_devices (workspace_id TEXT NOT NULL, device_id TEXT NOT NULL,"
            " platform TEXT, os TEXT, device_name TEXT, linked_at TEXT NOT NULL, last_seen TEXT NOT NULL,"
            " evicted INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (workspace_id, device_id))");
    db.exec("CREATE TABLE IF NOT EXISTS sync_rejects (workspace_id TEXT NOT NULL, db_name TEXT NOT NULL,"
            " key TEXT NOT NULL, PRIMARY KEY (workspace_id, db_name, key))");
    // Which staff device raised each replica tag of the books' bookkeeping (standin_staff_rules.h).
    db.exec("CREATE TABLE IF NOT EXISTS sync_replica_claims (workspace_id TEXT NOT NULL, tag TEXT NOT NULL,"
            " device_id TEXT NOT NULL, PRIMARY KEY (workspace_id, tag))");
    db.exec("CREATE TABLE IF NOT EXISTS sync_push_log (id INTEGER PRIMARY KEY AUTOINCREMENT, workspace_id TEXT NOT NULL,"
            " device_id TEXT NOT NULL, blob_count INTEGER NOT NULL, rejected_count INTEGER NOT NULL)");
}

std::string s(const QString& q) { return q.toStdString(); }

QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A column's text where SQLite holds it (until the statement steps again), read as getString()
// reads it (a value of another type as its text).
std::string_view textAt(SQLite::Statement& q, int column) {
    const SQLite::Column value = q.getColumn(column);
    const void* data = value.getBlob();
    const int size = value.getBytes();
    return data ? std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string_view();
}

// Stores one pushed text, bound where the body's reader holds it: SQLiteCpp binds a text only from
// a std::string, which would copy the whole text, so this one statement uses SQLite's own calls.
void storeBlob(SQLite::Database& db, const std::string& workspace, const std::string& dbName, const std::string& key,
               std::string_view data, const std::string& updatedAt, qint64 received, const std::string& device) {
    sqlite3* handle = db.getHandle();
    sqlite3_stmt* raw = nullptr;
    const char* sql = "INSERT OR REPLACE INTO sync_blobs (workspace_id, db_name, key, data, updated_at, received_us,"
                      " device_id) VALUES (?, ?, ?, ?, ?, ?, ?)";
    int rc = sqlite3_prepare_v2(handle, sql, -1, &raw, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
    const auto text = [&](int index, std::string_view value) {
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text64(raw, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
    };
    text(1, workspace);
    text(2, dbName);
    text(3, key);
    text(4, data);
    text(5, updatedAt);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(raw, 6, received);
    text(7, device);
    if (rc == SQLITE_OK) rc = sqlite3_step(raw);
    if (rc != SQLITE_DONE) throw SQLite::Exception(handle, rc);
}

Reply jsonReply(const Json& body, int status = 200) {
    return Reply::json(QByteArray::fromStdString(body.dump()), status);
}

// One text in a traffic note: "db/key=bytes", and ",own" or ",refused" when `mark` says so.
void noteText(QByteArray& note, std::string_view dbName, std::string_view key, std::size_t bytes, const char* mark = nullptr) {
    if (!note.isEmpty()) note.append(' ');
    note.append(QByteArray(dbName.data(), static_cast<qsizetype>(dbName.size())).toPercentEncoding());
    note.append('/');
    note.append(QByteArray(key.data(), static_cast<qsizetype>(key.size())).toPercentEncoding());
    note.append('=').append(QByteArray::number(static_cast<qulonglong>(bytes)));
    if (mark) note.append(',').append(mark);
}

Reply failure(const char* code, int status) {
    return jsonReply(Json{{"success", false}, {"code", code}}, status);
}

// "reason": "removed" when the device was removed from its workspace (by the owner), "not_linked"
// when it never was in it; the device's notice tells the two apart.
Reply evictedReply(const char* reason = "removed") {
    return jsonReply(Json{{"success", false}, {"evicted", true}, {"message", "device_evicted"}, {"reason", reason}}, 403);
}

std::optional<Json> bodyOf(const QHttpServerRequest& r) {
    const QByteArray raw = r.body();
    // Refused before parsing: a copy or an encoding of a deep value recurses once per level.
    if (json::nestedDeeperThan(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())))) {
        return std::nullopt;
    }
    Json parsed = Json::parse(raw.constBegin(), raw.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

QString text(const Json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString queryArg(const QHttpServerRequest& r, const char* key) {
    return r.query().queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

bool isDbName(const QString& name) {
    return name == QLatin1String("kavlo") || name == QLatin1String("institution") || name == QLatin1String("personal");
}

qint64 nowMicros() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// An ISO-8601 date-time as microseconds since the epoch; no zone reads as the server's local time.
std::optional<qint64> parseTime(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d+))?)?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QString zone = m.captured(8);
    QDateTime dt;
    if (zone.isEmpty()) {
        dt = QDateTime(date, time);
    } else if (zone == QLatin1String("Z")) {
        dt = QDateTime(date, time, Qt::UTC);
    } else {
        QString digits = zone.mid(1);
        digits.remove(u':');
        const int offset = (digits.left(2).toInt() * 60 + digits.mid(2, 2).toInt()) * 60;
        dt = QDateTime(date, time, Qt::OffsetFromUTC, zone.startsWith(u'-') ? -offset : offset);
    }
    if (!dt.isValid()) return std::nullopt;
    const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
    return dt.toMSecsSinceEpoch() / 1000 * 1000000 + fraction.toLongLong();
}

struct DeviceState {
    bool enrolled = false;
    bool evicted = false;
};

DeviceState deviceState(SQLite::Database& db, const QString& workspace, const QString& device) {
    SQLite::Statement q(db, "SELECT evicted FROM sync_devices WHERE workspace_id = ? AND device_id = ?");
    q.bind(1, s(workspace));
    q.bind(2, s(device));
    if (!q.executeStep()) return {};
    const bool evicted = q.getColumn(0).getInt() != 0;
    return DeviceState{!evicted, evicted};
}

void touchDevice(SQLite::Database& db, const QString& workspace, const QString& device) {
    SQLite::Statement q(db, "UPDATE sync_devices SET last_seen = ? WHERE workspace_id = ? AND device_id = ? AND evicted = 0");
    q.bind(1, s(nowText()));
    q.bind(2, s(workspace));
    q.bind(3, s(device));
    q.exec();
}

// The grant check every sync request passes; owner-only requests also need the owner's grant.
// A device removed from its workspace keeps being told so: its revoked grant gets the eviction
// refusal (so it wipes and signs out) rather than a plain 401.
std::optional<Reply> authorise(Server& server, const QHttpServerRequest& r, const QString& workspace, const QString& device,
                               bool ownerOnly) {
    const auto grant = grantOf(server, r);
    if (grant && grant->revoked && grant->workspaceId == workspace && grant->deviceId == device && !device.isEmpty()) {
        return evictedReply();
    }
    if (device.isEmpty()) return grant ? failure("invalid_request", 400) : failure("unauthorized", 401);
    if (auto refusal = checkGrant(server, r, workspace, device)) return refusal;
    if (ownerOnly && grant->kind != QLatin1String("owner")) return failure("forbidden_role", 403);
    return std::nullopt;
}

bool rejectedByRule(SQLite::Database& db, const QString& workspace, const QString& dbName, const QString& key) {
    SQLite::Statement q(db, "SELECT 1 FROM sync_rejects WHERE workspace_id = ? AND db_name = ? AND key = ?");
    q.bind(1, s(workspace));
    q.bind(2, s(dbName));
    q.bind(3, s(key));
    return q.executeStep();
}

Json nameOf(const PushedBlob& blob, const char* reason = "invalid") {
    Json name = Json::object();
    name["db_name"] = blob.dbNameValue;
    name["key"] = blob.keyValue;
    name["reason"] = reason;
    return name;
}

// How far ahead of the server's clock a staff text may be dated (device clocks drift a little).
constexpr qint64 kStaffClockMarginMicros = 5LL * 60 * 1000 * 1000;

// The replica tags staff devices of the workspace claimed (standin_staff_rules.h).
ReplicaClaims replicaClaims(SQLite::Database& db, const QString& workspace) {
    SQLite::Statement q(db, "SELECT tag, device_id FROM sync_replica_claims WHERE workspace_id = ?");
    q.bind(1, s(workspace));
    ReplicaClaims out;
    while (q.executeStep()) out[q.getColumn(0).getString()] = q.getColumn(1).getString();
    return out;
}

void keepClaims(SQLite::Database& db, const QString& workspace, const ReplicaClaims& claimed) {
    for (const auto& [tag, device] : claimed) {
        SQLite::Statement q(db, "INSERT OR IGNORE INTO sync_replica_claims (workspace_id, tag, device_id) VALUES (?, ?, ?)");
        q.bind(1, s(workspace));
        q.bind(2, tag);
        q.bind(3, device);
        q.exec();
    }
}

// Why a staff grant's blob is refused (null when it may be stored): a key the cash desk does not
// write, a text dated beyond the server's time and a margin (it would win over every owner's
// change), or a text that changes what the desk does not (standin_staff_rules.h: a record dropped
// or emptied, a field rewritten, a debt zeroed ...), with the replica tags it claims when stored.
StaffVerdict staffRefusal(SQLite::Database& db, const QString& workspace, const QString& dbName, const QString& key,
                          std::string_view data, qint64 time, const ReplicaClaims& claims, const QString& device) {
    if (!staffMayWrite(dbName, key)) return {"forbidden_key", {}};
    if (time > nowMicros() + kStaffClockMarginMicros) return {"dated_ahead", {}};
    SQLite::Statement held(db, "SELECT data FROM sync_blobs WHERE workspace_id = ? AND db_name = ? AND key = ?");
    held.bind(1, s(workspace));
    held.bind(2, s(dbName));
    held.bind(3, s(key));
    const bool holds = held.executeStep();
    return staffTextVerdict(s(dbName), s(key), data, holds ? std::optional<std::string_view>(textAt(held, 0)) : std::nullopt,
                            claims, s(device));
}

// The SHA-256 of a text in lower-case hex, as a push names its base.
std::string digestOf(std::string_view text) {
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

void keepDigest(SQLite::Database& db, const QString& workspace, const std::string& dbName, const std::string& key,
                const std::string& digest) {
    SQLite::Statement keep(db, "INSERT OR REPLACE INTO sync_blob_sha256 (workspace_id, db_name, key, sha256) VALUES (?, ?, ?, ?)");
    keep.bind(1, s(workspace));
    keep.bind(2, dbName);
    keep.bind(3, key);
    keep.bind(4, digest);
    keep.exec();
}

void keepQuotedSize(SQLite::Database& db, const QString& workspace, const std::string& dbName, const std::string& key,
                    qint64 quoted) {
    SQLite::Statement keep(db, "INSERT OR REPLACE INTO sync_blob_quoted_size (workspace_id, db_name, key, quoted)"
                               " VALUES (?, ?, ?, ?)");
    keep.bind(1, s(workspace));
    keep.bind(2, dbName);
    keep.bind(3, key);
    keep.bind(4, static_cast<int64_t>(quoted));
    keep.exec();
}

// A blob that names the text it was merged from ("base_sha256": the SHA-256 of that text, in hex)
// while the server holds another text of the key: storing it would drop what that other text
// brought (a counter raised on another till), so the device is told to pull and merge first.
bool mergedFromAnotherText(SQLite::Database& db, const QString& workspace, const PushedBlob& blob) {
    if (!blob.object || !blob.baseSha256 || !blob.dbName || !blob.key) return false;
    const std::string dbText(*blob.dbName), keyText(*blob.key);
    std::string digest;
    SQLite::Statement kept(db, "SELECT sha256 FROM sync_blob_sha256 WHERE workspace_id = ? AND db_name = ? AND key = ?");
    kept.bind(1, s(workspace));
    kept.bind(2, dbText);
    kept.bind(3, keyText);
    if (kept.executeStep()) {
        digest = kept.getColumn(0).getString();
    } else {
        SQLite::Statement held(db, "SELECT data FROM sync_blobs WHERE workspace_id = ? AND db_name = ? AND key = ?");
        held.bind(1, s(workspace));
        held.bind(2, dbText);
        held.bind(3, keyText);
        // Nothing held: nothing a taken text could drop.
        if (!held.executeStep()) return false;
        digest = digestOf(textAt(held, 0));
        held.reset();
        keepDigest(db, workspace, dbText, keyText, digest);
    }
    return digest != *blob.baseSha256;
}

// Appends a row's stored text as a JSON string, read a chunk at a time (`chunk` is the reading
// buffer, kept from one row to the next).
void appendStoredText(SQLite::Database& db, sqlite3_int64 rowid, QByteArray& answer, std::string& chunk) {
    sqlite3_blob* raw = nullptr;
    if (sqlite3_blob_open(db.getHandle(), "main", "sync_blobs", "data", rowid, 0, &raw) != SQLITE_OK) {
        sqlite3_blob_close(raw);
        // A value that is neither a text nor bytes (a tool may write a number): read as its text.
        SQLite::Statement one(db, "SELECT data FROM sync_blobs WHERE rowid = ?");
        one.bind(1, static_cast<int64_t>(rowid));
        if (!one.executeStep()) throw SQLite::Exception(db.getHandle(), SQLITE_ERROR);
        jsontext::appendQuoted(answer, textAt(one, 0));
        return;
    }
    const std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob*)> blob(raw, &sqlite3_blob_close);
    const int size = sqlite3_blob_bytes(raw);
    // Room for the whole text with a usual share of escapes, made once.
    jsontext::makeRoom(answer, static_cast<std::size_t>(size) + static_cast<std::size_t>(size) / 4 + 2);
    constexpr int kChunk = 1 << 20;
    // The buffer grows to what the texts read so far needed: a pull of small texts never fills (and
    // faults in) a megabyte it does not use.
    chunk.resize(std::max(chunk.size(), static_cast<std::size_t>(std::min(kChunk, size))));
    jsontext::QuotedWriter writer(answer);
    for (int offset = 0; offset < size; offset += kChunk) {
        const int n = std::min(kChunk, size - offset);
        const int rc = sqlite3_blob_read(raw, chunk.data(), n, offset);
        if (rc != SQLITE_OK) throw SQLite::Exception(db.getHandle(), rc);
        writer.add(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    }
    writer.finish();
}

// A stored text of this size or more goes out as it is read (see pull).
constexpr int kStreamFromBytes = 1 << 20;
// How many chunks of such a text are escaped at once while it goes out.
constexpr std::size_t kEscapedAhead = 4;

// A stored text read a chunk at a time through SQLite's blob reads, each chunk handed to `take`;
// the text's size first to `size` (nothing read when it answers false). False when the value is
// neither a text nor bytes (a tool may write a number): the caller then reads it as its text.
template <typename Size, typename Take>
bool readStoredText(SQLite::Database& db, sqlite3_int64 rowid, std::string& chunk, Size&& size, Take&& take) {
    sqlite3_blob* raw = nullptr;
    if (sqlite3_blob_open(db.getHandle(), "main", "sync_blobs", "data", rowid, 0, &raw) != SQLITE_OK) {
        sqlite3_blob_close(raw);
        return false;
    }
    const std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob*)> blob(raw, &sqlite3_blob_close);
    const int bytes = sqlite3_blob_bytes(raw);
    if (!size(bytes)) return true;
    constexpr int kChunk = 1 << 20;
    chunk.resize(std::max(chunk.size(), static_cast<std::size_t>(std::min(kChunk, bytes))));
    for (int offset = 0; offset < bytes; offset += kChunk) {
        const int n = std::min(kChunk, bytes - offset);
        const int rc = sqlite3_blob_read(raw, chunk.data(), n, offset);
        if (rc != SQLITE_OK) throw SQLite::Exception(db.getHandle(), rc);
        take(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    }
    return true;
}

// The pull's answer is written straight from the rows: the texts go in as JSON strings as they are
// read, never copied into records and encoded (a 146 MB list took seconds that way). The answer is
// exactly what encoding {"success":true,"blobs":[...]} would write, and a stored text that is not
// UTF-8 fails the request as that encoding failed it. An answer holding a big text goes out as it
// is read, its length said up front (the length its push kept, else each big text measured and
// checked in a first reading), so the client receives it while the rest is still read here; a small
// one is made whole first.
//
// A text the pulling device pushed itself (the held, latest text of its key) is left out: the device
// holds it already, and a busy shop's sales list would otherwise come back after every sale. A pull
// from the first since or earlier gets every text (a device after a wipe, a restore or a full pull
// asks from there for everything), and so does a pull with "own=1" (a device whose push went
// unanswered asks whether the server stored it). A server that knows only the sync contract
// (`SyncOptions::lastWriteWins`) answers every text.
Reply pull(Server& server, const QHttpServerRequest& r, const SyncOptions& options) {
    SQLite::Database& db = server.db();
    const QString workspace = queryArg(r, "workspace_id");
    const QString device = queryArg(r, "device_id");
    if (auto refusal = authorise(server, r, workspace, device, false)) return *refusal;
    if (deviceState(db, workspace, device).evicted) return evictedReply();
    const auto since = parseTime(queryArg(r, "since"));
    if (!since) return failure("invalid_since", 400);
    static const qint64 firstSince = *parseTime(QStringLiteral("2000-01-01T00:00:00.000Z"));
    const bool withOwn = options.lastWriteWins || *since <= firstSince || queryArg(r, "own") == QLatin1String("1");

    // With each big text's length once written, when a push kept it.
    SQLite::Statement q(db, "SELECT b.rowid, b.db_name, b.key, b.updated_at, k.quoted, b.device_id FROM sync_blobs b"
                            " LEFT JOIN sync_blob_quoted_size k ON k.workspace_id = b.workspace_id"
                            " AND k.db_name = b.db_name AND k.key = b.key"
                            " WHERE b.workspace_id = ? AND b.received_us > ? AND (? OR b.device_id <> ?)"
                            " ORDER BY b.received_us ASC");
    q.bind(1, s(workspace));
    q.bind(2, static_cast<int64_t>(*since));
    q.bind(3, withOwn ? 1 : 0);
    q.bind(4, s(device));
    // The answer's parts in order: bytes made here, and big stored texts to write as they are read.
    struct Part {
        QByteArray made;
        sqlite3_int64 rowid = 0;  // > 0: a stored text of `stored` bytes, `quoted` once written
        int stored = 0;
        qint64 quoted = 0;
    };
    std::vector<Part> parts(1);
    parts.back().made = "{\"success\":true,\"blobs\":[";
    std::string chunk;
    bool first = true;
    QByteArray note;  // the texts answered, for the traffic watcher
    const std::string self = s(device);
    try {
        while (q.executeStep()) {
            std::size_t storedBytes = 0;
            QByteArray& answer = parts.back().made;
            answer.append(first ? "{\"db_name\":" : ",{\"db_name\":");
            first = false;
            jsontext::appendQuoted(answer, textAt(q, 1));
            answer.append(",\"key\":");
            jsontext::appendQuoted(answer, textAt(q, 2));
            answer.append(",\"data\":");
            const sqlite3_int64 rowid = q.getColumn(0).getInt64();
            const std::optional<qint64> kept =
                q.getColumn(4).isNull() ? std::nullopt : std::optional<qint64>(q.getColumn(4).getInt64());
            Part big;
            jsontext::QuotedSizer sizer;
            // A big text is measured (and checked) in a first reading, unless its push kept its length.
            const bool read = readStoredText(
                db, rowid, chunk,
                [&](int bytes) {
                    storedBytes = static_cast<std::size_t>(bytes);
                    if (bytes < kStreamFromBytes) return false;
                    big.rowid = rowid;
                    big.stored = bytes;
                    return !kept;
                },
                [&sizer](std::string_view piece) { sizer.add(piece); });
            if (read && big.rowid > 0) {
                big.quoted = kept ? *kept : static_cast<qint64>(sizer.finish());
                parts.push_back(std::move(big));
                parts.emplace_back();
            } else if (read) {
                appendStoredText(db, rowid, answer, chunk);
            } else {
                // A value that is neither a text nor bytes: read as its text.
                SQLite::Statement one(db, "SELECT data FROM sync_blobs WHERE rowid = ?");
                one.bind(1, static_cast<int64_t>(rowid));
                if (!one.executeStep()) throw SQLite::Exception(db.getHandle(), SQLITE_ERROR);
                storedBytes = textAt(one, 0).size();
                jsontext::appendQuoted(answer, textAt(one, 0));
            }
            noteText(note, textAt(q, 1), textAt(q, 2), storedBytes, textAt(q, 5) == self ? "own" : nullptr);
            QByteArray& after = parts.back().made;
            after.append(",\"updated_at\":");
            jsontext::appendQuoted(after, textAt(q, 3));
            after.append('}');
        }
    } catch (const jsontext::InvalidText&) {
        // The device counts as seen even so, as when the answer failed only at its encoding.
        q.reset();
        touchDevice(db, workspace, device);
        throw;
    }
    parts.back().made.append("]}");
    touchDevice(db, workspace, device);
    if (parts.size() == 1) {
        Reply whole = Reply::json(parts.front().made);
        whole.trafficNote = std::move(note);
        return whole;
    }

    auto stream = std::make_shared<Reply::Stream>();
    for (const Part& part : parts) stream->length += part.rowid > 0 ? part.quoted : part.made.size();
    // Written when the answer goes out, right after this (nothing is stored in between).
    stream->write = [&db, parts = std::move(parts)](const std::function<void(QByteArrayView)>& write) {
        std::string reading;
        for (const Part& part : parts) {
            if (part.rowid <= 0) {
                write(part.made);
                continue;
            }
            qint64 written = 0;
            const auto send = [&](const QByteArray& piece) {
                // Never more than the length said (a kept length that is not the text's): the
                // answer is dropped short, so the client never takes a cut one for whole.
                if (written + piece.size() > part.quoted) throw std::runtime_error("a stored text is longer than answered");
                written += piece.size();
                write(piece);
            };
            // Each chunk read is escaped on a thread of its own while the ones before it go out.
            jsontext::QuotedPipeline pipeline(send, kEscapedAhead);
            const bool same = readStoredText(
                db, part.rowid, reading, [&part](int bytes) { return bytes == part.stored; },
                [&](std::string_view text) { pipeline.add(text); });
            pipeline.finish();
            if (!same || written != part.quoted) throw std::runtime_error("a stored text changed while it was answered");
        }
    };
    Reply reply = Reply::json(QByteArray());
    reply.stream = std::move(stream);
    reply.trafficNote = std::move(note);
    return reply;
}

Reply push(Server& server, const QHttpServerRequest& r, const SyncOptions& options) {
    SQLite::Database& db = server.db();
    const auto body = readPushBody(r.body());
    if (!body) return failure("invalid_request", 400);
    const QString workspace = body->workspaceId ? qtext(*body->workspaceId) : QString();
    const QString device = body->deviceId ? qtext(*body->deviceId) : QString();
    if (auto refusal = authorise(server, r, workspace, device, false)) return *refusal;
    if (deviceState(db, workspace, device).evicted) return evictedReply();
    if (!body->blobsListed) return failure("invalid_request", 400);

    const auto grant = grantOf(server, r);
    const bool staff = !grant || grant->kind != QLatin1String("owner");

    // The push's blobs are stored in one transaction: a pull never sees half of one change.
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    qint64 last = 0;
    {
        SQLite::Statement q(db, "SELECT MAX(received_us) FROM sync_blobs WHERE workspace_id = ?");
        q.bind(1, s(workspace));
        if (q.executeStep() && !q.getColumn(0).isNull()) last = q.getColumn(0).getInt64();
    }
    // One blob merged from a text the server no longer holds refuses the whole push: the lists of
    // one change leave together, so none of them is stored without the others.
    std::vector<bool> staleBlob;
    for (const PushedBlob& blob : body->blobs)
        staleBlob.push_back(!options.lastWriteWins && mergedFromAnotherText(db, workspace, blob));
    const bool stale = std::find(staleBlob.begin(), staleBlob.end(), true) != staleBlob.end();
    // The replica tags staff devices claimed, as each stored blob of this push adds to them.
    ReplicaClaims claims = staff ? replicaClaims(db, workspace) : ReplicaClaims{};
    std::size_t index = 0;
    Json rejected = Json::array();
    QByteArray note;  // the texts pushed, for the traffic watcher
    for (const PushedBlob& blob : body->blobs) {
        const bool ownBaseChanged = staleBlob[index++];
        const std::size_t refusedBefore = rejected.size();
        const auto noted = qScopeGuard([&] {
            noteText(note, blob.dbName.value_or("?"), blob.key.value_or("?"), blob.data ? blob.data->size() : 0,
                     rejected.size() > refusedBefore ? "refused" : nullptr);
        });
        if (!blob.object || !blob.dbName || !blob.key || !blob.data || !blob.updatedAt) {
            rejected.push_back(nameOf(blob));
            continue;
        }
        const QString dbName = qtext(*blob.dbName);
        const QString key = qtext(*blob.key);
        const QString updatedAt = qtext(*blob.updatedAt);
        const std::string_view data = *blob.data;
        const auto time = parseTime(updatedAt);
        if (!isDbName(dbName) || key.isEmpty() || !time || static_cast<qint64>(data.size()) > options.maxBlobBytes ||
            rejectedByRule(db, workspace, dbName, key)) {
            rejected.push_back(nameOf(blob));
            continue;
        }
        ReplicaClaims claimed;
        if (staff) {
            StaffVerdict verdict = staffRefusal(db, workspace, dbName, key, data, *time, claims, device);
            if (verdict.refusal) {
                rejected.push_back(nameOf(blob, verdict.refusal));
                continue;
            }
            claimed = std::move(verdict.claimed);
        }
        if (stale) {
            rejected.push_back(nameOf(blob, ownBaseChanged ? "base_changed" : "change_refused"));
            continue;
        }
        // Every text the server answers as taken is stored: the last push that arrives is the
        // server's copy (the devices merge before they push). The blob's own savepoint keeps a
        // failed write from taking the push's other blobs with it; it is then named as rejected.
        try {
            SQLite::Savepoint one(db, "blob");
            const qint64 received = std::max(nowMicros(), last + 1);
            // The digest of a big text takes about as long as storing it, and so does its length
            // once written in an answer (kept for the pulls of a text sent as it is read): all at once.
            auto digest = std::async(std::launch::async, [data] { return digestOf(data); });
            std::future<std::optional<qint64>> quoted;
            if (data.size() >= static_cast<std::size_t>(kStreamFromBytes)) {
                quoted = std::async(std::launch::async, [data]() -> std::optional<qint64> {
                    try {
                        return static_cast<qint64>(jsontext::quotedSize(data));
                    } catch (const jsontext::InvalidText&) {
                        return std::nullopt;  // never kept: a pull measures it, and refuses it, as before
                    }
                });
            }
            storeBlob(db, s(workspace), s(dbName), s(key), data, s(updatedAt), received, s(device));
            keepDigest(db, workspace, s(dbName), s(key), digest.get());
            if (quoted.valid()) {
                if (const std::optional<qint64> size = quoted.get()) keepQuotedSize(db, workspace, s(dbName), s(key), *size);
            }
            keepClaims(db, workspace, claimed);
            one.release();
            last = received;
            claims.insert(claimed.begin(), claimed.end());
        } catch (const SQLite::Exception& e) {
            qWarning("stand-in: a pushed blob could not be stored: %s", e.what());
            rejected.push_back(nameOf(blob, "not_stored"));
        }
    }
    SQLite::Statement log(db, "INSERT INTO sync_push_log (workspace_id, device_id, blob_count, rejected_count) VALUES (?, ?, ?, ?)");
    log.bind(1, s(workspace));
    log.bind(2, s(device));
    log.bind(3, static_cast<int>(body->blobs.size()));
    log.bind(4, static_cast<int>(rejected.size()));
    log.exec();
    touchDevice(db, workspace, device);
    tx.commit();

    Json reply = Json::object();
    reply["success"] = true;
    reply["rejected"] = std::move(rejected);
    // Says that "base_sha256" was checked: a taken text was merged from the server's copy.
    if (!options.lastWriteWins) reply["base_checked"] = true;
    Reply answer = jsonReply(reply);
    answer.trafficNote = std::move(note);
    return answer;
}

Reply link(Server& server, const QHttpServerRequest& r) {
    SQLite::Database& db = server.db();
    const auto body = bodyOf(r);
    if (!body) return failure("invalid_request", 400);
    const QString workspace = text(*body, "workspace_id");
    const QString device = text(*body, "device_id");
    if (auto refusal = authorise(server, r, workspace, device, true)) return *refusal;
    const auto claim = body->find("claim");
    const bool claiming = claim != body->end() && claim->is_boolean() && claim->get<bool>();

    const DeviceState known = deviceState(db, workspace, device);
    if (!known.enrolled && !claiming) return evictedReply(known.evicted ? "removed" : "not_linked");
    const QString now = nowText();
    if (known.enrolled) {
        SQLite::Statement q(db, "UPDATE sync_devices SET platform = ?, os = ?, device_name = ?, last_seen = ?"
                                " WHERE workspace_id = ? AND device_id = ?");
        q.bind(1, s(text(*body, "platform")));
        q.bind(2, s(text(*body, "os")));
        q.bind(3, s(text(*body, "device_name")));
        q.bind(4, s(now));
        q.bind(5, s(workspace));
        q.bind(6, s(device));
        q.exec();
    } else {
        SQLite::Statement q(db, "INSERT OR REPLACE INTO sync_devices (workspace_id, device_id, platform, os, device_name,"
                                " linked_at, last_seen, evicted) VALUES (?, ?, ?, ?, ?, ?, ?, 0)");
        q.bind(1, s(workspace));
        q.bind(2, s(device));
        q.bind(3, s(text(*body, "platform")));
        q.bind(4, s(text(*body, "os")));
        q.bind(5, s(text(*body, "device_name")));
        q.bind(6, s(now));
        q.bind(7, s(now));
        q.exec();
    }
    return jsonReply(Json{{"success", true}});
}

Reply devices(Server& server, const QHttpServerRequest& r) {
    SQLite::Database& db = server.db();
    const QString workspace = queryArg(r, "workspace_id");
    const QString device = queryArg(r, "device_id");
    if (auto refusal = authorise(server, r, workspace, device, true)) return *refusal;
    SQLite::Statement q(db, "SELECT device_id, platform, device_name, last_seen, linked_at FROM sync_devices"
                            " WHERE workspace_id = ? AND evicted = 0 ORDER BY linked_at, device_id");
    q.bind(1, s(workspace));
    Json list = Json::array();
    while (q.executeStep()) {
        Json d = Json::object();
        d["device_id"] = q.getColumn(0).getString();
        d["platform"] = q.getColumn(1).getString();
        d["device_name"] = q.getColumn(2).getString();
        d["last_seen"] = q.getColumn(3).getString();
        d["linked_at"] = q.getColumn(4).getString();
        list.push_back(std::move(d));
    }
    Json reply = Json::object();
    reply["success"] = true;
    reply["devices"] = std::move(list);
    return jsonReply(reply);
}

Reply unlink(Server& server, const QHttpServerRequest& r) {
    SQLite::Database& db = server.db();
    const auto body = bodyOf(r);
    if (!body) return failure("invalid_request", 400);
    const QString workspace = text(*body, "workspace_id");
    const QString device = text(*body, "device_id");
    if (auto refusal = authorise(server, r, workspace, device, true)) return *refusal;
    const QString target = text(*body, "target_device_id");
    if (!deviceState(db, workspace, target).enrolled) return failure("not_found", 404);
    sync::evictDevice(server, workspace, target);
    return jsonReply(Json{{"success", true}});
}

}  // namespace

void registerSyncRoutes(Server& server, SyncOptions options) {
    ensureSchema(server.db());
    Server* sv = &server;
    server.route(Method::Get, QStringLiteral("/api/sync/pull"),
                 [sv, options](const QHttpServerRequest& r) { return pull(*sv, r, options); });
    server.route(Method::Post, QStringLiteral("/api/sync/push"),
                 [sv, options](const QHttpServerRequest& r) { return push(*sv, r, options); });
    server.route(Method::Post, QStringLiteral("/api/sync/link"), [sv](const QHttpServerRequest& r) { return link(*sv, r); });
    server.route(Method::Get, QStringLiteral("/api/sync/devices"), [sv](const QHttpServerRequest& r) { return devices(*sv, r); });
    server.route(Method::Delete, QStringLiteral("/api/sync/unlink"), [sv](const QHttpServerRequest& r) { return unlink(*sv, r); });
}

namespace sync {

void evictDevice(Server& server, const QString& workspaceId, const QString& deviceId) {
    ensureSchema(server.db());
    revokeDeviceGrants(server, workspaceId, deviceId);
    const QString now = nowText();
    SQLite::Statement q(server.db(), "INSERT INTO sync_devices (workspace_id, device_id, linked_at, last_seen, evicted)"
                                     " VALUES (?, ?, ?, ?, 1) ON CONFLICT (workspace_id, device_id) DO UPDATE SET evicted = 1");
    q.bind(1, s(workspaceId));
    q.bind(2, s(deviceId));
    q.bind(3, s(now));
    q.bind(4, s(now));
    q.exec();
}

void failStoring(Server& server, const QString& workspaceId, const QString& dbName, const QString& key) {
    ensureSchema(server.db());
    // A trigger, so the write itself fails as a full disk or a broken file would make it fail.
    const auto literal = [](QString text) { return "'" + s(text.replace(u'\'', QStringLiteral("''"))) + "'"; };
    static int count = 0;
    const std::string sql = "CREATE TEMP TRIGGER standin_fail_store_" + std::to_string(++count) +
                            " BEFORE INSERT ON sync_blobs WHEN NEW.workspace_id = " + literal(workspaceId) +
                            " AND NEW.db_name = " + literal(dbName) + " AND NEW.key = " + literal(key) +
                            " BEGIN SELECT RAISE(ABORT, 'storage failed'); END";
    server.db().exec(sql);
}

void rejectBlob(Server& server, const QString& workspaceId, const QString& dbName, const QString& key) {
    ensureSchema(server.db());
    SQLite::Statement q(server.db(), "INSERT OR IGNORE INTO sync_rejects (workspace_id, db_name, key) VALUES (?, ?, ?)");
    q.bind(1, s(workspaceId));
    q.bind(2, s(dbName));
    q.bind(3, s(key));
    q.exec();
}

void acceptBlob(Server& server, const QString& workspaceId, const QString& dbName, const QString& key) {
    ensureSchema(server.db());
    SQLite::Statement q(server.db(), "DELETE FROM sync_rejects WHERE workspace_id = ? AND db_name = ? AND key = ?");
    q.bind(1, s(workspaceId));
    q.bind(2, s(dbName));
    q.bind(3, s(key));
    q.exec();
}

std::optional<std::string> blobData(Server& server, const QString& workspaceId, const QString& dbName, const QString& key) {
    ensureSchema(server.db());
    SQLite::Statement q(server.db(), "SELECT data FROM sync_blobs WHERE workspace_id = ? AND db_name = ? AND key = ?");
    q.bind(1, s(workspaceId));
    q.bind(2, s(dbName));
    q.bind(3, s(key));
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
}

int blobCount(Server& server, const QString& workspaceId) {
    ensureSchema(server.db());
    SQLite::Statement q(server.db(), "SELECT COUNT(*) FROM sync_blobs WHERE workspace_id = ?");
    q.bind(1, s(workspaceId));
    return q.executeStep() ? q.getColumn(0).getInt() : 0;
}

QList<int> pushSizes(Server& server, const QString& workspaceId) {
    ensureSchema(server.db());
    SQLite::Statement q(server.db(), "SELECT blob_count FROM sync_push_log WHERE workspace_id = ? ORDER BY id");
    q.bind(1, s(workspaceId));
    QList<int> out;
    while (q.executeStep()) out.append(q.getColumn(0).getInt());
    return out;
}

QStringList linkedDevices(Server& server, const QString& workspaceId) {
    ensureSchema(server.db());
    SQLite::Statement q(server.db(), "SELECT device_id FROM sync_devices WHERE workspace_id = ? AND evicted = 0 ORDER BY device_id");
    q.bind(1, s(workspaceId));
    QStringList out;
    while (q.executeStep()) out.append(QString::fromStdString(q.getColumn(0).getString()));
    return out;
}

}  // namespace sync

}  // namespace standin
