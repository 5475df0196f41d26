#pragma once
// What the engine keeps in the rows it writes so that a merge can tell, without the server's help,
// what each side has seen. One member per row, "_sync", always last, written and read only by the
// engine (here and in the store's save and merge); readers never see it (rows are handed out
// without it, readRow), and a row without it (written before, or by a peer that drops it) merges
// as every row did before:
//
//   {"id":"p1",...,"_sync":{"v":{"a1b2c3d4":7,"e5f6a7b8":3},"c":{"sold":{"a1b2c3d4":5}},"k":"..."}}
//
// - "v": the row's version vector. Each store file has a random replica tag and a counter; every
//   row a transaction changes takes v[tag] = the transaction's counter value. Row A has seen row B
//   when A.v >= B.v member-wise; a pull keeps the side that has seen the other, and merges the two
//   field by field only when neither has.
// - "c": per counter field (the books' merge table), each replica's running total of the moves it
//   made to the field since the row was made. The field keeps the whole figure every reader reads;
//   its origin (figure - sum of c) is derived, so counters moved on several devices add up whatever
//   order their pushes land in. For a figure that sums an entry list (a ledger), c tracks the rest
//   beside the entries (figure - entries' sum): after entries are merged the figure is that rest
//   plus the merged entries, and it equals its entries whenever it did before.
// - "f": per ordinary field (not a counter, not an entry list), the dot of the save that last
//   changed it, so a record changed on two devices that never saw each other's change keeps each
//   field from the side that changed it after the other's last change of it (a field without a
//   dot was last changed before the row took bookkeeping: everyone holding the row has seen it).
// - "k": the row's own key, made when the row first takes bookkeeping (at random for a new row, from
//   the stored text of a row that had none, so two devices that first change one old row agree on
//   it). It is the row's identity when it has neither "id" nor "docNo", and tells two records apart
//   that came to share a document number.
// Entries of the entry lists carry "_d" ("<tag>:<counter>", the save that made or last changed
// them), so a merge tells an entry the other side saw and removed from one it never saw.
//
// Rows a save removes leave a tombstone (their key and "v") in a list of its own beside the list,
// `<key>~gone`, written in the save's transaction and pushed with it; a merge drops a row another
// device removed only when such a tombstone covers it. A malformed "_sync" (not an object, numbers
// out of range, anything unexpected) counts as none: nothing here throws on a hostile text.

#include "store/field_merge.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store {

using Json = nlohmann::ordered_json;

// Per replica tag, the last of its writes a row has seen; sorted by tag, no zero entries.
using Versions = std::vector<std::pair<std::string, std::uint64_t>>;

// a has seen everything b has.
bool covers(const Versions& a, const Versions& b);
// Member-wise maximum.
Versions joined(const Versions& a, const Versions& b);
std::uint64_t versionOf(const Versions& v, std::string_view tag);
void setVersion(Versions& v, std::string_view tag, std::uint64_t n);

struct RowSync {
    Versions v;
    Json c = Json::object();  // field -> {tag -> number}
    Json f = Json::object();  // field -> the dot of the save that last changed it ("<tag>:<counter>")
    std::string k;
};

// The row's bookkeeping; nothing when it carries none or a malformed one.
std::optional<RowSync> rowSync(std::string_view row);
// The same of a parsed "_sync" value.
std::optional<RowSync> rowSyncOf(const Json& value);
// The "k" of a parsed row's bookkeeping; empty when it has none.
std::string rowSyncKey(const Json& row);
// The member's text as it would be written ("{...}").
std::string encodeSync(const RowSync& sync);
// The canonical row (without bookkeeping) with "_sync" appended as its last member.
std::string withSync(std::string_view plain, const RowSync& sync);

// The canonical text of the row without bookkeeping: no "_sync", no "_d" in the objects of its
// lists. A row without either is given back as it is.
std::string plainRow(std::string_view row);
// The same on a parsed row, in place.
void stripBookkeeping(Json& row);
// A stored row as readers get it: parsed (json::read), without bookkeeping.
Json readRow(std::string_view row);
// A stored text as readers get it: a list of records with every row's bookkeeping dropped; any
// other text (or a list that cannot be read as records) as it is.
std::string plainText(std::string_view text);

// The replica a transaction writes as: its tag and the counter value its rows take.
struct Replica {
    std::string tag;
    std::uint64_t dot = 0;
};
std::string dotText(const Replica& replica);
// "<tag>:<counter>" read back; nothing when it is not that.
std::optional<std::pair<std::string, std::uint64_t>> parseDot(std::string_view dot);
// A fresh replica tag (8 hex digits).
std::string newReplicaTag();

// The row a save stores for `written` (the writer's text; any bookkeeping it carries is ignored)
// where it replaces `stored` (none: a new row). `unchanged`: the content is the stored row's, which
// stays as it is (no new version). Otherwise the text carries the stored row's bookkeeping with
// v[tag] = dot, each counter's move here added to c[tag], and every new or changed entry dotted.
struct Stamped {
    std::string text;
    bool unchanged = false;
};
Stamped stampRow(std::string_view written, const std::string_view* stored, const Replica& replica, const FieldRules& rules);

// The merge of one record both sides changed without either having seen the other's change:
// ordinary fields three ways from `base` (when it is an ancestor of both: seen by both sides),
// else mine; counters from the merged contributions; entries by what each side has seen; ledger
// figures from their rest and the merged entries. The result has seen both (v joined, and v[tag]
// = replica.dot when given). Texts are canonical rows carrying bookkeeping.
std::string mergeConcurrent(const std::string_view* base, std::string_view theirs, std::string_view mine,
                            const FieldRules& rules, const Replica* replica);

// ---- Tombstones ------------------------------------------------------------------------------

// The key of the list of rows removed from `key`.
std::string tombstoneKey(std::string_view key);
bool isTombstoneKey(std::string_view key);
// How long a tombstone is kept.
constexpr int kTombstoneDays = 60;

struct Tombstone {
    std::string key;   // the removed row's key (bareRowKey)
    Versions v;        // what the removed row had seen
    std::string date;  // when it was removed (the store's time text)
};

class Tombstones {
public:
    Tombstones() = default;
    // The tombstones of a tombstone list's text (malformed rows are skipped; never throws).
    static Tombstones read(std::string_view text);
    // True when a tombstone of the row's key has seen `v`.
    bool covers(std::string_view key, const Versions& v) const;
    bool empty() const { return byKey_.empty(); }
    // Adds (or widens) a tombstone.
    void add(Tombstone t);
    // Adds every tombstone of `other`.
    void addAll(const Tombstones& other);
    // The list's text, tombstones older than kTombstoneDays before `now` left out, ordered by key.
    std::string encode(std::string_view now) const;

private:
    std::vector<Tombstone> byKey_;  // sorted by key
};

// The merge of two tombstone lists: every tombstone of either (a tombstone is never read as
// removed), v joined, the later date; old ones dropped.
std::string mergeTombstones(std::string_view theirs, std::string_view mine, std::string_view now);

}  // namespace store
