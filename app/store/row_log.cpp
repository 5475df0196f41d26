/*
 * Turns the plan of a list write into a record of the rows kept, gone and put, and holds such
 * records in a bounded queue behind a mutex. note() gives each record the next place and lets the
 * oldest go once a limit is passed; since() hands a reader the records of one key between two
 * places. A record let go leaves its place behind, so a reader that missed it is told `whole`.
 */
#include "store/row_log.h"

#include <algorithm>

namespace store {

std::int64_t RowsChange::placeOf(std::size_t before) const {
    // Runs are sorted by `from` and do not overlap, so only the last one starting at or before the
    // row can hold it. A run from 10, count 5, to 3 puts row 12 at 5, and row 15 is gone.
    const auto after = std::upper_bound(kept_.begin(), kept_.end(), before, [](std::size_t i, const Kept& k) { return i < k.from; });
    if (after == kept_.begin()) return -1;
    const Kept& run = *(after - 1);
    if (before >= run.from + run.count) return -1;
    return static_cast<std::int64_t>(run.to + (before - run.from));
}

bool RowsChange::keepsOrder() const {
    for (std::size_t i = 1; i < kept_.size(); ++i)
        if (kept_[i].to < kept_[i - 1].to) return false;
    return true;
}

std::size_t RowsChange::bytes() const {
    std::size_t n = sizeof(RowsChange) + kept_.size() * sizeof(Kept);
    for (const Row& row : gone) n += sizeof(Row) + row.text.size();
    for (const Row& row : put) n += sizeof(Row) + row.text.size();
    return n;
}

std::shared_ptr<const RowsChange> RowsChange::of(const RowChunks& before, std::int64_t fromVersion,
                                                 const std::vector<std::int64_t>& runs, const RowChunks& after,
                                                 std::int64_t toVersion, std::size_t maxRows) {
    auto out = std::make_shared<RowsChange>();
    out->fromVersion = fromVersion;
    out->toVersion = toVersion;
    out->fromRows = before.size();
    out->toRows = after.size();
    // Counted before any text is copied, so a write that is too large is refused cheaply.
    std::size_t written = 0;
    for (std::size_t r = 0; r + 1 < runs.size(); r += 2)
        if (runs[r] < 0) written += static_cast<std::size_t>(std::max<std::int64_t>(runs[r + 1], 0));
    if (written > maxRows) return nullptr;
    // `at` is the next place in the list after. With four rows before, the plan (0, 2), (-1, 1),
    // (3, 1) keeps rows 0 and 1, puts row 2 and keeps row 3 at 3; old row 2 is gone.
    std::size_t at = 0;
    for (std::size_t r = 0; r + 1 < runs.size(); r += 2) {
        const std::int64_t start = runs[r];
        const auto count = static_cast<std::size_t>(std::max<std::int64_t>(runs[r + 1], 0));
        if (start >= 0) {
            if (static_cast<std::size_t>(start) + count > before.size()) return nullptr;
            if (count != 0) out->kept_.push_back({static_cast<std::size_t>(start), count, at});
            at += count;
            continue;
        }
        for (std::size_t k = 0; k < count; ++k, ++at) {
            if (at >= after.size()) return nullptr;
            out->put.push_back({at, std::string(after[at])});
        }
    }
    if (at != after.size()) return nullptr;
    // From plan order to the order of the list before, which the walk below and placeOf() need.
    std::sort(out->kept_.begin(), out->kept_.end(), [](const Kept& a, const Kept& b) { return a.from < b.from; });
    // The rows no run keeps are gone; a row kept twice has no one place.
    std::size_t next = 0;
    for (const Kept& run : out->kept_) {
        if (run.from < next) return nullptr;
        // The check above keeps this subtraction from wrapping below zero.
        if (run.from - next + out->gone.size() + out->put.size() > maxRows) return nullptr;
        for (std::size_t i = next; i < run.from; ++i) out->gone.push_back({i, std::string(before[i])});
        next = run.from + run.count;
    }
    if (before.size() - next + out->gone.size() + out->put.size() > maxRows) return nullptr;
    for (std::size_t i = next; i < before.size(); ++i) out->gone.push_back({i, std::string(before[i])});
    return out;
}

RowLog::Place RowLog::end() const {
    const std::lock_guard hold(mutex_);
    return next_;
}

void RowLog::note(const std::string& db, const std::string& key, std::shared_ptr<const RowsChange> change) {
    const std::lock_guard hold(mutex_);
    // A change too large for kMaxBytes by itself is dropped at once along with all before it, and
    // its readers get `whole`.
    bytes_ += change ? change->bytes() : 0;
    entries_.push_back({next_++, db, key, std::move(change)});
    while (!entries_.empty() && (entries_.size() > kMaxEntries || bytes_ > kMaxBytes)) dropOldest();
}

void RowLog::noteAllWhole(const std::string& db) { note(db, {}, nullptr); }

void RowLog::dropOldest() {
    Entry& oldest = entries_.front();
    bytes_ -= oldest.change ? oldest.change->bytes() : 0;
    // The caller holds the mutex. Entries leave in order of place, so overwriting keeps the latest
    // one dropped.
    dropped_[{oldest.db, oldest.key}] = oldest.place;
    entries_.pop_front();
}

RowLog::Since RowLog::since(const std::string& db, const std::string& key, Place after, Place upTo) const {
    const std::lock_guard hold(mutex_);
    Since out;
    const auto missed = [&](const std::string& k) {
        const auto it = dropped_.find({db, k});
        // With place 7 the last dropped, a reader asking from 7 missed it and one asking from 8
        // did not.
        return it != dropped_.end() && it->second >= after;
    };
    if (missed(key) || missed({})) {
        out.whole = true;
        return out;
    }
    // Places are given out under the mutex, so the entries are sorted by them.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), after, [](const Entry& e, Place p) { return e.place < p; });
    for (; it != entries_.end() && it->place < upTo; ++it) {
        if (it->db != db || (!it->key.empty() && it->key != key)) continue;
        if (!it->change) {
            out.whole = true;
            out.changes.clear();
            return out;
        }
        out.changes.push_back(it->change);
    }
    return out;
}

}  // namespace store
