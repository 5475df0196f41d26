#include "storage/blob_merge.h"

#include "store/row_sync.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <list>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// The text of an id or docNo member: a text as it is, anything else as its JSON.
std::optional<std::string> memberText(const Json& row, std::string_view name) {
    const Json* f = json::field(row, name);
    if (!f || f->is_null()) return std::nullopt;
    std::string text = f->is_string() ? f->get<std::string>() : json::dump(*f);
    if (text.empty()) return std::nullopt;
    return text;
}

std::string bareKey(const Json& row) {
    if (auto id = memberText(row, "id")) return "id:" + *id;
    if (std::string key = store::rowSyncKey(row); !key.empty()) return "k:" + key;
    if (auto doc = memberText(row, "docNo")) return "doc:" + *doc;
    return "c:" + json::dump(row);
}

}  // namespace

std::vector<std::string> BlobMerge::rowKeys(const std::vector<Json>& rows) {
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    std::unordered_map<std::string, int> seen;
    seen.reserve(rows.size());
    for (const Json& row : rows) {
        std::string key = bareKey(row);
        const int n = ++seen[key];
        if (n > 1) key += "#" + std::to_string(n);
        keys.push_back(std::move(key));
    }
    return keys;
}

std::vector<Json> BlobMerge::mergeList(const std::vector<Json>& base, std::vector<Json> theirs, std::vector<Json> mine,
                                       const store::FieldRules* rules) {
    static const store::FieldRules kNoRules;
    const auto baseKeys = rowKeys(base);
    const auto theirKeys = rowKeys(theirs);
    const auto myKeys = rowKeys(mine);

    std::unordered_map<std::string_view, const Json*> baseRow;
    baseRow.reserve(base.size());
    for (std::size_t i = 0; i < base.size(); ++i) baseRow.emplace(baseKeys[i], &base[i]);
    std::unordered_map<std::string_view, std::size_t> theirIndex;
    theirIndex.reserve(theirs.size());
    for (std::size_t i = 0; i < theirs.size(); ++i) theirIndex.emplace(theirKeys[i], i);
    std::unordered_set<std::string_view> mine_(myKeys.begin(), myKeys.end());

    // The result keeps its rows in a linked list so rows from theirs can be placed before a row.
    using Slot = std::pair<std::string_view, Json>;
    std::list<Slot> result;
    std::unordered_map<std::string_view, std::list<Slot>::iterator> inResult;
    inResult.reserve(mine.size() + theirs.size());
    std::vector<bool> theirTaken(theirs.size(), false);

    // First pass: my rows in my order.
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const std::string_view k = myKeys[i];
        const auto b = baseRow.find(k);
        if (b == baseRow.end()) {
            result.emplace_back(k, std::move(mine[i]));  // new here
        } else if (!sameText(mine[i], *b->second)) {
            // Changed here; when changed there too, field by field.
            // Only a row with an id is one record on every side (see store::mergeRows).
            const bool oneRecord = k.starts_with("id:") && k.find('#') == std::string_view::npos;
            const auto t = oneRecord ? theirIndex.find(k) : theirIndex.end();
            if (t != theirIndex.end() && !sameText(theirs[t->second], *b->second) &&
                (!sameText(theirs[t->second], mine[i]) || store::addsBothChanges(rules))) {
                theirTaken[t->second] = true;
                result.emplace_back(k, store::mergeFields(*b->second, theirs[t->second], mine[i], rules ? *rules : kNoRules));
            } else {
                result.emplace_back(k, std::move(mine[i]));
            }
        } else if (const auto t = theirIndex.find(k); t != theirIndex.end()) {
            theirTaken[t->second] = true;
            result.emplace_back(k, std::move(theirs[t->second]));  // unchanged here: theirs carries their change
        } else {
            continue;  // unchanged here, deleted there
        }
        inResult.emplace(k, std::prev(result.end()));
    }

    // Where a row added from theirs goes: before the next of their following rows that the first
    // pass put in the result. Rows added by the second pass never follow the row being placed
    // (keys are unique within a list), so this can be worked out once, from the back.
    std::vector<std::optional<std::size_t>> nextPresent(theirs.size());
    std::optional<std::size_t> next;
    for (std::size_t j = theirs.size(); j-- > 0;) {
        nextPresent[j] = next;
        if (inResult.contains(theirKeys[j])) next = j;
    }

    // Second pass: their rows in their order.
    for (std::size_t j = 0; j < theirs.size(); ++j) {
        const std::string_view k = theirKeys[j];
        if (inResult.contains(k)) continue;
        const auto b = baseRow.find(k);
        if (b != baseRow.end()) {
            if (theirTaken[j] || sameText(theirs[j], *b->second)) continue;  // deleted here, unchanged there
        } else if (mine_.contains(k)) {
            continue;
        }
        auto where = result.end();
        if (nextPresent[j]) where = inResult.at(theirKeys[*nextPresent[j]]);
        inResult.emplace(k, result.emplace(where, k, std::move(theirs[j])));
    }

    std::vector<Json> out;
    out.reserve(result.size());
    for (auto& slot : result) out.push_back(std::move(slot.second));
    return out;
}

namespace {

// Equal texts for two values, looking at one level only: scalars by value, lists and objects by
// kind and size (their members are compared by the caller).
bool sameLevel(const Json& a, const Json& b) {
    using V = Json::value_t;
    const V ta = a.type();
    const V tb = b.type();
    const auto integral = [](V t) { return t == V::number_integer || t == V::number_unsigned; };
    if (integral(ta) && integral(tb)) {
        // 5 parsed as unsigned and 5 made as a signed integer print alike.
        if (ta == tb) return a == b;
        const qint64 signedValue = (ta == V::number_integer ? a : b).get<qint64>();
        const quint64 unsignedValue = (ta == V::number_unsigned ? a : b).get<quint64>();
        return signedValue >= 0 && static_cast<quint64>(signedValue) == unsignedValue;
    }
    if (ta != tb) return false;
    switch (ta) {
    case V::number_float: {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return (x == y && std::signbit(x) == std::signbit(y)) || (!std::isfinite(x) && !std::isfinite(y));
    }
    case V::array:
    case V::object:
        return a.size() == b.size();
    default:
        return a == b;
    }
}

}  // namespace

bool BlobMerge::sameText(const Json& a, const Json& b) {
    // A stack of its own instead of recursion, so the depth of a value never reaches the call stack.
    std::vector<std::pair<const Json*, const Json*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (!sameLevel(*x, *y)) return false;
        if (x->is_array()) {
            for (std::size_t i = 0; i < x->size(); ++i) pending.emplace_back(&(*x)[i], &(*y)[i]);
        } else if (x->is_object()) {
            for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j) {
                if (i.key() != j.key()) return false;
                pending.emplace_back(&*i, &*j);
            }
        }
    }
    return true;
}

Json BlobMerge::mergeMap(const Json& base, const Json& theirs, const Json& mine, const store::FieldRules* rules) {
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    auto collect = [&](const Json& m) {
        if (!m.is_object()) return;
        for (auto it = m.begin(); it != m.end(); ++it)
            if (seen.insert(it.key()).second) keys.push_back(it.key());
    };
    collect(base);
    collect(mine);
    collect(theirs);

    Json out = Json::object();
    for (const std::string& key : keys) {
        const Json* b = json::field(base, key);
        const Json* m = json::field(mine, key);
        const bool changedHere = (b == nullptr) != (m == nullptr) || (b && m && json::dump(*b) != json::dump(*m));
        if (std::optional<Json> higher = store::higherOf(rules, key, m, json::field(theirs, key))) {
            out[key] = std::move(*higher);
            continue;
        }
        const Json* taken = changedHere ? m : json::field(theirs, key);
        if (taken) out[key] = *taken;
    }
    return out;
}
