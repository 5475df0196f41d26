// The three-way merge on row texts gives exactly the rows BlobMerge::mergeList gives.
#include "storage/blob_merge.h"
#include "store/row_merge.h"
#include "store_rows.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> dumps(const std::vector<Json>& rows) {
    std::vector<std::string> out;
    for (const Json& row : rows) out.push_back(json::dump(row));
    return out;
}

// One side's edits: changes, removals, inserts anywhere, and a move.
std::vector<Json> edited(std::vector<Json> rows, std::mt19937& rng, int n, const std::string& tag) {
    std::uniform_int_distribution<int> op(0, 4);
    for (int k = 0; k < n && !rows.empty(); ++k) {
        std::uniform_int_distribution<std::size_t> at(0, rows.size() - 1);
        const std::size_t i = at(rng);
        switch (op(rng)) {
        case 0: rows[i]["note"] = tag + std::to_string(k); break;
        case 1: rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i)); break;
        case 2: rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), Json{{"id", tag + "new" + std::to_string(k)}}); break;
        case 3: rows.push_back(Json{{"docNo", "SI-" + std::to_string(k % 3)}, {"by", tag}}); break;
        default: {
            Json moved = rows[i];
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
            rows.insert(rows.begin(), std::move(moved));
        }
        }
    }
    return rows;
}

TEST(RowMerge, GivesTheDecodedMergeOnEditedLists) {
    struct Case {
        int size, theirEdits, myEdits;
        unsigned seed;
    };
    const Case cases[] = {{0, 0, 3, 1}, {5, 3, 0, 2}, {40, 10, 10, 3}, {200, 50, 50, 4}, {300, 5, 200, 5}, {120, 120, 120, 6}};
    for (const Case& c : cases) {
        for (unsigned round = 0; round < 20; ++round) {
            std::mt19937 rng(c.seed * 1000 + round);
            const auto base = store_test::records(c.size, c.seed + round);
            const auto theirs = edited(base, rng, c.theirEdits, "t");
            // Same edit on both sides sometimes: a row changed alike is not a conflict.
            auto mine = edited(base, rng, c.myEdits, round % 3 ? "m" : "t");
            const auto expected = dumps(BlobMerge::mergeList(base, theirs, mine));
            const auto b = dumps(base), t = dumps(theirs), m = dumps(mine);
            const std::vector<std::string_view> bv(b.begin(), b.end()), tv(t.begin(), t.end()), mv(m.begin(), m.end());
            store::MadeRows made;  // rows both sides changed, merged field by field as the decoded merge does
            const auto merged = store::mergeRows({&bv, nullptr}, {&tv, nullptr}, {&mv, nullptr}, nullptr, nullptr, &made);
            const std::vector<std::string> got(merged.begin(), merged.end());
            std::size_t at = 0;
            while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
            EXPECT_EQ(got, expected) << "size " << c.size << " round " << round << " first difference at " << at << ": "
                                     << (at < got.size() ? got[at] : "-") << " vs " << (at < expected.size() ? expected[at] : "-");
        }
    }
}

// In-place edits only: notes changed on either side or both (sometimes alike), and with `rekey`
// a row's id or document number changed too, which breaks the alignment.
std::vector<Json> editedInPlace(std::vector<Json> rows, std::mt19937& rng, int n, const std::string& tag, bool rekey) {
    for (int k = 0; k < n && !rows.empty(); ++k) {
        std::uniform_int_distribution<std::size_t> at(0, rows.size() - 1);
        Json& row = rows[at(rng)];
        row["note"] = tag + std::to_string(k % 4);
        if (rekey && k == n / 2) row["id"] = tag + "-moved";
    }
    return rows;
}

// Lists changed only in place merge position by position to the full merge's rows; any list that
// is not so aligned (a key changed, a row added or removed, a key holding "#") is left to the full
// merge.
TEST(RowMerge, AlignedListsMergeLikeTheFullMergeAndOthersAreLeftToIt) {
    struct Case {
        const char* name;
        int size, theirEdits, myEdits;
        bool rekey, insert, hashInKey, expectAligned;
    };
    const Case cases[] = {
        {"ids only, both sides", 300, 30, 30, false, false, false, true},
        {"ids only, big", 40000, 100, 100, false, false, false, true},
        {"nothing changed", 500, 0, 0, false, false, false, true},
        {"a key changed", 300, 10, 10, true, false, false, false},
        {"a row added", 300, 10, 10, false, true, false, false},
        {"a key with #", 300, 10, 10, false, false, true, false},
        {"mixed keys", 300, 20, 20, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned round = 0; round < 6; ++round) {
            std::mt19937 rng(round + 77);
            std::vector<Json> base;
            if (std::string(c.name) == "mixed keys") {
                // Repeated document numbers ("#2" keys) and rows without id or number, left unchanged
                // (changing a keyless row changes its key).
                base = store_test::records(c.size, round + 1);
                for (Json& row : base)
                    if (!row.contains("id") && !row.contains("docNo")) row["docNo"] = "SI-" + std::to_string(round % 3);
            } else {
                for (int i = 0; i < c.size; ++i) base.push_back(Json{{"id", "s" + std::to_string(i)}, {"total", i * 1.5}});
            }
            if (c.hashInKey) base[static_cast<std::size_t>(c.size / 3)]["id"] = "s#2";
            auto theirs = editedInPlace(base, rng, c.theirEdits, "t", false);
            auto mine = editedInPlace(base, rng, c.myEdits, round % 2 ? "m" : "t", c.rekey);
            if (c.insert) mine.insert(mine.begin() + 5, Json{{"id", "fresh"}});
            const auto b = dumps(base), t = dumps(theirs), m = dumps(mine);
            const std::vector<std::string_view> bv(b.begin(), b.end()), tv(t.begin(), t.end()), mv(m.begin(), m.end());
            store::MadeRows made, madeFull;  // rows both sides changed, merged field by field
            const auto aligned = store::mergeAligned(bv, tv, mv, nullptr, &made);
            ASSERT_EQ(aligned.has_value(), c.expectAligned) << "round " << round;
            if (!aligned) continue;
            const auto full = store::mergeRows({&bv, nullptr}, {&tv, nullptr}, {&mv, nullptr}, nullptr, nullptr, &madeFull);
            const std::vector<std::string> rows(aligned->rows.begin(), aligned->rows.end());
            EXPECT_EQ(rows, std::vector<std::string>(full.begin(), full.end()));
            if (c.size <= 500) EXPECT_EQ(rows, dumps(BlobMerge::mergeList(base, theirs, mine)));
            // What each merged row says about the two sides is what comparing them says.
            ASSERT_EQ(aligned->differs.size(), rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ((aligned->differs[i] & store::AlignedMerge::kFromMine) != 0, rows[i] != m[i]) << i;
                EXPECT_EQ((aligned->differs[i] & store::AlignedMerge::kFromTheirs) != 0, rows[i] != t[i]) << i;
            }
        }
    }
}

}  // namespace
