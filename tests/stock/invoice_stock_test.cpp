// The stock effect of saved sales (given back on the way to the trash, taken again on the way back),
// the shortage checks before a restore, and the check of an edit of a received purchase.

#include "lot_fixture.h"
#include "books/doc_numbering.h"
#include "account/session_actor.h"
#include "stock/core/invoice_stock.h"
#include "stock/core/stock_ledger.h"

#include <gtest/gtest.h>

using namespace kavlo_test;
using kavlo::stock::QuantitiesByName;
using kavlo::stock::StockExpiryShortage;
using kavlo::stock::StockLedger;

namespace {

// Runs the stock functions for invoices against stored lots, product rows and a queue of ledger
// moves, all held as JSON. A sale gives its units back through returnInvoiceStock, which marks it
// stockReturned, and takes them again through reapplyInvoiceStock, which removes the mark. Both
// change the sale, the products, the lots and the ledger together, so the tests look at all four
// after a call. The shortage functions only report: one counts units on hand, one looks at lot
// expiry, and one compares old and new purchase quantities.
class InvoiceStockTest : public StockTest {
protected:
    // Must stay declared before books, since members are built in declaration order and books is
    // given the ledger.
    StockLedger ledger{*context.books, *context.actor};
    kavlo::stock::StockBooks books{lots, ledger};

    // Dumping all the lots to one text lets a single comparison catch a change in any field of any
    // lot.
    std::string lotsText() { return json::dump(Json(lots.batches())); }
    static std::string dumpAll(const std::vector<Json>& rows) { return json::dump(Json(rows)); }
    // "type delta ref" of each queued move.
    std::vector<std::string> moves() {
        std::vector<std::string> out;
        // The product's name comes first in the text, and "-" stands for a move without a ref, as
        // in "Rice saleRevert 6 42".
        for (const Json& m : ledger.pending())
            out.push_back(m.value("name", "") + " " + m.value("type", "") + " " + std::to_string(m.value("delta", 0)) +
                          " " + m.value("ref", "-"));
        return out;
    }
};

// A sale of 6 Rice taken from lots a (5) and b (1), with lines that move nothing around it.
struct RiceSale {
    // The fields are id, product, units, consumed units, unit cost and date, with an optional
    // expiry date after them. Consumed 5 + 1 matches the sold count of 6 below; the two must agree
    // for the round trip to end where it began.
    std::vector<StoredLot> lots{{"a", "Rice", 5, 5, 2.0, "2024-01-01"}, {"b", "Rice", 5, 1, 3.0, "2024-02-01"}};
    std::vector<Json> products = rowsOf(R"([{"name":"Rice","quantity":10,"sold":6,"buyPrice":2.5},)"
                                        R"({"name":"Free","quantity":1,"sold":0}])");
    // The line cost is the average over its lots: (5 × 2.0 + 1 × 3.0) / 6 = 13 / 6. The lines
    // after it are an untracked one, an unknown product, a zero quantity, a text and a line
    // without a name.
    Json sale = parseJson(
        R"({"id":"s1","invoiceSerial":42,"items":[)"
        R"({"name":"Rice","qty":6,"price":4,"lots":[{"id":"a","lot":"LOT-001","qty":5,"cost":2.0},{"id":"b","lot":"LOT-002","qty":1,"cost":3.0}],"cost":2.1666666666666665},)"
        R"({"name":"Free","qty":1,"tracked":false},{"name":"Gone","qty":2},{"name":"Rice","qty":0},"junk",{"qty":3}]})");
};

TEST_F(InvoiceStockTest, ReturningThenTakingASaleAgainLeavesSoldAndEveryLotAsBefore) {
    RiceSale s;
    storeLots(s.lots);
    const std::string lotsBefore = lotsText();
    const std::string productsBefore = dumpAll(s.products);
    const Json saleBefore = s.sale;

    // Each lot gets back just what the line's allocations name: 5 to a and 1 to b, so both end at
    // 0 consumed, and sold goes from 6 to 0.
    kavlo::stock::returnInvoiceStock(s.sale, s.products, books);
    EXPECT_EQ(s.products[0]["sold"], 0);
    EXPECT_EQ(s.products[1]["sold"], 0);  // the free line moved nothing
    EXPECT_EQ(consumedOf("a"), 0);
    EXPECT_EQ(consumedOf("b"), 0);
    EXPECT_EQ(s.sale["stockReturned"], true);
    // One move covers the line even though two lots were involved, and its ref is the invoice
    // serial as text.
    EXPECT_EQ(moves(), std::vector<std::string>{"Rice saleRevert 6 42"});
    // A second return gives nothing back again.
    kavlo::stock::returnInvoiceStock(s.sale, s.products, books);
    EXPECT_EQ(s.products[0]["sold"], 0);
    EXPECT_EQ(ledger.pending().size(), 1u);

    // All 10 Rice are on hand after the return, so the 6 needed pass.
    EXPECT_TRUE(kavlo::stock::invoiceStockShortages(s.sale, s.products).isEmpty());
    EXPECT_TRUE(kavlo::stock::reapplyInvoiceStock(s.sale, s.products, books).empty());
    EXPECT_EQ(dumpAll(s.products), productsBefore);
    EXPECT_EQ(lotsText(), lotsBefore);
    EXPECT_FALSE(s.sale.contains("stockReturned"));
    // The queue was not flushed, so the return is still there ahead of the new sale move; the two
    // deltas cancel out.
    EXPECT_EQ(moves(), (std::vector<std::string>{"Rice saleRevert 6 42", "Rice sale -6 42"}));
    // The line holds the new allocations and their average cost; the other lines are untouched.
    EXPECT_EQ(json::dump(s.sale["items"][0]["lots"]),
              R"([{"id":"a","lot":"LOT-001","qty":5,"cost":2.0},{"id":"b","lot":"LOT-002","qty":1,"cost":3.0}])");
    EXPECT_DOUBLE_EQ(s.sale["items"][0]["cost"].get<double>(), 13.0 / 6);
    for (std::size_t i = 1; i < saleBefore["items"].size(); ++i) EXPECT_EQ(s.sale["items"][i], saleBefore["items"][i]);
    // Taken again once only.
    EXPECT_TRUE(kavlo::stock::reapplyInvoiceStock(s.sale, s.products, books).empty());
    EXPECT_EQ(ledger.pending().size(), 2u);
}

TEST_F(InvoiceStockTest, TakingASaleAgainUsesTheLineCostThenTheBuyPriceBeyondTheLots) {
    storeLots({{"a", "Rice", 2, 0, 2.0, "2024-01-01"}});
    // Tea has neither quantity nor sold, and no price to fall back on.
    std::vector<Json> products = rowsOf(R"([{"name":"Rice","quantity":2,"sold":0,"buyPrice":5.0},)"
                                        R"({"name":"Oil","quantity":0,"sold":0,"buyPrice":7.0},{"name":"Tea"}])");
    Json sale = parseJson(R"({"stockReturned":true,"items":[{"name":"Rice","qty":3,"cost":4.0},)"
                          R"({"name":"Oil","qty":1},{"name":"Tea","qty":2}]})");
    // Reapplying does not refuse a plain lack of units: 3 Rice are taken with 2 in stock. A caller
    // that wants that refused has to ask invoiceStockShortages first.
    EXPECT_TRUE(kavlo::stock::reapplyInvoiceStock(sale, products, books).empty());
    // Units beyond the lots are taken at that cost from a lot made for them (no units of its own),
    // named as the stored lot is: "id:lot:qty:cost", the made lot's id as "new".
    const auto allocations = [this](const Json& line) {
        std::vector<std::string> out;
        for (const Json& a : line["lots"]) {
            const std::string id = a["id"].get<std::string>();
            const bool made = id != "a";
            if (made) {
                // The made lot has 0 units but carries the taken amount as consumed, so the
                // overdraft stays visible in the lots.
                EXPECT_EQ(lotWithId(id)["qty"], 0) << id;
                EXPECT_EQ(lotWithId(id)["consumed"], a["qty"]) << id;
            }
            out.push_back((made ? std::string("new") : id) + ":" + a["lot"].get<std::string>() + ":" +
                          std::to_string(a["qty"].get<int>()) + ":" + json::dump(a["cost"]));
        }
        return out;
    };
    // Two units come from lot a at 2.0 and the third from a made lot at the line's own cost of
    // 4.0, giving (2 × 2.0 + 4.0) / 3 = 8 / 3. Lot numbers run per product, which is why Oil and
    // Tea below start at LOT-001.
    EXPECT_EQ(allocations(sale["items"][0]), (std::vector<std::string>{"a:LOT-001:2:2.0", "new:LOT-002:1:4.0"}));
    EXPECT_DOUBLE_EQ(sale["items"][0]["cost"].get<double>(), 8.0 / 3);
    // Oil's line has no cost, so the product's buyPrice of 7.0 is used.
    EXPECT_EQ(allocations(sale["items"][1]), (std::vector<std::string>{"new:LOT-001:1:7.0"}));
    // With neither a line cost nor a buyPrice the units cost 0.0.
    EXPECT_EQ(allocations(sale["items"][2]), (std::vector<std::string>{"new:LOT-001:2:0.0"}));
    EXPECT_EQ(products[2]["sold"], 2);
    // A sale without a serial records its moves without a reference.
    EXPECT_EQ(moves(), (std::vector<std::string>{"Rice sale -3 -", "Oil sale -1 -", "Tea sale -2 -"}));
}

TEST_F(InvoiceStockTest, AnImportedSaleIsNeverChangedAndAlwaysPassesTheCheck) {
    storeLots({{"a", "Rice", 5, 5, 2.0, "2024-01-01"}});
    // Nothing is on hand (5 - 5), so without importBatch the second sale below, marked as returned
    // and asking for 50, would be reported short.
    std::vector<Json> products = rowsOf(R"([{"name":"Rice","quantity":5,"sold":5,"trackExpiry":true}])");
    for (const char* text : {R"({"importBatch":"imp_1","items":[{"name":"Rice","qty":5}]})",
                             R"({"importBatch":"imp_1","stockReturned":true,"items":[{"name":"Rice","qty":50}]})"}) {
        SCOPED_TRACE(text);
        Json sale = parseJson(text);
        const Json before = sale;
        kavlo::stock::returnInvoiceStock(sale, products, books);
        EXPECT_TRUE(kavlo::stock::reapplyInvoiceStock(sale, products, books).empty());
        EXPECT_TRUE(kavlo::stock::invoiceStockShortages(sale, products).isEmpty());
        EXPECT_TRUE(kavlo::stock::invoiceExpiryShortages(sale, products, lots).empty());
        // The mark is neither added to the first sale nor removed from the second.
        EXPECT_EQ(sale, before);
        EXPECT_EQ(products[0]["sold"], 5);
        EXPECT_EQ(consumedOf("a"), 5);
        EXPECT_TRUE(ledger.pending().empty());
        EXPECT_FALSE(lots.dirty());
    }
}

// Each expected text is the product's name with the units on hand in brackets, not the number
// missing.
struct ShortageCase {
    const char* what;
    const char* sale;
    std::vector<std::string> shortages;
};

TEST_F(InvoiceStockTest, TheRestoreCheckSumsEachProductsLines) {
    // On hand is quantity less sold: 5 Rice and 3 Salt. Tea's quantity is a text and its sold is
    // null; both count as 0, so Tea has nothing on hand.
    const std::vector<Json> products = rowsOf(R"([{"name":"Rice","quantity":10,"sold":5},{"name":"Salt","quantity":3,"sold":0},)"
                                              R"({"name":"Tea","quantity":"9","sold":null}])");
    // In the first case 3 + 4 = 7 exceeds the 5 on hand, though neither line does so alone. Asking
    // for exactly what is on hand passes. Only a true boolean stockReturned makes the check look
    // at the lines at all.
    const std::vector<ShortageCase> cases{
        {"two lines of one product count together", R"({"stockReturned":true,"items":[{"name":"Rice","qty":3},{"name":"Rice","qty":4}]})",
         {"Rice (5)"}},
        {"names in the order of their first line",
         R"({"stockReturned":true,"items":[{"name":"Tea","qty":1},{"name":"Rice","qty":6},{"name":"Salt","qty":4}]})",
         {"Tea (0)", "Rice (5)", "Salt (3)"}},
        {"enough on hand", R"({"stockReturned":true,"items":[{"name":"Rice","qty":5},{"name":"Salt","qty":3}]})", {}},
        {"free lines, empty quantities and unknown products pass",
         R"({"stockReturned":true,"items":[{"name":"Rice","qty":9,"tracked":false},{"name":"Rice","qty":0},)"
         R"({"name":"Rice","qty":-4},{"name":"Gone","qty":9},{"qty":9},"junk"]})",
         {}},
        {"a sale whose stock was not returned", R"({"items":[{"name":"Rice","qty":9}]})", {}},
        {"returned as a text is not returned", R"({"stockReturned":"true","items":[{"name":"Rice","qty":9}]})", {}},
        {"lines that are no list", R"({"stockReturned":true,"items":{"name":"Rice","qty":9}})", {}},
    };
    for (const ShortageCase& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList expected;
        for (const std::string& s : c.shortages) expected << QString::fromStdString(s);
        EXPECT_EQ(kavlo::stock::invoiceStockShortages(parseJson(c.sale), products), expected);
    }
}

TEST_F(InvoiceStockTest, ASaleWhoseExpiryTrackedStockIsShortIsRefusedWholeAndNothingChanges) {
    // The lot dated day(0) still counts as sellable and the one dated day(-1) as expired; a lot
    // with no date is counted apart and is not sellable.
    storeLots({{"rice", "Rice", 9, 0, 1.0, "2024-01-01"},
               {"old", "Milk", 5, 0, 1.0, "2024-01-01", day(-1)},
               {"fresh", "Milk", 2, 0, 1.5, "2024-02-01", day(0)},
               {"undated", "Milk", 1, 0, 1.5, "2024-02-01"}});
    // Milk's 8 units equal 5 + 2 + 1 in its lots, so the count of units alone finds no shortage.
    std::vector<Json> products = rowsOf(R"([{"name":"Rice","quantity":9,"sold":0},)"
                                        R"({"name":"Milk","quantity":8,"sold":0,"trackExpiry":true}])");
    Json sale = parseJson(R"({"invoiceSerial":7,"stockReturned":true,"items":[{"name":"Rice","qty":2},)"
                          R"({"name":"Milk","qty":2},{"name":"Milk","qty":1}]})");
    const Json saleBefore = sale;
    const std::string productsBefore = dumpAll(products);
    const std::string lotsBefore = lotsText();

    // The two Milk lines together need 2 + 1 = 3 and only 2 are sellable. The first line alone
    // would have passed.
    const std::vector<StockExpiryShortage> expected{{QStringLiteral("Milk"), 2, 5, 1}};
    EXPECT_EQ(kavlo::stock::invoiceExpiryShortages(sale, products, lots), expected);
    EXPECT_TRUE(kavlo::stock::invoiceStockShortages(sale, products).isEmpty());  // the units are there
    // Rice stands before Milk and has enough stock, yet it is not taken either: the expiry check
    // has to finish for the whole sale before anything changes, or a refusal would leave the sale
    // half applied.
    EXPECT_EQ(kavlo::stock::reapplyInvoiceStock(sale, products, books), expected);
    EXPECT_EQ(sale, saleBefore);
    EXPECT_EQ(dumpAll(products), productsBefore);
    EXPECT_EQ(lotsText(), lotsBefore);
    EXPECT_TRUE(ledger.pending().empty());
    EXPECT_FALSE(lots.dirty());

    // Fresh goods arrive: the whole sale is taken again.
    lots.addBatch(QStringLiteral("Milk"), 4, 1.2, kavlo::stock::LotSource::purchase, {{}, QString::fromStdString(day(10)), {}, {}});
    // Sellable Milk is now 2 + 4 = 6, enough for the 3 needed.
    EXPECT_TRUE(kavlo::stock::reapplyInvoiceStock(sale, products, books).empty());
    EXPECT_EQ(products[0]["sold"], 2);
    EXPECT_EQ(products[1]["sold"], 3);
    // The lot that expires first is used up before the newly added one.
    EXPECT_EQ(consumedOf("fresh"), 2);
    EXPECT_EQ(consumedOf("old"), 0);
    EXPECT_FALSE(sale.contains("stockReturned"));
    // Moves are recorded per line, so the two Milk lines stay separate here although the check
    // added them up.
    EXPECT_EQ(moves(), (std::vector<std::string>{"Rice sale -2 7", "Milk sale -2 7", "Milk sale -1 7"}));
}

// The expected texts read "name (on hand/units to take back)".
struct PurchaseCase {
    const char* what;
    QuantitiesByName newQty;
    QuantitiesByName oldQty;
    QStringList shortages;
};

TEST_F(InvoiceStockTest, APurchaseEditMayNotTakeAwayMoreThanIsOnHand) {
    const std::vector<Json> products = rowsOf(R"([{"name":"A","quantity":10,"sold":5},{"name":"B","quantity":2,"sold":2},)"
                                              R"({"name":"C","quantity":4,"sold":0}])");
    // For A, 10 - 5 = 5 are on hand. Going from 10 to 4 takes back 6, which is short, while going
    // from 10 to 6 takes back 4 and passes. A name absent from the new quantities counts as 0, so
    // C loses 5 with 4 on hand. C is listed before B because the result follows the order of the
    // old quantities.
    const std::vector<PurchaseCase> cases{
        {"a reduction above the stock on hand", {{"A", 4}}, {{"A", 10}}, {"A (5/6)"}},
        {"a rise", {{"A", 12}}, {{"A", 10}}, {}},
        {"a reduction within the stock on hand", {{"A", 6}}, {{"A", 10}}, {}},
        {"a product only in the new quantities is never short", {{"B", 3}}, {}, {}},
        {"a product left out of the new quantities loses all", {}, {{"C", 5}, {"B", 1}}, {"C (4/5)", "B (0/1)"}},
        {"an unknown product passes", {{"Z", 0}}, {{"Z", 9}}, {}},
    };
    for (const PurchaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kavlo::stock::purchaseEditStockShortages(products, c.newQty, c.oldQty), c.shortages);
    }
}

}  // namespace
