#pragma once
// Three-way merge of decoded blobs: lists of records row by row, maps of texts key by key.
// "mine" is the side that is saving, "theirs" what was stored meanwhile. A row both sides changed
// is merged field by field (store/field_merge.h: a field changed on one side comes from it, the
// counters of `rules` add both changes, entry lists keep both sides' entries, any other field both
// changed is mine); map values both changed are mine. Rows and values are equal when their JSON
// texts are equal (key order and 5 vs 5.0 count).

#include "store/field_merge.h"
#include "utils/json_util.h"

#include <string>
#include <vector>

class BlobMerge {
public:
    // Row keys of one list, in order: "id:<id>", else "doc:<docNo>", else "c:<row JSON>"; a key
    // seen again gets "#2", "#3" ... appended.
    static std::vector<std::string> rowKeys(const std::vector<Json>& rows);

    // The merged rows. theirs and mine are taken by value so callers can hand over their rows.
    static std::vector<Json> mergeList(const std::vector<Json>& base, std::vector<Json> theirs, std::vector<Json> mine,
                                       const store::FieldRules* rules = nullptr);

    // True when both values encode to the same JSON text (key order, 5 vs 5.0 and -0.0 count),
    // decided without encoding them.
    static bool sameText(const Json& a, const Json& b);

    // Maps of texts (JSON objects whose values are strings). A member of `rules.highest` keeps the
    // higher of both sides' numbers.
    static Json mergeMap(const Json& base, const Json& theirs, const Json& mine, const store::FieldRules* rules = nullptr);
};
