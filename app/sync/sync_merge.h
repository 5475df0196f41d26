#pragma once
// Three-way merge at the level of stored texts, used when a key with a local change receives a
// different text from the server. Local is mine, remote is theirs. Never fails: a text that does
// not decode counts as no structure and the result falls back to the local text.

#include "store/field_merge.h"
#include "utils/json_util.h"

#include <optional>
#include <string>

class SyncMerge {
public:
    // Lists of records merge by what each side has seen, as the store's merge does
    // (store::SeenRules), without a version of this device's (a merged row has seen both sides all
    // the same); a list of removed rows (`<key>~gone`) merges as the union of both.
    static std::string merge(const std::string& key, const std::optional<std::string>& base, const std::string& local,
                             const std::string& remote);
    // A serial counter (a key ending in "_seq", such as the invoices' "kavlo_invoice_seq"): a
    // number that only goes up. Two texts of it merge to the higher, and a pulled one lower than
    // the stored one is merged the same way even when the key has no local change, so a server
    // holding another device's older counter never takes a serial given here back.
    static bool isSerialCounter(const std::string& key);

    // Whether `text` holds everything `of` holds: each member of a map (recursively), each row of a
    // list of records by its "id". A text another device made from ours holds all of ours; one made
    // apart, with no sight of ours, does not.
    static bool holdsAllOf(const std::string& text, const std::string& of);

    // Whether a pulled text of the key is an object whose parts carry what they have seen
    // (store/object_rows.h): it is merged with the stored text whatever the key's marks say, as a
    // list is, so a change of ours it lacks is kept and sent again.
    static bool mergesByParts(const std::string& key, const std::string& text);

private:
    friend class SyncMergeTest;
    // The trimmed text decoded as JSON when it begins with "[" or "{"; nothing otherwise.
    static std::optional<Json> decode(const std::string& text);
    // Every element is an object (an empty array qualifies).
    static bool maps(const Json& list);
    static Json mergeMap(const Json& base, const Json& local, const Json& remote, const store::FieldRules* rules = nullptr);
    // An object holding a key's records (rules.recordLists, store/object_rows.h): its record lists
    // and its maps merged by what each part has seen (the base helps only parts without
    // bookkeeping), the rest as mergeMap. `holdsRemote`: the merge holds exactly what `remote` does.
    static Json mergeRecordObject(const Json& base, const Json& local, const Json& remote, const store::FieldRules& rules,
                                  bool* holdsRemote = nullptr);
};
