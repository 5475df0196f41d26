#pragma once
// The two shapes a blob is read into: a list of records and a map of texts. Each remembers the
// stored text it was decoded from (its merge base), so a save can merge three ways with whatever
// another device or screen stored meanwhile.
//
// Texts here are UTF-8 std::strings: a shop's lists reach 10^5 records and are handed to SQLite
// and the JSON encoder as they are.

#include "store/stored_list.h"
#include "utils/json_util.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <vector>

// The rows of a RecordList. Reading is free; every way of changing a row goes through a
// non-const accessor, which notes the row as touched, so a save encodes and compares only the
// touched rows and takes every other row's stored text as it is (a 100,000-row list is not
// encoded again for one changed sale). A row once handed out for changing stays touched until the
// list is read from storage again: a reference kept across a save and changed later is still
// written by the next save. `mutate()` hands out the whole vector and gives up the tracking
// (every row is encoded and compared) until the next read from storage.
//
// Rows read from storage are parsed when first reached, not before: a parsed record takes about
// five times its text, and the text is held anyway as the merge base, so a 100,000-sale list that
// is only counted, appended to and saved never costs its records' memory. Reaching one row parses
// that row; walking the rows (begin, view ...) parses every row not parsed yet, on several threads.
// Parsing takes a lock, so rows may be read from several threads as before.
class TrackedRows {
public:
    using value_type = Json;
    using size_type = std::size_t;
    using const_iterator = std::vector<Json>::const_iterator;
    using iterator = const_iterator;  // changing a row goes through operator[] or mutate()

    TrackedRows() = default;
    TrackedRows(std::vector<Json> rows) : rows_(std::move(rows)) {}  // NOLINT(google-explicit-constructor)
    TrackedRows(const TrackedRows& other);
    TrackedRows(TrackedRows&& other) noexcept;
    TrackedRows& operator=(const TrackedRows& other);
    TrackedRows& operator=(TrackedRows&& other) noexcept;
    ~TrackedRows() = default;
    TrackedRows& operator=(std::vector<Json> rows) {
        rows_ = std::move(rows);
        forgetUnread();
        untrack();
        return *this;
    }
    TrackedRows& operator=(std::initializer_list<Json> rows) { return *this = std::vector<Json>(rows); }

    // Every row of `image`, each parsed when first reached; tracked against the image.
    static TrackedRows unreadOver(const store::ImagePtr& image);

    // ---- reading ----
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const Json& operator[](std::size_t i) const { return reach(i); }
    const Json& at(std::size_t i) const { return reach(checked(i)); }
    const Json& front() const { return reach(0); }
    const Json& back() const { return reach(rows_.size() - 1); }
    const_iterator begin() const { return view().begin(); }
    const_iterator end() const { return view().end(); }
    const std::vector<Json>& view() const {
        if (unreadCount() != 0) readAll();
        return rows_;
    }
    operator const std::vector<Json>&() const { return view(); }  // NOLINT(google-explicit-constructor)
    bool operator==(const std::vector<Json>& other) const { return view() == other; }
    // Rows not parsed yet (0 once every row was reached).
    std::size_t unreadCount() const { return unread_.load(std::memory_order_acquire); }

    // ---- changing ----
    Json& operator[](std::size_t i) {
        reach(i);
        touch(i);
        return rows_[i];
    }
    Json& at(std::size_t i) { return (*this)[checked(i)]; }
    // A row changed right here by code that keeps no reference to it past the save (numbering
    // writing a "docNo"): written by the next save like any touched row, then counted as the saved
    // image's row again, so one numbering of a whole list does not make every later save encode it.
    Json& changeInPlace(std::size_t i) {
        reach(i);
        if (i < baseOf_.size() && baseOf_[i] >= 0) baseOf_[i] = store::StoredList::changedInPlaceMark(baseOf_[i]);
        return rows_[i];
    }
    Json& front() { return (*this)[0]; }
    Json& back() { return (*this)[rows_.size() - 1]; }
    void push_back(Json row) { insert(rows_.size(), std::move(row)); }
    template <class... A>
    Json& emplace_back(A&&... a) {
        push_back(Json(std::forward<A>(a)...));
        return rows_.back();
    }
    void insert(std::size_t pos, Json row);
    const_iterator insert(const_iterator pos, Json row) {
        const auto at = static_cast<std::size_t>(pos - rows_.cbegin());
        insert(at, std::move(row));
        return rows_.cbegin() + static_cast<std::ptrdiff_t>(at);
    }
    void erase(std::size_t pos) { erase(pos, pos + 1); }
    void erase(std::size_t from, std::size_t to);
    const_iterator erase(const_iterator from, const_iterator to) {
        const auto at = static_cast<std::size_t>(from - rows_.cbegin());
        erase(at, static_cast<std::size_t>(to - rows_.cbegin()));
        return rows_.cbegin() + static_cast<std::ptrdiff_t>(at);
    }
    const_iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
    void pop_back() { erase(rows_.size() - 1); }
    // Removes the rows `remove(row)` picks; how many went.
    template <class Pred>
    std::size_t eraseIf(Pred remove) {
        view();
        // Row i is asked for before any row after it moves.
        return eraseAt([this, &remove](std::size_t i) { return remove(std::as_const(rows_[i])); });
    }
    // Removes the rows at the positions `remove(i)` picks, without parsing any; how many went.
    // `remove` is asked under the rows' lock: it must not reach a row not parsed yet.
    template <class Pred>
    std::size_t eraseAt(Pred remove) {
        const std::lock_guard hold(reading_);
        std::size_t kept = 0;
        std::size_t unreadGone = 0;
        const std::size_t count = rows_.size();
        const bool tracked = tracking_;
        for (std::size_t i = 0; i < count; ++i) {
            if (remove(i)) {
                unreadGone += isUnread(rows_[i]) ? 1 : 0;
                continue;
            }
            if (kept != i) {
                rows_[kept] = std::move(rows_[i]);
                if (tracked) baseOf_[kept] = baseOf_[i];
            }
            ++kept;
        }
        rows_.resize(kept);
        if (tracked) baseOf_.resize(kept);
        if (unreadGone != 0 && unread_.fetch_sub(unreadGone, std::memory_order_acq_rel) == unreadGone) source_.reset();
        return count - kept;
    }
    void clear() {
        rows_.clear();
        baseOf_.clear();
        forgetUnread();
    }
    void reserve(std::size_t n) { rows_.reserve(n); }
    // Every row, for changing anywhere: the tracking is given up until the next read.
    std::vector<Json>& mutate() {
        untrack();
        return rows_;
    }
    // Takes every row out (the list is left empty and untracked).
    std::vector<Json> take() {
        untrack();
        return std::move(rows_);
    }

    // ---- tracking (the store's side) ----
    // For each row, its index in the image `image` when untouched since that image was read; below
    // 0 for a touched or new row (store::StoredList's marks: a touched row names the image row it was
    // read as). Nothing when the rows are not tracked against that image.
    const std::vector<std::int64_t>* knownRows(const store::ImagePtr& image) const {
        return tracking_ && image && tracks(image) && baseOf_.size() == rows_.size() ? &baseOf_ : nullptr;
    }
    // Row i is the image's row i for every row (just read or written whole from `image`).
    void trackAgainst(const store::ImagePtr& image);
    // After a save wrote the rows as `image` (one image row per row, in order): untouched rows and
    // rows changed in place are the image's rows at their own position; touched rows stay touched.
    void rebase(const store::ImagePtr& image);
    // Parses what is not parsed yet, then gives up the tracking.
    void untrack() {
        if (unreadCount() != 0) readAll();
        tracking_ = false;
        trackedImage_.reset();
        baseOf_.clear();
    }

    // The image the rows are tracked against, while it lives (null when untracked).
    store::ImagePtr trackedImage() const { return tracking_ ? trackedImage_.lock() : nullptr; }

    // ---- rows not parsed yet (the store's side) ----
    // The rows as they stand, a row not parsed yet a discarded value (`isUnread`): only for code
    // that reads no row `knownRows` marks as untouched.
    const std::vector<Json>& rowsAsTheyStand() const { return rows_; }
    static bool isUnread(const Json& row) { return row.is_discarded(); }
    // Parses, on several threads, every row not parsed yet except those `keep` marks (keep[i] >= 0):
    // a list read on a worker is parsed there, but for the records another list already holds.
    void readAllBut(const std::vector<std::int64_t>& keep) { readAll(&keep); }
    // Puts a parsed row in place of row i, not parsed yet (the same text's record, parsed before).
    void fillUnread(std::size_t i, Json row);
    // Moves into the rows not parsed yet the records `parsed` holds for the same texts: `parsed` is
    // a copy of these rows, parsed whole on a worker while these stayed in use. Rows are matched by
    // their place in the image both read from, so rows added or removed meanwhile do not matter;
    // nothing is taken when the two no longer read the same image.
    void adoptParsed(TrackedRows&& parsed);
    // Takes the rows out as they stand, nothing parsed (the list is left empty and untracked).
    std::vector<Json> takeAsTheyStand() {
        std::vector<Json> out = std::move(rows_);
        rows_.clear();
        forgetUnread();
        untrack();
        return out;
    }
    // The same, with what `knownRows` said of each row (empty when the rows were not tracked).
    std::pair<std::vector<Json>, std::vector<std::int64_t>> takeAsTheyStandWithKnownRows() {
        std::vector<std::int64_t> known = tracking_ ? std::move(baseOf_) : std::vector<std::int64_t>();
        baseOf_.clear();
        return {takeAsTheyStand(), std::move(known)};
    }

private:
    void touch(std::size_t i) {
        if (i >= baseOf_.size()) return;
        const std::int64_t origin = store::StoredList::originOf(baseOf_[i]);
        baseOf_[i] = origin >= 0 ? store::StoredList::touchedMark(origin) : store::StoredList::kNewRow;
    }
    std::size_t checked(std::size_t i) const;
    const Json& reach(std::size_t i) const {
        if (unreadCount() != 0) readRow(i);
        return rows_[i];
    }
    void readRow(std::size_t i) const;
    void readAll(const std::vector<std::int64_t>* keep = nullptr) const;
    void forgetUnread() {
        unread_.store(0, std::memory_order_release);
        source_.reset();
    }
    // The same image object (by its owner, so an image freed and another made at its address never
    // passes for it).
    bool tracks(const store::ImagePtr& image) const {
        return !trackedImage_.owner_before(image) && !image.owner_before(trackedImage_);
    }

    mutable std::vector<Json> rows_;
    std::vector<std::int64_t> baseOf_;
    bool tracking_ = false;
    std::weak_ptr<const store::ListImage> trackedImage_;
    // While rows are not parsed yet: the image their texts lie in (the tracked one; row i's text is
    // its row baseOf_[i]), held so the texts outlive any save or read that moves the base on.
    mutable store::ImagePtr source_;
    mutable std::atomic<std::size_t> unread_{0};
    mutable std::mutex reading_;  // held while rows are parsed in place
};

// A list of record objects (nlohmann::ordered_json objects, key order and number kinds kept).
class RecordList {
public:
    RecordList() = default;
    explicit RecordList(std::vector<Json> rows) : rows(std::move(rows)) {}

    TrackedRows rows;

    // The text the list was loaded from or last saved as (each row as the store keeps it, as
    // readers see it: without the engine's bookkeeping); nothing for a list built by the caller or
    // loaded from a text that was not a list of records. Only LocalDb sets it.
    std::optional<std::string> base() const;
    // Whether the list carries a base, without building its text.
    bool hasBase() const { return baseImage_ != nullptr; }
    // Per row, its index in the base when untouched since the base was read (-1: touched or new);
    // nothing when the rows are not tracked against the base.
    const std::vector<std::int64_t>* knownRows() const { return rows.knownRows(baseImage_); }

    std::size_t size() const { return rows.size(); }
    bool empty() const { return rows.empty(); }
    Json& operator[](std::size_t i) { return rows[i]; }
    const Json& operator[](std::size_t i) const { return rows[i]; }
    auto begin() const { return rows.begin(); }
    auto end() const { return rows.end(); }

    // Puts the rows back to the base they were read from: untouched rows stay as they are, the
    // others are read again from the base's texts, rows added go. False (nothing changed) when the
    // list carries no base.
    bool revertToBase();

    // Whether the last save merged rows another writer stored meanwhile (the rows then hold more
    // than what was handed to the save).
    bool mergedOnLastSave() const { return mergedOnLastSave_; }

    // The JSON text of the rows: a compact array, rows in their own key order.
    std::string encode() const { return encodeRows(rows.view()); }
    static std::string encodeRows(const std::vector<Json>& rows);

private:
    friend class LocalDb;
    // The rows as the store handed them out and the store's version of them (0: not vouched for).
    store::ImagePtr baseImage_;
    std::int64_t baseVersion_ = 0;
    bool mergedOnLastSave_ = false;
};

// A map of texts to texts in stored order (shop information, organisation profile ...).
class TextMap {
public:
    TextMap() = default;

    // Keys and values in order; every value is a JSON string.
    Json entries = Json::object();

    const std::optional<std::string>& base() const { return base_; }

    std::optional<QString> value(const QString& key) const;
    QString valueOr(const QString& key, const QString& fallback = {}) const { return value(key).value_or(fallback); }
    void set(const QString& key, const QString& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;
    std::size_t size() const { return entries.size(); }

    std::string encode() const { return json::dump(entries); }

private:
    friend class LocalDb;
    std::optional<std::string> base_;
};
