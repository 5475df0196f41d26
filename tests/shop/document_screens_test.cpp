// The shop's document screens in the workspace frame, offscreen: the invoices list's rows and
// search, the trash's refusal of a restore that the stock no longer covers (said in red, the sale
// left where it was) and the restore once it does, the quotes list's editor making one quote.
// With KAVLO_INVOICE_SHOTS set, pictures of the screens in Arabic and French are written there.

#include "../desktop/desktop_fixture.h"
#include "await.h"
#include "l10n/kavlo_localizations.h"
#include "screens/desktop/desktop_module_frame.h"
#include "screens/desktop/module_services_of.h"
#include "services/kavlo_notification_service.h"
#include "shop/core/merchant_state.h"
#include "shop/ui/merchant_screen.h"
#include "shop/ui/quote_editor.h"
#include "stock/ui/stock_messages.h"
#include "stock/ui/stock_screens.h"
#include "ui/kavlo_button.h"
#include "refused_writes.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_list_row.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_ui_settings.h"
#include "widgets/record_search_bar.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

using namespace desktop_test;
using kavlo::shop::MerchantScreen;
using kavlo::shop::MerchantShopState;
using L = KavloLocalizations;

// Drives the real desktop frame over a test store: a test writes its records, builds the frame,
// opens a module by id, then clicks and types as a person would. Results are read from the
// widgets, from the shop state and from the stored text, so a change that is shown but not saved
// is noticed. Language, session and records are set before makeFrame(), which waits for the shop
// to finish loading. Menus, sheets and messages are looked up from the frame's window and awaited,
// since they appear after the click that asks for them. Tests that loop over languages delete the
// frame and build another.
class DocumentScreensTest : public DesktopTest {
protected:
    // Runs before the base fixture is torn down, so the frame goes while the state, store and
    // clock it was given still exist. Deleting null is harmless when a test never built one.
    ~DocumentScreensTest() override { delete frame; }

    void makeFrame() {
        kavlo::modules::ModuleServices services =
            DesktopModuleFrame::services(context.modules, state, *context.books, context.notifications->unreadCount(), clock);
        // The program services are filled in before the whole set is moved into the frame;
        // `services` is not to be used after that.
        services.program = programServicesOf(context);
        frame = new DesktopModuleFrame(state, context.store, QStringLiteral("merchant"), std::move(services));
        frame->resize(1280, 760);
        frame->show();
        settle();
        // The shop state is created along with the frame's content, so it can still be null here
        // and is checked before loading() is called.
        ASSERT_TRUE(kavlo_test::waitUntil([this] { return shop() && !shop()->loading(); }));
    }
    MerchantShopState* shop() { return frame->findChild<MerchantShopState*>(); }
    QWidget* open(const char* id, const char* screen) {
        // Opens the module, then keeps looking up the screen by object name until it is visible.
        // The result is null when no widget of that name turned up, which callers check before
        // using it.
        frame->openModule({QString::fromLatin1(id)});
        QWidget* found = nullptr;
        kavlo_test::waitUntil([&] {
            found = frame->findChild<QWidget*>(QString::fromLatin1(screen));
            return found && found->isVisible();
        });
        return found;
    }
    void tapRow(KavloTable* table, int position) {
        // rowRect() is taken in the viewport's coordinates, so the click goes to the viewport and
        // not to the table. Positions count the rows as shown, from 0.
        QWidget* viewport = table->body()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, table->rowRect(position).center());
    }
    void choose(const char* value) {
        KavloListRow* row = nullptr;
        ASSERT_TRUE(kavlo_test::waitUntil([&] {
            // Menu rows are named after the option's value: choose("restore") waits for
            // "menuOption_restore". The search starts at the window because the menu is not inside
            // the screen that opened it.
            row = frame->window()->findChild<KavloListRow*>(QStringLiteral("menuOption_") + QString::fromLatin1(value));
            return row && row->isVisible();
        }));
        click(row);
    }
    QString snackText() {
        KavloSnackBar* snack = nullptr;
        // Waits for a message, keeps its text and dismisses it, so that the next call cannot read
        // the same message again. If none comes, the text is empty and the caller's comparison
        // fails.
        kavlo_test::waitUntil([&] { return (snack = currentAppSnack(frame->window())) != nullptr; });
        const QString text = snack ? snack->snack().text : QString();
        if (snack) snack->dismiss();
        return text;
    }
    void shoot(const QString& name) {
        // Does nothing unless the variable names a folder, so tests can call it at interesting
        // moments at no cost to a normal run.
        const QString dir = qEnvironmentVariable("KAVLO_INVOICE_SHOTS");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        settle();
        frame->window()->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Null until makeFrame(). A test that builds a second frame must delete the first, as only the
    // last one is deleted at the end.
    DesktopModuleFrame* frame = nullptr;
};

// Four records, of which three are listed: t is in the trash. Sale b carries the edit marks and is
// the second row, and b and c share the customer name that the search test filters on.
const char* const kThreeSales =
    R"([{"id":"a","customerName":"Nour","total":40,"paymentStatus":"paid","date":"2024-03-05T10:00:00","items":[]},)"
    R"({"id":"b","customerName":"Atlas","total":100,"paymentStatus":"debt","customerId":"c1","date":"2024-03-04T10:00:00","status":"modified","modifiedBy":"Sara","modifiedAt":"2024-03-04T11:00:00","items":[{"name":"Rice","qty":5,"price":20}]},)"
    R"({"id":"t","invoiceName":"Old","status":"trashed","deletedBy":"Sara","deletedAt":"2024-03-03T09:00:00","total":70,"items":[]},)"
    R"({"id":"c","customerName":"Atlas","total":60,"paymentStatus":"partial","paidAmount":20,"date":"2024-03-02T10:00:00","items":[]}])";

// Serial 7 and docNo appear together in the number column as "#0007 · QT-000007". The status
// "approved" differs from a new quote's "draft", so a change to it would show.
const char* const kOneQuote =
    R"([{"items":[{"name":"Rice","qty":3,"price":20,"total":60}],"total":60,"invoiceName":"Hotel","customerName":"Atlas",)"
    R"("id":"q1","quoteSerial":7,"docNo":"QT-000007","quoteStatus":"approved","date":"2024-03-01T10:00:00.000"}])";

// A book of many sales keeps them unparsed after its load; the invoices list has them parsed on
// workers first (a spinner meanwhile), not on the window as it opens.
TEST_F(DocumentScreensTest, TheInvoicesListOfManySalesWaitsForThemParsedOnWorkers) {
    useLanguage(QStringLiteral("en"));
    state.setOwnerSession();
    std::string sales = "[";
    // Each sale gets its own id, s0 to s2499, and its index as the total. An empty item list keeps
    // the text short.
    for (int i = 0; i < 2500; ++i) {
        if (i) sales += ',';
        sales += R"({"id":"s)" + std::to_string(i) + R"(","customerName":"Nour","total":)" + std::to_string(i) +
                 R"(,"paymentStatus":"paid","date":"2024-03-05T10:00:00","items":[]})";
    }
    sales += "]";
    db().setString(QStringLiteral("kavlo_sales"), sales);
    makeFrame();
    // Checks the starting point: the load must have left at least 2000 rows unparsed, or the next
    // check would prove nothing.
    ASSERT_GE(shop()->sales().rows.unreadCount(), 2000u);

    // Calls openModule() directly because open() goes on to wait. The count and the spinner have
    // to be checked in the same turn, before workers can hand back parsed rows.
    frame->openModule({QStringLiteral("invoices")});
    EXPECT_GE(shop()->sales().rows.unreadCount(), 2000u) << "the sales were parsed on the window";
    EXPECT_NE(frame->findChild<QWidget*>(QStringLiteral("merchantLoading")), nullptr);

    // Now wait for the real screen. By the time it shows, all 2500 rows are listed and none is
    // left unread.
    QWidget* screen = open("invoices", "invoicesScreen");
    ASSERT_NE(screen, nullptr);
    auto* table = screen->findChild<KavloTable*>(QStringLiteral("invoicesTable"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 2500);
    EXPECT_EQ(shop()->sales().rows.unreadCount(), 0u);
}

TEST_F(DocumentScreensTest, TheInvoicesListShowsTheSalesNotInTheTrashNamedWithinTheFilter) {
    useLanguage(QStringLiteral("en"));
    state.setOwnerSession();
    db().setString(QStringLiteral("kavlo_sales"), kThreeSales);
    makeFrame();
    QWidget* screen = open("invoices", "invoicesScreen");
    ASSERT_NE(screen, nullptr);
    auto* table = screen->findChild<KavloTable*>(QStringLiteral("invoicesTable"));
    ASSERT_NE(table, nullptr);
    QAbstractItemModel* model = table->model();
    ASSERT_EQ(model->rowCount(), 3);
    // Column 1 holds the name, numbered from the end of the shown list: the first of three is 3
    // and the last is 1. The trashed sale takes no number.
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("فاتورة #3"));
    EXPECT_EQ(model->index(2, 1).data().toString(), QStringLiteral("فاتورة #1"));
    EXPECT_EQ(model->index(1, 5).data().toString(), L::t(QStringLiteral("en"), "status_debt"));
    // The day is shown without leading zeros and without the time.
    EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("5/3/2024"));

    auto* search = screen->findChild<QLineEdit*>();
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search, QStringLiteral("atlas"));
    // The row count is awaited, as the filter need not be applied within the last key press. The
    // two Atlas sales stay, and the first is then number 2.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return model->rowCount() == 2; }));
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("فاتورة #2"));
}

TEST_F(DocumentScreensTest, TheInvoicesListTintsEditedSalesUnderTheShopsHeaderAndHangsARowsMenuFromTheRow) {
    for (const char* language : {"ar", "fr"}) {
        SCOPED_TRACE(language);
        // Arabic lays the window out from right to left and French from left to right, so the
        // header, tint and menu are checked in both directions.
        useLanguage(QString::fromLatin1(language));
        state.setOwnerSession();
        db().setString(QStringLiteral("kavlo_sales"), kThreeSales);
        db().setString(QStringLiteral("kavlo_shopinfo"), R"({"name":"Boutique Nour","phone":"22 33 44 55"})");
        // On the first pass this is null. On the second, the old frame goes first so that the new
        // one is built in the new language.
        delete frame;
        makeFrame();
        QWidget* screen = open("invoices", "invoicesScreen");
        ASSERT_NE(screen, nullptr);
        // The shop's header, tinted, above the search.
        auto* header = screen->findChild<QWidget*>(QStringLiteral("invoicesShopHeader"));
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(header->isVisible());
        QStringList texts;
        for (QLabel* l : header->findChildren<QLabel*>()) texts << l->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Boutique Nour"))) << texts.join(u'|').toStdString();
        auto* search = screen->findChild<RecordSearchBar*>();
        ASSERT_NE(search, nullptr);
        // Both tops are converted to the screen's coordinates. Positions relative to different
        // parents could not be compared.
        EXPECT_LT(header->mapTo(screen, QPoint(0, 0)).y(), search->mapTo(screen, QPoint(0, 0)).y());

        // The edited sale (second row) is drawn on the edited rows' tint; the others on none.
        auto* table = screen->findChild<KavloTable*>(QStringLiteral("invoicesTable"));
        ASSERT_NE(table, nullptr);
        QAbstractItemModel* model = table->model();
        ASSERT_EQ(model->rowCount(), 3);
        // The model is asked first: only the edited sale has a background, and the others must
        // have none at all rather than the default colour.
        EXPECT_EQ(model->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), kavlo::color(kavlo::Token::editedRow));
        EXPECT_FALSE(model->index(0, 0).data(Qt::BackgroundRole).isValid());
        EXPECT_FALSE(model->index(2, 0).data(Qt::BackgroundRole).isValid());
        // The picture of the viewport shows whether the delegate really paints the colour the
        // model gives. The sample is taken 4 pixels inside the row's corner.
        const QImage shown = table->body()->viewport()->grab().toImage();
        const QRect edited = table->rowRect(1);
        EXPECT_EQ(shown.pixelColor(edited.left() + 4, edited.top() + 4).rgb(), kavlo::color(kavlo::Token::editedRow).rgb());

        // The last row's menu opens just under that row, not at the table's top.
        tapRow(table, 2);
        KavloModalHost* menu = nullptr;
        ASSERT_TRUE(kavlo_test::waitUntil([&] {
            menu = frame->window()->findChild<KavloModalHost*>(QStringLiteral("merchantMenu"));
            return menu && menu->content() && menu->content()->isVisible();
        }));
        // The row and the menu have different parents, so both edges are taken in global
        // coordinates. The menu is expected 6 pixels below the row, give or take 3.
        const QRect row = table->rowRect(2);
        const int rowBottom = table->body()->viewport()->mapToGlobal(row.bottomLeft()).y();
        const int menuTop = menu->content()->mapToGlobal(QPoint(0, 0)).y();
        EXPECT_NEAR(menuTop, rowBottom + 6, 3);
        // Closed at once, so that no menu is left open when the next pass deletes the frame.
        menu->closeNow();
        settle();
    }
}

TEST_F(DocumentScreensTest, TheTrashSaysARestoreTheStockNoLongerCoversAndRestoresOnceItDoes) {
    useLanguage(QStringLiteral("fr"));
    state.setOwnerSession();
    // 10 in stock less 8 sold leaves 2, while the trashed sale needs 5. Its stock was given back
    // when it was trashed, so restoring it has to take the units again.
    db().setString(QStringLiteral("kavlo_inventory"), R"([{"id":"p1","name":"Rice","quantity":10,"sold":8}])");
    db().setString(QStringLiteral("kavlo_sales"),
                   R"([{"id":"t","invoiceName":"Old","status":"trashed","deletedBy":"Sara","stockReturned":true,"total":100,)"
                   R"("paymentStatus":"paid","items":[{"name":"Rice","qty":5,"price":20}]}])");
    makeFrame();
    QWidget* screen = open("trash", "trashScreen");
    ASSERT_NE(screen, nullptr);
    auto* table = screen->findChild<KavloTable*>(QStringLiteral("trashSales"));
    ASSERT_EQ(table->model()->rowCount(), 1);
    shoot(QStringLiteral("trash_fr"));
    // The stored text is kept whole. After the refusal it must be identical, which also rules out
    // a partial write such as a cleared status with the items untouched.
    const std::string before = db().getString(QStringLiteral("kavlo_sales")).value_or("");

    tapRow(table, 0);
    choose("restore");
    // The message names the product with what is on hand: 10 - 8 = 2.
    EXPECT_EQ(snackText(), kavlo::stock::restoreStockShortMessage(QStringLiteral("fr"), {QStringLiteral("Rice (2)")}));
    EXPECT_EQ(db().getString(QStringLiteral("kavlo_sales")).value_or(""), before);
    EXPECT_EQ(table->model()->rowCount(), 1);

    // The stock is changed in the store while the screen is open, so the second attempt must work
    // from the current figure: 10 on hand covers the 5.
    db().setString(QStringLiteral("kavlo_inventory"), R"([{"id":"p1","name":"Rice","quantity":10,"sold":0}])");
    tapRow(table, 0);
    choose("restore");
    EXPECT_EQ(snackText(), L::t(QStringLiteral("fr"), "trash_restored"));
    EXPECT_EQ(db().getString(QStringLiteral("kavlo_sales")).value_or("").find("trashed"), std::string::npos);
    // The row leaves after the store has changed, so the list is awaited.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return table->model()->rowCount() == 0; }));
}

TEST_F(DocumentScreensTest, TheQuoteEditorMakesOneQuoteFromItsLines) {
    useLanguage(QStringLiteral("ar"));
    state.setOwnerSession();
    // 10 less 8 sold leaves 2 on hand. Asking for 3 below therefore brings up the stock warning.
    db().setString(QStringLiteral("kavlo_inventory"), R"([{"id":"p1","name":"Rice","quantity":10,"sold":8,"sellPrice":20}])");
    makeFrame();
    QWidget* screen = open("quotes", "quotesScreen");
    ASSERT_NE(screen, nullptr);
    click(screen->findChild<QWidget*>(QStringLiteral("newQuote")));
    kavlo::shop::QuoteEditor* editor = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        editor = frame->window()->findChild<kavlo::shop::QuoteEditor*>(QStringLiteral("quoteEditor"));
        return editor && editor->isVisible();
    }));
    editor->findChild<KavloField*>(QStringLiteral("quoteTitle"))->setText(QStringLiteral("Hotel"));
    QTest::keyClicks(editor->searchField(), QStringLiteral("ric"));
    ASSERT_EQ(editor->resultsList()->count(), 1);
    // The signal is emitted directly, so this test does not depend on focus. Choosing by keyboard
    // has its own test further down.
    emit editor->resultsList()->itemActivated(editor->resultsList()->item(0));
    KavloField* qty = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        qty = frame->window()->findChild<KavloField*>(QStringLiteral("quoteAddQty"));
        return qty && qty->isVisible();
    }));
    qty->setText(QStringLiteral("3"));
    click(frame->window()->findChild<QWidget*>(QStringLiteral("quoteAddConfirm")));
    // The sheet closes, the line shows and the search is emptied.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return editor->lines().size() == 1 && editor->searchField()->text().isEmpty(); }));
    // 3 asked, 2 on hand: said on the line, still saved.
    EXPECT_EQ(editor->lineWarning(0), L::t(QStringLiteral("ar"), "exceeds_available").replace(QStringLiteral("{qty}"), QStringLiteral("2")));
    shoot(QStringLiteral("quote_editor_ar"));

    // Letters in a quantity field stop the save with the line's name.
    editor->qtyField(0)->setText(QStringLiteral("x"));
    // The warning about stock lets the save through, but a quantity that is not a number stops it.
    // The message starts with the line's product, and no quote may exist afterwards.
    click(editor->saveButton());
    EXPECT_EQ(snackText(), QStringLiteral("Rice: ") + L::t(QStringLiteral("ar"), "qty_invalid_min1"));
    EXPECT_EQ(shop()->quotes().size(), 0u);
    // The field is put right again; otherwise the saves below would be refused too.
    editor->qtyField(0)->setText(QStringLiteral("3"));

    click(editor->saveButton());
    click(editor->saveButton());  // a second press while the first may still run
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return shop()->quotes().size() == 1; }));
    // A second quote could arrive later than the first. Letting the pending work finish before
    // counting again gives a double save the chance to show.
    settle();
    EXPECT_EQ(shop()->quotes().size(), 1u);
    const Json quote = shop()->quotes().rows.view()[0];
    // 3 at 20 each. As the first quote of this shop it gets serial 1, and it starts as a draft.
    EXPECT_EQ(quote["total"].get<double>(), 60);
    EXPECT_EQ(quote["quoteSerial"], 1);
    EXPECT_EQ(quote["quoteStatus"], "draft");
    EXPECT_EQ(quote["invoiceName"], "Hotel");
    // A successful save closes the editor by itself; nothing else in the test closes it.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return frame->window()->findChild<QWidget*>(QStringLiteral("quoteEditor")) == nullptr; }));
}

TEST_F(DocumentScreensTest, LeavingTheQuoteEditorAsksOnlyAfterAChange) {
    useLanguage(QStringLiteral("fr"));
    state.setOwnerSession();
    db().setString(QStringLiteral("kavlo_quotes"),
                   R"([{"id":"q1","quoteSerial":1,"invoiceName":"Hotel","total":60,"items":[{"name":"Rice","qty":3,"price":20,"total":60}]}])");
    makeFrame();
    QWidget* screen = open("quotes", "quotesScreen");
    ASSERT_NE(screen, nullptr);
    auto* table = screen->findChild<KavloTable*>(QStringLiteral("quotesTable"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return table->model()->rowCount() == 1; }));
    // Goes through the row's menu as a person would and waits for the editor. It is called twice,
    // because each visit has to start from the stored quote.
    auto openEditor = [&]() -> kavlo::shop::QuoteEditor* {
        tapRow(table, 0);
        choose("edit");
        kavlo::shop::QuoteEditor* editor = nullptr;
        kavlo_test::waitUntil([&] {
            editor = frame->window()->findChild<kavlo::shop::QuoteEditor*>(QStringLiteral("quoteEditor"));
            return editor && editor->isVisible();
        });
        return editor;
    };
    // True once no editor is left in the window, hidden ones included: the lookup does not ask
    // about visibility.
    auto gone = [&] { return kavlo_test::waitUntil([&] { return frame->window()->findChild<QWidget*>(QStringLiteral("quoteEditor")) == nullptr; }); };

    kavlo::shop::QuoteEditor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    shoot(QStringLiteral("quote_editor_fr"));
    click(editor->findChild<QWidget*>(QStringLiteral("quoteBack")));
    ASSERT_TRUE(gone());  // nothing changed: closed at once

    editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // A change of sale mode alone counts as a change, without any field being typed in. Going back
    // must now bring up the question.
    editor->setWholesale(true);
    click(editor->findChild<QWidget*>(QStringLiteral("quoteBack")));
    QWidget* discard = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        discard = frame->window()->findChild<QWidget*>(QStringLiteral("quoteDiscard"));
        return discard && discard->isVisible();
    }));
    click(discard);
    ASSERT_TRUE(gone());
    // The stored quote had neither key. Discarding must not add the sale mode, and opening the
    // editor must not have written a default status either.
    const Json stored = shop()->quotes().rows.view()[0];
    EXPECT_FALSE(stored.contains("saleMode"));
    EXPECT_FALSE(stored.contains("quoteStatus"));
}

TEST_F(DocumentScreensTest, AnExpiryPeriodSaveTheStoreRefusesIsSaidInRedAndTheNextOneIsStored) {
    useLanguage(QStringLiteral("fr"));
    state.setOwnerSession();
    makeFrame();
    // The cast is not checked at run time. It relies on the widget named "stockScreens" being a
    // StockScreens; null stays null and is caught on the next line.
    auto* stock = static_cast<kavlo::stock::StockScreens*>(open("stock_screens", "stockScreens"));
    ASSERT_NE(stock, nullptr);
    // The refusal comes first, so the second pass also shows that a failed save does not block the
    // next one on the same screen.
    for (const bool refuse : {true, false}) {
        if (refuse) kavlo_test::refuseWrites(db());
        else kavlo_test::acceptWrites(db());
        // The sheet is asked for in both passes, and the same text is typed each time, so only the
        // store's answer differs.
        click(stock->findChild<QWidget*>(QStringLiteral("expiryPeriods")));
        KavloField* field = nullptr;
        ASSERT_TRUE(kavlo_test::waitUntil([&] {
            field = frame->window()->findChild<KavloField*>(QStringLiteral("expiryPeriodsField"));
            return field && field->isVisible();
        }));
        field->setText(QStringLiteral("45, 15"));
        click(frame->window()->findChild<QWidget*>(QStringLiteral("expiryPeriodsSave")));
        if (refuse) {
            EXPECT_EQ(snackText(), L::t(QStringLiteral("fr"), "save_failed_retry"));
            // The key had no value before, so nothing may be there after the refusal, not even an
            // empty list.
            EXPECT_EQ(db().getString(QStringLiteral("kavlo_expiry_alerts")), std::nullopt);
        } else {
            ASSERT_TRUE(kavlo_test::waitUntil([&] { return db().getString(QStringLiteral("kavlo_expiry_alerts")).has_value(); }));
            // The blank typed after the comma is gone from what is stored.
            EXPECT_NE(db().getString(QStringLiteral("kavlo_expiry_alerts"))->find("45,15"), std::string::npos);
        }
        // Lets the closing and any remaining updates run before the next pass opens the sheet
        // again.
        settle();
    }
}

TEST_F(DocumentScreensTest, APaymentIsCollectedUpToTheBalanceFromThePaymentsSheet) {
    useLanguage(QStringLiteral("fr"));
    state.setOwnerSession();
    db().setString(QStringLiteral("kavlo_sales"),
                   R"([{"id":"s1","date":"2024-03-01T10:00:00","total":100,"paymentStatus":"debt","paidAmount":0,"paymentMethod":"bankily",)"
                   R"("customerName":"Atlas","customerId":"c1","items":[]}])");
    db().setString(QStringLiteral("kavlo_customers"),
                   R"([{"id":"c1","name":"Atlas","balance":60,"transactions":[{"amount":100,"note":"x","date":"2024-03-01T10:00:00","invoiceId":"s1"}]}])");
    makeFrame();
    QWidget* screen = open("invoices", "invoicesScreen");
    ASSERT_NE(screen, nullptr);
    auto* table = screen->findChild<KavloTable*>(QStringLiteral("invoicesTable"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return table->model()->rowCount() == 1; }));
    tapRow(table, 0);
    choose("pay");
    QWidget* add = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        add = frame->window()->findChild<QWidget*>(QStringLiteral("invoicePaymentsAdd"));
        return add && add->isVisible();
    }));
    // With no payment yet, the sheet shows its notice for an empty list.
    EXPECT_NE(frame->window()->findChild<QWidget*>(QStringLiteral("invoicePaymentsNone")), nullptr);
    click(add);
    KavloField* amount = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        amount = frame->window()->findChild<KavloField*>(QStringLiteral("invoicePaymentAmount"));
        return amount && amount->isVisible();
    }));
    // The sale has 100 open and the account 60, so the smaller of the two is offered.
    EXPECT_EQ(amount->text(), QStringLiteral("60"));  // what can be collected, written without decimals
    auto* error = frame->window()->findChild<QLabel*>(QStringLiteral("invoicePaymentError"));
    // Values at the edges of the allowed range: a cent over the 60, zero, a negative, one that
    // parses but is not finite, and nothing. Each gets the same error, and the sheet stays open
    // for the next.
    for (const char* typed : {"60.01", "0", "-5", "Infinity", ""}) {
        amount->setText(QString::fromLatin1(typed));
        click(frame->window()->findChild<QWidget*>(QStringLiteral("invoicePaymentSave")));
        EXPECT_EQ(error->text(), L::t(QStringLiteral("fr"), "amount_required")) << typed;
    }
    // After five refusals the stored sale must not have gained a payments list.
    EXPECT_EQ(db().getString(QStringLiteral("kavlo_sales")).value_or("").find("payments"), std::string::npos);
    // The decimal comma is accepted and read as 12.5.
    amount->setText(QStringLiteral("12,5"));
    click(frame->window()->findChild<QWidget*>(QStringLiteral("invoicePaymentSave")));
    EXPECT_EQ(snackText(), L::t(QStringLiteral("fr"), "payment_recorded"));
    // The sheet is drawn again with the payment, in the sale's box.
    QWidget* row = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        row = frame->window()->findChild<QWidget*>(QStringLiteral("invoicePaymentRow"));
        return row && row->isVisible();
    }));
    const Json sale = Json::parse(db().getString(QStringLiteral("kavlo_sales")).value_or("[]"))[0];
    // 12.5 of 100 makes the sale partly paid. The form was not given a method, so the payment
    // takes the sale's own paymentMethod.
    EXPECT_EQ(sale["paymentStatus"], "partial");
    EXPECT_EQ(sale["payments"][0]["amount"].get<double>(), 12.5);
    EXPECT_EQ(sale["payments"][0]["method"], "bankily");
    // The payments sheet is still open after a save. It is closed here, before the fixture deletes
    // the frame.
    KavloModalHost::closePagesOf(frame);
}

TEST_F(DocumentScreensTest, AShelfIsRenamedFromItsRowsMenuAndANameInUseIsRefused) {
    useLanguage(QStringLiteral("fr"));
    state.setOwnerSession();
    db().setString(QStringLiteral("kavlo_shelves"), R"([{"id":"s1","name":"Back","createdAt":"2024-01-01T00:00:00"},)"
                                                    R"({"id":"s2","name":"Door","createdAt":"2024-01-01T00:00:00"}])");
    makeFrame();
    auto* stock = static_cast<kavlo::stock::StockScreens*>(open("stock_screens", "stockScreens"));
    ASSERT_NE(stock, nullptr);
    // Pages are chosen by index; 3 is the one with the shelves table that is read next.
    stock->showPage(3);
    KavloTable* table = stock->shelvesTable();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return table->model()->rowCount() == 2; }));
    // Renames the first row through its menu. The check of the field's first text matters on the
    // second call: it shows that the refused rename left "Back" as it was.
    auto renameFirst = [&](const QString& name) {
        tapRow(table, 0);  // "Back"
        QWidget* menu = nullptr;
        ASSERT_TRUE(kavlo_test::waitUntil([&] {
            menu = frame->window()->findChild<QWidget*>(QStringLiteral("compactMenu"));
            return menu && menu->isVisible();
        }));
        auto* scroll = menu->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // The click goes to a point, not to a named option. It depends on the rename row being
        // first and on 23 pixels down falling inside it, so a change to the menu's order or row
        // height must be followed here.
        QTest::mouseClick(scroll->widget(), Qt::LeftButton, {}, QPoint(30, 23));  // "shelf_rename", the first row
        KavloField* field = nullptr;
        ASSERT_TRUE(kavlo_test::waitUntil([&] {
            field = frame->window()->findChild<KavloField*>(QStringLiteral("shelfNameField"));
            return field && field->isVisible();
        }));
        EXPECT_EQ(field->text(), QStringLiteral("Back"));
        field->setText(name);
        click(frame->window()->findChild<QWidget*>(QStringLiteral("shelfNameSave")));
    };
    // " door " collides with "Door" once blanks and case are ignored.
    renameFirst(QStringLiteral(" door "));
    EXPECT_EQ(snackText(), L::t(QStringLiteral("fr"), "shelf_exists"));
    EXPECT_NE(db().getString(QStringLiteral("kavlo_shelves")).value_or("").find("\"Back\""), std::string::npos);
    // Lets the refusal finish before the menu is opened again on the same row.
    settle();
    renameFirst(QStringLiteral("Front "));
    // The quotes around the name are part of the search, so "Front " with its blank would not
    // pass.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return db().getString(QStringLiteral("kavlo_shelves")).value_or("").find("\"Front\"") != std::string::npos; }));
    // The new name moves the shelf: "Back" came before "Door", "Front" comes after it, and the row
    // is now the second.
    EXPECT_EQ(table->model()->index(1, 0).data().toString(), QStringLiteral("Front"));  // by name: Door, Front
}

TEST_F(DocumentScreensTest, PicturesInArabicAndFrench) {
    // The test makes files to look at, so without a folder it is skipped instead of passing
    // without having done anything.
    if (qEnvironmentVariable("KAVLO_INVOICE_SHOTS").isEmpty()) GTEST_SKIP() << "KAVLO_INVOICE_SHOTS not set";
    db().setString(QStringLiteral("kavlo_sales"), kThreeSales);
    db().setString(QStringLiteral("kavlo_inventory"), R"([{"id":"p1","name":"Rice","quantity":10,"sold":5},{"id":"p2","name":"Oil","status":"deleted","deletedBy":"Sara"}])");
    // The lots agree with the stock above: 4 + 6 bought makes 10, and 4 + 1 consumed makes the 5
    // sold. One lot is used up and the other has an expiry date, so both kinds are in the picture.
    db().setString(QStringLiteral("kavlo_stock_batches"),
                   R"([{"id":"a","lot":"LOT-001","item":"Rice","qty":4,"consumed":4,"cost":1.5,"date":"2024-01-01","source":"purchase"},)"
                   R"({"id":"b","lot":"LOT-002","item":"Rice","qty":6,"consumed":1,"cost":2.5,"date":"2024-02-01","source":"purchase","expiry":"2025-01-01"}])");
    db().setString(QStringLiteral("kavlo_quotes"),
                   R"([{"items":[{"name":"Rice","qty":3,"price":20,"total":60}],"total":60,"invoiceName":"Hotel","customerName":"Atlas","id":"q1","quoteSerial":7,"docNo":"QT-000007","quoteStatus":"approved"}])");
    for (const char* lang : {"ar", "fr"}) {
        useLanguage(QString::fromLatin1(lang));
        state.setOwnerSession();
        // The frame is built once per language, after useLanguage(), and the same records serve
        // both.
        delete frame;
        makeFrame();
        for (const auto& [id, name] : {std::pair{"invoices", "invoicesScreen"}, std::pair{"quotes", "quotesScreen"},
                                       std::pair{"trash", "trashScreen"}, std::pair{"audit_log", "auditLogScreen"}}) {
            ASSERT_NE(open(id, name), nullptr) << id;
            // Screen and language make up the file name, such as "trash_fr", so the two rounds do
            // not overwrite each other.
            shoot(QString::fromLatin1(id) + QLatin1Char('_') + QString::fromLatin1(lang));
        }
        auto* stock = static_cast<kavlo::stock::StockScreens*>(open("stock_screens", "stockScreens"));
        ASSERT_NE(stock, nullptr);
        stock->showLots(QStringLiteral("Rice"));
        shoot(QStringLiteral("lots_") + QString::fromLatin1(lang));
    }
}

// The lots page of a product: what is left and its worth at cost, the average cost, the last and
// first purchases with the trend of their cost, and the search among the lots; the lot sold next is
// the product's whatever the search shows.
TEST_F(DocumentScreensTest, TheLotsPageSumsUpAProductsLotsAndSearchesAmongThem) {
    useLanguage(QStringLiteral("fr"));
    state.setOwnerSession();
    // Each product stands for one situation: Salt has no lots, Tea one purchase, Oil a falling
    // cost, and Rice an opening lot followed by two purchases at a rising cost.
    db().setString(QStringLiteral("kavlo_inventory"), R"([{"id":"p1","name":"Rice","quantity":22,"sold":4},{"id":"p2","name":"Tea","quantity":5,"sold":0},)"
                                                      R"({"id":"p3","name":"Salt","quantity":0,"sold":0},{"id":"p4","name":"Oil","quantity":10,"sold":0}])");
    db().setString(QStringLiteral("kavlo_stock_batches"),
                   R"([{"id":"a","lot":"LOT-001","item":"Rice","qty":2,"consumed":0,"cost":8,"date":"2023-12-01T08:00:00","source":"opening"},)"
                   R"({"id":"b","lot":"LOT-002","item":"Rice","qty":10,"consumed":0,"cost":10,"date":"2024-01-05T08:00:00","source":"purchase","ref":"Sahel"},)"
                   R"({"id":"c","lot":"LOT-003","item":"Rice","qty":10,"consumed":4,"cost":12.5,"date":"2024-02-10T08:00:00","source":"purchase","ref":"Atlas"},)"
                   R"({"id":"d","lot":"LOT-001","item":"Tea","qty":5,"consumed":0,"cost":3,"date":"2024-02-01T08:00:00","source":"purchase"},)"
                   R"({"id":"e","lot":"LOT-001","item":"Oil","qty":5,"consumed":0,"cost":7,"date":"2024-01-01T08:00:00","source":"purchase"},)"
                   R"({"id":"f","lot":"LOT-002","item":"Oil","qty":5,"consumed":0,"cost":6,"date":"2024-02-01T08:00:00","source":"purchase"}])");
    makeFrame();
    auto* stock = static_cast<kavlo::stock::StockScreens*>(open("stock_screens", "stockScreens"));
    ASSERT_NE(stock, nullptr);
    const QString fr = QStringLiteral("fr");
    const QString cur = state.currency();
    // Amounts are written as the page writes them, with two decimals, a space and the shop's
    // currency. The currency comes from the state, so the expectations do not fix one.
    const auto money = [&cur](const char* amount) { return QString::fromLatin1(amount) + QLatin1Char(' ') + cur; };
    // Builds a purchase line: the translated label, the date with the supplier if there is one,
    // then the cost. For example, the detail "2024-02-10 · Atlas" is followed by 12.50.
    const auto line = [&](const char* key, const QString& detail, const char* amount) {
        return L::t(fr, key) + QStringLiteral(": ") + detail + QStringLiteral(" — ") + money(amount);
    };
    struct Case {
        const char* what;
        QString product;
        QString query;
        QStringList summary;
        QStringList rows;  // the lots' labels, in lot order
        const char* trend;  // the last purchase's arrow, or none
        bool searchShown;
        QString empty;      // the table's text when no lot is shown
    };
    // Rice has 2 units at 8, 10 at 10 and 6 left at 12.50: 16 + 100 + 75 = 191 for 18 units, an
    // average of 10.61. Its first purchase is the one of January, because the older lot is an
    // opening stock and not a purchase. The searched cases repeat these figures: the search
    // narrows the rows, not the summary.
    const Case cases[] = {
        {"no lots", "Salt", "",
         {"Salt", "0", money("0.00"), money("0.00"), L::t(fr, "no_purchases_yet")},
         {}, nullptr, false, L::t(fr, "no_batches")},
        {"one purchase: the last line only, without a trend", "Tea", "",
         {"Tea", "5", money("15.00"), money("3.00"), line("last_purchase", "2024-02-01", "3.00")},
         {"LOT-001 · " + L::t(fr, "batch_src_purchase")}, nullptr, true, L::t(fr, "no_batches")},
        {"bought at 10.00 then 12.50: dearer", "Rice", "",
         {"Rice", "18", money("191.00"), money("10.61"), line("last_purchase", "2024-02-10 · Atlas", "12.50"),
          line("first_purchase", "2024-01-05 · Sahel", "10.00")},
         {"LOT-001 · " + L::t(fr, "batch_src_opening"), "LOT-002 · " + L::t(fr, "batch_src_purchase") + " · Sahel",
          "LOT-003 · " + L::t(fr, "batch_src_purchase") + " · Atlas"},
         "purchaseTrendUp", true, L::t(fr, "no_batches")},
        {"bought at 7.00 then 6.00: cheaper", "Oil", "",
         {"Oil", "10", money("65.00"), money("6.50"), line("last_purchase", "2024-02-01", "6.00"), line("first_purchase", "2024-01-01", "7.00")},
         {"LOT-001 · " + L::t(fr, "batch_src_purchase"), "LOT-002 · " + L::t(fr, "batch_src_purchase")},
         "purchaseTrendDown", true, L::t(fr, "no_batches")},
        {"a search by the reference", "Rice", "atlas",
         {"Rice", "18", money("191.00"), money("10.61"), line("last_purchase", "2024-02-10 · Atlas", "12.50"),
          line("first_purchase", "2024-01-05 · Sahel", "10.00")},
         {"LOT-003 · " + L::t(fr, "batch_src_purchase") + " · Atlas"}, "purchaseTrendUp", true, L::t(fr, "no_batches")},
        {"a search by the source's label", "Rice", L::t(fr, "batch_src_opening"),
         {"Rice", "18", money("191.00"), money("10.61"), line("last_purchase", "2024-02-10 · Atlas", "12.50"),
          line("first_purchase", "2024-01-05 · Sahel", "10.00")},
         {"LOT-001 · " + L::t(fr, "batch_src_opening")}, "purchaseTrendUp", true, L::t(fr, "no_batches")},
        {"a search that finds nothing: the figures still cover every lot", "Rice", "zzz",
         {"Rice", "18", money("191.00"), money("10.61"), line("last_purchase", "2024-02-10 · Atlas", "12.50"),
          line("first_purchase", "2024-01-05 · Sahel", "10.00")},
         {}, "purchaseTrendUp", true, L::t(fr, "search_no_results") + QStringLiteral("\n«zzz»")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stock->showLots(c.product);
        // The query is set for each case, also when it is empty, so the text of the case before
        // cannot go on filtering.
        stock->lotsSearch()->field()->setText(c.query);
        settle();
        QStringList summary = stock->lotsSummaryTexts();
        // The last line is checked on its own below. Once it is removed, the shortened list's size
        // is exactly that line's index in the full list: with five lines left, index 5.
        summary.removeLast();  // the costing method's line
        EXPECT_EQ(summary, c.summary);
        EXPECT_EQ(stock->lotsSummaryTexts().value(summary.size()), L::t(fr, "cost_method_fifo"));
        QStringList rows;
        for (int r = 0; r < stock->lotsTable()->model()->rowCount(); ++r) rows << stock->lotsTable()->model()->index(r, 0).data().toString();
        EXPECT_EQ(rows, c.rows);
        // Both arrows are checked in each case, so showing the wrong one fails as well as showing
        // none. A null trend expects neither, and a widget that does not exist counts as not
        // shown.
        for (const char* arrow : {"purchaseTrendUp", "purchaseTrendDown"}) {
            QWidget* shown = stock->findChild<QWidget*>(QLatin1String(arrow));
            EXPECT_EQ(shown && shown->isVisible(), c.trend && QLatin1String(c.trend) == QLatin1String(arrow)) << arrow;
        }
        EXPECT_EQ(stock->lotsSearch()->isVisible(), c.searchShown);
        // The table's empty text tells apart a product without lots and a search without results,
        // which repeats the query on a second line.
        if (rows.isEmpty()) EXPECT_EQ(stock->lotsTable()->emptyState()->text(), c.empty);
    }
    // Rice's lot sold next is its oldest with units left, also while a search shows only another.
    stock->showLots(QStringLiteral("Rice"));
    stock->lotsSearch()->field()->setText(QStringLiteral("atlas"));
    settle();
    // Only LOT-003 is listed here. It must not be marked just because it is the first row; the
    // mark belongs to LOT-001, which still has its 2 units.
    EXPECT_EQ(stock->lotsTable()->model()->index(0, 7).data().toString(), QString());
    stock->lotsSearch()->field()->setText(QString());
    settle();
    // With the search cleared, LOT-001 is back in the first row and carries the mark in column 7.
    EXPECT_EQ(stock->lotsTable()->model()->index(0, 7).data().toString(), L::t(fr, "next_to_sell"));
}

// A lot of a product that tracks expiry without a date of its own is dated from its row: the
// question, the date picker from today, then the date stored and shown; the product's units then
// come from it first. Cancelling the question changes nothing.
TEST_F(DocumentScreensTest, AnUndatedLotIsDatedFromItsRowAndIsThenSoldFirst) {
    const QString ar = QStringLiteral("ar");
    useLanguage(ar);
    state.setOwnerSession();
    // trackExpiry is what makes the missing date matter: the lot has 3 units left, yet none is
    // offered for sale until it is dated.
    db().setString(QStringLiteral("kavlo_inventory"), R"([{"id":"p1","name":"Milk","quantity":3,"sold":0,"trackExpiry":true}])");
    db().setString(QStringLiteral("kavlo_stock_batches"),
                   R"([{"id":"old","lot":"LOT-001","item":"Milk","qty":3,"consumed":0,"cost":1,"date":"2023-11-02T08:00:00","source":"opening"}])");
    makeFrame();
    auto* stock = static_cast<kavlo::stock::StockScreens*>(open("stock_screens", "stockScreens"));
    ASSERT_NE(stock, nullptr);
    stock->showLots(QStringLiteral("Milk"));
    settle();
    QAbstractItemModel* model = stock->lotsTable()->model();
    ASSERT_EQ(model->rowCount(), 1);
    // Column 6 shows the call to set a date where a dated lot would show its expiry.
    EXPECT_EQ(model->index(0, 6).data().toString(), L::t(ar, "expiry_edit_legacy"));
    EXPECT_EQ(model->index(0, 7).data().toString(), QString()) << "undated units are not sold";
    // Waits until the page that holds the button has finished opening, not just until the button
    // exists. A click during the opening movement could land where the button no longer is.
    const auto pressShown = [this](const char* name) {
        QWidget* button = nullptr;
        ASSERT_TRUE(kavlo_test::waitUntil([&] {
            button = frame->window()->findChild<QWidget*>(QLatin1String(name));
            KavloModalHost* page = button ? KavloModalHost::of(button) : nullptr;
            return page && page->progress() >= 1.0 && button->isVisible();
        })) << name;
        click(button);
    };
    const auto storedLots = [this] { return db().getString(QStringLiteral("kavlo_stock_batches")).value_or(""); };
    // Cancelling comes first, while the lot is still undated; after the confirmed pass there would
    // be no question left to cancel.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        tapRow(stock->lotsTable(), 0);
        QWidget* question = nullptr;
        ASSERT_TRUE(kavlo_test::waitUntil([&] {
            question = frame->window()->findChild<QWidget*>(QStringLiteral("lotExpiryConfirm"));
            return question && question->isVisible();
        }));
        pressShown(confirm ? "confirmOk" : "confirmCancel");
        if (!confirm) {
            ASSERT_TRUE(kavlo_test::waitUntil([&] { return !frame->window()->findChild<QWidget*>(QStringLiteral("lotExpiryConfirm")); }));
            // The question has to be gone before this is checked. A cancelled question must not
            // lead on to the date picker, and the stored lot must still have no expiry key.
            EXPECT_EQ(frame->window()->findChild<QWidget*>(QStringLiteral("pickerOk")), nullptr);
            EXPECT_EQ(storedLots().find("expiry"), std::string::npos);
            continue;
        }
        // The picker is accepted as it opens, so the date stored is the day it starts on.
        pressShown("pickerOk");
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return storedLots().find(R"("expiry":"2024-03-05")") != std::string::npos; }));
    }
    settle();
    // The row is updated in place, without the page being opened again, and the dated lot now
    // becomes the next to sell.
    EXPECT_EQ(model->index(0, 6).data().toString(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(model->index(0, 7).data().toString(), L::t(ar, "next_to_sell"));
}

// "Save PDF" from the invoices list: one save dialog, in the documents folder, and the file
// written where it points; a cancelled dialog writes nothing anywhere and says nothing was saved.
// "Save PDF" from the invoices list and from the quotes list: one save dialog in the documents
// folder, the bytes written where the person chose, and a cancelled dialog saves and says nothing.
TEST_F(DocumentScreensTest, SavePdfFromTheListIsOneSaveAndACancelSavesNothing) {
    useLanguage(QStringLiteral("fr"));
    state.setOwnerSession();
    db().setString(QStringLiteral("kavlo_sales"), kThreeSales);
    db().setString(QStringLiteral("kavlo_quotes"), kOneQuote);
    makeFrame();
    struct List {
        const char* id;
        const char* screen;
        const char* table;
        int rows;
        const char* chosen;
    };
    // The row counts are those of the stored records without the trashed sale, and they are
    // awaited before the first row is tapped.
    const List lists[] = {
        {"invoices", "invoicesScreen", "invoicesTable", 3, "Nour.pdf"},
        {"quotes", "quotesScreen", "quotesTable", 1, "Hotel.pdf"},
    };
    const QString documents = context.platform.folders->documents();
    // Lists the PDF files directly inside a folder. It is used to show that no extra copy ends up
    // in the documents folder.
    const auto filesIn = [](const QString& folder) { return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files); };
    for (const List& list : lists) {
        SCOPED_TRACE(list.id);
        QWidget* screen = open(list.id, list.screen);
        ASSERT_NE(screen, nullptr);
        auto* table = screen->findChild<KavloTable*>(QString::fromLatin1(list.table));
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return table->model()->rowCount() == list.rows; }));
        // The chosen place is in another folder than the one the dialog starts in. A save that
        // ignored the answer would therefore leave this file missing or put one in the documents.
        const QString chosen = QDir(context.platform.folders->support()).filePath(QString::fromLatin1(list.chosen));
        struct Case {
            const char* what;
            std::optional<QString> answer;
            QString said;
        };
        // The cancelled dialog goes first, while the chosen file does not exist yet. In the other
        // order the check that nothing was written would find the file of the pass before.
        const Case cases[] = {
            {"cancelled", std::nullopt, QString()},
            {"saved where chosen", chosen, L::t(QStringLiteral("fr"), "pdf_saved")},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Requests of the pass before are cleared so that exactly one can be expected, and a
            // single answer is laid ready for it.
            fileDialogs().asked.clear();
            fileDialogs().answers = {c.answer};
            tapRow(table, 0);
            choose("pdf");
            ASSERT_TRUE(kavlo_test::waitUntil([&] { return !fileDialogs().asked.isEmpty(); }));
            // The file is written on a worker: a chosen place is awaited until it is said saved.
            if (c.answer) {
                EXPECT_TRUE(kavlo_test::waitUntil([&] {
                    KavloSnackBar* shown = currentAppSnack(frame->window());
                    return shown && shown->snack().text == c.said;
                }));
            }
            // Things that must not happen cannot be awaited, so events run for a fixed time. A
            // second dialog, a late file or an unwanted message would turn up in it.
            kavlo_test::processEventsFor(std::chrono::milliseconds(300));
            ASSERT_EQ(fileDialogs().asked.size(), 1) << "one save dialog";
            // Both paths are resolved first, so a link or a different spelling of the same folder
            // does not fail the comparison.
            EXPECT_EQ(QDir(fileDialogs().asked[0].directory).canonicalPath(), QDir(documents).canonicalPath());
            EXPECT_TRUE(fileDialogs().asked[0].suggestedName.endsWith(QStringLiteral(".pdf")));
            EXPECT_TRUE(shareSheet().files.isEmpty()) << "no second save";
            EXPECT_TRUE(filesIn(documents).isEmpty()) << "nothing saved in the documents folder";
            EXPECT_EQ(QFileInfo::exists(chosen), c.answer.has_value());
            KavloSnackBar* snack = currentAppSnack(frame->window());
            // Without a message the text is empty, which is what the cancelled case expects.
            EXPECT_EQ(snack ? snack->snack().text : QString(), c.said);
            if (snack) snack->dismiss();
            settle();
        }
        QFile saved(chosen);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        // The first five bytes are the signature of a PDF, so an empty file or one in another
        // format fails.
        EXPECT_TRUE(saved.read(5).startsWith("%PDF-"));
    }
}

// A quote's number column holds its serial and its document number whole, in Arabic and French, at
// the window sizes a shop meets.
TEST_F(DocumentScreensTest, TheQuotesNumberColumnIsNotCut) {
    for (const char* language : {"ar", "fr"}) {
        SCOPED_TRACE(language);
        useLanguage(QString::fromLatin1(language));
        state.setOwnerSession();
        db().setString(QStringLiteral("kavlo_quotes"), kOneQuote);
        delete frame;
        makeFrame();
        // The frame is resized while it is running. The same column has to hold its text in the
        // wider and the narrower window.
        for (const QSize size : {QSize(1366, 768), QSize(1024, 700)}) {
            SCOPED_TRACE(size.width());
            frame->resize(size);
            QWidget* screen = open("quotes", "quotesScreen");
            ASSERT_NE(screen, nullptr);
            auto* table = screen->findChild<KavloTable*>(QStringLiteral("quotesTable"));
            ASSERT_TRUE(kavlo_test::waitUntil([&] { return table->model()->rowCount() == 1; }));
            // The column widths follow the new size only after pending layout work has run.
            settle();
            const QString number = table->model()->index(0, 0).data().toString();
            EXPECT_EQ(number, QStringLiteral("#0007 · QT-000007"));
            const QVector<int> visible = table->visibleColumns();
            ASSERT_FALSE(visible.isEmpty());
            // The table can hide columns, so the number column must be the first one shown. Only
            // then does cells[0] below stand for it.
            ASSERT_EQ(visible[0], 0);
            // Computes the cells as the table lays them out, from the viewport's real width and
            // its direction, and compares the first with the width of the text in the given font.
            const QVector<QRectF> cells = kavloCellRects(table->columns(), visible, table->body()->viewport()->width(),
                                                         table->layoutDirection() == Qt::RightToLeft);
            EXPECT_GE(cells[0].width(), QFontMetricsF(kavlo::kitFont(13, 500)).horizontalAdvance(number));
        }
    }
}

// Deleting a quote asks "confirm_delete" first, and its conversion's payment question may be
// cancelled: nothing is changed until the answer is yes.
TEST_F(DocumentScreensTest, AQuoteIsDeletedOrConvertedOnlyOnceConfirmed) {
    useLanguage(QStringLiteral("fr"));
    state.setOwnerSession();
    db().setString(QStringLiteral("kavlo_inventory"), R"([{"id":"p1","name":"Rice","quantity":10,"sold":0,"sellPrice":20}])");
    db().setString(QStringLiteral("kavlo_quotes"), kOneQuote);
    makeFrame();
    QWidget* screen = open("quotes", "quotesScreen");
    ASSERT_NE(screen, nullptr);
    auto* table = screen->findChild<KavloTable*>(QStringLiteral("quotesTable"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return table->model()->rowCount() == 1; }));
    struct Case {
        const char* what;
        const char* option;
        const char* page;     // the question's object name
        const char* answer;   // the button pressed
        const char* title;    // the question's title
        const char* names;    // a line of the question that names the quote (none: not asked)
        bool trashed;
        const char* status;
    };
    // The confirmed delete comes last because it takes away the only row, which the other two
    // cases need to tap. The quote's own status stays "approved" throughout, even once it is in
    // the trash.
    const Case cases[] = {
        {"conversion cancelled", "convert", "quoteConversion", "conversionCancel", "select_payment_status", nullptr, false, "approved"},
        {"delete cancelled", "delete", "quoteTrashConfirm", "confirmCancel", "confirm_delete", "#0007 · QT-000007 · Hotel", false, "approved"},
        {"delete confirmed", "delete", "quoteTrashConfirm", "confirmOk", "confirm_delete", "#0007 · QT-000007 · Hotel", true, "approved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tapRow(table, 0);
        choose(c.option);
        QWidget* page = kavlo_test::waitForShown(frame->window(), QString::fromLatin1(c.page));
        ASSERT_NE(page, nullptr);
        // The button and the labels are looked up inside the question's own page, so a text or a
        // button of the same name elsewhere in the window is not taken by mistake.
        KavloModalHost* host = KavloModalHost::of(page);
        ASSERT_NE(host, nullptr);
        const QStringList texts = [&] {
            QStringList out;
            for (const QLabel* l : host->findChildren<QLabel*>()) out << l->text();
            return out;
        }();
        EXPECT_TRUE(texts.contains(L::t(QStringLiteral("fr"), c.title))) << texts.join(QStringLiteral(" | ")).toStdString();
        // The question about a deletion must say which quote is meant, by number and title. The
        // conversion has no such line, so null skips the check.
        if (c.names) EXPECT_TRUE(texts.contains(QString::fromUtf8(c.names))) << texts.join(QStringLiteral(" | ")).toStdString();
        QWidget* answer = host->findChild<QWidget*>(QString::fromLatin1(c.answer));
        ASSERT_NE(answer, nullptr);
        EXPECT_TRUE(answer->isVisible());
        click(answer);
        // Waits until the question is gone, then lets the work it started finish, before the quote
        // is read.
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return frame->window()->findChild<QWidget*>(QString::fromLatin1(c.page)) == nullptr; }));
        settle();
        const Json quote = shop()->quotes().rows.view()[0];
        // A deleted quote stays among the records with the status "trashed"; that is why it can
        // still be read here although the table no longer lists it.
        EXPECT_EQ(json::text(quote, "status") == QLatin1String("trashed"), c.trashed);
        EXPECT_EQ(quote["quoteStatus"], c.status);
        EXPECT_TRUE(shop()->sales().rows.view().empty()) << "no sale made";
    }
    EXPECT_EQ(table->model()->rowCount(), 0) << "the trashed quote leaves the list";
}

// The quote editor's results are chosen from the keyboard as the sale editor's are: Down from the
// search into the results, Escape back, Enter takes the row.
TEST_F(DocumentScreensTest, TheQuoteEditorsResultsAreChosenWithTheKeyboard) {
    useLanguage(QStringLiteral("ar"));
    state.setOwnerSession();
    // Both names contain the text typed below, giving two results in this order. Choosing the
    // second shows that the current row counts, not simply the first match.
    db().setString(QStringLiteral("kavlo_inventory"), R"([{"id":"p1","name":"Rice","quantity":10,"sold":0,"sellPrice":20},)"
                                                      R"({"id":"p2","name":"Rice flour","quantity":5,"sold":0,"sellPrice":9}])");
    makeFrame();
    QWidget* screen = open("quotes", "quotesScreen");
    ASSERT_NE(screen, nullptr);
    click(screen->findChild<QWidget*>(QStringLiteral("newQuote")));
    kavlo::shop::QuoteEditor* editor = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        editor = frame->window()->findChild<kavlo::shop::QuoteEditor*>(QStringLiteral("quoteEditor"));
        return editor && editor->isVisible();
    }));
    // Focus is reported only within the active window, so the frame is made active before focus is
    // checked.
    QApplication::setActiveWindow(frame->window());
    QLineEdit* search = editor->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("rice"));
    ASSERT_EQ(editor->resultsList()->count(), 2);
    // The key is sent to the search field, which has to pass the focus on to the list and select
    // its first row.
    QTest::keyClick(search, Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), editor->resultsList());
    EXPECT_EQ(editor->resultsList()->currentRow(), 0);
    QTest::keyClick(editor->resultsList(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), search);
    EXPECT_TRUE(editor->isVisible()) << "Escape in the results leaves only the results";
    // Entering the list again starts at its first row, so one more Down ends on row 1.
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(editor->resultsList(), Qt::Key_Down);
    EXPECT_EQ(editor->resultsList()->currentRow(), 1);
    QTest::keyClick(editor->resultsList(), Qt::Key_Return);
    QWidget* confirm = kavlo_test::waitForShown(frame->window(), QStringLiteral("quoteAddConfirm"));
    ASSERT_NE(confirm, nullptr);
    // The quantity sheet is confirmed as it opened, without typing, and still adds a line.
    click(confirm);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return editor->lines().size() == 1; }));
    EXPECT_EQ(editor->lines()[0]["name"], "Rice flour");
}

}  // namespace
