// A pulled list whose records lost what their kind requires (a sale cut to its id, a customer
// without its balance) never replaces the records held here: the pulled text is kept aside as an
// unreadable one, the owner is told, and the local books stay. A server that stores whatever it is
// sent (the last-write stand-in) therefore cannot empty the owner's books through another device.
#include "sync_fixture.h"

#include <gtest/gtest.h>

namespace kavlo_test {
namespace emptied_records {

Json sale(const std::string& id, double total) {
    return Json{{"id", id},
                {"items", Json::array({Json{{"name", "Tea"}, {"qty", 1}, {"price", total}, {"total", total}}})},
                {"total", total},
                {"date", "2024-03-05T14:00:00.000"},
                {"paymentStatus", "paid"},
                {"paidAmount", total}};
}

std::string listText(const std::vector<Json>& rows) { return Json(rows).dump(); }

const std::vector<Json> kFourSales{sale("s1", 10), sale("s2", 20), sale("s3", 30), sale("s4", 40)};

// The sales with one of them changed by `edit`.
std::string salesWith(std::size_t at, const std::function<void(Json&)>& edit) {
    std::vector<Json> rows = kFourSales;
    edit(rows[at]);
    return listText(rows);
}

QByteArray pullReplyOf(const char* key, const std::string& data) {
    Json blob{{"db_name", "kavlo"}, {"key", key}, {"data", data}, {"updated_at", "2030-01-01T00:00:00.000"}};
    return QByteArray::fromStdString(Json{{"success", true}, {"blobs", Json::array({blob})}}.dump());
}

struct Case {
    const char* name;
    const char* key;
    std::string local;
    std::string pulled;
    bool keptAside;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PulledRecords : public SyncTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PulledRecords, AreTakenOnlyWhileTheyKeepWhatTheirKindRequires) {
    const Case& c = GetParam();
    const QString key = QString::fromLatin1(c.key);
    std::vector<QString> told;
    a.store().addSetAsideListener([&told](const SetAsideText& t) { told.push_back(t.source + u':' + t.key); });
    a.db().setStringFromServer(key, c.local, QStringLiteral("2024-03-05T14:00:00.000"));
    a.outbox().markSynced("kavlo", key, c.local);
    const std::optional<std::string> before = textOn(a, key);

    scriptReply(200, pullReplyOf(c.key, c.pulled), 1, QStringLiteral("/api/sync/pull"));
    ASSERT_TRUE(await(a.sync().pullAndMerge()).value_or(false));
    settle();

    const auto kept = a.db().lists().unreadable();
    if (c.keptAside) {
        EXPECT_EQ(textOn(a, key), before);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].text, c.pulled);
        EXPECT_EQ(told, std::vector<QString>{QStringLiteral("pull:") + key});
        EXPECT_FALSE(isPending(a, key));
    } else {
        EXPECT_TRUE(kept.empty());
        EXPECT_TRUE(told.empty());
        EXPECT_EQ(json::parse(textOn(a, key).value_or("")), json::parse(c.pulled));
    }
}

const std::string kCustomers =
    R"([{"id":"c1","name":"Omar","phone":"","balance":500,"transactions":[{"amount":500,"invoiceId":"s1"}]}])";

INSTANTIATE_TEST_SUITE_P(
    Cases, PulledRecords,
    ::testing::Values(
        Case{"every_sale_cut_to_its_id", "kavlo_sales", listText(kFourSales),
             R"([{"id":"s1"},{"id":"s2"},{"id":"s3"},{"id":"s4"}])", true},
        Case{"a_sale_without_its_lines", "kavlo_sales", listText(kFourSales), salesWith(2, [](Json& s) { s.erase("items"); }), true},
        Case{"a_sale_whose_total_is_null", "kavlo_sales", listText(kFourSales), salesWith(0, [](Json& s) { s["total"] = nullptr; }), true},
        Case{"a_sale_whose_lines_are_a_text", "kavlo_sales", listText(kFourSales), salesWith(3, [](Json& s) { s["items"] = "none"; }), true},
        Case{"a_customer_without_its_balance", "kavlo_customers", kCustomers,
             R"([{"id":"c1","name":"Omar","phone":"","transactions":[{"amount":500,"invoiceId":"s1"}]}])", true},
        Case{"an_expense_cut_to_its_id", "kavlo_expenses", R"([{"id":"e1","amount":5,"title":"Rent"}])", R"([{"id":"e1"}])", true},
        Case{"a_sales_total_changed", "kavlo_sales", listText(kFourSales), salesWith(1, [](Json& s) { s["total"] = 25; }), false},
        Case{"a_new_sale_cut_to_its_id", "kavlo_sales", listText(kFourSales),
             listText({sale("s1", 10), sale("s2", 20), sale("s3", 30), sale("s4", 40), Json{{"id", "s5"}}}), false},
        Case{"the_sales_in_another_order", "kavlo_sales", listText(kFourSales),
             listText({sale("s4", 40), sale("s3", 30), sale("s2", 20), sale("s1", 10)}), false},
        Case{"a_sale_that_never_had_its_lines", "kavlo_sales", R"([{"id":"s1","total":10}])", R"([{"id":"s1","total":12}])",
             false},
        Case{"a_customer_whose_debt_is_paid", "kavlo_customers", kCustomers,
             R"([{"id":"c1","name":"Omar","phone":"","balance":0,"transactions":[{"amount":500,"invoiceId":"s1"},{"amount":-500}]}])",
             false}),
    [](const auto& info) { return std::string(info.param.name); });

// The owner's device and a device that empties the sales, against a server that stores whatever it
// is sent: the owner's sales stay, the emptied text is kept aside once and the owner told once, and
// the owner's next sale puts its whole books back on the server.
class LastWriteServer : public SyncTest {
public:
    standin::SyncOptions serverOptions() const override { return standin::SyncOptions{.lastWriteWins = true}; }
};

TEST_F(LastWriteServer, AnEmptiedSalesListNeverEmptiesTheOwnersBooks) {
    const QString key = QStringLiteral("kavlo_sales");
    ASSERT_TRUE(pull(a));
    for (const Json& s : kFourSales) appendRow(a, key, s);
    settle();
    ASSERT_TRUE(pull(b));
    ASSERT_EQ(idsOf(b, key), (std::set<std::string>{"s1", "s2", "s3", "s4"}));
    std::vector<QString> told;
    a.store().addSetAsideListener([&told](const SetAsideText& t) { told.push_back(t.source + u':' + t.key); });

    // B cuts every sale to its id through its own store (its bookkeeping says it saw A's sales).
    b.clock.advanceMs(1000);
    RecordList emptied = b.db().loadList(key);
    for (std::size_t i = 0; i < emptied.rows.size(); ++i) emptied.rows[i] = Json{{"id", json::text(emptied.rows.view()[i], "id").toStdString()}};
    b.db().saveList(key, emptied);
    settle();
    const auto onServerNow = json::parse(onServer(key).value_or(""));
    ASSERT_TRUE(onServerNow && onServerNow->is_array());
    for (const Json& s : *onServerNow) ASSERT_FALSE(s.contains("items")) << s.dump();

    ASSERT_TRUE(pull(a));
    const std::vector<Json> sales = a.db().loadList(key).rows.view();
    ASSERT_EQ(sales.size(), 4u);
    for (const Json& s : sales) {
        EXPECT_TRUE(s.contains("items")) << s.dump();
        EXPECT_TRUE(s.contains("total")) << s.dump();
    }
    EXPECT_EQ(a.db().lists().unreadable().size(), 1u);
    EXPECT_EQ(told, std::vector<QString>{QStringLiteral("pull:") + key});

    // The owner's next sale carries its whole books to the server.
    appendRow(a, key, sale("s5", 50));
    settle();
    const auto server = json::parse(onServer(key).value_or(""));
    ASSERT_TRUE(server && server->is_array());
    EXPECT_EQ(server->size(), 5u);
    for (const Json& s : *server) EXPECT_TRUE(s.contains("items")) << s.dump();
}

}  // namespace emptied_records
}  // namespace kavlo_test
