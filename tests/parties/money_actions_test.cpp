// Expenses, cash movements, transfers and bank accounts over a real store: the box checks with
// their tolerances, the stored shapes, the deletion guard, the merged history and the box cards.

#include "parties_fixture.h"

#include "parties/core/cash_history.h"
#include "parties/core/money_actions.h"

#include <gtest/gtest.h>

using namespace kavlo::parties;
namespace keys = kavlo::books::keys;

namespace {

// Builds the drafts that the sheets would hand over, on top of the store and the boxes() helper of
// the parties fixture. Balances are passed in by each test and are not computed from the stored
// rows, so a test can pair any balance with any list.
class MoneyTest : public kavlo_test::PartiesTest {
protected:
    // The amount is text, as typed, so that parsing is tested along with saving. The blanks round
    // the title are there to show that it is stored trimmed.
    ExpenseDraft expense(const char* amount, const char* box = "cash") {
        ExpenseDraft d;
        d.title = QStringLiteral("  Rent of March ");
        d.amountText = QString::fromLatin1(amount);
        d.box = QString::fromLatin1(box);
        d.date = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        return d;
    }
    // Carries no date: the stored one comes from the clock given to addCashMove(). The reason is
    // padded for the same purpose as the title above.
    CashMove move(bool in, const char* amount, const char* box = "cash") {
        CashMove m;
        m.isIn = in;
        m.amountText = QString::fromLatin1(amount);
        m.box = QString::fromLatin1(box);
        m.reason = QStringLiteral(" float ");
        return m;
    }
};

TEST_F(MoneyTest, ExpenseAgainstTheBoxWithinTheTolerance) {
    // 100 out of 100.003 is accepted, while 99.99 is one hundredth short and refused. The refusal
    // carries both figures, the amount needed and the amount there.
    ASSERT_TRUE(saveExpense(books, expense("100"), boxes({{"cash", 100.003}})));
    const auto refused = saveExpense(books, expense("100"), boxes({{"cash", 99.99}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error, MoneyError::insufficient);
    EXPECT_DOUBLE_EQ(refused.error().required, 100);
    EXPECT_DOUBLE_EQ(refused.error().available, 99.99);
    // The this-> is required: the new variable already hides the method of the same name inside
    // its own initialiser.
    const std::vector<Json> stored = this->stored(keys::expenses);
    ASSERT_EQ(stored.size(), 1u);
    // Compares the whole text, so the order of the keys and the form 100.0 are fixed as well. The
    // first expense in an empty list gets number 1 in its docNo.
    EXPECT_EQ(json::dump(stored[0]),
              R"({"title":"Rent of March","amount":100.0,"category":"rent","paymentMethod":"cash","boxTracked":true,"date":"2024-03-05T00:00:00.000","docNo":"EXP-000001"})");
}

TEST_F(MoneyTest, ExpenseRefusesBadTextsBeforeTheBox) {
    // The box holds 1e9, so a refusal can only come from the text. 1e999 is too large for a
    // double, and 12,5 fails because the comma is not taken as a decimal sign.
    for (const char* bad : {"", "0", "-5", "abc", "1e999", "12,5", "Infinity"}) {
        const auto r = saveExpense(books, expense(bad), boxes({{"cash", 1e9}}));
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().error, MoneyError::amountRequired) << bad;
    }
    ExpenseDraft blank = expense("5");
    blank.title = QStringLiteral("   ");
    EXPECT_EQ(saveExpense(books, blank, boxes({{"cash", 1e9}})).error().error, MoneyError::reasonRequired);
    // Checked once at the end for all the refusals above: none of them may have written to the
    // list.
    EXPECT_EQ(storedText(keys::expenses), "-");
}

// Editing an expense gives back its old amount to its old box. Going from 80 to 100 needs 20 more
// in the same box, but the full 100 in another one.
TEST_F(MoneyTest, ExpenseEditNeedsTheIncreaseInTheSameBoxAndTheWholeAmountElsewhere) {
    store(keys::expenses, R"([{"title":"Old","amount":80,"category":"odd","date":"2024-01-01T00:00:00.000","docNo":"EXP-000007","importBatch":"b1"}])");
    // A copy of the row as the sheet first saw it. It is what the save and the deletion compare
    // with the store to notice a change made meanwhile.
    const Json original = stored(keys::expenses)[0];
    ExpenseDraft d = expense("100");
    d.index = 0;
    d.original = original;
    // The stored row names no box, and the 20 asked for here shows that it counts as paid from
    // cash. 19.99 is refused and exactly 20 is accepted below.
    EXPECT_EQ(saveExpense(books, d, boxes({{"cash", 19.99}})).error().required, 20);
    ExpenseDraft moved = d;
    moved.box = QStringLiteral("bankily");
    EXPECT_EQ(saveExpense(books, moved, boxes({{"bankily", 99}})).error().required, 100);
    ASSERT_TRUE(saveExpense(books, d, boxes({{"cash", 20}})));
    const Json edited = stored(keys::expenses)[0];
    // Fields that the draft does not know must survive the edit: the document number is kept, not
    // drawn again, and so is the import mark.
    EXPECT_EQ(edited["docNo"], "EXP-000007");
    EXPECT_EQ(edited["importBatch"], "b1");
    EXPECT_FALSE(edited.contains("boxTracked"));  // an imported expense still moves no balance
    EXPECT_EQ(edited["paymentMethod"], "cash");
    // The list changed under the sheet: nothing is written over it.
    EXPECT_EQ(saveExpense(books, d, boxes({{"cash", 1e9}})).error().error, MoneyError::changed);
    // The same guard for deletion: the copy from before the edit is refused, the current row is
    // accepted.
    EXPECT_EQ(deleteExpense(books, 0, original).error().error, MoneyError::changed);
    ASSERT_TRUE(deleteExpense(books, 0, edited));
    EXPECT_TRUE(stored(keys::expenses).empty());
}

// The two checks differ on purpose of this test: a cash movement of 60.01 out of 60 is refused,
// while a transfer may go over the balance by a few thousandths.
TEST_F(MoneyTest, CashOutIsExactTransferHasTheToleranceAndBothKeepTheirShapes) {
    // Exactly the whole balance may be taken out; the limit is inclusive.
    EXPECT_TRUE(addCashMove(books, move(false, "60"), boxes({{"cash", 60}}), &clock));
    EXPECT_EQ(addCashMove(books, move(false, "60.01"), boxes({{"cash", 60}}), &clock).error().error, MoneyError::insufficient);
    for (const char* bad : {"Infinity", "1e999", "12,5", "0", "-3", ""})
        EXPECT_EQ(addCashMove(books, move(true, bad), boxes({}), &clock).error().error, MoneyError::amountRequired) << bad;
    CashMove noReason = move(true, "5");
    noReason.reason = QStringLiteral("  ");
    // Money coming in needs no balance, so an empty set of boxes is enough here, and the refusal
    // comes from the blank reason.
    EXPECT_EQ(addCashMove(books, noReason, boxes({}), &clock).error().error, MoneyError::reasonRequired);

    CashTransfer t{QStringLiteral("cash"), QStringLiteral("bank:b1"), QStringLiteral("50.004"), QStringLiteral("Transfer")};
    // From a balance of 50, an amount of 50.004 passes and 50.005 does not, so the tolerance ends
    // between 0.004 and 0.005 over the balance.
    EXPECT_TRUE(addTransfer(books, t, boxes({{"cash", 50}}), &clock));
    t.amountText = QStringLiteral("50.005");
    EXPECT_EQ(addTransfer(books, t, boxes({{"cash", 50}}), &clock).error().error, MoneyError::insufficient);
    t.to = QStringLiteral("cash");
    // Plenty of money in the box, so that only the equal ends can be the cause of the refusal.
    EXPECT_EQ(addTransfer(books, t, boxes({{"cash", 1e9}}), &clock).error().error, MoneyError::sameBox);

    const std::vector<Json> list = stored(keys::cashTransactions);
    // Only the two accepted calls left a row. Both carry the same time from the clock, so the
    // order comes from putting new rows at the front, not from sorting by date.
    ASSERT_EQ(list.size(), 2u);  // newest first
    EXPECT_EQ(json::dump(list[0]),
              R"({"type":"transfer","amount":50.004,"fromBox":"cash","toBox":"bank:b1","reason":"Transfer","date":"2024-03-05T14:07:09.120"})");
    EXPECT_EQ(json::dump(list[1]),
              R"({"type":"out","amount":60.0,"box":"cash","reason":"float","notes":"","date":"2024-03-05T14:07:09.120"})");

    // The transfer gives two history lines, one when either box is selected.
    CashLists lists;
    // CashLists holds pointers to the lists and does not own them, so the list must outlive the
    // call.
    lists.cash = &list;
    // No box selected means all boxes: two lines for the transfer, out of cash and into the bank,
    // and one for the cash taken out.
    const auto all = cashHistory(lists, std::nullopt);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].box, "cash");
    EXPECT_FALSE(all[0].in);
    EXPECT_EQ(all[1].box, "bank:b1");
    EXPECT_TRUE(all[1].in);
    EXPECT_EQ(cashHistory(lists, QStringLiteral("bank:b1")).size(), 1u);
}

// Deleting a movement takes its money back out of the box it went into, so that box must still
// hold the amount.
TEST_F(MoneyTest, DeletionGuardLooksAtTheBoxTheMovementFilled) {
    store(keys::cashTransactions, R"([
        {"type":"in","amount":100,"box":"bankily","reason":"r","notes":"","date":"2024-03-01T10:00:00.000"},
        {"type":"out","amount":500,"box":"cash","reason":"r","notes":"","date":"2024-03-01T09:00:00.000"},
        {"type":"transfer","amount":50,"fromBox":"cash","toBox":"sedad","reason":"Transfer","date":"2024-03-01T08:00:00.000"}])");
    // The rows are read back from the store because deleteCashMove() is given the row itself and
    // not a position.
    const std::vector<Json> list = stored(keys::cashTransactions);
    EXPECT_EQ(deleteCashMove(books, list[0], boxes({{"bankily", 60}})).error().error, MoneyError::insufficient);
    // The transfer put 50 into sedad, which now holds 49.99. The million in cash, where the money
    // came from, does not help.
    EXPECT_EQ(deleteCashMove(books, list[2], boxes({{"cash", 1e6}, {"sedad", 49.99}})).error().error, MoneyError::insufficient);
    EXPECT_EQ(stored(keys::cashTransactions).size(), 3u);
    ASSERT_TRUE(deleteCashMove(books, list[1], boxes({})));  // money out: no guard
    ASSERT_TRUE(deleteCashMove(books, list[2], boxes({{"sedad", 50}})));
    // The refused row is the only one left, and it is unchanged.
    EXPECT_EQ(stored(keys::cashTransactions), std::vector<Json>{list[0]});
}

TEST_F(MoneyTest, HistoryMergesEverySourceNewestFirst) {
    // Sale b is split, so each payment gives its own line with its own date, except the one marked
    // priorPartyReceipt. The sale on debt and the trashed one give no line.
    const std::vector<Json> sales = kavlo_test::rowsOf(R"([
        {"id":"a","date":"2024-03-02T10:00:00","total":30,"paymentMethod":"cash"},
        {"id":"b","date":"2024-03-03T10:00:00","total":100,"payments":[
            {"method":"cash","amount":40,"date":"2024-03-03T10:00:00"},
            {"method":"bankily","amount":60,"date":"2024-03-04T10:00:00"},
            {"method":"cash","amount":10,"priorPartyReceipt":true}]},
        {"id":"c","date":"2024-03-05T10:00:00","total":20,"paymentStatus":"debt","paymentMethod":"cash"},
        {"id":"d","status":"trashed","date":"2024-03-05T11:00:00","total":20,"paymentMethod":"cash"}])");
    const std::vector<Json> expenses = kavlo_test::rowsOf(R"([{"title":"Old","amount":5,"date":"2024-03-01T10:00:00"},
                                                  {"title":"Gone","amount":5,"status":"deleted","date":"2024-03-01T10:00:00"}])");
    // The received purchase is dated by receivedDate and, naming no method, comes out of cash. The
    // one on credit moves no money and gives no line.
    const std::vector<Json> purchases = kavlo_test::rowsOf(R"([{"status":"received","total":70,"receivedDate":"2024-03-04T12:00:00","supplier":"Nour"},
                                                   {"status":"received","onCredit":true,"total":70}])");
    // A payment to a supplier is stored as a negative amount and has no date here, so its line
    // comes last.
    const std::vector<Json> suppliers = kavlo_test::rowsOf(R"([{"name":"Nour","transactions":[{"amount":-15,"kind":"payment","box":"cash"}]}])");
    CashLists lists;
    lists.sales = &sales;
    lists.expenses = &expenses;
    lists.purchases = &purchases;
    lists.suppliers = &suppliers;
    const auto rows = cashHistory(lists, std::nullopt);
    QStringList seen;
    // Writes each row as box, sign and amount. The sign comes from r.in, and the amount itself is
    // positive: the stored -15 shows as cash-15, not cash--15.
    for (const CashHistoryRow& r : rows) seen << r.boxKey() + QLatin1Char(r.in ? '+' : '-') + QString::number(r.amount);
    EXPECT_EQ(seen.join(u' '), QStringLiteral("cash-70 bankily+60 cash+40 cash+30 cash-5 cash-15"));
    // 150 is 30 + 100 + 20, so a sale can count in the total without giving a cash line.
    EXPECT_DOUBLE_EQ(salesTotal(sales), 150);
    // Both expenses of 5 are added, also the one the history leaves out; the totals and the
    // history do not filter alike.
    EXPECT_DOUBLE_EQ(expensesTotal(expenses), 10);
}

TEST_F(MoneyTest, ADeletedBankAccountKeepsItsBoxWhileItHoldsMoney) {
    kavlo::payments::PaymentBoxes::saveBanks(books, {{QStringLiteral("b1"), QStringLiteral("BMCI")},
                                                     {QStringLiteral("b2"), QStringLiteral("BMCI")}});
    // A blank name is ignored and the old one stays; the next call shows that a real one is
    // trimmed.
    EXPECT_EQ(renameBank(books, QStringLiteral("b2"), QStringLiteral("   ")).at(1).name, QStringLiteral("BMCI"));
    EXPECT_EQ(renameBank(books, QStringLiteral("b2"), QStringLiteral(" Chinguitty ")).at(1).name, QStringLiteral("Chinguitty"));
    const auto banks = deleteBank(books, QStringLiteral("b1"));
    ASSERT_EQ(banks.size(), 1u);
    // b1 has just been deleted but still holds 250, and b3 is in no list and holds only 0.004.
    kavlo::payments::BoxBalances b = boxes({{"cash", 0}, {"bankily", 0}, {"sedad", 0}, {"bank:b2", 0}, {"bank:b1", 250}, {"bank:b3", 0.004}});
    const auto shown = shownBoxes(b, banks);
    // The three fixed boxes and the existing bank are shown even at zero. Of the boxes without an
    // account, b1 follows because of its money, and b3 is left out as too small to matter.
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("cash"), QStringLiteral("bankily"), QStringLiteral("sedad"),
                                           QStringLiteral("bank:b2"), QStringLiteral("bank:b1")}));
    EXPECT_EQ(kavlo::payments::PaymentBoxes::label(QStringLiteral("bank:b1"), QStringLiteral("en"), banks),
              QStringLiteral("Deleted account"));
    // The total adds every balance, the 0.004 of the box that is not shown included.
    EXPECT_DOUBLE_EQ(kavlo::payments::PaymentBoxes::total(b), 250.004);
}

}  // namespace
