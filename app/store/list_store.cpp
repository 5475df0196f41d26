#include "store/list_store.h"

#include "store/store_error.h"
#include "store/memory_release.h"
#include "store/object_rows.h"
#include "store/row_log.h"
#include "store/row_merge.h"
#include "store/row_sync.h"
#include "store/row_text.h"
#include "utils/json_read.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/time_text.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <mutex>
#include <list>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace store {

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

// What kv_list_state says about a key (a key only in kv_blobs: version 0, nothing compacted).
struct KeyState {
    bool known = false;
    std::int64_t version = 0;
    std::int64_t compacted = 0;
    std::string baseStamp;  // kv_blobs.updated_at as the engine last wrote or read it
    std::string updatedAt;
};

// A key's kv_blobs time, read from the index beside the table: in the table it lies after the
// text, and reaching it walks every overflow page of a big list (70-110 ms for 120 MB of sales).
// A file the index is missing from (replaced under the store) is read the table's way.
SQLite::Statement stampQuery(SQLite::Database& db, const std::string& columns) {
    try {
        return SQLite::Statement(db, "SELECT " + columns + " FROM kv_blobs INDEXED BY kv_blobs_stamp WHERE key = ?");
    } catch (const SQLite::Exception&) {
        return SQLite::Statement(db, "SELECT " + columns + " FROM kv_blobs WHERE key = ?");
    }
}

std::optional<std::string> blobStamp(SQLite::Database& db, const std::string& key) {
    SQLite::Statement q = stampQuery(db, "updated_at");
    q.bind(1, key);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
}

KeyState readState(SQLite::Database& db, const std::string& key) {
    KeyState st;
    SQLite::Statement q(db, "SELECT version, compacted, base_stamp, updated_at FROM kv_list_state WHERE key = ?");
    q.bind(1, key);
    if (q.executeStep()) {
        st.known = true;
        st.version = q.getColumn(0).getInt64();
        st.compacted = q.getColumn(1).getInt64();
        st.baseStamp = q.getColumn(2).getString();
        st.updatedAt = q.getColumn(3).getString();
    }
    return st;
}

// Memory for a big text, backed by huge pages where the system gives them: the copy of a 128 MB
// list then faults once per 2 MB instead of once per 4 KB, and on virtual machines it read in
// 100 ms against 250-300 ms with its 4 KB pages made present up front. The pages are not made
// present here: doing that holds the process's memory map for the whole region (200 ms and more
// on a virtual machine), and every other thread's fault waited for it, the window's too.
std::shared_ptr<char> textRegion(std::size_t size) {
    if (size >= (1u << 20)) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            madvise(p, size, MADV_HUGEPAGE);  // only advice: without it the pages come 4 KB at a time
            return std::shared_ptr<char>(static_cast<char*>(p), [size](char* q) {
                releasePages(q, size);
                munmap(q, size);
            });
        }
    }
    return std::shared_ptr<char>(new char[size + 1], std::default_delete<char[]>());
}

struct BlobText {
    std::shared_ptr<char> region;
    std::string_view text;
    std::string stamp;
};

// The key's kv_blobs text read straight into one region, and its updated_at.
std::optional<BlobText> readBlob(SQLite::Database& db, const std::string& key) {
    SQLite::Statement q = stampQuery(db, "rowid, updated_at");
    q.bind(1, key);
    if (!q.executeStep()) return std::nullopt;
    const sqlite3_int64 rowid = q.getColumn(0).getInt64();
    BlobText out;
    out.stamp = q.getColumn(1).getString();
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db.getHandle(), "main", "kv_blobs", "data", rowid, 0, &blob) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db.getHandle());
        sqlite3_blob_close(blob);
        throw StoreError("Cannot read the stored text of " + key + ": " + message);
    }
    const auto size = static_cast<std::size_t>(sqlite3_blob_bytes(blob));
    out.region = textRegion(size);
    const int rc = size == 0 ? SQLITE_OK : sqlite3_blob_read(blob, out.region.get(), static_cast<int>(size), 0);
    sqlite3_blob_close(blob);
    if (rc != SQLITE_OK) throw StoreError("Cannot read the stored text of " + key);
    out.text = std::string_view(out.region.get(), size);
    return out;
}

// One journal entry's plan: pairs (start, count); start -1 takes the entry's next rows.
struct Plan {
    std::size_t from = 0;
    std::vector<std::int64_t> runs;
};

std::string encodePlan(const Plan& plan) {
    std::string out = "{\"from\":" + std::to_string(plan.from) + ",\"runs\":[";
    for (std::size_t i = 0; i < plan.runs.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(plan.runs[i]);
    }
    return out + "]}";
}

// Applies one journal entry to the rows it was written against.
ImagePtr applyEntry(const ImagePtr& old, const std::string& key, std::int64_t seq, const std::string& planText,
                    std::string rowsText) {
    const std::string what = key + " (journal entry " + std::to_string(seq) + ")";
    const auto plan = json::parse(planText);
    const Json* from = plan ? json::field(*plan, "from") : nullptr;
    const Json* runs = plan ? json::field(*plan, "runs") : nullptr;
    if (!from || !from->is_number_unsigned() || !runs || !runs->is_array() || runs->size() % 2 != 0)
        throw StoreError("The journal of " + what + " cannot be read; it was kept and nothing was written");
    if (from->get<std::size_t>() != old->rows.size())
        throw StoreError("The journal of " + what + " does not follow the rows before it; it was kept");
    auto buffer = sharedText(std::move(rowsText));
    ScannedRows added = scanRows(*buffer, what);
    auto image = std::make_shared<ListImage>();
    image->buffers = old->buffers;
    image->buffers.add(buffer);
    if (added.repaired) image->buffers.add(added.repaired);
    RowChunks::Builder rows;
    std::size_t next = 0;
    for (std::size_t i = 0; i < runs->size(); i += 2) {
        const Json& s = (*runs)[i];
        const Json& c = (*runs)[i + 1];
        if (!s.is_number_integer() || !c.is_number_unsigned())
            throw StoreError("The journal of " + what + " cannot be read; it was kept and nothing was written");
        const std::int64_t start = s.get<std::int64_t>();
        const std::size_t count = c.get<std::size_t>();
        if (start < 0) {
            if (next + count > added.rows.size()) throw StoreError("The journal of " + what + " lacks rows; it was kept");
            for (std::size_t k = next; k < next + count; ++k) rows.add(added.rows[k]);
            next += count;
        } else {
            const auto st = static_cast<std::size_t>(start);
            if (st + count > old->rows.size()) throw StoreError("The journal of " + what + " points past its rows; it was kept");
            rows.keep(old->rows, st, count);
        }
    }
    if (next != added.rows.size()) throw StoreError("The journal of " + what + " has rows it does not place; it was kept");
    image->rows = rows.finish();
    return image;
}

ImagePtr emptyImage() {
    static const ImagePtr empty = std::make_shared<const ListImage>();
    return empty;
}

// The key's rows as stored: kv_blobs' text with the journal applied. Throws StoreError for any
// text that cannot be read. Call inside a read or write transaction.
ImagePtr readImage(SQLite::Database& db, const std::string& key, const KeyState& st) {
    ImagePtr image = emptyImage();
    if (auto blob = readBlob(db, key)) {
        if (st.known && blob->stamp != st.baseStamp)
            throw StoreError("The stored text of " + key +
                             " was written past the store's journal; it was kept and nothing was written");
        ScannedRows scanned = scanRows(blob->text, key);
        auto made = std::make_shared<ListImage>();
        made->buffers.add(std::move(blob->region));
        if (scanned.repaired) made->buffers.add(std::move(scanned.repaired));
        made->rows = RowChunks(scanned.rows);
        image = std::move(made);
    } else if (st.known && !st.baseStamp.empty()) {
        throw StoreError("The stored text of " + key + " is missing under its journal; nothing was written");
    }
    if (st.version == st.compacted) return image;
    SQLite::Statement q(db, "SELECT seq, plan, rows FROM kv_journal WHERE key = ? AND seq > ? ORDER BY seq");
    q.bind(1, key);
    q.bind(2, static_cast<std::int64_t>(st.compacted));
    std::int64_t last = st.compacted;
    while (q.executeStep()) {
        last = q.getColumn(0).getInt64();
        image = applyEntry(image, key, last, q.getColumn(1).getString(), q.getColumn(2).getString());
    }
    if (last != st.version) throw StoreError("The journal of " + key + " is incomplete; it was kept and nothing was written");
    return image;
}

// Reads through a memory map of the file: a big text's 4 KB overflow pages are then copied out of
// the map rather than read one system call each, which on virtual machines is most of a load.
// Workers' connections live for one task, so their map goes with them; the owner's connection
// maps only while it loads (a map kept open would count the file's pages as the process's memory).
void mapReads(SQLite::Database& db, bool on) {
    db.execAndGet(on ? "PRAGMA mmap_size=1073741824" : "PRAGMA mmap_size=0");
}

class MappedReads {
public:
    explicit MappedReads(SQLite::Database& db) : db_(db) { mapReads(db_, true); }
    ~MappedReads() {
        try {
            mapReads(db_, false);
        } catch (const std::exception& e) {
            qCWarning(kavloStore) << "the store could not stop mapping its file:" << e.what();
        }
    }
    MappedReads(const MappedReads&) = delete;
    MappedReads& operator=(const MappedReads&) = delete;

private:
    SQLite::Database& db_;
};

enum class Reads { plain, mapped };

std::unique_ptr<SQLite::Database> openDatabase(const QString& path, Reads reads = Reads::plain) {
    auto db = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 10000);
    db->execAndGet("PRAGMA journal_mode=WAL");
    // An acknowledged save must survive a power cut.
    db->exec("PRAGMA synchronous=FULL");
    if (reads == Reads::mapped) mapReads(*db, true);
    return db;
}

void createSchema(SQLite::Database& db) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    const int version = db.execAndGet("PRAGMA user_version").getInt();
    if (version != 0 && version < 3)
        throw StoreError("The file has schema version " + std::to_string(version) + "; it must be upgraded by the books first");
    db.exec("CREATE TABLE IF NOT EXISTS kv_blobs (key TEXT PRIMARY KEY, data TEXT NOT NULL, updated_at TEXT NOT NULL)");
    // The texts' times without their texts (stampQuery). Made once over a book an earlier version
    // wrote: one pass over its texts (about 0.2 s for 150 MB).
    db.exec("CREATE INDEX IF NOT EXISTS kv_blobs_stamp ON kv_blobs (key, updated_at)");
    db.exec(
        "CREATE TABLE IF NOT EXISTS kv_journal (seq INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL, "
        "plan TEXT NOT NULL, rows TEXT NOT NULL, updated_at TEXT NOT NULL)");
    db.exec("CREATE INDEX IF NOT EXISTS kv_journal_key ON kv_journal (key, seq)");
    db.exec(
        "CREATE TABLE IF NOT EXISTS kv_list_state (key TEXT PRIMARY KEY, version INTEGER NOT NULL, "
        "compacted INTEGER NOT NULL, base_stamp TEXT NOT NULL, updated_at TEXT NOT NULL)");
    db.exec("CREATE TABLE IF NOT EXISTS kv_pending (key TEXT PRIMARY KEY, updated_at TEXT NOT NULL)");
    db.exec(
        "CREATE TABLE IF NOT EXISTS kv_unreadable (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL, "
        "at TEXT NOT NULL, source TEXT NOT NULL, digest TEXT NOT NULL, data BLOB NOT NULL, UNIQUE (key, digest))");
    // The file's replica tag and the counter its writes take (store/row_sync.h); made with the file.
    db.exec("CREATE TABLE IF NOT EXISTS kv_replica (tag TEXT NOT NULL, counter INTEGER NOT NULL, place TEXT NOT NULL)");
    if (version < ListStore::kSchemaVersion) db.exec("PRAGMA user_version = " + std::to_string(ListStore::kSchemaVersion));
    tx.commit();
}

// ---- The file's replica ----

struct ReplicaRow {
    std::string tag;
    std::uint64_t counter = 0;
};

// A new tag for the file (a wipe, a file met at another place: a copy of a device's books is
// another replica, and a wiped device must not write its old counters again).
ReplicaRow newReplica(SQLite::Database& db, const std::string& place) {
    db.exec("DELETE FROM kv_replica");
    ReplicaRow row{newReplicaTag(), 0};
    SQLite::Statement q(db, "INSERT INTO kv_replica (tag, counter, place) VALUES (?, 0, ?)");
    q.bind(1, row.tag);
    q.bind(2, place);
    q.exec();
    return row;
}

// The replica inside the caller's transaction.
ReplicaRow replicaIn(SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT tag, counter FROM kv_replica LIMIT 1");
    if (!q.executeStep()) return {};
    return ReplicaRow{q.getColumn(0).getString(), static_cast<std::uint64_t>(std::max<std::int64_t>(0, q.getColumn(1).getInt64()))};
}

void setReplicaCounter(SQLite::Database& db, std::uint64_t counter) {
    SQLite::Statement q(db, "UPDATE kv_replica SET counter = ?");
    q.bind(1, static_cast<std::int64_t>(counter));
    q.exec();
}

// Makes sure the file has its replica, made for this place.
void ensureReplica(SQLite::Database& db, const std::string& place) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement q(db, "SELECT place FROM kv_replica LIMIT 1");
    if (q.executeStep() && q.getColumn(0).getString() == place) return;
    q.reset();
    newReplica(db, place);
    tx.commit();
}

// The next counter value, for work done outside the transaction that writes it (a pull's merge).
// Another write of the file may take the same value meanwhile: that write changes other rows (a
// save of the same list makes the merge start again), and versions are compared row by row, so
// the value only has to pass every version the merged rows' replica gave them. The writing
// transaction raises the counter past it (raiseReplicaCounter).
Replica nextDot(SQLite::Database& db) {
    const ReplicaRow row = replicaIn(db);
    if (row.tag.empty()) return {};
    return Replica{row.tag, row.counter + 1};
}

void raiseReplicaCounter(SQLite::Database& db, std::uint64_t counter) {
    SQLite::Statement q(db, "UPDATE kv_replica SET counter = ? WHERE counter < ?");
    q.bind(1, static_cast<std::int64_t>(counter));
    q.bind(2, static_cast<std::int64_t>(counter));
    q.exec();
}

// A worker's answer: its value or the error it met.
template <typename T>
using Outcome = std::variant<T, std::string>;

// The answer travels boxed: awaiting a future copies its result, and a list's text is big.
template <typename T>
T unwrap(std::shared_ptr<Outcome<T>> outcome) {
    if (auto* error = std::get_if<std::string>(outcome.get())) throw StoreError(*error);
    return std::move(std::get<T>(*outcome));
}

template <typename F>
auto onWorker(F work) -> QFuture<std::shared_ptr<Outcome<decltype(work())>>> {
    using T = decltype(work());
    return QtConcurrent::run(offthread::workPool(), [work = std::move(work)]() -> std::shared_ptr<Outcome<T>> {
        try {
            return std::make_shared<Outcome<T>>(work());
        } catch (const std::exception& e) {
            return std::make_shared<Outcome<T>>(std::string(e.what()));
        }
    });
}

// A plan against the rows before: runs of rows kept from them and the new rows in between.
struct Diff {
    Plan plan;
    std::vector<std::string_view> puts;  // the new rows' texts (the caller's, until written)
    // Per put row, the row before it stands for (its index there), when known; -1 otherwise.
    std::vector<std::int64_t> origins;
    std::size_t size = 0;                 // rows after the diff

    explicit Diff(std::size_t from) { plan.from = from; }
    void keep(std::size_t index) {
        const auto n = plan.runs.size();
        ++size;
        if (n >= 2 && plan.runs[n - 2] >= 0 && plan.runs[n - 2] + plan.runs[n - 1] == static_cast<std::int64_t>(index)) {
            ++plan.runs[n - 1];
        } else {
            plan.runs.push_back(static_cast<std::int64_t>(index));
            plan.runs.push_back(1);
        }
    }
    // Rows [start, start + count) of the rows before, in one go.
    void keepRun(std::size_t start, std::size_t count) {
        if (count == 0) return;
        const auto n = plan.runs.size();
        size += count;
        if (n >= 2 && plan.runs[n - 2] >= 0 && plan.runs[n - 2] + plan.runs[n - 1] == static_cast<std::int64_t>(start)) {
            plan.runs[n - 1] += static_cast<std::int64_t>(count);
        } else {
            plan.runs.push_back(static_cast<std::int64_t>(start));
            plan.runs.push_back(static_cast<std::int64_t>(count));
        }
    }
    void put(std::string_view text, std::int64_t origin = -1) {
        const auto n = plan.runs.size();
        ++size;
        if (n >= 2 && plan.runs[n - 2] < 0) {
            ++plan.runs[n - 1];
        } else {
            plan.runs.push_back(-1);
            plan.runs.push_back(1);
        }
        puts.push_back(text);
        origins.push_back(origin);
    }
    bool identity() const {
        return puts.empty() && size == plan.from && (plan.runs.empty() || (plan.runs.size() == 2 && plan.runs[0] == 0));
    }
};

// The rows `next` as a diff against `old`, rows matched by key and text.
Diff diffByKeys(const std::vector<std::string_view>& old, const std::vector<std::string>& oldKeys,
                const std::vector<std::string_view>& next, const std::vector<std::string_view>& nextKeys) {
    const KeyIndex index(oldKeys);
    Diff diff(old.size());
    for (std::size_t i = 0; i < next.size(); ++i) {
        const std::size_t at = index.find(nextKeys[i]);
        if (at != KeyIndex::npos && old[at] == next[i]) {
            diff.keep(at);
        } else {
            diff.put(next[i], at == KeyIndex::npos ? -1 : static_cast<std::int64_t>(at));
        }
    }
    return diff;
}

// Equal texts; views of the same bytes are equal without reading them.
bool sameRow(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.data() == b.data() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// An aligned merge of `old` (mine) as a diff against it.
Diff diffAligned(const ListImage& old, const AlignedMerge& merged) {
    Diff diff(old.rows.size());
    for (std::size_t i = 0; i < merged.rows.size(); ++i) {
        if (merged.differs[i] & AlignedMerge::kFromMine) {
            diff.put(merged.rows[i], static_cast<std::int64_t>(i));
        } else {
            diff.keep(i);
        }
    }
    return diff;
}

// Two lists of rows hold the same texts.
bool sameRows(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameRow(a[i], b[i])) return false;
    return true;
}

// The rows after the diff, its put rows copied into one new buffer that journal and image share.
struct Written {
    ImagePtr image;
    std::string rowsText;
};

Written materialise(const ListImage& old, const Diff& diff) {
    Written out;
    out.rowsText = joinRows(diff.puts);
    auto buffer = sharedText(out.rowsText);
    auto image = std::make_shared<ListImage>();
    image->buffers = old.buffers;
    image->buffers.add(buffer);
    // Runs of kept rows share the old image's chunks; only the chunks around new rows are copied.
    RowChunks::Builder rows;
    std::size_t offset = 1;
    std::size_t nextPut = 0;
    for (std::size_t r = 0; r < diff.plan.runs.size(); r += 2) {
        const std::int64_t start = diff.plan.runs[r];
        const auto count = static_cast<std::size_t>(diff.plan.runs[r + 1]);
        if (start >= 0) {
            rows.keep(old.rows, static_cast<std::size_t>(start), count);
            continue;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t size = diff.puts[nextPut++].size();
            rows.add(std::string_view(buffer->data() + offset, size));
            offset += size + 1;
        }
    }
    image->rows = rows.finish();
    out.image = std::move(image);
    return out;
}

// ---- A save's bookkeeping ----

// What stamping a save's rows gave: the texts its diff now points into, the rows it removed (as
// tombstones) and whether any row took the replica's version.
struct Stamping {
    std::list<std::string> texts;
    std::vector<Tombstone> removed;
    bool versioned = false;
};

// A key a removal can be told by on every device (a row's text is none: it changes with the row).
bool stableKey(std::string_view key) { return key.starts_with("id:") || key.starts_with("doc:") || key.starts_with("k:"); }

// What a written row is matched with among the removed rows when its origin is not known: its id
// or document number, else its content without bookkeeping.
std::string matchKey(std::string_view row) {
    std::string key = recordKey(row);
    if (key.starts_with("id:") || key.starts_with("doc:")) return key;
    return "p:" + plainRow(row);
}

// The diff with every row it puts stamped (store/row_sync.h): compared with the stored row it
// replaces (its origin when the writer's list knew it, else the dropped row of its key), a row
// whose content did not change is kept as stored, any other takes the stored row's bookkeeping
// with the replica's version, its counter moves and its entries' dots; a new row takes fresh
// bookkeeping. Stored rows the save drops are noted as removed (a row of a capped log is not).
Diff stampDiff(const Diff& diff, const ListImage& cur, const Replica& replica, const FieldRules& rules, Stamping& out) {
    const std::size_t n = cur.rows.size();
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    for (std::size_t r = 0; r < diff.plan.runs.size(); r += 2)
        if (diff.plan.runs[r] >= 0)
            kept.emplace_back(static_cast<std::size_t>(diff.plan.runs[r]), static_cast<std::size_t>(diff.plan.runs[r + 1]));
    std::sort(kept.begin(), kept.end());
    std::unordered_set<std::size_t> dropped;  // stored rows the plan does not keep, not claimed yet
    std::size_t at = 0;
    for (const auto& [start, count] : kept) {
        for (std::size_t i = at; i < start && i < n; ++i) dropped.insert(i);
        at = std::max(at, start + count);
    }
    for (std::size_t i = at; i < n; ++i) dropped.insert(i);
    if (diff.puts.empty() && dropped.empty()) return diff;

    std::vector<std::int64_t> pred(diff.puts.size(), -1);
    bool unmatched = false;
    for (std::size_t p = 0; p < diff.puts.size(); ++p) {
        const std::int64_t o = p < diff.origins.size() ? diff.origins[p] : -1;
        if (o >= 0 && dropped.erase(static_cast<std::size_t>(o))) {
            pred[p] = o;
        } else {
            unmatched = true;
        }
    }
    if (unmatched && !dropped.empty()) {
        std::unordered_map<std::string, std::size_t> byKey;
        for (const std::size_t g : dropped) byKey.emplace(matchKey(cur.rows[g]), g);
        for (std::size_t p = 0; p < diff.puts.size(); ++p) {
            if (pred[p] >= 0) continue;
            const auto it = byKey.find(matchKey(diff.puts[p]));
            if (it == byKey.end() || !dropped.erase(it->second)) continue;
            pred[p] = static_cast<std::int64_t>(it->second);
        }
    }

    const bool capped = rules.keepNewest != 0;
    const auto removed = [&](std::string_view row, std::string key) {
        if (capped || !stableKey(key)) return;
        const std::optional<RowSync> sync = rowSync(row);
        out.removed.push_back(Tombstone{std::move(key), sync ? sync->v : Versions{}, {}});
    };
    Diff stamped(n);
    std::size_t next = 0;
    for (std::size_t r = 0; r < diff.plan.runs.size(); r += 2) {
        const std::int64_t start = diff.plan.runs[r];
        const auto count = static_cast<std::size_t>(diff.plan.runs[r + 1]);
        if (start >= 0) {
            stamped.keepRun(static_cast<std::size_t>(start), count);
            continue;
        }
        for (std::size_t k = 0; k < count; ++k, ++next) {
            const std::int64_t from = pred[next];
            const std::string_view stored = from >= 0 ? cur.rows[static_cast<std::size_t>(from)] : std::string_view();
            Stamped row = stampRow(diff.puts[next], from >= 0 ? &stored : nullptr, replica, rules);
            if (row.unchanged) {
                stamped.keep(static_cast<std::size_t>(from));
                continue;
            }
            out.texts.push_back(std::move(row.text));
            stamped.put(out.texts.back(), from);
            out.versioned = true;
            // A row that changed its key (a number given anew, an id given at last) leaves its old key.
            if (from >= 0)
                if (std::string was = bareRowKey(stored); was != bareRowKey(out.texts.back())) removed(stored, std::move(was));
        }
    }
    for (const std::size_t g : dropped) removed(cur.rows[g], bareRowKey(cur.rows[g]));
    return stamped;
}

// The key's time: its last save's, or kv_blobs' for a key the journal does not know yet.
std::optional<QString> updatedAtIn(SQLite::Database& db, const std::string& key) {
    const KeyState st = readState(db, key);
    if (st.known) return QString::fromStdString(st.updatedAt);
    const std::optional<std::string> stamp = blobStamp(db, key);
    if (!stamp) return std::nullopt;
    return QString::fromStdString(*stamp);
}

// The key's to-push mark, set with the save's time or dropped.
void setPendingIn(SQLite::Database& db, const std::string& key, const std::string& updatedAt) {
    SQLite::Statement mark(db, "INSERT OR REPLACE INTO kv_pending (key, updated_at) VALUES (?, ?)");
    mark.bind(1, key);
    mark.bind(2, updatedAt);
    mark.exec();
}

bool pendingIn(SQLite::Database& db, const std::string& key) {
    SQLite::Statement q(db, "SELECT 1 FROM kv_pending WHERE key = ?");
    q.bind(1, key);
    return q.executeStep();
}

void clearPendingIn(SQLite::Database& db, const std::string& key) {
    SQLite::Statement clear(db, "DELETE FROM kv_pending WHERE key = ?");
    clear.bind(1, key);
    clear.exec();
}

std::int64_t appendJournal(SQLite::Database& db, const std::string& key, const KeyState& st, const std::string& planText,
                           const std::string& rowsText, const std::string& updatedAt, bool pending) {
    SQLite::Statement insert(db, "INSERT INTO kv_journal (key, plan, rows, updated_at) VALUES (?, ?, ?, ?)");
    insert.bind(1, key);
    insert.bind(2, planText);
    insert.bindNoCopy(3, rowsText);
    insert.bind(4, updatedAt);
    insert.exec();
    const std::int64_t version = db.getLastInsertRowid();
    SQLite::Statement state(db,
                            "INSERT INTO kv_list_state (key, version, compacted, base_stamp, updated_at) VALUES (?, ?, ?, ?, ?) "
                            "ON CONFLICT(key) DO UPDATE SET version = excluded.version, updated_at = excluded.updated_at");
    state.bind(1, key);
    state.bind(2, static_cast<std::int64_t>(version));
    state.bind(3, static_cast<std::int64_t>(st.compacted));
    std::string stamp = st.baseStamp;
    if (!st.known) stamp = blobStamp(db, key).value_or(stamp);
    state.bind(4, stamp);
    state.bind(5, updatedAt);
    state.exec();
    if (pending) {
        setPendingIn(db, key, updatedAt);
    } else {
        clearPendingIn(db, key);
    }
    return version;
}

// Every row parsed, or only the members `fields` names of each.
std::vector<Json> parsedRows(const RowChunks& rows, const std::vector<std::string>& fields = {}) {
    std::vector<Json> out;
    out.reserve(rows.size());
    for (const std::string_view row : rows)
        out.push_back(fields.empty() ? readRow(row) : projectedRow(row, fields));
    return out;
}

}  // namespace

struct StoreCore {
    QString path;
    std::string place;  // where the file is: the replica is made anew for a file met elsewhere
    ListStore::Now now;
    std::mutex mutex;  // the cache, and every write with its version check
    struct Cached {
        ImagePtr image;
        std::int64_t version = 0;
        std::string stamp;  // kv_blobs.updated_at of a key the journal does not know yet
    };
    std::map<std::string, Cached> cache;
    std::unique_ptr<SQLite::Database> db;  // the owner thread's connection
    // The connection the writes made on workers share, one at a time under `mutex`: kept open,
    // its pages stay cached from one write to the next (a fresh one per write read them again).
    std::unique_ptr<SQLite::Database> workerDb;

    // ---- What each write did to the rows, for readers that follow a list (store/row_log.h) ----
    // Set once, before any write; each note is made after its transaction committed, under `mutex`,
    // so the log holds the writes in the order they were committed.
    std::shared_ptr<RowLog> rowLog;
    std::string rowLogDb;
    // More rows than this in one write are not told one by one: a reader reads the list again.
    static constexpr std::size_t kRowsTold = 4096;
    // What a journal entry did: from `before` at `fromVersion`, by the plan `runs`, to `after`.
    std::shared_ptr<const RowsChange> rowsChange(const ImagePtr& before, std::int64_t fromVersion,
                                                 const std::vector<std::int64_t>& runs, const ImagePtr& after,
                                                 std::int64_t toVersion) const {
        if (!rowLog) return nullptr;
        return RowsChange::of(before->rows, fromVersion, runs, after->rows, toVersion, kRowsTold);
    }
    void noteRows(const std::string& key, std::shared_ptr<const RowsChange> change) {
        if (rowLog) rowLog->note(rowLogDb, key, std::move(change));
    }
    void noteWhole(const std::string& key) { noteRows(key, nullptr); }

    // The members a validator reads, per key, of the rows of the key's last validated image, by
    // the address of each row's text: a save changes a few rows, so the next check reads only
    // those. The image is held, so the texts (and so the addresses) stay as they are.
    struct Projections {
        std::vector<std::string> fields;
        ImagePtr image;
        std::unordered_map<const char*, std::pair<std::size_t, Json>> byText;
    };
    std::map<std::string, Projections> projections;

    // The rows of `image` as the validator sees them (the mutex held).
    std::vector<Json> validationRows(const std::string& key, const ImagePtr& image, const std::vector<std::string>& fields) {
        if (fields.empty()) return parsedRows(image->rows);
        Projections& memo = projections[key];
        if (memo.fields != fields) memo = Projections{fields, nullptr, {}};
        std::vector<Json> out;
        out.reserve(image->rows.size());
        for (const std::string_view row : image->rows) {
            const auto it = memo.byText.find(row.data());
            if (it != memo.byText.end() && it->second.first == row.size()) {
                out.push_back(it->second.second);
            } else {
                out.push_back(projectedRow(row, fields));
            }
        }
        return out;
    }
    // Keeps `rows` (what validationRows gave for `image`) for the next check.
    // The rows are moved in: the check is done with them.
    void rememberValidated(const std::string& key, const ImagePtr& image, std::vector<Json>&& rows) {
        const auto it = projections.find(key);
        if (it == projections.end() || it->second.fields.empty() || rows.size() != image->rows.size()) return;
        Projections& memo = it->second;
        if (memo.image == image) return;  // a list the save left alone: kept already
        memo.image = image;
        memo.byText.clear();
        memo.byText.reserve(rows.size());
        std::size_t i = 0;
        for (const std::string_view row : image->rows) {
            memo.byText.emplace(row.data(), std::make_pair(row.size(), std::move(rows[i])));
            ++i;
        }
    }

    std::string stamp() const { return utf8(now ? now() : timetext::localIso(QDateTime::currentDateTime())); }

    // What identifies the rows of a key that was never saved through the journal: its kv_blobs time.
    static std::string legacyStamp(SQLite::Database& conn, const std::string& key, const KeyState& st) {
        if (st.known) return {};
        return blobStamp(conn, key).value_or(std::string());
    }
    // The cached rows when they are the key's rows at st (the mutex held).
    ImagePtr cached(const std::string& key, const KeyState& st, const std::string& legacy) const {
        const auto it = cache.find(key);
        if (it == cache.end() || it->second.version != st.version) return nullptr;
        if (!st.known && it->second.stamp != legacy) return nullptr;
        return it->second.image;
    }

    // The stored rows of a key at the state read inside the caller's transaction.
    ImagePtr current(SQLite::Database& conn, const std::string& key, const KeyState& st, std::string* legacyOut = nullptr) {
        const std::string legacy = legacyStamp(conn, key, st);
        if (legacyOut) *legacyOut = legacy;
        if (ImagePtr hit = cached(key, st, legacy)) return hit;
        ImagePtr image = readImage(conn, key, st);
        remember(key, image, st.version, legacy);
        return image;
    }
    void remember(const std::string& key, ImagePtr image, std::int64_t version, std::string legacy = {}) {
        Cached& c = cache[key];
        if (!c.image || version >= c.version) c = {std::move(image), version, std::move(legacy)};
    }

    // The texts of a list now: untouched rows as they are, edited rows encoded into `hold`.
    static std::vector<std::string_view> texts(const StoredList& list, std::vector<std::string>& hold) {
        std::size_t editedCount = 0;
        for (const auto& e : list.entries_) editedCount += e.edited ? 1 : 0;
        hold.clear();
        hold.reserve(editedCount);
        std::vector<std::string_view> out;
        out.reserve(list.entries_.size());
        for (const auto& e : list.entries_) {
            if (e.edited) {
                hold.push_back(json::dump(*e.edited));
                out.push_back(hold.back());
            } else {
                out.push_back(e.text);
            }
        }
        return out;
    }

    // The list against its base, which holds the same rows as `cur` (kept rows point into cur,
    // whose buffers the new image keeps). Edited rows that encode as before count as unchanged.
    // A list that recorded its changes is diffed over those alone: the rows between them are
    // untouched base rows at their own positions, kept as whole runs.
    static Diff diffFromBase(const StoredList& list, const ListImage& cur, std::vector<std::string>& hold) {
        hold.clear();
        Diff diff(cur.rows.size());
        const auto entry = [&](const StoredList::Entry& e) {
            const auto index = static_cast<std::size_t>(e.baseIndex);
            if (!e.edited) {
                diff.keep(index);
                return;
            }
            hold.push_back(json::dump(*e.edited));
            if (e.baseIndex >= 0 && cur.rows[index] == hold.back()) {
                diff.keep(index);
            } else {
                diff.put(hold.back(), e.baseIndex);
            }
        };
        if (!list.moved_) {
            std::vector<std::size_t> changed = list.changed_;
            std::sort(changed.begin(), changed.end());
            hold.reserve(changed.size());  // the diff keeps views of these texts
            std::size_t next = 0;  // the first position not in the diff yet
            for (const std::size_t i : changed) {
                diff.keepRun(next, i - next);
                entry(list.entries_[i]);
                next = i + 1;
            }
            diff.keepRun(next, list.entries_.size() - next);
            return diff;
        }
        std::size_t editedCount = 0;
        for (const auto& e : list.entries_) editedCount += e.edited ? 1 : 0;
        hold.reserve(editedCount);
        for (const auto& e : list.entries_) entry(e);
        return diff;
    }

    // What saving the list would write against `current`; merges when the key moved on since
    // the list's base. `conflicts` turns a row changed on both sides into StateError.
    Diff plan(const StoredList& list, const ImagePtr& cur, std::int64_t version, std::vector<std::string>& hold,
              MadeRows& made, bool conflicts, bool* mergedOut) {
        *mergedOut = false;
        // The same version is the same rows, except for a key the journal does not know yet: its
        // text may have been rewritten in kv_blobs, so there the rows themselves are compared (a
        // fresh read of an unchanged legacy text is not a change to merge: every sale would merge
        // the shop's customers three ways and parse them again).
        const bool unmoved =
            list.base_ == cur ||
            (list.base_ && version != 0 && list.baseVersion_ == version && list.base_->rows.size() == cur->rows.size()) ||
            (list.base_ && version == 0 && list.baseVersion_ == 0 && sameRows(list.base_->rows.flat(), cur->rows.flat()));
        if (unmoved) return diffFromBase(list, *cur, hold);
        const std::vector<std::string_view> mine = texts(list, hold);
        const std::vector<std::string_view> curRows = cur->rows.flat();
        const auto curKeys = rowKeys(curRows);
        if (!list.base_) {
            const auto mineKeys = rowKeys(mine);
            return diffByKeys(curRows, curKeys, mine, {mineKeys.begin(), mineKeys.end()});
        }
        const std::vector<std::string_view> baseRows = list.base_->rows.flat();
        // The writer's rows carry no bookkeeping (readers never see it): a changed row whose content
        // is still its origin's is the origin's text, and one with neither id nor document number
        // keeps the key its origin's bookkeeping gives it.
        std::vector<std::string_view> own = mine;
        std::vector<std::string> ownKeys;
        ownKeys.reserve(own.size());
        for (std::size_t i = 0; i < own.size(); ++i) {
            const StoredList::Entry& e = list.entries_[i];
            std::string key = bareRowKey(own[i]);
            if (e.edited && e.baseIndex >= 0 && static_cast<std::size_t>(e.baseIndex) < baseRows.size()) {
                const std::string_view origin = baseRows[static_cast<std::size_t>(e.baseIndex)];
                if (origin != own[i] && plainRow(origin) == own[i]) {
                    own[i] = origin;
                    key = bareRowKey(origin);
                } else if (!key.starts_with("id:")) {
                    if (std::string was = bareRowKey(origin); was.starts_with("k:")) key = std::move(was);
                }
            }
            ownKeys.push_back(std::move(key));
        }
        const auto mineKeys = numberedKeys(std::move(ownKeys));
        if (conflicts) checkConflicts({&baseRows, rowKeys(baseRows)}, {&curRows, curKeys}, {&own, mineKeys});
        *mergedOut = true;
        std::vector<std::string_view> mergedKeys;
        // A row changed both here and in what was stored meanwhile (a pull's merge) is merged field
        // by field, so a counter the pull raised keeps its raise under this save's change.
        const auto merged = mergeRows({&baseRows, nullptr}, {&curRows, &curKeys}, {&own, &mineKeys}, &mergedKeys,
                                      &fieldRulesFor(utf8(list.key())), &made);
        return diffByKeys(curRows, curKeys, merged, mergedKeys);
    }

    struct KeyedRows {
        const std::vector<std::string_view>* rows;
        const std::vector<std::string>& keys;
    };
    // Rows are matched by the merge's own keys (id, else the bookkeeping's key, else the number):
    // rows without either, such as stock moves, are told apart by their bookkeeping, not by a name
    // many of them share.
    static void checkConflicts(const KeyedRows& base, const KeyedRows& stored, const KeyedRows& mine) {
        auto index = [](const KeyedRows& side) {
            std::unordered_map<std::string_view, std::string_view> out;
            out.reserve(side.rows->size());
            for (std::size_t i = 0; i < side.rows->size(); ++i) out[side.keys[i]] = (*side.rows)[i];
            return out;
        };
        const auto baseIndex = index(base);
        const auto storedIndex = index(stored);
        for (std::size_t i = 0; i < mine.rows->size(); ++i) {
            const std::string_view row = (*mine.rows)[i];
            const auto b = baseIndex.find(mine.keys[i]);
            const bool baseHas = b != baseIndex.end();
            if (baseHas && b->second == row) continue;  // unchanged here
            const auto s = storedIndex.find(mine.keys[i]);
            const bool storedHas = s != storedIndex.end();
            // Unchanged there: the same row, or one whose content is the same (only its bookkeeping
            // moved: a pull that found nothing new in it).
            if (baseHas == storedHas && (!baseHas || b->second == s->second || plainRow(b->second) == plainRow(s->second)))
                continue;
            if (!storedHas || (s->second != row && plainRow(s->second) != plainRow(row)))
                throw StateError(StateRefusal::changedElsewhere, "Record changed on another device");
        }
    }

    // The worker side: reads the rows on a connection of its own, or takes the cached ones.
    std::pair<ImagePtr, std::int64_t> snapshot(SQLite::Database& conn, const std::string& key) {
        SQLite::Transaction tx(conn, SQLite::TransactionBehavior::DEFERRED);
        const KeyState st = readState(conn, key);
        const std::string legacy = legacyStamp(conn, key, st);
        {
            std::lock_guard lock(mutex);
            if (ImagePtr hit = cached(key, st, legacy)) return {hit, st.version};
        }
        ImagePtr image = readImage(conn, key, st);
        {
            std::lock_guard lock(mutex);
            remember(key, image, st.version, legacy);
        }
        return {image, st.version};
    }
};

ListStore::ListStore(const QString& filePath, Now now) : core_(std::make_shared<StoreCore>()) {
    core_->path = filePath;
    core_->now = std::move(now);
    try {
        core_->db = openDatabase(filePath);
        core_->db->execAndGet("PRAGMA user_version");  // a file that is not a database fails here
        createSchema(*core_->db);
        core_->place = QFileInfo(filePath).absoluteFilePath().toStdString();
        ensureReplica(*core_->db, core_->place);
    } catch (const StoreError&) {
        throw;
    } catch (const std::exception& e) {
        throw StoreError("Cannot open " + filePath.toStdString() + ": " + e.what());
    }
}

ListStore::~ListStore() = default;

void ListStore::noteRowsIn(std::shared_ptr<RowLog> log, std::string db) {
    std::lock_guard lock(core_->mutex);
    core_->rowLog = std::move(log);
    core_->rowLogDb = std::move(db);
    if (core_->rowLog) core_->rowLog->noteAllWhole(core_->rowLogDb);
}

StoredList ListStore::load(const QString& key) {
    const std::string k = utf8(key);
    std::lock_guard lock(core_->mutex);
    const MappedReads mapped(*core_->db);
    SQLite::Transaction tx(*core_->db, SQLite::TransactionBehavior::DEFERRED);
    const KeyState st = readState(*core_->db, k);
    ImagePtr image = core_->current(*core_->db, k, st);
    StoredList list(key);
    list.rebase(std::move(image), st.version);
    return list;
}

QCoro::Task<StoredList> ListStore::loadAsync(QString key) {
    auto core = core_;
    // The list's entries (one per row, 3 MB for 100,000 rows) are made on the worker too: made
    // here they cost the UI thread tens of milliseconds of fresh pages.
    auto work = [core, key, k = utf8(key)]() -> StoredList {
        auto conn = openDatabase(core->path, Reads::mapped);
        auto [image, version] = core->snapshot(*conn, k);
        StoredList list(key);
        list.rebase(std::move(image), version);
        return list;
    };
    auto future = onWorker(std::move(work));
    co_return unwrap(co_await future);
}

void ListStore::save(StoredList& list) { write({&list}, {}, {}, {}, false); }

namespace {
std::optional<std::string> textIn(StoreCore& core, SQLite::Database& conn, const std::string& key);
void putTextIn(SQLite::Database& db, const std::string& k, const std::string& text, const std::string& stamp,
               bool markPending);
std::optional<std::string> stampedObject(const std::string& k, const std::string& next, const std::optional<std::string>& stored,
                                         const Replica& replica);
}  // namespace

void ListStore::saveAll(const std::vector<StoredList*>& lists, const Validator& validate, const QStringList& validationKeys,
                        const std::vector<std::string>& validationFields, const std::vector<TextStep>& texts) {
    write(lists, validate, validationKeys, validationFields, true, texts);
}

ListStore::WorkerSave ListStore::saveAllOnWorker() const {
    return [core = core_](const std::vector<StoredList*>& lists, const Validator& validate, const QStringList& validationKeys,
                          const std::vector<std::string>& validationFields,
                          const std::vector<TextStep>& texts) -> std::vector<QString> {
        if (lists.empty() && texts.empty()) return {};
        // The workers' connection: the owner's is used on its thread, under the same lock.
        std::lock_guard lock(core->mutex);
        if (!core->workerDb) core->workerDb = openDatabase(core->path);
        return writeOn(*core, *core->workerDb, lists, validate, validationKeys, validationFields, true, texts);
    };
}

void ListStore::write(const std::vector<StoredList*>& lists, const Validator& validate, const QStringList& validationKeys,
                      const std::vector<std::string>& validationFields, bool conflicts, const std::vector<TextStep>& texts) {
    textsWritten_.clear();
    if (lists.empty() && texts.empty()) return;
    std::lock_guard lock(core_->mutex);
    textsWritten_ = writeOn(*core_, *core_->db, lists, validate, validationKeys, validationFields, conflicts, texts);
}

std::vector<QString> ListStore::writeOn(StoreCore& core, SQLite::Database& db, const std::vector<StoredList*>& lists,
                                        const Validator& validate, const QStringList& validationKeys,
                                        const std::vector<std::string>& validationFields, bool conflicts,
                                        const std::vector<TextStep>& texts) {
    std::vector<QString> textsWritten;
    const std::string updatedAt = core.stamp();

    struct Step {
        std::string key;
        ImagePtr image;  // the rows after the save
        std::int64_t version = 0;
        bool written = false;
        bool merged = false;
        bool own = false;  // the image holds the list's own rows, built from its base
        std::string legacy;  // the kv_blobs time of a key the journal does not know yet
        std::shared_ptr<const RowsChange> rows;  // what the write did, for the row log
    };
    std::vector<Step> steps(lists.size());
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    // Every row this transaction changes takes the replica's next counter value.
    ReplicaRow replicaRow = replicaIn(db);
    if (replicaRow.tag.empty()) replicaRow = newReplica(db, core.place);
    const Replica replica{replicaRow.tag, replicaRow.counter + 1};
    bool versioned = false;
    std::map<std::string, Tombstones> removals;  // per list key, the rows the save removed

    std::map<QString, ImagePtr> validatedImages;  // the image each key's validation rows come from
    for (const QString& key : validationKeys) {
        const std::string k = utf8(key);
        validatedImages[key] = core.current(db, k, readState(db, k));
    }

    for (std::size_t i = 0; i < lists.size(); ++i) {
        StoredList& list = *lists[i];
        Step& step = steps[i];
        step.key = utf8(list.key());
        const KeyState st = readState(db, step.key);
        // An unreadable stored text is reported here, before anything is written over it.
        const ImagePtr cur = core.current(db, step.key, st, &step.legacy);
        std::vector<std::string> hold;
        MadeRows made;
        Diff diff = core.plan(list, cur, st.version, hold, made, conflicts, &step.merged);
        Stamping stamping;
        const FieldRules& rules = fieldRulesFor(step.key);
        if (!diff.identity()) diff = stampDiff(diff, *cur, replica, rules, stamping);
        versioned = versioned || stamping.versioned;
        if (!stamping.removed.empty() && !isTombstoneKey(step.key)) {
            Tombstones& gone = removals[step.key];
            for (Tombstone& t : stamping.removed) {
                t.date = updatedAt;
                gone.add(std::move(t));
            }
        }
        step.own = list.base_ == cur && !step.merged;
        step.version = st.version;
        if (diff.identity()) {
            step.image = cur;
            continue;
        }
        const std::string planText = encodePlan(diff.plan);
        Written w = materialise(*cur, diff);
        step.version = appendJournal(db, step.key, st, planText, w.rowsText, updatedAt, true);
        step.rows = core.rowsChange(cur, st.version, diff.plan.runs, w.image, step.version);
        step.image = std::move(w.image);
        step.written = true;
    }

    // The validator judges a change of its lists: a save that leaves them as stored (a sale that
    // names no customer) has nothing for it to refuse, and reading every party for it cost each
    // such save tens of milliseconds.
    const bool validatedWritten = std::any_of(steps.begin(), steps.end(), [&](const Step& step) {
        return step.written && validationKeys.contains(QString::fromStdString(step.key));
    });
    if (validate && validatedWritten) {
        ListsByKey before;
        for (const auto& [key, image] : validatedImages) before[key] = core.validationRows(utf8(key), image, validationFields);
        ListsByKey after;
        for (const Step& step : steps) {
            const QString key = QString::fromStdString(step.key);
            if (step.written && validationKeys.contains(key)) {
                after[key] = core.validationRows(step.key, step.image, validationFields);
                validatedImages[key] = step.image;
            }
        }
        // The lists the save left alone read as before (copied only for them).
        for (const auto& [key, rows] : before)
            if (!after.contains(key)) after.emplace(key, rows);
        validate(before, after);
        if (!validationFields.empty())
            for (const auto& [key, image] : validatedImages) core.rememberValidated(utf8(key), image, std::move(after[key]));
    }
    std::vector<std::string> written;
    // The rows removed, beside each list, in the same transaction (pushed with it).
    for (const auto& [key, gone] : removals) {
        const std::string k = tombstoneKey(key);
        Tombstones all;
        if (const std::optional<std::string> text = textIn(core, db, k)) all = Tombstones::read(*text);
        all.addAll(gone);
        putTextIn(db, k, all.encode(updatedAt), updatedAt, true);
        written.push_back(k);
    }
    // Whole texts last, each from what the transaction sees of it.
    for (const TextStep& step : texts) {
        const std::string k = utf8(step.key);
        const std::optional<std::string> stored = textIn(core, db, k);
        std::optional<std::string> next = step.next(stored);
        if (!next) continue;
        if (std::optional<std::string> stamped = stampedObject(k, *next, stored, replica)) {
            next = std::move(stamped);
            versioned = true;
        }
        putTextIn(db, k, *next, updatedAt, true);
        written.push_back(k);
    }
    if (versioned) setReplicaCounter(db, replica.dot);
    tx.commit();
    for (const Step& step : steps)
        if (step.written) core.noteRows(step.key, step.rows);
    for (const std::string& k : written) {
        core.cache.erase(k);
        core.noteWhole(k);
        textsWritten.push_back(QString::fromStdString(k));
    }

    for (std::size_t i = 0; i < lists.size(); ++i) {
        // A key left unwritten keeps its kv_blobs time: without it the next use of a legacy list
        // (the customers of a sale that names none) missed the cache and read its text again.
        core.remember(steps[i].key, steps[i].image, steps[i].version, steps[i].written ? std::string() : steps[i].legacy);
        lists[i]->rebase(steps[i].image, steps[i].version, steps[i].own);
        lists[i]->mergedOnSave_ = steps[i].merged;
        lists[i]->wroteOnSave_ = steps[i].written;
    }
    return textsWritten;
}

QCoro::Task<ListStore::MergeOutcome> ListStore::mergePulled(QString key, std::optional<std::string> base, std::string pulled,
                                                            std::optional<MergeStamps> stamps) {
    auto shared = base ? sharedText(std::move(*base)) : nullptr;
    return mergePulled(std::move(key), std::move(shared), sharedText(std::move(pulled)),
                       std::move(stamps));
}

ImagePtr ListStore::rowsInMemory(const QString& key) {
    std::lock_guard lock(core_->mutex);
    const auto it = core_->cache.find(utf8(key));
    return it == core_->cache.end() ? nullptr : it->second.image;
}

namespace {

// The same rows, each as often, whatever their order: only the rows not at the same place are
// counted (a list that differs in a few rows costs a pass of comparisons, not a hash of each row).
bool sameRowsInAnyOrder(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    if (a.size() != b.size()) return false;
    std::unordered_map<std::string_view, std::int64_t> count;
    std::vector<std::size_t> moved;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameRow(a[i], b[i])) moved.push_back(i);
    count.reserve(moved.size());
    for (const std::size_t i : moved) ++count[a[i]];
    for (const std::size_t i : moved) {
        const auto it = count.find(b[i]);
        if (it == count.end() || --it->second < 0) return false;
    }
    return true;
}

// A pulled list of removed rows merged with the stored one: every tombstone of either is kept (a
// tombstone missing from a text is never read as removed), the old ones dropped.
ListStore::MergeOutcome mergeTombstoneList(StoreCore& core, SQLite::Database& conn, const std::string& key,
                                           const std::string& pulled, const std::optional<ListStore::MergeStamps>& stamps) {
    std::lock_guard lock(core.mutex);
    SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
    const std::optional<std::string> stored = textIn(core, conn, key);
    const std::string now = core.stamp();
    const std::string merged = mergeTombstones(pulled, stored.value_or("[]"), now);
    ListStore::MergeOutcome out;
    out.pending = merged != pulled;
    out.rows = Tombstones::read(merged).empty() ? 0 : 1;
    if (stored && *stored == merged) {
        if (out.pending) {
            if (!pendingIn(conn, key)) setPendingIn(conn, key, utf8(updatedAtIn(conn, key).value_or(QString::fromStdString(now))));
        } else {
            clearPendingIn(conn, key);
        }
        tx.commit();
        return out;
    }
    const std::string stamp = !stamps ? now : utf8(out.pending ? stamps->ifPending : stamps->ifSame);
    putTextIn(conn, key, merged, stamp, out.pending);
    if (!out.pending) clearPendingIn(conn, key);
    tx.commit();
    core.cache.erase(key);
    core.noteWhole(key);
    out.written = true;
    return out;
}

}  // namespace

QCoro::Task<ListStore::MergeOutcome> ListStore::mergePulled(QString key, std::shared_ptr<const std::string> base,
                                                            std::shared_ptr<const std::string> pulled,
                                                            std::optional<MergeStamps> stamps,
                                                            std::shared_ptr<ScannedRows> pulledRows, bool storedIsBase) {
    auto core = core_;
    auto work = [core, k = utf8(key), base = std::move(base), pulled = std::move(pulled), stamps = std::move(stamps),
                 pulledRows = std::move(pulledRows), storedIsBase]() -> MergeOutcome {
        auto conn = openDatabase(core->path, Reads::mapped);
        if (isTombstoneKey(k)) return mergeTombstoneList(*core, *conn, k, *pulled, stamps);
        // The base is split on a second thread while this one splits the pulled text.
        // Keys are made only when the rows are not aligned position by position (rows added,
        // removed or moved on some side).
        struct Side {
            ScannedRows rows;
            std::vector<std::string> keys;
            bool keyed = false;
            const std::vector<std::string>& keysNow() {
                if (!keyed) keys = rowKeys(rows.rows);
                keyed = true;
                return keys;
            }
        };
        // Each step's time, for the debug log.
        QElapsedTimer clock;
        clock.start();
        qint64 readMs = 0, splitMs = 0, mergeMs = 0;
        const char* way = "by places";
        // The stored rows first: the base and the pulled text mostly hold them at the same places,
        // and such rows are taken by comparing their bytes, not checked again.
        const auto first = core->snapshot(*conn, k);
        readMs = clock.restart();
        const std::vector<std::string_view> firstRows = first.first->rows.flat();
        const std::size_t maxOthers = std::max<std::size_t>(1000, firstRows.size() / 20);
        auto split = [&firstRows, maxOthers](const std::string& text, const std::string& what) {
            if (auto like = scanRowsLike(text, firstRows, maxOthers)) return std::move(*like);
            return scanRows(text, what);
        };
        auto baseSide = std::async(std::launch::async, [&base, &k, &split, &firstRows, storedIsBase] {
            Side side;
            // A key without a local change: what it stores is the last text exchanged with the server.
            if (storedIsBase) {
                side.rows.rows = firstRows;
            } else if (base) {
                side.rows = split(*base, k + " (base)");
            }
            return side;
        });
        Side theirs;
        theirs.rows = pulledRows ? std::move(*pulledRows) : split(*pulled, k + " (pulled)");
        Side baseRows = baseSide.get();
        splitMs = clock.restart();
        const FieldRules& rules = fieldRulesFor(k);
        // Whether the pulled text is exactly its rows joined (it is for every text this program writes).
        std::size_t joined = theirs.rows.rows.empty() ? 2 : theirs.rows.rows.size() + 1;
        for (const std::string_view row : theirs.rows.rows) joined += row.size();
        const bool pulledIsItsRows = !theirs.rows.repaired && joined == pulled->size();
        for (int attempt = 0;; ++attempt) {
            auto [cur, version] = attempt == 0 ? first : core->snapshot(*conn, k);
            // What this merge writes as: the replica's next counter value, and the rows removed
            // here or by devices whose removals came here.
            SeenRules seen;
            Tombstones gone;
            {
                std::lock_guard lock(core->mutex);
                SQLite::Transaction tx(*conn, SQLite::TransactionBehavior::DEFERRED);
                seen.replica = nextDot(*conn);
                if (const std::optional<std::string> text = textIn(*core, *conn, tombstoneKey(k))) gone = Tombstones::read(*text);
            }
            seen.gone = &gone;
            std::vector<std::string_view> merged;
            Diff diff(cur->rows.size());
            bool pending = false;
            std::vector<std::string_view> laterRows;  // the stored rows again when a save came in
            if (attempt > 0) laterRows = cur->rows.flat();
            const std::vector<std::string_view>& curRows = attempt == 0 ? firstRows : laterRows;
            MadeRows made;  // rows both sides changed, merged field by field (kept until written)
            std::vector<std::string> curKeys;  // made when the merge needs them
            const auto curKeysNow = [&]() -> const std::vector<std::string>& {
                if (curKeys.empty() && !curRows.empty()) curKeys = rowKeys(curRows);
                return curKeys;
            };
            if (auto aligned = mergeAligned(baseRows.rows.rows, theirs.rows.rows, curRows, &rules, &made, &seen)) {
                diff = diffAligned(*cur, *aligned);
                pending = std::any_of(aligned->differs.begin(), aligned->differs.end(),
                                      [](std::uint8_t d) { return (d & AlignedMerge::kFromTheirs) != 0; });
                merged = std::move(aligned->rows);
                pending = pending && !sameForServer(merged, theirs.rows.rows);
                way = "by places";
            } else if (auto added = mergeWithAdded(baseRows.rows.rows, theirs.rows.rows, curRows, maxOthers, &rules, &made, &seen)) {
                // Rows added only first (or only last) on a side, the rest changed in place: the
                // added rows found by their keys, every other row by its place.
                const std::size_t mineAligned = curRows.size() - added->mineAdded;
                const std::size_t mineAlignedFrom = added->addedFirst ? added->mineAdded : 0;
                const std::size_t addedFrom = added->addedFirst ? 0 : mineAligned;
                const KeyIndex mineAdded(added->mineAddedKeys);
                const auto diffAdded = [&] {
                    const std::size_t at = added->addedFirst ? 0 : added->rows.size() - added->addedMerged;
                    for (std::size_t i = 0; i < added->addedMerged; ++i) {
                        const std::string_view row = added->rows[at + i];
                        const std::size_t found = mineAdded.find(added->mergedAddedKeys[i]);
                        if (found != KeyIndex::npos && sameRow(curRows[addedFrom + found], row)) {
                            diff.keep(addedFrom + found);
                        } else {
                            diff.put(row);
                        }
                    }
                };
                if (added->addedFirst) diffAdded();
                const std::size_t alignedAt = added->addedFirst ? added->addedMerged : 0;
                for (std::size_t j = 0; j < mineAligned; ++j) {
                    if (added->differs[j] & AlignedMerge::kFromMine) {
                        diff.put(added->rows[alignedAt + j]);
                    } else {
                        diff.keep(mineAlignedFrom + j);
                    }
                }
                if (!added->addedFirst) diffAdded();
                merged = std::move(added->rows);
                pending = !sameForServer(merged, theirs.rows.rows);
                way = "by places and the added rows' keys";
            } else {
                way = "by keys";
                // The three sides' keys are made side by side (each reads every row's id).
                auto baseKeys = std::async(std::launch::async, [&baseRows] { return &baseRows.keysNow(); });
                auto theirKeys = std::async(std::launch::async, [&theirs] { return &theirs.keysNow(); });
                const std::vector<std::string>& mineKeys = curKeysNow();
                const std::vector<std::string>* baseKeyList = baseKeys.get();
                const std::vector<std::string>* theirKeyList = theirKeys.get();
                std::vector<std::string_view> mergedKeys;
                merged = mergeRows({&baseRows.rows.rows, baseKeyList}, {&theirs.rows.rows, theirKeyList},
                                   {&curRows, &mineKeys}, &mergedKeys, &rules, &made, &seen);
                diff = diffByKeys(curRows, mineKeys, merged, mergedKeys);
                pending = !sameForServer(merged, theirs.rows.rows);
            }
            // A capped log keeps its newest rows of both sides.
            if (rules.keepNewest != 0 && merged.size() > rules.keepNewest) {
                merged.erase(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(merged.size() - rules.keepNewest));
                const std::vector<std::string> mergedKeys = rowKeys(merged);
                diff = diffByKeys(curRows, curKeysNow(), merged, {mergedKeys.begin(), mergedKeys.end()});
                pending = !sameForServer(merged, theirs.rows.rows);
                way = "by keys, the log cut to its newest rows";
            }
            // The same rows in another order are the pulled text: the server's order is taken, so
            // two devices never send each other their own orders back and forth.
            if (pending && sameRowsInAnyOrder(merged, theirs.rows.rows)) {
                merged = theirs.rows.rows;
                const std::vector<std::string>& theirKeys = theirs.keysNow();
                diff = diffByKeys(curRows, curKeysNow(), merged, {theirKeys.begin(), theirKeys.end()});
                pending = false;
            }
            mergeMs += clock.restart();
            const auto logged = [&] {
                qCDebug(kavloStore).noquote() << "merge of" << QString::fromStdString(k) << "(" << merged.size()
                                              << "rows): stored rows read in" << readMs << "ms, base and pulled split in"
                                              << splitMs << "ms, merged" << way << "in" << mergeMs << "ms, written in"
                                              << clock.elapsed() << "ms";
            };
            std::lock_guard lock(core->mutex);
            SQLite::Transaction tx(*conn, SQLite::TransactionBehavior::IMMEDIATE);
            const KeyState st = readState(*conn, k);
            const auto cached = core->cache.find(k);
            if (st.version != version || (cached != core->cache.end() && cached->second.version != version)) {
                if (attempt >= 20) throw StoreError("The list " + k + " kept changing while a pull was merged");
                continue;  // a save came in meanwhile: merge again over it
            }
            MergeOutcome out;
            out.pending = pending;
            out.rows = merged.size();
            const std::string stamp = !stamps ? core->stamp() : utf8(pending ? stamps->ifPending : stamps->ifSame);
            if (!pending && !pulledIsItsRows) {
                // The result is the pulled text, which holds more than its rows say (a row written
                // otherwise than the encoder writes it, spaces between rows): its very bytes are kept.
                putTextIn(*conn, k, *pulled, stamp, false);
                clearPendingIn(*conn, k);
                tx.commit();
                core->cache.erase(k);
                core->noteWhole(k);
                out.written = true;
                logged();
                return out;
            }
            if (diff.identity()) {
                // The stored rows stay; they still hold what the pulled text lacks, so they go out
                // (marked with the key's own time: the push of that text clears the mark).
                if (pending) {
                    if (!pendingIn(*conn, k)) setPendingIn(*conn, k, utf8(updatedAtIn(*conn, k).value_or(QString::fromStdString(stamp))));
                } else {
                    clearPendingIn(*conn, k);
                }
                tx.commit();
                logged();
                return out;
            }
            const std::string planText = encodePlan(diff.plan);
            Written w = materialise(*cur, diff);
            const std::int64_t next = appendJournal(*conn, k, st, planText, w.rowsText, stamp, pending);
            if (!made.empty() && !seen.replica.tag.empty()) raiseReplicaCounter(*conn, seen.replica.dot);
            std::shared_ptr<const RowsChange> rows = core->rowsChange(cur, version, diff.plan.runs, w.image, next);
            tx.commit();
            core->noteRows(k, std::move(rows));
            core->remember(k, std::move(w.image), next);
            out.written = true;
            logged();
            return out;
        }
    };
    auto future = onWorker(std::move(work));
    co_return unwrap(co_await future);
}

namespace {

// Folds the journal of a key into kv_blobs and gives the whole text; nothing when there was
// nothing to fold and `always` is false. A save that comes in meanwhile makes it start again.
std::optional<ListStore::PushText> compactOn(StoreCore& core, SQLite::Database& conn, const std::string& key, bool always) {
    for (int attempt = 0;; ++attempt) {
        KeyState st;
        {
            SQLite::Transaction tx(conn, SQLite::TransactionBehavior::DEFERRED);
            st = readState(conn, key);
        }
        if (st.version == st.compacted && !always) return std::nullopt;
        auto [image, version] = core.snapshot(conn, key);
        ListStore::PushText out;
        out.text = joinRows(image->rows);
        SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
        const KeyState now = readState(conn, key);
        if (now.version != version) {
            if (attempt >= 20) throw StoreError("The list " + key + " kept changing while it was compacted");
            continue;
        }
        if (!now.known) {
            // Never saved through the journal: kv_blobs already holds this text.
            if (const auto stamp = blobStamp(conn, key)) out.updatedAt = QString::fromStdString(*stamp);
            return out;
        }
        out.updatedAt = QString::fromStdString(now.updatedAt);
        if (now.version != now.compacted) {
            SQLite::Statement write(conn, "INSERT OR REPLACE INTO kv_blobs (key, data, updated_at) VALUES (?, ?, ?)");
            write.bind(1, key);
            write.bindNoCopy(2, out.text);
            write.bind(3, now.updatedAt);
            write.exec();
            SQLite::Statement drop(conn, "DELETE FROM kv_journal WHERE key = ? AND seq <= ?");
            drop.bind(1, key);
            drop.bind(2, static_cast<std::int64_t>(version));
            drop.exec();
            SQLite::Statement state(conn, "UPDATE kv_list_state SET compacted = ?, base_stamp = ? WHERE key = ?");
            state.bind(1, static_cast<std::int64_t>(version));
            state.bind(2, now.updatedAt);
            state.bind(3, key);
            state.exec();
            tx.commit();
        }
        return out;
    }
}

}  // namespace

QCoro::Task<ListStore::PushText> ListStore::textForPush(QString key) {
    auto core = core_;
    auto work = [core, k = utf8(key)]() -> PushText {
        auto conn = openDatabase(core->path, Reads::mapped);
        return *compactOn(*core, *conn, k, true);
    };
    auto future = onWorker(std::move(work));
    co_return unwrap(co_await future);
}

QCoro::Task<bool> ListStore::compact(QString key) {
    auto core = core_;
    auto work = [core, k = utf8(key)]() -> bool {
        auto conn = openDatabase(core->path, Reads::mapped);
        auto built = compactOn(*core, *conn, k, false);
        if (built) releaseText(built->text);
        return built.has_value();
    };
    auto future = onWorker(std::move(work));
    co_return unwrap(co_await future);
}

std::vector<ListStore::Pending> ListStore::pending() {
    std::lock_guard lock(core_->mutex);
    SQLite::Statement q(*core_->db, "SELECT key, updated_at FROM kv_pending ORDER BY key");
    std::vector<Pending> out;
    while (q.executeStep())
        out.push_back({QString::fromStdString(q.getColumn(0).getString()), QString::fromStdString(q.getColumn(1).getString())});
    return out;
}

void ListStore::clearPending(const QString& key, const QString& updatedAt) {
    std::lock_guard lock(core_->mutex);
    SQLite::Statement q(*core_->db, "DELETE FROM kv_pending WHERE key = ? AND updated_at = ?");
    q.bind(1, utf8(key));
    q.bind(2, utf8(updatedAt));
    q.exec();
}

std::optional<QString> ListStore::updatedAt(const QString& key) {
    std::lock_guard lock(core_->mutex);
    return updatedAtIn(*core_->db, utf8(key));
}

std::optional<std::int64_t> ListStore::version(const QString& key) {
    std::lock_guard lock(core_->mutex);
    const KeyState st = readState(*core_->db, utf8(key));
    if (!st.known) return std::nullopt;
    return st.version;
}

int ListStore::journalLength(const QString& key) {
    std::lock_guard lock(core_->mutex);
    const KeyState st = readState(*core_->db, utf8(key));
    SQLite::Statement q(*core_->db, "SELECT COUNT(*) FROM kv_journal WHERE key = ? AND seq > ?");
    q.bind(1, utf8(key));
    q.bind(2, static_cast<std::int64_t>(st.compacted));
    q.executeStep();
    return q.getColumn(0).getInt();
}


// ---- Whole texts ----------------------------------------------------------------------------

namespace {

// The key's text inside the caller's transaction: kv_blobs' when no journal is waiting, else the
// rows joined.
std::optional<std::string> textIn(StoreCore& core, SQLite::Database& conn, const std::string& key) {
    const KeyState st = readState(conn, key);
    if (!st.known || st.version == st.compacted) {
        SQLite::Statement q(conn, "SELECT data FROM kv_blobs WHERE key = ?");
        q.bind(1, key);
        if (!q.executeStep()) return std::nullopt;
        return q.getColumn(0).getString();
    }
    return joinRows(core.current(conn, key, st)->rows);
}

void deleteKey(SQLite::Database& db, const std::string& key) {
    for (const char* table : {"kv_blobs", "kv_journal", "kv_list_state"}) {
        SQLite::Statement q(db, std::string("DELETE FROM ") + table + " WHERE key = ?");
        q.bind(1, key);
        q.exec();
    }
}

}  // namespace

std::optional<std::string> ListStore::text(const QString& key) {
    std::lock_guard lock(core_->mutex);
    SQLite::Transaction tx(*core_->db, SQLite::TransactionBehavior::DEFERRED);
    return textIn(*core_, *core_->db, utf8(key));
}

namespace {

// The key's whole text as it stands at one version, read on the calling worker: the stored text
// when the journal holds nothing since, else the rows as they are at this version (not folded into
// the stored text here: folding writes the whole text again, 130 MB for a busy shop's sales at
// every push; see LocalDb::announce). None when the key holds nothing.
struct WholeRead {
    std::optional<std::string> text;  // the stored text, or none: the rows of `image`
    ImagePtr image;
    QString updatedAt;
};
template <typename Core>
std::optional<WholeRead> readWholeText(const Core& core, const std::string& k) {
    auto conn = openDatabase(core->path, Reads::mapped);
    for (int attempt = 0;; ++attempt) {
        {
            SQLite::Transaction tx(*conn, SQLite::TransactionBehavior::DEFERRED);
            const KeyState st = readState(*conn, k);
            if (!st.known || st.version == st.compacted) {
                auto blob = readBlob(*conn, k);
                if (!blob) return std::nullopt;
                return WholeRead{std::string(blob->text), nullptr, QString::fromStdString(blob->stamp)};
            }
        }
        auto [image, version] = core->snapshot(*conn, k);
        SQLite::Transaction tx(*conn, SQLite::TransactionBehavior::DEFERRED);
        const KeyState st = readState(*conn, k);
        if (st.version == version) return WholeRead{std::nullopt, std::move(image), QString::fromStdString(st.updatedAt)};
        // A save came in meanwhile: read again, with its rows.
        if (attempt >= 20) throw StoreError("The list " + k + " kept changing while it was read");
    }
}

}  // namespace

QCoro::Task<std::optional<ListStore::PushText>> ListStore::textAsync(QString key) {
    auto work = [core = core_, k = utf8(key)]() -> std::optional<PushText> {
        std::optional<WholeRead> read = readWholeText(core, k);
        if (!read) return std::nullopt;
        return PushText{read->text ? std::move(*read->text) : joinRows(read->image->rows), read->updatedAt};
    };
    auto future = onWorker(std::move(work));
    co_return unwrap(co_await future);
}

QCoro::Task<std::optional<ListStore::PushWhole>> ListStore::wholeTextAsync(QString key) {
    auto work = [core = core_, k = utf8(key)]() -> std::optional<PushWhole> {
        std::optional<WholeRead> read = readWholeText(core, k);
        if (!read) return std::nullopt;
        return PushWhole{read->text ? WholeText(std::move(*read->text)) : WholeText::ofRows(std::move(read->image)), read->updatedAt};
    };
    auto future = onWorker(std::move(work));
    co_return unwrap(co_await future);
}

namespace {

// Replaces the key's text inside the caller's transaction, with a fresh version number so lists
// loaded before see that the key moved on.
void putTextIn(SQLite::Database& db, const std::string& k, const std::string& text, const std::string& stamp,
               bool markPending) {
    SQLite::Statement stampRow(db, "INSERT INTO kv_journal (key, plan, rows, updated_at) VALUES (?, '{}', '', ?)");
    stampRow.bind(1, k);
    stampRow.bind(2, stamp);
    stampRow.exec();
    const std::int64_t version = db.getLastInsertRowid();
    SQLite::Statement drop(db, "DELETE FROM kv_journal WHERE key = ?");
    drop.bind(1, k);
    drop.exec();
    SQLite::Statement write(db, "INSERT OR REPLACE INTO kv_blobs (key, data, updated_at) VALUES (?, ?, ?)");
    write.bind(1, k);
    write.bindNoCopy(2, text);
    write.bind(3, stamp);
    write.exec();
    SQLite::Statement state(db,
                            "INSERT OR REPLACE INTO kv_list_state (key, version, compacted, base_stamp, updated_at) "
                            "VALUES (?, ?, ?, ?, ?)");
    state.bind(1, k);
    state.bind(2, static_cast<std::int64_t>(version));
    state.bind(3, static_cast<std::int64_t>(version));
    state.bind(4, stamp);
    state.bind(5, stamp);
    state.exec();
    if (markPending) setPendingIn(db, k, stamp);
}

// The text a local write stores for a key kept as one object holding records (its parts stamped
// with what they have seen); nothing for any other key or text.
std::optional<std::string> stampedObject(const std::string& k, const std::string& next, const std::optional<std::string>& stored,
                                         const Replica& replica) {
    const FieldRules& rules = fieldRulesFor(k);
    if (rules.recordLists.empty()) return std::nullopt;
    return stampObject(next, stored, replica, rules);
}

}  // namespace

void ListStore::putText(const QString& key, const std::string& text, const QString& updatedAt, bool markPending) {
    const std::string k = utf8(key);
    std::lock_guard lock(core_->mutex);
    SQLite::Database& db = *core_->db;
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    // A local write of an object that holds records records what it changed, as a list's save does;
    // a text from the server is stored as it came.
    std::optional<std::string> stamped;
    if (markPending && !fieldRulesFor(k).recordLists.empty()) {
        ReplicaRow replicaRow = replicaIn(db);
        if (replicaRow.tag.empty()) replicaRow = newReplica(db, core_->place);
        const Replica replica{replicaRow.tag, replicaRow.counter + 1};
        stamped = stampedObject(k, text, textIn(*core_, db, k), replica);
        if (stamped) setReplicaCounter(db, replica.dot);
    }
    putTextIn(db, k, stamped ? *stamped : text, utf8(updatedAt), markPending);
    tx.commit();
    core_->cache.erase(k);
    core_->noteWhole(k);
}

QCoro::Task<bool> ListStore::putTextIfNotPending(QString key, std::shared_ptr<const std::string> text,
                                                 QString updatedAt) {
    auto core = core_;
    // The text goes with the task, which is dropped on the worker: a big text is freed there.
    auto work = [core, k = utf8(key), text = std::move(text), stamp = utf8(updatedAt)]() -> bool {
        auto conn = openDatabase(core->path, Reads::mapped);
        bool written = false;
        {
            std::lock_guard lock(core->mutex);
            SQLite::Transaction tx(*conn, SQLite::TransactionBehavior::IMMEDIATE);
            SQLite::Statement mark(*conn, "SELECT 1 FROM kv_pending WHERE key = ?");
            mark.bind(1, k);
            if (!mark.executeStep()) {
                putTextIn(*conn, k, *text, stamp, false);
                tx.commit();
                core->cache.erase(k);
                core->noteWhole(k);
                written = true;
            }
        }
        return written;
    };
    auto future = onWorker(std::move(work));
    co_return unwrap(co_await future);
}

ListStore::MergeOutcome ListStore::mergeText(const QString& key, const std::string& pulled,
                                             const std::function<TextMerge(const std::optional<std::string>&)>& merge) {
    const std::string k = utf8(key);
    std::lock_guard lock(core_->mutex);
    SQLite::Database& db = *core_->db;
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    const std::optional<std::string> stored = textIn(*core_, db, k);
    const TextMerge merged = merge(stored);
    MergeOutcome out;
    out.pending = merged.text != pulled;
    if (!out.pending && stored && *stored == merged.text) {
        clearPendingIn(db, k);
    } else {
        putTextIn(db, k, merged.text, utf8(merged.updatedAt), out.pending);
        if (!out.pending) clearPendingIn(db, k);
        out.written = true;
    }
    tx.commit();
    if (out.written) {
        core_->cache.erase(k);
        core_->noteWhole(k);
    }
    return out;
}

void ListStore::remove(const QString& key) {
    const std::string k = utf8(key);
    std::lock_guard lock(core_->mutex);
    SQLite::Transaction tx(*core_->db, SQLite::TransactionBehavior::IMMEDIATE);
    deleteKey(*core_->db, k);
    tx.commit();
    core_->cache.erase(k);
    core_->noteWhole(k);
}

void ListStore::wipe() {
    std::lock_guard lock(core_->mutex);
    SQLite::Transaction tx(*core_->db, SQLite::TransactionBehavior::IMMEDIATE);
    for (const char* table : {"kv_blobs", "kv_journal", "kv_list_state", "kv_pending", "kv_unreadable"})
        core_->db->exec(std::string("DELETE FROM ") + table);
    newReplica(*core_->db, core_->place);  // a wiped device never writes its old versions again
    tx.commit();
    core_->cache.clear();
    if (core_->rowLog) core_->rowLog->noteAllWhole(core_->rowLogDb);
}

std::vector<ListStore::Entry> ListStore::exportAll() {
    std::lock_guard lock(core_->mutex);
    SQLite::Database& db = *core_->db;
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::DEFERRED);
    std::vector<std::string> keys;
    {
        SQLite::Statement q(db,
                            "SELECT key FROM kv_blobs UNION ALL SELECT key FROM kv_list_state "
                            "WHERE key NOT IN (SELECT key FROM kv_blobs)");
        while (q.executeStep()) keys.push_back(q.getColumn(0).getString());
    }
    std::vector<Entry> out;
    out.reserve(keys.size());
    for (const std::string& k : keys) {
        auto text = textIn(*core_, db, k);
        if (!text) continue;
        out.push_back(Entry{QString::fromStdString(k), std::move(*text), updatedAtIn(db, k).value_or(QString())});
    }
    return out;
}

std::optional<QString> ListStore::pendingTime(const QString& key) {
    std::lock_guard lock(core_->mutex);
    SQLite::Statement q(*core_->db, "SELECT updated_at FROM kv_pending WHERE key = ?");
    q.bind(1, utf8(key));
    if (!q.executeStep()) return std::nullopt;
    return QString::fromStdString(q.getColumn(0).getString());
}

void ListStore::markPending(const QString& key, const QString& updatedAt) {
    std::lock_guard lock(core_->mutex);
    setPendingIn(*core_->db, utf8(key), utf8(updatedAt));
}

void ListStore::clearPending(const QString& key) {
    std::lock_guard lock(core_->mutex);
    clearPendingIn(*core_->db, utf8(key));
}



namespace {

// Whether a change not folded into the key's text yet wrote a record (a journal's rows are records).
bool journalHoldsRecords(SQLite::Database& db, const std::string& key) {
    SQLite::Statement q(db, "SELECT 1 FROM kv_journal WHERE key = ? AND rows LIKE '[{%' LIMIT 1");
    q.bind(1, key);
    return q.executeStep();
}

}  // namespace

std::optional<std::string> ListStore::textStart(const QString& key) {
    const std::string k = utf8(key);
    std::lock_guard lock(core_->mutex);
    SQLite::Database& db = *core_->db;
    {
        // The first bytes only, through incremental blob I/O: substr() would read the whole text
        // (150 MB for a big shop's sales) to cut it.
        SQLite::Statement q(db, "SELECT rowid FROM kv_blobs WHERE key = ?");
        q.bind(1, k);
        if (q.executeStep()) {
            sqlite3_blob* blob = nullptr;
            if (sqlite3_blob_open(db.getHandle(), "main", "kv_blobs", "data", q.getColumn(0).getInt64(), 0, &blob) != SQLITE_OK) {
                const std::string message = sqlite3_errmsg(db.getHandle());
                sqlite3_blob_close(blob);
                throw StoreError("Cannot read the stored text of " + k + ": " + message);
            }
            std::string start(static_cast<std::size_t>(std::min(16, sqlite3_blob_bytes(blob))), '\0');
            const int rc = start.empty() ? SQLITE_OK : sqlite3_blob_read(blob, start.data(), static_cast<int>(start.size()), 0);
            sqlite3_blob_close(blob);
            if (rc != SQLITE_OK) throw StoreError("Cannot read the stored text of " + k);
            // An empty list with records in its journal (not folded yet) holds records.
            const std::size_t open = start.find_first_not_of(" \t\r\n");
            const std::size_t next = open == std::string::npos ? open : start.find_first_not_of(" \t\r\n", open + 1);
            const bool empty = open != std::string::npos && start[open] == '[' && next != std::string::npos && start[next] == ']';
            if (!empty || !journalHoldsRecords(db, k)) return start;
            return std::string("[{");
        }
    }
    if (journalHoldsRecords(db, k)) return std::string("[{");
    SQLite::Statement q(db, "SELECT 1 FROM kv_journal WHERE key = ? LIMIT 1");
    q.bind(1, k);
    if (q.executeStep()) return std::string("[");
    return std::nullopt;
}

// ---- Texts that could not be read --------------------------------------------------------------

namespace {

bool keepAside(SQLite::Database& db, const std::string& key, const std::string& text, const std::string& source,
               const std::string& at) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Sha256)
            .toHex();
    SQLite::Statement q(db,
                        "INSERT OR IGNORE INTO kv_unreadable (key, at, source, digest, data) VALUES (?, ?, ?, ?, ?)");
    q.bind(1, key);
    q.bind(2, at);
    q.bind(3, source);
    q.bind(4, digest.toStdString());
    // As a blob: the text may not even be UTF-8.
    q.bindNoCopy(5, static_cast<const void*>(text.data()), static_cast<int>(text.size()));
    q.exec();
    return db.getChanges() > 0;
}

}  // namespace

bool ListStore::setAside(const QString& key, const std::string& text, const QString& source, const QString& at) {
    std::lock_guard lock(core_->mutex);
    SQLite::Transaction tx(*core_->db, SQLite::TransactionBehavior::IMMEDIATE);
    const bool kept = keepAside(*core_->db, utf8(key), text, utf8(source), utf8(at));
    tx.commit();
    return kept;
}

bool ListStore::setAsideAndReset(const QString& key, const QString& at) {
    const std::string k = utf8(key);
    const std::string when = utf8(at);
    std::lock_guard lock(core_->mutex);
    SQLite::Database& db = *core_->db;
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    bool kept = false;
    {
        SQLite::Statement q(db, "SELECT data FROM kv_blobs WHERE key = ?");
        q.bind(1, k);
        if (q.executeStep()) kept = keepAside(db, k, q.getColumn(0).getString(), "stored", when) || kept;
    }
    {
        // Each journal entry as it lies: the plan, a line break, the rows' texts.
        SQLite::Statement q(db, "SELECT plan, rows FROM kv_journal WHERE key = ? ORDER BY seq");
        q.bind(1, k);
        while (q.executeStep()) {
            const std::string entry = q.getColumn(0).getString() + "\n" + q.getColumn(1).getString();
            kept = keepAside(db, k, entry, "stored journal", when) || kept;
        }
    }
    deleteKey(db, k);
    SQLite::Statement mark(db, "DELETE FROM kv_pending WHERE key = ?");
    mark.bind(1, k);
    mark.exec();
    tx.commit();
    core_->cache.erase(k);
    core_->noteWhole(k);
    return kept;
}

std::vector<ListStore::Unreadable> ListStore::unreadable() {
    std::lock_guard lock(core_->mutex);
    SQLite::Statement q(*core_->db, "SELECT key, at, source, data, id FROM kv_unreadable ORDER BY id");
    std::vector<Unreadable> out;
    while (q.executeStep()) {
        const SQLite::Column data = q.getColumn(3);
        out.push_back(Unreadable{q.getColumn(4).getInt64(), QString::fromStdString(q.getColumn(0).getString()),
                                 QString::fromStdString(q.getColumn(1).getString()),
                                 QString::fromStdString(q.getColumn(2).getString()),
                                 std::string(static_cast<const char*>(data.getBlob()), static_cast<std::size_t>(data.getBytes()))});
    }
    return out;
}

void ListStore::clearUnreadable(std::int64_t throughId) {
    std::lock_guard lock(core_->mutex);
    SQLite::Statement q(*core_->db, "DELETE FROM kv_unreadable WHERE id <= ?");
    q.bind(1, static_cast<int64_t>(throughId));
    q.exec();
}

}  // namespace store
