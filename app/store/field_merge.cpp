/*
 * Merges one record that two sides changed since a common base. mergeRowTexts parses the three
 * texts for mergeFields, which compares each member with the base and takes one side's value or
 * passes it to addCounter, addCounterMap or mergeEntries. mergeEntries pairs entries by entryKeys
 * and calls mergeFields again for an entry both sides changed. Once the members are settled,
 * followEntries corrects a ledger's figure from the sums of its entries. Mine wins an ordinary
 * conflict, so swapping the sides can change the result.
 */
#include "store/field_merge.h"

#include "utils/json_util.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace store {

namespace {

using Json = nlohmann::ordered_json;

// Two absent members are equal, but an absent one differs from a JSON null, so a removal counts as
// a change. Present values are compared by their dumped text.
bool same(const Json* a, const Json* b) {
    if (!a || !b) return a == b;
    return json::dump(*a) == json::dump(*b);
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A number's value; absent counts 0, anything else is no number.
std::optional<double> numberOf(const Json* v) {
    // A JSON null counts 0 like an absent member, so a counter can start on either side. A text or
    // a non-finite number gives nothing, and addCounter then keeps mine.
    if (!v || v->is_null()) return 0.0;
    if (!v->is_number()) return std::nullopt;
    const double x = v->get<double>();
    return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

// base + (mine - base) + (theirs - base), whole when every side is whole; mine when a side is not
// a number (a text written by something else: today's rule).
Json addCounter(const Json* base, const Json* theirs, const Json* mine) {
    const auto b = numberOf(base), t = numberOf(theirs), m = numberOf(mine);
    if (!b || !t || !m) return mine ? *mine : Json();
    const auto whole = [](const Json* v) { return !v || v->is_null() || v->is_number_integer() || v->is_number_unsigned(); };
    // Integers are added as integers so the figure keeps its form: base 10, mine 8 and theirs 7
    // give 8 + 7 - 10 = 5. One fractional side sends all three through the double sum below.
    if (whole(base) && whole(theirs) && whole(mine)) {
        const auto n = [](const Json* v) -> qint64 { return v && v->is_number() ? v->get<qint64>() : 0; };
        return Json(n(mine) + n(theirs) - n(base));
    }
    return Json(*m + *t - *b);
}

Json addCounterMap(const Json* base, const Json* theirs, const Json* mine) {
    const auto isMap = [](const Json* v) { return !v || v->is_null() || v->is_object(); };
    if (!isMap(base) || !isMap(theirs) || !isMap(mine)) return mine ? *mine : Json();
    Json out = Json::object();
    const auto member = [](const Json* map, const std::string& name) -> const Json* {
        return map && map->is_object() ? json::field(*map, name) : nullptr;
    };
    std::vector<std::string> names;
    for (const Json* map : {mine, theirs, base})
        if (map && map->is_object())
            for (auto it = map->begin(); it != map->end(); ++it)
                if (!contains(names, it.key())) names.push_back(it.key());
    for (const std::string& name : names) {
        const Json* b = member(base, name);
        const Json* t = member(theirs, name);
        const Json* m = member(mine, name);
        if (same(b, m)) {
            if (t) out[name] = *t;
        } else if (same(b, t)) {
            if (m) out[name] = *m;
        } else {
            // Each side differs from the base here, by a new value or by a removal. An absent side
            // counts 0: base 5, theirs 7 and none in mine give 0 + 7 - 5 = 2.
            out[name] = addCounter(b, t, m);
        }
    }
    return out;
}

// Entries of both sides, in my order, then theirs that are new to me; an entry both changed is
// merged field by field itself (without counters).
Json mergeEntries(const Json* baseList, const Json& theirs, const Json& mine) {
    static const Json kEmpty = Json::array();
    const Json& base = baseList && baseList->is_array() ? *baseList : kEmpty;
    // The maps and the placed set below hold views into these key vectors, so the vectors must
    // outlive them and stay unchanged.
    const auto baseKeys = entryKeys(base), theirKeys = entryKeys(theirs), myKeys = entryKeys(mine);
    std::unordered_map<std::string_view, const Json*> inBase, inTheirs;
    for (std::size_t i = 0; i < base.size(); ++i) inBase.emplace(baseKeys[i], &base[i]);
    for (std::size_t i = 0; i < theirs.size(); ++i) inTheirs.emplace(theirKeys[i], &theirs[i]);
    std::unordered_set<std::string_view> placed;
    Json out = Json::array();
    static const FieldRules kNoRules;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const std::string_view k = myKeys[i];
        const auto b = inBase.find(k);
        const auto t = inTheirs.find(k);
        const Json* bRow = b == inBase.end() ? nullptr : b->second;
        const Json* tRow = t == inTheirs.end() ? nullptr : t->second;
        if (!bRow) {
            out.push_back(mine[i]);  // new here (or made on both sides alike)
        } else if (same(bRow, &mine[i])) {
            if (!tRow) continue;  // removed there
            out.push_back(*tRow);
        } else if (!tRow || same(bRow, tRow)) {
            out.push_back(mine[i]);  // changed here only (or changed here, removed there)
        } else {
            out.push_back(mergeFields(*bRow, *tRow, mine[i], kNoRules));
        }
        placed.insert(k);
    }
    for (std::size_t j = 0; j < theirs.size(); ++j) {
        const std::string_view k = theirKeys[j];
        if (placed.contains(k)) continue;
        const auto b = inBase.find(k);
        if (b != inBase.end() && same(b->second, &theirs[j])) continue;  // removed here, unchanged there
        // Reached by entries new there and by entries removed here but changed there: a change
        // outlives a removal, whichever side made it.
        out.push_back(theirs[j]);
    }
    return out;
}

// Sums of an entry list's amounts by the ledger's buckets ("" is the whole sum or the base currency).
std::map<std::string, double> ledgerSums(const Json* list, const LedgerRule& rule) {
    std::map<std::string, double> sums;
    if (!list || !list->is_array()) return sums;
    for (const Json& e : *list) {
        const auto bucket = ledgerBucket(e, rule);
        if (!bucket) continue;
        const auto amount = numberOf(json::field(e, rule.amount));
        if (amount) sums[*bucket] += *amount;
    }
    return sums;
}

void moveFigure(Json& figure, double by) {
    if (std::abs(by) < 1e-9) return;
    // A whole figure stays an integer only if the move is whole too; otherwise it becomes a
    // double. A null figure, such as a member just created by indexing, starts from 0, and a
    // figure of another type is left alone.
    if (figure.is_number_integer() && by == std::floor(by)) {
        figure = figure.get<qint64>() + static_cast<qint64>(by);
    } else if (figure.is_number() || figure.is_null()) {
        figure = (figure.is_number() ? figure.get<double>() : 0.0) + by;
    }
}

// After the entries were merged: what the entry merge kept beyond both sides' own changes (an
// entry both sides rewrote, of which one rewrite stays) moves the figure too.
void followEntries(Json& out, const Json* base, const Json* theirs, const Json* mine, const LedgerRule& rule) {
    const auto entries = [&rule](const Json* row) { return row ? json::field(*row, rule.entries) : nullptr; };
    const auto merged = ledgerSums(json::field(out, rule.entries), rule);
    auto b = ledgerSums(entries(base), rule), t = ledgerSums(entries(theirs), rule), m = ledgerSums(entries(mine), rule);
    std::vector<std::string> buckets;
    using Sums = std::map<std::string, double>;
    for (const Sums* sums : {&merged, static_cast<const Sums*>(&b), static_cast<const Sums*>(&t), static_cast<const Sums*>(&m)})
        for (const auto& [name, sum] : *sums)
            if (!contains(buckets, name)) buckets.push_back(name);
    for (const std::string& name : buckets) {
        const double kept = merged.count(name) ? merged.at(name) : 0.0;
        // When the figure is also a counter, its merge has already added both sides' moves, so
        // only the difference is applied. Take an entry of 100 rewritten to 120 here and 130
        // there: the figure became 120 + 130 - 100 = 150, the merged entry keeps 120, and 120 +
        // 100 - 130 - 120 = -30 brings the figure to 120.
        const double by = kept + b[name] - t[name] - m[name];
        // Skips before the figure is touched, because the indexing below would create a missing
        // member.
        if (std::abs(by) < 1e-9) continue;
        if (rule.currency == LedgerRule::Currency::perMember) {
            if (!out.contains(rule.counter) || !out[rule.counter].is_object()) out[rule.counter] = Json::object();
            moveFigure(out[rule.counter][name], by);
        } else {
            moveFigure(out[rule.counter], by);
        }
    }
}

}  // namespace

// An id keeps an entry recognisable after its other members change. An entry known only by its
// text gets a new key when edited, so the merge sees one entry removed and another added. Two
// equal texts get different keys, the second ending in "#2", so both survive the pairing.
std::vector<std::string> entryKeys(const Json& list) {
    std::vector<std::string> keys;
    std::unordered_map<std::string, int> seen;
    for (const Json& e : list) {
        std::string key;
        if (const Json* id = json::field(e, "id"); id && id->is_string() && !id->get_ref<const std::string&>().empty())
            key = "id:" + id->get<std::string>();
        else if (const Json* inv = json::field(e, "invoiceId"); inv && inv->is_string() && !inv->get_ref<const std::string&>().empty())
            key = "inv:" + inv->get<std::string>();
        else
            key = "c:" + json::dump(e);
        const int n = ++seen[key];
        if (n > 1) key += "#" + std::to_string(n);
        keys.push_back(std::move(key));
    }
    return keys;
}

std::optional<std::string> ledgerBucket(const Json& entry, const LedgerRule& rule) {
    if (!entry.is_object()) return std::nullopt;
    const Json* currency = json::field(entry, "currency");
    // A currency that is not text reads as none, so such an entry counts under baseOnly and is
    // left out under perMember.
    const std::string name = currency && currency->is_string() ? currency->get<std::string>() : std::string();
    switch (rule.currency) {
    case LedgerRule::Currency::any: return std::string();
    case LedgerRule::Currency::baseOnly: return name.empty() ? std::optional<std::string>(std::string()) : std::nullopt;
    case LedgerRule::Currency::perMember: return name.empty() ? std::nullopt : std::optional<std::string>(name);
    }
    return std::nullopt;
}

namespace {

// A whole number of at least 0 held as its decimal text (surrounding blanks allowed).
std::optional<long long> wholeText(const Json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    const std::string& text = value->get_ref<const std::string&>();
    std::size_t from = text.find_first_not_of(' ');
    const std::size_t to = text.find_last_not_of(' ');
    // At most 18 characters between the blanks are accepted, which keeps the number built below
    // within long long. For " 42 " from is 1 and to is 2, so it passes; a text of blanks alone
    // gives nothing.
    if (from == std::string::npos || to - from >= 18) return std::nullopt;
    long long n = 0;
    for (; from <= to; ++from) {
        if (text[from] < '0' || text[from] > '9') return std::nullopt;
        n = n * 10 + (text[from] - '0');
    }
    return n;
}

}  // namespace

std::optional<Json> higherOf(const FieldRules* rules, const std::string& member, const Json* a, const Json* b) {
    if (!rules || std::find(rules->highest.begin(), rules->highest.end(), member) == rules->highest.end()) return std::nullopt;
    const std::optional<long long> x = wholeText(a);
    const std::optional<long long> y = wholeText(b);
    if (!x || !y) return std::nullopt;
    // The numbers are compared but the original text is returned: "0012" beats "9" and keeps its
    // zeros. On equal numbers a is returned.
    return *y > *x ? *b : *a;
}

bool addsBothChanges(const FieldRules* rules) {
    return rules && (!rules->counters.empty() || !rules->counterMaps.empty());
}

// The order of the tests decides the result: changes on one side come first, then removals, then
// the counters. These must come before the test for equal changes, which would count two equal
// moves once.
Json mergeFields(const Json& base, const Json& theirs, const Json& mine, const FieldRules& rules) {
    if (!base.is_object() || !theirs.is_object() || !mine.is_object()) return mine;
    // Mine's members in mine's order, then members only theirs added.
    std::vector<std::string> names;
    for (auto it = mine.begin(); it != mine.end(); ++it) names.push_back(it.key());
    for (auto it = theirs.begin(); it != theirs.end(); ++it)
        if (!mine.contains(it.key())) names.push_back(it.key());
    for (auto it = base.begin(); it != base.end(); ++it)
        if (!contains(names, it.key())) names.push_back(it.key());

    Json out = Json::object();
    std::vector<std::string> mergedLists;
    for (const std::string& name : names) {
        const Json* b = json::field(base, name);
        const Json* t = json::field(theirs, name);
        const Json* m = json::field(mine, name);
        if (same(b, m)) {
            if (t) out[name] = *t;
        } else if (same(b, t)) {
            if (m) out[name] = *m;
        } else if (!m || !t) {
            // A removal here stands even against a change there, unlike in mergeEntries, where the
            // changed entry stays.
            if (m) out[name] = *m;  // removed on one side, changed on the other: today's rule
        } else if (contains(rules.counters, name)) {
            // Base 10 with 9 on both sides gives 9 + 9 - 10 = 8.
            out[name] = addCounter(b, t, m);  // also when both moved it alike: both moves count
        } else if (contains(rules.counterMaps, name)) {
            out[name] = addCounterMap(b, t, m);
        } else if (same(t, m)) {
            out[name] = *m;
        } else if (contains(rules.entryLists, name) && m->is_array() && t->is_array()) {
            out[name] = mergeEntries(b, *t, *m);
            mergedLists.push_back(name);
        } else {
            out[name] = *m;
        }
    }
    // Runs after the loop because it needs both the merged list and the merged counter in out, and
    // names may hold either one first.
    for (const LedgerRule& rule : rules.ledgers)
        if (contains(mergedLists, rule.entries)) followEntries(out, &base, &theirs, &mine, rule);
    return out;
}

std::string mergeRowTexts(std::string_view base, std::string_view theirs, std::string_view mine, const FieldRules& rules) {
    const auto b = json::parse(base), t = json::parse(theirs), m = json::parse(mine);
    // One text that does not parse is enough to return mine exactly as it came, without dumping it
    // anew.
    if (!b || !t || !m) return std::string(mine);
    return json::dump(mergeFields(*b, *t, *m, rules));
}

}  // namespace store
