#pragma once
// Three-way merge at the level of stored texts, used when a key with a local change receives a
// different text from the server. Local is mine, remote is theirs. Never fails: a text that does
// not decode counts as no structure and the result falls back to the local text.

#include "utils/json_util.h"

#include <optional>
#include <string>

class SyncMerge {
public:
    static std::string merge(const std::string& key, const std::optional<std::string>& base, const std::string& local,
                             const std::string& remote);

    // The base to merge a pulled list from while a push of ours may have been replaced by another
    // device's push that never saw it: `before` is the text our push started from, `pushed` what
    // it sent. Row by row: a row the pulled text holds as `before` had it (or lacks, where our push
    // added it) was written by a push that never saw ours, so its base is `before`'s; any other row
    // was most likely merged over ours first (every push pulls first), so its base is ours. A
    // counter is then never added twice when the pulled text already holds our change, nor lost
    // when it does not. Nothing when a text is not a list.
    static std::optional<std::string> racingBase(const std::string& before, const std::string& pushed,
                                                 const std::string& pulled);

private:
    friend class SyncMergeTest;
    // The trimmed text decoded as JSON when it begins with "[" or "{"; nothing otherwise.
    static std::optional<Json> decode(const std::string& text);
    // Every element is an object (an empty array qualifies).
    static bool maps(const Json& list);
    static Json mergeMap(const Json& base, const Json& local, const Json& remote);
};
