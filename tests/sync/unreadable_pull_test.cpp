// A pulled text that does not fit its key never replaces the local text: it is kept aside and
// the user is told. A stored text that cannot be read is kept aside too, the key emptied, and
// the next pull brings the server's copy back; a save made meanwhile is merged with it, never
// pushed over it.
#include "store/list_store.h"
#include "sync_fixture.h"
#include "utils/json_limits.h"

namespace kavlo_test {
namespace {

QByteArray pullReplyOf(const char* db, const char* key, const std::string& data) {
    Json blob = Json::object();
    blob["db_name"] = db;
    blob["key"] = key;
    blob["data"] = data;
    blob["updated_at"] = "2030-01-01T00:00:00.000";  // newer than anything local
    Json reply = Json::object();
    reply["success"] = true;
    reply["blobs"] = Json::array({blob});
    return QByteArray::fromStdString(reply.dump());
}

struct ShapeCase {
    const char* name;
    const char* key;
    std::string local;   // empty: the key holds nothing
    std::string pulled;
    bool applies;
    std::optional<std::string> stored = std::nullopt;  // what the key then holds; none: `pulled`
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class PulledShape : public SyncTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(PulledShape, ReplacesOnlyATextOfTheSameKind) {
    const ShapeCase& c = GetParam();
    std::vector<QString> told;
    a.store().addSetAsideListener([&told](const SetAsideText& t) { told.push_back(t.source + u':' + t.key); });
    const QString key = QString::fromLatin1(c.key);
    if (!c.local.empty()) {
        a.db().setStringFromServer(key, c.local, QStringLiteral("2024-03-05T14:00:00.000"));
        a.outbox().markSynced("kavlo", key, c.local);
    }
    scriptReply(200, pullReplyOf("kavlo", c.key, c.pulled), 1, QStringLiteral("/api/sync/pull"));
    ASSERT_TRUE(await(a.sync().pullAndMerge()).value_or(false));
    settle();

    const auto kept = a.db().lists().unreadable();
    if (c.applies) {
        EXPECT_EQ(textOn(a, key), c.stored ? c.stored : std::optional<std::string>(c.pulled));
        EXPECT_TRUE(kept.empty());
        EXPECT_TRUE(told.empty());
    } else {
        EXPECT_EQ(textOn(a, key), c.local.empty() ? std::nullopt : std::optional<std::string>(c.local));
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].text, c.pulled);
        EXPECT_EQ(kept[0].source, "pull");
        EXPECT_EQ(told, std::vector<QString>{QStringLiteral("pull:") + key});
        EXPECT_FALSE(isPending(a, key));  // nothing of the local book changed
    }
}

const std::string kList = R"([{"id":"a"}])";
// Integers beyond 64 bits: taken (the text as it came), never set aside.
const std::string kBigNumbers = R"([{"id":"b","ref":123456789012345678901234567890,"n":[-123456789012345678901234567890]}])";
const std::string kDeepList = "[" + std::string(json::kMaxNesting + 1, '[') + std::string(json::kMaxNesting + 2, ']');

INSTANTIATE_TEST_SUITE_P(
    Cases, PulledShape,
    ::testing::Values(ShapeCase{"list_gets_a_list", "kavlo_sales", kList, R"([{"id":"b"}])", true},
                      ShapeCase{"list_gets_text", "kavlo_sales", kList, "not json", false},
                      ShapeCase{"list_gets_an_object", "kavlo_sales", kList, R"({"id":"b"})", false},
                      ShapeCase{"list_gets_a_number", "kavlo_sales", kList, "5", false},
                      ShapeCase{"list_gets_null", "kavlo_sales", kList, "null", false},
                      ShapeCase{"list_gets_empty", "kavlo_sales", kList, "", false},
                      ShapeCase{"list_gets_a_broken_list", "kavlo_sales", kList, R"([{"id":"b"})", false},
                      ShapeCase{"list_gets_a_deep_list", "kavlo_sales", kList, kDeepList, false},
                      ShapeCase{"list_gets_numbers", "kavlo_sales", kList, "[1,2,3]", false},
                      ShapeCase{"list_gets_texts", "kavlo_sales", kList, R"(["a","b"])", false},
                      ShapeCase{"list_gets_records_and_a_number", "kavlo_sales", kList, R"([{"id":"b"},7])", false},
                      ShapeCase{"list_gets_an_empty_list", "kavlo_sales", kList, "[]", true},
                      ShapeCase{"list_gets_a_record_with_1e400", "kavlo_sales", kList, R"([{"id":"b","total":1e400}])", false},
                      ShapeCase{"list_gets_a_lone_surrogate", "kavlo_sales", kList, R"([{"id":"b","name":"\ud800"}])", false},
                      ShapeCase{"list_gets_a_30_digit_integer", "kavlo_sales", kList, kBigNumbers, true},
                      ShapeCase{"nothing_gets_a_30_digit_integer", "kavlo_sales", "", kBigNumbers, true},
                      ShapeCase{"list_gets_a_repeated_member", "kavlo_sales", kList, R"([{"id":"b","id":"c"}])", true},
                      ShapeCase{"map_gets_a_map", "kavlo_shopinfo", R"({"name":"A"})", R"({"name":"B"})", true},
                      ShapeCase{"map_gets_a_list", "kavlo_shopinfo", R"({"name":"A"})", kList, false},
                      ShapeCase{"number_gets_a_number", "kavlo_invoice_seq", "12.0", "13.0", true},
                      ShapeCase{"number_gets_a_whole_number", "kavlo_invoice_seq", "12.0", "13", true},
                      ShapeCase{"whole_number_gets_a_whole_number", "inst_stock_baseline_v2", "1", "1", true},
                      ShapeCase{"number_gets_a_quoted_number", "kavlo_invoice_seq", "12.0", R"("13")", false},
                      ShapeCase{"number_gets_1e400", "kavlo_invoice_seq", "12.0", "1e400", false},
                      ShapeCase{"number_gets_text", "kavlo_invoice_seq", "12.0", "abc", false},
                      ShapeCase{"nothing_gets_a_plain_text", "kavlo_shop_logo", "", "aGVsbG8=", true},
                      ShapeCase{"nothing_gets_a_list", "kavlo_sales", "", kList, true},
                      ShapeCase{"nothing_gets_records_and_a_number", "kavlo_sales", "", R"([{"id":"b"},7])", false},
                      ShapeCase{"nothing_gets_a_broken_object", "kavlo_sales", "", R"({"id":)", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A record holding an integer beyond 64 bits reads with the number as its digits, so no save or
// merge rounds it; pulled over a local change it is merged like any other row.
TEST_F(SyncTest, AnIntegerBeyond64BitsIsKeptAsItsDigits) {
    const QString key = QStringLiteral("kavlo_sales");
    ASSERT_TRUE(pull(a));
    a.sync().setPulledOnce(false);  // the local sale stays pending: the pulled list is merged
    addRecord(a, key, "mine");
    ASSERT_TRUE(isPending(a, key));
    a.sync().setPulledOnce(true);
    scriptReply(200, pullReplyOf("kavlo", "kavlo_sales", kBigNumbers), 1, QStringLiteral("/api/sync/pull"));
    ASSERT_TRUE(await(a.sync().pullAndMerge()).value_or(false));
    settle();
    EXPECT_TRUE(a.db().lists().unreadable().empty());
    EXPECT_EQ(idsOf(a, key), (std::set<std::string>{"mine", "b"}));

    RecordList list = a.db().loadList(key);
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        if (json::text(list.rows.view()[i], "id") != QStringLiteral("b")) continue;
        const Json& row = list.rows.view()[i];
        EXPECT_EQ(row["ref"], Json("123456789012345678901234567890"));
        EXPECT_EQ(row["n"], Json::array({"-123456789012345678901234567890"}));
        list.rows[i]["note"] = "seen";
    }
    a.db().saveList(key, list);
    settle();
    const std::string saved = textOn(a, key).value_or("");
    EXPECT_NE(saved.find(R"("ref":"123456789012345678901234567890")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"("-123456789012345678901234567890")"), std::string::npos) << saved;
}

TEST_F(SyncTest, ListsOfOtherThanRecordsNeverReplaceNorMergeIntoAJustPushedList) {
    // Just pushed: within the two minutes the pulled text is merged rather than taken whole.
    ASSERT_TRUE(pull(a));
    addRecord(a, QStringLiteral("kavlo_sales"), "s1");
    const auto mine = textOn(a, QStringLiteral("kavlo_sales"));
    ASSERT_FALSE(isPending(a, QStringLiteral("kavlo_sales")));
    std::vector<std::string> aside;
    for (const std::string bad : {"[1,2,3]", R"(["a","b"])", R"([{"id":"x"},7])"}) {
        SCOPED_TRACE(bad);
        scriptReply(200, pullReplyOf("kavlo", "kavlo_sales", bad), 1, QStringLiteral("/api/sync/pull"));
        ASSERT_TRUE(await(a.sync().pullAndMerge()).value_or(false));
        settle();
        EXPECT_EQ(textOn(a, QStringLiteral("kavlo_sales")), mine);
        aside.push_back(bad);
    }
    std::vector<std::string> kept;
    for (const auto& entry : a.db().lists().unreadable()) kept.push_back(entry.text);
    EXPECT_EQ(kept, aside);
    EXPECT_EQ(idsOf(a, QStringLiteral("kavlo_sales")), (std::set<std::string>{"s1"}));
}

TEST_F(SyncTest, AnUnreadableStoredListComesBackFromTheServerAndASaveMadeMeanwhileIsMerged) {
    const QString key = QStringLiteral("kavlo_sellers");
    for (const char* id : {"a", "b"}) {
        RecordList list = b.db().loadList(key);
        Json row = Json::object();
        row["id"] = id;
        list.rows.push_back(row);
        b.db().saveList(key, list);
        settle();
    }
    ASSERT_TRUE(pull(b));
    ASSERT_TRUE(pull(a));
    ASSERT_EQ(idsOf(a, key), (std::set<std::string>{"a", "b"}));

    // The stored text on A turns unreadable (a torn write, a bad copy).
    a.db().setStringFromServer(key, "[{\"id\":\"a\"},{", QStringLiteral("2024-03-05T14:07:59.000"));
    RecordList list = a.db().loadList(key);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(a.db().lists().unreadable().size(), 1u);

    // A sale of the shop goes on: a new row on the emptied book, pushed at once.
    Json row = Json::object();
    row["id"] = "c";
    list.rows.push_back(row);
    a.clock.advanceMs(1000);
    a.db().saveList(key, list);
    settle();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(pull(a));
        ASSERT_TRUE(pull(b));
    }
    const std::set<std::string> all{"a", "b", "c"};
    EXPECT_EQ(idsOf(a, key), all);
    EXPECT_EQ(idsOf(b, key), all);
    const auto server = json::parse(onServer(key).value_or(""));
    ASSERT_TRUE(server && server->is_array());
    EXPECT_EQ(server->size(), 3u);
    EXPECT_FALSE(a.prefs.getString(QString::fromLatin1(ServerSyncService::fullPullKey)));
}

}  // namespace
}  // namespace kavlo_test
