// The cash desk's core over a real main database: the sale line's maths, the section choice, the
// stock check, a sale written in one transaction with its stock, lots, moves and debt, returns
// bounded by what was sold, the cashier's totals and invoices, and the cash sessions.

#include "cashdesk_fixture.h"
#include "cashdesk/core/seller_cash_sessions.h"
#include "refused_writes.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kavlo_test;

namespace {

// ---- The sale line ----------------------------------------------------------------------------

struct LineCase {
    const char* what;
    double qty, price;
    int factor;
    // An empty unitPrice makes the line count in base units even when factor is above 1: in the
    // second case unitQty() stays at 12 and the pack fields are left out.
    std::optional<double> unitPrice;
    QString unit;
    double total, unitQty;
    const char* fields;
};

// qty counts base units and the pack figures follow from it. 12 units with a factor of 6 are 12 /
// 6 = 2 packs, and both 12 x 2.5 and 2 x 15 give 30. 7 units are 7 / 6 of a pack and cost 17.5,
// yet the stored unitQty is the whole number 1. The exact amount therefore has to be read from
// qty, not rebuilt as unitQty times factor.
TEST(SellerSaleLine, TotalsAndPackFields) {
    const std::vector<LineCase> cases = {
        {"2 packs of 6 at 15", 12, 2.5, 6, 15.0, "carton", 30, 2, R"({"unit":"carton","unitQty":2,"unitPrice":15.0,"factor":6})"},
        {"a pack without unit price is a base line", 12, 2.5, 6, std::nullopt, "carton", 30, 12, R"({"unit":"carton"})"},
        {"7 units of a pack of 6", 7, 2.5, 6, 15.0, "carton", 17.5, 7.0 / 6, R"({"unit":"carton","unitQty":1,"unitPrice":15.0,"factor":6})"},
        {"a base line without a unit name", 3, 4, 1, std::nullopt, "", 12, 3, "{}"},
    };
    for (const LineCase& c : cases) {
        cd::SellerSaleLine l;
        l.qty = c.qty;
        l.price = c.price;
        l.factor = c.factor;
        l.unitPrice = c.unitPrice;
        l.unit = c.unit;
        // The double comparison tolerates a few units in the last place, which leaves room for the
        // rounding in a value like 7 / 6.
        EXPECT_DOUBLE_EQ(l.total(), c.total) << c.what;
        EXPECT_DOUBLE_EQ(l.unitQty(), c.unitQty) << c.what;
        EXPECT_EQ(l.unitFields(), parseJson(c.fields)) << c.what;
    }
    // Setting the pack price has to move the base price with it: 18 for a pack of 6 gives 18 / 6 =
    // 3 a unit. Otherwise the two prices of one line would disagree.
    cd::SellerSaleLine pack;
    pack.factor = 6;
    pack.unitPrice = 12.0;
    pack.setUnitPrice(18);
    EXPECT_DOUBLE_EQ(*pack.unitPrice, 18);
    EXPECT_DOUBLE_EQ(pack.price, 3);
}

// A section named in the first argument wins over the list. When it is empty the list decides:
// institution alone gives the institution's desk, while both sections together, or an empty list,
// fall back to the merchant's.
TEST(SellerSection, MerchantUnlessTheInstitutionIsNamed) {
    EXPECT_TRUE(cd::staffSectionIsMerchant("merchant", {"institution"}));
    EXPECT_FALSE(cd::staffSectionIsMerchant("institution", {"merchant"}));
    EXPECT_FALSE(cd::staffSectionIsMerchant("", {"institution"}));
    EXPECT_TRUE(cd::staffSectionIsMerchant("", {"merchant", "institution"}));
    EXPECT_TRUE(cd::staffSectionIsMerchant("", {}));
}

// ---- Stock check --------------------------------------------------------------------------------

TEST_F(CashDeskTest, StockCheckSumsLinesAndCountsDeletedProductsAsAbsent) {
    // Available stock is quantity minus sold, so Tea has 10 - 4 = 6. Gone still has 9 in its row,
    // but its deleted status makes it count as 0.
    products(R"([{"name":"Tea","quantity":10,"sold":4},{"name":"Gone","quantity":9,"status":"deleted"},
                 {"name":"Box","quantity":10,"sold":0}])");
    // put writes to the database, so the lots are loaded after it and before the check that reads
    // them.
    stock.lots.load(true);
    const std::vector<Json> rows = stored(bk::inventory);
    // A pack line counts in base units: 2 packs of 6.
    cd::SellerSaleLine packs = line("Box", 12, 2.5);
    packs.factor = 6;
    packs.unitPrice = 15.0;
    // A free line has no product behind it, so its 50 units must not turn up among the shortages.
    cd::SellerSaleLine free = line("", 50, 1);
    free.tracked = false;
    // The two Tea lines are added up before they are compared: 3 and 4 would each fit into 6, but
    // together they ask for 7. Each text reads available/asked, in the order the products first
    // appear in the lines.
    const QStringList shortages = cd::sellerSaleStockShortages(
        {line("Tea", 3, 1), line("Tea", 4, 1), line("Gone", 1, 1), line("Nobody", 2, 1), packs, free}, rows, stock.lots);
    EXPECT_EQ(shortages, (QStringList{"Tea (6/7)", "Gone (0/1)", "Nobody (0/2)", "Box (10/12)"}));
    // Asking for exactly what is left passes: Box 10 of 10 and Tea 6 of 6.
    packs.qty = 10;
    EXPECT_TRUE(cd::sellerSaleStockShortages({line("Tea", 6, 1), packs}, rows, stock.lots).isEmpty());
}

// The product row alone would cover the sale, with 10 on hand for 5 asked. Lot b's 6 units are
// past their expiry and don't count, which leaves the 4 of lot a. The text names the expiry so the
// cashier can tell held stock from stock that has run out.
TEST_F(CashDeskTest, ExpiryHeldStockGivesItsOwnText) {
    products(R"([{"name":"Milk","quantity":10,"sold":0,"trackExpiry":true}])");
    put(bk::stockBatches, R"([{"id":"a","item":"Milk","qty":4,"consumed":0,"cost":1,"date":"2024-01-01T00:00:00.000","expiry":"2024-04-01"},
                              {"id":"b","item":"Milk","qty":6,"consumed":0,"cost":1,"date":"2024-01-01T00:00:00.000","expiry":"2024-01-01"}])");
    stock.lots.load(true);
    EXPECT_EQ(cd::sellerSaleStockShortages({line("Milk", 5, 1)}, stored(bk::inventory), stock.lots),
              QStringList{"Milk (expiry: 4/5)"});
}

// ---- Recording a sale ---------------------------------------------------------------------------

TEST_F(CashDeskTest, APaidSaleIsOneTransactionWithItsStockLotsAndMoves) {
    products(R"([{"name":"Tea","quantity":10,"sold":1,"buyPrice":2},{"name":"Box","quantity":30,"sold":0,"buyPrice":1}])");
    put(bk::stockBatches, R"([{"id":"l1","item":"Tea","qty":10,"consumed":1,"cost":2,"date":"2024-01-01T00:00:00.000"}])");
    // A pack line, a plain line and a free line go into one sale, so each kind's stored form is
    // checked beside the others. The total is 3 x 5 + 12 x 2.5 + 1 x 5 = 50.
    cd::SellerSaleLine packs = line("Box", 12, 2.5);
    packs.factor = 6;
    packs.unitPrice = 15.0;
    packs.unit = "carton";
    cd::SellerSaleLine free = line("", 1, 5);
    free.name = "Wrapping";
    free.tracked = false;
    free.cost = 4.0;
    ASSERT_TRUE(record(sale({line("Tea", 3, 5), packs, free})));

    const std::vector<Json> sales = stored(bk::sales);
    ASSERT_EQ(sales.size(), 1u);
    const Json& s = sales[0];
    // The id is the clock's microseconds as text. The test clock stands still until it is
    // advanced, so a test that records several sales steps it between them.
    EXPECT_EQ(s["id"], std::to_string(clock.now().microsSinceEpoch));
    // Without a customer the sale is named by the Arabic word and the seller, although the
    // request's language code is en. With a customer it takes the customer's name instead.
    EXPECT_EQ(s["invoiceName"], "بيع (Sara)");
    EXPECT_EQ(s["paymentStatus"], "paid");
    EXPECT_DOUBLE_EQ(s["total"].get<double>(), 50);
    EXPECT_DOUBLE_EQ(s["paidAmount"].get<double>(), 50);
    // A paid sale without a customer stores the name as an empty string but leaves customerId and
    // debtDueDate out altogether, so readers must allow for the missing keys.
    EXPECT_EQ(s["customerName"], "");
    EXPECT_FALSE(s.contains("customerId"));
    EXPECT_FALSE(s.contains("debtDueDate"));
    EXPECT_EQ(s["sellerId"], "s1");
    EXPECT_EQ(s["payMethod"], "cash");
    EXPECT_EQ(s["docNo"], "SI-000001");
    // The stored line keeps qty in base units (12) next to the pack count (2), so stock sums can
    // use qty without knowing the factor.
    const Json& box = s["items"][1];
    EXPECT_EQ(box["qty"], 12);
    EXPECT_EQ(box["unitQty"], 2);
    EXPECT_EQ(box["factor"], 6);
    EXPECT_DOUBLE_EQ(box["total"].get<double>(), 30);
    // Box was seeded without any lot, and its stored line still carries a lots array.
    EXPECT_TRUE(box["lots"].is_array());
    EXPECT_EQ(s["items"][2]["tracked"], false);
    // The free line keeps the cost it was given. The Tea line came without one from line() and is
    // stored with 2, the figure that both the product's buyPrice and its lot hold.
    EXPECT_DOUBLE_EQ(s["items"][2]["cost"].get<double>(), 4);
    EXPECT_DOUBLE_EQ(s["items"][0]["cost"].get<double>(), 2);

    const std::vector<Json> inv = stored(bk::inventory);
    // The sale adds to what was already sold: Tea goes from 1 to 1 + 3 = 4, and Box from 0 to 12
    // base units rather than 2 packs.
    EXPECT_DOUBLE_EQ(inv[0]["sold"].get<double>(), 4);
    EXPECT_DOUBLE_EQ(inv[1]["sold"].get<double>(), 12);
    // The moves and the lots were written with the sale; nothing waits in the queue.
    EXPECT_EQ(stored(bk::stockMoves).size(), 2u);
    // Three lines make two moves, because the free line has no stock to move.
    EXPECT_TRUE(stock.ledger.pending().empty());
    // The lot had 1 consumed and gives up 3 more, so it agrees with the product's sold count of 4.
    EXPECT_EQ(stored(bk::stockBatches)[0]["consumed"], 4);
}

TEST_F(CashDeskTest, CreditSalesLinkTheUnpaidPartToTheCustomer) {
    products(R"([{"name":"Tea","quantity":100,"sold":0}])");
    // The blanks around the name are trimmed before it is matched or stored, so this sale and the
    // later one for "Omar" reach the same account.
    ASSERT_TRUE(record(sale({line("Tea", 10, 10)}, cd::SellerPayStatus::debt, "  Omar ")));
    std::vector<Json> customers = stored(bk::customers);
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_EQ(customers[0]["docNo"], "C-000001");
    EXPECT_DOUBLE_EQ(customers[0]["balance"].get<double>(), 100);
    const Json s = stored(bk::sales)[0];
    // The debt entry points at the sale and the sale points back at the customer. Both links have
    // to be written together, or the balance could not be traced to its invoice.
    EXPECT_EQ(customers[0]["transactions"][0]["invoiceId"], s["id"]);
    EXPECT_EQ(s["customerId"], customers[0]["id"]);
    EXPECT_EQ(s["invoiceName"], "Omar");
    EXPECT_TRUE(s.contains("debtDueDate"));

    clock.advanceMs(1000);
    // Only the unpaid part becomes debt: 100 - 30 = 70 on top of the earlier 100 makes 170. The
    // new sale is read at index 0 because sales are stored newest first.
    cd::SaleRequest partial = sale({line("Tea", 10, 10)}, cd::SellerPayStatus::partial, "Omar");
    partial.paid = 30;
    ASSERT_TRUE(record(partial));
    EXPECT_DOUBLE_EQ(stored(bk::sales)[0]["paidAmount"].get<double>(), 30);
    EXPECT_DOUBLE_EQ(stored(bk::customers)[0]["balance"].get<double>(), 170);

    // The owner renames the customer on another device; the pulled list is what the next sales
    // are matched against.
    std::vector<Json> renamed = stored(bk::customers);
    renamed[0]["name"] = "Omar Sidi";
    put(bk::customers, RecordList::encodeRows(renamed));
    // put changes the database and not the list already held in memory, so the list has to read
    // the renamed row before the next sale is matched.
    context.books->list(bk::customers).reload();
    clock.advanceMs(1000);
    ASSERT_TRUE(record(sale({line("Tea", 1, 10)}, cd::SellerPayStatus::debt, "omar sidi")));
    clock.advanceMs(1000);
    ASSERT_TRUE(record(sale({line("Tea", 1, 10)}, cd::SellerPayStatus::debt, "Omar")));
    customers = stored(bk::customers);
    ASSERT_EQ(customers.size(), 2u);
    // "omar sidi" finds the renamed account whatever its letter case: 170 + 10 = 180, with three
    // entries by now. "Omar" matches nothing any more and opens a second account, which is added
    // after the first.
    EXPECT_DOUBLE_EQ(customers[0]["balance"].get<double>(), 180);
    EXPECT_EQ(customers[0]["transactions"].size(), 3u);
    EXPECT_EQ(customers[1]["name"], "Omar");
    EXPECT_DOUBLE_EQ(customers[1]["balance"].get<double>(), 10);
    EXPECT_EQ(stored(bk::sales)[0]["customerId"], customers[1]["id"]);
}

// The cash desk's sale is the books' sale form of the cash desk (books/sale_record_format.h): its
// keys in its own order, no invoice serial and no copy of the shop information; the number is
// given by the write. Written through the one change with stock, it also stores a count another
// screen queued before it.
TEST_F(CashDeskTest, ASaleIsStoredInTheCashDesksFormWithTheMovesQueuedBeforeIt) {
    products(R"([{"name":"Tea","quantity":100,"sold":0}])");
    // A known customer: linked in the sale's own order (one the debt link makes is linked after).
    put(bk::customers, R"([{"id":"c1","name":"Omar","balance":0,"transactions":[],"docNo":"C-000001"}])");
    context.books->list(bk::customers).reload();
    // This move is only queued here. The sale that follows has to write it together with its own
    // move.
    stock.ledger.record(Json{{"name", "Tea"}, {"quantity", 100}, {"sold", 0}}, 2, kavlo::stock::StockMoveType::adjust);
    cd::SaleRequest credit = sale({line("Tea", 2, 10)}, cd::SellerPayStatus::partial, "Omar");
    credit.paid = 5;
    credit.payMethod = cd::SellerPayMethod::card;
    credit.paymentMethod = QStringLiteral("bankily");
    credit.note = QStringLiteral(" by the door ");
    ASSERT_TRUE(record(credit));
    const Json s = stored(bk::sales).at(0);
    // The keys are collected in stored order because the order itself is under test. docNo comes
    // last, since the number is given when the sale is written.
    std::vector<std::string> keys;
    for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "items", "total", "date", "invoiceName", "paymentStatus", "paidAmount",
                                              "customerName", "customerPhone", "customerId", "debtDueDate", "seller",
                                              "sellerId", "payMethod", "paymentMethod", "note", "docNo"}));
    EXPECT_EQ(s["seller"], "Sara");
    EXPECT_EQ(s["payMethod"], "card");
    EXPECT_EQ(s["paymentMethod"], "bankily");
    EXPECT_EQ(s["note"], "by the door");

    EXPECT_TRUE(stock.ledger.pending().empty());
    const std::vector<Json> moves = stored(bk::stockMoves);
    // Moves are stored oldest first, unlike sales, so the queued adjustment comes before the
    // sale's move and has its own number series.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0]["type"], "adjust");
    EXPECT_EQ(moves[0]["docNo"], "IA-000001");
    EXPECT_EQ(moves[1]["type"], "sale");
}

TEST_F(CashDeskTest, BadInputIsRefusedAndWritesNothing) {
    products(R"([{"name":"Tea","quantity":5,"sold":0}])");
    // Omar exists as a supplier here, so credit under that name has to be refused rather than open
    // a customer with the same name.
    put(bk::suppliers, R"([{"name":"Omar"}])");
    using K = cd::SaleRefusal::Kind;
    struct Case {
        const char* what;
        cd::SaleRequest request;
        K kind;
    };
    // A partial payment must leave something unpaid; 10 paid of a total of 10 is refused with
    // badPaid.
    cd::SaleRequest partialAll = sale({line("Tea", 1, 10)}, cd::SellerPayStatus::partial, "Ali");
    partialAll.paid = 10;
    // Each request breaks a single rule, so the expected kind names the check that stopped it.
    // Infinity is what text such as 1e999 becomes as a double. NaN needs a check of its own,
    // because every ordered comparison with it is false and a plain "at most zero" test would let
    // it through. Coffee was never seeded, which the stock check treats like a deleted product.
    const std::vector<Case> cases = {
        {"no lines", sale({}), K::noLines},
        {"quantity 0", sale({line("Tea", 0, 1)}), K::badQuantity},
        {"negative quantity", sale({line("Tea", -2, 1)}), K::badQuantity},
        {"1e999", sale({line("Tea", std::numeric_limits<double>::infinity(), 1)}), K::badQuantity},
        {"not a number", sale({line("Tea", std::nan(""), 1)}), K::badQuantity},
        {"above stock", sale({line("Tea", 6, 1)}), K::insufficientStock},
        {"a product deleted meanwhile", sale({line("Coffee", 1, 1)}), K::insufficientStock},
        {"partial paying everything", partialAll, K::badPaid},
        {"credit to a supplier's name", sale({line("Tea", 1, 1)}, cd::SellerPayStatus::debt, "Omar"), K::creditConflict},
        {"credit without a name", sale({line("Tea", 1, 1)}, cd::SellerPayStatus::debt, "  "), K::creditConflict},
    };
    for (const Case& c : cases) {
        const auto r = record(c.request);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().kind, c.kind) << c.what;
    }
    // Looking at the books once after the loop is enough: a write by any of the refused requests
    // would still show here.
    EXPECT_TRUE(stored(bk::sales).empty());
    EXPECT_EQ(stored(bk::inventory)[0]["sold"], 0);
    EXPECT_TRUE(stored(bk::customers).empty());
    EXPECT_TRUE(stock.ledger.pending().empty());
}

TEST_F(CashDeskTest, AFailedWriteLeavesLotsAndQueueAsTheyWereAndARetryRecordsOnce) {
    products(R"([{"name":"Tea","quantity":10,"sold":0}])");
    put(bk::stockBatches, R"([{"id":"l1","item":"Tea","qty":10,"consumed":0,"cost":2,"date":"2024-01-01T00:00:00.000"}])");
    // The refusal comes at the write, after the sale has passed its checks, so the lots and the
    // move queue have to be put back in memory as well as in the database.
    refuseWrites(db());
    const auto failed = record(sale({line("Tea", 3, 5)}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, cd::SaleRefusal::Kind::writeFailed);
    EXPECT_TRUE(stock.ledger.pending().empty());
    // The lot is whole again at 10 and not marked as changed. If the 3 units stayed consumed, a
    // later save could store them without a sale to account for them.
    EXPECT_EQ(stock.lots.remainingFor("Tea"), 10);
    EXPECT_FALSE(stock.lots.dirty());
    acceptWrites(db());
    // The same sale again must count once: 3 sold and 3 consumed, not 6, and a single move.
    ASSERT_TRUE(record(sale({line("Tea", 3, 5)})));
    EXPECT_EQ(stored(bk::sales).size(), 1u);
    EXPECT_DOUBLE_EQ(stored(bk::inventory)[0]["sold"].get<double>(), 3);
    EXPECT_EQ(stored(bk::stockBatches)[0]["consumed"], 3);
    EXPECT_EQ(stored(bk::stockMoves).size(), 1u);
}

// ---- Returns ------------------------------------------------------------------------------------

TEST_F(CashDeskTest, ReturnsAreBoundedBySoldMinusReturned) {
    products(R"([{"name":"Tea","quantity":10,"sold":0}])");
    ASSERT_TRUE(record(sale({line("Tea", 3, 10)})));
    const QString id = json::text(stored(bk::sales)[0], "id");
    clock.advanceMs(1000);
    // The sale was paid in full, so all of 2 x 10 = 20 goes back in cash, and the sold count falls
    // from 3 to 1.
    ASSERT_TRUE(giveBack(id, {line("Tea", 2, 10)}));
    const std::vector<Json> returns = stored(bk::sellerReturns);
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(returns[0]["docNo"], "SR-000001");
    EXPECT_DOUBLE_EQ(returns[0]["cashRefund"].get<double>(), 20);
    EXPECT_EQ(returns[0]["refundBox"], "cash");
    EXPECT_DOUBLE_EQ(stored(bk::inventory)[0]["sold"].get<double>(), 1);

    // What the dialog offers shrinks with it, and the second return of 2 is refused.
    const auto invoices = await(desk.recentSellerInvoices("s1"));
    ASSERT_TRUE(invoices && invoices->size() == 1);
    EXPECT_DOUBLE_EQ(invoices->at(0).items[0].maxQty, 1);
    clock.advanceMs(1000);
    // 3 sold minus 2 already returned leaves 1, so asking for 2 is refused with "Tea (1/2)", left
    // before asked. The check counts the stored returns, so it holds even if the dialog still
    // offers an older figure.
    const auto second = giveBack(id, {line("Tea", 2, 10)});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, cd::ReturnRefusal::Kind::aboveSold);
    EXPECT_EQ(second.error().items, QStringList{"Tea (1/2)"});
    EXPECT_EQ(stored(bk::sellerReturns).size(), 1u);
    EXPECT_TRUE(stock.ledger.pending().empty());

    using K = cd::ReturnRefusal::Kind;
    // A line with quantity 0 is treated as nothing chosen. 0.5 is a bad quantity although it is
    // below the 1 still left.
    EXPECT_EQ(giveBack(id, {line("Tea", 0, 10)}).error().kind, K::nothingToReturn);
    EXPECT_EQ(giveBack(id, {line("Tea", 0.5, 10)}).error().kind, K::badQuantity);
    EXPECT_EQ(giveBack("nope", {line("Tea", 1, 10)}).error().kind, K::saleMissing);
}

TEST_F(CashDeskTest, ADebtSaleReturnIsCreditedToTheCustomer) {
    products(R"([{"name":"Tea","quantity":10,"sold":0}])");
    // A total of 100 with 40 paid leaves a debt of 60. Returns hand back cash until those 40 are
    // used up, and the rest lowers the debt.
    cd::SaleRequest partial = sale({line("Tea", 10, 10)}, cd::SellerPayStatus::partial, "Omar");
    partial.paid = 40;
    ASSERT_TRUE(record(partial));
    const QString id = json::text(stored(bk::sales)[0], "id");
    EXPECT_DOUBLE_EQ(stored(bk::customers)[0]["balance"].get<double>(), 60);
    clock.advanceMs(1000);
    ASSERT_TRUE(giveBack(id, {line("Tea", 3, 10)}));
    clock.advanceMs(1000);
    ASSERT_TRUE(giveBack(id, {line("Tea", 3, 10)}));
    const std::vector<Json> returns = stored(bk::sellerReturns);
    // Index 1 is the earlier return, since returns are stored newest first. Its 30 fits within the
    // 40 paid and is all cash. The second 30 finds 40 - 30 = 10 left to refund, so 10 is cash and
    // 20 becomes credit, taking the balance from 60 to 40.
    EXPECT_DOUBLE_EQ(returns[1]["cashRefund"].get<double>(), 30);
    EXPECT_DOUBLE_EQ(returns[0]["cashRefund"].get<double>(), 10);
    // The credit of 20 is on the account once, however often the credits were rebuilt.
    const Json customer = stored(bk::customers)[0];
    EXPECT_DOUBLE_EQ(customer["balance"].get<double>(), 40);
    int credits = 0;
    for (const Json& tx : customer["transactions"]) credits += tx.value("kind", "") == "seller_return_credit";
    EXPECT_EQ(credits, 1);
}

// A sale whose id is stored as a number (another device, an older version) is read by that id:
// listed with it and returned by it, the return counting against it.
TEST_F(CashDeskTest, ASaleIdStoredAsANumberIsTheSalesId) {
    products(R"([{"name":"Tea","quantity":10,"sold":3}])");
    // The id is the number 7 here, while the calls below pass the text "7". Both must mean the
    // same sale, or the return would be refused as having none.
    put(bk::sales, R"([{"id":7,"sellerId":"s1","date":"2024-03-05T10:00:00.000","total":30,"paidAmount":30,)"
                   R"("items":[{"name":"Tea","qty":3,"price":10}]}])");
    context.books->list(bk::sales).reload();

    const auto invoices = await(desk.recentSellerInvoices("s1"));
    ASSERT_TRUE(invoices && invoices->size() == 1);
    EXPECT_EQ(invoices->at(0).id, "7");
    ASSERT_TRUE(giveBack("7", {line("Tea", 1, 10)}));
    // The return stores the id as text, and the next listing still counts it against the sale
    // whose id is a number.
    EXPECT_EQ(stored(bk::sellerReturns)[0]["invoiceId"], "7");
    const auto after = await(desk.recentSellerInvoices("s1"));
    ASSERT_TRUE(after && after->size() == 1);
    EXPECT_DOUBLE_EQ(after->at(0).items[0].maxQty, 2);  // the return counts against its sale
}

// ---- Lookups ------------------------------------------------------------------------------------

TEST_F(CashDeskTest, SearchTotalsAndInvoices) {
    products(R"([{"name":"Cable ab","quantity":10,"sold":12.5,"sellPrice":3},{"name":"X","code":"xab1"},
                 {"name":"Y","code":"","barcode":"ab"},{"name":"Z","code":"ab","status":"deleted"},
                 {"name":"T","code":"ab2","status":"trashed","sellPrice2":2}])");
    // The term is trimmed and matched without regard to case, anywhere in the name or the code. Y
    // is not found because its match is in the barcode. Z is left out as deleted, while T shows
    // that a status of trashed doesn't hide a product.
    const auto found = await(desk.searchProducts("  AB "));
    ASSERT_TRUE(found);
    QStringList names;
    for (const auto& p : *found) names << p.name;
    EXPECT_EQ(names, (QStringList{"Cable ab", "X", "T"}));
    // Overselling shows as a negative figure, 10 - 12.5 = -2.5, rather than being cut off at 0.
    // The first product has no third price, so price3 falls back to its sellPrice of 3.
    EXPECT_DOUBLE_EQ(found->at(0).available, -2.5);
    EXPECT_DOUBLE_EQ(found->at(0).price3, 3);
    EXPECT_DOUBLE_EQ(found->at(2).price2, 2);

    put(bk::sales, R"([{"id":"3","sellerId":"s1","date":"2024-03-05T10:00:00.000","total":100,"paidAmount":40,"payMethod":"card","items":[]},
                       {"id":"2","sellerId":"s1","date":"2024-03-05T09:00:00.000","total":50,"paidAmount":50,"paymentMethod":"bankily","items":[]},
                       {"id":"1","sellerId":"s1","date":"2024-03-05T07:59:59.999999","total":70,"paidAmount":70,"items":[]},
                       {"id":"0","sellerId":"s2","date":"2024-03-05T09:00:00.000","total":9,"paidAmount":9,"items":[]}])");
    put(bk::sellerReturns, R"([{"id":"r","sellerId":"s1","date":"2024-03-05T11:00:00.000","total":5,"invoiceId":"1"}])");
    // The sale at 07:59:59.999999 misses the 08:00 start by a microsecond, so this also checks
    // that stored fractions of a second are not rounded up into the period.
    const QDateTime since(QDate(2024, 3, 5), QTime(8, 0));
    const auto totals = await(desk.totalsForSeller("s1", since));
    ASSERT_TRUE(totals);
    // Two sales of s1 count. Card and wallet payments make 40 + 50 = 90, which leaves nothing in
    // cash, and the unpaid part is 100 - 40 = 60. The return of 5 is dated by itself: it counts
    // although its sale is older than the period, and it is not taken off the other figures.
    EXPECT_EQ(*totals, (cd::SellerDayTotals{0, 90, 60, 5, 2}));
    const auto invoices = await(desk.recentSellerInvoices("s1"));
    ASSERT_TRUE(invoices);
    // The invoice list has no start time, so the early sale that the totals skipped is back; the
    // other seller's sale stays out.
    EXPECT_EQ(invoices->size(), 3u);
}

TEST_F(CashDeskTest, RecentInvoicesStopAtThirty) {
    Json sales = Json::array();
    // The rows have no dates, so their stored order, newest first, decides which ones are kept: 45
    // down to 45 - 29 = 16.
    for (int i = 45; i > 0; --i) sales.push_back({{"id", std::to_string(i)}, {"sellerId", "s1"}, {"items", Json::array()}});
    put(bk::sales, sales.dump());
    const auto invoices = await(desk.recentSellerInvoices("s1"));
    ASSERT_TRUE(invoices);
    ASSERT_EQ(invoices->size(), 30u);
    EXPECT_EQ(invoices->front().id, "45");
    EXPECT_EQ(invoices->back().id, "16");
}

// ---- Cash sessions ------------------------------------------------------------------------------

TEST_F(CashDeskTest, ASecondOpeningIsAlreadyOpenAndClosingEndsIt) {
    cd::SellerCashboxService box(*context.books, "kavlo");
    const auto first = box.open("s1", "Sara", 12.5);
    ASSERT_TRUE(first);
    clock.advanceMs(1000);
    const auto again = box.open("s1", "Sara", 0);
    ASSERT_FALSE(again);
    EXPECT_EQ(cd::cashSessionErrorWord(again.error()), "already_open");
    // The limit of one open session applies to each seller, so a second seller can open while the
    // first one's is still running.
    EXPECT_TRUE(box.open("s2", "Ali", 0));
    ASSERT_TRUE(box.close(first->id, 10, 20, 30));
    const std::vector<Json> rows = stored(bk::sellerCashSessions);
    // Sessions are stored newest first, which puts the closed one at index 1, behind the second
    // seller's.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[1].contains("closedAt"));
    EXPECT_DOUBLE_EQ(rows[1]["cashTotal"].get<double>(), 20);
    EXPECT_DOUBLE_EQ(rows[1]["openingFloat"].get<double>(), 12.5);
    EXPECT_FALSE(box.openSessionFor("s1"));
    EXPECT_TRUE(box.open("s1", "Sara", 0));
    // Closing an unknown id succeeds and stores nothing: the count stays at three, the two first
    // sessions and the one just reopened.
    EXPECT_TRUE(box.close("unknown", 1, 1, 1));
    EXPECT_EQ(stored(bk::sellerCashSessions).size(), 3u);

    // The institution's desk keeps its own list.
    cd::SellerCashboxService inst(*context.books, "institution");
    EXPECT_TRUE(inst.all().empty());
    // s1 has a session open on the merchant's desk at this point, and the institution's desk still
    // lets the same seller open one.
    EXPECT_TRUE(inst.open("s1", "Sara", 0));
}

// A closedAt that can't be read as a time counts as not closed. The seller keeps the session and
// is refused a second one, so a damaged row can't lead to two open at once.
TEST_F(CashDeskTest, AnUnreadableClosingReadsAsOpen) {
    put(bk::sellerCashSessions, R"([{"id":"1","sellerId":"s1","openedAt":"2024-03-05T08:00:00.000","closedAt":"soon"}])");
    cd::SellerCashboxService box(*context.books, "kavlo");
    EXPECT_TRUE(box.openSessionFor("s1"));
    EXPECT_EQ(box.open("s1", "Sara", 0).error(), cd::CashSessionError::alreadyOpen);
}

// A comma works as the decimal sign and an empty field means 0. Text that is no number, a negative
// amount, an overflowing one or a second comma gives nullopt, which callers must keep apart from a
// float of 0.
TEST(OpeningFloat, ReadAsTyped) {
    EXPECT_EQ(cd::parseOpeningFloat("12,5"), 12.5);
    EXPECT_EQ(cd::parseOpeningFloat(" 12.5 "), 12.5);
    EXPECT_EQ(cd::parseOpeningFloat(""), 0.0);
    EXPECT_EQ(cd::parseOpeningFloat("abc"), std::nullopt);
    EXPECT_EQ(cd::parseOpeningFloat("-1"), std::nullopt);
    EXPECT_EQ(cd::parseOpeningFloat("1e999"), std::nullopt);
    EXPECT_EQ(cd::parseOpeningFloat("1,2,3"), std::nullopt);
}

}  // namespace
