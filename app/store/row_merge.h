#pragma once
// Three-way merge of lists kept as row texts: the same rows in the same order as
// BlobMerge::mergeList gives for the decoded lists. "mine" wins every true conflict; rows are
// matched by their row keys and compared by their texts (equal texts are equal rows).

#include <string>
#include <string_view>
#include <vector>

namespace store {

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
