#pragma once
// A key stored as one object whose members hold its records (FieldRules::recordLists: the dated
// lots, {"tracked", "lots", "allocs"}) keeps in it what each part has seen, as the rows of a list do
// (store/row_sync.h). Two devices that changed the object apart then merge it with no base, or an
// old one, and every use of a lot counts once, whatever server stood between them:
//
// - each row of a record list carries its own "_sync" (its version, each replica's moves of its
//   counters, its fields' dots);
// - each member of the object's other maps ("tracked", "allocs") is a record of its own,
//   {"id": member, "value": its value}, whose bookkeeping lives in the object's last member:
//   "_sync": {"<map>": {"<member>": {"v": ..., "f": ...}}}. It stays there when the member is
//   removed, so a removal is a change the other side tells apart from a member it never saw.
//
// Readers read the members they know and carry the rest, so the object's own members keep their
// meaning; parts written without bookkeeping merge three ways from the base, as before.

#include "store/field_merge.h"
#include "store/row_sync.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// The text a local write stores for `written` where it replaces `stored`: the rows and members it
// changed take the replica's dot (their counters' moves added to its contributions), every other
// part keeps its stored bookkeeping; whatever bookkeeping `written` carries is ignored. Nothing
// when `written` is not an object (it is stored as it is).
std::optional<std::string> stampObject(std::string_view written, const std::optional<std::string>& stored,
                                       const Replica& replica, const FieldRules& rules);

// Merges the record lists and the maps of two such objects by what each part has seen into `out`,
// which holds the merge of their other members (its "_sync" and parts are replaced). `base` helps
// only with parts without bookkeeping. True when every part merged holds exactly what `theirs`
// holds (a map's members in any order): nothing of `mine` is missing there.
bool mergeObjectParts(const Json* base, const Json& theirs, const Json& mine, const FieldRules& rules, Json& out);

// The object's parts as readers see them: without the object's "_sync" or its rows' bookkeeping.
Json withoutObjectBookkeeping(const Json& object, const FieldRules& rules);

}  // namespace store
