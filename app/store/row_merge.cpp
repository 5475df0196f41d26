#include "store/row_merge.h"

#include "store/row_text.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <iterator>
#include <list>
#include <optional>
#include <unordered_map>

namespace store {

std::vector<std::string_view> mergeRows(MergeInput baseIn, MergeInput theirsIn, MergeInput mineIn,
                                        std::vector<std::string_view>* keysOut, const FieldRules* rules, MadeRows* made) {
    static const FieldRules kNoRules;
    const auto& base = *baseIn.rows;
    const auto& theirs = *theirsIn.rows;
    const auto& mine = *mineIn.rows;
    std::vector<std::string> ownKeys[3];
    auto keysOf = [&](MergeInput in, int slot) -> const std::vector<std::string>& {
        if (in.keys) return *in.keys;
        ownKeys[slot] = rowKeys(*in.rows);
        return ownKeys[slot];
    };
    const auto& baseKeys = keysOf(baseIn, 0);
    const auto& theirKeys = keysOf(theirsIn, 1);
    const auto& myKeys = keysOf(mineIn, 2);

    const KeyIndex baseRow(baseKeys);
    const KeyIndex theirIndex(theirKeys);
    const KeyIndex myKeySet(myKeys);

    // A linked list, so rows from theirs can be placed before a row already in the result.
    using Slot = std::pair<std::string_view, std::string_view>;
    std::list<Slot> result;
    std::unordered_map<std::string_view, std::list<Slot>::iterator> inResult;
    inResult.reserve(mine.size() + theirs.size());
    std::vector<bool> theirTaken(theirs.size(), false);

    // My rows in my order: new or changed here as they are, unchanged here as theirs has them.
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const std::string_view k = myKeys[i];
        const std::size_t b = baseRow.find(k);
        if (b == KeyIndex::npos) {
            result.emplace_back(k, mine[i]);
        } else if (mine[i] != base[b]) {
            // Changed here; when changed there too, field by field (the only rows parsed).
            // Only a row with an id is one record on every side (a repeated key, "#2", names a
            // place among equal keys; document numbers repeat): any other row is mine, whole.
            const bool oneRecord = k.starts_with("id:") && k.find('#') == std::string_view::npos;
            const std::size_t t = made && oneRecord ? theirIndex.find(k) : KeyIndex::npos;
            if (t != KeyIndex::npos && theirs[t] != base[b] && (theirs[t] != mine[i] || addsBothChanges(rules))) {
                theirTaken[t] = true;
                made->push_back(mergeRowTexts(base[b], theirs[t], mine[i], rules ? *rules : kNoRules));
                result.emplace_back(k, made->back());
            } else {
                result.emplace_back(k, mine[i]);
            }
        } else if (const std::size_t t = theirIndex.find(k); t != KeyIndex::npos) {
            theirTaken[t] = true;
            result.emplace_back(k, theirs[t]);
        } else {
            continue;  // unchanged here, removed there
        }
        inResult.emplace(k, std::prev(result.end()));
    }

    // A row added from theirs goes before the next of its following rows already in the result.
    std::vector<std::optional<std::size_t>> nextPresent(theirs.size());
    std::optional<std::size_t> next;
    for (std::size_t j = theirs.size(); j-- > 0;) {
        nextPresent[j] = next;
        if (inResult.contains(theirKeys[j])) next = j;
    }

    for (std::size_t j = 0; j < theirs.size(); ++j) {
        const std::string_view k = theirKeys[j];
        if (inResult.contains(k)) continue;
        const std::size_t b = baseRow.find(k);
        if (b != KeyIndex::npos) {
            if (theirTaken[j] || theirs[j] == base[b]) continue;  // removed here, unchanged there
        } else if (myKeySet.find(k) != KeyIndex::npos) {
            continue;
        }
        auto where = result.end();
        if (nextPresent[j]) where = inResult.at(theirKeys[*nextPresent[j]]);
        inResult.emplace(k, result.emplace(where, k, theirs[j]));
    }

    std::vector<std::string_view> out;
    out.reserve(result.size());
    if (keysOut) keysOut->reserve(result.size());
    for (const auto& slot : result) {
        out.push_back(slot.second);
        if (keysOut) keysOut->push_back(slot.first);
    }
    return out;
}

namespace {

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.data() == b.data() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// The row's key when it holds no "#" (a canonical row writes "#" as it is, so a row without one has
// a key without one); nothing otherwise.
bool keyWithoutHash(std::string_view row, std::string* key) {
    if (std::memchr(row.data(), '#', row.size()) == nullptr) {
        if (key) *key = bareRowKey(row);
        return true;
    }
    std::string k = bareRowKey(row);
    if (k.find('#') != std::string::npos) return false;
    if (key) *key = std::move(k);
    return true;
}

// Rows [from, to) of the aligned merge into out; false when they are not aligned. Rows both sides
// changed are merged field by field into `made` when given.
bool mergeAlignedRange(const std::vector<std::string_view>& base, const std::vector<std::string_view>& theirs,
                       const std::vector<std::string_view>& mine, AlignedMerge& out, std::size_t from, std::size_t to,
                       const FieldRules& rules, MadeRows* made) {
    std::string baseKey, otherKey;
    for (std::size_t i = from; i < to; ++i) {
        const std::string_view b = base[i], t = theirs[i], m = mine[i];
        const bool theirsSame = sameText(b, t);
        const bool mineSame = sameText(b, m);
        if (theirsSame && mineSame) {
            if (!keyWithoutHash(b, nullptr)) return false;
            out.rows[i] = t;
            out.differs[i] = 0;
            continue;
        }
        if (!keyWithoutHash(b, &baseKey)) return false;
        if (!theirsSame && (!keyWithoutHash(t, &otherKey) || otherKey != baseKey)) return false;
        if (!mineSame && (!keyWithoutHash(m, &otherKey) || otherKey != baseKey)) return false;
        // Changed here: mine; unchanged here: theirs (changed there or not).
        if (mineSame) {
            out.rows[i] = t;
            out.differs[i] = AlignedMerge::kFromMine;  // theirs changed, mine is the base
        } else if (made && !theirsSame && (!sameText(m, t) || addsBothChanges(&rules)) && baseKey.starts_with("id:")) {
            made->push_back(mergeRowTexts(b, t, m, rules));
            out.rows[i] = made->back();
            out.differs[i] = (sameText(out.rows[i], m) ? 0 : AlignedMerge::kFromMine) |
                             (sameText(out.rows[i], t) ? 0 : AlignedMerge::kFromTheirs);
        } else {
            out.rows[i] = m;
            out.differs[i] = theirsSame || !sameText(m, t) ? AlignedMerge::kFromTheirs : 0;
        }
    }
    return true;
}

}  // namespace

std::optional<AlignedMerge> mergeAligned(const std::vector<std::string_view>& base,
                                         const std::vector<std::string_view>& theirs,
                                         const std::vector<std::string_view>& mine, const FieldRules* rules,
                                         MadeRows* made) {
    static const FieldRules kNoRules;
    const FieldRules& fieldRules = rules ? *rules : kNoRules;
    const std::size_t n = base.size();
    if (theirs.size() != n || mine.size() != n) return std::nullopt;
    AlignedMerge out;
    out.rows.resize(n);
    out.differs.resize(n);
    // Long lists are compared in parts on several threads.
    constexpr std::size_t kRowsPerPart = 16384;
    const std::size_t parts = std::clamp<std::size_t>(n / kRowsPerPart, 1, 8);
    // Each part keeps the rows it merges field by field in a list of its own, joined at the end.
    std::vector<MadeRows> partMade(parts);
    std::vector<std::future<bool>> running;
    for (std::size_t k = 1; k < parts; ++k)
        running.push_back(std::async(std::launch::async, [&, k] {
            return mergeAlignedRange(base, theirs, mine, out, n * k / parts, n * (k + 1) / parts, fieldRules,
                                     made ? &partMade[k] : nullptr);
        }));
    bool aligned = mergeAlignedRange(base, theirs, mine, out, 0, n / parts, fieldRules, made ? &partMade[0] : nullptr);
    for (auto& part : running) aligned = part.get() && aligned;
    if (made)
        for (MadeRows& part : partMade) made->splice(made->end(), part);
    if (!aligned) return std::nullopt;
    return out;
}

namespace {

// mergeWithAdded with the added rows at the start (`first`) or at the end of each side.
std::optional<AddedMerge> mergeAddedAt(bool first, const std::vector<std::string_view>& base,
                                       const std::vector<std::string_view>& theirs, const std::vector<std::string_view>& mine,
                                       const FieldRules* rules, MadeRows* made) {
    const std::size_t n = base.size();
    const auto part = [first, n](const std::vector<std::string_view>& side, bool added) {
        const std::size_t extra = side.size() - n;
        const auto from = side.begin() + static_cast<std::ptrdiff_t>(first == added ? 0 : (first ? extra : n));
        const std::size_t count = added ? extra : n;
        return std::vector<std::string_view>(from, from + static_cast<std::ptrdiff_t>(count));
    };
    AddedMerge out;
    out.addedFirst = first;
    out.mineAdded = mine.size() - n;
    const std::vector<std::string_view> theirRows = part(theirs, true), mineRows = part(mine, true);
    out.theirAddedKeys = rowKeys(theirRows);
    out.mineAddedKeys = rowKeys(mineRows);
    // A key with "#" could meet a repeat's numbered key of the whole list: left to the full merge.
    std::unordered_map<std::string_view, bool> added;
    for (const auto* keys : {&out.theirAddedKeys, &out.mineAddedKeys})
        for (const std::string& key : *keys) {
            if (key.find('#') != std::string::npos) return std::nullopt;
            added.emplace(key, true);
        }
    // No added row may be one of the base's (a row moved, or added on both sides and in the base):
    // the base's keys are read on several threads and looked up among the few added ones.
    {
        constexpr std::size_t kRowsPerPart = 8192;
        const std::size_t parts = std::clamp<std::size_t>(n / kRowsPerPart, 1, 8);
        const auto meets = [&](std::size_t k) {
            for (std::size_t i = n * k / parts; i < n * (k + 1) / parts; ++i)
                if (added.contains(bareRowKey(base[i]))) return true;
            return false;
        };
        std::vector<std::future<bool>> running;
        for (std::size_t k = 1; k < parts; ++k) running.push_back(std::async(std::launch::async, meets, k));
        bool met = meets(0);
        for (auto& p : running) met = p.get() || met;
        if (met) return std::nullopt;
    }
    // The rows both sides changed are merged into a list of this attempt's own, kept if it holds.
    MadeRows ownMade;
    MadeRows* madeHere = made ? &ownMade : nullptr;
    std::optional<AlignedMerge> aligned = mergeAligned(base, part(theirs, false), part(mine, false), rules, madeHere);
    if (!aligned) return std::nullopt;
    // The added rows alone, from no base: mine's, and theirs' not added here too, after them.
    const std::vector<std::string_view> none;
    const std::vector<std::string> noKeys;
    std::vector<std::string_view> mergedKeys;
    std::vector<std::string_view> addedRows =
        mergeRows({&none, &noKeys}, {&theirRows, &out.theirAddedKeys}, {&mineRows, &out.mineAddedKeys}, &mergedKeys, rules, madeHere);
    out.addedMerged = addedRows.size();
    out.mergedAddedKeys = std::move(mergedKeys);
    out.rows.reserve(addedRows.size() + aligned->rows.size());
    if (first) out.rows.insert(out.rows.end(), addedRows.begin(), addedRows.end());
    out.rows.insert(out.rows.end(), aligned->rows.begin(), aligned->rows.end());
    if (!first) out.rows.insert(out.rows.end(), addedRows.begin(), addedRows.end());
    out.differs = std::move(aligned->differs);
    if (made) made->splice(made->end(), ownMade);
    return out;
}

}  // namespace

std::optional<AddedMerge> mergeWithAdded(const std::vector<std::string_view>& base,
                                         const std::vector<std::string_view>& theirs,
                                         const std::vector<std::string_view>& mine, std::size_t maxAdded,
                                         const FieldRules* rules, MadeRows* made) {
    const std::size_t n = base.size();
    if (n == 0 || theirs.size() < n || mine.size() < n) return std::nullopt;
    const std::size_t theirAdded = theirs.size() - n, mineAdded = mine.size() - n;
    if (theirAdded + mineAdded == 0 || theirAdded > maxAdded || mineAdded > maxAdded) return std::nullopt;
    // Where the added rows likely are: the side's first (or last) base row says. Only a guess (a
    // repeated document number looks the same): the merge itself checks the rows are so aligned.
    const auto sameRow = [](std::string_view a, std::string_view b) { return sameText(a, b) || bareRowKey(a) == bareRowKey(b); };
    const bool first = (theirAdded == 0 || sameRow(base.front(), theirs[theirAdded])) &&
                       (mineAdded == 0 || sameRow(base.front(), mine[mineAdded]));
    const bool last = (theirAdded == 0 || sameRow(base.back(), theirs[n - 1])) && (mineAdded == 0 || sameRow(base.back(), mine[n - 1]));
    if (first)
        if (auto out = mergeAddedAt(true, base, theirs, mine, rules, made)) return out;
    if (last) return mergeAddedAt(false, base, theirs, mine, rules, made);
    return std::nullopt;
}

}  // namespace store
