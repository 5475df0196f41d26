// The three-way merge on row texts gives exactly the rows BlobMerge::mergeList gives.
#include "services/blob_merge.h"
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
            const auto merged = store::mergeRows({&bv, nullptr}, {&tv, nullptr}, {&mv, nullptr});
            EXPECT_EQ(std::vector<std::string>(merged.begin(), merged.end()), expected)
                << "size " << c.size << " round " << round;
        }
    }
}

}  // namespace
