// The unified debt screen's writes over a real store: a due date or term, a payment, a new account.
// Each checks that what the user saw still holds (in the lists and, for a payment, in the stored
// books inside the transaction) and leaves nothing half-written when it fails.

#include "../services/store_fixture.h"
#include "books/books.h"
#include "books/books_change.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "debt/core/debt_actions.h"

#include <gtest/gtest.h>

using namespace kavlo::debt;
namespace keys = kavlo::books::keys;
using kavlo::books::Books;

namespace {

class DebtActionsTest : public kavlo_test::StoreTest {
protected:
    // Writes the text straight to the database, past Books, so a test can set up records without
    // numbering or checks.
    void store(kavlo::books::StorageKey key, const char* text) { db().setString(key.name(), text); }
    // Reads the database rather than the lists Books holds, so a change made only in memory does
    // not pass for a saved one. A key never written reads as an empty list.
    Json stored(kavlo::books::StorageKey key) {
        return *json::parse(db().getString(key.name()).value_or(std::string("[]")));
    }
    // The figures agree with each other: the customer's 150 is 100 on s1 plus 50 on s2, and s1 is
    // the older sale. The tests below count on that order, on s2 being the only sale with a due
    // date, and on c1 having no term yet.
    void storeShop() {
        store(keys::customers, R"([
            {"id":"c1","docNo":"C-000001","name":"Atlas","phone":"22 33","balance":150,"transactions":[
                {"kind":"debt","invoiceId":"s1","amount":100},{"kind":"debt","invoiceId":"s2","amount":50}]}])");
        store(keys::sales, R"([
            {"id":"s1","docNo":"SI-000001","date":"2024-03-01T10:00:00","total":100,"paymentStatus":"debt"},
            {"id":"s2","docNo":"SI-000002","date":"2024-03-02T10:00:00","total":50,"paymentStatus":"debt","debtDueDate":"2024-04-01"}])");
        store(keys::suppliers, R"([{"id":"p1","docNo":"S-000001","name":"Nour","debt":90}])");
    }
    // The seen balance defaults to the stored 150, so a test that passes only an amount describes
    // a screen that is up to date.
    DebtPayment payment(double amount, double seen = 150) {
        DebtPayment p;
        p.partyKey = QStringLiteral("c1");
        p.seenBalance = seen;
        p.amount = amount;
        p.box = QStringLiteral("cash");
        p.date = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
        p.actor.clock = &clock;
        return p;
    }

    // Must stay above books, which takes its address: members are built in declaration order and
    // destroyed in reverse.
    DocNumbering numbering{context.store};
    Books books{context.store, &numbering};
};

}  // namespace

// The 120 is spread by sale date: s1 takes 100 and is paid, s2 takes the remaining 20 of its 50
// and is partial, and the account keeps 150 - 120 = 30. One settlement for the whole 120 is added
// at the end of the account's transactions.
TEST_F(DebtActionsTest, APaymentGoesToTheOldestInvoicesAndIsStoredWithTheAccount) {
    storeShop();
    const auto done = recordDebtPayment(books, payment(120));
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done->balance, 30);
    const Json customers = stored(keys::customers);
    EXPECT_EQ(customers[0]["balance"].get<double>(), 30);
    const Json& txs = customers[0]["transactions"];
    EXPECT_EQ(txs.back()["kind"], "invoice_settlement");
    EXPECT_EQ(txs.back()["settledAmount"].get<double>(), 120);
    const Json sales = stored(keys::sales);
    EXPECT_EQ(sales[0]["paymentStatus"], "paid");
    EXPECT_EQ(sales[1]["paymentStatus"], "partial");
    EXPECT_EQ(sales[1]["paidAmount"].get<double>(), 20);
}

// All refusals share one error, whether the balance moved or the amount is unusable. Not-a-number
// needs its own case because each ordered comparison with it is false, so a test such as "amount
// <= 0" alone would let it through. 150.01 shows that not even a cent above the balance is taken.
TEST_F(DebtActionsTest, APaymentAgainstABalanceThatMovedOrABadAmountStoresNothing) {
    storeShop();
    const Json customersBefore = stored(keys::customers);
    const Json salesBefore = stored(keys::sales);
    struct Case {
        const char* what;
        double amount;
        double seen;
    };
    const Case cases[] = {
        {"balance seen differs", 50, 140}, {"zero", 0, 150},           {"negative", -5, 150},
        {"infinite", std::numeric_limits<double>::infinity(), 150},     {"above the balance", 150.01, 150},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 150},
    };
    for (const Case& c : cases) {
        const auto done = recordDebtPayment(books, payment(c.amount, c.seen));
        ASSERT_FALSE(done.ok()) << c.what;
        EXPECT_EQ(done.error(), DebtPaymentError::changedBalance) << c.what;
        EXPECT_EQ(stored(keys::customers), customersBefore) << c.what;
        EXPECT_EQ(stored(keys::sales), salesBefore) << c.what;
        // The list in memory is checked as well as the store: a refused payment must not leave a
        // lowered balance on the screen.
        EXPECT_EQ(books.list(keys::customers).current().rows.view()[0]["balance"].get<double>(), 150) << c.what;
    }
    // An account that no longer exists is reported like a balance that moved, since what the user
    // saw no longer holds.
    DebtPayment gone = payment(10);
    gone.partyKey = QStringLiteral("c9");
    EXPECT_EQ(recordDebtPayment(books, gone).error(), DebtPaymentError::changedBalance);
}

TEST_F(DebtActionsTest, APaymentIsRefusedWhenAPullMovedTheBalanceAfterTheSheetOpened) {
    storeShop();
    // Reading both lists first makes Books hold the old 150; without it the first read would
    // already find the pulled 100 and the test would prove nothing about a stale view.
    books.list(keys::customers).list();  // the screen's view, read before the pull
    books.list(keys::sales).list();
    const std::string moved = R"([
        {"id":"c1","docNo":"C-000001","name":"Atlas","phone":"22 33","balance":100,"transactions":[
            {"kind":"debt","invoiceId":"s1","amount":50},{"kind":"debt","invoiceId":"s2","amount":50}]}])";
    // Goes to the database directly, the way a pull does, and not through Books. The payment must
    // therefore be compared with the stored 100, not with the 150 read earlier.
    db().setStringFromServer(keys::customers.name(), moved, QStringLiteral("2024-03-05T15:00:00.000Z"));
    const auto done = recordDebtPayment(books, payment(120));  // paid against the 150 the sheet showed
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), DebtPaymentError::changedBalance);
    EXPECT_EQ(stored(keys::customers), *json::parse(moved));
    EXPECT_EQ(stored(keys::sales)[0]["paymentStatus"], "debt");
}

// The first flag picks the supplier side, the second picks the account's debtTerm instead of a
// document's debtDueDate. Then come the record's key, the value the user saw and the new value.
TEST_F(DebtActionsTest, ADueDateOrTermIsWrittenOnlyWhenItStillHoldsWhatTheUserSaw) {
    storeShop();
    ASSERT_TRUE(editDueTerm(books, false, false, QStringLiteral("s2"), QStringLiteral("2024-04-01"),
                            QStringLiteral("2024-05-01")).ok());
    EXPECT_EQ(stored(keys::sales)[1]["debtDueDate"], "2024-05-01");
    // An empty seen value matches a record that has no term at all, as c1 has none yet.
    ASSERT_TRUE(editDueTerm(books, false, true, QStringLiteral("c1"), QString(), QStringLiteral("month")).ok());
    EXPECT_EQ(stored(keys::customers)[0]["debtTerm"], "month");
    ASSERT_TRUE(editDueTerm(books, true, true, QStringLiteral("p1"), QString(), QStringLiteral("2024-06-30")).ok());
    EXPECT_EQ(stored(keys::suppliers)[0]["debtTerm"], "2024-06-30");

    // The due date changed meanwhile (the dialog opened on 2024-04-01): nothing is written.
    const auto stale = editDueTerm(books, false, false, QStringLiteral("s2"), QStringLiteral("2024-04-01"), QString());
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error(), DebtWriteError::changed);
    EXPECT_EQ(stored(keys::sales)[1]["debtDueDate"], "2024-05-01");
    // The list in memory must keep 2024-05-01 too, or the screen would show an edit that was
    // refused.
    EXPECT_EQ(books.list(keys::sales).current().rows.view()[1]["debtDueDate"], "2024-05-01");
    // A record gone, and the same value again.
    EXPECT_EQ(editDueTerm(books, false, false, QStringLiteral("s9"), QString(), QStringLiteral("month")).error(),
              DebtWriteError::changed);
    // A new value equal to the seen one succeeds with nothing to write, even for s9, which does
    // not exist; so the record's presence does not matter in this case.
    EXPECT_TRUE(editDueTerm(books, false, false, QStringLiteral("s9"), QStringLiteral("x"), QStringLiteral("x")).ok());
}

TEST_F(DebtActionsTest, ANewAccountIsNumberedStoredAndTakesItsTerm) {
    storeShop();
    // The fields are the supplier flag, the name, the phone, the term and the key of an account to
    // reuse, empty here. The name's outer blanks go and inner runs become one, giving "Sara Ben";
    // a phone in Arabic digits has to be accepted.
    NewDebtAccount account{false, QStringLiteral("  Sara   Ben  "), QStringLiteral("٢٢ ٣٣ ٤٤"), QStringLiteral("month"), {}};
    const auto opened = openDebtAccount(books, account, &clock);
    ASSERT_TRUE(opened.ok());
    const Json customers = stored(keys::customers);
    ASSERT_EQ(customers.size(), 2u);
    EXPECT_EQ(customers[1]["name"], "Sara Ben");
    EXPECT_EQ(customers[1]["docNo"], "C-000002");
    EXPECT_EQ(customers[1]["debtTerm"], "month");
    // The returned key is the stored id, so the caller can find the new account with it.
    EXPECT_EQ(QString::fromStdString(customers[1]["id"].get<std::string>()), opened->key);
}

// A name counts as empty when it holds only blanks or invisible direction marks (U+200F), and an
// empty name is reported as taken, not under an error of its own. Names are compared without case
// or outer blanks, and against suppliers as well as customers.
TEST_F(DebtActionsTest, BadNamesAndPhonesCreateNothing) {
    storeShop();
    const Json before = stored(keys::customers);
    struct Case {
        const char* name;
        const char* phone;
        OpenAccountError error;
    };
    const Case cases[] = {
        {"   ", "", OpenAccountError::taken},
        {"\u200f\u200f", "", OpenAccountError::taken},
        {" ATLAS ", "", OpenAccountError::taken},
        {"Nour", "", OpenAccountError::taken},  // a supplier's name, not reused
        {"Karim", "12", OpenAccountError::badPhone},
        {"Karim", "22 ab 33", OpenAccountError::badPhone},
    };
    for (const Case& c : cases) {
        const auto opened = openDebtAccount(books, {false, QString::fromUtf8(c.name), QString::fromUtf8(c.phone), {}, {}}, &clock);
        ASSERT_FALSE(opened.ok()) << c.name;
        EXPECT_EQ(opened.error(), c.error) << c.name;
        EXPECT_EQ(stored(keys::customers), before) << c.name;
        // A refused account must not linger in the list in memory either, where it could be saved
        // along with a later change.
        EXPECT_EQ(books.list(keys::customers).current().rows.size(), 1u) << c.name;
    }
}

// Reusing an account keeps its key and its stored spelling: typing "nour" gives a customer named
// "Nour" with the id p1. The phone is written to both lists in the same call, while the supplier's
// debt of 90 stays as it was.
TEST_F(DebtActionsTest, ASupplierReusedAsACustomerGetsThePhoneOnBothSides) {
    store(keys::customers, "[]");
    store(keys::suppliers, R"([{"id":"p1","docNo":"S-000001","name":"Nour","debt":90}])");
    const auto opened = openDebtAccount(books, {false, QStringLiteral("nour"), QStringLiteral("+222 44"), {}, QStringLiteral("p1")}, &clock);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->key, QStringLiteral("p1"));
    EXPECT_EQ(stored(keys::customers)[0]["name"], "Nour");
    EXPECT_EQ(stored(keys::customers)[0]["phone"], "+222 44");
    EXPECT_EQ(stored(keys::suppliers)[0]["phone"], "+222 44");
    EXPECT_EQ(stored(keys::suppliers)[0]["debt"].get<double>(), 90);
}

// A name may appear on both sides only when the two records share one id. Typing the name without
// the reuse key is refused, and so is a reuse key whose account has another name.
TEST_F(DebtActionsTest, ASecondAtlasIsRefusedAndEveryListStaysAsStored) {
    storeShop();
    const Json customersBefore = stored(keys::customers);
    const Json suppliersBefore = stored(keys::suppliers);
    // A supplier named like the customer, without reusing the customer's account.
    const auto opened = openDebtAccount(books, {true, QStringLiteral("atlas "), {}, {}, {}}, &clock);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), OpenAccountError::taken);
    // Reusing an account that does not carry the name.
    const auto wrong = openDebtAccount(books, {true, QStringLiteral("Karim"), {}, {}, QStringLiteral("c1")}, &clock);
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error(), OpenAccountError::taken);
    EXPECT_EQ(stored(keys::customers), customersBefore);
    EXPECT_EQ(stored(keys::suppliers), suppliersBefore);
    EXPECT_EQ(books.list(keys::suppliers).current().rows.size(), 1u);
    EXPECT_EQ(books.list(keys::customers).current().rows.view()[0], customersBefore[0]);
    // Reused properly, the supplier shares the customer's id and the save passes the name check.
    const auto reused = openDebtAccount(books, {true, QStringLiteral("ATLAS"), {}, {}, QStringLiteral("c1")}, &clock);
    ASSERT_TRUE(reused.ok());
    EXPECT_EQ(stored(keys::suppliers)[1]["id"], "c1");
    // The id is shared but the number is not: the supplier side continues its own series after
    // S-000001.
    EXPECT_EQ(stored(keys::suppliers)[1]["docNo"], "S-000002");
}
