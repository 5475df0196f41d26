// The module's screens built offscreen over a real store: what the account page, the cash box and
// the reports show for each role, and the messages of a refused expense.

#include "parties_fixture.h"

#include "parties/ui/money_screens.h"
#include "parties/ui/parties_kit.h"
#include "parties/ui/parties_screens.h"

#include "await.h"
#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "refused_writes.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "utils/bidi.h"
#include "wait.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavlo::parties;
namespace keys = kavlo::books::keys;

namespace {

// The screens are driven here through their input structs, whose callbacks read this fixture's
// books and members each time they are called. A test therefore stores rows first, then builds a
// screen, and may change role or seesBoxes afterwards without building new inputs. Writes go
// through the same books object, so the next list read sees them. The inputs keep pointers to
// books and clock and capture this, so no screen may outlive the fixture.
class ScreensTest : public kavlo_test::PartiesTest {
protected:
    // The list is looked up at each call rather than when the getter is made, so a later write is
    // seen. The explicit reference return type matters: without it the lambda would deduce a plain
    // vector and copy the whole list.
    ListGetter list(kavlo::books::StorageKey key) {
        return [this, key]() -> const std::vector<Json>& { return books.list(key).list().rows.view(); };
    }
    PartiesInputs parties(bool supplier) {
        PartiesInputs in;
        in.isSupplier = supplier;
        in.language = QStringLiteral("en");
        in.currency = QStringLiteral("MRU");
        in.parties = list(supplier ? keys::suppliers : keys::customers);
        // Each call yields a new number, so rows kept for an earlier version are never taken as
        // current. A constant here would let a screen go on showing figures from before a write.
        in.version = [this] { return ++version; };
        in.books = &books;
        in.clock = &clock;
        in.role = [this] { return role; };
        return in;
    }
    MoneyInputs money() {
        MoneyInputs in;
        in.language = QStringLiteral("en");
        in.currency = QStringLiteral("MRU");
        in.books = &books;
        in.clock = &clock;
        in.version = [this] { return ++version; };
        in.canSeeBoxes = [this] { return seesBoxes; };
        in.role = [this] { return role; };
        // The bank list comes from the caller, while the other sources are fetched from the books
        // at each call. The struct holds only pointers, so it is used within this call and not
        // kept.
        in.balances = [this](const std::vector<kavlo::payments::BankAccount>& banks) {
            kavlo::payments::BoxSources s;
            s.sales = &current(keys::sales);
            s.salesHoldTrashed = true;
            s.banks = &banks;
            s.customers = &current(keys::customers);
            s.suppliers = &current(keys::suppliers);
            s.expenses = &current(keys::expenses);
            s.purchases = &current(keys::purchases);
            s.cashMovements = &current(keys::cashTransactions);
            return kavlo::payments::PaymentBoxes::balances(s);
        };
        in.sales = list(keys::sales);
        in.expenses = list(keys::expenses);
        in.purchases = list(keys::purchases);
        in.customers = list(keys::customers);
        in.suppliers = list(keys::suppliers);
        in.cash = list(keys::cashTransactions);
        in.products = list(keys::inventory);
        in.returns = list(keys::sellerReturns);
        return in;
    }
    // Shared by both kinds of inputs and raised before it is returned, so the first version handed
    // out is 1.
    quint64 version = 0;
    UserRole role = UserRole::owner;
    bool seesBoxes = true;
};

// Order on the page follows the position in the stored list, last entry first, and not the dates:
// the settlement dated 2024-01-01 stands above the entry of 2024-12-31, and the undated one keeps
// its place between them.
TEST_F(ScreensTest, AccountPageListsEntriesNewestFirstAndFollowsTheBalance) {
    store(keys::customers, R"([
        {"id":"c1","name":"Atlas","balance":-12.5,"transactions":[
            {"amount":10,"note":"A","date":"2024-12-31T10:00:00.000"},
            {"amount":-22.5,"note":"B"},
            {"amount":0,"kind":"invoice_settlement","settledAmount":40,"box":"bankily","date":"2024-01-01"}]}])");
    PartyAccountScreen page(parties(false), current(keys::customers)[0], {});
    // The stored balance is -12.5, but the header shows the size without the sign. With nothing
    // owed by the customer, the payment button stays off.
    EXPECT_EQ(page.headerText(), QStringLiteral("12.50 MRU"));
    EXPECT_FALSE(page.paymentEnabled());
    EXPECT_EQ(page.statementTexts(), (QStringList{QStringLiteral("-40.00 MRU"), QStringLiteral("22.50 MRU"), QStringLiteral("10.00 MRU")}));

    // A manual entry lands in the stored record the list holds, and the page follows it.
    ManualEntry e;
    e.key = QStringLiteral("c1");
    // For a customer the flag makes the entry positive, so the balance goes from -12.5 to 87.5 and
    // crosses zero, which is what turns the payment button on.
    e.flag = true;
    e.amountText = QStringLiteral("100");
    ASSERT_TRUE(addManualEntry(books, e, &clock));
    // The entry was written through the books and not through the page, so the page has to be told
    // to read its record again.
    page.refresh();
    EXPECT_EQ(page.headerText(), QStringLiteral("87.50 MRU"));
    EXPECT_TRUE(page.paymentEnabled());
}

// The limit is strict: a debt of exactly 0 leaves payment off, and the smallest step above it,
// 0.01, turns it on.
TEST_F(ScreensTest, SupplierHeaderTurnsAtZero) {
    store(keys::suppliers, R"([{"id":"s1","name":"Nour","debt":0},{"id":"s2","name":"Sam","debt":0.01}])");
    PartyAccountScreen zero(parties(true), current(keys::suppliers)[0], {});
    EXPECT_FALSE(zero.paymentEnabled());
    PartyAccountScreen some(parties(true), current(keys::suppliers)[1], {});
    EXPECT_TRUE(some.paymentEnabled());
    EXPECT_EQ(some.headerText(), QStringLiteral("0.01 MRU"));
}

// The first and third cards add positive debts only, 100 + 50 = 150, so the -20 of the third
// supplier does not lower them to 130. The middle card adds the sizes of the negative entries, 10
// + 20 = 30. The row itself still shows -20.
TEST_F(ScreensTest, ListsShowTheirCards) {
    store(keys::suppliers, R"([{"name":"A","debt":100,"transactions":[{"amount":-10}]},{"name":"B","debt":50,"transactions":[{"amount":-20}]},
                               {"name":"C","debt":-20}])");
    PartiesScreen suppliers(parties(true));
    EXPECT_EQ(suppliers.cardTexts(), (QStringList{QStringLiteral("150 MRU"), QStringLiteral("30 MRU"), QStringLiteral("150 MRU")}));
    EXPECT_EQ(suppliers.model()->data(suppliers.model()->index(2, PartyRowsModel::total), Qt::DisplayRole).toString(), QStringLiteral("-20 MRU"));
    // This supplier has no phone field at all, and the cell shows a dash instead of staying blank.
    EXPECT_EQ(suppliers.model()->data(suppliers.model()->index(2, PartyRowsModel::phone), Qt::DisplayRole).toString(), QStringLiteral("\u2014"));
}

TEST_F(ScreensTest, RefusedExpenseMasksTheAvailableAmountForASupervisorWithoutTheGrant) {
    // The two amounts differ by one hundredth, so the message must keep both decimals: rounded to
    // whole units it would say that 100 is required and 100 available.
    const MoneyRefusal refusal{MoneyError::insufficient, QStringLiteral("cash"), 100, 99.99};
    const MoneyInputs in = money();
    EXPECT_EQ(moneyErrorText(in, refusal, {}, true),
              QStringLiteral("Cannot complete this transaction from Cash: required 100.00 MRU; available 99.99 MRU. Add funds or choose another box."));
    // The inputs made above are used again. Their callback reads this member when the text is
    // built, so the change takes effect at once. Only the available amount is hidden; the required
    // one stays readable.
    seesBoxes = false;
    EXPECT_EQ(moneyErrorText(in, refusal, {}, true),
              QStringLiteral("Cannot complete this transaction from Cash: required 100.00 MRU; available ") + hiddenFigure() +
                  QStringLiteral(" MRU. Add funds or choose another box."));
}

// The sold item carries its own cost of 0, and that cost is used although the inventory has a
// buying price of 60: the profit is 100 - 0 = 100, not 40. The expense of 30 has its own card and
// is not taken off the profit either.
TEST_F(ScreensTest, ReportsMaskFiguresByRole) {
    store(keys::sales, R"([{"id":"s1","date":"2024-03-01","total":100,"items":[{"name":"Rice","qty":1,"price":100,"cost":0}]}])");
    store(keys::inventory, R"([{"name":"Rice","buyPrice":60}])");
    store(keys::expenses, R"([{"title":"Rent","amount":30,"date":"2024-03-01"}])");
    struct Case {
        UserRole role;
        const char* profits;
        const char* expenses;
        int banners;
    } cases[] = {{UserRole::owner, "Profits: 100.00 MRU", "Total expenses: 30.00 MRU", 1},
                 {UserRole::supervisor, "masked", "Total expenses: 30.00 MRU", 0},
                 {UserRole::employee, "masked", "masked", 0}};
    for (const Case& c : cases) {
        // Set before the screen is built, because the cards are read straight after construction
        // with no refresh between.
        role = c.role;
        ReportsScreen screen(money());
        const QStringList cards = screen.cardTexts();
        // Turns the word "masked" into the label followed by the hidden figure, so a masked card
        // must still be present under its name. A failure prints all the cards.
        const auto expect = [&](const char* text, const QString& label) {
            const QString want = QString::fromLatin1(text) == QLatin1String("masked") ? label + QStringLiteral(": ") + hiddenFigure()
                                                                                       : QString::fromLatin1(text);
            EXPECT_TRUE(cards.contains(want)) << cards.join(u'|').toStdString();
        };
        expect(c.profits, QStringLiteral("Profits"));
        expect(c.expenses, QStringLiteral("Total expenses"));
        EXPECT_EQ(screen.bannerTexts().size(), c.banners);
    }
}

TEST_F(ScreensTest, CashBoxShowsADeletedAccountsBoxAndTheHistory) {
    // Only b2 is saved as an account. The deposit below names b1, which is how the box of a
    // deleted account comes about.
    kavlo::payments::PaymentBoxes::saveBanks(books, {{QStringLiteral("b2"), QStringLiteral("BNM")}});
    store(keys::cashTransactions, R"([
        {"type":"transfer","amount":50,"fromBox":"cash","toBox":"bank:b2","reason":"Transfer","date":"2024-03-02T10:00:00.000"},
        {"type":"in","amount":250,"box":"bank:b1","reason":"Deposit","notes":"","date":"2024-03-01T10:00:00.000"},
        {"type":"in","amount":80,"box":"cash","reason":"Float","notes":"","date":"2024-03-01T09:00:00.000"}])");
    CashBoxScreen screen(money());
    // Cash is 80 - 50 = 30, b2 holds 50 and b1 holds 250, together 330. The transfer moves money
    // between boxes and leaves the sum alone, and money in the deleted account's box still counts.
    EXPECT_EQ(screen.headlineText(), QStringLiteral("330.00 MRU"));
    const auto box = [](const char* label, const char* amount) {
        // The screen wraps each amount in a left-to-right isolate, so the expected text needs the
        // same invisible characters to compare equal.
        return QString::fromLatin1(label) + QStringLiteral(": ") + ltrIsolate(QString::fromLatin1(amount));
    };
    EXPECT_EQ(screen.boxTexts(), (QStringList{box("Cash", "30.00 MRU"), box("Bankily", "0.00 MRU"), box("Sedad", "0.00 MRU"),
                                              box("BNM", "50.00 MRU"), box("Deleted account", "250.00 MRU")}));
    // Three stored movements give four rows here, so the row count is not the record count.
    // Choosing b2 below leaves one row.
    ASSERT_EQ(screen.history()->rowCount(), 4);
    EXPECT_EQ(screen.history()->titleOf(screen.history()->row(0)), QStringLiteral("Transfer \u00B7 Cash \u2192 BNM"));
    screen.select(QStringLiteral("bank:b2"));
    EXPECT_EQ(screen.headlineText(), QStringLiteral("50.00 MRU"));
    EXPECT_EQ(screen.history()->rowCount(), 1);

    // A change made elsewhere while the tab is hidden is drawn when the tab is shown again.
    CashMove in;
    in.box = QStringLiteral("bank:b2");
    in.amountText = QStringLiteral("5");
    in.reason = QStringLiteral("Tip");
    ASSERT_TRUE(addCashMove(books, in, {}, &clock));
    // The screen has not been shown yet, so the notice alone must leave the old single row. The
    // call to show then draws the second row, and the headline goes from 50 to 55.
    screen.booksChanged();
    EXPECT_EQ(screen.history()->rowCount(), 1);
    screen.show();
    EXPECT_EQ(screen.history()->rowCount(), 2);
    EXPECT_EQ(screen.headlineText(), QStringLiteral("55.00 MRU"));
}

// A bank account added, renamed or deleted in the cash box while the store refuses to write: the
// person is told in red that nothing was saved, and the accounts stay as stored; once the store
// writes again, the same choice is stored.
TEST_F(ScreensTest, ACashBoxBankAccountTheStoreRefusesIsSaidToTheUser) {
    auto window = kavlo_test::shownKitWindow(QStringLiteral("en"), {1100, 800});
    // The window owns the screen as its Qt parent, so it is not deleted here. The window is a
    // local and goes before the fixture members that the screen's inputs point to.
    auto* screen = new CashBoxScreen(money(), window.get());
    screen->resize(window->size());
    screen->show();
    // Clicks a named widget inside a modal once that modal has finished opening and is not
    // closing, since a click during the animation could miss. The lambda returns nothing because
    // the ASSERT macros need a void function.
    const auto press = [&window](const QString& name) {
        QWidget* found = nullptr;
        ASSERT_TRUE(kavlo_test::waitUntil([&] {
            // Cleared on each poll, so a widget found earlier and destroyed since is not clicked.
            found = nullptr;
            for (KavloModalHost* host : window->findChildren<KavloModalHost*>())
                if (auto* w = host->findChild<QWidget*>(name); w && w->isVisible() && host->progress() >= 1.0 && !host->closing())
                    found = w;
            return found != nullptr;
        })) << name.toStdString();
        QTest::mouseClick(found, Qt::LeftButton, {}, found->rect().center());
    };
    // The chooser is known by its add choice. It is closed with an empty result so that the
    // pending manageBanks call can end; waiting for that call first would wait on a dialog nobody
    // closes.
    const auto closeChooser = [&window] {
        ASSERT_TRUE(kavlo_test::waitUntil([&] {
            for (KavloModalHost* host : window->findChildren<KavloModalHost*>())
                if (host->findChild<QWidget*>(QStringLiteral("choice_add")) && host->progress() >= 1.0 && !host->closing()) {
                    host->closeWith({});
                    return true;
                }
            return false;
        }));
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string stored;  // the accounts after the store writes again
    };
    const Case cases[] = {
        {"add", [&] {
             press(QStringLiteral("choice_add"));
             press(QStringLiteral("bankName"));
             // The keys go to whatever took the focus from the click, so the named widget need not
             // be the editor itself.
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("BNM"));
             press(QStringLiteral("bankNameSave"));
         }, "BNM"},
        {"rename", [&] {
             press(QStringLiteral("choice_rename:b1"));
             press(QStringLiteral("bankName"));
             // The expected name is exactly this text, so typing must replace the old name in the
             // field and not add to it.
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("BMCI 2"));
             press(QStringLiteral("bankNameSave"));
         }, "BMCI 2"},
        {"delete", [&] {
             press(QStringLiteral("choice_delete:b1"));
             press(QStringLiteral("confirmOk"));
         }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the single account b1, the id used in the rename and delete
        // choices. The write succeeds because the previous case ended with the store accepting
        // writes.
        kavlo::payments::PaymentBoxes::saveBanks(books, {{QStringLiteral("b1"), QStringLiteral("BMCI")}});
        const std::string before = storedText(keys::bankAccounts);
        // The refused pass comes first: it leaves b1 as it was, so the same clicks can be made
        // again. In the other order b1 would already be renamed or gone.
        for (const bool refused : {true, false}) {
            if (refused) kavlo_test::refuseWrites(db());
            else kavlo_test::acceptWrites(db());
            // The returned task stays pending while the clicks below drive the dialogs, so it is
            // kept and awaited only after the chooser is closed.
            auto managing = screen->manageBanks();
            c.act();
            if (refused) {
                KavloSnackBar* snack = nullptr;
                ASSERT_TRUE(kavlo_test::waitUntil([&] { return (snack = currentAppSnack(window.get())) != nullptr; }));
                EXPECT_EQ(snack->snack().text, KavloLocalizations::t(QStringLiteral("en"), "save_failed_retry"));
                // Dismissed now so that the accepted pass, which expects no message at all, does
                // not find this one.
                snack->dismiss();
                EXPECT_EQ(storedText(keys::bankAccounts), before);
            } else {
                ASSERT_TRUE(kavlo_test::waitUntil([&] { return storedText(keys::bankAccounts) != before; }));
                EXPECT_EQ(currentAppSnack(window.get()), nullptr);
            }
            closeChooser();
            ASSERT_TRUE(kavlo_test::awaitDone(std::move(managing)));
        }
        QStringList names;
        for (const kavlo::payments::BankAccount& b : kavlo::payments::PaymentBoxes::loadBanks(books)) names << b.name;
        // For the add case the stored field holds only the new name, so the first account's name
        // and a comma go before it. In the other cases it is the whole list, empty after the
        // delete.
        EXPECT_EQ(names.join(QLatin1Char(',')).toStdString(), c.what == std::string("add") ? "BMCI," + c.stored : c.stored);
    }
}

}  // namespace
