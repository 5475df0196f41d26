// What a staff device may store over the server's copy of a list: what its cash desk writes (new
// sales, returns, cash sessions, customers, moves and empty lots; a product's "sold", a lot's
// "consumed", a customer's balance by its entries, the closing of an open session) and nothing
// else. Each case names the list, the server's text, the pushed text and the refusal (or none).
#include "standin_staff_rules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace staff_rules {

using Json = nlohmann::ordered_json;

// The owner's device and the seller's device write their rows under these replica tags.
const std::string kOwnerTag = "aaaa0001";
// The tag marks versions inside the records, while the device id below names who is pushing. The
// claims map ties one to the other.
const std::string kSellerTag = "bbbb0002";
const std::string kSeller = "device-S";

// The cases fill this by position, so a new field belongs at the end. The database comes last so
// that most cases can leave it to its default.
struct Case {
    const char* name;
    const char* key;
    std::optional<std::string> held;  // none: the server holds nothing
    std::string pushed;
    const char* refusal;  // nullptr: stored
    const char* db = "kavlo";
};

// GoogleTest finds this through the namespace of Case, so it must stay beside it. Without it a
// failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Turns a null refusal into an empty string, so that callers compare texts and not pointers. By
// default the seller's tag already belongs to the seller's device, which keeps claims out of the
// cases that are about something else.
std::string verdictOf(const Case& c, const standin::ReplicaClaims& claims = {{kSellerTag, kSeller}}) {
    // Keeps "the server holds nothing" apart from an empty text. The view points into the case's
    // own string, which outlives the call.
    const auto held = c.held ? std::optional<std::string_view>(*c.held) : std::nullopt;
    const standin::StaffVerdict v = standin::staffTextVerdict(c.db, c.key, c.pushed, held, claims, kSeller);
    return v.refusal ? v.refusal : "";
}

// ---- Records as the books store them ---------------------------------------------------------------

std::string sync(const std::string& k, int owner, int seller = 0, const std::string& more = "") {
    // Gives one member, without the record's braces: sync("k1", 3) yields
    // "_sync":{"v":{"aaaa0001":3},"k":"k1"}.
    std::string v = "{\"" + kOwnerTag + "\":" + std::to_string(owner);
    // A seller version of 0 leaves the tag out altogether, as in a row the seller's device has
    // never changed.
    if (seller) v += ",\"" + kSellerTag + "\":" + std::to_string(seller);
    // The extra text lands between the versions and the key, so it has to begin with its own
    // comma.
    return "\"_sync\":{\"v\":" + v + "}" + more + ",\"k\":\"" + k + "\"}";
}

// These strings are built at start-up in the order they stand, and sync() reads the tags, so the
// tags must stay defined above.
const std::string kSale = R"({"id":"s1","items":[{"name":"Tea","qty":2,"price":10,"total":20}],"total":20,)"
                          R"("date":"2024-03-05T14:00:00.000","paymentStatus":"paid","paidAmount":20,)" + sync("k1", 3) + "}";
const std::string kSale2 = R"({"id":"s2","items":[{"name":"Oil","qty":1,"price":5,"total":5}],"total":5,)"
                           R"("date":"2024-03-05T14:01:00.000","paymentStatus":"paid","paidAmount":5,)" + sync("k2", 4) + "}";
// Carries the seller's tag alone, at version 1: a row made on the seller's device that the owner's
// has not touched.
const std::string kNewSale = R"({"id":"s3","items":[{"name":"Tea","qty":1,"price":10,"total":10}],"total":10,)"
                             R"("date":"2024-03-05T15:00:00.000","paymentStatus":"paid","paidAmount":10,)"
                             R"("_sync":{"v":{")" + kSellerTag + R"(":1},"k":"k3"}})";

// Joins rows as they are, without parsing them; no rows at all gives "[]". The comma goes in once
// the text is longer than its opening bracket.
std::string list(std::initializer_list<std::string> rows) {
    std::string out = "[";
    for (const std::string& row : rows) out += (out.size() > 1 ? "," : "") + row;
    return out + "]";
}

// With seller version 0 this is the owner's row. Otherwise the row also carries the seller's
// version and a counter of its sold units: product(20, 3, 1) has "v":{"aaaa0001":2,"bbbb0002":1}
// and "c":{"sold":{"bbbb0002":3}}. The counter follows the sold figure, so the bookkeeping agrees
// with the field. The price is pasted in as JSON text.
std::string product(int quantity, int sold, int sellerVersion, const char* price = "10") {
    return std::string(R"({"id":"p1","name":"Tea","quantity":)") + std::to_string(quantity) + R"(,"sold":)" +
           std::to_string(sold) + R"(,"sellPrice":)" + price + "," +
           sync("kp", 2, sellerVersion, sellerVersion ? R"(,"c":{"sold":{")" + kSellerTag + R"(":)" + std::to_string(sold) + "}}" : "") +
           "}";
}

// A customer owing 500 by two sales' entries.
const std::string kEntry1 = R"({"amount":300,"note":"inv 1","date":"2024-03-01","invoiceId":"s8","_d":"aaaa0001:5"})";
// With the entry above, 300 + 200 = 500, the balance most customer cases start from.
const std::string kEntry2 = R"({"amount":200,"note":"inv 2","date":"2024-03-02","invoiceId":"s9","_d":"aaaa0001:6"})";
// A negative entry: with the two above, the balance is 500 - 20 = 480.
const std::string kCredit = R"({"kind":"seller_return_credit","returnId":"r1","srcInvoiceId":"s8","amount":-20,"note":"x","date":"2024-03-03"})";
// Balance and entries are given separately and not checked against each other, so that a case can
// make them disagree. The default bookkeeping is the owner's alone; a pushed row passes sync("kc",
// 6, 1) to show the seller's change.
std::string customer(const std::string& balance, const std::string& entries, const char* phone = "",
                     const std::string& bookkeeping = sync("kc", 6)) {
    return std::string(R"({"id":"c1","name":"Omar","phone":")") + phone + R"(","balance":)" + balance +
           R"(,"transactions":[)" + entries + "]," + bookkeeping + "}";
}

const std::string kLot = R"({"id":"B1","lot":"L1","item":"Tea","qty":20,"consumed":0,"cost":4,)" + sync("kl", 2) + "}";
// The lot above as the seller's device would send it, with its own version added. The quantity can
// be set as well, so that a case can try to slip in units.
std::string lotConsumed(int consumed, const char* qty = "20") {
    return std::string(R"({"id":"B1","lot":"L1","item":"Tea","qty":)") + qty + R"(,"consumed":)" + std::to_string(consumed) +
           R"(,"cost":4,)" + sync("kl", 2, 1) + "}";
}

// A move of the log; `seller`: one the seller's desk made.
std::string moveRow(int n, bool seller = false) {
    // Moves differ only in their number, which also makes their key ("m1", "m2"), and in whose tag
    // they carry. Everything else is the same, so the key and the number are what tells two moves
    // apart.
    return R"({"ts":"2024-03-05T14:00:00.000","name":"Tea","type":"sale","delta":-1,"n":)" + std::to_string(n) +
           R"(,"_sync":{"v":{")" + (seller ? kSellerTag : kOwnerTag) + R"(":1},"k":"m)" + std::to_string(n) + R"("}})";
}

// Open because it has no closing time, and its totals are still 0.
const std::string kOpenSession = R"({"id":"9","sellerId":"u1","sellerName":"Awa","openedAt":"2024-03-05T08:00:00.000",)"
                                 R"("openingFloat":12.5,"cashTotal":0,"cardTotal":0,"debtTotal":0,"note":"",)" + sync("ks", 0 + 1) + "}";
// The same session after closing: a closing time is added, the cash total goes from 0 to 40 and
// the debt total from 0 to 30. The opening float stays at 12.5, and the seller's version appears
// beside the owner's unchanged 1.
const std::string kClosedSession = R"({"id":"9","sellerId":"u1","sellerName":"Awa","openedAt":"2024-03-05T08:00:00.000",)"
                                   R"("openingFloat":12.5,"closedAt":"2024-03-05T18:00:00.000","cashTotal":40,"cardTotal":0,)"
                                   R"("debtTotal":30,"note":"",)" + sync("ks", 1, 2) + "}";
// Starts from the session already closed. The value is JSON text, so "0" becomes the number 0 and
// not a string.
std::string sessionEdited(const char* field, const char* value) {
    Json row = Json::parse(kClosedSession);
    row[field] = Json::parse(value);
    // One above the 2 of the closed session, so the row counts as newer and a refusal has to come
    // from the edited field.
    row["_sync"]["v"][kSellerTag] = 3;
    return row.dump();
}

// Names the first sale by its id and carries the same owner's version, 3, as that sale does.
const std::string kTombstone = R"({"key":"id:s1","v":{"aaaa0001":3},"date":"2024-03-05T14:07:09.120"})";

// The seller's device's text of a record: the server's with `edit` applied and the seller's version raised.
std::string edited(const std::string& row, const std::function<void(Json&)>& edit, int sellerVersion = 1) {
    // The edit runs before the version is set, so it may change other bookkeeping, such as the key
    // or the counters, and still leave a row that looks freshly raised by the seller. A version of
    // 0 is for building the server's side of a case.
    Json record = Json::parse(row);
    edit(record);
    // Asking for a missing member with brackets would create it, so a row without bookkeeping is
    // left as it is.
    if (record.contains("_sync")) record["_sync"]["v"][kSellerTag] = sellerVersion;
    return record.dump();
}

class StaffRules : public ::testing::TestWithParam<Case> {};

// One body for all the suites below, each of which feeds it the cases of one kind of list.
TEST_P(StaffRules, StoreOnlyWhatTheCashDeskWrites) {
    const Case& c = GetParam();
    EXPECT_EQ(verdictOf(c), c.refusal ? std::string(c.refusal) : std::string());
}

// A sale is fixed once the server holds it: a field changed or left out is refused, and so is a
// missing or repeated row. The exception is a document number, which may be given to a sale that
// has none but not changed afterwards: "SI-000001" is taken, and turning it into "SI-000009" is
// not.
INSTANTIATE_TEST_SUITE_P(
    Sales, StaffRules,
    ::testing::Values(
        Case{"a_new_sale", "kavlo_sales", list({kSale, kSale2}), list({kNewSale, kSale, kSale2}), nullptr},
        Case{"a_first_sale", "kavlo_sales", std::nullopt, list({kNewSale}), nullptr},
        Case{"the_same_sales", "kavlo_sales", list({kSale, kSale2}), list({kSale, kSale2}), nullptr},
        Case{"a_sale_cut_to_its_id", "kavlo_sales", list({kSale, kSale2}), list({R"({"id":"s1"})", kSale2}), "changes_field"},
        Case{"every_sale_cut_to_its_id", "kavlo_sales", list({kSale, kSale2}), list({R"({"id":"s1"})", R"({"id":"s2"})"}),
             "changes_field"},
        Case{"a_total_zeroed", "kavlo_sales", list({kSale}), list({edited(kSale, [](Json& r) { r["total"] = 0; })}),
             "changes_field"},
        Case{"a_sales_lines_rewritten", "kavlo_sales", list({kSale}),
             list({edited(kSale, [](Json& r) { r["items"][0]["qty"] = 1; })}), "changes_field"},
        Case{"a_sale_dropped", "kavlo_sales", list({kSale, kSale2}), list({kSale2}), "drops_rows"},
        Case{"every_sale_dropped", "kavlo_sales", list({kSale, kSale2}), "[]", "drops_rows"},
        Case{"a_sale_sent_twice", "kavlo_sales", list({kSale}), list({kSale, kSale}), "repeats"},
        Case{"a_number_given_to_an_unnumbered_sale", "kavlo_sales", list({kSale}),
             list({edited(kSale, [](Json& r) { r["docNo"] = "SI-000001"; })}), nullptr},
        Case{"a_number_changed", "kavlo_sales", list({edited(kSale, [](Json& r) { r["docNo"] = "SI-000001"; }, 0)}),
             list({edited(kSale, [](Json& r) { r["docNo"] = "SI-000009"; })}), "changes_field"},
        Case{"not_a_list", "kavlo_sales", list({kSale}), R"({"id":"s1"})", "not_a_list"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the sold figure may move, and in both directions: 0 to 3 by sales, 3 to 1 by a return. A
// quantity going from 20 to 90 or a price from 10 to 1 is refused even though the seller's version
// is raised properly. Staff can neither add a product nor drop one.
INSTANTIATE_TEST_SUITE_P(
    Products, StaffRules,
    ::testing::Values(
        Case{"sold_raised", "kavlo_inventory", list({product(20, 0, 0)}), list({product(20, 3, 1)}), nullptr},
        Case{"sold_lowered_by_a_return", "kavlo_inventory", list({product(20, 3, 1)}), list({product(20, 1, 2)}), nullptr},
        Case{"quantity_raised", "kavlo_inventory", list({product(20, 0, 0)}), list({product(90, 0, 1)}), "changes_field"},
        Case{"price_changed", "kavlo_inventory", list({product(20, 0, 0)}), list({product(20, 0, 1, "1")}), "changes_field"},
        Case{"a_product_cut_to_its_id", "kavlo_inventory", list({product(20, 0, 0)}), list({R"({"id":"p1"})"}),
             "changes_field"},
        Case{"a_new_product", "kavlo_inventory", list({product(20, 0, 0)}),
             list({product(20, 0, 0), R"({"id":"p2","name":"Oil","quantity":5,"sold":0})"}), "adds_rows"},
        Case{"a_product_dropped", "kavlo_inventory", list({product(20, 0, 0)}), "[]", "drops_rows"}),
    [](const auto& info) { return std::string(info.param.name); });

// The balance may move only with the entries, and held entries must stay. Removing the 200 is
// refused even though the balance follows to 300, and so is rewriting it to 100 with a balance of
// 400. Return credits are the exception: one rebuilt from -20 to -30 takes the balance from 480 to
// 470 and is accepted. A phone or an id may be filled in where there was none, but a phone already
// held may not be changed.
INSTANTIATE_TEST_SUITE_P(
    Customers, StaffRules,
    ::testing::Values(
        Case{"a_new_customer_owing_its_entries", "kavlo_customers", list({customer("500", kEntry1 + "," + kEntry2)}),
             list({customer("500", kEntry1 + "," + kEntry2),
                   R"({"id":"c2","name":"Awa","phone":"","balance":30,"transactions":[{"amount":30,"invoiceId":"s3"}],)"
                   R"("_sync":{"v":{")" + kSellerTag + R"(":1},"k":"kn"}})"}),
             nullptr},
        Case{"a_new_customer_owing_more_than_its_entries", "kavlo_customers", std::nullopt,
             list({R"({"id":"c2","name":"Awa","balance":500,"transactions":[]})"}), "moves_balance"},
        Case{"a_sale_on_credit", "kavlo_customers", list({customer("500", kEntry1 + "," + kEntry2)}),
             list({edited(customer("500", kEntry1 + "," + kEntry2), [](Json& r) {
                 // The new entry is marked with the seller's own tag, and the balance rises by
                 // exactly its amount: 500 + 30 = 530.
                 r["transactions"].push_back(Json{{"amount", 30}, {"invoiceId", "s3"}, {"_d", kSellerTag + ":1"}});
                 r["balance"] = 530;
             })}),
             nullptr},
        Case{"a_debt_of_500_zeroed_and_its_entries_removed", "kavlo_customers",
             list({customer("500", kEntry1 + "," + kEntry2)}), list({customer("0", "", "", sync("kc", 6, 1))}),
             "removes_entries"},
        Case{"a_debt_zeroed_its_entries_kept", "kavlo_customers", list({customer("500", kEntry1 + "," + kEntry2)}),
             list({customer("0", kEntry1 + "," + kEntry2, "", sync("kc", 6, 1))}), "moves_balance"},
        Case{"an_entry_removed_with_its_amount", "kavlo_customers", list({customer("500", kEntry1 + "," + kEntry2)}),
             list({customer("300", kEntry1, "", sync("kc", 6, 1))}), "removes_entries"},
        Case{"an_entry_rewritten", "kavlo_customers", list({customer("500", kEntry1 + "," + kEntry2)}),
             list({customer("400", kEntry1 + "," + R"({"amount":100,"note":"inv 2","date":"2024-03-02","invoiceId":"s9"})",
                            "", sync("kc", 6, 1))}),
             "removes_entries"},
        Case{"the_return_credits_rebuilt", "kavlo_customers", list({customer("480", kEntry1 + "," + kEntry2 + "," + kCredit)}),
             list({customer("470",
                            kEntry1 + "," + kEntry2 + "," +
                                R"({"kind":"seller_return_credit","returnId":"r1","srcInvoiceId":"s8","amount":-30,"note":"x","date":"2024-03-03"})",
                            "", sync("kc", 6, 1))}),
             nullptr},
        Case{"a_phone_given_where_none", "kavlo_customers", list({customer("500", kEntry1 + "," + kEntry2)}),
             list({customer("500", kEntry1 + "," + kEntry2, "2222", sync("kc", 6, 1))}), nullptr},
        Case{"a_phone_changed", "kavlo_customers", list({customer("500", kEntry1 + "," + kEntry2, "1111")}),
             list({customer("500", kEntry1 + "," + kEntry2, "2222", sync("kc", 6, 1))}), "changes_field"},
        Case{"a_name_changed", "kavlo_customers", list({customer("500", kEntry1 + "," + kEntry2)}),
             list({edited(customer("500", kEntry1 + "," + kEntry2), [](Json& r) { r["name"] = "Sidi"; })}), "changes_field"},
        Case{"an_id_given_to_a_customer_without_one", "kavlo_customers",
             list({R"({"name":"Omar","balance":0,"transactions":[],)" + sync("kc", 6) + "}"}),
             list({R"({"name":"Omar","balance":30,"transactions":[{"amount":30,"invoiceId":"s3"}],)" + sync("kc", 6, 1) +
                   R"(,"id":"c9"})"}),
             nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Staff may use stock up but not create it. Consumed may go from 0 to 3, while a quantity raised
// from 20 to 90 is refused. A new lot is taken with quantity 0, even with 2 already consumed, but
// not with 50 units. The move log here is far below its cap, so dropping even its oldest move is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Stock, StaffRules,
    ::testing::Values(
        Case{"a_lot_consumed", "kavlo_stock_batches", list({kLot}), list({lotConsumed(3)}), nullptr},
        Case{"a_lot_given_units", "kavlo_stock_batches", list({kLot}), list({lotConsumed(0, "90")}), "changes_field"},
        Case{"a_new_empty_lot", "kavlo_stock_batches", list({kLot}),
             list({kLot, R"({"id":"B2","lot":"L2","item":"Oil","qty":0,"consumed":2,"cost":3})"}), nullptr},
        Case{"a_new_lot_with_units", "kavlo_stock_batches", list({kLot}),
             list({kLot, R"({"id":"B2","lot":"L2","item":"Oil","qty":50,"consumed":0,"cost":3})"}), "adds_stock"},
        Case{"a_new_move", "kavlo_stock_moves", list({moveRow(1)}), list({moveRow(1), moveRow(2, true)}), nullptr},
        Case{"a_move_dropped", "kavlo_stock_moves", list({moveRow(1), moveRow(2)}), list({moveRow(2), moveRow(3, true)}), "drops_rows"},
        Case{"a_move_rewritten", "kavlo_stock_moves", list({moveRow(1)}),
             list({edited(moveRow(1), [](Json& r) { r["delta"] = -9; })}), "changes_field"}),
    [](const auto& info) { return std::string(info.param.name); });

// The database and the key together decide whether staff may write a list at all, before its rows
// matter: even an empty list of expenses is refused. A session may be closed once, after which its
// totals are fixed. Removals may be sent back as the server holds them, but a new one is refused
// whether or not the server holds others.
INSTANTIATE_TEST_SUITE_P(
    DeskLists, StaffRules,
    ::testing::Values(
        Case{"a_new_return", "seller_returns", std::nullopt, R"([{"id":"r1","invoiceId":"s1","items":[],"total":10}])", nullptr},
        Case{"a_return_rewritten", "seller_returns", R"([{"id":"r1","invoiceId":"s1","items":[],"total":10}])",
             R"([{"id":"r1","invoiceId":"s1","items":[],"total":0}])", "changes_field"},
        Case{"a_session_opened", "seller_cash_sessions", std::nullopt, list({kOpenSession}), nullptr},
        Case{"an_open_session_closed", "seller_cash_sessions", list({kOpenSession}), list({kClosedSession}), nullptr},
        Case{"a_closed_sessions_totals_rewritten", "seller_cash_sessions", list({kClosedSession}),
             list({sessionEdited("cashTotal", "0")}), "changes_field"},
        Case{"a_sessions_float_rewritten", "seller_cash_sessions", list({kOpenSession}),
             list({edited(kOpenSession, [](Json& r) { r["openingFloat"] = 0; })}), "changes_field"},
        Case{"an_institution_session_closed", "seller_cash_sessions", list({kOpenSession}), list({kClosedSession}), nullptr,
             "institution"},
        Case{"a_new_institution_document", "inst_documents", std::nullopt, R"([{"id":"d1","type":"invoice"}])", nullptr,
             "institution"},
        Case{"the_institutions_products", "inst_products", std::nullopt, R"([{"id":"p1"}])", "forbidden_key", "institution"},
        Case{"the_purchases", "kavlo_purchases", std::nullopt, R"([{"id":"x1"}])", "forbidden_key"},
        Case{"the_expenses", "kavlo_expenses", std::nullopt, "[]", "forbidden_key"},
        Case{"a_removal_the_server_holds", "kavlo_sales~gone", list({kTombstone}), list({kTombstone}), nullptr},
        Case{"a_removal_of_its_own", "kavlo_sales~gone", std::nullopt, list({kTombstone}), "adds_removals"},
        Case{"a_removal_beside_the_servers", "kavlo_customers~gone", list({kTombstone}),
             list({kTombstone, R"({"key":"id:c1","v":{"aaaa0001":9},"date":"2024-03-05T14:07:09.120"})"}), "adds_removals"}),
    [](const auto& info) { return std::string(info.param.name); });

// The merge bookkeeping of a record: its identity kept, its version one that has seen the server's,
// raised only under the seller device's own replica tag, its counters and dots moved only for the
// fields the seller changes.
INSTANTIATE_TEST_SUITE_P(
    Bookkeeping, StaffRules,
    ::testing::Values(
        Case{"a_row_merged_from_an_older_version", "kavlo_inventory",
             list({R"({"id":"p1","name":"Tea","quantity":20,"sold":0,)" + sync("kp", 5) + "}"}),
             list({R"({"id":"p1","name":"Tea","quantity":20,"sold":1,)" + sync("kp", 4, 1) + "}"}), "stale_row"},
        Case{"a_rows_key_changed", "kavlo_inventory", list({product(20, 0, 0)}),
             list({edited(product(20, 1, 0), [](Json& r) { r["_sync"]["k"] = "other"; })}), "rewrites_bookkeeping"},
        Case{"a_price_dot_moved", "kavlo_inventory", list({product(20, 0, 0)}),
             list({edited(product(20, 1, 0), [](Json& r) { r["_sync"]["f"] = Json{{"sellPrice", kSellerTag + ":1"}}; })}),
             "rewrites_bookkeeping"},
        Case{"a_quantity_counter_moved", "kavlo_inventory", list({product(20, 0, 0)}),
             list({edited(product(20, 1, 0), [](Json& r) { r["_sync"]["c"] = Json{{"quantity", Json{{kSellerTag, 50}}}}; })}),
             "rewrites_bookkeeping"},
        Case{"the_owners_version_raised", "kavlo_inventory", list({product(20, 0, 0)}),
             list({edited(product(20, 1, 0), [](Json& r) { r["_sync"]["v"][kOwnerTag] = 999999; })}), "foreign_version"},
        Case{"a_row_without_bookkeeping", "kavlo_inventory", list({product(20, 0, 0)}),
             list({R"({"id":"p1","name":"Tea","quantity":20,"sold":1,"sellPrice":10})"}), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A replica tag is the device's that first raised it while no record carried it; another device
// raising it after is refused, and a first push claims its device's tag.
TEST(StaffRulesClaims, AReplicaTagIsRaisedOnlyByTheDeviceThatClaimedIt) {
    // Sells one unit, which takes the seller's tag from absent to 1; the text itself is one the
    // rules accept.
    const Case sale{"a_sold_unit", "kavlo_inventory", list({product(20, 0, 0)}), list({product(20, 1, 1)}), nullptr};
    // The same text is refused when the tag belongs to another device, so the refusal comes from
    // the claims alone.
    EXPECT_EQ(verdictOf(sale, {{kSellerTag, "device-T"}}), "foreign_version");
    EXPECT_EQ(verdictOf(sale, {{kSellerTag, kSeller}}), "");
    // A view into the case above, which has to stay alive until the call below is done.
    const std::optional<std::string_view> held(*sale.held);
    // Calls the rules directly, because verdictOf() passes on only the refusal and this test also
    // needs the claims. With no claims given, the tag is still free.
    const standin::StaffVerdict first = standin::staffTextVerdict("kavlo", sale.key, sale.pushed, held, {}, kSeller);
    EXPECT_EQ(first.refusal, nullptr);
    // The verdict hands back the new claim, the tag mapped to the pushing device, for the caller
    // to keep.
    EXPECT_EQ(first.claimed, (standin::ReplicaClaims{{kSellerTag, kSeller}}));
}

// The move log keeps its newest moves: a text that holds its cap may leave out the oldest ones.
TEST(StaffRulesMoves, TheLogCutsOnlyItsOldestOnceItHoldsItsCap) {
    constexpr int kCap = 5000;
    std::string held = "[", pushed = "[";
    // The server holds moves 0 to 4999, exactly the cap.
    for (int n = 0; n < kCap; ++n) held += (n ? "," : "") + moveRow(n);
    // Moves 1 to 5000: the oldest is gone and one by the seller is added at the end, so the length
    // is still 5000. Only that last move carries the seller's tag.
    for (int n = 1; n <= kCap; ++n) pushed += (n > 1 ? "," : "") + moveRow(n, n == kCap);
    held += "]";
    pushed += "]";
    EXPECT_EQ(verdictOf(Case{"cut", "kavlo_stock_moves", held, pushed, nullptr}), "");
    // Any move but the oldest dropped is a removal.
    std::string gap = "[" + moveRow(0);
    // Keeps move 0 and leaves out move 1. The text again holds 1 + 4999 = 5000 moves, the same
    // length as the accepted one, so only the choice of the dropped move can lead to the refusal.
    for (int n = 2; n <= kCap; ++n) gap += "," + moveRow(n, n == kCap);
    gap += "]";
    EXPECT_EQ(verdictOf(Case{"gap", "kavlo_stock_moves", held, gap, nullptr}), "drops_rows");
}

}  // namespace staff_rules
