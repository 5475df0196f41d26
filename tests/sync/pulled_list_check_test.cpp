// A pulled text's check against what its key holds answers the same whether a list is split on its
// own or against the stored rows it likely holds, and the split it hands to the store's merge is
// exactly the store's own split of the text.
#include "storage/text_shape.h"
#include "store/row_text.h"
#include "store/store_error.h"
#include "utils/json_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::string nested(int levels) {
    std::string inner = "1";
    for (int i = 0; i < levels; ++i) inner = "[" + inner + "]";
    return inner;
}

// A record whose "deep" member opens `levels` lists (the row itself is one level more).
std::string deepRow(const std::string& id, int levels) { return "{\"id\":\"" + id + "\",\"deep\":" + nested(levels) + "}"; }

std::vector<std::string> texts(const store::ScannedRows& rows) { return {rows.rows.begin(), rows.rows.end()}; }

TEST(PulledListCheck, SplitAgainstTheStoredRowsAnswersAsTheTextAlone) {
    // The stored rows: canonical records, some sharing their first 48 bytes.
    std::vector<std::string> stored;
    for (int i = 0; i < 60; ++i)
        stored.push_back(json::dump(Json{{"id", "sale-" + std::to_string(i)}, {"note", "la même \"vente\" 😀"}, {"qty", i}}));
    const std::string sharedStart = "{\"id\":\"shared-start-padding-padding-padding-padding\",\"n\":";
    stored.push_back(sharedStart + "1}");
    stored.push_back(sharedStart + "2}");
    const std::vector<std::string_view> like(stored.begin(), stored.end());
    const auto join = [](const std::vector<std::string>& rows) {
        std::string out = "[";
        for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? "," : "") + rows[i];
        return out + "]";
    };
    const std::string all = join(stored);
    std::vector<std::string> added = stored;
    added.insert(added.begin(), {R"({"id":"new-1","qty":1})", R"({"id":"new-2","qty":2})"});
    std::vector<std::string> moved = stored;
    std::swap(moved[3], moved[40]);
    std::vector<std::string> removed(stored.begin() + 10, stored.end());
    std::vector<std::string> swappedShared = stored;
    std::swap(swappedShared[60], swappedShared[61]);
    std::vector<std::string> changed = stored;
    changed[5] = R"({"id":"sale-5","note":"changed","qty":5})";
    std::vector<std::string> spaced = stored;
    spaced[7] = R"({ "id" : "sale-7", "qty" : 7 })";  // not canonical: repaired by the store
    std::vector<std::string> deepAt = stored;
    deepAt[9] = deepRow("sale-9", 254);  // the list reaches 256 levels: the limit
    std::vector<std::string> tooDeep = stored;
    tooDeep[9] = deepRow("sale-9", 255);  // 257 levels
    std::vector<std::string> tooDeepSpaced = stored;
    tooDeepSpaced[9] = "{ \"id\" : \"sale-9\", \"deep\" : " + nested(255) + " }";
    std::vector<std::string> badUtf8 = stored;
    badUtf8[11] = "{\"id\":\"sale-11\",\"note\":\"caf\xe9\"}";
    std::vector<std::string> duplicate = stored;
    duplicate[12] = R"({"id":"sale-12","id":"again"})";
    std::vector<std::string> numberItem = stored;
    numberItem[13] = "42";
    std::vector<std::string> truncatedRow = stored;
    truncatedRow.back() = stored.back().substr(0, stored.back().size() - 1);

    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> local;  // the stored text's start
    };
    const std::string records = "[{\"id\":\"x\"}]";
    const Case cases[] = {
        {"the stored rows", all, records},
        {"rows added first", join(added), records},
        {"a row moved", join(moved), records},
        {"rows removed", join(removed), records},
        {"rows sharing their start swapped", join(swappedShared), records},
        {"a row changed", join(changed), records},
        {"a row not canonical", join(spaced), records},
        {"nested to the limit", join(deepAt), records},
        {"nested past the limit", join(tooDeep), records},
        {"nested past the limit, not canonical", join(tooDeepSpaced), records},
        {"invalid UTF-8 in a row", join(badUtf8), records},
        {"a repeated member", join(duplicate), records},
        {"a number among the records", join(numberItem), records},
        {"a row cut short", join(truncatedRow), records},
        {"the list not closed", all.substr(0, all.size() - 1), records},
        {"text after the list", all + "x", records},
        {"spaces and a byte-order mark", "\xEF\xBB\xBF [ " + stored[0] + " ,\n" + stored[1] + " ] ", records},
        {"an empty list", "[]", records},
        {"an empty list where nothing is stored", " [ ] ", std::nullopt},
        {"a list of numbers where records are stored", "[1,2,3]", records},
        {"a list of numbers where nothing is stored", "[1,2,3]", std::nullopt},
        {"a list where a map is stored", all, "{\"a\":\"b\"}"},
        {"a map", "{\"a\":\"b\"}", records},
        {"no JSON", "[oops", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string_view> local = c.local ? std::optional<std::string_view>(*c.local) : std::nullopt;
        const bool alone = text_shape::fits(c.text, local);
        for (const std::vector<std::string_view>* withLike : {static_cast<const std::vector<std::string_view>*>(nullptr), &like}) {
            std::optional<store::ScannedRows> rows;
            EXPECT_EQ(text_shape::fits(c.text, local, withLike, &rows), alone) << (withLike ? "against the stored rows" : "alone");
            if (!rows) continue;
            // Handed over only for a text that fits, and then the store's own split of it.
            EXPECT_TRUE(alone);
            store::ScannedRows own;
            ASSERT_NO_THROW(own = store::scanRows(c.text, "k"));
            EXPECT_EQ(texts(*rows), texts(own));
        }
    }
    // What each case answers (so the table cannot pass by refusing or taking everything).
    const auto fitsAlone = [](const std::string& text) { return text_shape::fits(text, std::string_view("[{")); };
    EXPECT_TRUE(fitsAlone(join(added)));
    EXPECT_TRUE(fitsAlone(join(spaced)));
    EXPECT_TRUE(fitsAlone(join(deepAt)));
    EXPECT_FALSE(fitsAlone(join(tooDeep)));
    EXPECT_FALSE(fitsAlone(join(tooDeepSpaced)));
    EXPECT_FALSE(fitsAlone(join(badUtf8)));
    EXPECT_FALSE(fitsAlone(join(numberItem)));
    EXPECT_FALSE(fitsAlone(all + "x"));
}

// A list of records where the split goes to the merge is handed over whole, and a split is never
// handed over for a text that does not fit or is not read as records.
TEST(PulledListCheck, TheSplitIsHandedOverOnlyForAFittingListOfRecords) {
    const std::vector<std::string> stored = {R"({"id":"a"})", R"({"id":"b"})"};
    const std::vector<std::string_view> like(stored.begin(), stored.end());
    std::optional<store::ScannedRows> rows;
    ASSERT_TRUE(text_shape::fits(R"([{"id":"new"},{"id":"a"},{"id":"b"}])", std::string_view("[{"), &like, &rows));
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(texts(*rows), (std::vector<std::string>{R"({"id":"new"})", R"({"id":"a"})", R"({"id":"b"})"}));

    rows.reset();
    EXPECT_FALSE(text_shape::fits(R"({"id":"a"})", std::string_view("[{"), &like, &rows));
    EXPECT_FALSE(rows.has_value());
    // A list the scanner refuses but the full parse takes (a number beyond a double) is no split.
    EXPECT_TRUE(text_shape::fits("[1e999]", std::nullopt) == text_shape::fits("[1e999]", std::nullopt, &like, &rows));
    EXPECT_FALSE(rows.has_value());
}

}  // namespace
