// The three-way merge on row texts gives exactly the rows BlobMerge::mergeList gives.
#include "storage/blob_merge.h"
#include "store/row_merge.h"
#include "store_rows.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Keeps the serialised rows in strings the caller owns. The tests build string views over the
// returned vector, so it has to outlive every merge result that may point into it.
std::vector<std::string> dumps(const std::vector<Json>& rows) {
    std::vector<std::string> out;
    for (const Json& row : rows) out.push_back(json::dump(row));
    return out;
}

// One side's edits: changes, removals, inserts anywhere, and a move.
std::vector<Json> edited(std::vector<Json> rows, std::mt19937& rng, int n, const std::string& tag) {
    // Draws 0 to 4 with equal chance. The four cases below take 0 to 3, so the move to the front
    // in the default branch is what 4 selects.
    std::uniform_int_distribution<int> op(0, 4);
    // The emptiness check comes before the index is drawn: with no rows left, rows.size() - 1
    // would wrap round to a huge index. Removals can empty a short list midway, and an empty base
    // comes back unchanged whatever n is.
    for (int k = 0; k < n && !rows.empty(); ++k) {
        std::uniform_int_distribution<std::size_t> at(0, rows.size() - 1);
        const std::size_t i = at(rng);
        switch (op(rng)) {
        case 0: rows[i]["note"] = tag + std::to_string(k); break;
        case 1: rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i)); break;
        // The new row goes before row i, so this case never adds at the very end; the append in
        // case 3 covers that.
        case 2: rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), Json{{"id", tag + "new" + std::to_string(k)}}); break;
        // Only SI-0, SI-1 and SI-2 can come out of k % 3, so a side with several appends repeats
        // document numbers, and both sides may append the same number with a different "by".
        case 3: rows.push_back(Json{{"docNo", "SI-" + std::to_string(k % 3)}, {"by", tag}}); break;
        default: {
            // The row is copied before the erase, because erasing shifts or destroys the element
            // at i.
            Json moved = rows[i];
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
            rows.insert(rows.begin(), std::move(moved));
        }
        }
    }
    return rows;
}

// Runs the decoded merge on the Json rows and the text merge on their dumps, then compares the two
// lists as text, order included.
TEST(RowMerge, GivesTheDecodedMergeOnEditedLists) {
    struct Case {
        int size, theirEdits, myEdits;
        unsigned seed;
    };
    // The first case has an empty base, so all three lists stay empty despite its 3 edits. The
    // others cover one side unchanged, equal edits, one side edited far more than the other, and
    // as many edits as there are rows.
    const Case cases[] = {{0, 0, 3, 1}, {5, 3, 0, 2}, {40, 10, 10, 3}, {200, 50, 50, 4}, {300, 5, 200, 5}, {120, 120, 120, 6}};
    for (const Case& c : cases) {
        for (unsigned round = 0; round < 20; ++round) {
            // Each case and round gets its own repeatable sequence: seed 3 in round 7 starts from
            // 3007. Both sides draw from this one generator, so swapping the two edited() calls
            // would change the data.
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
            // Finds the first place where the lists part, only for the failure message. If one
            // list is a prefix of the other, the shorter one prints as "-".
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
        // The note cycles through four values, so two sides using the same tag can write the same
        // text to the same row, while sides with different tags never do. A row drawn twice keeps
        // its later note.
        row["note"] = tag + std::to_string(k % 4);
        // At most one id changes per call, halfway through: with n = 10 that is the edit at k = 5.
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
    // Only the last three flags and the size separate the cases that should align from those that
    // should be refused. The 40000-row case is checked against the text merge alone, since the
    // decoded comparison below stops at 500 rows.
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
                // Once this loop is done every row has an id or a document number, so a changed
                // note cannot alter its key. The rows filled in during one round share a single
                // number, which adds to the repeats.
                for (Json& row : base)
                    if (!row.contains("id") && !row.contains("docNo")) row["docNo"] = "SI-" + std::to_string(round % 3);
            } else {
                for (int i = 0; i < c.size; ++i) base.push_back(Json{{"id", "s" + std::to_string(i)}, {"total", i * 1.5}});
            }
            // Row 100 of 300 gets the id before the two sides are copied from the base, so all
            // three lists agree on it. The "#" alone is then the reason to expect a refusal, not a
            // difference between the sides.
            if (c.hashInKey) base[static_cast<std::size_t>(c.size / 3)]["id"] = "s#2";
            auto theirs = editedInPlace(base, rng, c.theirEdits, "t", false);
            // Only mine can be rekeyed. On even rounds it uses the same tag as theirs, so some
            // rows may end up changed alike.
            auto mine = editedInPlace(base, rng, c.myEdits, round % 2 ? "m" : "t", c.rekey);
            // Done after the edits, so mine is one row longer than the base and every row from
            // place 5 on is shifted by one.
            if (c.insert) mine.insert(mine.begin() + 5, Json{{"id", "fresh"}});
            const auto b = dumps(base), t = dumps(theirs), m = dumps(mine);
            const std::vector<std::string_view> bv(b.begin(), b.end()), tv(t.begin(), t.end()), mv(m.begin(), m.end());
            // Each merge gets its own store for the rows it makes, and both stores stay alive
            // while the results are read.
            store::MadeRows made, madeFull;  // rows both sides changed, merged field by field
            const auto aligned = store::mergeAligned(bv, tv, mv, nullptr, &made);
            // Stops the test if the answer is not the expected one, so a refusal is accepted only
            // where the case asks for it and the result is never read when absent.
            ASSERT_EQ(aligned.has_value(), c.expectAligned) << "round " << round;
            if (!aligned) continue;
            const auto full = store::mergeRows({&bv, nullptr}, {&tv, nullptr}, {&mv, nullptr}, nullptr, nullptr, &madeFull);
            const std::vector<std::string> rows(aligned->rows.begin(), aligned->rows.end());
            EXPECT_EQ(rows, std::vector<std::string>(full.begin(), full.end()));
            if (c.size <= 500) EXPECT_EQ(rows, dumps(BlobMerge::mergeList(base, theirs, mine)));
            // What each merged row says about the two sides is what comparing them says.
            ASSERT_EQ(aligned->differs.size(), rows.size());
            // Place i means the same row in all three lists here, as aligned lists have equal
            // length. If only theirs changed a row, the merged row equals theirs: kFromMine is set
            // and kFromTheirs is clear. If both changed it alike, neither is set; a field-by-field
            // merge of differing changes can set both.
            for (std::size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ((aligned->differs[i] & store::AlignedMerge::kFromMine) != 0, rows[i] != m[i]) << i;
                EXPECT_EQ((aligned->differs[i] & store::AlignedMerge::kFromTheirs) != 0, rows[i] != t[i]) << i;
            }
        }
    }
}


// Rows added only first or only last on a side, the rest changed in place: merged by the base's
// places and the added rows' keys to the full merge's rows (and field-merged rows), and any list
// that is not so left to the full merge.
TEST(RowMerge, RowsAddedFirstOrLastMergeLikeTheFullMergeAndOthersAreLeftToIt) {
    enum Where { none, atStart, atEnd };
    // The counts say how many rows each side adds, and the optional twist then alters the lists to
    // build the special situation the case names.
    struct Case {
        const char* name;
        Where theirAdds, myAdds;
        int theirCount, myCount;
        bool expectTaken;
        std::function<void(std::vector<Json>& base, std::vector<Json>& theirs, std::vector<Json>& mine)> twist = {};
    };
    const auto newRow = [](const std::string& id) { return Json{{"id", id}, {"note", "new"}, {"total", 2.5}}; };
    // Indexes in the twists count the added rows too: with 3 rows added first, theirs.begin() + 40
    // is base row 37, and with 2 added first, mine[60] is base row 58.
    const Case cases[] = {
        {"theirs added first", atStart, none, 100, 0, true},
        {"mine added first", none, atStart, 0, 2, true},
        {"both added first", atStart, atStart, 30, 2, true},
        {"both added last", atEnd, atEnd, 5, 3, true},
        {"theirs added last", atEnd, none, 7, 0, true},
        {"the same row added on both sides", atStart, atStart, 3, 3, true,
         [&](std::vector<Json>&, std::vector<Json>& theirs, std::vector<Json>& mine) { mine[1] = theirs[1]; }},
        {"the same id added on both sides, otherwise", atStart, atStart, 3, 3, true,
         [&](std::vector<Json>&, std::vector<Json>& theirs, std::vector<Json>& mine) {
             // Both sides now add a row with the same id but a different note, so the two
             // additions have to be merged rather than listed twice.
             mine[1] = theirs[1];
             mine[1]["note"] = "mine";
         }},
        {"added rows repeating a number", atStart, atStart, 4, 4, false,
         [](std::vector<Json>&, std::vector<Json>& theirs, std::vector<Json>& mine) {
             // Replaces the four added rows at the front of both sides with rows sharing one
             // document number, so that number no longer tells them apart.
             for (std::size_t i = 0; i < 4; ++i) theirs[i] = mine[i] = Json{{"docNo", "NEW-1"}, {"n", static_cast<int>(i)}};
             mine[2]["n"] = 7;
         }},
        {"an added row holds a base row's number", none, atEnd, 0, 2, false,
         [](std::vector<Json>& base, std::vector<Json>&, std::vector<Json>& mine) {
             // Takes the first base row without an id. Reading its docNo relies on the setup below
             // having given a number to every row that had neither.
             for (const Json& row : base)
                 if (!row.contains("id")) {
                     // mine's additions are at the end in this case, so back() is an added row and
                     // no base row is overwritten.
                     mine.back() = Json{{"docNo", row["docNo"]}, {"n", 1}};
                     break;
                 }
         }},
        {"first on one side, last on the other", atStart, atEnd, 5, 5, false},
        {"too many added", atStart, none, 400, 0, false},
        {"an added row is a base row moved", atStart, none, 3, 0, false,
         [](std::vector<Json>& base, std::vector<Json>& theirs, std::vector<Json>&) { theirs[0] = base[50]; }},
        {"an added row holds #", atStart, none, 3, 0, false,
         [](std::vector<Json>&, std::vector<Json>& theirs, std::vector<Json>&) { theirs[1]["id"] = "x#2"; }},
        {"a row removed besides", atStart, none, 3, 0, false,
         [](std::vector<Json>&, std::vector<Json>& theirs, std::vector<Json>&) { theirs.erase(theirs.begin() + 40); }},
        {"a base row's key changed", none, atStart, 0, 2, false,
         [](std::vector<Json>&, std::vector<Json>&, std::vector<Json>& mine) { mine[60]["id"] = "renamed"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned round = 0; round < 4; ++round) {
            std::mt19937 rng(round + 5);
            // Ids and repeated document numbers (a keyless row changed in place changes its key).
            std::vector<Json> base = store_test::records(300, round + 3);
            // Besides keeping keys stable under note edits, this guarantees the docNo that one of
            // the twists reads from a base row without an id.
            for (Json& row : base)
                if (!row.contains("id") && !row.contains("docNo")) row["docNo"] = "SI-" + std::to_string(round % 3);
            auto theirs = editedInPlace(base, rng, 20, "t", false);
            auto mine = editedInPlace(base, rng, 20, round % 2 ? "m" : "t", false);
            // Builds the rows first and inserts them as one block, so they keep their numbering
            // order at either end. Anything other than atEnd goes to the front, which is why the
            // calls below leave out none.
            const auto add = [&](std::vector<Json>& side, Where where, int count, const std::string& tag) {
                std::vector<Json> rows;
                for (int i = 0; i < count; ++i) rows.push_back(newRow(tag + std::to_string(i)));
                side.insert(where == atEnd ? side.end() : side.begin(), rows.begin(), rows.end());
            };
            if (c.theirAdds != none) add(theirs, c.theirAdds, c.theirCount, "their-new-");
            if (c.myAdds != none) add(mine, c.myAdds, c.myCount, "my-new-");
            // Runs after the additions, so its indexes can reach them, and before the dumps, so
            // the text merges see the same lists as the decoded one.
            if (c.twist) c.twist(base, theirs, mine);
            const auto b = dumps(base), t = dumps(theirs), m = dumps(mine);
            const std::vector<std::string_view> bv(b.begin(), b.end()), tv(t.begin(), t.end()), mv(m.begin(), m.end());
            store::MadeRows made, madeFull;
            // With the 200 passed here, the case adding 100 rows is expected to be taken and the
            // one adding 400 to be refused.
            const auto added = store::mergeWithAdded(bv, tv, mv, 200, nullptr, &made);
            ASSERT_EQ(added.has_value(), c.expectTaken) << "round " << round;
            if (!added) continue;
            const auto full = store::mergeRows({&bv, nullptr}, {&tv, nullptr}, {&mv, nullptr}, nullptr, nullptr, &madeFull);
            const std::vector<std::string> rows(added->rows.begin(), added->rows.end());
            EXPECT_EQ(rows, std::vector<std::string>(full.begin(), full.end())) << "round " << round;
            EXPECT_EQ(rows, dumps(BlobMerge::mergeList(base, theirs, mine))) << "round " << round;
            // The rows made by field merging must match in content and in order, which comparing
            // the merged lists alone would not show.
            EXPECT_EQ(std::vector<std::string>(made.begin(), made.end()), std::vector<std::string>(madeFull.begin(), madeFull.end()));
            // The aligned rows' marks say how they differ from mine's.
            const std::size_t alignedAt = added->addedFirst ? added->addedMerged : 0;
            const std::size_t mineAt = added->addedFirst ? added->mineAdded : 0;
            // There is one mark for each base row and none for the added rows, unlike the aligned
            // merge above, where the marks cover the whole result.
            ASSERT_EQ(added->differs.size(), base.size());
            for (std::size_t j = 0; j < base.size(); ++j)
                EXPECT_EQ((added->differs[j] & store::AlignedMerge::kFromMine) != 0, rows[alignedAt + j] != m[mineAt + j]) << j;
        }
    }
}

}  // namespace
