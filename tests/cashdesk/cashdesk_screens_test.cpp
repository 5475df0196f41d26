// The cash desk's screens over a real main database: the staff login words a credential refusal
// and a technical one differently; the seller home's three pages, its cash session with a typed
// opening float; the new-sale dialog's search, cart, save and its return sheet bounded by what is
// left to return; the owner's overview and its periods. KAVLO_CASHDESK_SHOTS=<folder> saves
// pictures of them in Arabic and French.

#include "cashdesk_fixture.h"
#include "account/seller_service.h"
#include "cashdesk/core/cashbox_overview.h"
#include "cashdesk/ui/new_sale_dialog.h"
#include "cashdesk/ui/seller_cashboxes_overview.h"
#include "cashdesk/ui/seller_home_screen.h"
#include "cashdesk/ui/seller_login_screen.h"
#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "navigation/navigator.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_segmented.h"
#include "wait.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavlo_test;
using kavlo::staff::StaffLoginOutcome;
using kavlo::staff::StaffLoginResult;

namespace {

class CashDeskScreensTest : public CashDeskTest {
protected:
    void open(const QString& language) {
        // A test may have made the app state already; it is kept, and just the language, currency
        // and seller session are set on it.
        if (!context.appState) context.appState = std::make_unique<AppState>(preferences(), context.config, clock);
        context.appState->setLanguage(language);
        context.appState->setCurrency(QStringLiteral("MRU"));
        context.appState->setSellerSession(QStringLiteral("Sara"), QStringLiteral("s1"));
        window = shownKitWindow(language, {1100, 720});
        // The window owns the navigator as its Qt parent, so nav is a plain pointer that must not
        // be used once the window is reset.
        nav = new Navigator(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(nav);
    }
    void TearDown() override {
        // The screens go first, because they refer to the context, the clock and the desk's
        // source, which belong to the base classes torn down after them.
        window.reset();
        CashDeskTest::TearDown();
    }
    void settle() { QTest::qWait(30); }
    void shot(const QString& name, QWidget* widget) {
        const QString folder = qEnvironmentVariable("KAVLO_CASHDESK_SHOTS");
        // Without the variable no picture is taken and the 400 ms wait below is skipped, so
        // ordinary runs don't pay for it. With it, the wait gives the widget time to finish
        // drawing before it is grabbed.
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        QTest::qWait(400);
        widget->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }
    // Inside this class the name hides the stock services member of the base fixture, which has to
    // be reached as CashDeskTest::stock. The rows go straight to the database, so the tests call
    // this before a screen or a sale reads them.
    void stock() {
        products(R"([{"id":"p1","name":"Tea","code":"6190001","quantity":10,"sold":0,"sellPrice":25},
                     {"id":"p2","name":"Sugar","code":"S1","quantity":40,"sold":0,"sellPrice":12}])");
        put(bk::customers, R"([{"id":"c1","name":"Omar","phone":"22334455","balance":150,"docNo":"C-000001"}])");
    }

    // A dialog of Sara's on its own, in MRU.
    kavlo::cashdesk::NewSaleInputs saleInputs(const QString& language) {
        kavlo::cashdesk::NewSaleInputs inputs;
        inputs.language = language;
        inputs.currency = QStringLiteral("MRU");
        inputs.sellerId = QStringLiteral("s1");
        inputs.sellerName = QStringLiteral("Sara");
        // The inputs borrow the test's clock, so time as the dialog sees it moves when a test
        // advances it. books is not filled in here; a test that needs it sets it.
        inputs.clock = &clock;
        return inputs;
    }

    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
};

TEST(StaffLoginWords, ACredentialRefusalAndATechnicalOneReadDifferently) {
    for (const QString& lang : {QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("fr")}) {
        auto say = [&](StaffLoginOutcome o) {
            // Every outcome gets the same 30000 ms wait, so differences between the texts come
            // from the outcome and not from the number.
            return kavlo::cashdesk::SellerLoginScreen::messageFor(lang, StaffLoginResult{o, 30000, {}, {}});
        };
        const QString wrong = say(StaffLoginOutcome::wrongPassword);
        // A technical failure must not read like a wrong password, or staff would go on retyping a
        // password that is right.
        for (StaffLoginOutcome technical : {StaffLoginOutcome::unsupported, StaffLoginOutcome::offline,
                                            StaffLoginOutcome::failed, StaffLoginOutcome::unsentChanges}) {
            EXPECT_FALSE(say(technical).isEmpty());
            EXPECT_NE(say(technical), wrong) << lang.toStdString();
        }
        // The service's final answers each say what happened, none of them that it was unreachable.
        QSet<QString> finals;
        for (StaffLoginOutcome answer : {StaffLoginOutcome::refused, StaffLoginOutcome::rateLimited,
                                        StaffLoginOutcome::serverError}) {
            const QString text = say(answer);
            EXPECT_FALSE(text.isEmpty());
            EXPECT_NE(text, wrong) << lang.toStdString();
            EXPECT_NE(text, say(StaffLoginOutcome::offline)) << lang.toStdString();
            EXPECT_NE(text, say(StaffLoginOutcome::noConnection)) << lang.toStdString();
            finals.insert(text);
        }
        // The set drops equal texts, so a size of 3 proves that the three answers differ from each
        // other as well as from the texts compared above.
        EXPECT_EQ(finals.size(), 3) << lang.toStdString();
        // 30000 ms are 30 seconds, shown as minutes and seconds: 0:30.
        EXPECT_TRUE(say(StaffLoginOutcome::waiting).contains(QStringLiteral("0:30")));
        // A successful sign-in has nothing to report, so an empty text stands for success.
        EXPECT_TRUE(say(StaffLoginOutcome::signedInSeller).isEmpty());
    }
}

TEST_F(CashDeskScreensTest, TheLoginScreenStopsAtTheFormAndAsksNothing) {
    open(QStringLiteral("en"));
    // Counts the calls that reach the service, which is how the test tells a refusal at the form
    // from one given by the service.
    int asked = 0;
    auto* screen = new kavlo::cashdesk::SellerLoginScreen(kavlo_test::moduleServices(context), [&asked](auto, auto) {
        kavlo::staff::StaffLoginSteps s;
        // No wait from earlier attempts, so the attempt limit can't be what keeps the first login
        // from reaching the service.
        s.attemptsWaitMs = [] { return qint64(0); };
        s.serviceLogin = [&asked](QString, QString) -> QCoro::Task<kavlo::Result<void, StaffLoginError>> {
            ++asked;
            // The service step answers with a refusal, so the login ends on this screen and busy()
            // can be checked afterwards.
            co_return kavlo::fail(StaffLoginError::invalid);
        };
        s.noteWrong = [] {};
        s.shown = [] { return true; };
        return s;
    });
    nav->push(screen);
    // This handle is too short for the expected form, so login() has to end before the service
    // step: asked stays 0 and the screen is free for another try.
    screen->handleField()->setText(QStringLiteral("KVL-12"));
    screen->passwordField()->setText(QStringLiteral("sun-421"));
    awaitDone(screen->login());
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(screen->busy());
    shot(QStringLiteral("login-en"), window.get());
    // The full form passes in lower case too. asked going from 0 to 1 shows that the first stop
    // was due to the handle, since the password is the same.
    screen->handleField()->setText(QStringLiteral("kvl-1a2b-3c4d"));
    awaitDone(screen->login());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(screen->busy());
}

TEST_F(CashDeskScreensTest, TheHomeShowsTheDayAndOpensACashSessionFromATypedFloat) {
    stock();
    open(QStringLiteral("fr"));
    // Recorded before the home is built, so the first load of its list already has something to
    // show: 2 x 25 = 50.
    ASSERT_TRUE(record(sale({line("Tea", 2, 25)}, cd::SellerPayStatus::paid)));
    auto* home = new kavlo::cashdesk::SellerHomeScreen(kavlo_test::moduleServices(context));
    nav->push(home);
    // The list is filled asynchronously, so the test waits for the row before it reads the totals.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->invoiceList()->count() == 1; }, 5000));
    EXPECT_TRUE(home->totalsLabel()->text().contains(QStringLiteral("50 MRU")));
    shot(QStringLiteral("home-sales-fr"), window.get());

    home->showPage(1);
    // Text that is no number shows an error at the field and opens nothing. Taking it as 0 would
    // start the session with a wrong float.
    home->floatField()->setText(QStringLiteral("abc"));
    awaitDone(home->openSession());
    EXPECT_FALSE(home->floatField()->errorText().isEmpty());
    EXPECT_TRUE(stored(bk::sellerCashSessions).empty());
    // The comma is read as the decimal sign, so the session is stored with 12.5.
    home->floatField()->setText(QStringLiteral("12,5"));
    awaitDone(home->openSession());
    ASSERT_EQ(stored(bk::sellerCashSessions).size(), 1u);
    EXPECT_DOUBLE_EQ(stored(bk::sellerCashSessions)[0]["openingFloat"].get<double>(), 12.5);
    shot(QStringLiteral("home-cashbox-fr"), window.get());
    awaitDone(home->closeSession());
    // Closing adds closedAt to the row that is already there; the session stays in the list as the
    // record of the shift.
    EXPECT_TRUE(stored(bk::sellerCashSessions)[0].contains("closedAt"));

    home->showPage(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->customerList()->count() == 1; }, 5000));
    EXPECT_TRUE(home->customerList()->item(0)->text().contains(QStringLiteral("Omar")));
    shot(QStringLiteral("home-customers-fr"), window.get());
}

TEST_F(CashDeskScreensTest, TheNewSaleDialogSellsAndTakesBackNoMoreThanIsLeft) {
    stock();
    open(QStringLiteral("ar"));
    auto* home = new kavlo::cashdesk::SellerHomeScreen(kavlo_test::moduleServices(context));
    nav->push(home);
    kavlo::cashdesk::NewSaleDialog* dialog = nullptr;
    home->openNewSale();
    // The dialog opens through the home and may appear later, so it is looked up in the window
    // until it is found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window->findChild<kavlo::cashdesk::NewSaleDialog*>()) != nullptr; }, 5000));
    dialog->searchField()->lineEdit()->setText(QStringLiteral("su"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->results()->count() == 1; }, 5000));
    EXPECT_TRUE(dialog->results()->item(0)->text().startsWith(QStringLiteral("Sugar")));
    // By keyboard: Down from the search into the results, Enter opens the add sheet.
    QApplication::setActiveWindow(window.get());
    dialog->searchField()->lineEdit()->setFocus();
    QTest::keyClick(dialog->searchField()->lineEdit(), Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), dialog->results());
    // Down has to select the first row as well as move the focus, because Enter acts on the
    // current row.
    EXPECT_EQ(dialog->results()->currentRow(), 0);
    QTest::keyClick(dialog->results(), Qt::Key_Return);
    QWidget* bySugar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (bySugar = window->findChild<QWidget*>(QStringLiteral("addSheet"))) != nullptr; }, 5000));
    closeKavloModal(bySugar);
    // The next sheet is looked up by the same object name, so this one must be gone first or the
    // lookup could return the sheet that is closing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->findChild<QWidget*>(QStringLiteral("addSheet")); }, 5000));
    const auto found = await(source()->searchProducts(QStringLiteral("tea")));
    ASSERT_TRUE(found && found->size() == 1);
    // The add sheet: 11 is more than the 10 in stock and stays in the sheet; 3 goes to the cart.
    dialog->showAddSheet(found->at(0));
    QWidget* adding = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (adding = window->findChild<QWidget*>(QStringLiteral("addSheet"))) != nullptr; }, 5000));
    shot(QStringLiteral("new-sale-add-ar"), window.get());
    // The refused quantity leaves the cart empty and the sheet open, so the same sheet can take
    // the corrected number next.
    adding->findChild<KavloField*>(QStringLiteral("addSheetQty"))->setText(QStringLiteral("11"));
    QTest::mouseClick(adding->findChild<KavloButton*>(QStringLiteral("addSheetAdd")), Qt::LeftButton);
    EXPECT_TRUE(dialog->cart().empty());
    adding->findChild<KavloField*>(QStringLiteral("addSheetQty"))->setText(QStringLiteral("3"));
    QTest::mouseClick(adding->findChild<KavloButton*>(QStringLiteral("addSheetAdd")), Qt::LeftButton);
    ASSERT_EQ(dialog->cart().size(), 1u);
    EXPECT_DOUBLE_EQ(dialog->cart()[0].qty, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->findChild<QWidget*>(QStringLiteral("addSheet")); }, 5000));
    dialog->showTab(1);
    // The status chips follow the choice (arrows towards the end edge, right to left here).
    auto* status = dialog->findChild<KavloSegmented*>(QStringLiteral("newSaleStatus"));
    ASSERT_TRUE(status);
    // In a right-to-left layout Left moves forward: two presses go from paid at index 0 past
    // partial to debt at index 2. The dialog's payStatus() is checked along with the control,
    // since the sale is saved from the dialog's state.
    QTest::keyClick(status, Qt::Key_Left);
    QTest::keyClick(status, Qt::Key_Left);
    EXPECT_EQ(dialog->payStatus(), kavlo::cashdesk::SellerPayStatus::debt);
    EXPECT_EQ(status->selected().toInt(), 2);
    QTest::keyClick(status, Qt::Key_Right);
    QTest::keyClick(status, Qt::Key_Right);
    EXPECT_EQ(dialog->payStatus(), kavlo::cashdesk::SellerPayStatus::paid);
    EXPECT_EQ(status->selected().toInt(), 0);
    // A wallet is a card payment in its own box.
    dialog->choosePaymentBox(QStringLiteral("bankily"));
    EXPECT_EQ(dialog->payMethod(), kavlo::cashdesk::SellerPayMethod::card);
    shot(QStringLiteral("new-sale-cart-ar"), window.get());
    // save() answers with a refusal text, and an empty one means the sale was recorded. The outer
    // check covers a save that never finished, which would otherwise be mistaken for an answer.
    const auto refused = await(dialog->save());
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->isEmpty()) << refused->toStdString();
    ASSERT_EQ(stored(bk::sales).size(), 1u);
    // Two keys describe the payment: paymentMethod names the box and payMethod the kind. Both have
    // to be stored for the totals to sort the sale correctly.
    EXPECT_EQ(stored(bk::sales)[0]["paymentMethod"], "bankily");
    EXPECT_EQ(stored(bk::sales)[0]["payMethod"], "card");
    // A recorded sale closes the dialog; the home shows the invoice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->findChild<kavlo::cashdesk::NewSaleDialog*>(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->invoiceList()->count() == 1; }, 5000));

    // The return tab: the invoice of 3, a return of 2, then only 1 is left to take back.
    home->openNewSale();
    // The first dialog is gone by now, so the pointer must be looked up again before it is used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window->findChild<kavlo::cashdesk::NewSaleDialog*>()) != nullptr; }, 5000));
    dialog->showTab(2);
    // Waiting for the refresh itself makes the count below certain; checking right after showTab
    // could find the list still loading.
    ASSERT_TRUE(awaitDone(dialog->refreshInvoices()));
    ASSERT_EQ(dialog->invoices()->count(), 1);
    EXPECT_EQ(dialog->invoices()->item(0)->data(Qt::UserRole).toInt(), 0) << dialog->invoices()->item(0)->text().toStdString();
    auto invoices = await(source()->recentSellerInvoices(QStringLiteral("s1")));
    ASSERT_TRUE(invoices && invoices->size() == 1) << (invoices ? invoices->size() : 99) << " " << stored(bk::sales).size();
    dialog->openReturn(invoices->at(0));
    QWidget* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = window->findChild<QWidget*>(QStringLiteral("returnSheet"))) != nullptr; }, 5000));
    auto* plus = sheet->findChild<KavloButton*>(QStringLiteral("returnPlus"));
    auto* qty = sheet->findChild<QLabel*>(QStringLiteral("returnQty"));
    // Five presses against a limit of 3 show that the button stops at what was sold: the label
    // reads 3 / 3.
    for (int i = 0; i < 5; ++i) QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(qty->text(), QStringLiteral("3 / 3"));
    auto* minus = sheet->findChild<KavloButton*>(QStringLiteral("returnMinus"));
    // One step back to 2, so the return is a partial one and something is left for the last check.
    QTest::mouseClick(minus, Qt::LeftButton);
    shot(QStringLiteral("new-sale-return-ar"), window.get());
    auto* confirm = sheet->findChild<KavloButton*>(QStringLiteral("returnConfirm"));
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::mouseClick(confirm, Qt::LeftButton);  // a second press while recording does nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored(bk::sellerReturns).size() == 1; }, 5000));
    // A second return from the double press would be written a little later, so the test waits
    // before it counts again.
    QTest::qWait(200);
    EXPECT_EQ(stored(bk::sellerReturns).size(), 1u);
    invoices = await(source()->recentSellerInvoices(QStringLiteral("s1")));
    // 3 sold minus 2 returned leaves 1, read back through the data source and not from the sheet.
    EXPECT_DOUBLE_EQ(invoices->at(0).items[0].maxQty, 1);
}

TEST_F(CashDeskScreensTest, AScanThroughTheWedgePutsTheProductInTheCart) {
    stock();
    open(QStringLiteral("en"));
    kavlo::cashdesk::NewSaleInputs inputs = saleInputs(QStringLiteral("en"));
    // The dialog is built without the home around it, on the fixture's own data source, so a scan
    // is tested with nothing else reacting to the keys.
    auto* dialog = new kavlo::cashdesk::NewSaleDialog(*source(), inputs);
    nav->push(dialog);
    QLineEdit* field = dialog->searchField()->lineEdit();
    field->setFocus();
    // The keys stand for a scanner typing into the focused field, so typing starts once the focus
    // has really arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));
    // The scanner types the code at once (the clock does not move) and ends it with Enter.
    QTest::keyClicks(field, QStringLiteral("6190001"));
    QTest::keyClick(field, Qt::Key_Return);
    // The code opens the product's add sheet; its quantity field has the focus, Enter adds one.
    QWidget* adding = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (adding = window->findChild<QWidget*>(QStringLiteral("addSheet"))) != nullptr; }, 5000));
    QTest::keyClick(adding->findChild<KavloField*>(QStringLiteral("addSheetQty"))->lineEdit(), Qt::Key_Return);
    // The quantity was not typed: Enter takes the one the sheet starts with.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->cart().size() == 1; }, 5000));
    EXPECT_EQ(dialog->cart()[0].name, "Tea");
    // The field is cleared after a scan, or the next code would be appended to this one and match
    // nothing.
    EXPECT_TRUE(field->text().isEmpty());
    // Blanks and lower case are read as the code; a code only a name contains is not a match.
    struct Scan {
        QString code;
        bool opens;
    };
    // "  s1 " finds the code S1 once it is trimmed and compared without case. "Suga" is part of
    // the name Sugar and must not open anything, since a scan that falls back to names could sell
    // the wrong product.
    for (const Scan& scan : {Scan{QStringLiteral("  s1 "), true}, Scan{QStringLiteral("Suga"), false},
                             Scan{QStringLiteral("9999999"), false}}) {
        auto handled = dialog->handleScannedCode(scan.code);
        const auto opened = await(std::move(handled));
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(*opened, scan.opens) << scan.code.toStdString();
        EXPECT_TRUE(field->text().isEmpty());
        // A sheet left open would still be there for the next scan, so it is closed and given a
        // moment to go.
        if (QWidget* sheet = window->findChild<QWidget*>(QStringLiteral("addSheet"))) closeKavloModal(sheet);
        QTest::qWait(50);
    }
    // Opening the sheet adds nothing by itself: the matching scan was closed without Enter, so the
    // cart still holds the one Tea line.
    EXPECT_EQ(dialog->cart().size(), 1u);
}

TEST_F(CashDeskScreensTest, AFreeLineIsSoldAndRememberedAndTheCustomersOldCreditShows) {
    stock();
    open(QStringLiteral("fr"));
    kavlo::cashdesk::NewSaleInputs inputs = saleInputs(QStringLiteral("fr"));
    // This dialog also gets the books, and the list of remembered free items is read from the same
    // books after the save.
    inputs.books = context.books.get();
    auto* dialog = new kavlo::cashdesk::NewSaleDialog(*source(), inputs);
    nav->push(dialog);
    ASSERT_TRUE(dialog->findChild<KavloButton*>(QStringLiteral("newSaleFreeLine")));
    // Returned without a quantity: one.
    dialog->appendFreeLine(Json::parse(R"({"name":"Livraison","price":50})"));
    ASSERT_EQ(dialog->cart().size(), 1u);
    // A free line is not tracked, so there is no stock to bound it. Its limit is the fixed
    // kFreeLineMax instead of a quantity on hand.
    EXPECT_FALSE(dialog->cart()[0].tracked);
    EXPECT_DOUBLE_EQ(dialog->cart()[0].qty, 1);
    EXPECT_DOUBLE_EQ(dialog->cart()[0].maxQty, kavlo::cashdesk::SellerSaleLine::kFreeLineMax);

    dialog->showTab(1);
    dialog->findChild<KavloField*>(QStringLiteral("newSaleCustomer"))->setText(QStringLiteral("Omar"));
    // isVisibleTo asks whether the label would show if the dialog did, so the result doesn't
    // depend on the state of the window around it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->oldCreditLabel()->isVisibleTo(dialog); }, 5000));
    EXPECT_TRUE(dialog->oldCreditLabel()->text().contains(QStringLiteral("150 MRU")));
    // A name without an account must hide the label again, or the 150 owed by the previous
    // customer would seem to belong to this one.
    dialog->findChild<KavloField*>(QStringLiteral("newSaleCustomer"))->setText(QStringLiteral("Nobody"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->oldCreditLabel()->isVisibleTo(dialog); }, 5000));
    shot(QStringLiteral("new-sale-free-line-fr"), window.get());

    const auto refused = await(dialog->save());
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->isEmpty()) << refused->toStdString();
    ASSERT_EQ(stored(bk::sales).size(), 1u);
    EXPECT_EQ(stored(bk::sales)[0]["items"][0]["tracked"], false);
    // Recording the sale also stores the free line's name in its own list.
    const std::vector<Json> remembered = stored(bk::freeItems);
    ASSERT_EQ(remembered.size(), 1u);
    EXPECT_EQ(remembered[0]["name"], "Livraison");
}

TEST(CashboxOverview, PeriodsStartWhereThePageSays) {
    const QDateTime now(QDate(2024, 3, 6), QTime(15, 0));  // a Wednesday
    kavlo::cashdesk::SellerCashSession open;
    // Only the opening time matters to overviewStart, so the rest of the session stays at its
    // defaults.
    open.openedAt = timetext::Instant::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    struct Case {
        int period;
        bool withSession;
        QDateTime start;
    };
    // Period 0 starts at midnight, or at the opening of the session if there is one, even when
    // that was the day before. Longer periods ignore the session and count today as their first
    // day: 7 days go back 6, from 6 March to 29 February in a leap year, and 30 days go back 29,
    // to 6 February.
    for (const Case& c : std::vector<Case>{{0, false, QDateTime(QDate(2024, 3, 6), QTime(0, 0))},
                                           {0, true, QDateTime(QDate(2024, 3, 5), QTime(9, 0))},
                                           {7, true, QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
                                           {30, false, QDateTime(QDate(2024, 2, 6), QTime(0, 0))}}) {
        const auto session = c.withSession ? std::optional(open) : std::nullopt;
        EXPECT_EQ(kavlo::cashdesk::overviewStart(c.period, session, now), c.start) << c.period;
    }
}

TEST_F(CashDeskScreensTest, TheOverviewListsEveryStaffAccountHighestSalesFirst) {
    stock();
    // Ali is added first and sells less, so the order the page shows can't simply be the order in
    // which the accounts were made.
    const SellerAccount ali = context.sellers->add(false, QStringLiteral("Ali"), QStringLiteral("ali-pass"), QStringLiteral("seller")).value();
    const SellerAccount mona =
        context.sellers->add(true, QStringLiteral("Mona"), QStringLiteral("mona-pass"), QStringLiteral("supervisor")).value();
    cd::SaleRequest small = sale({line("Tea", 1, 25)});
    small.sellerId = ali.id;
    ASSERT_TRUE(record(small));
    // Sale ids come from the clock, so it is moved on before the second sale.
    clock.advanceMs(1000);
    cd::SaleRequest big = sale({line("Sugar", 10, 12)}, cd::SellerPayStatus::debt, QStringLiteral("Omar"));
    big.sellerId = mona.id;
    ASSERT_TRUE(record(big));
    open(QStringLiteral("ar"));
    auto* page = new kavlo::cashdesk::SellerCashboxesOverview(kavlo_test::moduleServices(context));
    nav->push(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->rows().size() == 2; }, 5000));
    EXPECT_EQ(page->rows()[0].account.name, "Mona");
    // Mona's sale is wholly on credit and still counts in full, 10 x 12 = 120: sales() measures
    // what was sold, not what was paid.
    EXPECT_DOUBLE_EQ(page->rows()[0].sales(), 120);
    EXPECT_DOUBLE_EQ(page->rows()[1].sales(), 25);
    shot(QStringLiteral("overview-ar"), window.get());
    page->setPeriod(7);
    // Both conditions are needed. The two rows from the earlier load could still be there, so the
    // count alone would not show that the period had changed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->period() == 7 && page->rows().size() == 2; }, 5000));
}

}  // namespace

// The payment tab's own checks, in the order a cashier meets them; the refusal is said before the
// books are asked, and nothing is stored until the last row.
TEST_F(CashDeskScreensTest, ThePaymentTabRefusesWhatItMustAndTheNoteGoesWithTheSale) {
    using kavlo::cashdesk::SellerPayStatus;
    stock();
    open(QStringLiteral("en"));
    kavlo::cashdesk::NewSaleInputs inputs = saleInputs(QStringLiteral("en"));
    auto* dialog = new kavlo::cashdesk::NewSaleDialog(*source(), inputs);
    nav->push(dialog);
    auto* paid = dialog->findChild<KavloField*>(QStringLiteral("newSalePaid"));
    auto* customer = dialog->findChild<KavloField*>(QStringLiteral("newSaleCustomer"));
    ASSERT_TRUE(paid && customer);
    // An unfinished save would give an empty string here, which can't equal the expected refusal,
    // so it fails the test as well.
    const QString emptyCart = await(dialog->save()).value_or(QString());
    EXPECT_EQ(emptyCart, QStringLiteral("Add at least one item"));
    // Two lines of 12.4: a total of 24.8, shown whole.
    kavlo::cashdesk::SellerSaleLine line;
    line.key = line.name = QStringLiteral("Sugar");
    line.qty = 2;
    line.price = 12.4;
    line.maxQty = 40;
    // The line goes straight into the cart, past the add sheet. Choosing the status afterwards
    // sets the paid text from the new total of 2 x 12.4 = 24.8.
    dialog->cart().push_back(line);
    dialog->chooseStatus(SellerPayStatus::paid);
    dialog->showTab(1);
    EXPECT_FALSE(customer->isVisibleTo(dialog));
    EXPECT_EQ(dialog->remainingLabel()->text(), QStringLiteral("0 MRU"));
    // The field shows 24.8 rounded to 25. That rounded text is what the first case below carries
    // over into a partial payment.
    EXPECT_EQ(paid->text(), QStringLiteral("25"));

    const QString badPaid = QStringLiteral("Paid amount must be between 0 and total");
    const QString noName = QStringLiteral("Customer name required for debt/partial");
    struct Case {
        const char* what;
        SellerPayStatus before;  // the chip chosen first (it sets the paid text)
        SellerPayStatus status;
        const char* typed;  // nullptr: the paid text as the chips left it
        const char* name;
        // The text save() must give back. The amount is checked before the name, but each row has
        // just one thing wrong, so the order doesn't decide any result.
        QString refusal;
        const char* remaining;
    };
    // A partial payment must lie strictly between 0 and the total. The rounded 25 is above 24.8,
    // the 0 left by debt is no payment, and 24.8 is the whole amount, so all three are refused.
    // The remaining label is rounded too: 24.8 - 10 = 14.8 shows as 15 MRU.
    const std::vector<Case> cases{
        {"full then partial keeps the rounded total", SellerPayStatus::paid, SellerPayStatus::partial, nullptr, "Omar",
         badPaid, "0 MRU"},
        {"debt then partial keeps 0", SellerPayStatus::debt, SellerPayStatus::partial, nullptr, "Omar", badPaid,
         "25 MRU"},
        {"an empty paid text", SellerPayStatus::paid, SellerPayStatus::partial, "", "Omar", badPaid, "25 MRU"},
        {"a paid text that is no number", SellerPayStatus::paid, SellerPayStatus::partial, "abc", "Omar", badPaid,
         "25 MRU"},
        {"the whole total as partial", SellerPayStatus::paid, SellerPayStatus::partial, "24.8", "Omar", badPaid,
         "0 MRU"},
        {"a partial payment without a name", SellerPayStatus::paid, SellerPayStatus::partial, "10", "   ", noName,
         "15 MRU"},
        {"a debt whose name is blanks", SellerPayStatus::paid, SellerPayStatus::debt, nullptr, "  ", noName, "25 MRU"},
    };
    for (const Case& c : cases) {
        // The two choices must come in this order, since partial keeps the paid text the first
        // chip set. Typed text follows both, or a chip could overwrite it.
        dialog->chooseStatus(c.before);
        dialog->chooseStatus(c.status);
        if (c.typed) paid->setText(QString::fromUtf8(c.typed));
        customer->setText(QString::fromUtf8(c.name));
        EXPECT_TRUE(customer->isVisibleTo(dialog)) << c.what;
        // The paid field is offered for a partial payment alone; the other two statuses settle the
        // amount by themselves.
        EXPECT_EQ(paid->isVisibleTo(dialog), c.status == SellerPayStatus::partial) << c.what;
        EXPECT_EQ(dialog->remainingLabel()->text(), QString::fromUtf8(c.remaining)) << c.what;
        EXPECT_EQ(await(dialog->save()).value_or(QString()), c.refusal) << c.what;
        EXPECT_TRUE(stored(bk::sales).empty()) << c.what;
        // A refused save keeps the cart, so the cashier can correct the payment without entering
        // the items again, and the next row starts from the same total.
        EXPECT_EQ(dialog->cart().size(), 1u) << c.what;
    }

    // Partial with a name and the note typed on its tab: stored as typed.
    dialog->chooseStatus(SellerPayStatus::partial);
    // The amount typed with a comma is stored as 10.5, which lies between 0 and 24.8.
    paid->setText(QStringLiteral("10,5"));
    customer->setText(QStringLiteral("Omar"));
    dialog->showTab(3);
    auto* note = dialog->findChild<QPlainTextEdit*>(QStringLiteral("newSaleNote"));
    ASSERT_TRUE(note);
    note->setPlainText(QStringLiteral("Deliver after 5"));
    // Success is the empty string, so an unfinished save needs a different fallback here; with an
    // empty one it would pass as recorded.
    EXPECT_EQ(await(dialog->save()).value_or(QStringLiteral("not done")), QString());
    const std::vector<Json> sales = stored(bk::sales);
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0]["note"], "Deliver after 5");
    EXPECT_EQ(sales[0]["paymentStatus"], "partial");
    EXPECT_DOUBLE_EQ(sales[0]["paidAmount"].get<double>(), 10.5);
}
