#pragma once
// Three-way merge of lists kept as row texts: the same rows in the same order as
// BlobMerge::mergeList gives for the decoded lists. Rows are matched by their row keys and
// compared by their texts (equal texts are equal rows). A row both sides changed is merged field
// by field (store/field_merge.h) when the caller gives `made`, where its text is kept; without it,
// "mine" wins the row whole.

#include "store/field_merge.h"
#include "store/row_sync.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Finds a row by its key among a list's keys (open addressing over the keys' positions; the
// first of equal keys wins). The keys (texts or views of texts) must outlive the index.
template <typename Key>
class BasicKeyIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    explicit BasicKeyIndex(const std::vector<Key>& keys) : keys_(keys) {
        std::size_t size = 16;
        while (size < keys.size() * 2) size <<= 1;
        slots_.assign(size, 0);
        mask_ = size - 1;
        const std::hash<std::string_view> hash;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            for (std::size_t s = hash(keys[i]) & mask_;; s = (s + 1) & mask_) {
                if (slots_[s] == 0) {
                    slots_[s] = static_cast<std::uint32_t>(i + 1);
                    break;
                }
                if (keys_[slots_[s] - 1] == keys[i]) break;  // the first of equal keys stays
            }
        }
    }
    std::size_t find(std::string_view key) const {
        for (std::size_t s = std::hash<std::string_view>()(key) & mask_;; s = (s + 1) & mask_) {
            if (slots_[s] == 0) return npos;
            if (keys_[slots_[s] - 1] == key) return slots_[s] - 1;
        }
    }

private:
    const std::vector<Key>& keys_;
    std::vector<std::uint32_t> slots_;  // position + 1; 0 is empty
    std::size_t mask_ = 0;
};
using KeyIndex = BasicKeyIndex<std::string>;

// How a pull merges rows that carry bookkeeping (store/row_sync.h): a key both sides hold goes to
// the side that has seen the other's version, and is merged field by field (mergeConcurrent) only
// when neither has; a row one side lacks is read as removed there only when a tombstone covers it.
// The base helps only with rows without bookkeeping (merged three ways as before) and, where both
// sides grew from it, with the fields of concurrent changes. Without these rules (a save's merge
// over the rows it was read from) every row merges three ways.
struct SeenRules {
    Replica replica;                   // the version a merged row takes (an empty tag: none)
    const Tombstones* gone = nullptr;  // rows removed here, or elsewhere and told here
};

struct MergeInput {
    const std::vector<std::string_view>* rows = nullptr;
    // The rows' keys when the caller has them already (rowKeys(rows) otherwise).
    const std::vector<std::string>* keys = nullptr;
};

// The merged rows (views into the three inputs); keysOut, when given, receives their row keys
// (views into the inputs' keys, so give keys for theirs and mine when asking for them).
std::vector<std::string_view> mergeRows(MergeInput base, MergeInput theirs, MergeInput mine,
                                        std::vector<std::string_view>* keysOut = nullptr, const FieldRules* rules = nullptr,
                                        MadeRows* made = nullptr, const SeenRules* seen = nullptr);

// The merge of three lists of the same length whose rows carry the same keys at the same
// positions (every change made in place): the same rows as mergeRows, found by comparing the rows
// at each position, with keys made only for rows that differ. Nothing when the lists are not so
// aligned, or when a key holds "#" (a key could then equal a repeat's numbered key, which only the
// full merge sorts out).
struct AlignedMerge {
    std::vector<std::string_view> rows;
    // Per row: kFromMine when the merged row's text differs from mine's, kFromTheirs when it
    // differs from theirs' (so a diff against either side needs no second comparison).
    static constexpr std::uint8_t kFromMine = 1, kFromTheirs = 2;
    std::vector<std::uint8_t> differs;
};
std::optional<AlignedMerge> mergeAligned(const std::vector<std::string_view>& base,
                                         const std::vector<std::string_view>& theirs,
                                         const std::vector<std::string_view>& mine, const FieldRules* rules = nullptr,
                                         MadeRows* made = nullptr, const SeenRules* seen = nullptr);

// The merge of three lists where the sides added rows only at the start (another device's new
// sales come first) or only at the end of the base's rows, every other change made in place: the
// base's rows merged position by position (mergeAligned) against the rows of each side that follow
// (or come before) the added ones, the added rows merged by keys, keys made only for the added rows
// and, to check no added row is one of the base's, the base's rows. The same rows as mergeRows;
// nothing when the lists are not so (a side shorter than the base, more than `maxAdded` rows added
// on a side, an added row's key among the base's or holding "#", anything mergeAligned refuses).
struct AddedMerge {
    std::vector<std::string_view> rows;
    bool addedFirst = true;        // the added rows' merge comes before the aligned rows (else after)
    std::size_t mineAdded = 0;     // mine's added rows (its aligned rows follow them, or come first)
    std::size_t addedMerged = 0;   // how many merged rows are the added rows' merge
    // Per aligned row, as AlignedMerge::differs.
    std::vector<std::uint8_t> differs;
    // The added rows' keys: mine's in order, and the merged added rows' (views into the held keys).
    std::vector<std::string> mineAddedKeys;
    std::vector<std::string> theirAddedKeys;
    std::vector<std::string_view> mergedAddedKeys;
};
std::optional<AddedMerge> mergeWithAdded(const std::vector<std::string_view>& base,
                                         const std::vector<std::string_view>& theirs,
                                         const std::vector<std::string_view>& mine, std::size_t maxAdded,
                                         const FieldRules* rules = nullptr, MadeRows* made = nullptr,
                                         const SeenRules* seen = nullptr);

// Of one key both sides hold with different texts, the merged row under SeenRules (a view of
// theirs, of mine, or of a text kept in `made`).
std::string_view mergeSeenRow(std::string_view key, const std::string_view* base, std::string_view theirs,
                              std::string_view mine, const FieldRules& rules, const SeenRules& seen, MadeRows& made);
// Whether a merged list holds what the pulled one does, so nothing of it needs a push: the same
// rows, a row that carries bookkeeping where the pulled one (from a peer that keeps none) holds the
// same content counting as the same.
bool sameForServer(const std::vector<std::string_view>& merged, const std::vector<std::string_view>& pulled);

// Of a key only one side holds, under SeenRules: whether the row stays. A row with bookkeeping stays
// unless a tombstone has seen it; one without stays unless the base holds it as it is (removed on
// the other side).
bool keepsLoneRow(std::string_view row, const std::string_view* base, const SeenRules& seen);

}  // namespace store
