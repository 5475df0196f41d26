#pragma once
// A list of records as the store engine hands it out: each row is its stored JSON text until it
// is reached for changing. row(i) parses a copy; edit(i) parses once, keeps the record and
// counts the row as changed (its text is written again on save only if it really differs).

#include "store/row_chunks.h"
#include "utils/json_util.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// The buffers an image's rows point into. An image built from another links its own buffers in
// front of the other's, so a save adds one link instead of copying the list of them.
class Buffers {
public:
    void add(std::shared_ptr<const void> buffer);

private:
    struct Link {
        std::shared_ptr<const void> buffer;
        mutable std::shared_ptr<const Link> next;
        Link(std::shared_ptr<const void> b, std::shared_ptr<const Link> n) : buffer(std::move(b)), next(std::move(n)) {}
        ~Link();  // unlinks the rest one by one: a chain of thousands of saves is never freed by recursion
        Link(const Link&) = delete;
        Link& operator=(const Link&) = delete;
    };
    std::shared_ptr<const Link> head_;
};

// Rows shared between lists and the store: immutable once made.
struct ListImage {
    Buffers buffers;  // own the texts the rows point into
    RowChunks rows;
};
using ImagePtr = std::shared_ptr<const ListImage>;

class StoredList {
public:
    // A list built by the caller (no base): saving it replaces what is stored under the key.
    explicit StoredList(QString key = {}) : key_(std::move(key)) {}
    StoredList(QString key, const std::vector<Json>& rows);
    StoredList(StoredList&&) noexcept = default;
    StoredList& operator=(StoredList&&) noexcept = default;

    // How a caller that tracks its rows against the image they were read from marks each row: the
    // index of the image row it still is (untouched, >= 0), a new row (kNewRow), or a row changed
    // since, with the index of the image row it was read as (its origin: the stored row a save of
    // it replaces, which carries the row's bookkeeping).
    static constexpr std::int64_t kNewRow = -1;
    static constexpr std::int64_t touchedMark(std::int64_t origin) { return -3 - 2 * origin; }
    // A row changed in place by code that keeps no reference to it past the save: counted as the
    // saved image's row afterwards (see TrackedRows::changeInPlace).
    static constexpr std::int64_t changedInPlaceMark(std::int64_t origin) { return -4 - 2 * origin; }
    static constexpr bool isChangedInPlace(std::int64_t mark) { return mark <= -4 && (-4 - mark) % 2 == 0; }
    // The image row a mark names (untouched or changed), or -1.
    static constexpr std::int64_t originOf(std::int64_t mark) { return mark >= 0 ? mark : mark <= -3 ? (-3 - mark) / 2 : -1; }

    // A list holding `rows` against the base `base` read at `baseVersion` (0: a version the store
    // cannot vouch for, so a save merges three ways with what is stored). Rows whose text is one of
    // the base's count as untouched, so only the others are written. `known`, when given, holds per
    // row the mark above: rows known to equal a base row are not encoded, and a changed row's origin
    // is what its save replaces.
    static StoredList fromRows(QString key, const std::vector<Json>& rows, ImagePtr base, std::int64_t baseVersion,
                               const std::vector<std::int64_t>* known = nullptr);
    // The rows of a list text as a base image; throws StoreError when the text is not a list of
    // records ("" is an empty list).
    static ImagePtr imageOf(std::string text, std::string_view what);

    const QString& key() const { return key_; }
    const ImagePtr& baseImage() const { return base_; }
    std::int64_t baseVersion() const { return baseVersion_; }
    // True when the last save merged other writers' rows in (the rows differ from what was given).
    bool mergedOnSave() const { return mergedOnSave_; }
    // True when the last save wrote anything (false: the store already held these rows).
    bool wroteOnSave() const { return wroteOnSave_; }
    // Loaded or saved: a save merges with what was stored meanwhile.
    bool hasBase() const { return base_ != nullptr; }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The row's JSON text (an edited row encoded now).
    std::string text(std::size_t i) const;
    Json row(std::size_t i) const;
    Json& edit(std::size_t i);
    void append(Json row);
    void insert(std::size_t pos, Json row);
    void erase(std::size_t pos);
    void clear();
    std::vector<Json> rows() const;
    // Per row, the row of `before` with the same text among those `usable` marks (one flag per row
    // of `before`), or -1: a list read again after a pull changed a hundred of its 100,000 rows
    // keeps the records already parsed for the others.
    std::vector<std::int64_t> sameRowsIn(const ListImage& before, const std::vector<char>& usable) const;

    // The whole text, as json::dump of rows() writes it.
    std::string encode() const;

private:
    friend class ListStore;
    friend struct StoreCore;
    struct Entry {
        std::string_view text;  // the base text of an untouched row
        std::int64_t baseIndex = -1;  // its index in base_, -1 for a new row
        std::unique_ptr<Json> edited;
    };
    // `own`: the image holds this list's rows at their positions, built from its base (a save
    // without a merge), so only the changed entries need to follow it.
    void rebase(ImagePtr image, std::int64_t version, bool own = false);
    void noteChanged(std::size_t i) {
        if (!moved_) changed_.push_back(i);
    }

    QString key_;
    std::vector<Entry> entries_;
    // While !moved_, every entry at a position not in changed_ is an untouched row of the base at
    // that same position; changed_ holds the positions of edited and appended rows, each once.
    std::vector<std::size_t> changed_;
    bool moved_ = false;
    ImagePtr base_;
    std::int64_t baseVersion_ = 0;
    bool mergedOnSave_ = false;
    bool wroteOnSave_ = false;
};

}  // namespace store
