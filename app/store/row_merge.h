#pragma once
// Three-way merge of lists kept as row texts: the same rows in the same order as
// BlobMerge::mergeList gives for the decoded lists. "mine" wins every true conflict; rows are
// matched by their row keys and compared by their texts (equal texts are equal rows).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Finds a row by its key among a list's keys (open addressing over the keys' positions; the
// first of equal keys wins). The keys must outlive the index.
class KeyIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    explicit KeyIndex(const std::vector<std::string>& keys);
    std::size_t find(std::string_view key) const;

private:
    const std::vector<std::string>& keys_;
    std::vector<std::uint32_t> slots_;  // position + 1; 0 is empty
    std::size_t mask_ = 0;
};

struct MergeInput {
    const std::vector<std::string_view>* rows = nullptr;
    // The rows' keys when the caller has them already (rowKeys(rows) otherwise).
    const std::vector<std::string>* keys = nullptr;
};

// The merged rows (views into the three inputs); keysOut, when given, receives their row keys
// (views into the inputs' keys, so give keys for theirs and mine when asking for them).
std::vector<std::string_view> mergeRows(MergeInput base, MergeInput theirs, MergeInput mine,
                                        std::vector<std::string_view>* keysOut = nullptr);

}  // namespace store
