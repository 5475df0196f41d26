// The record-payment sheet (amount, box, date, note) and the payment-done dialog (its lines, the
// receipt sent by WhatsApp or the share sheet, printed, and failures shown), in French and Arabic.

#include "payment_controls_fixture.h"
#include "await.h"
#include "debt/core/unified_debt.h"
#include "shop/core/merchant_state.h"
#include "shop/ui/debt_payment_flow.h"
#include "stock/core/stock_services.h"
#include "utils/bidi.h"
#include "l10n/kavlo_localizations.h"
#include "shop/ui/payment_method_picker.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_snack.h"
#include "widgets/kavlo_date_picker.h"

#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <limits>

using namespace kavlo::shop;
using namespace kavlo::payments;

namespace {

// Two ways of testing meet here. sheet() and done() build a view directly in the window, so its
// coroutines can be awaited one by one; tests of the whole dialog call the show functions and act
// through whenOpen and openPage. Both use the fixture's doubles for sharing, printing and links,
// which live for the whole test, so a test that loops over cases clears or resets them itself.
class PaymentSheetTest : public payment_test::PaymentControlsTest {
protected:
    // Only the balance and the accounts vary. The sheet reads lang and the clock as they are now,
    // so a test changes them before this call. As with the pickers, the result must be destroyed
    // before the window.
    std::unique_ptr<RecordPaymentSheet> sheet(double balance, std::vector<BankAccount> banks = {}) {
        RecordPaymentSheet::Inputs in{QStringLiteral("MRU"), true, lang, QStringLiteral("Aicha"), balance, std::move(banks)};
        auto s = std::make_unique<RecordPaymentSheet>(in, services(), window.get());
        s->show();
        return s;
    }
    // The balance is fixed at 87.5, which the view shows as what remains. The phone decides how
    // the receipt is sent.
    std::unique_ptr<PaymentDoneView> done(bool isCustomer, const QString& phone, RecordedPayment payment) {
        PaymentDoneView::Inputs in{QStringLiteral("MRU"), isCustomer, lang, QStringLiteral("Aicha"), phone, 87.5, std::move(payment),
                                   QStringLiteral("Boutique Nour")};
        auto v = std::make_unique<PaymentDoneView>(in, services(), window.get());
        // No page lays the view out here, so it gets its size by hand.
        v->resize(500, 400);
        v->show();
        return v;
    }
    RecordedPayment payment(const QString& box = QStringLiteral("cash"), std::vector<BankAccount> banks = {}) {
        return {12.5, box, QDateTime(QDate(2024, 3, 7), QTime(9, 5)), QStringLiteral("chèque 4"), std::move(banks)};
    }
    // Looks the text up in the test's current language, so an expectation names the key that
    // should be shown and holds for both French and Arabic.
    QString t(const char* key) const { return KavloLocalizations::t(lang, key); }
    // Empty when no bar is up, which lets tests wait both for a message to come and for it to go.
    QString snackText() const {
        KavloSnackBar* bar = currentAppSnack(window.get());
        return bar ? bar->snack().text : QString();
    }
};

}  // namespace

TEST_F(PaymentSheetTest, AmountsAsTyped) {
    // Spaces are dropped and a comma counts as the decimal point, so "1 250,5" gives 1250.5. An
    // amount must be finite and above zero: "1e999" is beyond a double's range, "inf" and "nan"
    // are refused as words, and "12,5,1" with its two commas is no number.
    const struct {
        const char* typed;
        std::optional<double> amount;
    } cases[] = {
        {"1 250,5", 1250.5}, {"12,5", 12.5}, {" 40 ", 40.0}, {"0.01", 0.01},
        {"", std::nullopt},  {"0", std::nullopt}, {"-5", std::nullopt}, {"abc", std::nullopt},
        {"1e999", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"12,5,1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RecordPaymentSheet::readAmount(QLatin1String(c.typed)), c.amount) << c.typed;
}

TEST_F(PaymentSheetTest, SavingGivesThePaymentOrShowsTheError) {
    for (const char* language : {"fr", "ar"}) {
        useLanguage(QLatin1String(language));
        // Stored before the sheet opens, so that the list it loads can be found again in the
        // result.
        db().setString(QStringLiteral("kavlo_bank_accounts"), R"([{"id":"11","name":"BMCI"}])");
        whenOpen([this](KavloModalHost*) {
            auto* s = openPage<RecordPaymentSheet>("recordPaymentSheet");
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            EXPECT_TRUE(s->amountField()->lineEdit()->hasFocus());
            // A refused amount leaves the sheet open, which is what lets the next one be tried on
            // the same field.
            for (const char* bad : {"", "0", "-5", "abc", "1e999"}) {
                s->amountField()->setText(QLatin1String(bad));
                QTest::mouseClick(s->saveButton(), Qt::LeftButton);
                EXPECT_EQ(s->amountField()->errorText(), t("enter_valid_amount")) << bad;
            }
            // The field still holds "1e999" with its error; one key is enough to clear the
            // message. The bank dialog's field differs: there the message stays until the next
            // save.
            QTest::keyClick(s->amountField()->lineEdit(), Qt::Key_1);  // typing clears the error
            EXPECT_EQ(s->amountField()->errorText(), QString());
            s->amountField()->setText(QStringLiteral("1 250,5"));
            QTest::mouseClick(s->picker()->chip(QStringLiteral("sedad")), Qt::LeftButton);
            // Unlike a picker on its own, one inside the sheet gets its report answered, so the
            // tapped chip becomes the chosen one.
            EXPECT_TRUE(s->picker()->chip(QStringLiteral("sedad"))->isChosen());
            s->noteField()->setText(QStringLiteral("  chèque 12 "));
            QTest::mouseClick(s->saveButton(), Qt::LeftButton);
        });
        // Returns once the steps above have pressed save. The outer optional says that the await
        // got a result, the inner one holds the payment.
        const auto result = kavlo_test::await(showRecordPaymentSheet(window.get(), services(), QStringLiteral("MRU"), true, lang,
                                                                     QStringLiteral("Aicha"), 2000));
        ASSERT_TRUE(result.has_value() && result->has_value()) << language;
        const RecordedPayment& p = **result;
        EXPECT_EQ(p.amount, 1250.5);
        EXPECT_EQ(p.method, QStringLiteral("sedad"));
        // The date was not touched, so it is the clock's own time, which has not moved since the
        // sheet opened.
        EXPECT_EQ(p.date, clock.nowLocal());
        // The spaces around the note are trimmed.
        EXPECT_EQ(p.note, QStringLiteral("chèque 12"));
        // The accounts travel with the payment even when the box is not a bank, so whoever shows
        // the payment can name its box without loading them again.
        ASSERT_EQ(p.banks.size(), 1u);
        EXPECT_EQ(p.banks[0].name, QStringLiteral("BMCI"));
    }
    whenOpen([this](KavloModalHost*) { QTest::mouseClick(openPage<RecordPaymentSheet>("recordPaymentSheet")->cancelButton(), Qt::LeftButton); });
    const auto cancelled = kavlo_test::await(showRecordPaymentSheet(window.get(), services(), QStringLiteral("MRU"), false, lang,
                                                                    QStringLiteral("Atlas"), 10));
    ASSERT_TRUE(cancelled.has_value());
    // Cancelling still completes the task, with an empty answer and not with a payment of zero.
    EXPECT_FALSE(cancelled->has_value());
}

TEST_F(PaymentSheetTest, TheFullBalanceChip) {
    // With two decimals 0.004 would read 0.00, so it is treated like a settled balance and gets no
    // chip.
    EXPECT_EQ(sheet(0.004)->fullBalanceChip(), nullptr);
    EXPECT_EQ(sheet(0)->fullBalanceChip(), nullptr);
    auto s = sheet(125.5);
    ASSERT_NE(s->fullBalanceChip(), nullptr);
    EXPECT_EQ(s->fullBalanceChip()->text(), QStringLiteral("Solde complet: 125.50 MRU"));
    QTest::mouseClick(s->fullBalanceChip(), Qt::LeftButton);
    // The chip writes the balance with a point and two decimals, a form that readAmount accepts as
    // typed text. The box keeps its first value, cash.
    EXPECT_EQ(s->amountField()->text(), QStringLiteral("125.50"));
    EXPECT_EQ(s->selectedBox(), QStringLiteral("cash"));
}

TEST_F(PaymentSheetTest, APickedDayTakesTheTimeOfPicking) {
    useLanguage(QStringLiteral("ar"));
    // Set before the sheet is built, because the sheet takes its first date from the clock. The 42
    // seconds are there to show later that picking drops them.
    clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:35:42.000")));
    auto s = sheet(50);
    // The date keeps its order inside the Arabic line.
    EXPECT_EQ(s->dateButton()->label(), t("date") + QStringLiteral(": ") + ltrIsolate(QStringLiteral("2024-03-05")));
    whenOpen([](KavloModalHost* host) {
        auto* years = host->findChild<KavloWheel*>(QStringLiteral("yearWheel"));
        ASSERT_NE(years, nullptr);
        EXPECT_EQ(years->items().first(), QStringLiteral("2015"));
        // The clock stands in 2024, and the wheel offers no later year.
        EXPECT_EQ(years->items().last(), QStringLiteral("2024"));
        auto* days = host->findChild<KavloWheel*>(QStringLiteral("dayWheel"));
        days->setFocus();
        // Moves the wheel from the 5th to the 4th.
        QTest::keyClick(days, Qt::Key_Up);  // one day back
        QTest::mouseClick(host->findChild<QPushButton*>(QStringLiteral("pickerOk")), Qt::LeftButton);
    });
    EXPECT_TRUE(kavlo_test::awaitDone(s->chooseDate()));
    // The day comes from the wheels, the hour and minute from the clock at the time of picking,
    // and the seconds become zero: 14:35:42 on the 5th turns into 14:35:00 on the 4th.
    EXPECT_EQ(s->chosenDate(), QDateTime(QDate(2024, 3, 4), QTime(14, 35, 0)));
    EXPECT_EQ(s->dateButton()->label(), t("date") + QStringLiteral(": ") + ltrIsolate(QStringLiteral("2024-03-04")));

    whenOpen([](KavloModalHost* host) { QTest::mouseClick(host->findChild<QPushButton*>(QStringLiteral("pickerCancel")), Qt::LeftButton); });
    EXPECT_TRUE(kavlo_test::awaitDone(s->chooseDate()));
    // A cancelled picker leaves the day chosen before it, not the clock's day.
    EXPECT_EQ(s->chosenDate(), QDateTime(QDate(2024, 3, 4), QTime(14, 35, 0)));
}

TEST_F(PaymentSheetTest, ABankAccountMadeInTheSheetIsChosenAndNamedWhenDone) {
    // Built without accounts, so that tapping the bank chip leads to the dialog that makes one.
    auto s = sheet(50);
    whenOpen([this](KavloModalHost*) {
        openPage<KavloField>("bankNameField")->lineEdit()->setText(QStringLiteral("BCI"));
        QTest::mouseClick(openPage<KavloButton>("bankSave"), Qt::LeftButton);
    });
    // Ends only after the dialog has closed and the sheet has taken the new account, so the checks
    // below need no further wait.
    EXPECT_TRUE(kavlo_test::awaitDone(s->picker()->tapBank()));
    // The dialog builds the id from the same standing clock, so it can be worked out here.
    const QString id = QString::number(clock.now().microsSinceEpoch);
    EXPECT_EQ(s->selectedBox(), QStringLiteral("bank:") + id);
    ASSERT_EQ(s->banks().size(), 1u);
    EXPECT_EQ(s->picker()->bankDropDown()->currentText(), QStringLiteral("BCI"));
    // The account is in the store as well as in the sheet's own list, though the payment itself
    // was not saved.
    EXPECT_EQ(PaymentBoxes::loadBanks(books).size(), 1u);

    // The sheet's key and list are handed on as a payment carries them. The view looks up the id
    // behind "bank:" in that list to show BCI.
    auto v = done(true, {}, payment(s->selectedBox(), s->banks()));
    EXPECT_EQ(v->boxLabel(), QStringLiteral("BCI"));
    EXPECT_EQ(v->amountLine(), QStringLiteral("12.50 MRU \u00B7 BCI"));
    EXPECT_EQ(v->remainingLine(), t("remaining_balance") + QStringLiteral(": 87.50 MRU"));
}

TEST_F(PaymentSheetTest, SendingTheReceipt) {
    struct Case {
        const char* phone;
        bool launcherWorks;
        bool whatsApp;  // else the share sheet
    };
    // Only digits are counted and at least eight are needed: "(22) 45-10-10" gives 22451010 and
    // goes to WhatsApp, "45 10 10 1" gives 4510101, seven digits, and goes to the share sheet. The
    // last phone has its eight digits but falls back to the share sheet because the link cannot be
    // opened.
    const Case cases[] = {
        {"+222 22 45 10 10", true, true},
        {"(22) 45-10-10", true, true},   // 8 digits
        {"45 10 10 1", true, false},     // 7 digits
        {"", true, false},
        {"22451010", false, false},      // the launch reports failure
    };
    for (const Case& c : cases) {
        // The doubles outlive each view, so what the previous case left is removed before the
        // counts are checked.
        urlLauncher().launched.clear();
        // With no scheme that can be opened, the launcher double turns down every link.
        urlLauncher().launchableSchemes = c.launcherWorks ? QStringList{QStringLiteral("https")} : QStringList{};
        outlets.shared.clear();
        auto v = done(true, QLatin1String(c.phone), payment());
        EXPECT_TRUE(kavlo_test::awaitDone(v->sendReceipt()));
        // Built from the view's own receipt; both ways of sending must carry exactly this text.
        const QString text = PartyPayments::receiptText(v->receipt());
        if (c.whatsApp) {
            ASSERT_EQ(urlLauncher().launched.size(), 1) << c.phone;
            const QUrl url = urlLauncher().launched[0];
            // The path holds the phone's digits and nothing else: punctuation goes, and no country
            // code is put in front of a short number.
            QString digits;
            for (const QChar ch : QLatin1String(c.phone)) {
                if (ch.isDigit()) digits += ch;
            }
            EXPECT_EQ(url.path(), QStringLiteral("/") + digits);
            // The text is percent-encoded in the link, so it is decoded fully before it is
            // compared.
            EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), text);
            EXPECT_TRUE(outlets.shared.isEmpty());
        } else {
            EXPECT_TRUE(urlLauncher().launched.isEmpty()) << c.phone;
            EXPECT_EQ(outlets.shared, QStringList{text}) << c.phone;
        }
        // Sending does not close the view; the user can still print or send again.
        EXPECT_TRUE(v->isVisible());
    }
}

TEST_F(PaymentSheetTest, ASupplierReceiptIsAVoucher) {
    useLanguage(QStringLiteral("ar"));
    // With no phone the text goes to the share sheet, where its lines can be read.
    auto v = done(false, {}, payment());
    EXPECT_TRUE(kavlo_test::awaitDone(v->sendReceipt()));
    ASSERT_EQ(outlets.shared.size(), 1);
    const QStringList lines = outlets.shared[0].split(u'\n');
    EXPECT_EQ(lines[0], QStringLiteral("Boutique Nour"));
    // The title and the party's line follow the direction of the payment: a supplier is paid, so
    // the text is a voucher made out to Aicha.
    EXPECT_EQ(lines[1], t("payment_voucher"));
    EXPECT_EQ(lines[3], t("paid_to") + QStringLiteral(": Aicha"));
}

TEST_F(PaymentSheetTest, PrintingAndFailuresShowARedMessageAndKeepTheDialog) {
    auto v = done(true, QStringLiteral("12"), payment());
    EXPECT_TRUE(kavlo_test::awaitDone(v->printReceipt()));
    ASSERT_EQ(pdf.built.size(), 1u);
    // The receipt carries the box's name in the user's language, not the key "cash".
    EXPECT_EQ(pdf.built[0].boxLabel, t("pay_cash"));
    EXPECT_EQ(pdf.built[0].amount, 12.5);
    // The bytes that the builder returned reach the print dialog unchanged.
    EXPECT_EQ(outlets.printed, QList<QByteArray>{QByteArray("%PDF receipt")});
    EXPECT_EQ(snackText(), QString());

    struct Case {
        const char* what;
        bool failShare, failPrint, send;
    };
    const Case cases[] = {{"share fails", true, false, true}, {"print fails", false, true, false}};
    for (const Case& c : cases) {
        // Both flags are set in each case, so the failure of the case before is switched off.
        outlets.failShare = c.failShare;
        outlets.failPrint = c.failPrint;
        // Two digits are too few for WhatsApp, so sending goes to the share sheet, the outlet that
        // is told to fail.
        auto view = done(true, QStringLiteral("12"), payment());
        EXPECT_TRUE(kavlo_test::awaitDone(c.send ? view->sendReceipt() : view->printReceipt()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !snackText().isEmpty(); }, 2000)) << c.what;
        EXPECT_EQ(snackText(), t("payment_action_failed")) << c.what;
        EXPECT_EQ(currentAppSnack(window.get())->snack().fill, QColor::fromRgba(kavlo::kSnackFailureFill)) << c.what;
        EXPECT_TRUE(view->isVisible()) << c.what;
        // The message must be gone before the next case, or that case would find this one still
        // showing and pass on it.
        currentAppSnack(window.get())->dismiss();
        ASSERT_TRUE(QTest::qWaitFor([this] { return snackText().isEmpty(); }, 2000));
    }
}

TEST_F(PaymentSheetTest, TheDoneDialogClosesWithItsButton) {
    bool closed = false;
    whenOpen([this](KavloModalHost*) {
        auto* v = openPage<PaymentDoneView>("paymentDoneDialog");
        ASSERT_NE(v, nullptr);
        // Shown as a card the user can see and press, not only as the page's shade.
        EXPECT_TRUE(QTest::qWaitFor([v] { return v->closeButton()->isVisible(); }, 2000));
        EXPECT_GT(v->height(), 220) << "the card holds its mark, texts and buttons without a scroll";
        EXPECT_GT(v->closeButton()->height(), 20);
        EXPECT_TRUE(v->rect().contains(v->closeButton()->geometry().center()));
        QTest::mouseClick(v->closeButton(), Qt::LeftButton);
    });
    // The coroutine uses the lambda's captures after it has been suspended, so the lambda is kept
    // in a variable that outlives the await; a temporary would leave them dangling.
    const auto task = [&]() -> QCoro::Task<> {
        co_await showPaymentDoneDialog(window.get(), services(), QStringLiteral("MRU"), true, lang, QStringLiteral("Aicha"), {}, 0,
                                       payment(), {});
        // Reached only when the dialog's task has ended, so closed tells that the button let the
        // waiting caller go on.
        closed = true;
    };
    EXPECT_TRUE(kavlo_test::awaitDone(task()));
    EXPECT_TRUE(closed);
}

// The payment on a debt account (the unified debt screen's and the account pages' record-payment
// flow): an amount above the balance is refused in the sheet, under the amount, before it closes;
// what was typed stays and nothing is written. The balance itself is taken.
TEST_F(PaymentSheetTest, ADebtPaymentAboveTheBalanceIsRefusedWhileTheSheetIsOpen) {
    // The figures agree: debts of 60 and 50 make the balance of 110, and the two sales below carry
    // the same totals.
    db().setString(QStringLiteral("kavlo_customers"), R"([
        {"id":"c1","docNo":"C-000001","name":"Aicha","balance":110,"transactions":[
            {"kind":"debt","invoiceId":"s1","amount":60},{"kind":"debt","invoiceId":"s2","amount":50}]}])");
    db().setString(QStringLiteral("kavlo_sales"), R"([
        {"id":"s1","docNo":"SI-000001","date":"2024-03-01T10:00:00","total":60,"paymentStatus":"debt"},
        {"id":"s2","docNo":"SI-000002","date":"2024-03-02T10:00:00","total":50,"paymentStatus":"debt"}])");
    kavlo::shop::MerchantShopState shop(*context.books, kavlo_test::stockOf(context).lots, {});
    // Loads the shop's state from the store, so the customers and sales have to be written before
    // it.
    ASSERT_TRUE(kavlo_test::await(shop.loadAll()).value_or(false));
    const auto stored = [this](const char* key) { return db().getString(QString::fromLatin1(key)).value_or(""); };
    // The raw texts are kept, so that any write at all during a refusal would show as a
    // difference.
    const std::string customers = stored("kavlo_customers");
    const std::string sales = stored("kavlo_sales");

    // One hundredth over the balance, and a larger excess typed with a comma.
    const char* const aboveBalance[] = {"110.01", "110,5"};
    int refusals = 0;
    bool doneShown = false;
    whenOpen([&](KavloModalHost*) {
        auto* sheet = openPage<RecordPaymentSheet>("recordPaymentSheet");
        ASSERT_NE(sheet, nullptr);
        for (const char* amount : aboveBalance) {
            sheet->amountField()->setText(QLatin1String(amount));
            QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
            // The same sheet object is still the open page, so it was neither closed nor opened
            // anew.
            EXPECT_EQ(openPage<RecordPaymentSheet>("recordPaymentSheet"), sheet) << amount;
            EXPECT_TRUE(sheet->isVisible()) << amount;
            EXPECT_EQ(sheet->amountField()->errorText(), t("debt_changed_balance")) << amount;
            EXPECT_EQ(sheet->amountField()->text(), QLatin1String(amount)) << amount;
            EXPECT_EQ(stored("kavlo_customers"), customers) << amount;
            EXPECT_EQ(stored("kavlo_sales"), sales) << amount;
            ++refusals;
        }
        // The done dialog that follows the write is closed as soon as it shows.
        QTimer::singleShot(0, window.get(), [this, &doneShown] {
            // Runs from the event loop once the outer steps have returned, and keeps the loop
            // turning while the payment is written and the next dialog appears.
            const bool shown = QTest::qWaitFor(
                [this] {
                    auto* done = openPage<PaymentDoneView>("paymentDoneDialog");
                    return done && done->closeButton()->isVisible();
                },
                5000);
            ASSERT_TRUE(shown);
            doneShown = true;
            QTest::mouseClick(openPage<PaymentDoneView>("paymentDoneDialog")->closeButton(), Qt::LeftButton);
        });
        // Exactly the balance is the highest amount that is taken.
        sheet->amountField()->setText(QStringLiteral("110"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    });
    // Covers the whole flow: the sheet, the write and the dialog after it. It ends when that last
    // dialog is closed, so the steps above must press both buttons.
    ASSERT_TRUE(kavlo_test::awaitDone(kavlo::shop::recordMerchantDebtPayment(
        window.get(), kavlo_test::moduleServices(context), shop, lang, QStringLiteral("MRU"), false, QStringLiteral("c1"))));
    // Counted inside the steps: if they had not run, or had stopped early at a failed ASSERT, the
    // number would be short.
    EXPECT_EQ(refusals, 2);
    EXPECT_TRUE(doneShown);
    const Json after = kavlo_test::parseJson(stored("kavlo_customers"));
    ASSERT_EQ(after.size(), 1u);
    // 110 paid on 110 leaves zero, read from the stored customer and not from the state in memory.
    EXPECT_EQ(kavlo::debt::UnifiedDebt::balance(after[0]), 0.0);
    EXPECT_NE(stored("kavlo_sales"), sales);  // the payment settled the two sales
}
