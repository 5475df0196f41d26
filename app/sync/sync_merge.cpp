#include "sync/sync_merge.h"

#include "storage/blob_merge.h"
#include "storage/record_list.h"
#include "store/object_rows.h"
#include "store/store_error.h"
#include "store/row_merge.h"
#include "store/row_sync.h"
#include "store/row_text.h"
#include "utils/json_limits.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>
#include <vector>

namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\n\r\f\v");
    return s.substr(first, last - first + 1);
}

// A decimal number text: a point or an exponent makes it a double (printed with a decimal part),
// otherwise it is a whole number printed without one.
std::optional<Json> numberOf(const std::string& text) {
    if (!json::isDecimalNumber(text)) return std::nullopt;
    const bool floating = text.find_first_of(".eE") != std::string::npos;
    if (!floating) {
        // A whole number too long for an integer is read as a double below.
        const char* first = text.data() + (text.front() == '+' ? 1 : 0);
        const char* last = text.data() + text.size();
        long long n = 0;
        const auto [end, error] = std::from_chars(first, last, n);
        if (error == std::errc() && end == last) return Json(n);
    }
    try {
        return Json(std::stod(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const Json kNull;

// The rows of a text that is a list of records, split as the store keeps them; nothing for any
// other text (an empty one included: it is not a list here).
std::optional<store::ScannedRows> listRows(const std::string& text) {
    const std::string_view body = json::withoutBom(text);
    const auto first = body.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos || body[first] != '[') return std::nullopt;
    try {
        return store::scanRows(body, "a merged list");
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<Json> SyncMerge::decode(const std::string& text) {
    const std::string t = trimmed(std::string(json::withoutBom(text)));  // the mark is skipped as the store does
    if (t.empty() || (t.front() != '[' && t.front() != '{')) return std::nullopt;
    return json::parse(t);
}

namespace {

bool holdsAll(const Json& value, const Json& of) {
    if (of.is_object()) {
        if (!value.is_object()) return false;
        for (auto it = of.begin(); it != of.end(); ++it) {
            const Json* member = json::field(value, it.key());
            if (!member || !holdsAll(*member, it.value())) return false;
        }
        return true;
    }
    if (of.is_array() && std::all_of(of.begin(), of.end(), [](const Json& e) { return e.is_object(); })) {
        if (!value.is_array()) return false;
        std::unordered_set<std::string> ids;
        for (const Json& row : value)
            if (const Json* id = json::field(row, "id")) ids.insert(json::dump(*id));
        for (const Json& row : of)
            if (const Json* id = json::field(row, "id"); id && !ids.count(json::dump(*id))) return false;
    }
    return true;
}

}  // namespace

bool SyncMerge::holdsAllOf(const std::string& text, const std::string& of) {
    const std::optional<Json> value = decode(text);
    const std::optional<Json> base = decode(of);
    return value && base && holdsAll(*value, *base);
}

bool SyncMerge::maps(const Json& list) {
    if (!list.is_array()) return false;
    for (const Json& e : list)
        if (!e.is_object()) return false;
    return true;
}

Json SyncMerge::mergeMap(const Json& base, const Json& local, const Json& remote, const store::FieldRules* rules) {
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    for (const Json* m : {&base, &local, &remote})
        for (auto it = m->begin(); it != m->end(); ++it)
            if (seen.insert(it.key()).second) keys.push_back(it.key());

    Json out = Json::object();
    for (const std::string& key : keys) {
        const Json* b = json::field(base, key);
        const Json* l = json::field(local, key);
        const Json* r = json::field(remote, key);
        const std::string bText = json::dump(b ? *b : kNull);
        const bool localChanged = json::dump(l ? *l : kNull) != bText;
        const bool remoteChanged = json::dump(r ? *r : kNull) != bText;
        if (std::optional<Json> higher = store::higherOf(rules, key, l, r)) {
            out[key] = std::move(*higher);
        } else if (!localChanged) {
            if (r) out[key] = *r;
        } else if (!remoteChanged) {
            if (l) out[key] = *l;
        } else if (!l) {
            out[key] = r ? *r : kNull;  // removed on both sides: kept as null
        } else if (r && l->is_number() && r->is_number()) {
            out[key] = r->get<double>() > l->get<double>() ? *r : *l;
        } else {
            out[key] = *l;
        }
    }
    return out;
}

Json SyncMerge::mergeRecordObject(const Json& base, const Json& local, const Json& remote, const store::FieldRules& rules,
                                  bool* holdsRemote) {
    // Its other members as any map's; its record lists and maps by what each part has seen, so a
    // text another device pushed over ours without seeing it (a server that keeps the last write)
    // loses nothing of ours, and a use of a lot both texts hold counts once.
    Json out = mergeMap(base, local, remote);
    const bool partsHeld = store::mergeObjectParts(&base, remote, local, rules, out);
    if (holdsRemote) {
        // The parts were compared by the merge; every other member must be the pulled one's.
        const auto isRecordList = [&rules](const std::string& name) {
            return std::find(rules.recordLists.begin(), rules.recordLists.end(), name) != rules.recordLists.end();
        };
        bool same = partsHeld;
        for (const Json* side : {static_cast<const Json*>(&out), &remote})
            for (auto it = side->begin(); same && it != side->end(); ++it) {
                if (it.key() == "_sync") continue;
                const Json* mine = json::field(out, it.key());
                const Json* theirs = json::field(remote, it.key());
                if (!mine || !theirs) {
                    same = false;
                } else if (!(mine->is_object() && theirs->is_object()) &&
                           !(isRecordList(it.key()) && mine->is_array() && theirs->is_array())) {
                    same = json::dump(*mine) == json::dump(*theirs);
                }
            }
        *holdsRemote = same;
    }
    return out;
}

bool SyncMerge::mergesByParts(const std::string& key, const std::string& text) {
    if (store::fieldRulesFor(key).recordLists.empty()) return false;
    const std::optional<Json> value = decode(text);
    return value && value->is_object();
}

bool SyncMerge::isSerialCounter(const std::string& key) { return endsWith(key, "_seq"); }

std::string SyncMerge::merge(const std::string& key, const std::optional<std::string>& base, const std::string& local,
                             const std::string& remote) {
    if (local == remote) return local;
    if (store::isTombstoneKey(key)) return store::mergeTombstones(remote, local, {});
    // Lists of records merge on their row texts: no row is parsed or encoded again, so a pull that
    // meets a local change of a big list costs about one pass over the texts.
    if (const auto localRows = listRows(local)) {
        if (const auto remoteRows = listRows(remote)) {
            const std::optional<store::ScannedRows> baseRows = base ? listRows(*base) : std::nullopt;
            const std::vector<std::string_view> noRows;
            store::MadeRows made;  // rows both sides changed, merged field by field
            const store::SeenRules seen;
            const std::vector<std::string_view> merged =
                store::mergeRows({baseRows ? &baseRows->rows : &noRows, nullptr}, {&remoteRows->rows, nullptr},
                                 {&localRows->rows, nullptr}, nullptr, &store::fieldRulesFor(key), &made, &seen);
            return store::joinRows(merged);
        }
    }
    const auto l = decode(local);
    const auto r = decode(remote);
    const auto b = base ? decode(*base) : std::nullopt;

    if (l && r && maps(*l) && maps(*r)) {
        std::vector<Json> baseRows;
        if (b && maps(*b)) baseRows.assign(b->begin(), b->end());
        std::vector<Json> localRows(l->begin(), l->end());
        std::vector<Json> remoteRows(r->begin(), r->end());
        return RecordList::encodeRows(
            BlobMerge::mergeList(baseRows, std::move(remoteRows), std::move(localRows), &store::fieldRulesFor(key)));
    }
    if (l && r && l->is_object() && r->is_object()) {
        const Json baseObject = b && b->is_object() ? *b : Json::object();
        const store::FieldRules& rules = store::fieldRulesFor(key);
        if (!rules.recordLists.empty()) {
            bool holdsRemote = false;
            const Json merged = mergeRecordObject(baseObject, *l, *r, rules, &holdsRemote);
            // Nothing of ours is missing there: the pulled text itself, so both devices end on one text.
            return holdsRemote ? remote : json::dump(merged);
        }
        return json::dump(mergeMap(baseObject, *l, *r, &rules));
    }
    const auto ln = numberOf(trimmed(local));
    const auto rn = numberOf(trimmed(remote));
    if (ln && rn && isSerialCounter(key)) {
        return json::dump(rn->get<double>() > ln->get<double>() ? *rn : *ln);
    }
    return local;
}
