// The invoices list's and the trash's writes over a real main database: a sale trashed and
// restored (refused whole, with nothing stored changed, when the stock or a dated lot is short),
// deleted for good, the trash emptied, and payments collected through the sale's debt entry.
// Each is one change: a store that fails leaves everything where it was, and the same call then
// writes it.

#include "sale_commit_fixture.h"
#include "shop/core/invoice_actions.h"
#include "stock/core/stock_ledger.h"

#include <gtest/gtest.h>

using namespace kavlo_test;
using namespace kavlo::shop;

namespace {

// The tests put rows into the store as JSON text, load the books, run one action through ib(), and
// then compare the stored rows and, where it matters, the lists in memory.
class InvoiceActionsTest : public SaleBookTest {
protected:
    // The address at the end is the acting user, which a trashed sale carries as deletedBy. The
    // clock is the fixture's, so the written times are exact.
    InvoiceBooks ib() {
        return InvoiceBooks{*context.books, stock.lots, stock.ledger, &clock, QStringLiteral("en"),
                            QStringLiteral("owner@shop.test")};
    }
    InvoiceActionResult run(QCoro::Task<InvoiceActionResult> task) {
        // If the await gives no result, a default refusal takes its place, so the test fails on
        // ok() instead of reading an empty optional.
        return kavlo_test::await(std::move(task)).value_or(kavlo::fail(InvoiceActionRefusal{}));
    }
    // A record is named by its position in the list together with the id expected there.
    static RecordRef ref(std::size_t index, const char* key) { return RecordRef{index, QString::fromLatin1(key)}; }

    // A credit sale of 5 Rice (taken from lot a) to Atlas, its debt on Atlas's account.
    void storeShop(const std::string& saleExtra = "", int sold = 5, const std::string& productExtra = "") {
        // Both extras are spliced in just before a closing brace, so a text that is not empty must
        // start with a comma, as in ,"importBatch":"b1".
        put(bk::inventory, R"([{"id":"p1","name":"Rice","quantity":10,"sold":)" + std::to_string(sold) +
                               R"(,"buyPrice":2)" + productExtra + "}]");
        put(bk::sales, R"([{"id":"s1","docNo":"SI-000001","invoiceName":"Morning","invoiceSerial":1,)"
                       R"("date":"2024-03-01T10:00:00","total":100,"paymentStatus":"debt","paidAmount":0,)"
                       R"("customerName":"Atlas","customerId":"c1","items":[{"name":"Rice","qty":5,"price":20,"total":100,)"
                       R"("lots":[{"id":"a","lot":"LOT-001","qty":5,"cost":2.0}],"cost":2.0}])" +
                           saleExtra + "}]");
        // The account's only entry points to the sale by invoiceId, and its 100 is the whole
        // balance, so undoing the sale must bring the balance to exactly 0.
        put(bk::customers, R"([{"id":"c1","docNo":"C-000001","name":"Atlas","balance":100,"transactions":[)"
                           R"({"amount":100,"note":"x","date":"2024-03-01T10:00:00","invoiceId":"s1"}]}])");
        // The lot's consumed follows the same number as the product's sold. With the default of 5,
        // both have 10 - 5 = 5 left, which agrees with the 5 the sale's line took from lot a.
        put(bk::stockBatches, R"([{"id":"a","lot":"LOT-001","item":"Rice","qty":10,"consumed":)" +
                                  std::to_string(sold) + R"(,"cost":2.0,"date":"2024-01-01","source":"purchase"}])");
        // The rows went straight into the store, so the lists in memory have to be loaded from it
        // before an action works on them.
        loadBook();
    }
    // Holds the raw text of the five lists these actions can write. The defaulted comparison
    // covers all five, so two equal snapshots mean that none of the stored text changed.
    struct Stored {
        std::string sales, inventory, customers, lots, moves;
        bool operator==(const Stored&) const = default;
    };
    Stored storedAll() {
        return {stored(bk::sales), stored(bk::inventory), stored(bk::customers), stored(bk::stockBatches),
                stored(bk::stockMoves)};
    }
};

// One sale goes there and back: sold and consumed run 5, 0, 5 and the balance runs 100, 0, 100.
// Each stored list is checked after both steps.
TEST_F(InvoiceActionsTest, ATrashedSaleGivesItsStockAndDebtBackAndARestoreTakesThemAgain) {
    storeShop();
    ASSERT_TRUE(run(trashSale(ib(), ref(0, "s1"))).ok());
    Json sale = storedRows(bk::sales)[0];
    EXPECT_EQ(sale["status"], "trashed");
    EXPECT_EQ(sale["deletedBy"], "owner@shop.test");
    EXPECT_EQ(sale["deletedAt"], "2024-03-05T14:07:09.120");
    // This mark records that trashing gave the goods back. It is gone again after the restore, and
    // a sale whose stock was not returned does not get it.
    EXPECT_EQ(sale["stockReturned"], true);
    EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 0);
    EXPECT_EQ(storedRows(bk::customers)[0]["balance"].get<double>(), 0);
    // The debt's entry is removed from the account, not balanced by an opposite one.
    EXPECT_TRUE(storedRows(bk::customers)[0]["transactions"].empty());
    EXPECT_EQ(storedRows(bk::stockBatches)[0]["consumed"], 0);
    ASSERT_EQ(storedRows(bk::stockMoves).size(), 1u);
    EXPECT_EQ(storedRows(bk::stockMoves)[0]["type"], "saleRevert");
    // The stock move was stored by the same call, so none is left waiting in the queue.
    EXPECT_TRUE(stock.ledger.pending().empty());

    // Trashing it again is refused: it is no longer what the list showed.
    EXPECT_EQ(run(trashSale(ib(), ref(0, "s1"))).error().error, InvoiceActionError::gone);

    ASSERT_TRUE(run(restoreSale(ib(), ref(0, "s1"))).ok());
    sale = storedRows(bk::sales)[0];
    // The status may be absent or anything but trashed. contains() comes first so that the key is
    // read only where it exists.
    EXPECT_FALSE(sale.contains("status") && sale["status"] == "trashed");
    EXPECT_FALSE(sale.contains("stockReturned"));
    EXPECT_FALSE(sale.contains("deletedBy"));
    EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 5);
    EXPECT_EQ(storedRows(bk::customers)[0]["balance"].get<double>(), 100);
    EXPECT_EQ(storedRows(bk::stockBatches)[0]["consumed"], 5);
    // The restore adds a move of its own and leaves the revert in place, so the history holds 1 +
    // 1 = 2 moves.
    EXPECT_EQ(storedRows(bk::stockMoves).size(), 2u);
}

TEST_F(InvoiceActionsTest, AnImportedSaleLeavesTheTrashWithItsDebtButWithoutStock) {
    // The importBatch key is what makes this an imported sale. Trashing it returns no goods, so
    // sold stays at 5 throughout, while the debt still goes from 100 to 0 and back.
    storeShop(R"(,"importBatch":"b1")");
    ASSERT_TRUE(run(trashSale(ib(), ref(0, "s1"))).ok());
    EXPECT_FALSE(storedRows(bk::sales)[0].contains("stockReturned"));
    EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 5);
    EXPECT_EQ(storedRows(bk::customers)[0]["balance"].get<double>(), 0);
    ASSERT_TRUE(run(restoreSale(ib(), ref(0, "s1"))).ok());
    EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 5);
    EXPECT_EQ(storedRows(bk::customers)[0]["balance"].get<double>(), 100);
}

TEST_F(InvoiceActionsTest, ARestoreIsRefusedWholeWhenTheStockOrASellableDatedLotIsShort) {
    struct Case {
        const char* what;
        int sold;
        std::string productExtra;
        std::string lotExpiry;
        InvoiceActionError error;
    };
    // The sale needs 5 Rice. In the first case 10 - 8 = 2 are on hand. In the second all 10 are,
    // but the product tracks expiry and its only lot ran out on 2024-03-01, before the clock's
    // 2024-03-05, so none of it can be sold.
    const Case cases[] = {
        {"quantity: 10 on hand less 8 sold leaves 2 of 5", 8, "", "", InvoiceActionError::stockShort},
        {"the only lot expired", 0, R"(,"trackExpiry":true)", "2024-03-01", InvoiceActionError::expiryShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(bk::inventory, R"([{"id":"p1","name":"Rice","quantity":10,"sold":)" + std::to_string(c.sold) + c.productExtra +
                               "}]");
        // The sale is stored as already trashed with its stock returned, so restoring it has to
        // take the 5 Rice again and meets the shortage.
        put(bk::sales, R"([{"id":"s1","invoiceSerial":1,"status":"trashed","deletedBy":"x","stockReturned":true,)"
                       R"("total":100,"paymentStatus":"debt","customerName":"Atlas","items":[{"name":"Rice","qty":5,"price":20}]}])");
        put(bk::customers, R"([{"id":"c1","name":"Atlas","balance":0,"transactions":[]}])");
        std::string lot = R"([{"id":"a","lot":"LOT-001","item":"Rice","qty":10,"consumed":0,"cost":2.0,"date":"2024-01-01")";
        // Without an expiry the key is left out altogether, so the lot of the first case is
        // undated.
        if (!c.lotExpiry.empty()) lot += R"(,"expiry":")" + c.lotExpiry + "\"";
        put(bk::stockBatches, lot + R"(,"source":"purchase"}])");
        loadBook();
        // Taken after the load, so a difference later on can only come from the restore.
        const Stored before = storedAll();
        const auto result = run(restoreSale(ib(), ref(0, "s1")));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().error, c.error);
        // A stock refusal lists each short product with what is left of it, here 10 - 8 = 2, hence
        // "Rice (2)". An expiry refusal reports its shortage in a separate list.
        if (c.error == InvoiceActionError::stockShort) EXPECT_EQ(result.error().items, QStringList{"Rice (2)"});
        else ASSERT_EQ(result.error().expiry.size(), 1u);
        EXPECT_EQ(storedAll(), before);
        // The list in memory must still show the sale in the trash too, or the screen and the
        // store would disagree.
        EXPECT_EQ(sales.rows.view()[0]["status"], "trashed");
        EXPECT_TRUE(stock.ledger.pending().empty());
    }
}

TEST_F(InvoiceActionsTest, AStoreThatFailsLeavesTheSaleWhereItWasAndTheSameCallThenWritesIt) {
    storeShop();
    // The snapshot is taken while writes still work. They are refused only around the first call,
    // so the second one meets the same rows with a working store.
    const Stored before = storedAll();
    refuseWrites(db());
    const auto failed = run(trashSale(ib(), ref(0, "s1")));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().error, InvoiceActionError::failed);
    acceptWrites(db());
    EXPECT_EQ(storedAll(), before);
    // The lists, the lots and the queue are as stored: nothing half-done waits in memory.
    EXPECT_FALSE(sales.rows.view()[0].contains("status"));
    EXPECT_EQ(inventory.rows.view()[0]["sold"], 5);
    EXPECT_EQ(customers.rows.view()[0]["balance"].get<double>(), 100);
    // Lot a still has 10 - 5 = 5 left, so the 5 that the failed trash would have returned were not
    // kept in memory.
    EXPECT_EQ(stock.lots.remainingFor(QStringLiteral("Rice")), 5);
    EXPECT_TRUE(stock.ledger.pending().empty());

    // The same reference is still good because the row did not change. The single move counted
    // below shows that the failed attempt left none behind to be written with this one.
    ASSERT_TRUE(run(trashSale(ib(), ref(0, "s1"))).ok());
    EXPECT_EQ(storedRows(bk::sales)[0]["status"], "trashed");
    EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 0);
    EXPECT_EQ(storedRows(bk::stockMoves).size(), 1u);
}

TEST_F(InvoiceActionsTest, AProductDeletedForGoodTakesItsLotsOnlyWhenNoLiveProductBearsItsName) {
    // Lots are tied to a product by name, not by id. When p2 is also called Rice, lot a still
    // belongs to a live product and has to stay; otherwise it goes with p1.
    for (const bool liveTwin : {false, true}) {
        SCOPED_TRACE(liveTwin ? "a live product keeps the name" : "the name is gone");
        std::string products = R"([{"id":"p1","name":"Rice","status":"deleted","deletedBy":"x"})";
        if (liveTwin) products += R"(,{"id":"p2","name":"Rice","quantity":3,"sold":0})";
        put(bk::inventory, products + "]");
        put(bk::stockBatches, R"([{"id":"a","lot":"LOT-001","item":"Rice","qty":3,"consumed":0,"cost":2.0,"source":"purchase"}])");
        put(bk::sales, "[]");
        loadBook();
        ASSERT_TRUE(run(deleteProductForever(ib(), ref(0, "p1"))).ok());
        EXPECT_EQ(storedRows(bk::inventory).size(), liveTwin ? 1u : 0u);
        EXPECT_EQ(storedRows(bk::stockBatches).size(), liveTwin ? 1u : 0u);
    }
}

TEST_F(InvoiceActionsTest, EmptyingTheTrashRemovesEveryTrashedSaleAndDeletedProductAndNothingElse) {
    put(bk::inventory, R"([{"id":"p1","name":"Oil","status":"deleted"},{"id":"p2","name":"Rice","quantity":1}])");
    // The live s2 stands between two trashed sales, so removing s1 shifts the positions of the
    // rows after it. The right rows must go all the same.
    put(bk::sales, R"([{"id":"s1","status":"trashed","items":[]},{"id":"s2","items":[]},{"id":"s3","status":"trashed","items":[]}])");
    put(bk::stockBatches, R"([{"id":"a","item":"Oil","qty":3,"consumed":0,"cost":1},{"id":"b","item":"Rice","qty":1,"consumed":0,"cost":1}])");
    loadBook();
    ASSERT_TRUE(run(emptyTrash(ib())).ok());
    ASSERT_EQ(storedRows(bk::sales).size(), 1u);
    EXPECT_EQ(storedRows(bk::sales)[0]["id"], "s2");
    ASSERT_EQ(storedRows(bk::inventory).size(), 1u);
    EXPECT_EQ(storedRows(bk::inventory)[0]["id"], "p2");
    ASSERT_EQ(storedRows(bk::stockBatches).size(), 1u);
    EXPECT_EQ(storedRows(bk::stockBatches)[0]["item"], "Rice");
    // s2 now stands at index 0, so the reference finds it, but a sale that is not in the trash
    // cannot be deleted for good and is reported as gone.
    ASSERT_TRUE(run(deleteSaleForever(ib(), ref(0, "s2"))).error().error == InvoiceActionError::gone);
}

// ---- Collection ------------------------------------------------------------------------------------

class CollectTest : public InvoiceActionsTest {
protected:
    // Sale s1 due 100 on 2024-03-01 to Atlas, whose balance says 60 (an older difference).
    void storeDue(double balance = 60, const std::string& saleDate = "2024-03-01T10:00:00") {
        put(bk::inventory, "[]");
        put(bk::sales, R"([{"id":"s1","date":")" + saleDate +
                           R"(","total":100,"paymentStatus":"debt","paidAmount":0,"paymentMethod":"bankily",)"
                           R"("customerName":"Atlas","customerId":"c1","items":[]}])");
        // The balance is set apart from the entry of 100, so a test can make the two disagree.
        // std::to_string writes 60 as 60.000000, which is still a valid JSON number.
        put(bk::customers, R"([{"id":"c1","name":"Atlas","balance":)" + std::to_string(balance) +
                               R"(,"transactions":[{"amount":100,"note":"x","date":"2024-03-01T10:00:00","invoiceId":"s1"}]}])");
        loadBook();
    }
    double collectible() {
        return collectibleOf(customers.rows.view(), sales.rows.view(), sales.rows.view()[0], &clock);
    }
    InvoiceActionResult pay(std::optional<double> amount) {
        // Passing no amount collects all that can be collected, which is how a sale is marked
        // paid.
        return run(collectPayment(ib(), InvoicePayment{ref(0, "s1"), amount, QString(), QString(), std::nullopt}));
    }
};

TEST_F(CollectTest, WhatCanBeCollectedIsTheDueAmountUpToThePositiveBalanceOnceTheDayHasCome) {
    struct Case {
        const char* what;
        double balance;
        std::string date;
        double expected;
    };
    // The result is the smaller of the due amount and the balance, with a negative balance counted
    // as 0: min(100, 60) = 60 and min(100, 250) = 100. The last sale is dated 2024-03-06, a day
    // after the clock's 2024-03-05, so nothing can be taken yet.
    const Case cases[] = {
        {"due 100, balance 60", 60, "2024-03-01T10:00:00", 60},
        {"due 100, balance 250", 250, "2024-03-01T10:00:00", 100},
        {"balance below 0", -5, "2024-03-01T10:00:00", 0},
        {"dated tomorrow", 60, "2024-03-06T09:00:00", 0},
    };
    for (const Case& c : cases) {
        // Replaces all three lists and reloads them, so no case sees the rows of the one before.
        storeDue(c.balance, c.date);
        EXPECT_DOUBLE_EQ(collectible(), c.expected) << c.what;
    }
}

TEST_F(CollectTest, AnAmountAboveWhatCanBeCollectedOrNotAPositiveNumberStoresNothing) {
    storeDue();
    const std::string before = stored(bk::sales);
    // 60.01 is over the 60 by 0.01, far more than the tolerance. NaN needs its own refusal, since
    // every ordering comparison with it is false and a plain check against the limit would let it
    // through.
    for (const double amount : {60.01, 0.0, -1.0, std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()}) {
        const auto r = pay(amount);
        ASSERT_FALSE(r.ok()) << amount;
        EXPECT_EQ(r.error().error, InvoiceActionError::notCollectible) << amount;
        EXPECT_EQ(stored(bk::sales), before) << amount;
    }
    // Within the tolerance of 1e-6.
    ASSERT_TRUE(pay(60.0000005).ok());
    // The amount was over by only 5e-7. It covers about 60 of the 100, so the sale is partial even
    // though the customer's balance is used up. The payment takes the sale's own method.
    const Json sale = storedRows(bk::sales)[0];
    EXPECT_EQ(sale["paymentStatus"], "partial");
    EXPECT_EQ(sale["payments"].back()["method"], "bankily");
}

TEST_F(CollectTest, TypedAmountsReadADecimalCommaAndRefuseWhatIsNotAFiniteNumber) {
    struct Case {
        const char* typed;
        std::optional<double> read;
    };
    // The comma is read as a decimal point and outer spaces are dropped. 1e999 is too large for a
    // double, so it is refused like Infinity. -1 is read as a number here, and it is
    // collectPayment that turns it down.
    const Case cases[] = {{"12,5", 12.5}, {" 60 ", 60.0}, {"", std::nullopt},        {"Infinity", std::nullopt},
                          {"1e999", std::nullopt}, {"abc", std::nullopt}, {"-1", -1.0}};
    for (const Case& c : cases) EXPECT_EQ(typedAmount(QString::fromUtf8(c.typed)), c.read) << c.typed;
}

TEST_F(CollectTest, MarkPaidTurnsAnEarlierAccountPaymentIntoThePaymentItWasAndCollectsTheRest) {
    put(bk::inventory, "[]");
    put(bk::sales, R"([{"id":"s1","date":"2024-03-01T10:00:00","total":100,"paymentStatus":"debt","paidAmount":0,)"
                   R"("paymentMethod":"cash","customerName":"Atlas","customerId":"c1","items":[]}])");
    // The earlier 30 was paid on the account and names no invoice, so the balance is 100 - 30 = 70
    // while the sale itself still says that nothing was paid.
    put(bk::customers, R"([{"id":"c1","name":"Atlas","balance":70,"transactions":[)"
                       R"({"amount":100,"note":"x","date":"2024-03-01T10:00:00","invoiceId":"s1"},)"
                       R"({"id":"r1","kind":"payment","amount":-30,"box":"sedad","date":"2024-03-02T10:00:00"}]}])");
    loadBook();
    EXPECT_DOUBLE_EQ(collectible(), 70);
    // Only 70 is collected now. The earlier 30 is written on the sale as a payment too, so 30 + 70
    // = 100 and the status becomes paid.
    ASSERT_TRUE(pay(std::nullopt).ok());
    const Json sale = storedRows(bk::sales)[0];
    EXPECT_EQ(sale["paymentStatus"], "paid");
    ASSERT_EQ(sale["payments"].size(), 2u);
    EXPECT_EQ(sale["payments"][0]["amount"].get<double>(), 30);
    // Marks money that had already reached the account. It must not lower the balance a second
    // time: 70 - 70 = 0, where counting the 30 again would give -30.
    EXPECT_EQ(sale["payments"][0]["priorPartyReceipt"], true);
    EXPECT_EQ(sale["payments"][1]["amount"].get<double>(), 70);
    EXPECT_EQ(sale["payments"][1]["method"], "cash");
    const Json customer = storedRows(bk::customers)[0];
    EXPECT_NEAR(customer["balance"].get<double>(), 0, 1e-9);
    // Nothing more to collect.
    EXPECT_EQ(pay(std::nullopt).error().error, InvoiceActionError::notCollectible);
}

TEST_F(CollectTest, ThePaymentsSheetShowsTheMoneyTakenAtTheSaleUntilAPaymentItemisesIt) {
    put(bk::inventory, "[]");
    put(bk::sales, R"([{"id":"s1","date":"2024-03-01T10:00:00","total":100,"paymentStatus":"partial","paidAmount":30,)"
                   R"("paymentMethod":"bankily","customerName":"Atlas","customerId":"c1","items":[]},)"
                   R"({"id":"s2","date":"2024-03-01T11:00:00","total":40,"paymentStatus":"debt","paidAmount":0,"items":[]}])");
    // The 30 was taken at the sale, so only the remaining 100 - 30 = 70 went on the account. s2
    // has no customer and therefore no entry here.
    put(bk::customers, R"([{"id":"c1","name":"Atlas","balance":70,"transactions":[)"
                       R"({"amount":70,"note":"x","date":"2024-03-01T10:00:00","invoiceId":"s1"}]}])");
    loadBook();
    SalePaymentsView v = salePaymentsOf(customers.rows.view(), sales.rows.view(), sales.rows.view()[0], &clock);
    EXPECT_DOUBLE_EQ(v.total, 100);
    EXPECT_DOUBLE_EQ(v.remaining, 70);
    EXPECT_DOUBLE_EQ(v.paid, 30);
    EXPECT_DOUBLE_EQ(v.collectible, 70);
    ASSERT_EQ(v.rows.size(), 1u);
    // The sale stores no payments list, so this row is made from its paidAmount, its method and
    // its date.
    EXPECT_EQ(json::dump(v.rows[0]), R"({"amount":30.0,"method":"bankily","date":"2024-03-01T10:00:00"})");

    ASSERT_TRUE(run(collectPayment(ib(), InvoicePayment{ref(0, "s1"), 20.0, QString(), QString(), std::nullopt})).ok());
    // Loaded again so that the view is built from what was stored, with 100 - 30 - 20 = 50
    // remaining.
    loadBook();
    v = salePaymentsOf(customers.rows.view(), sales.rows.view(), sales.rows.view()[0], &clock);
    ASSERT_EQ(v.rows.size(), 2u);  // the 30 itemised first, then the 20
    EXPECT_DOUBLE_EQ(v.rows[0]["amount"].get<double>(), 30);
    EXPECT_DOUBLE_EQ(v.rows[1]["amount"].get<double>(), 20);
    EXPECT_DOUBLE_EQ(v.remaining, 50);

    // No customer, no entry: the sale's own remaining, nothing collectible, no rows.
    v = salePaymentsOf(customers.rows.view(), sales.rows.view(), sales.rows.view()[1], &clock);
    EXPECT_DOUBLE_EQ(v.remaining, 40);
    EXPECT_DOUBLE_EQ(v.collectible, 0);
    EXPECT_TRUE(v.rows.empty());
}

}  // namespace
