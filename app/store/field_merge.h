#pragma once
// The merge of one record that both sides changed since their common base, field by field: a
// field changed on one side only comes from that side; a field both changed is mine, except the
// counters of the record's key, where both changes apply (base + my change + their change), and
// the entry lists, merged entry by entry so entries made on both sides are all kept.
//
// The three-way list merges (row texts: store::mergeRows and mergeAligned; decoded rows:
// BlobMerge::mergeList) call this only for rows whose texts differ on both sides, so its cost
// follows the rows both devices changed, never the list's length.

#include <nlohmann/json.hpp>

#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// A running figure that is the sum of an entry list's amounts: after the entries are merged, it
// is moved by what the entry merge kept or dropped beyond the two sides' own changes, so it equals
// the sum of the merged entries again whenever it equalled the sum of the base's.
struct LedgerRule {
    std::string entries;           // the entry list ("transactions", "payments")
    std::string counter;           // the figure ("balance", "debt", "paidAmount", or a map of them)
    std::string amount = "amount"; // the entry's signed amount
    // Which entries count: every entry, only those without a "currency" (the book's base
    // currency), or each "currency" into the member of that name of the map `counter`.
    enum class Currency { any, baseOnly, perMember } currency = Currency::any;
};

struct FieldRules {
    std::vector<std::string> counters;     // numbers: base + change here + change there
    std::vector<std::string> counterMaps;  // maps whose every member is such a counter
    std::vector<std::string> entryLists;   // lists of entries merged by entry identity
    std::vector<LedgerRule> ledgers;
    // A capped log (0: none): the list keeps its newest this many rows (its last), so rows it drops
    // from its start are trimmed, not removed: no device reads their absence as a removal, and a
    // merge keeps the newest this many of both sides' rows.
    std::size_t keepNewest = 0;
    // Members of a map of texts that only go up (a counter of the numbers a document prints, held
    // as the text of a whole number): whenever both sides hold whole numbers the merge keeps the
    // higher, whichever side changed, so a number given on either device is never given again.
    std::vector<std::string> highest{};
    // For a key stored as one object whose members hold its records: the members that are lists of
    // records, merged row by row (rows by "id") with these rules; the object's other members that
    // are objects on every side merge member by member (a member both sides changed is mine).
    std::vector<std::string> recordLists{};
};

// The higher of two texts of whole numbers, for a member of `rules.highest`; nothing when the
// member is not one or either text is not a whole number (the merge then follows its usual rule).
std::optional<nlohmann::ordered_json> higherOf(const FieldRules* rules, const std::string& member,
                                                const nlohmann::ordered_json* a, const nlohmann::ordered_json* b);

// True when the rules add changes of both sides: a row both sides changed to the same text is then
// merged too (two tills that each sold one unit of a product wrote the same row, and both units count).
bool addsBothChanges(const FieldRules* rules);

// The rules of a storage key (the table per key is kept with the books' storage keys, in
// books/merge_counters.cpp); the empty rules for a key that names none.
const FieldRules& fieldRulesFor(std::string_view key);

// The identities of an entry list's entries, in order: "id:<id>", else "inv:<invoiceId>" (the sale a
// debt entry stands for), else "c:<its text>"; repeats numbered "#2", "#3" ...
std::vector<std::string> entryKeys(const nlohmann::ordered_json& list);

// The bucket of a ledger an entry's amount counts in ("" for the whole sum or the base currency),
// or nothing when it counts in none.
std::optional<std::string> ledgerBucket(const nlohmann::ordered_json& entry, const LedgerRule& rule);

// The merged record; `mine` when any of the three is not an object.
nlohmann::ordered_json mergeFields(const nlohmann::ordered_json& base, const nlohmann::ordered_json& theirs,
                                   const nlohmann::ordered_json& mine, const FieldRules& rules);

// The same on canonical row texts; the merged row's canonical text.
std::string mergeRowTexts(std::string_view base, std::string_view theirs, std::string_view mine, const FieldRules& rules);

// Where a row merge keeps the texts it makes (a list: its elements never move, so views of them
// stay valid while more are added or lists are spliced together).
using MadeRows = std::list<std::string>;

}  // namespace store
