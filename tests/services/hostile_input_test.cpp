// Texts made to hurt: nested far too deep, endless digits, a byte-order mark. The store, the
// merge and the reply decoder refuse or read them like any other text instead of crashing.
#include "storage/blob_merge.h"
#include "net/http_client.h"
#include "storage/local_db.h"
#include "store/store_error.h"
#include "sync/sync_merge.h"
#include "store/list_store.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

using kavlo_test::parseJson;
using kavlo_test::StoreTest;

namespace {

// Far deeper than any stack takes when the value is copied, encoded or compared (a Windows main
// thread's 1 MB stack gives up below 50,000 levels; Linux's 8 MB ones below a million).
constexpr std::size_t kDeep = 1000000;

// A list of one record whose field "x" holds lists nested kDeep levels.
std::string deepList() {
    return R"([{"id":"a","x":)" + std::string(kDeep, '[') + std::string(kDeep, ']') + "}]";
}

std::string deepMap() {
    std::string text;
    for (std::size_t i = 0; i < kDeep; ++i) text += R"({"a":)";
    return text + "1" + std::string(kDeep, '}');
}

const std::string kBom = "\xEF\xBB\xBF";

class HostileStoreTest : public StoreTest {
protected:
    std::string stored(const QString& key) { return db().getString(key).value_or("<none>"); }
    std::vector<std::string> keptAside() { return kavlo_test::keptAsideTexts(db()); }
};

TEST_F(HostileStoreTest, ADeepStoredListIsKeptAsideAndTheBookWorksOn) {
    const std::string text = deepList();
    db().setString("kavlo_sales", text);
    RecordList list = db().loadList("kavlo_sales");
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.base().has_value());
    EXPECT_EQ(keptAside(), std::vector<std::string>{text});
    list.rows.push_back(parseJson(R"({"id":"new"})"));
    db().saveList("kavlo_sales", list);
    EXPECT_EQ(stored("kavlo_sales"), R"([{"id":"new"}])");
    EXPECT_EQ(keptAside(), std::vector<std::string>{text});
}

TEST_F(HostileStoreTest, ADeepTextWrittenFromTheServerMeanwhileIsKeptAsideAndTheSaveWritesTheList) {
    db().setString("kavlo_sales", R"([{"id":"a"}])");
    RecordList list = db().loadList("kavlo_sales");
    ASSERT_EQ(list.size(), 1u);
    const std::string deep = deepList();
    db().setStringFromServer("kavlo_sales", deep, QStringLiteral("2024-03-05T14:08:00.000Z"));
    list.rows.push_back(parseJson(R"({"id":"b"})"));
    db().saveListsAtomically({{"kavlo_sales", &list}});
    EXPECT_EQ(stored("kavlo_sales"), R"([{"id":"a"},{"id":"b"}])");
    EXPECT_EQ(keptAside(), std::vector<std::string>{deep});
}

TEST_F(HostileStoreTest, ADeepStoredMapIsKeptAsideAndReadsEmpty) {
    const std::string deep = deepMap();
    db().setString("kavlo_shopinfo", deep);
    const TextMap map = db().loadMap("kavlo_shopinfo");
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.base(), std::optional<std::string>("{}"));
    EXPECT_EQ(keptAside(), std::vector<std::string>{deep});
}

TEST_F(HostileStoreTest, AByteOrderMarkReadsTheSameInTheStoreAndInTheMerge) {
    const std::string remote = kBom + R"([{"id":"a","v":1}])";
    db().setString("kavlo_sales", remote);
    const RecordList list = db().loadList("kavlo_sales");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.encode(), R"([{"id":"a","v":1}])");
    // The merge reads the same rows: a local empty list takes them.
    EXPECT_EQ(SyncMerge::merge("kavlo_sales", std::nullopt, "[]", remote), list.encode());
    EXPECT_EQ(SyncMerge::merge("kavlo_shopinfo", std::string("{}"), R"({"a":"1"})", kBom + R"({"b":"2"})"),
              R"({"a":"1","b":"2"})");
}

struct HostileMergeCase {
    const char* name;
    const char* key;
    std::string local;
    std::string remote;
    std::string expected;
};

class HostileMerge : public ::testing::TestWithParam<HostileMergeCase> {};

TEST_P(HostileMerge, FallsBackToLocal) {
    const HostileMergeCase& c = GetParam();
    EXPECT_EQ(SyncMerge::merge(c.key, std::nullopt, c.local, c.remote), c.expected);
}

const std::string kDigits(kDeep, '9');

INSTANTIATE_TEST_SUITE_P(
    Texts, HostileMerge,
    ::testing::Values(
        HostileMergeCase{"deep_remote_list", "kavlo_sales", R"([{"id":"a"}])", deepList(), R"([{"id":"a"}])"},
        HostileMergeCase{"deep_local_list", "kavlo_sales", deepList(), R"([{"id":"a"}])", deepList()},
        HostileMergeCase{"deep_remote_map", "kavlo_shopinfo", R"({"a":1})", deepMap(), R"({"a":1})"},
        HostileMergeCase{"long_remote_digits", "kavlo_invoice_seq", "12", kDigits, "12"},
        HostileMergeCase{"long_local_digits", "kavlo_invoice_seq", kDigits, "12", kDigits},
        HostileMergeCase{"long_digits_with_a_point", "kavlo_invoice_seq", "12", "0." + kDigits, "12"}),
    [](const auto& info) { return std::string(info.param.name); });

// Values built by code have no parse to limit them: the comparison walks them without recursion.
TEST(HostileValues, SameTextComparesAValueOfAnyDepth) {
    const auto build = [](int depth, int bottom) {
        Json root = Json::array();
        Json* at = &root;
        for (int i = 0; i < depth; ++i) {
            at->push_back(Json::object());
            at = &(*at)[0];
            (*at)["k"] = Json::array();
            at = &(*at)["k"];
        }
        at->push_back(bottom);
        return root;
    };
    const Json a = build(200000, 1);
    const Json b = build(200000, 1);
    const Json c = build(200000, 2);
    EXPECT_TRUE(BlobMerge::sameText(a, b));
    EXPECT_FALSE(BlobMerge::sameText(a, c));
}

TEST(HostileReplies, ADeepReplyBodyIsNoObject) {
    HttpResponse response;
    response.status = 200;
    response.body = QByteArray::fromStdString(deepMap());
    EXPECT_FALSE(response.jsonObject());
    response.body = R"({"success":true,"blobs":[]})";
    EXPECT_TRUE(response.jsonObject());
}

}  // namespace
