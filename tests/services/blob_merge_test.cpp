#include "storage/blob_merge.h"
#include "sync/sync_merge.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

using kavlo_test::rowsOf;
using kavlo_test::textOf;

namespace {

struct ListCase {
    const char* name;
    const char* base;
    const char* theirs;
    const char* mine;
    const char* expected;
};

class MergeListTable : public ::testing::TestWithParam<ListCase> {};

TEST_P(MergeListTable, MergesRowByRow) {
    const ListCase& c = GetParam();
    const auto merged = BlobMerge::mergeList(rowsOf(c.base), rowsOf(c.theirs), rowsOf(c.mine));
    EXPECT_EQ(textOf(merged), textOf(rowsOf(c.expected)));
}

// Rows named by id and version, as in the outcome table: one case per line of it, then the
// placement and keying rules.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, MergeListTable,
    ::testing::Values(
        ListCase{"new_here", R"([])", R"([])", R"([{"id":"A","v":1}])", R"([{"id":"A","v":1}])"},
        ListCase{"new_there", R"([])", R"([{"id":"A","v":1}])", R"([])", R"([{"id":"A","v":1}])"},
        ListCase{"new_both_sides_mine_wins", R"([])", R"([{"id":"A","v":2}])", R"([{"id":"A","v":1}])",
                 R"([{"id":"A","v":1}])"},
        ListCase{"unchanged_both", R"([{"id":"A","v":1}])", R"([{"id":"A","v":1}])", R"([{"id":"A","v":1}])",
                 R"([{"id":"A","v":1}])"},
        ListCase{"changed_there", R"([{"id":"A","v":1}])", R"([{"id":"A","v":2}])", R"([{"id":"A","v":1}])",
                 R"([{"id":"A","v":2}])"},
        ListCase{"changed_here", R"([{"id":"A","v":1}])", R"([{"id":"A","v":1}])", R"([{"id":"A","v":3}])",
                 R"([{"id":"A","v":3}])"},
        ListCase{"changed_both_mine_wins", R"([{"id":"A","v":1}])", R"([{"id":"A","v":2}])", R"([{"id":"A","v":3}])",
                 R"([{"id":"A","v":3}])"},
        ListCase{"unchanged_here_deleted_there", R"([{"id":"A","v":1},{"id":"B","v":1}])", R"([{"id":"B","v":1}])",
                 R"([{"id":"A","v":1},{"id":"B","v":1}])", R"([{"id":"B","v":1}])"},
        ListCase{"changed_here_deleted_there", R"([{"id":"A","v":1}])", R"([])", R"([{"id":"A","v":3}])",
                 R"([{"id":"A","v":3}])"},
        ListCase{"deleted_here_unchanged_there", R"([{"id":"A","v":1},{"id":"B","v":1}])",
                 R"([{"id":"A","v":1},{"id":"B","v":1}])", R"([{"id":"B","v":1}])", R"([{"id":"B","v":1}])"},
        ListCase{"deleted_here_changed_there_comes_back_in_place", R"([{"id":"A","v":1},{"id":"B","v":1}])",
                 R"([{"id":"A","v":2},{"id":"B","v":1}])", R"([{"id":"B","v":1}])",
                 R"([{"id":"A","v":2},{"id":"B","v":1}])"},
        ListCase{"deleted_both", R"([{"id":"A","v":1}])", R"([])", R"([])", R"([])"},
        // base [A1,B1,C1]; theirs [A1,B2,D1,C1]; mine [A3,C1,E1] -> [A3,B2,D1,C1,E1]
        ListCase{"worked_example", R"([{"id":"A","v":1},{"id":"B","v":1},{"id":"C","v":1}])",
                 R"([{"id":"A","v":1},{"id":"B","v":2},{"id":"D","v":1},{"id":"C","v":1}])",
                 R"([{"id":"A","v":3},{"id":"C","v":1},{"id":"E","v":1}])",
                 R"([{"id":"A","v":3},{"id":"B","v":2},{"id":"D","v":1},{"id":"C","v":1},{"id":"E","v":1}])"},
        ListCase{"empty_base_is_a_union", R"([])", R"([{"id":"X"},{"id":"B"},{"id":"Y"}])",
                 R"([{"id":"A"},{"id":"B"}])", R"([{"id":"A"},{"id":"X"},{"id":"B"},{"id":"Y"}])"},
        ListCase{"unchanged_mine_takes_theirs_in_my_order", R"([{"id":"A","v":1},{"id":"B","v":1},{"id":"C","v":1}])",
                 R"([{"id":"C","v":2},{"id":"N","v":1},{"id":"A","v":1}])",
                 R"([{"id":"A","v":1},{"id":"B","v":1},{"id":"C","v":1}])",
                 R"([{"id":"N","v":1},{"id":"A","v":1},{"id":"C","v":2}])"},
        ListCase{"same_content_rows_keyed_with_suffix", R"([{"n":"x"},{"n":"x"}])", R"([{"n":"x"},{"n":"x"}])",
                 R"([{"n":"x"}])", R"([{"n":"x"}])"},
        ListCase{"content_keyed_row_changed_is_a_new_row", R"([{"n":"x"}])", R"([{"n":"x"}])", R"([{"n":"y"}])",
                 R"([{"n":"y"}])"},
        ListCase{"empty_id_keyed_by_docNo", R"([{"id":"","docNo":"SI-1","v":1}])", R"([{"id":"","docNo":"SI-1","v":2}])",
                 R"([{"id":"","docNo":"SI-1","v":1}])", R"([{"id":"","docNo":"SI-1","v":2}])"},
        // Both changed the row (mine only the order of its members): merged field by field, in
        // mine's order, with theirs' change of "b".
        ListCase{"key_order_counts_as_change", R"([{"id":"A","a":1,"b":2}])", R"([{"id":"A","a":1,"b":3}])",
                 R"([{"id":"A","b":2,"a":1}])", R"([{"id":"A","b":3,"a":1}])"},
        ListCase{"int_and_double_differ", R"([{"id":"A","q":5}])", R"([{"id":"A","q":6}])", R"([{"id":"A","q":5.0}])",
                 R"([{"id":"A","q":5.0}])"},
        ListCase{"numeric_id_text", R"([{"id":7,"v":1}])", R"([{"id":7,"v":2}])", R"([{"id":7,"v":1}])",
                 R"([{"id":7,"v":2}])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlobMergeKeys, RepeatedKeysGetSuffixesInOrder) {
    const auto keys = BlobMerge::rowKeys(rowsOf(R"([{"id":"a"},{"id":"a"},{"docNo":"SI-1"},{"id":null,"docNo":"SI-1"},{"n":1},{"id":"a"}])"));
    const std::vector<std::string> expected = {"id:a", "id:a#2", "doc:SI-1", "doc:SI-1#2", R"(c:{"n":1})", "id:a#3"};
    EXPECT_EQ(keys, expected);
}

TEST(BlobMergeMap, ChangesHereWinAndChangesThereApply) {
    const Json base = kavlo_test::parseJson(R"({"a":"1","b":"2","c":"3"})");
    const Json theirs = kavlo_test::parseJson(R"({"a":"1","b":"5","c":"3","d":"4"})");
    const Json mine = kavlo_test::parseJson(R"({"a":"9","b":"2"})");
    EXPECT_EQ(json::dump(BlobMerge::mergeMap(base, theirs, mine)), R"({"a":"9","b":"5","d":"4"})");
}

TEST(BlobMergeMap, RemovedHereWhileChangedThereStaysRemoved) {
    const Json base = kavlo_test::parseJson(R"({"a":"1","b":"2"})");
    const Json theirs = kavlo_test::parseJson(R"({"a":"1","b":"7"})");
    const Json mine = kavlo_test::parseJson(R"({"a":"1"})");
    EXPECT_EQ(json::dump(BlobMerge::mergeMap(base, theirs, mine)), R"({"a":"1"})");
}

struct SyncCase {
    const char* name;
    const char* key;
    std::optional<std::string> base;
    std::string local;
    std::string remote;
    std::string expected;
};

class SyncMergeTable : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncMergeTable, MergesStoredTexts) {
    const SyncCase& c = GetParam();
    EXPECT_EQ(SyncMerge::merge(c.key, c.base, c.local, c.remote), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SyncMergeTable,
    ::testing::Values(
        SyncCase{"equal_texts", "k", std::nullopt, "abc", "abc", "abc"},
        SyncCase{"empty_local_takes_remote_rows", "k", std::nullopt, "[]", R"([{"id":"a"}])", R"([{"id":"a"}])"},
        SyncCase{"local_numbers_array_stays", "k", std::nullopt, "[1,2]", R"([{"id":"a"}])", "[1,2]"},
        SyncCase{"lists_merge_with_base", "k", std::string(R"([{"id":"a","v":1}])"), R"([{"id":"a","v":1},{"id":"b"}])",
                 R"([{"id":"a","v":2}])", R"([{"id":"a","v":2},{"id":"b"}])"},
        SyncCase{"base_not_a_list_counts_as_none", "k", std::string("{}"), R"([{"id":"a"}])", R"([{"id":"b"}])",
                 R"([{"id":"a"},{"id":"b"}])"},
        SyncCase{"seq_takes_larger", "kavlo_invoice_seq", std::nullopt, "12.0", "15.0", "15.0"},
        SyncCase{"seq_whole_numbers", "kavlo_quote_seq", std::nullopt, " 9 ", "7", "9"},
        SyncCase{"seq_equal_keeps_local_form", "kavlo_invoice_seq", std::nullopt, "12", "12.0", "12"},
        SyncCase{"seq_signed_whole_number", "kavlo_invoice_seq", std::nullopt, "+9", "7", "9"},
        SyncCase{"seq_too_long_for_an_integer", "kavlo_invoice_seq", std::nullopt, "5", "123456789012345678901234",
                 "1.2345678901234569e+23"},
        SyncCase{"other_key_keeps_local", "kavlo_total", std::nullopt, "12.0", "15.0", "12.0"},
        SyncCase{"numbers_raised_both_sides", "kavlo_doc_counters", std::string(R"({"SI":3,"P":1})"),
                 R"({"SI":5,"P":1})", R"({"SI":7,"P":1})", R"({"SI":7,"P":1})"},
        SyncCase{"text_set_both_sides", "k", std::string(R"({"t":"a"})"), R"({"t":"b"})", R"({"t":"c"})",
                 R"({"t":"b"})"},
        SyncCase{"removed_both_sides_kept_null", "k", std::string(R"({"t":"a","u":1})"), R"({"u":1})", R"({"u":2})",
                 R"({"t":null,"u":2})"},
        SyncCase{"removed_here_unchanged_there", "k", std::string(R"({"t":"a","u":1})"), R"({"u":1})",
                 R"({"t":"a","u":1})", R"({"u":1})"},
        SyncCase{"added_there", "k", std::nullopt, R"({"a":1})", R"({"b":2})", R"({"a":1,"b":2})"},
        SyncCase{"undecodable_local", "k", std::nullopt, "{", R"({"a":1})", "{"},
        SyncCase{"list_against_object", "k", std::nullopt, R"([{"id":"a"}])", R"({"a":1})", R"([{"id":"a"}])"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Structural comparison must agree with comparing the encoded texts.
TEST(BlobMergeSameText, AgreesWithTheEncodedTexts) {
    const char* values[] = {
        "5", "5.0", "-0.0", "0.0", "0", "-1", "18446744073709551615", "1e300", "\"5\"", "null", "true", "false",
        "[]", "{}", "[1,2]", "[2,1]", R"({"a":1,"b":2})", R"({"b":2,"a":1})", R"({"a":1})", R"({"a":1.0})",
        R"({"a":[{"x":null}]})", R"({"a":[{"x":false}]})", "\"\"",
    };
    for (const char* x : values) {
        for (const char* y : values) {
            const Json a = kavlo_test::parseJson(x);
            const Json b = kavlo_test::parseJson(y);
            EXPECT_EQ(BlobMerge::sameText(a, b), json::dump(a) == json::dump(b)) << x << " vs " << y;
        }
    }
    // A signed integer made in code and the unsigned one a parse gives print alike.
    EXPECT_TRUE(BlobMerge::sameText(Json(static_cast<qint64>(5)), kavlo_test::parseJson("5")));
    EXPECT_FALSE(BlobMerge::sameText(Json(static_cast<qint64>(-5)), kavlo_test::parseJson("5")));
}

// Whether a pulled text grew from ours (another device pulled ours, then wrote) or was made apart: it
// holds every member of ours, and every record of ours by its id, whatever it added or changed.
TEST(SyncMergeHoldsAll, ATextGrownFromOursHoldsAllOfIt) {
    const std::string ours = R"({"tracked":{"milk":true},"lots":[{"id":"L1","consumed":0}],"allocs":{}})";
    const struct {
        const char* text;
        bool holds;
    } cases[] = {
        {R"({"tracked":{"milk":true},"lots":[{"id":"L1","consumed":2}],"allocs":{"d2":[]}})", true},
        {R"({"tracked":{"milk":true,"tea":true},"lots":[{"id":"L2"},{"id":"L1"}],"allocs":{}})", true},
        {R"({"tracked":{"tea":true},"lots":[{"id":"L1"}],"allocs":{}})", false},      // a member of ours missing
        {R"({"tracked":{"milk":true},"lots":[{"id":"L9"}],"allocs":{}})", false},     // a record of ours missing
        {R"({"tracked":{"milk":true},"lots":{},"allocs":{}})", false},                // records turned into a map
        {R"([1,2])", false},
        {"not json", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SyncMerge::holdsAllOf(c.text, ours), c.holds) << c.text;
}

}  // namespace
