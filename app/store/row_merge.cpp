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

namespace {

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.data() == b.data() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Two rows of one key neither of which has seen the other: one record changed on both sides (an
// id, a key of its own, or a document number both rows were given as one record), or two records
// that came to share a key (a number given twice offline, a repeat).
bool oneRecord(std::string_view key, const RowSync& a, const RowSync& b) {
    if (key.find('#') != std::string_view::npos) return false;
    if (key.starts_with("id:") || key.starts_with("k:")) return true;
    return !a.k.empty() && a.k == b.k;
}

// The bookkeeping of a row merged the old way from sides of which some carry bookkeeping: the
// versions of both, and this replica's new one, so the row has seen both.
std::string_view resynced(std::string_view merged, const std::optional<RowSync>& theirs, const std::optional<RowSync>& mine,
                          const Replica& replica, MadeRows& made) {
    RowSync sync = mine ? *mine : *theirs;
    sync.v = joined(theirs ? theirs->v : Versions{}, mine ? mine->v : Versions{});
    if (!replica.tag.empty()) setVersion(sync.v, replica.tag, std::max(replica.dot, versionOf(sync.v, replica.tag)));
    made.push_back(withSync(plainRow(merged), sync));
    return made.back();
}

}  // namespace

std::string_view mergeSeenRow(std::string_view key, const std::string_view* base, std::string_view theirs,
                              std::string_view mine, const FieldRules& rules, const SeenRules& seen, MadeRows& made) {
    const std::optional<RowSync> ms = rowSync(mine), ts = rowSync(theirs);
    if (ms && ts) {
        // A peer that keeps the member as it found it but knows nothing of it changes a row under
        // the base's versions: nobody has seen that change, so the sides are concurrent.
        const std::optional<RowSync> bs = base ? rowSync(*base) : std::nullopt;
        const bool unseenThere = bs && bs->v == ts->v && plainRow(theirs) != plainRow(*base);
        const bool theySaw = !unseenThere && covers(ts->v, ms->v), iSaw = !unseenThere && covers(ms->v, ts->v);
        if (theySaw && !iSaw) return theirs;
        if (iSaw && !theySaw) return mine;
        if (!oneRecord(key, *ms, *ts)) {
            // Two records under one key: the same one is kept on every device, so both converge.
            if (!ms->k.empty() && !ts->k.empty() && ms->k != ts->k) return ts->k < ms->k ? theirs : mine;
            return theirs < mine ? theirs : mine;
        }
        made.push_back(mergeConcurrent(base, theirs, mine, rules, &seen.replica));
        return made.back();
    }
    // Rows without bookkeeping on some side: three ways, as before, on what readers see of them
    // (a side that keeps bookkeeping and one that does not hold the same record alike).
    if (!ms && !ts) {
        if (!base) return mine;
        if (sameText(mine, *base)) return theirs;
        if (sameText(theirs, *base)) return mine;
    } else {
        const std::string m = plainRow(mine), t = plainRow(theirs);
        if (!base) return mine;
        const std::string b = plainRow(*base);
        if (m == t) {
            // Alike: a change made on both sides adds both counter moves, as before.
            if (!addsBothChanges(&rules) || m == b) return mine;
        } else if (m == b) {
            return theirs;
        } else if (t == b) {
            return mine;
        }
    }
    if (!key.starts_with("id:") || key.find('#') != std::string_view::npos) return mine;
    const std::string merged = mergeRowTexts(*base, theirs, mine, rules);
    if (!ms && !ts) {
        made.push_back(merged);
        return made.back();
    }
    // Nothing of theirs came in: mine stays as it is.
    if (plainRow(merged) == plainRow(mine)) return mine;
    return resynced(merged, ts, ms, seen.replica, made);
}

bool sameForServer(const std::vector<std::string_view>& merged, const std::vector<std::string_view>& pulled) {
    if (merged.size() != pulled.size()) return false;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        if (sameText(merged[i], pulled[i])) continue;
        if (rowSync(pulled[i]) || plainRow(merged[i]) != pulled[i]) return false;
    }
    return true;
}

bool keepsLoneRow(std::string_view row, const std::string_view* base, const SeenRules& seen) {
    if (const std::optional<RowSync> sync = rowSync(row)) return !seen.gone || !seen.gone->covers(bareRowKey(row), sync->v);
    // Without bookkeeping: removed on the other side when the base holds it unchanged; and a
    // tombstone that has seen nothing covers it too (removed where it had never been changed).
    if (base && sameText(row, *base)) return false;
    return !seen.gone || !seen.gone->covers(bareRowKey(row), Versions{});
}

std::vector<std::string_view> mergeRows(MergeInput baseIn, MergeInput theirsIn, MergeInput mineIn,
                                        std::vector<std::string_view>* keysOut, const FieldRules* rules, MadeRows* made,
                                        const SeenRules* seen) {
    static const FieldRules kNoRules;
    const FieldRules& fieldRules = rules ? *rules : kNoRules;
    const auto& base = *baseIn.rows;
    const auto& theirs = *theirsIn.rows;
    const auto& mine = *mineIn.rows;
    if (!made) seen = nullptr;  // merged rows need a place to live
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
        if (seen) {
            const std::string_view* baseText = b == KeyIndex::npos ? nullptr : &base[b];
            const std::size_t t = theirIndex.find(k);
            if (t != KeyIndex::npos) {
                theirTaken[t] = true;
                result.emplace_back(k, sameText(theirs[t], mine[i]) ? mine[i]
                                                                     : mergeSeenRow(k, baseText, theirs[t], mine[i], fieldRules, *seen, *made));
            } else if (keepsLoneRow(mine[i], baseText, *seen)) {
                result.emplace_back(k, mine[i]);
            } else {
                continue;  // removed there
            }
        } else if (b == KeyIndex::npos) {
            result.emplace_back(k, mine[i]);
        } else if (mine[i] != base[b]) {
            // Changed here; when changed there too, field by field (the only rows parsed).
            // Only a row with an id is one record on every side (a repeated key, "#2", names a
            // place among equal keys; document numbers repeat), or one whose stored form carries
            // bookkeeping (the save's own merge: every side grew from the base): any other row is
            // mine, whole.
            const std::size_t t = made ? theirIndex.find(k) : KeyIndex::npos;
            const bool single = k.find('#') == std::string_view::npos &&
                                (k.starts_with("id:") ||
                                 (t != KeyIndex::npos && (k.starts_with("doc:") || k.starts_with("k:")) && rowSync(theirs[t])));
            if (single && t != KeyIndex::npos && theirs[t] != base[b] && (theirs[t] != mine[i] || addsBothChanges(rules))) {
                theirTaken[t] = true;
                made->push_back(mergeRowTexts(base[b], theirs[t], mine[i], fieldRules));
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
        if (seen) {
            if (theirTaken[j] || myKeySet.find(k) != KeyIndex::npos) continue;
            if (!keepsLoneRow(theirs[j], b == KeyIndex::npos ? nullptr : &base[b], *seen)) continue;  // removed here
        } else if (b != KeyIndex::npos) {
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
                       const FieldRules& rules, MadeRows* made, const SeenRules* seen) {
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
        if (seen) {
            // By what each side has seen: the base only helps (mergeSeenRow).
            if (!keyWithoutHash(m, &otherKey) || otherKey != baseKey) return false;
            if (sameText(t, m)) {
                out.rows[i] = m;
                out.differs[i] = 0;
                continue;
            }
            if (!keyWithoutHash(t, &otherKey) || otherKey != baseKey) return false;
            out.rows[i] = mergeSeenRow(baseKey, &b, t, m, rules, *seen, *made);
            out.differs[i] = (sameText(out.rows[i], m) ? 0 : AlignedMerge::kFromMine) |
                             (sameText(out.rows[i], t) ? 0 : AlignedMerge::kFromTheirs);
            continue;
        }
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
                                         MadeRows* made, const SeenRules* seen) {
    static const FieldRules kNoRules;
    const FieldRules& fieldRules = rules ? *rules : kNoRules;
    if (!made) seen = nullptr;  // merged rows need a place to live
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
                                     made ? &partMade[k] : nullptr, seen);
        }));
    bool aligned = mergeAlignedRange(base, theirs, mine, out, 0, n / parts, fieldRules, made ? &partMade[0] : nullptr, seen);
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
                                       const FieldRules* rules, MadeRows* made, const SeenRules* seen) {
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
    std::optional<AlignedMerge> aligned = mergeAligned(base, part(theirs, false), part(mine, false), rules, madeHere, seen);
    if (!aligned) return std::nullopt;
    // The added rows alone, from no base: mine's, and theirs' not added here too, after them.
    const std::vector<std::string_view> none;
    const std::vector<std::string> noKeys;
    std::vector<std::string_view> mergedKeys;
    std::vector<std::string_view> addedRows =
        mergeRows({&none, &noKeys}, {&theirRows, &out.theirAddedKeys}, {&mineRows, &out.mineAddedKeys}, &mergedKeys, rules, madeHere,
                  seen);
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
                                         const FieldRules* rules, MadeRows* made, const SeenRules* seen) {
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
        if (auto out = mergeAddedAt(true, base, theirs, mine, rules, made, seen)) return out;
    if (last) return mergeAddedAt(false, base, theirs, mine, rules, made, seen);
    return std::nullopt;
}

}  // namespace store
