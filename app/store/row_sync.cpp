/*
 * Keeps version bookkeeping inside the row texts, so that copies of a row changed apart can be
 * merged by what each one has seen. A save goes through stampRow, which compares the row with its
 * stored text and records the change: the replica's version under "v", its share of counter moves
 * under "c", and "tag:number" dots on changed fields ("f") and list entries ("_d").
 * mergeConcurrent reads those records back from both texts and decides per field, entry and
 * counter whose value holds. Tombstones hold versions by removed key, which tells an old copy of a
 * row from one changed since. Version lists must stay sorted by tag, as lookup and joining both
 * rely on it.
 */
#include "store/row_sync.h"

#include "store/row_text.h"
#include "utils/json_read.h"
#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace store {

// Named: the store's files are compiled together, and short names are taken in others.
namespace row_sync_parts {

constexpr std::string_view kMember = "_sync";
// This and kOnly end with the opening brace of the value, so the value begins at the match plus
// the size less one.
constexpr std::string_view kTail = ",\"_sync\":{";
constexpr std::string_view kOnly = "{\"_sync\":{";
constexpr std::string_view kAnywhere = "\"_sync\":";
constexpr std::string_view kDot = "_d";
constexpr std::string_view kDotAnywhere = "\"_d\":";
// Versions past this are taken for a fault (no store counts that far).
constexpr std::uint64_t kMaxVersion = std::uint64_t(1) << 62;

bool textHolds(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// Where the row's "_sync" member lies: [memberBegin, valueEnd) is the member with the comma before
// it (or after it, when it comes first), [valueBegin, valueEnd) its value.
struct Place {
    std::size_t memberBegin = 0, memberEnd = 0, valueBegin = 0, valueEnd = 0;
};

// Tries the cheapest place first: the last member, then the sole member, then a read through the
// members. In {"id":1,"_sync":{"v":{}}} the tail matches at 7, the value begins at 16 and ends at
// 24, which is the row's closing brace, so the first try settles it. Text not wrapped in braces
// gives nothing.
std::optional<Place> findSync(std::string_view row) {
    if (row.size() < kOnly.size() + 1 || row.front() != '{' || row.back() != '}') return std::nullopt;
    // The engine writes it last: found from the end without reading the row.
    if (const std::size_t at = row.rfind(kTail); at != std::string_view::npos) {
        const std::size_t value = at + kTail.size() - 1;
        // The value must reach right up to the row's closing brace. A "_sync" inside a nested
        // object ends sooner, and accepting it would cut the row in the wrong place.
        if (valueEnd(row, value) == row.size() - 1) return Place{at, row.size() - 1, value, row.size() - 1};
    }
    if (row.starts_with(kOnly)) {
        const std::size_t value = kOnly.size() - 1;
        const std::size_t end = valueEnd(row, value);
        if (end == row.size() - 1) return Place{1, end, value, end};
    }
    // Written elsewhere by someone else: the members are read in turn.
    if (!textHolds(row, kAnywhere)) return std::nullopt;
    const std::optional<std::string_view> value = memberValue(row, kMember);
    if (!value) return std::nullopt;
    Place p;
    p.valueBegin = static_cast<std::size_t>(value->data() - row.data());
    p.valueEnd = p.valueBegin + value->size();
    // memberValue gives a view into the row, so offsets come from its pointer. The step back to
    // the key's opening quote counts on name, colon and value standing without spaces between
    // them.
    const std::size_t key = p.valueBegin - kAnywhere.size();
    // Exactly one comma goes with the member, so that what is left when it is cut out is still a
    // well-formed object.
    if (row[key - 1] == ',') {
        p.memberBegin = key - 1;
        p.memberEnd = p.valueEnd;
    } else {
        p.memberBegin = key;
        p.memberEnd = p.valueEnd + (row[p.valueEnd] == ',' ? 1 : 0);
    }
    return p;
}

// A tag may not hold a colon, since a dot is written as the tag, a colon and a number. Tags are 1
// to 64 characters long.
bool goodTag(std::string_view tag) {
    if (tag.empty() || tag.size() > 64) return false;
    return std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    });
}

// Gives nothing for negative numbers, fractions, values from 2^62 up and anything that is not a
// number. rowSyncOf then refuses the whole member.
std::optional<std::uint64_t> versionNumber(const Json& n) {
    if (n.is_number_unsigned()) {
        const auto v = n.get<std::uint64_t>();
        return v < kMaxVersion ? std::optional<std::uint64_t>(v) : std::nullopt;
    }
    if (n.is_number_integer()) {
        const auto v = n.get<std::int64_t>();
        return v >= 0 && static_cast<std::uint64_t>(v) < kMaxVersion ? std::optional<std::uint64_t>(v) : std::nullopt;
    }
    return std::nullopt;
}

bool finiteNumber(const Json& n) {
    if (n.is_number_integer() || n.is_number_unsigned()) return true;
    return n.is_number_float() && std::isfinite(n.get<double>());
}

// ---- Figures ----

// A counter's value: whole while every part is whole (the encoder then writes it as it was).
struct CounterFigure {
    bool whole = true;
    std::int64_t i = 0;
    double d = 0;

    double value() const { return whole ? static_cast<double>(i) : d; }
    // A missing or null value counts as a whole zero, so a counter that appears for the first time
    // moves up from 0. Text, booleans and other kinds give nothing, which callers must tell apart
    // from zero.
    static std::optional<CounterFigure> of(const Json* v) {
        if (!v || v->is_null()) return CounterFigure{};
        if (v->is_number_integer()) return CounterFigure{true, v->get<std::int64_t>(), 0};
        if (v->is_number_unsigned()) {
            const auto u = v->get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return CounterFigure{true, static_cast<std::int64_t>(u), 0};
            return CounterFigure{false, 0, static_cast<double>(u)};
        }
        if (v->is_number_float() && std::isfinite(v->get<double>())) return CounterFigure{false, 0, v->get<double>()};
        return std::nullopt;
    }
    static CounterFigure ofDouble(double x) { return CounterFigure{false, 0, x}; }
    CounterFigure plus(const CounterFigure& o) const {
        if (whole && o.whole) {
            std::int64_t r = 0;
            // A sum too large for 64 bits falls through to the floating sum below instead of
            // wrapping round.
            if (!__builtin_add_overflow(i, o.i, &r)) return CounterFigure{true, r, 0};
        }
        return ofDouble(value() + o.value());
    }
    CounterFigure minus(const CounterFigure& o) const {
        if (whole && o.whole) {
            std::int64_t r = 0;
            if (!__builtin_sub_overflow(i, o.i, &r)) return CounterFigure{true, r, 0};
        }
        return ofDouble(value() - o.value());
    }
    // Floating steps leave tiny remainders: 0.1 + 0.2 - 0.3 is about 5.6e-17, not 0, and without
    // the tolerance it would be recorded as a move.
    bool isZero() const { return whole ? i == 0 : std::abs(d) < 1e-9; }
    bool near(const CounterFigure& o) const {
        if (whole && o.whole) return i == o.i;
        const double a = value(), b = o.value();
        // The tolerance grows with the figures but never drops below 1e-9: for 1000000 it is
        // 0.001, for 0.5 it is 1e-9.
        return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
    }
    Json json() const { return whole ? Json(i) : Json(d); }
};

// One counter a row's bookkeeping tracks: a field, or one member of a map of counters; for a
// ledger's figure, the rest beside its entries' sum.
struct CounterSlot {
    std::string name;  // "sold", "balances.EUR"
    std::string field;
    std::optional<std::string> member;
    const LedgerRule* ledger = nullptr;
};

// A rule counts only when its per-member kind matches what the caller asks for. The pointer leads
// into `rules`, which must outlive the slots built from it.
const LedgerRule* ledgerOf(const FieldRules& rules, const std::string& field, bool perMember) {
    for (const LedgerRule& rule : rules.ledgers)
        if (rule.counter == field && (rule.currency == LedgerRule::Currency::perMember) == perMember) return &rule;
    return nullptr;
}

// A plain counter gets its slot whether or not a row holds it. A map gets one slot per member
// found in any of the given rows, and with a ledger also one per bucket its entries name, so a
// currency present in a single row, or only among its entries, is still tracked.
std::vector<CounterSlot> slotsOf(const FieldRules& rules, std::initializer_list<const Json*> rows) {
    std::vector<CounterSlot> out;
    for (const std::string& f : rules.counters) out.push_back(CounterSlot{f, f, std::nullopt, ledgerOf(rules, f, false)});
    for (const std::string& m : rules.counterMaps) {
        const LedgerRule* ledger = ledgerOf(rules, m, true);
        std::vector<std::string> members;
        const auto add = [&members](const std::string& name) {
            if (std::find(members.begin(), members.end(), name) == members.end()) members.push_back(name);
        };
        for (const Json* row : rows) {
            if (!row) continue;
            if (const Json* map = json::field(*row, m); map && map->is_object())
                for (auto it = map->begin(); it != map->end(); ++it) add(it.key());
            if (ledger)
                if (const Json* list = json::field(*row, ledger->entries); list && list->is_array())
                    for (const Json& e : *list)
                        if (auto bucket = ledgerBucket(e, *ledger); bucket && !bucket->empty()) add(*bucket);
        }
        for (const std::string& name : members) out.push_back(CounterSlot{m + "." + name, m, name, ledger});
    }
    return out;
}

const Json* slotValue(const Json& row, const CounterSlot& slot) {
    const Json* v = json::field(row, slot.field);
    if (!slot.member) return v;
    return v && v->is_object() ? json::field(*v, *slot.member) : nullptr;
}

// The sum of a ledger's entries in one bucket; nothing when an amount is no number.
CounterFigure entriesSum(const Json& row, const LedgerRule& rule, const std::string& bucket) {
    CounterFigure sum;
    const Json* list = json::field(row, rule.entries);
    if (!list || !list->is_array()) return sum;
    for (const Json& e : *list) {
        const auto b = ledgerBucket(e, rule);
        if (!b || *b != bucket) continue;
        // An entry whose amount is not a number is passed over, and the others still count.
        if (const auto a = CounterFigure::of(json::field(e, rule.amount))) sum = sum.plus(*a);
    }
    return sum;
}

// What the slot's contributions track in the row: the figure, or a ledger figure's rest.
std::optional<CounterFigure> trackedFigure(const Json& row, const CounterSlot& slot) {
    const auto value = CounterFigure::of(slotValue(row, slot));
    if (!value) return std::nullopt;
    if (!slot.ledger) return value;
    // With a figure of 100 and entries adding up to 70, the rest tracked is 30. A save that adds
    // an entry of 20 and raises the figure to 120 leaves the rest at 30, so the move is not
    // recorded a second time beside the entry itself.
    return value->minus(entriesSum(row, *slot.ledger, slot.member.value_or(std::string())));
}

// Contributions are kept as slot name, then replica tag, then amount. This adds up the amounts of
// all replicas for one slot; a slot without any gives zero.
CounterFigure contributionSum(const Json& c, const std::string& slot) {
    CounterFigure sum;
    const Json* per = json::field(c, slot);
    if (!per || !per->is_object()) return sum;
    for (auto it = per->begin(); it != per->end(); ++it)
        if (const auto a = CounterFigure::of(&*it)) sum = sum.plus(*a);
    return sum;
}

// These fields take no dot in stampRow: counters merge through their contributions, and list
// entries carry dots of their own.
bool isCounterOrEntries(const FieldRules& rules, const std::string& name) {
    for (const std::vector<std::string>* names : {&rules.counters, &rules.counterMaps, &rules.entryLists})
        if (std::find(names->begin(), names->end(), name) != names->end()) return true;
    return false;
}

// The dot of the save that last changed a field, when the row's bookkeeping names one.
std::optional<std::pair<std::string, std::uint64_t>> fieldDot(const RowSync& sync, const std::string& name) {
    const Json* d = sync.f.is_object() ? json::field(sync.f, name) : nullptr;
    return d && d->is_string() ? parseDot(d->get_ref<const std::string&>()) : std::nullopt;
}

// ---- Entries ----

std::optional<std::pair<std::string, std::uint64_t>> entryDot(const Json& entry) {
    const Json* d = json::field(entry, kDot);
    if (!d || !d->is_string()) return std::nullopt;
    return parseDot(d->get_ref<const std::string&>());
}

// A missing dot counts as not seen. Callers for whom an undotted value means something else must
// check for that themselves.
bool seenDot(const Versions& v, const std::optional<std::pair<std::string, std::uint64_t>>& dot) {
    return dot && versionOf(v, dot->first) >= dot->second;
}

Json withoutDot(const Json& entry) {
    if (!entry.is_object() || !entry.contains(kDot)) return entry;
    Json out = entry;
    out.erase(std::string(kDot));
    return out;
}

// Two absent values are equal, while an absent one differs from a JSON null that is present.
// Removing a field therefore counts as a change.
bool sameJson(const Json* a, const Json* b) {
    if (!a || !b) return a == b;
    return json::dump(*a) == json::dump(*b);
}

// The entries of the written list, each new or changed one (against the stored list) dotted.
Json dotEntries(const Json& written, const Json* stored, const std::string& dot) {
    // Both lists are stripped of dots before keys are made and texts compared; otherwise an entry
    // written back without its dot would look changed and take a new one. The order is kept, so an
    // index into the stripped list also fits the stored one.
    Json plainStored = Json::array();
    if (stored && stored->is_array())
        for (const Json& e : *stored) plainStored.push_back(withoutDot(e));
    Json plainWritten = Json::array();
    for (const Json& e : written) plainWritten.push_back(withoutDot(e));
    const std::vector<std::string> storedKeys = entryKeys(plainStored), writtenKeys = entryKeys(plainWritten);
    std::unordered_map<std::string_view, std::size_t> at;
    // emplace leaves an existing key alone, so the first of equal keys is the one compared
    // against.
    for (std::size_t i = 0; i < storedKeys.size(); ++i) at.emplace(storedKeys[i], i);
    Json out = Json::array();
    for (std::size_t i = 0; i < plainWritten.size(); ++i) {
        const Json& e = plainWritten[i];
        const auto found = at.find(writtenKeys[i]);
        if (found != at.end() && json::dump(plainStored[found->second]) == json::dump(e)) {
            out.push_back((*stored)[found->second]);  // as stored, with its dot (or none)
        } else if (e.is_object()) {
            Json dotted = e;
            dotted[std::string(kDot)] = dot;
            out.push_back(std::move(dotted));
        } else {
            // Only an object has room for a dot; a bare value stays undotted and is later merged
            // by the base rule.
            out.push_back(e);
        }
    }
    return out;
}

// Entries of both sides, by what each has seen: an entry one side lacks is dropped only when that
// side's row has seen it (its dot); entries without a dot follow the three-way rule over the base.
Json mergeEntriesSeen(const Json* baseList, const Json& theirs, const Json& mine, const Versions& theirV,
                      const Versions& myV) {
    static const Json kEmpty = Json::array();
    const Json& base = baseList && baseList->is_array() ? *baseList : kEmpty;
    const Json& t = theirs.is_array() ? theirs : kEmpty;
    const Json& m = mine.is_array() ? mine : kEmpty;
    // The maps and the set below hold views into these key lists, so the lists must stay alive and
    // unchanged until the end.
    const auto baseKeys = entryKeys(base), theirKeys = entryKeys(t), myKeys = entryKeys(m);
    std::unordered_map<std::string_view, const Json*> inBase, inTheirs;
    for (std::size_t i = 0; i < base.size(); ++i) inBase.emplace(baseKeys[i], &base[i]);
    for (std::size_t i = 0; i < t.size(); ++i) inTheirs.emplace(theirKeys[i], &t[i]);
    std::unordered_set<std::string_view> placed;
    static const FieldRules kNoRules;
    Json out = Json::array();
    // Mine's entries come first and in mine's order; entries only theirs has follow at the end.
    for (std::size_t i = 0; i < m.size(); ++i) {
        const std::string_view k = myKeys[i];
        placed.insert(k);
        const Json& e = m[i];
        const auto dm = entryDot(e);
        const auto tf = inTheirs.find(k);
        const auto bf = inBase.find(k);
        const Json* b = bf == inBase.end() ? nullptr : bf->second;
        if (tf != inTheirs.end()) {
            const Json& te = *tf->second;
            if (sameJson(&te, &e)) {
                out.push_back(e);
                continue;
            }
            // Example: mine's entry has dot a:4 and theirs has b:7. If theirs' row has seen a:4
            // and mine's has only reached b:6, theirs is the later version and is taken.
            const auto dt = entryDot(te);
            if (seenDot(theirV, dm) && !seenDot(myV, dt)) {
                out.push_back(te);  // theirs saw this version and changed it
            } else if (seenDot(myV, dt)) {
                out.push_back(e);
            } else if (!b) {
                // Neither row has seen the other's version and there is no base entry to measure
                // the changes from, so mine stands whole.
                out.push_back(e);
            } else {
                // A sale's debt entry is moved by the sale's edits and by payments against it: two
                // such moves made apart both count, as a counter's do (an edit here and a payment
                // there leave what the sale still owes).
                static const FieldRules kDebtEntry = [] {
                    FieldRules r;
                    r.counters = {"amount"};
                    return r;
                }();
                // The dots come off first, or they would be merged as if they were fields of the
                // entry.
                out.push_back(mergeFields(withoutDot(*b), withoutDot(te), withoutDot(e), k.starts_with("inv:") ? kDebtEntry : kNoRules));
                // The merged entry takes mine's dot, or theirs' when mine has none. With neither
                // it stays undotted.
                if (const auto d = dm ? dm : dt) out.back()[std::string(kDot)] = dotText(Replica{d->first, d->second});
            }
            continue;
        }
        // Theirs lacks this entry. With dot b:3, a row of theirs that has reached b:5 once knew
        // the entry and dropped it, so it goes; one that stands at b:2 never met it, so it stays.
        if (dm) {
            if (!seenDot(theirV, dm)) out.push_back(e);  // never seen there: kept
            continue;
        }
        // Without a dot only the base can tell. An entry unchanged since the base was removed by
        // the other side; one changed here since then is kept despite the removal.
        if (b && sameJson(b, &e)) continue;  // removed there
        out.push_back(e);
    }
    // The same rules seen from the other side, for entries mine lacks.
    for (std::size_t j = 0; j < t.size(); ++j) {
        const std::string_view k = theirKeys[j];
        if (placed.contains(k)) continue;
        const Json& te = t[j];
        if (const auto dt = entryDot(te)) {
            if (!seenDot(myV, dt)) out.push_back(te);
            continue;
        }
        const auto bf = inBase.find(k);
        if (bf != inBase.end() && sameJson(bf->second, &te)) continue;  // removed here
        out.push_back(te);
    }
    return out;
}

std::string randomHex(int digits) {
    thread_local std::mt19937_64 rng{std::random_device{}() ^ (static_cast<std::uint64_t>(std::random_device{}()) << 32)};
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(static_cast<std::size_t>(digits));
    std::uint64_t bits = 0;
    for (int i = 0; i < digits; ++i) {
        // One 64-bit draw holds sixteen hex digits of four bits each, so a new draw is needed at
        // every sixteenth digit.
        if (i % 16 == 0) bits = rng();
        out.push_back(hex[bits & 15]);
        bits >>= 4;
    }
    return out;
}

// The key a row that had no bookkeeping takes: the same on every device that changes it first.
std::string derivedKey(std::string_view stored) {
    // The digest is taken over the exact bytes, so devices arrive at the same key only from
    // identical plain text. The view copies nothing and is read within this call.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(stored.data(), static_cast<qsizetype>(stored.size())), QCryptographicHash::Sha256);
    return digest.toHex().left(16).toStdString();
}

// Text that does not parse, or is not an object, becomes an empty object. Callers can then look up
// fields without checks, and treat the content as absent.
Json parsedOrEmpty(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object()) return Json::object();
    return std::move(*parsed);
}

void eraseSync(Json& row) {
    if (row.is_object()) row.erase(std::string(kMember));
}

}  // namespace row_sync_parts

using namespace row_sync_parts;

// ---- Versions ----

bool covers(const Versions& a, const Versions& b) {
    // A tag `a` lacks counts as version 0. {a:3, b:1} covers {a:2} but not {c:1}, and an empty `b`
    // is always covered. When neither list covers the other, the changes were made apart.
    for (const auto& [tag, n] : b)
        if (versionOf(a, tag) < n) return false;
    return true;
}

// Walks both lists side by side, which works only while each is sorted by tag without repeats.
// {a:2, c:1} and {a:1, b:4} give {a:2, b:4, c:1}.
Versions joined(const Versions& a, const Versions& b) {
    Versions out;
    out.reserve(a.size() + b.size());
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
            out.push_back(a[i++]);
        } else if (i == a.size() || b[j].first < a[i].first) {
            out.push_back(b[j++]);
        } else {
            out.emplace_back(a[i].first, std::max(a[i].second, b[j].second));
            ++i;
            ++j;
        }
    }
    return out;
}

std::uint64_t versionOf(const Versions& v, std::string_view tag) {
    const auto it = std::lower_bound(v.begin(), v.end(), tag, [](const auto& e, std::string_view t) { return e.first < t; });
    // An unknown tag reads as 0, which is why rowSyncOf drops versions of 0: both mean nothing
    // seen.
    return it != v.end() && it->first == tag ? it->second : 0;
}

// Inserts at the sorted place, which keeps the order the binary searches need. An existing number
// is overwritten even by a lower one, so a caller that must not step back takes the larger first,
// as mergeConcurrent does.
void setVersion(Versions& v, std::string_view tag, std::uint64_t n) {
    const auto it = std::lower_bound(v.begin(), v.end(), tag, [](const auto& e, std::string_view t) { return e.first < t; });
    if (it != v.end() && it->first == tag) {
        it->second = n;
    } else {
        v.emplace(it, std::string(tag), n);
    }
}

// ---- The member ----

std::optional<RowSync> rowSyncOf(const Json& value) {
    // One bad part refuses the whole member, and the row then reads as having no bookkeeping at
    // all. Only "v" is required; "c", "f" and "k" may be missing.
    if (!value.is_object()) return std::nullopt;
    const Json* v = json::field(value, "v");
    if (!v || !v->is_object()) return std::nullopt;
    RowSync out;
    for (auto it = v->begin(); it != v->end(); ++it) {
        const auto n = versionNumber(*it);
        if (!goodTag(it.key()) || !n) return std::nullopt;
        if (*n != 0) out.v.emplace_back(it.key(), *n);
    }
    // versionOf, setVersion and joined need the tags in order. Sorting also puts equal tags side
    // by side, where the next check finds them.
    std::sort(out.v.begin(), out.v.end());
    for (std::size_t i = 1; i < out.v.size(); ++i)
        if (out.v[i].first == out.v[i - 1].first) return std::nullopt;
    if (const Json* c = json::field(value, "c")) {
        if (!c->is_object()) return std::nullopt;
        for (auto it = c->begin(); it != c->end(); ++it) {
            if (!it->is_object()) return std::nullopt;
            for (auto t = it->begin(); t != it->end(); ++t)
                if (!goodTag(t.key()) || !finiteNumber(*t)) return std::nullopt;
        }
        out.c = *c;
    }
    if (const Json* f = json::field(value, "f")) {
        if (!f->is_object()) return std::nullopt;
        for (auto it = f->begin(); it != f->end(); ++it)
            if (!it->is_string() || !parseDot(it->get_ref<const std::string&>())) return std::nullopt;
        out.f = *f;
    }
    if (const Json* k = json::field(value, "k")) {
        if (!k->is_string() || k->get_ref<const std::string&>().size() > 128) return std::nullopt;
        out.k = k->get<std::string>();
    }
    return out;
}

std::string rowSyncKey(const Json& row) {
    const Json* member = row.is_object() ? json::field(row, kMember) : nullptr;
    const auto sync = member ? rowSyncOf(*member) : std::nullopt;
    return sync ? sync->k : std::string();
}

// Only the member's own text is parsed, not the row around it.
std::optional<RowSync> rowSync(std::string_view row) {
    const auto place = findSync(row);
    if (!place) return std::nullopt;
    const auto value = json::parse(row.substr(place->valueBegin, place->valueEnd - place->valueBegin));
    if (!value) return std::nullopt;
    return rowSyncOf(*value);
}

std::string encodeSync(const RowSync& sync) {
    Json out = Json::object();
    Json v = Json::object();
    for (const auto& [tag, n] : sync.v) v[tag] = n;
    // Written even when empty, because rowSyncOf refuses a member without "v". The other parts are
    // left out when they hold nothing.
    out["v"] = std::move(v);
    if (sync.c.is_object() && !sync.c.empty()) out["c"] = sync.c;
    if (sync.f.is_object() && !sync.f.empty()) out["f"] = sync.f;
    if (!sync.k.empty()) out["k"] = sync.k;
    return json::dump(out);
}

std::string withSync(std::string_view plain, const RowSync& sync) {
    std::string out;
    const std::string member = encodeSync(sync);
    out.reserve(plain.size() + member.size() + 10);
    // Drops the closing brace and adds the member in its place, so `plain` must be an object's
    // text that holds no "_sync" yet. The member ends up last, where findSync looks first.
    out.append(plain.substr(0, plain.size() - 1));
    // An empty object "{}" is two characters long and needs no comma before its first member.
    if (plain.size() > 2) out += ',';
    out += "\"_sync\":";
    out += member;
    out += '}';
    return out;
}

void stripBookkeeping(Json& row) {
    if (!row.is_object()) return;
    eraseSync(row);
    // Entry dots are removed from any array directly in the row, without asking the field rules
    // which lists hold entries.
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (!it->is_array()) continue;
        for (Json& e : *it)
            if (e.is_object()) e.erase(std::string(kDot));
    }
}

// Without entry dots the member is simply cut out of the text and every other byte stays as it
// was. With dots the row has to be parsed and written anew.
std::string plainRow(std::string_view row) {
    const bool dots = textHolds(row, kDotAnywhere);
    if (!dots) {
        const auto place = findSync(row);
        if (!place) return std::string(row);
        std::string out;
        out.reserve(row.size());
        out.append(row.substr(0, place->memberBegin));
        out.append(row.substr(place->memberEnd));
        return out;
    }
    auto parsed = json::parse(row);
    if (!parsed || !parsed->is_object()) return std::string(row);
    stripBookkeeping(*parsed);
    return json::dump(*parsed);
}

std::string plainText(std::string_view text) {
    // The search is a quick way out for text that carries no bookkeeping. Past it, only an array
    // of rows is handled; other text comes back unchanged.
    if (!textHolds(text, kAnywhere) && !textHolds(text, kDotAnywhere)) return std::string(text);
    const std::size_t open = text.find_first_not_of(" \t\r\n");
    if (open == std::string_view::npos || text[open] != '[') return std::string(text);
    try {
        const ScannedRows rows = scanRows(text, "a stored list");
        std::vector<std::string> plain;
        plain.reserve(rows.rows.size());
        for (const std::string_view row : rows.rows) plain.push_back(plainRow(row));
        return joinRows(std::vector<std::string_view>(plain.begin(), plain.end()));
    } catch (const std::exception&) {
        // A list that cannot be scanned is handed back as it is, bookkeeping included, rather than
        // lost.
        return std::string(text);
    }
}

Json readRow(std::string_view row) {
    Json out = json::read(row);
    if (textHolds(row, kAnywhere) || textHolds(row, kDotAnywhere)) stripBookkeeping(out);
    return out;
}

// ---- Dots ----

std::string dotText(const Replica& replica) { return replica.tag + ":" + std::to_string(replica.dot); }

std::optional<std::pair<std::string, std::uint64_t>> parseDot(std::string_view dot) {
    const std::size_t colon = dot.rfind(':');
    // Allows the colon and at most 19 digits. Before the last digit n is then below 10^18, so n *
    // 10 + 9 cannot pass 2^64 and the range check below sees the true number.
    if (colon == std::string_view::npos || colon + 1 >= dot.size() || dot.size() - colon > 20) return std::nullopt;
    const std::string_view tag = dot.substr(0, colon);
    if (!goodTag(tag)) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : dot.substr(colon + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n >= kMaxVersion) return std::nullopt;
    }
    return std::make_pair(std::string(tag), n);
}

std::string newReplicaTag() { return randomHex(8); }

// ---- A save ----

Stamped stampRow(std::string_view written, const std::string_view* stored, const Replica& replica, const FieldRules& rules) {
    // Bookkeeping that comes with the written text is dropped; what counts is the stored row's.
    const std::string plain = plainRow(written);
    std::optional<RowSync> was;
    std::string storedPlain;
    if (stored) {
        storedPlain = plainRow(*stored);
        // A save that changes nothing returns the stored text itself and takes no new version, so
        // other devices do not see it as a change.
        if (storedPlain == plain) return Stamped{std::string(*stored), true};
        was = rowSync(*stored);
    }
    RowSync sync = was.value_or(RowSync{});
    // A key once given stays with the row. A stored row without one derives it from its plain
    // text; a new row draws a random one.
    if (sync.k.empty()) sync.k = stored ? derivedKey(storedPlain) : randomHex(16);
    // This replaces whatever number the row had for this replica, so the dots a replica hands out
    // must keep growing for others to notice the save.
    setVersion(sync.v, replica.tag, replica.dot);
    const bool counts = !rules.counters.empty() || !rules.counterMaps.empty();
    // A new row has no earlier state to compare with, so it gets no field dots and no
    // contributions: its figures are the origin later moves are counted from. With no entry lists
    // to dot either, the text need not be parsed.
    if (rules.entryLists.empty() && !stored) return Stamped{withSync(plain, sync), false};

    Json row = parsedOrEmpty(plain);
    // Parsed with its bookkeeping, because dotEntries copies unchanged entries from here together
    // with their dots. The comparison of fields uses the plain form instead.
    const Json before = stored ? parsedOrEmpty(*stored) : Json::object();
    const std::string dot = dotText(replica);
    if (stored) {
        // The ordinary fields this save changed take its dot.
        if (!sync.f.is_object()) sync.f = Json::object();
        const Json plainBefore = parsedOrEmpty(storedPlain);
        std::vector<std::string> names;
        // Names come from both rows, so a field this save removed takes a dot too. Without it the
        // removal could not be told from a field never seen.
        for (const Json* side : {static_cast<const Json*>(&row), &plainBefore})
            for (auto it = side->begin(); it != side->end(); ++it)
                if (std::find(names.begin(), names.end(), it.key()) == names.end()) names.push_back(it.key());
        for (const std::string& name : names) {
            if (isCounterOrEntries(rules, name)) continue;
            if (!sameJson(json::field(row, name), json::field(plainBefore, name))) sync.f[name] = dot;
        }
    }
    if (stored && counts) {
        if (!sync.c.is_object()) sync.c = Json::object();
        // Slots come from both rows, so a map member that disappeared still has one: its figure
        // now reads as 0 and the drop is recorded as a move.
        for (const CounterSlot& slot : slotsOf(rules, {&row, &before})) {
            const auto now = trackedFigure(row, slot), then = trackedFigure(before, slot);
            if (!now || !then) continue;
            // Only the difference is recorded. If "sold" goes from 10 to 13 and this replica's
            // contribution was 2, it becomes 5.
            const CounterFigure moved = now->minus(*then);
            if (moved.isZero()) continue;
            Json& per = sync.c[slot.name];
            if (!per.is_object()) per = Json::object();
            const CounterFigure mine = CounterFigure::of(json::field(per, replica.tag)).value_or(CounterFigure{});
            const CounterFigure total = mine.plus(moved);
            // A contribution back at zero is removed. The row's version for this replica still
            // shows that it was seen, so a merge reads the gap as nothing left rather than as
            // unknown.
            if (total.isZero()) {
                per.erase(replica.tag);
                if (per.empty()) sync.c.erase(slot.name);
            } else {
                per[replica.tag] = total.json();
            }
        }
    }
    // In a new row `before` is empty, so every object entry of these lists takes this save's dot.
    for (const std::string& name : rules.entryLists) {
        const auto it = row.find(name);
        if (it == row.end() || !it->is_array()) continue;
        *it = dotEntries(*it, json::field(before, name), dot);
    }
    return Stamped{withSync(json::dump(row), sync), false};
}

// ---- A merge ----

std::string mergeConcurrent(const std::string_view* base, std::string_view theirs, std::string_view mine,
                            const FieldRules& rules, const Replica* replica) {
    Json t = parsedOrEmpty(theirs), m = parsedOrEmpty(mine);
    // A side without readable bookkeeping gets empty versions: it has seen nothing and has no
    // contributions.
    const RowSync ts = rowSync(theirs).value_or(RowSync{}), ms = rowSync(mine).value_or(RowSync{});
    std::optional<Json> b;
    std::optional<RowSync> bs;
    if (base) {
        // With a base at {a:3}, mine at {a:3, b:1} and theirs at {a:4}, both grew from it and it
        // is used. If theirs stood at {a:2}, differences from the base would not be theirs' own
        // changes, so it is left out. A base without bookkeeping is accepted as it is.
        bs = rowSync(*base);
        // The base helps only where both sides grew from it.
        if (!bs || (covers(ms.v, bs->v) && covers(ts.v, bs->v))) b = parsedOrEmpty(*base);
    }
    // Taken out only after the versions were read, so that "_sync" is not merged as an ordinary
    // field. Entry dots stay, as mergeEntriesSeen needs them.
    eraseSync(t);
    eraseSync(m);
    if (b) eraseSync(*b);
    const Json* bp = b ? &*b : nullptr;
    const auto contains = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };

    std::vector<std::string> names;
    for (auto it = m.begin(); it != m.end(); ++it) names.push_back(it.key());
    for (auto it = t.begin(); it != t.end(); ++it)
        if (!m.contains(it.key())) names.push_back(it.key());
    // A field left only in the base was removed on both sides. An ordinary one gets no value
    // below, but its dot is still carried over.
    if (bp)
        for (auto it = bp->begin(); it != bp->end(); ++it)
            if (!contains(names, it.key())) names.push_back(it.key());

    Json out = Json::object();
    RowSync merged;
    for (const std::string& name : names) {
        const Json* bv = bp ? json::field(*bp, name) : nullptr;
        const Json* tv = json::field(t, name);
        const Json* mv = json::field(m, name);
        if (contains(rules.counters, name) || contains(rules.counterMaps, name)) {
            out[name] = nullptr;  // its place; the value comes below
        } else if (contains(rules.entryLists, name) && ((mv && mv->is_array()) || (tv && tv->is_array()))) {
            // A side without the list counts as having an empty one, so its lack of an entry is
            // judged by the versions it has seen.
            static const Json kNone = Json::array();
            out[name] = mergeEntriesSeen(bv, tv ? *tv : kNone, mv ? *mv : kNone, ts.v, ms.v);
        } else {
            // A field each side holds alike, or that one side changed after the other's last change
            // of it, needs no base; one both changed unseen (or changed without a dot) is merged
            // three ways over the base where both grew from it, else it is mine.
            const auto dm = fieldDot(ms, name), dt = fieldDot(ts, name);
            // Here a field without a dot counts as seen, the opposite of seenDot. With mine's dot
            // a:4, theirs' dot b:6, theirs at {a:5, b:6} and mine at {a:4}, theirs saw mine's
            // change but not the other way round, so theirs' value is taken.
            const bool theySawMine = !dm || seenDot(ts.v, dm), iSawTheirs = !dt || seenDot(ms.v, dt);
            const Json* from = mv;
            if (sameJson(mv, tv)) {
                from = mv;
            } else if (theySawMine && !iSawTheirs) {
                from = tv;
            } else if (iSawTheirs && !theySawMine) {
                from = mv;
            } else if (bp) {
                // If mine still equals the base, only theirs moved and is taken. Otherwise mine
                // wins, even when both moved.
                from = sameJson(bv, mv) ? tv : mv;
            }
            // A null pointer means the chosen side has removed the field, so it stays out of the
            // merged row.
            if (from) out[name] = *from;
            // The field's dot goes with the value kept (a removal keeps its dot too).
            const Json* dotHere = ms.f.is_object() ? json::field(ms.f, name) : nullptr;
            const Json* dotThere = ts.f.is_object() ? json::field(ts.f, name) : nullptr;
            // Theirs' dot is used when theirs' value won. Otherwise it is mine's, or theirs' when
            // the values are alike and mine has none.
            const Json* dot = from == tv && !sameJson(mv, tv) ? dotThere : (dotHere ? dotHere : (sameJson(mv, tv) ? dotThere : nullptr));
            if (dot) merged.f[name] = *dot;
        }
    }

    // Counters: the origin both sides share (or moved by a peer that keeps no contributions, added
    // as before) plus every replica's contributions, each from the side that saw more of it.
    merged.v = joined(ts.v, ms.v);
    merged.k = !ms.k.empty() ? ms.k : ts.k;
    const std::vector<CounterSlot> counterSlots = slotsOf(rules, {&m, &t});
    for (const CounterSlot& slot : counterSlots) {
        const auto tm = trackedFigure(m, slot), tt = trackedFigure(t, slot);
        if (!tm || !tt) {
            // Not a number on some side (a text written by something else): mine, as before.
            if (const Json* v = slotValue(m, slot)) {
                if (slot.member) {
                    if (!out[slot.field].is_object()) out[slot.field] = Json::object();
                    out[slot.field][*slot.member] = *v;
                } else {
                    out[slot.field] = *v;
                }
            }
            continue;
        }
        const Json* cm = json::field(ms.c, slot.name);
        const Json* ct = json::field(ts.c, slot.name);
        Json per = Json::object();
        std::vector<std::string> tags;
        for (const Json* c : {cm, ct})
            if (c && c->is_object())
                for (auto it = c->begin(); it != c->end(); ++it)
                    if (!contains(tags, it.key())) tags.push_back(it.key());
        std::sort(tags.begin(), tags.end());
        // Each replica's total is taken from one side, never added from both, so shared moves
        // count once. Say the origin is 10, mine is at {a:5, b:2} with contributions a 3 and b 1
        // (figure 14), and theirs at {a:4, b:6} with a 2 and b 4 (figure 16). Then a comes from
        // mine and b from theirs: 10 + 3 + 4 = 17.
        for (const std::string& tag : tags) {
            // The side that has seen more of the replica holds its latest total (none: nothing left).
            const bool fromTheirs = versionOf(ts.v, tag) > versionOf(ms.v, tag);
            const Json* side = fromTheirs ? ct : cm;
            const Json* value = side && side->is_object() ? json::field(*side, tag) : nullptr;
            if (value && !CounterFigure::of(value).value_or(CounterFigure{}).isZero()) per[tag] = *value;
        }
        // What remains of a figure without its recorded contributions is its origin. Both sides
        // normally agree on it.
        const CounterFigure om = tm->minus(contributionSum(ms.c, slot.name));
        const CounterFigure ot = tt->minus(contributionSum(ts.c, slot.name));
        CounterFigure origin = om;
        // Origins differ when a figure was moved without a contribution being recorded. With 12
        // here, 15 there and 10 in the base, both moves count: 12 + 15 - 10 = 17. Without a usable
        // base, mine's origin stays.
        if (!om.near(ot) && bp) {
            if (const auto tb = trackedFigure(*bp, slot)) {
                const CounterFigure ob = tb->minus(bs ? contributionSum(bs->c, slot.name) : CounterFigure{});
                origin = om.plus(ot).minus(ob);
            }
        }
        CounterFigure sum;
        for (auto it = per.begin(); it != per.end(); ++it) sum = sum.plus(CounterFigure::of(&*it).value_or(CounterFigure{}));
        CounterFigure value = origin.plus(sum);
        // Adds the entries of the merged list back to the merged rest. The loop over the fields
        // must therefore have filled `out` before this point.
        if (slot.ledger) value = value.plus(entriesSum(out, *slot.ledger, slot.member.value_or(std::string())));
        // A figure equal to one side's stays that side's very number.
        const Json* mValue = slotValue(m, slot);
        const Json* tValue = slotValue(t, slot);
        Json result = value.json();
        // Keeps rounding noise out of the row: if mine holds 0.3 and the sum comes to
        // 0.30000000000000004, the 0.3 stays.
        if (const auto a = CounterFigure::of(mValue); mValue && a && a->near(value)) result = *mValue;
        else if (const auto c = CounterFigure::of(tValue); tValue && c && c->near(value)) result = *tValue;
        if (!per.empty()) merged.c[slot.name] = std::move(per);
        if (slot.member) {
            // The slot may come from a ledger's entries alone. When neither map holds the member
            // and its value is zero, none is added.
            if (!mValue && !tValue && value.isZero()) continue;
            if (!out[slot.field].is_object()) out[slot.field] = Json::object();
            out[slot.field][*slot.member] = std::move(result);
        } else {
            if (!mValue && !tValue && value.isZero()) continue;
            out[slot.field] = std::move(result);
        }
    }
    // Counter fields no side holds stay out.
    for (const std::string& f : rules.counters)
        if (out.contains(f) && out[f].is_null() && !json::field(m, f) && !json::field(t, f)) out.erase(f);
    // A map that is still null received no member above. Mine's own value, such as an empty map,
    // is put back; without one the placeholder is removed.
    for (const std::string& f : rules.counterMaps)
        if (out.contains(f) && out[f].is_null()) {
            if (const Json* mv = json::field(m, f)) out[f] = *mv;
            else out.erase(f);
        }
    // Gives the merged row a version of its own when a replica is named. Taking the larger number
    // keeps a dot that is behind from lowering what the row has already seen.
    if (replica && !replica->tag.empty()) setVersion(merged.v, replica->tag, std::max(replica->dot, versionOf(merged.v, replica->tag)));
    return withSync(json::dump(out), merged);
}

// ---- Tombstones ----

std::string tombstoneKey(std::string_view key) { return std::string(key) + "~gone"; }

bool isTombstoneKey(std::string_view key) { return key.ends_with("~gone"); }

// Text that is not an array gives an empty set, while a faulty element is skipped and the rest are
// kept. Repeated keys are joined by add.
Tombstones Tombstones::read(std::string_view text) {
    Tombstones out;
    const auto parsed = json::parse(text);
    if (!parsed || !parsed->is_array()) return out;
    for (const Json& row : *parsed) {
        if (!row.is_object()) continue;
        const Json* key = json::field(row, "key");
        const Json* v = json::field(row, "v");
        const Json* date = json::field(row, "date");
        if (!key || !key->is_string() || !v) continue;
        // Wrapped as a member holding only "v", so that rowSyncOf applies the same checks on tags
        // and numbers as for rows.
        Json wrapped = Json::object();
        wrapped["v"] = *v;
        const auto sync = rowSyncOf(wrapped);
        if (!sync) continue;
        out.add(Tombstone{key->get<std::string>(), sync->v, date && date->is_string() ? date->get<std::string>() : std::string()});
    }
    return out;
}

// The tombstone must have seen all of the row's versions. At {a:3} it covers a row at {a:2}, but
// not one at {a:2, b:1}, which was changed elsewhere without the removal knowing of it. The
// store:: prefix is needed because this method hides the free function of the same name.
bool Tombstones::covers(std::string_view key, const Versions& v) const {
    const auto it = std::lower_bound(byKey_.begin(), byKey_.end(), key, [](const Tombstone& t, std::string_view k) { return t.key < k; });
    return it != byKey_.end() && it->key == key && store::covers(it->v, v);
}

void Tombstones::add(Tombstone t) {
    // byKey_ is kept sorted with one tombstone per key, which the search in covers depends on.
    const auto it = std::lower_bound(byKey_.begin(), byKey_.end(), t.key, [](const Tombstone& a, const std::string& k) { return a.key < k; });
    if (it != byKey_.end() && it->key == t.key) {
        it->v = joined(it->v, t.v);
        // Dates are compared as text, which gives the later one as long as they are written in the
        // same ISO form. An empty date loses to any other.
        if (t.date > it->date) it->date = std::move(t.date);
    } else {
        byKey_.insert(it, std::move(t));
    }
}

void Tombstones::addAll(const Tombstones& other) {
    for (const Tombstone& t : other.byKey_) add(t);
}

std::string Tombstones::encode(std::string_view now) const {
    const auto today = timetext::parseIso(QString::fromUtf8(now.data(), static_cast<qsizetype>(now.size())));
    Json out = Json::array();
    for (const Tombstone& t : byKey_) {
        // When `now` cannot be read as a time nothing expires, and a tombstone whose own date
        // cannot be read is kept as well. A row whose removal was forgotten could come back from a
        // device that still holds it.
        if (today) {
            const auto when = timetext::parseIso(QString::fromStdString(t.date));
            constexpr qint64 kDayMicros = 24LL * 3600 * 1000 * 1000;
            if (when && today->microsSinceEpoch - when->microsSinceEpoch > kTombstoneDays * kDayMicros) continue;
        }
        Json row = Json::object();
        row["key"] = t.key;
        Json v = Json::object();
        for (const auto& [tag, n] : t.v) v[tag] = n;
        row["v"] = std::move(v);
        row["date"] = t.date;
        out.push_back(std::move(row));
    }
    return json::dump(out);
}

// The order of the two lists does not matter, since joined versions and the later date come out
// the same either way. Expired tombstones are dropped as the result is written.
std::string mergeTombstones(std::string_view theirs, std::string_view mine, std::string_view now) {
    Tombstones all = Tombstones::read(mine);
    all.addAll(Tombstones::read(theirs));
    return all.encode(now);
}

}  // namespace store
