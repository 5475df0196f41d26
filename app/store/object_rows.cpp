#include "store/object_rows.h"

#include "store/row_merge.h"
#include "store/row_text.h"
#include "utils/json_util.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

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
// since they took bookkeeping) as records. Members are found by hashing: an object's own lookup walks
// its members, and the lots' maps hold tens of thousands.
std::vector<std::string> rowsOf(const Json& object, const std::string& name, const FieldRules& rules) {
    std::vector<std::string> rows;
    const Json* part = json::field(object, name);
    if (isRecordList(rules, name)) {
        if (part && part->is_array())
            for (const Json& row : *part) rows.push_back(json::dump(row));
        return rows;
    }
    const Json* syncs = mapSyncOf(object, name);
    std::unordered_map<std::string_view, const Json*> syncOf;
    if (syncs)
        for (auto it = syncs->begin(); it != syncs->end(); ++it) syncOf.emplace(it.key(), &*it);
    if (part && part->is_object())
        for (auto it = part->begin(); it != part->end(); ++it) {
            const auto found = syncOf.find(it.key());
            rows.push_back(memberRow(it.key(), &*it, found == syncOf.end() ? nullptr : found->second));
            if (found != syncOf.end()) found->second = nullptr;  // taken
        }
    if (syncs)
        for (auto it = syncs->begin(); it != syncs->end(); ++it)
            if (const auto found = syncOf.find(it.key()); found != syncOf.end() && found->second)
                rows.push_back(memberRow(it.key(), nullptr, &*it));
    return rows;
}

std::vector<std::string_view> viewsOf(const std::vector<std::string>& rows) {
    return std::vector<std::string_view>(rows.begin(), rows.end());
}

// Appends a member the object does not hold yet, without the object's own lookup.
void appendMember(Json& object, std::string key, Json value) {
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    members.emplace_back(std::move(key), std::move(value));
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
    std::unordered_set<std::string> members;
    for (std::string_view row : rows) {
        std::optional<Json> parsed = json::parse(row);
        if (!parsed || !parsed->is_object()) continue;
        const Json* id = json::field(*parsed, "id");
        if (!id || !id->is_string() || !members.insert(id->get<std::string>()).second) continue;
        const std::string& member = id->get_ref<const std::string&>();
        if (Json* value = parsed->contains(std::string(kValue)) ? &(*parsed)[kValue] : nullptr) appendMember(map, member, std::move(*value));
        if (Json* s = parsed->contains(std::string(kSync)) ? &(*parsed)[kSync] : nullptr) appendMember(kept, member, std::move(*s));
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

// The row as written equals the stored one, whose bookkeeping it does not carry.
bool sameIgnoringSync(const Json& written, const Json& stored) {
    if (!written.is_object() || !stored.is_object()) return written == stored;
    auto w = written.begin();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.key() == kSync) continue;
        if (w == written.end() || w.key() != it.key() || *w != *it) return false;
        ++w;
    }
    return w == written.end();
}

// A map's member keeps no key of its own: its id is its member name.
void dropKey(Json& sync) {
    if (sync.is_object()) sync.erase(std::string("k"));
}

}  // namespace object_rows_parts

std::optional<std::string> stampObject(std::string_view written, const std::optional<std::string>& stored,
                                       const Replica& replica, const FieldRules& rules) {
    using namespace object_rows_parts;
    std::optional<Json> w = json::parse(written);
    if (!w || !w->is_object()) return std::nullopt;
    std::optional<Json> s = stored ? json::parse(*stored) : std::nullopt;
    Json storedObject = s && s->is_object() ? std::move(*s) : Json::object();
    w->erase(std::string(kSync));

    // A write changes a few parts of tens of thousands: a part equal to its stored one keeps the
    // stored bookkeeping as it is, and only the others are stamped (as texts, as a list's rows are).
    Json sync = Json::object();
    for (const std::string& name : partsOf(rules, {&*w})) {
        const FieldRules& partRules = rulesOfPart(rules, name);
        Json* storedPart = storedObject.contains(name) ? &storedObject[name] : nullptr;
        if (isRecordList(rules, name)) {
            std::unordered_map<std::string, Json*> storedRows;
            if (storedPart && storedPart->is_array())
                for (Json& row : *storedPart)
                    if (const Json* id = row.is_object() ? json::field(row, "id") : nullptr; id && id->is_string())
                        storedRows.emplace(id->get<std::string>(), &row);
            for (Json& row : (*w)[name]) {
                stripBookkeeping(row);
                const Json* id = json::field(row, "id");
                const auto at = id && id->is_string() ? storedRows.find(id->get<std::string>()) : storedRows.end();
                Json* before = at == storedRows.end() ? nullptr : at->second;
                if (before && sameIgnoringSync(row, *before)) {
                    row = std::move(*before);
                    storedRows.erase(at);  // a repeated id is stamped as a row of its own
                    continue;
                }
                std::string storedText;
                std::string_view storedView;
                if (before) {
                    storedText = json::dump(*before);
                    storedView = storedText;
                }
                const std::string stamped = stampRow(json::dump(row), before ? &storedView : nullptr, replica, partRules).text;
                if (std::optional<Json> parsed = json::parse(stamped)) row = std::move(*parsed);
            }
            continue;
        }
        // A map: its members' values against the stored ones, their bookkeeping kept in `sync`.
        std::unordered_map<std::string_view, const Json*> storedValues, storedSyncs;
        if (storedPart && storedPart->is_object())
            for (auto it = storedPart->begin(); it != storedPart->end(); ++it) storedValues.emplace(it.key(), &*it);
        if (const Json* syncs = mapSyncOf(storedObject, name))
            for (auto it = syncs->begin(); it != syncs->end(); ++it) storedSyncs.emplace(it.key(), &*it);
        const auto syncOf = [&storedSyncs](std::string_view member) {
            const auto found = storedSyncs.find(member);
            return found == storedSyncs.end() ? nullptr : found->second;
        };
        Json kept = Json::object();
        std::unordered_set<std::string_view> present;
        const auto stampMember = [&](const std::string& member, const Json* value, const Json* storedValue) {
            const std::string before = memberRow(member, storedValue, syncOf(member));
            const std::string_view beforeView = before;
            const bool known = storedValue || syncOf(member);
            std::optional<Json> row =
                json::parse(stampRow(memberRow(member, value, nullptr), known ? &beforeView : nullptr, replica, partRules).text);
            if (row && row->contains(std::string(kSync))) {
                Json bookkeeping = std::move((*row)[kSync]);
                dropKey(bookkeeping);
                appendMember(kept, member, std::move(bookkeeping));
            }
        };
        const Json& part = (*w)[name];
        for (auto it = part.begin(); it != part.end(); ++it) {
            present.insert(it.key());
            const auto storedAt = storedValues.find(it.key());
            const Json* storedValue = storedAt == storedValues.end() ? nullptr : storedAt->second;
            if (storedValue && *storedValue == *it) {
                if (const Json* was = syncOf(it.key())) appendMember(kept, it.key(), *was);
                continue;
            }
            stampMember(it.key(), &*it, storedValue);
        }
        // A member removed by this write keeps its record, without its value; one removed before
        // keeps the record it has.
        if (storedPart && storedPart->is_object())
            for (auto it = storedPart->begin(); it != storedPart->end(); ++it)
                if (!present.contains(it.key())) stampMember(it.key(), nullptr, &*it);
        if (const Json* syncs = mapSyncOf(storedObject, name))
            for (auto it = syncs->begin(); it != syncs->end(); ++it)
                if (!present.contains(it.key()) && !storedValues.contains(it.key())) appendMember(kept, it.key(), *it);
        if (!kept.empty()) sync[name] = std::move(kept);
    }
    if (!sync.empty()) (*w)[kSync] = std::move(sync);
    return json::dump(*w);
}

bool mergeObjectParts(const Json* base, const Json& theirs, const Json& mine, const FieldRules& rules, Json& out) {
    using namespace object_rows_parts;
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
    using namespace object_rows_parts;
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
