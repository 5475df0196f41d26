#include "store/object_rows.h"

#include "store/row_merge.h"
#include "store/row_text.h"
#include "utils/json_util.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace store {

// Named: the store's files are compiled together, and short names are taken in others.
namespace object_rows_parts {

constexpr const char* kSync = "_sync";
constexpr const char* kValue = "value";

bool isRecordList(const FieldRules& rules, const std::string& name) {
    return std::find(rules.recordLists.begin(), rules.recordLists.end(), name) != rules.recordLists.end();
}

bool allObjects(const Json& list) {
    return list.is_array() && std::all_of(list.begin(), list.end(), [](const Json& e) { return e.is_object(); });
}

// The parts of the object: its record lists (lists of objects) and its maps (objects), in the
// order the sides hold them; a member of another shape on any side is no part.
std::vector<std::string> partsOf(const FieldRules& rules, std::initializer_list<const Json*> sides) {
    std::vector<std::string> names;
    for (const Json* side : sides)
        for (auto it = side->begin(); it != side->end(); ++it)
            if (it.key() != kSync && std::find(names.begin(), names.end(), it.key()) == names.end()) names.push_back(it.key());
    std::vector<std::string> out;
    for (const std::string& name : names) {
        const bool list = isRecordList(rules, name);
        bool fits = true, held = false;
        for (const Json* side : sides) {
            const Json* member = json::field(*side, name);
            if (!member) continue;
            held = true;
            fits = fits && (list ? allObjects(*member) : member->is_object());
        }
        if (held && fits) out.push_back(name);
    }
    return out;
}

const Json* mapSyncOf(const Json& object, const std::string& name) {
    const Json* sync = json::field(object, kSync);
    const Json* part = sync && sync->is_object() ? json::field(*sync, name) : nullptr;
    return part && part->is_object() ? part : nullptr;
}

// A map's member as a record: {"id": member, "value": value} (no "value": removed), with the
// bookkeeping the object keeps for it.
std::string memberRow(const std::string& member, const Json* value, const Json* sync) {
    Json row = Json::object();
    row["id"] = member;
    if (value) row[kValue] = *value;
    const std::string plain = json::dump(row);
    const std::optional<RowSync> kept = sync ? rowSyncOf(*sync) : std::nullopt;
    return kept ? withSync(plain, *kept) : plain;
}

// The part's rows: a record list's rows as they stand, a map's members (and the members it removed
// since they took bookkeeping) as records.
std::vector<std::string> rowsOf(const Json& object, const std::string& name, const FieldRules& rules) {
    std::vector<std::string> rows;
    const Json* part = json::field(object, name);
    if (isRecordList(rules, name)) {
        if (part && part->is_array())
            for (const Json& row : *part) rows.push_back(json::dump(row));
        return rows;
    }
    const Json* syncs = mapSyncOf(object, name);
    if (part && part->is_object())
        for (auto it = part->begin(); it != part->end(); ++it)
            rows.push_back(memberRow(it.key(), &*it, syncs ? json::field(*syncs, it.key()) : nullptr));
    if (syncs)
        for (auto it = syncs->begin(); it != syncs->end(); ++it)
            if (!part || !part->is_object() || !part->contains(it.key())) rows.push_back(memberRow(it.key(), nullptr, &*it));
    return rows;
}

std::vector<std::string_view> viewsOf(const std::vector<std::string>& rows) {
    return std::vector<std::string_view>(rows.begin(), rows.end());
}

// Puts the rows back as the part `name` of `out`, a map's bookkeeping into `sync`.
void putRows(Json& out, Json& sync, const std::string& name, const FieldRules& rules,
             const std::vector<std::string_view>& rows) {
    if (isRecordList(rules, name)) {
        Json list = Json::array();
        for (std::string_view row : rows)
            if (std::optional<Json> parsed = json::parse(row)) list.push_back(std::move(*parsed));
        out[name] = std::move(list);
        return;
    }
    Json map = Json::object();
    Json kept = Json::object();
    for (std::string_view row : rows) {
        std::optional<Json> parsed = json::parse(row);
        if (!parsed || !parsed->is_object()) continue;
        const Json* id = json::field(*parsed, "id");
        if (!id || !id->is_string()) continue;
        const std::string member = id->get<std::string>();
        if (const Json* value = json::field(*parsed, kValue)) map[member] = *value;
        if (const Json* s = json::field(*parsed, kSync)) kept[member] = *s;
    }
    out[name] = std::move(map);
    if (!kept.empty()) sync[name] = std::move(kept);
}

const FieldRules& memberRules() {
    static const FieldRules none;
    return none;
}

const FieldRules& rulesOfPart(const FieldRules& rules, const std::string& name) {
    return isRecordList(rules, name) ? rules : memberRules();
}

// A map's member keeps no key of its own: its id is its member name.
void dropKey(Json& sync) {
    if (sync.is_object()) sync.erase(std::string("k"));
}

}  // namespace object_rows_parts

using namespace object_rows_parts;

std::optional<std::string> stampObject(std::string_view written, const std::optional<std::string>& stored,
                                       const Replica& replica, const FieldRules& rules) {
    std::optional<Json> w = json::parse(written);
    if (!w || !w->is_object()) return std::nullopt;
    std::optional<Json> s = stored ? json::parse(*stored) : std::nullopt;
    const Json storedObject = s && s->is_object() ? std::move(*s) : Json::object();
    w->erase(std::string(kSync));

    Json sync = Json::object();
    for (const std::string& name : partsOf(rules, {&*w})) {
        const FieldRules& partRules = rulesOfPart(rules, name);
        const bool list = isRecordList(rules, name);
        if (list)
            for (Json& row : (*w)[name]) stripBookkeeping(row);
        const std::vector<std::string> before = rowsOf(storedObject, name, rules);
        std::vector<std::string> storedKeys;
        storedKeys.reserve(before.size());
        for (const std::string& row : before) storedKeys.push_back(bareRowKey(row));
        std::unordered_map<std::string, std::size_t> storedAt;
        for (std::size_t i = 0; i < before.size(); ++i) storedAt.emplace(storedKeys[i], i);

        std::vector<std::string> rows = rowsOf(*w, name, rules);
        std::vector<bool> still(before.size(), false);
        for (std::string& row : rows) {
            const auto at = storedAt.find(bareRowKey(row));
            const std::string_view storedRow = at == storedAt.end() ? std::string_view() : std::string_view(before[at->second]);
            if (at != storedAt.end()) still[at->second] = true;
            row = stampRow(row, at == storedAt.end() ? nullptr : &storedRow, replica, partRules).text;
        }
        if (!list) {
            // A member removed by this write keeps its record, without its value.
            for (std::size_t i = 0; i < before.size(); ++i) {
                if (still[i]) continue;
                const std::string_view storedRow = before[i];
                std::optional<Json> parsed = json::parse(plainRow(storedRow));
                if (!parsed) continue;
                const bool hadValue = parsed->contains(std::string(kValue));
                parsed->erase(std::string(kValue));
                rows.push_back(hadValue ? stampRow(json::dump(*parsed), &storedRow, replica, partRules).text : before[i]);
            }
        }
        Json kept = Json::object();
        putRows(*w, kept, name, rules, viewsOf(rows));
        if (const Json* members = json::field(kept, name)) {
            Json part = *members;
            for (auto it = part.begin(); it != part.end(); ++it) dropKey(*it);
            sync[name] = std::move(part);
        }
    }
    if (!sync.empty()) (*w)[kSync] = std::move(sync);
    return json::dump(*w);
}

bool mergeObjectParts(const Json* base, const Json& theirs, const Json& mine, const FieldRules& rules, Json& out) {
    static const Json kEmpty = Json::object();
    const Json& b = base && base->is_object() ? *base : kEmpty;
    out.erase(std::string(kSync));
    Json sync = Json::object();
    bool holdsTheirs = true;
    for (const std::string& name : partsOf(rules, {&mine, &theirs})) {
        const bool list = isRecordList(rules, name);
        const std::vector<std::string> baseRows = rowsOf(b, name, rules);
        const std::vector<std::string> theirRows = rowsOf(theirs, name, rules);
        const std::vector<std::string> myRows = rowsOf(mine, name, rules);
        const std::vector<std::string_view> baseViews = viewsOf(baseRows), theirViews = viewsOf(theirRows),
                                            myViews = viewsOf(myRows);
        MadeRows made;
        const SeenRules seen;  // no version of this device's: a merged row has seen both sides all the same
        const std::vector<std::string_view> merged = mergeRows({&baseViews, nullptr}, {&theirViews, nullptr},
                                                               {&myViews, nullptr}, nullptr, &rulesOfPart(rules, name), &made, &seen);
        if (list) {
            holdsTheirs = holdsTheirs && sameForServer(merged, theirViews);
        } else {
            // A map's members carry no order.
            std::map<std::string, std::string_view> mergedByKey, theirsByKey;
            for (std::string_view row : merged) mergedByKey.emplace(bareRowKey(row), row);
            for (std::string_view row : theirViews) theirsByKey.emplace(bareRowKey(row), row);
            holdsTheirs = holdsTheirs && mergedByKey == theirsByKey;
        }
        putRows(out, sync, name, rules, merged);
    }
    if (!sync.empty()) out[kSync] = std::move(sync);
    return holdsTheirs;
}

Json withoutObjectBookkeeping(const Json& object, const FieldRules& rules) {
    if (!object.is_object()) return object;
    Json out = object;
    out.erase(std::string(kSync));
    for (const std::string& name : rules.recordLists) {
        auto it = out.find(name);
        if (it == out.end() || !it->is_array()) continue;
        for (Json& row : *it) stripBookkeeping(row);
    }
    return out;
}

}  // namespace store
