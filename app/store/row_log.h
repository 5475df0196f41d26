#pragma once
// What the writes of a device did to the rows of its lists, noted by the store engine as each write
// is committed, for readers that follow a list instead of reading it again after every change (the
// shop dashboard's figures). Every write of a list goes through the engine's journal: a save of
// this device (a change of the books, on the window or on a worker), a pulled list merged in. Each
// is noted with the rows it took out of the list and the rows it put in (RowsChange); a write that
// replaced a key's text whole (a pulled text taken as it is, a key removed, a book wiped) is noted
// as such, and so is a write that changed too many rows to be worth telling one by one.
//
// One log per device (LocalStore's), shared by the engines of its databases, written from any
// thread. A reader keeps its place in the log and asks for what was noted of a key since; the log
// keeps a bounded tail, and a reader that fell behind it is told the key was written whole.

#include "store/row_chunks.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace store {

// One write of a list, from the rows stored at `fromVersion` to those at `toVersion` (the engine's
// versions of the key, which only grow while the key's text is not replaced whole).
struct RowsChange {
    struct Row {
        std::size_t index = 0;  // in the list before (a row gone) or after (a row put)
        std::string text;       // as stored, the engine's bookkeeping included
    };

    std::int64_t fromVersion = 0;
    std::int64_t toVersion = 0;
    std::size_t fromRows = 0;
    std::size_t toRows = 0;
    // The rows of the list before that the list after no longer holds as they were (changed or
    // removed), by index, and the rows of the list after that were written (changed or added).
    std::vector<Row> gone;
    std::vector<Row> put;

    // Where row `before` of the list before stands in the list after; -1 when it is gone.
    std::int64_t placeOf(std::size_t before) const;
    // Whether the rows kept stand in the list after in the order they stood before.
    bool keepsOrder() const;
    // The texts' size, for the log's bound.
    std::size_t bytes() const;

    // The change a journal entry made: `runs` is its plan, pairs (start, count) in the new order,
    // start >= 0 keeping rows start .. start + count - 1 of `before`, -1 taking `count` written rows
    // of `after`. Null when it wrote more than `maxRows` rows or its plan keeps a row twice.
    static std::shared_ptr<const RowsChange> of(const RowChunks& before, std::int64_t fromVersion,
                                                const std::vector<std::int64_t>& runs, const RowChunks& after,
                                                std::int64_t toVersion, std::size_t maxRows);

private:
    struct Kept {
        std::size_t from = 0;   // first row in the list before
        std::size_t count = 0;
        std::size_t to = 0;     // where it stands in the list after
    };
    std::vector<Kept> kept_;  // ordered by `from`
};

class RowLog {
public:
    // A place in the log: a reader that asked up to it has seen every write noted before it.
    using Place = std::uint64_t;

    // What was noted of a key between two places, in the order written; `whole` when one of the
    // writes replaced the key whole or is no longer kept (the reader reads the list again).
    struct Since {
        bool whole = false;
        std::vector<std::shared_ptr<const RowsChange>> changes;
    };

    // Where the next write will be noted.
    Place end() const;
    // A write of `key` in the database `db`; a null change: the key was written whole.
    void note(const std::string& db, const std::string& key, std::shared_ptr<const RowsChange> change);
    // Every key of the database written whole (a wipe, its file opened anew).
    void noteAllWhole(const std::string& db);
    // The writes of `key` noted at places in [after, upTo).
    Since since(const std::string& db, const std::string& key, Place after, Place upTo) const;

    // How much is kept at most: the oldest entries go first.
    static constexpr std::size_t kMaxEntries = 2048;
    static constexpr std::size_t kMaxBytes = 8u << 20;

private:
    struct Entry {
        Place place = 0;
        std::string db;
        std::string key;  // empty: every key of the database
        std::shared_ptr<const RowsChange> change;
    };
    void dropOldest();

    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    Place next_ = 1;
    std::size_t bytes_ = 0;
    // The last place let go, per database and key ("" for a whole-database entry).
    std::map<std::pair<std::string, std::string>, Place> dropped_;
};

}  // namespace store
