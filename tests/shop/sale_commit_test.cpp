// Committing a sale end to end on a real main database: what is stored for a new sale, an edit, a
// credit sale; the step order (the serial before the checks); a refusal by the stored data (nothing
// written, the lists read again, the lines kept); a store that fails (nothing half-written, nothing
// changed in memory, the sale saved anew by the retry); a step that throws in the middle (everything
// given back); the bad inputs, each refused with its message and nothing stored lost.

#include "sale_commit_fixture.h"

#include "shop/core/merchant_state.h"
#include "stock/core/stock_ledger.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>
#include <limits>

using namespace kavlo_test;
using kavlo::shop::SaleCommitOutcome;
using kavlo::shop::SaleMessage;

namespace {

// Both products are open for sale: Rice 10 - 2 = 8 units, Tea 4 - 0 = 4. The expected limits and
// messages below, such as "Rice (8)" and "Tea (4)", come from these numbers.
const char* kRiceAndTea = R"([{"id":"p1","name":"Rice","quantity":10,"sold":2,"buyPrice":3.0,"sellPrice":5.0,"docNo":"P-000001"},
                              {"id":"p2","name":"Tea","quantity":4,"sold":0,"buyPrice":1.0,"sellPrice":2.0,"docNo":"P-000002"}])";
// The lots agree with the Rice row: l1 has 5 - 2 = 3 units left and l2 has 5, together the same 8
// the product shows. The older and cheaper lot comes first, so the lots and cost expected on a
// sale show the order in which units are taken. Tea has no lots at all.
const char* kRiceLots = R"([{"id":"l1","lot":"LOT-001","item":"Rice","qty":5,"consumed":2,"cost":2.0,"date":"2024-01-01T00:00:00.000","source":"purchase"},
                            {"id":"l2","lot":"LOT-002","item":"Rice","qty":5,"consumed":0,"cost":4.0,"date":"2024-02-01T00:00:00.000","source":"purchase"}])";

// Starts each test from the same two products and two Rice lots, with no sale, customer or move
// stored. A test that needs other rows puts them itself and calls loadBook() again, because the
// lists in memory were already read here.
class SaleCommitTest : public SaleBookTest {
protected:
    // The rows are put before loadBook(), so that the lists in memory start equal to the stored
    // ones.
    void SetUp() override {
        put(bk::inventory, kRiceAndTea);
        put(bk::stockBatches, kRiceLots);
        loadBook();
    }
};

TEST_F(SaleCommitTest, ANewPaidSaleIsStoredWithItsStockLotsAndMovesInOneGo) {
    openEditor();
    // The last argument is the line's own limit, which the sale checks apart from the stock it
    // reads. Here both limits equal the open stock, so neither line is held back.
    editor->lines = {line("Rice", 4, 5.0, 8), line("Tea", 1, 2.0, 4)};
    Json freeLine = Json::parse(R"({"name":"Bag","qty":1,"price":0.5,"total":0.5,"tracked":false})");
    editor->lines.push_back(freeLine);
    bool movesReadBeforeWrite = false;
    // The hook runs just before the write step, the last moment at which the moves log can still
    // be seen as loaded or not without the write itself having touched it.
    beforeWrite = [&] { movesReadBeforeWrite = context.books->list(bk::stockMoves).loaded(); };

    const auto result = save(paid());
    ASSERT_EQ(result.outcome, SaleCommitOutcome::saved);
    // The whole vector is compared, so a step that is added, left out or moved fails here. The
    // serial comes first, and remembering comes only after the write has gone through.
    EXPECT_EQ(steps, (std::vector<std::string>{"serial", "products", "write", "remember"}));
    EXPECT_TRUE(movesReadBeforeWrite) << "the moves log is read on workers with the products, not inside the write";

    const std::vector<Json> storedSales = storedRows(bk::sales);
    ASSERT_EQ(storedSales.size(), 1u);
    const Json& sale = storedSales[0];
    std::vector<std::string> keys;
    for (auto it = sale.begin(); it != sale.end(); ++it) keys.push_back(it.key());
    // Keys are collected in the order in which they are stored and compared as a sequence. Moving
    // a key in the sale breaks this test just as adding or dropping one does; id and docNo come
    // last.
    EXPECT_EQ(keys, (std::vector<std::string>{"items", "total", "date", "shop", "invoiceName", "invoiceSerial",
                                              "paymentStatus", "paidAmount", "paymentMethod", "customerName",
                                              "customerPhone", "id", "docNo"}));
    EXPECT_EQ(sale["docNo"], "SI-000001");
    EXPECT_EQ(sale["invoiceSerial"], 1);
    // 4 x 5.0 for the Rice, 1 x 2.0 for the Tea and 0.5 for the bag make 22.5. The free line
    // counts towards the total although it takes no stock.
    EXPECT_EQ(sale["total"].get<double>(), 22.5);
    EXPECT_EQ(sale["paidAmount"].get<double>(), 22.5);
    EXPECT_EQ(sale["date"], "2024-03-05T14:07:09.120");
    EXPECT_EQ(sale["shop"]["name"], "Dar");
    // Rice: 3 units left in the first lot at 2.0, then 1 from the second at 4.0.
    const Json& rice = sale["items"][0];
    EXPECT_EQ(json::dump(rice["lots"]), R"([{"id":"l1","lot":"LOT-001","qty":3,"cost":2.0},{"id":"l2","lot":"LOT-002","qty":1,"cost":4.0}])");
    // The unit cost is the average over the lots taken, weighted by quantity: (3 x 2.0 + 1 x 4.0)
    // / 4 = 2.5. The product's own buyPrice of 3.0 plays no part.
    EXPECT_DOUBLE_EQ(rice["cost"].get<double>(), 2.5);
    EXPECT_FALSE(sale["items"][2].contains("lots"));  // a free line takes no stock

    const std::vector<Json> products = storedRows(bk::inventory);
    // Rice had 2 sold before and gains 4, Tea goes from 0 to 1.
    EXPECT_EQ(products[0]["sold"], 6);
    EXPECT_EQ(products[1]["sold"], 1);
    const std::vector<Json> lots = storedRows(bk::stockBatches);
    // The first lot is used up (2 + 3 = 5 of 5) before the second one is touched.
    EXPECT_EQ(lots[0]["consumed"], 5);
    EXPECT_EQ(lots[1]["consumed"], 1);
    const std::vector<Json> moves = storedRows(bk::stockMoves);
    // Three lines give two moves: the free line leaves none, while Tea gets one even though it has
    // no lots.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0]["name"], "Rice");
    EXPECT_EQ(moves[0]["type"], "sale");
    EXPECT_EQ(moves[0]["delta"], -4);
    // The move refers to the sale by its invoice serial, written as text, not by its id or docNo.
    EXPECT_EQ(moves[0]["ref"], "1");
    EXPECT_EQ(moves[1]["name"], "Tea");
    // After a save nothing may wait in memory: a move still queued or a lot still marked as
    // changed would be written a second time with the next change.
    EXPECT_TRUE(stock.ledger.pending().empty());
    EXPECT_FALSE(stock.lots.dirty());

    // The editor is ready for the next sale.
    EXPECT_TRUE(editor->lines.empty());
    EXPECT_FALSE(editor->saving);
    EXPECT_NE(stored(bk::freeItems).find("\"Bag\""), std::string::npos);  // the free line is remembered
}

TEST_F(SaleCommitTest, ACreditSaleWritesTheCustomersDebtInTheSameTransaction) {
    openEditor();
    editor->lines = {line("Tea", 2, 2.0, 4)};
    // The blanks around the name are deliberate: the account below must be opened as "Sidi". No
    // customer list is stored yet, so this sale also creates the first account.
    const auto result = save(onCredit(QStringLiteral(" Sidi "), QStringLiteral("22334455")));
    ASSERT_EQ(result.outcome, SaleCommitOutcome::saved);

    const std::vector<Json> storedCustomers = storedRows(bk::customers);
    ASSERT_EQ(storedCustomers.size(), 1u);
    const Json& customer = storedCustomers[0];
    EXPECT_EQ(customer["name"], "Sidi");
    // Nothing is paid, so the whole total of 2 x 2.0 becomes the balance.
    EXPECT_EQ(customer["balance"].get<double>(), 4.0);
    EXPECT_EQ(customer["docNo"], "C-000001");
    ASSERT_EQ(customer["transactions"].size(), 1u);
    const Json sale = storedRows(bk::sales)[0];
    // The link goes both ways: the account's transaction holds the sale's id and the sale holds
    // the account's id. The ids are compared with each other because their values are not fixed by
    // the test.
    EXPECT_EQ(customer["transactions"][0]["invoiceId"], sale["id"]);
    EXPECT_EQ(sale["customerId"], customer["id"]);
    EXPECT_EQ(sale["paymentStatus"], "debt");
    EXPECT_EQ(sale["paidAmount"].get<double>(), 0.0);
    EXPECT_EQ(sale["debtDueDate"], "2024-03-31");
}

TEST_F(SaleCommitTest, AnEditGivesItsOldUnitsBackToTheirLotsBeforeTakingTheNewOnes) {
    openEditor();
    // Three units empty l1 exactly (2 + 3 = 5), which sets up the edit: if its old units were not
    // given back first, the edit would find nothing left in l1.
    editor->lines = {line("Rice", 3, 5.0, 8)};
    ASSERT_EQ(save(paid()).outcome, SaleCommitOutcome::saved);
    const Json first = storedRows(bk::sales)[0];
    ASSERT_EQ(json::dump(first["items"][0]["lots"]), R"([{"id":"l1","lot":"LOT-001","qty":3,"cost":2.0}])");
    sales[0]["fromQuoteId"] = "q9";  // a key an edit drops

    openEditor(0);
    EXPECT_EQ(editor->oldQty.of(QStringLiteral("Rice")), 3);
    EXPECT_EQ(editor->availableFor(QStringLiteral("Rice")), 8);  // 10 - 5 sold + the 3 it holds
    editor->lines[0]["qty"] = 5;
    editor->lines[0]["total"] = 25.0;
    // The step list keeps growing over the saves of one test, so it is cleared to see the edit's
    // steps alone.
    steps.clear();
    const auto result = save(paid(QStringLiteral("Morning, corrected")));
    ASSERT_EQ(result.outcome, SaleCommitOutcome::saved);
    EXPECT_EQ(steps, (std::vector<std::string>{"products", "write", "remember"}));  // an edit takes no serial

    const std::vector<Json> storedSales = storedRows(bk::sales);
    ASSERT_EQ(storedSales.size(), 1u);
    const Json& sale = storedSales[0];
    // An edit keeps the identity of the sale: the same id, docNo and serial, in the same single
    // row.
    EXPECT_EQ(sale["id"], first["id"]);
    EXPECT_EQ(sale["docNo"], "SI-000001");
    EXPECT_EQ(sale["invoiceSerial"], 1);
    EXPECT_EQ(sale["status"], "modified");
    EXPECT_EQ(sale["modifiedBy"], "owner@shop.test");
    EXPECT_FALSE(sale.contains("fromQuoteId"));
    // The three units went back to l1 first, so the five come from l1 (3) and l2 (2) again.
    EXPECT_EQ(json::dump(sale["items"][0]["lots"]), R"([{"id":"l1","lot":"LOT-001","qty":3,"cost":2.0},{"id":"l2","lot":"LOT-002","qty":2,"cost":4.0}])");
    // 5 sold, minus the 3 given back, plus the 5 now taken.
    EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 7);
    const std::vector<Json> lots = storedRows(bk::stockBatches);
    // l1 goes from 5 to 2 by the return and back to 5; l2 gives the 2 units that l1 cannot.
    EXPECT_EQ(lots[0]["consumed"], 5);
    EXPECT_EQ(lots[1]["consumed"], 2);
    const std::vector<Json> moves = storedRows(bk::stockMoves);
    // An edit is logged as two moves, not as one difference: first +3 for the return, then -5 for
    // the new quantity. Their sum of -2 matches sold going from 5 to 7. The move of the first sale
    // stays in the log unchanged.
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[1]["type"], "saleRevert");
    EXPECT_EQ(moves[1]["delta"], 3);
    EXPECT_EQ(moves[2]["type"], "saleEdit");
    EXPECT_EQ(moves[2]["delta"], -5);
    EXPECT_EQ(moves[2]["ref"], "1");
}

TEST_F(SaleCommitTest, TheExpiryCheckOfAnEditCountsTheUnitsTheSaleAlreadyHolds) {
    // Five dated units, three of them sold by the stored sale: only two are open.
    put(bk::inventory, R"([{"id":"p3","name":"Milk","quantity":5,"sold":3,"buyPrice":1.0,"trackExpiry":true}])");
    // The single lot is open for 5 - 3 = 2 units, fewer than the 3 on the line. The edit can pass
    // only if the units held by the sale are counted as open to it.
    put(bk::stockBatches, R"([{"id":"m1","lot":"LOT-001","item":"Milk","qty":5,"consumed":3,"cost":1.0,"date":"2024-01-01T00:00:00.000","source":"purchase","expiry":"2024-06-01"}])");
    // The stored line names the lot and the quantity it took from it, which is what the edit has
    // to give back to m1.
    put(bk::sales, R"([{"items":[{"name":"Milk","qty":3,"price":2.0,"total":6.0,"lots":[{"id":"m1","lot":"LOT-001","expiry":"2024-06-01","qty":3,"cost":1.0}],"cost":1.0}],
                      "total":6.0,"date":"2024-03-01T09:00:00.000","invoiceName":"Milk","invoiceSerial":4,"paymentStatus":"paid",
                      "paidAmount":6.0,"paymentMethod":"cash","customerName":"","customerPhone":"","id":"s1","docNo":"SI-000004"}])");
    // The rows were replaced after SetUp() had loaded the book, so it must be read again before
    // the editor opens on row 0.
    loadBook();
    openEditor(0);
    editor->lines[0]["price"] = 2.5;  // the same three units at another price
    editor->lines[0]["total"] = 7.5;
    const auto result = save(paid(QStringLiteral("Milk")));
    // On a failure the key of the first message is printed; the check for an empty list keeps that
    // output from reading past its end.
    ASSERT_EQ(result.outcome, SaleCommitOutcome::saved) << (result.messages.empty() ? "" : result.messages[0].key.toStdString());
    EXPECT_EQ(storedRows(bk::sales)[0]["total"].get<double>(), 7.5);
    // Three units go back and three are taken again, so the lot and the product end where they
    // began while the total changes to 3 x 2.5 = 7.5.
    EXPECT_EQ(storedRows(bk::stockBatches)[0]["consumed"], 3);
    EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 3);
}

TEST_F(SaleCommitTest, TheSerialIsTakenBeforeTheChecksSoARefusedSaleUsesOne) {
    openEditor();
    // The line carries no limit of its own here, so the refusal has to come from the products read
    // during the save.
    editor->lines = {line("Tea", 9, 2.0)};  // only 4 in stock
    const auto refused = save(paid());
    ASSERT_EQ(refused.outcome, SaleCommitOutcome::refused);
    EXPECT_EQ(refused.messages,
              (std::vector<SaleMessage>{{"stock_changed_recheck", {{"items", "Tea (4)"}}}}));
    // The commit stops after reading the products. The write step is never reached, so there is
    // nothing to undo in the store.
    EXPECT_EQ(steps, (std::vector<std::string>{"serial", "products"}));
    // An empty text means that the list was never stored at all; a list stored without rows would
    // read "[]".
    EXPECT_EQ(stored(bk::sales), "");
    EXPECT_EQ(editor->lines[0]["maxQty"], 4);  // the limit follows the stock read
    EXPECT_FALSE(editor->saving);

    editor->lines = {line("Tea", 1, 2.0)};
    ASSERT_EQ(save(paid()).outcome, SaleCommitOutcome::saved);
    // The refused attempt used serial 1, so the first sale stored carries 2. Gaps in the serials
    // are therefore expected, and code must not take the highest serial for the number of sales.
    EXPECT_EQ(storedRows(bk::sales)[0]["invoiceSerial"], 2);
    EXPECT_EQ(stored(bk::inventory).find("\"sold\":1") != std::string::npos, true);
}

TEST_F(SaleCommitTest, TwoLinesOfOneProductAreCheckedSummedAndEachTakesItsLots) {
    openEditor();
    // Each line alone fits into the 8 open units; only their sum shows the shortage. The message
    // names the product once, with what is open for it.
    editor->lines = {line("Rice", 5, 5.0), line("Rice", 4, 5.0)};  // 9 > 8 open
    EXPECT_EQ(save(paid()).messages, (std::vector<SaleMessage>{{"stock_changed_recheck", {{"items", "Rice (8)"}}}}));
    editor->lines = {line("Rice", 3, 5.0), line("Rice", 2, 5.0)};
    ASSERT_EQ(save(paid()).outcome, SaleCommitOutcome::saved);
    const Json sale = storedRows(bk::sales)[0];
    // The first line empties l1, and the second starts where the first stopped, in l2. Each line
    // keeps its own lots and so its own cost: 2.0 for the first, 4.0 for the second.
    EXPECT_EQ(json::dump(sale["items"][0]["lots"]), R"([{"id":"l1","lot":"LOT-001","qty":3,"cost":2.0}])");
    EXPECT_EQ(json::dump(sale["items"][1]["lots"]), R"([{"id":"l2","lot":"LOT-002","qty":2,"cost":4.0}])");
    // The lines are summed for the check only: each still leaves its own move.
    EXPECT_EQ(storedRows(bk::stockMoves).size(), 2u);
}

TEST_F(SaleCommitTest, ARefusalByTheStoredDataWritesNothingReadsAgainAndKeepsTheLines) {
    openEditor();
    editor->lines = {line("Rice", 2, 5.0)};
    // Another device changes Rice after the products were read and before the write.
    beforeWrite = [this] {
        // Only the selling price differs, 6.0 instead of 5.0; the stock is the same. The refusal
        // therefore comes from the row having changed, not from a shortage.
        put(bk::inventory, R"([{"id":"p1","name":"Rice","quantity":10,"sold":2,"buyPrice":3.0,"sellPrice":6.0,"docNo":"P-000001"},
                               {"id":"p2","name":"Tea","quantity":4,"sold":0,"buyPrice":1.0,"sellPrice":2.0,"docNo":"P-000002"}])");
        beforeWrite = nullptr;
    };
    // Taken before the save, to show that the lots in the store are untouched by a sale that had
    // already picked its units.
    const std::string lotsBefore = stored(bk::stockBatches);
    const auto result = save(paid());
    ASSERT_EQ(result.outcome, SaleCommitOutcome::refusedByData);
    EXPECT_EQ(result.messages, (std::vector<SaleMessage>{{"sale_changed_elsewhere", {}}}));
    // The write step is entered and refuses, then the lists are read again. Nothing is remembered,
    // since no sale was stored.
    EXPECT_EQ(steps, (std::vector<std::string>{"serial", "products", "write", "reload"}));

    EXPECT_EQ(stored(bk::sales), "");
    EXPECT_EQ(stored(bk::stockBatches), lotsBefore);
    EXPECT_EQ(stored(bk::stockMoves), "");
    EXPECT_EQ(db().loadDouble(QStringLiteral("kavlo_invoice_seq")), 1.0);  // the serial is used up
    // The module reads the stored state again; nothing of the refused change is left in memory.
    EXPECT_TRUE(sales.empty());
    // The price of the other device shows that the list really was read again; putting back the
    // old copy would give 5.0.
    EXPECT_EQ(inventory[0]["sellPrice"].get<double>(), 6.0);
    EXPECT_EQ(inventory[0]["sold"], 2);
    // The 2 units the sale had taken are open again: 3 in l1 and 5 in l2.
    EXPECT_EQ(stock.lots.remainingFor(QStringLiteral("Rice")), 8);
    EXPECT_TRUE(stock.ledger.pending().empty());
    // The lines stay and save on the next press.
    ASSERT_EQ(editor->lines.size(), 1u);
    // The hook cleared itself on its first run, so this second save meets no change by another
    // device and goes through on the rows just read.
    ASSERT_EQ(save(paid()).outcome, SaleCommitOutcome::saved);
    EXPECT_EQ(storedRows(bk::sales).size(), 1u);
    EXPECT_EQ(storedRows(bk::inventory)[0]["sellPrice"].get<double>(), 6.0);  // the other device's change stays
    EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 4);
}

// The lists' rows go to the journal; the document counters are whole texts. Refusing only the
// journal lets the numbering through and fails the transaction itself.
void refuseListWrites(LocalDb& db) {
    // A connection of its own to the same database file. The trigger is part of the stored schema
    // and not a temporary one, so it also holds for the connection under test and stays after this
    // one closes, until it is dropped.
    SQLite::Database raw(db.filePath().toStdString(), SQLite::OPEN_READWRITE);
    // RAISE(ABORT) makes the insert fail with an error, as a full disk would from the caller's
    // view. IF NOT EXISTS lets the function be called again while the trigger is in place.
    raw.exec("CREATE TRIGGER IF NOT EXISTS refuse_journal BEFORE INSERT ON kv_journal "
             "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
}

TEST_F(SaleCommitTest, AFailedWriteLeavesNothingHalfWrittenAndTheRetryWritesIt) {
    struct Case {
        const char* where;
        std::function<void(LocalDb&)> fail;
    };
    // The two cases fail at different depths: the first refuses already when document numbers are
    // given, the second lets those pass and fails on the rows of the lists. Both must look the
    // same to the user and leave the same state.
    for (const Case& c : {Case{"while numbering", [](LocalDb& d) { refuseWrites(d); }},
                          Case{"in the transaction", [](LocalDb& d) { refuseListWrites(d); }}}) {
        SCOPED_TRACE(c.where);
        // The test framework has run SetUp() once for the whole test, not for each case. Calling
        // it again gives the second case the first products and lots instead of those changed by
        // the first case's sale.
        SetUp();
        // These lists are not put by SetUp(), so the sale, debt and move of the first case would
        // otherwise remain. Storing "[]" also lets the checks below compare with a known text.
        put(bk::customers, "[]");
        put(bk::sales, "[]");
        put(bk::stockMoves, "[]");
        loadBook();
        openEditor();
        editor->lines = {line("Rice", 2, 5.0)};
        // The failure is switched on only when the write begins, so the reads and checks before it
        // run as usual.
        beforeWrite = [this, &c] { c.fail(db()); };
        const std::string before[] = {stored(bk::inventory), stored(bk::stockBatches), stored(bk::customers)};
        // Read from the store instead of taken as 0, because the sale saved by the first case may
        // already have moved the counter. The check after the retry is relative to this value.
        const auto serialBefore = static_cast<qint64>(db().loadDouble(QStringLiteral("kavlo_invoice_seq")));
        const auto failed = save(onCredit(QStringLiteral("Amina")));
        ASSERT_EQ(failed.outcome, SaleCommitOutcome::writeFailed);
        EXPECT_EQ(failed.messages, (std::vector<SaleMessage>{{"save_failed_retry", {}}}));
        EXPECT_EQ(stored(bk::sales), "[]");
        EXPECT_EQ(stored(bk::inventory), before[0]);
        EXPECT_EQ(stored(bk::stockBatches), before[1]);
        EXPECT_EQ(stored(bk::customers), before[2]);
        EXPECT_EQ(stored(bk::stockMoves), "[]");
        // Nothing of the sale is left in memory: the lists, the lots and the move queue are as
        // stored; the editor keeps its lines.
        EXPECT_TRUE(commit->writePending());
        EXPECT_TRUE(sales.empty());
        EXPECT_EQ(inventory[0]["sold"], 2);
        EXPECT_TRUE(customers.empty());
        EXPECT_FALSE(stock.lots.dirty());
        EXPECT_EQ(stock.lots.remainingFor(QStringLiteral("Rice")), 8);
        EXPECT_TRUE(stock.ledger.pending().empty());
        EXPECT_EQ(editor->lines.size(), 1u);

        // The store is repaired just before the retry writes, which undoes both kinds of failure,
        // whichever case is running. IF EXISTS is needed because the first case never made the
        // trigger.
        beforeWrite = [this] {
            acceptWrites(db());
            SQLite::Database(db().filePath().toStdString(), SQLite::OPEN_READWRITE).exec("DROP TRIGGER IF EXISTS refuse_journal");
        };
        steps.clear();
        const auto retried = save(onCredit(QStringLiteral("Amina")));
        ASSERT_EQ(retried.outcome, SaleCommitOutcome::saved);
        EXPECT_EQ(steps, (std::vector<std::string>{"serial", "products", "write", "remember"}));  // the sale anew
        EXPECT_EQ(storedRows(bk::sales).size(), 1u);
        // Unlike a refused sale, which uses up its serial, a failed write leaves the counter as it
        // was, so the retry gets the next number without a gap.
        EXPECT_EQ(storedRows(bk::sales)[0]["invoiceSerial"], serialBefore + 1);  // the failed sale stored no serial
        EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 4);
        // The debt is 2 x 5.0 = 10.0, counted once. Had the failed attempt left its part in
        // memory, the balance would be 20.0.
        EXPECT_EQ(storedRows(bk::customers)[0]["balance"].get<double>(), 10.0);
        EXPECT_EQ(storedRows(bk::stockMoves).size(), 1u);
        // l1 had 2 units used and gives 2 more; taking them twice would show here as 5 and spill
        // over into l2.
        EXPECT_EQ(storedRows(bk::stockBatches)[0]["consumed"], 4);
        EXPECT_FALSE(stock.lots.dirty());
        EXPECT_FALSE(commit->writePending());
        EXPECT_TRUE(editor->lines.empty());
        beforeWrite = nullptr;
        steps.clear();
    }
}

// Two dated products whose names differ only by blanks share their lots: both expiry checks pass,
// then taking the second one's units throws in the middle of the sale. Nothing may stay changed.
TEST_F(SaleCommitTest, AStepThatThrowsInTheMiddleGivesEverythingBackAndTheSaleCanBeTriedAgain) {
    // Each product counts 5 open units of its own, but the only lot, stored below under "Milk",
    // holds 5 for both together.
    put(bk::inventory, R"([{"id":"p1","name":"Milk","quantity":5,"sold":0,"buyPrice":1.0,"trackExpiry":true},
                           {"id":"p2","name":"Milk ","quantity":5,"sold":0,"buyPrice":1.0,"trackExpiry":true}])");
    put(bk::stockBatches, R"([{"id":"m1","lot":"LOT-001","item":"Milk","qty":5,"consumed":0,"cost":1.0,"date":"2024-01-01T00:00:00.000","source":"purchase","expiry":"2024-06-01"}])");
    loadBook();
    openEditor();
    // 3 units fit the 5 in the lot for either line alone, but both need 6. The first line takes
    // its 3, then the second finds only 2.
    editor->lines = {line("Milk", 3, 2.0), line("Milk ", 3, 2.0)};
    const std::string before[] = {stored(bk::inventory), stored(bk::stockBatches)};
    const auto result = save(paid());
    // The outcome is a refusal, not a failed write, because the sale broke off before anything was
    // sent to the store. The user still gets the same message to try again.
    ASSERT_EQ(result.outcome, SaleCommitOutcome::refused);
    EXPECT_EQ(result.messages, (std::vector<SaleMessage>{{"save_failed_retry", {}}}));
    EXPECT_FALSE(editor->saving);
    EXPECT_EQ(stored(bk::sales), "");
    EXPECT_EQ(stored(bk::inventory), before[0]);
    EXPECT_EQ(stored(bk::stockBatches), before[1]);
    EXPECT_TRUE(sales.empty());
    EXPECT_EQ(inventory[0]["sold"], 0);
    EXPECT_EQ(inventory[1]["sold"], 0);
    EXPECT_FALSE(stock.lots.dirty());
    // All 5 units are open again, so the 3 taken by the first line were given back and not just
    // those of the line that threw.
    EXPECT_EQ(stock.lots.remainingFor(QStringLiteral("Milk")), 5);
    EXPECT_TRUE(stock.ledger.pending().empty());

    // Within what the lots hold, the same editor saves.
    editor->lines = {line("Milk", 3, 2.0), line("Milk ", 2, 2.0)};
    // 3 + 2 uses up the lot exactly, which would be impossible if the failed attempt still held
    // any units.
    ASSERT_EQ(save(paid()).outcome, SaleCommitOutcome::saved);
    EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 3);
    EXPECT_EQ(storedRows(bk::inventory)[1]["sold"], 2);
    EXPECT_EQ(storedRows(bk::stockBatches)[0]["consumed"], 5);
}

TEST_F(SaleCommitTest, ANameMadeAmbiguousMeanwhileIsRefusedInsideTheTransaction) {
    // An empty customer list is stored and loaded first, so the early name check finds no account
    // called Amina and lets the sale go on to the write.
    put(bk::customers, "[]");
    loadBook();
    openEditor();
    editor->lines = {line("Tea", 1, 2.0)};
    // Another device opens an account of the same name after the name was checked.
    beforeWrite = [this] {
        put(bk::customers, R"([{"id":"c9","name":"Amina","balance":0}])");
        beforeWrite = nullptr;
    };
    const auto result = save(onCredit(QStringLiteral("Amina")));
    // The stored customers are looked at again during the write. Without that, the sale would open
    // a second account under a name that now belongs to another one.
    ASSERT_EQ(result.outcome, SaleCommitOutcome::refusedByData);
    EXPECT_EQ(result.messages, (std::vector<SaleMessage>{{"sale_name_registered", {}}}));
    EXPECT_EQ(stored(bk::sales), "");
    EXPECT_EQ(storedRows(bk::customers).size(), 1u);
    // An account opened in memory for the refused sale would make this two.
    ASSERT_EQ(customers.size(), 1u);  // read again: the other device's account only
    EXPECT_EQ(editor->lines.size(), 1u);
}

TEST_F(SaleCommitTest, AnEditorClosedDuringTheWaitStopsWithoutAMessage) {
    openEditor();
    editor->lines = {line("Tea", 1, 2.0)};
    // The editor is closed once the products have been read, so the commit must ask again whether
    // it is still shown after a wait, and not only at its start.
    afterProducts = [this] { editorShown = false; };
    const auto result = save(paid());
    EXPECT_EQ(result.outcome, SaleCommitOutcome::closed);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(stored(bk::sales), "");
    // The saving mark is cleared on this way out too; otherwise the editor state would stay locked
    // as if a save were still running.
    EXPECT_FALSE(editor->saving);
}

TEST_F(SaleCommitTest, ACreditNameOfAnUnlinkedAccountIsRefusedAPaidSaleUnderItIsNot) {
    put(bk::suppliers, R"([{"id":"v1","name":"Ahmed Salem","debt":0}])");
    loadBook();
    // The editor opens without the supplier list. The commit then has to fetch it before it can
    // compare the name, which is the extra "suppliers" step expected below.
    openEditor(std::nullopt, nullptr, /*withSuppliers=*/false);
    editor->lines = {line("Tea", 1, 2.0)};
    // Written in small letters and with two blanks, the name must still be found equal to "Ahmed
    // Salem": the comparison ignores case and repeated blanks.
    const auto refused = save(onCredit(QStringLiteral("ahmed  salem")));
    EXPECT_EQ(refused.messages, (std::vector<SaleMessage>{{"sale_name_registered", {}}}));
    EXPECT_EQ(steps, (std::vector<std::string>{"serial", "products", "suppliers"}));
    EXPECT_EQ(stored(bk::sales), "");

    kavlo::shop::SaleAnswers answers = paid();
    answers.customerName = QStringLiteral("Ahmed Salem");
    ASSERT_EQ(save(answers).outcome, SaleCommitOutcome::saved);
    EXPECT_EQ(storedRows(bk::sales)[0]["customerName"], "Ahmed Salem");
    // A paid sale opens no debt, so the name is kept only as text on the sale and is linked to no
    // account.
    EXPECT_FALSE(storedRows(bk::sales)[0].contains("customerId"));
}

TEST_F(SaleCommitTest, AnEditOfAPaidSaleKeepsThePaidAmountWithinTheTolerance) {
    // A partial sale of 10.0 with 4.0 paid in cash. The payment is already on record, so an edit
    // may not change its amount or its box.
    put(bk::sales, R"([{"items":[{"name":"Tea","qty":1,"price":10.0,"total":10.0}],"total":10.0,"date":"2024-03-01T09:00:00.000",
                      "invoiceName":"T","invoiceSerial":3,"paymentStatus":"partial","paidAmount":4.0,"paymentMethod":"cash",
                      "payments":[{"id":"x","amount":4.0,"method":"cash","date":"2024-03-01T09:00:00.000"}],
                      "customerName":"Lea","customerPhone":"","id":"s1"}])");
    loadBook();
    struct Case {
        const char* paid;
        const char* box;
        bool accepted;
    };
    // The first case is off by 0.01 and refused, the last by 0.003 and accepted, so the tolerance
    // lies between the two. The middle one has the right amount but another box. The accepted case
    // must stay last: it stores the edit, after which the search for "modified" below would find
    // it.
    for (const Case& c : {Case{"4.01", "cash", false}, Case{"4", "bankily", false}, Case{"4.003", "cash", true}}) {
        SCOPED_TRACE(std::string(c.paid) + " " + c.box);
        // The editor is opened anew for each case, so no answer or line of the case before is
        // carried over.
        openEditor(0);
        kavlo::shop::SaleAnswers answers = onCredit(QStringLiteral("Lea"));
        answers.status = QStringLiteral("partial");
        answers.paidText = QString::fromLatin1(c.paid);
        answers.box = QString::fromLatin1(c.box);
        const auto result = save(answers);
        if (c.accepted) {
            EXPECT_EQ(result.outcome, SaleCommitOutcome::saved);
        } else {
            EXPECT_EQ(result.messages, (std::vector<SaleMessage>{{"sale_payment_locked", {}}}));
            EXPECT_EQ(stored(bk::sales).find("modified"), std::string::npos);
        }
    }
}

// Bad input, each refused with a clear message and nothing stored changed.
TEST_F(SaleCommitTest, BadInputIsRefusedWithItsMessageAndNothingStoredChanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        // Each case gets the fixture and the answers, so it can spoil the lines, the stored rows
        // or what the user typed, while all the rest stays a sale that would be accepted.
        std::function<void(SaleCommitTest&, kavlo::shop::SaleAnswers&)> prepare;
        SaleMessage expected;
    };
    auto withLine = [](Json l) {
        // The line is captured by value because the returned function is called long after the
        // parameter of withLine is gone.
        return [l](SaleCommitTest& t, kavlo::shop::SaleAnswers&) { t.editor->lines = {l}; };
    };
    Json bigPrice = line("Tea", 1, 2.0);
    // Only the price is spoiled here and only the total in the next line, so each of the two
    // numbers is shown to be checked by itself.
    bigPrice["price"] = std::numeric_limits<double>::infinity();
    Json nanTotal = line("Tea", 1, 2.0);
    nanTotal["total"] = nan;
    const std::vector<Case> cases{
        {"empty invoice name", [](SaleCommitTest&, kavlo::shop::SaleAnswers& a) { a.invoiceName = QStringLiteral("  "); },
         {"invoice_name_required", {}}},
        {"credit without a customer", [](SaleCommitTest&, kavlo::shop::SaleAnswers& a) {
             a.status = QStringLiteral("debt");
             a.customerName = QStringLiteral(" ");
         }, {"customer_name_required", {}}},
        {"credit name of marks only", [](SaleCommitTest&, kavlo::shop::SaleAnswers& a) {
             a.status = QStringLiteral("debt");
             // An Arabic vowel mark and a stretching stroke. Trimming blanks leaves both in place,
             // yet they hold no letter, so the name must count as empty.
             a.customerName = QString(QChar(0x064E)) + QChar(0x0640);
         }, {"customer_name_required", {}}},
        {"partial with a decimal comma", [](SaleCommitTest&, kavlo::shop::SaleAnswers& a) {
             a.status = QStringLiteral("partial");
             a.customerName = QStringLiteral("Lea");
             // The comma is refused rather than read as 1 or 15, either of which would record a
             // payment nobody made.
             a.paidText = QStringLiteral("1,5");
         }, {"paid_amount_invalid", {}}},
        {"partial of 0", [](SaleCommitTest&, kavlo::shop::SaleAnswers& a) {
             a.status = QStringLiteral("partial");
             a.customerName = QStringLiteral("Lea");
             a.paidText = QStringLiteral("0");
         }, {"paid_amount_invalid", {}}},
        {"partial of the total", [](SaleCommitTest&, kavlo::shop::SaleAnswers& a) {
             a.status = QStringLiteral("partial");
             a.customerName = QStringLiteral("Lea");
             // The line comes to 1 x 2.0, so 2 is the full amount. With the case of 0 above, this
             // fixes the range: a partial payment lies strictly between 0 and the total.
             a.paidText = QStringLiteral("2");
         }, {"paid_amount_invalid", {}}},
        {"quantity 0", withLine(line("Tea", 0, 2.0)), {"qty_invalid_min1", {}}},
        {"negative quantity", withLine(line("Tea", -1, 2.0)), {"qty_invalid_min1", {}}},
        {"quantity above its limit", withLine(line("Tea", 3, 2.0, 2)), {"not_enough_stock", {{"name", "Tea"}, {"qty", "2"}}}},
        {"negative price", withLine(line("Tea", 1, -1.0)), {"price_invalid", {}}},
        {"infinite price", withLine(bigPrice), {"price_invalid", {}}},
        {"total not a number", withLine(nanTotal), {"price_invalid", {}}},
        {"product removed on another device", [](SaleCommitTest& t, kavlo::shop::SaleAnswers&) {
             // The rows change after the editor was opened, so the refusal depends on the save
             // reading the products again. A product no longer found counts as 0 open units.
             t.put(bk::inventory, R"([{"id":"p1","name":"Rice","quantity":10,"sold":2}])");
         }, {"stock_changed_recheck", {{"items", "Tea (0)"}}}},
        {"product renamed on another device", [](SaleCommitTest& t, kavlo::shop::SaleAnswers&) {
             // The id p2 is still there, but a line is matched to its product by name, so "Tea"
             // has no stock any more.
             t.put(bk::inventory, R"([{"id":"p1","name":"Rice","quantity":10,"sold":2},{"id":"p2","name":"Green tea","quantity":4,"sold":0}])");
         }, {"stock_changed_recheck", {{"items", "Tea (0)"}}}},
        {"stock stored as texts", [](SaleCommitTest& t, kavlo::shop::SaleAnswers&) {
             // A quantity stored as text is not turned into a number: "4" counts as 0, and the
             // sale is refused instead of resting on a guessed stock.
             t.put(bk::inventory, R"([{"id":"p2","name":"Tea","quantity":"4","sold":null}])");
         }, {"stock_changed_recheck", {{"items", "Tea (0)"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Some cases replace the stored products, so they are put back and loaded before each one.
        put(bk::inventory, kRiceAndTea);
        loadBook();
        const std::string lotsBefore = stored(bk::stockBatches);
        openEditor();
        // A line that would be accepted; the cases about lines replace it in prepare().
        editor->lines = {line("Tea", 1, 2.0)};
        kavlo::shop::SaleAnswers answers = paid();
        c.prepare(*this, answers);
        // Taken after prepare(), which may itself store other products. The comparison is then
        // about what the save does, not about what the case set up.
        const std::string inventoryStored = stored(bk::inventory);
        const auto result = save(answers);
        EXPECT_EQ(result.outcome, SaleCommitOutcome::refused);
        EXPECT_EQ(result.messages, std::vector<SaleMessage>{c.expected});
        EXPECT_EQ(stored(bk::sales), "");
        EXPECT_EQ(stored(bk::inventory), inventoryStored);
        EXPECT_EQ(stored(bk::stockBatches), lotsBefore);
        EXPECT_EQ(stored(bk::stockMoves), "");
        EXPECT_TRUE(stock.ledger.pending().empty());
        EXPECT_FALSE(editor->saving);
        // The lines stay in the editor, so the user can correct the input and press save again.
        EXPECT_FALSE(editor->lines.empty());
    }
}

}  // namespace

namespace {

// The commit as the shop module runs it: over the module's shared state.
class ModuleSaleTest : public SaleBookTest {
protected:
    void SetUp() override {
        put(bk::inventory, kRiceAndTea);
        put(bk::stockBatches, kRiceLots);
        // The state is built over the fixture's books and lots, so the checks on stock and on the
        // stored rows see what the module changes.
        shop = std::make_unique<kavlo::shop::MerchantShopState>(*context.books, stock.lots,
                                                                kavlo::shop::MerchantShopState::Options{});
        // Both an empty result and a false one fail the comparison. A fatal failure in SetUp()
        // also keeps the test body from running on lists that were not loaded.
        ASSERT_EQ(kavlo_test::await(shop->loadAll()), std::optional<bool>(true));
        // The editor is given the module's working lists, the same ones the commit's services act
        // on, so a sale shows up in shop->sales() without being copied over.
        moduleEditor = std::make_unique<kavlo::shop::SaleEditorState>(
            kavlo::shop::SaleEditorOpening{shop->working(bk::inventory), shop->working(bk::sales),
                                           shop->working(bk::customers), &shop->working(bk::suppliers), nullptr, {}},
            &clock);
        // These are the module's own steps. Only the two questions about open windows are answered
        // here, and the write is wrapped to let a test act just before it.
        kavlo::shop::SaleCommitSteps steps = kavlo::shop::moduleSaleSteps(kavlo_test::moduleServices(context), *shop);
        steps.editorShown = [] { return true; };
        steps.dialogShown = [] { return true; };
        // The module's write is copied into the capture before steps.write is replaced. Calling
        // steps.write by name inside would lead back to this wrapper without end.
        steps.write = [this, write = steps.write](std::optional<qint64> serial) -> QCoro::Task<> {
            if (beforeWrite) beforeWrite();
            auto writing = write(serial);
            co_await writing;
        };
        // Built last, once the steps are wrapped, from the editor and the module state that it
        // works on.
        moduleCommit = std::make_unique<kavlo::shop::SaleCommit>(
            *moduleEditor, kavlo::shop::moduleSaleServices(kavlo_test::moduleServices(context), *shop, QStringLiteral("en")), steps);
    }
    kavlo::shop::SaleCommitResult saveInModule(const kavlo::shop::SaleAnswers& answers) {
        // If waiting gives no result, a default one is returned, so the test fails on its checks
        // instead of on an empty optional.
        return kavlo_test::await(moduleCommit->run(answers)).value_or(kavlo::shop::SaleCommitResult{});
    }
    // The order of these three matters: members are destroyed from the last to the first, so the
    // commit goes before the editor and the module state it was built on.
    std::unique_ptr<kavlo::shop::MerchantShopState> shop;
    std::unique_ptr<kavlo::shop::SaleEditorState> moduleEditor;
    std::unique_ptr<kavlo::shop::SaleCommit> moduleCommit;
};

TEST_F(ModuleSaleTest, AFailedWriteChangesNothingAndTheNextSaveWritesTheSale) {
    moduleEditor->lines = {SaleBookTest::line("Rice", 1, 5.0)};
    shop->shopInfo.set(QStringLiteral("name"), QStringLiteral("Dar Salam"));
    // A count queued before the sale: its number is given in the sale's transaction, not before.
    stock.ledger.record(Json{{"name", "Rice"}, {"quantity", 12}, {"sold", 2}}, 2, kavlo::stock::StockMoveType::adjust);
    // The counters are one stored text, and a key such as "IA" appears in it only once a number of
    // that kind has been stored. With nothing stored the text is empty, so the search simply finds
    // nothing.
    const auto counters = [this] { return db().getString(kavlo::books::keys::docCounters.name()).value_or(std::string()); };
    beforeWrite = [this] {
        refuseListWrites(db());
        beforeWrite = nullptr;
    };
    const auto failed = saveInModule(paid());
    ASSERT_EQ(failed.outcome, SaleCommitOutcome::writeFailed) << (failed.messages.empty() ? "" : failed.messages[0].key.toStdString());
    EXPECT_TRUE(shop->sales().empty());
    EXPECT_EQ(shop->products()[0]["sold"], 2);
    // The number for the count was not kept when the transaction failed; otherwise the retry would
    // give IA-000002 and leave a gap.
    EXPECT_EQ(counters().find("\"IA\""), std::string::npos) << counters();
    // One move, not two: the sale's own move was taken out of the queue again, while the count
    // queued before it was kept.
    EXPECT_EQ(stock.ledger.pending().size(), 1u);  // the count waits for the next write

    SQLite::Database(db().filePath().toStdString(), SQLite::OPEN_READWRITE).exec("DROP TRIGGER refuse_journal");
    int redraws = 0;
    // Connected after the failed attempt, so only signals from the successful save are counted.
    QObject::connect(shop.get(), &kavlo::shop::MerchantShopState::changed, [&redraws] { ++redraws; });
    const auto saved = saveInModule(paid());
    ASSERT_EQ(saved.outcome, SaleCommitOutcome::saved);
    EXPECT_GE(redraws, 1);  // the books told the module of its own sale
    EXPECT_EQ(shop->sales().size(), 1u);
    const std::vector<Json> stored = storedRows(bk::sales);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["shop"]["name"], "Dar Salam");  // the shop information of this save
    const std::vector<Json> moves = storedRows(bk::stockMoves);
    // The waiting count and the sale's move are written together, in the order in which they were
    // queued.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0]["type"], "adjust");
    EXPECT_EQ(moves[0]["docNo"], "IA-000001");
    EXPECT_NE(counters().find("\"IA\":1"), std::string::npos) << counters();
}

}  // namespace
