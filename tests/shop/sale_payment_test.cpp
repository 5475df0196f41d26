// The sale payment dialog: how it opens for a new sale, for a customer and for an edit, what its
// status chips write and show, the link and due date a picked customer brings, and its save: the
// commit's refusals in its error line in the user's language, the retry after a failed write, the
// result of a saved sale.

#include "sale_commit_fixture.h"

#include "debt/core/unified_debt.h"
#include "kit_window.h"
#include "wait.h"
#include "l10n/kavlo_localizations.h"
#include "shop/ui/customer_name_field.h"
#include "shop/ui/sale_editor_screen.h"
#include "widgets/debt_term_field.h"
#include "shop/ui/sale_payment_dialog.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"

#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QPointer>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

using namespace kavlo_test;
using kavlo::shop::SalePaymentDialog;
using kavlo::shop::SalePaymentForm;

namespace {

class SalePaymentTest : public SaleBookTest {
protected:
    void SetUp() override {
        window = shownKitWindow(QStringLiteral("fr"), {1100, 800});
        storeBook();
    }
    // Rice 10 on hand, two customers, the sale s1 of 2 Rice, as stored; read by the module.
    void storeBook() {
        put(bk::inventory, R"([{"id":"p1","name":"Rice","quantity":10,"sold":0,"sellPrice":5.0}])");
        put(bk::customers, R"([{"id":"c1","name":"Amina","phone":"22001122","debtTerm":"month","type":"wholesale"},
                               {"id":"c2","name":"Lea","phone":"44556677","debtTerm":"2024-04-10"}])");
        put(bk::sales, R"([{"items":[{"name":"Rice","qty":2,"price":5.0,"total":10.0}],"total":10.0,"date":"2024-03-01T09:00:00.000",
                            "invoiceName":"Week","invoiceSerial":5,"paymentStatus":"partial","paidAmount":4.0,"paymentMethod":"bankily",
                            "customerName":"Amina","customerPhone":"22001122","customerId":"c1","debtDueDate":"2024-03-20","id":"s1"}])");
        loadBook();
    }
    void TearDown() override {
        dialog.reset();
        window.reset();
        resetKitSettings();
    }
    void openDialog() {
        SalePaymentDialog::Inputs in;
        in.editor = editor.get();
        in.commit = commit.get();
        in.currency = QStringLiteral("MRU");
        in.lang = QStringLiteral("fr");
        in.clock = &clock;
        in.onSaved = [this](const kavlo::shop::SaleCommitResult& r) { savedResults.push_back(r); };
        dialog = std::make_unique<SalePaymentDialog>(in, window.get());
        dialog->show();
    }
    void pressSave() { ASSERT_TRUE(awaitDone(dialog->save())); }
    // The sale editor's commit over the book, the live one, in French.
    auto liveCommit() {
        return [this](kavlo::shop::SaleEditorState& state) {
            kavlo::shop::SaleCommitServices services{.lots = stock.lots, .ledger = stock.ledger, .actor = *context.actor};
            services.clock = &clock;
            services.language = QStringLiteral("fr");
            services.shopInfo = [] { return Json::object(); };
            services.sellerReturns = &returns;
            return std::make_unique<kavlo::shop::SaleCommit>(state, services, liveSteps());
        };
    }
    // The sale editor over the book, in French, its commit the live one; `edited` opens a sale.
    std::unique_ptr<kavlo::shop::SalesScreen> openScreen(std::optional<std::size_t> edited = std::nullopt) {
        kavlo::shop::SalesScreenInputs in;
        in.language = QStringLiteral("fr");
        in.currency = QStringLiteral("MRU");
        in.appCurrency = QStringLiteral("MRU");
        in.clock = &clock;
        in.close = [] {};
        in.makeCommit = liveCommit();
        auto screen = std::make_unique<kavlo::shop::SalesScreen>(
            kavlo::shop::SaleEditorOpening{inventory, sales, customers, &suppliers, nullptr, edited}, in, window.get());
        screen->resize(window->size());
        screen->show();
        QApplication::setActiveWindow(window.get());
        return screen;
    }
    // The payment dialog the editor's save opened, once it has entered.
    SalePaymentDialog* enteredPaymentDialog() {
        SalePaymentDialog* shown = nullptr;
        const bool entered = waitUntil([&] {
            shown = nullptr;
            for (SalePaymentDialog* d : window->findChildren<SalePaymentDialog*>()) {
                KavloModalHost* page = KavloModalHost::of(d);
                if (page && !page->finished() && page->progress() >= 1.0) shown = d;
            }
            return shown != nullptr;
        });
        return entered ? shown : nullptr;
    }
    QString fr(const char* key) { return KavloLocalizations::t(QStringLiteral("fr"), key); }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<SalePaymentDialog> dialog;
    std::vector<kavlo::shop::SaleCommitResult> savedResults;
};

TEST_F(SalePaymentTest, ANewSaleForACustomerOpensOnCreditWithTheCustomersDetails) {
    openEditor(std::nullopt, &customers[0]);
    editor->lines = {line("Rice", 2, 5.0)};
    openDialog();
    const SalePaymentForm& form = dialog->form();
    EXPECT_EQ(form.status, "debt");
    EXPECT_EQ(form.customerName, "Amina");
    EXPECT_EQ(form.phone, "22001122");
    EXPECT_EQ(form.dueDate, "2024-03-31");  // "month": the end of this month
    EXPECT_FALSE(form.dueTouched);
    EXPECT_EQ(form.linkedCustomerId, QStringLiteral("c1"));
    EXPECT_TRUE(dialog->statusChip(QStringLiteral("debt"))->isChosen());
    EXPECT_FALSE(dialog->boxSection()->isVisible());  // on credit: no box, but its key is kept
    EXPECT_EQ(form.box, "cash");
    EXPECT_TRUE(dialog->customerSection()->isVisible());
    EXPECT_EQ(dialog->customerField()->text(), "Amina");

    // Without a customer a new sale opens as paid.
    openEditor();
    editor->lines = {line("Rice", 2, 5.0)};
    openDialog();
    EXPECT_EQ(dialog->form().status, "paid");
    EXPECT_FALSE(dialog->customerSection()->isVisible());
    EXPECT_TRUE(dialog->boxSection()->isVisible());
}

TEST_F(SalePaymentTest, AnEditOpensAsSavedAndKeepsItsDueDateWhenAnotherCustomerIsPicked) {
    openEditor(0);
    openDialog();
    const SalePaymentForm& form = dialog->form();
    EXPECT_EQ(form.invoiceName, "Week");
    EXPECT_EQ(form.status, "partial");
    EXPECT_EQ(form.paidText, "4.00");
    EXPECT_EQ(dialog->paidField()->text(), "4.00");
    EXPECT_EQ(form.box, "bankily");
    EXPECT_EQ(form.dueDate, "2024-03-20");
    EXPECT_EQ(form.customerName, "Amina");  // found by the sale's customer id
    EXPECT_TRUE(dialog->paidField()->isVisible());

    dialog->customerField()->lineEdit()->setText(QStringLiteral("Le"));
    ASSERT_FALSE(dialog->customerField()->suggestions().empty());
    dialog->customerField()->pick(0);
    EXPECT_EQ(dialog->form().linkedCustomerId, QStringLiteral("c2"));
    EXPECT_EQ(dialog->form().dueDate, "2024-03-20");  // an edit's due date counts as chosen
}

TEST_F(SalePaymentTest, TheStatusChipsWriteTheAmountAndShowTheirSections) {
    openEditor();
    editor->lines = {line("Rice", 3, 5.0)};
    openDialog();
    dialog->tapStatus(QStringLiteral("partial"));
    dialog->paidField()->lineEdit()->setText(QStringLiteral("6"));
    EXPECT_EQ(dialog->form().paidText, "6");
    EXPECT_TRUE(dialog->paidField()->isVisible());
    EXPECT_TRUE(dialog->customerSection()->isVisible());
    EXPECT_TRUE(dialog->boxSection()->isVisible());

    dialog->tapStatus(QStringLiteral("paid"));
    EXPECT_EQ(dialog->paidField()->text(), "15.00");
    EXPECT_FALSE(dialog->paidField()->isVisible());
    EXPECT_FALSE(dialog->customerSection()->isVisible());

    dialog->tapStatus(QStringLiteral("debt"));
    EXPECT_EQ(dialog->paidField()->text(), "0");
    EXPECT_FALSE(dialog->boxSection()->isVisible());
    EXPECT_TRUE(dialog->statusChip(QStringLiteral("debt"))->isChosen());
    EXPECT_FALSE(dialog->statusChip(QStringLiteral("paid"))->isChosen());

    // A picked customer brings its link and, for a new sale, its due date.
    dialog->customerField()->lineEdit()->setText(QStringLiteral("Lea"));
    dialog->customerField()->pick(0);
    EXPECT_EQ(dialog->form().linkedCustomerId, QStringLiteral("c2"));
    EXPECT_EQ(dialog->form().dueDate, "2024-04-10");
    dialog->customerField()->lineEdit()->setText(QStringLiteral("Lea B"));  // typed away from the pick
    EXPECT_FALSE(dialog->form().linkedCustomerId.has_value());
}

TEST_F(SalePaymentTest, TappingThePaidAmountSelectsItAndEveryFieldDrawsOnlyTheKitsFrame) {
    openEditor();
    editor->lines = {line("Rice", 3, 5.0)};
    openDialog();
    dialog->tapStatus(QStringLiteral("partial"));
    settle();
    QLineEdit* paid = dialog->paidField()->lineEdit();
    ASSERT_EQ(paid->text(), QStringLiteral("0.00"));
    QApplication::setActiveWindow(window.get());
    QTest::mouseClick(paid, Qt::LeftButton, {}, QPoint(4, paid->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return paid->selectedText() == QStringLiteral("0.00"); }));
    QTest::keyClicks(paid, QStringLiteral("300"));
    EXPECT_EQ(dialog->form().paidText, QStringLiteral("300"));

    // Inside a kit field the line edit has no border or fill of its own: along its start edge and
    // just under the field's top border it shows the field's own background, as its empty end does.
    const std::vector<std::pair<const char*, KavloField*>> fields = {
        {"customer name", dialog->customerField()->field()},
        {"phone", dialog->phoneField()},
        {"paid amount", dialog->paidField()},
    };
    for (const auto& [what, field] : fields) {
        field->lineEdit()->clear();
        field->lineEdit()->setPlaceholderText(QString());
        settle();
        const QImage image = field->grab().toImage();
        const QRect edit(field->lineEdit()->mapTo(field, QPoint(0, 0)), field->lineEdit()->size());
        const QString inside = image.pixelColor(edit.right() - 6, edit.center().y()).name();
        for (const QPoint at : {QPoint(edit.left(), edit.center().y()), QPoint(edit.left() + 1, edit.center().y()),
                                QPoint(edit.center().x(), edit.top() + 2), QPoint(edit.center().x(), edit.bottom() - 2)})
            EXPECT_EQ(image.pixelColor(at).name(), inside) << what << " at " << at.x() << "," << at.y();
    }
}

TEST_F(SalePaymentTest, ARefusalScrollsItsMessageIntoSightOnALowWindow) {
    window->resize(1100, 420);
    openEditor();
    editor->lines = {line("Rice", 3, 5.0)};
    openDialog();
    dialog->resize(560, 380);
    dialog->tapStatus(QStringLiteral("debt"));
    dialog->invoiceNameField()->setText(QStringLiteral("Week"));
    settle();
    auto* box = dialog->findChild<KavloDialog*>();
    ASSERT_NE(box, nullptr);
    QScrollArea* area = box->bodyArea();
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the body must scroll for this check";
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    settle();
    pressSave();  // on credit without a customer name
    settle();
    QLabel* error = dialog->errorLabel();
    EXPECT_EQ(error->text(), fr("customer_name_required"));
    const QRect shown(error->mapTo(area->viewport(), QPoint(0, 0)), error->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown)) << shown.y() << " in a viewport of " << area->viewport()->height();
}

// On a low window the body scrolls between the title and the action bar: cancel and save stay in
// sight whatever the body shows (the partial amount, an error line), and a status chip tapped
// down the body leaves the body where it was.
TEST_F(SalePaymentTest, TheButtonsStayInSightAndAChipTapKeepsTheBodyWhereItWas) {
    window->resize(1100, 420);
    openEditor();
    editor->lines = {line("Rice", 3, 5.0)};
    // Opened as the editor opens it: on a page over the window, sized by it.
    SalePaymentDialog::Inputs in;
    in.editor = editor.get();
    in.commit = commit.get();
    in.currency = QStringLiteral("MRU");
    in.lang = QStringLiteral("fr");
    in.clock = &clock;
    auto opened = kavlo::shop::showSalePaymentDialog(window.get(), in);
    SalePaymentDialog* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        shown = window->findChild<SalePaymentDialog*>();
        KavloModalHost* page = shown ? KavloModalHost::of(shown) : nullptr;
        return page && page->progress() >= 1.0;
    }));
    QPointer<KavloModalHost> page(KavloModalHost::of(shown));
    const auto closePage = qScopeGuard([&] {
        if (page) page->closeNow();
    });
    SalePaymentDialog* const dialog = shown;
    dialog->tapStatus(QStringLiteral("debt"));
    settle();
    auto* box = dialog->findChild<KavloDialog*>();
    ASSERT_NE(box, nullptr);
    QScrollArea* area = box->bodyArea();
    const auto buttonsInSight = [&](const char* when) {
        for (QWidget* button : {static_cast<QWidget*>(dialog->saveButton()), dialog->findChild<QWidget*>(QStringLiteral("salePaymentCancel"))}) {
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(area->isAncestorOf(button)) << when;
            EXPECT_TRUE(button->isVisible()) << when;
            const QRect at(button->mapTo(window.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(window->rect().contains(at)) << when << ": " << at.y() << " in " << window->height();
        }
    };
    buttonsInSight("on credit");
    dialog->tapStatus(QStringLiteral("partial"));
    ASSERT_TRUE(awaitDone(dialog->save()));  // no invoice name
    settle();
    ASSERT_TRUE(dialog->errorLabel()->isVisible());
    buttonsInSight("partial, with an error");

    dialog->tapStatus(QStringLiteral("debt"));
    settle();
    QScrollBar* bar = area->verticalScrollBar();
    KavloChoiceChip* chip = dialog->statusChip(QStringLiteral("partial"));
    const int chipTop = chip->mapTo(area->widget(), QPoint(0, 0)).y();
    bar->setValue(std::min(bar->maximum(), chipTop - 8));
    settle();
    const int scrolled = bar->value();
    ASSERT_GT(scrolled, 0) << "the body must be scrolled for this check";
    QApplication::setActiveWindow(window.get());
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    settle();
    ASSERT_TRUE(chip->isChosen());
    EXPECT_EQ(bar->value(), scrolled);
    const QRect chipAt(chip->mapTo(area->viewport(), QPoint(0, 0)), chip->size());
    EXPECT_TRUE(area->viewport()->rect().contains(chipAt)) << chipAt.y();

    // The due date's chip, at the bottom of the body: its field is made again when tapped, and the
    // focus it held must not fall back to the invoice name at the top.
    dialog->tapStatus(QStringLiteral("debt"));
    settle();
    bar->setValue(bar->maximum());
    settle();
    const int bottom = bar->value();
    ASSERT_GT(bottom, 0) << "the body must be scrolled for this check";
    auto* none = dialog->dueField()->findChild<KavloChoiceChip*>(QStringLiteral("debtTermNone"));
    ASSERT_NE(none, nullptr);
    QTest::mouseClick(none, Qt::LeftButton, {}, none->rect().center());
    settle();
    settle();
    EXPECT_NE(dialog->dueField()->findChild<KavloChoiceChip*>(QStringLiteral("debtTermNone")), none) << "made again";
    EXPECT_EQ(bar->value(), bottom);
    EXPECT_TRUE(dialog->dueField()->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(SalePaymentTest, SaveShowsRefusalsInTheUsersLanguageOffersTheRetryAndReportsTheSale) {
    openEditor();
    editor->lines = {line("Rice", 2, 5.0)};
    openDialog();
    pressSave();
    EXPECT_TRUE(dialog->errorLabel()->isVisible());
    EXPECT_EQ(dialog->errorLabel()->text(), fr("invoice_name_required"));

    dialog->invoiceNameField()->lineEdit()->setText(QStringLiteral("Matin"));
    dialog->tapStatus(QStringLiteral("partial"));
    dialog->customerField()->lineEdit()->setText(QStringLiteral("Zeina"));
    dialog->paidField()->lineEdit()->setText(QStringLiteral("2,5"));
    pressSave();
    EXPECT_EQ(dialog->errorLabel()->text(), fr("paid_amount_invalid"));
    EXPECT_EQ(stored(bk::sales).find("Matin"), std::string::npos);

    dialog->paidField()->lineEdit()->setText(QStringLiteral("2.5"));
    beforeWrite = [this] {
        SQLite::Database(db().filePath().toStdString(), SQLite::OPEN_READWRITE)
            .exec("CREATE TRIGGER refuse_journal BEFORE INSERT ON kv_journal BEGIN SELECT RAISE(ABORT, 'full'); END");
    };
    pressSave();
    EXPECT_EQ(dialog->errorLabel()->text(), fr("save_failed_retry"));
    EXPECT_EQ(dialog->saveButton()->label(), fr("retry"));
    EXPECT_TRUE(savedResults.empty());

    beforeWrite = [this] {
        SQLite::Database(db().filePath().toStdString(), SQLite::OPEN_READWRITE).exec("DROP TRIGGER refuse_journal");
    };
    pressSave();
    ASSERT_EQ(savedResults.size(), 1u);
    EXPECT_EQ(savedResults[0].outcome, kavlo::shop::SaleCommitOutcome::saved);
    EXPECT_EQ(savedResults[0].record["invoiceName"], "Matin");
    EXPECT_EQ(savedResults[0].record["paidAmount"].get<double>(), 2.5);
    EXPECT_EQ(storedRows(bk::sales).front()["invoiceName"], "Matin");
}

// Without the mouse: Enter in the invoice name saves (a refusal the first time, the name being
// empty), and Ctrl+S saves as it does in the editor behind.
TEST_F(SalePaymentTest, EnterAndCtrlSSaveFromTheKeyboard) {
    openEditor();
    editor->lines = {line("Rice", 2, 5.0)};
    openDialog();
    QApplication::setActiveWindow(window.get());
    QLineEdit* name = dialog->invoiceNameField()->lineEdit();
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return dialog->errorLabel()->isVisible(); }));
    EXPECT_EQ(dialog->errorLabel()->text(), fr("invoice_name_required"));
    QTest::keyClicks(name, QStringLiteral("Clavier"));
    QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return savedResults.size() == 1u; }));
    EXPECT_EQ(savedResults[0].record["invoiceName"], "Clavier");
}

TEST_F(SalePaymentTest, AStockRefusalListsTheShortProductsWithTheArabicComma) {
    put(bk::inventory, R"([{"id":"p1","name":"Rice","quantity":1,"sold":0},{"id":"p2","name":"Tea","quantity":0,"sold":0}])");
    loadBook();
    openEditor();
    editor->lines = {line("Rice", 2, 5.0), line("Tea", 1, 1.0)};
    openDialog();
    dialog->invoiceNameField()->lineEdit()->setText(QStringLiteral("Matin"));
    pressSave();
    QString expected = fr("stock_changed_recheck");
    expected.replace(QStringLiteral("{items}"), QStringLiteral("Rice (1)\u060C Tea (0)"));
    EXPECT_EQ(dialog->errorLabel()->text(), expected);
}

// What a person confirms is what is stored: a scan while the dialog is open reaches neither the
// sale behind it nor the dialog (not its total, not the field it typed into, not its Enter), and a
// sale that changed under the dialog anyway is shown again with its total before it is saved.
TEST_F(SalePaymentTest, TheTotalConfirmedIsTheTotalStored) {
    inventory.rows[0]["barcode"] = "6100";
    kavlo::shop::SalesScreenInputs in;
    in.language = QStringLiteral("fr");
    in.currency = QStringLiteral("MRU");
    in.appCurrency = QStringLiteral("MRU");
    in.clock = &clock;
    in.makeCommit = liveCommit();
    auto screen = std::make_unique<kavlo::shop::SalesScreen>(
        kavlo::shop::SaleEditorOpening{inventory, sales, customers, &suppliers, nullptr, std::nullopt}, in, window.get());
    screen->resize(window->size());
    screen->show();
    settle();
    const auto scan = [this](const QString& code) {
        for (const QChar c : code) {
            clock.advanceMs(5);
            QTest::keyClick(window->windowHandle(), c.toLatin1());
        }
        clock.advanceMs(5);
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        settle();
    };
    scan(QStringLiteral("6100"));
    scan(QStringLiteral("6100"));
    ASSERT_EQ(screen->state().lines.size(), 1u);
    ASSERT_DOUBLE_EQ(screen->state().total(), 10.0);

    screen->saveInvoice();
    SalePaymentDialog* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        shown = window->findChild<SalePaymentDialog*>();
        KavloModalHost* page = shown ? KavloModalHost::of(shown) : nullptr;
        return page && page->progress() >= 1.0;
    }));
    QLineEdit* name = shown->invoiceNameField()->lineEdit();
    name->setFocus();
    name->setText(QStringLiteral("Matin"));
    scan(QStringLiteral("6100"));
    EXPECT_EQ(screen->state().lines.size(), 1u);
    EXPECT_DOUBLE_EQ(screen->state().total(), 10.0);
    EXPECT_DOUBLE_EQ(shown->totalShown(), 10.0);
    EXPECT_EQ(name->text(), QStringLiteral("Matin")) << "the code typed by the scan is taken out";
    EXPECT_TRUE(sales.size() == 1u && window->findChild<SalePaymentDialog*>()) << "its Enter saved nothing";

    // The sale changed under the dialog all the same: the first press shows the new total.
    screen->state().lines[0]["qty"] = 3;
    screen->state().lines[0]["total"] = 15.0;
    ASSERT_TRUE(awaitDone(shown->save()));
    EXPECT_EQ(sales.size(), 1u);
    EXPECT_DOUBLE_EQ(shown->totalShown(), 15.0);
    EXPECT_TRUE(shown->totalLabel()->text().contains(QStringLiteral("15.00")));
    EXPECT_EQ(shown->errorLabel()->text(), fr("sale_total_changed"));
    EXPECT_EQ(shown->form().paidText, QStringLiteral("15.00"));
    ASSERT_TRUE(awaitDone(shown->save()));
    ASSERT_EQ(sales.size(), 2u);
    EXPECT_DOUBLE_EQ(sales.rows.view().front().value("total", 0.0), 15.0);
}

// A quantity typed in a line is what is stored, whichever way the cashier leaves the field: Enter,
// Tab, a click on the save tool, a click elsewhere; for a new sale and for the edit of a saved one.
TEST_F(SalePaymentTest, AQuantityTypedIsStoredHoweverItsFieldIsLeft) {
    enum class Way { enter, tab, saveTool, clickElsewhere };
    struct Case {
        const char* what;
        Way way;
        bool edit;
    };
    const Case cases[] = {
        {"new sale, Enter", Way::enter, false},
        {"new sale, Tab", Way::tab, false},
        {"new sale, the save tool", Way::saveTool, false},
        {"new sale, a click in the search", Way::clickElsewhere, false},
        {"edit, Enter", Way::enter, true},
        {"edit, Tab", Way::tab, true},
        {"edit, the save tool", Way::saveTool, true},
        {"edit, a click in the search", Way::clickElsewhere, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeBook();
        auto screen = openScreen(c.edit ? std::optional<std::size_t>(0) : std::nullopt);
        if (!c.edit) {
            screen->addToInvoice(inventory.rows.view()[0]);  // one Rice
        }
        settle();
        ASSERT_EQ(screen->state().lines.size(), 1u);
        QLineEdit* field = screen->quantityField(0);
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("3"));
        switch (c.way) {
        case Way::enter: QTest::keyClick(field, Qt::Key_Return); break;
        case Way::tab: QTest::keyClick(field, Qt::Key_Tab); break;
        case Way::clickElsewhere: QTest::mouseClick(screen->searchField()->lineEdit(), Qt::LeftButton); break;
        case Way::saveTool: break;
        }
        settle();
        if (c.way != Way::saveTool) {
            EXPECT_FALSE(field->hasFocus());
            EXPECT_EQ(screen->state().lines[0]["qty"], 3) << "applied as it is left";
            EXPECT_TRUE(screen->totalText().contains(QStringLiteral("15.00"))) << screen->totalText().toStdString();
            screen->saveInvoice();
        } else {
            ASSERT_EQ(screen->toolButtons().size(), 4);  // scan, save, delete, settings
            QTest::mouseClick(screen->toolButtons()[1], Qt::LeftButton);
        }
        SalePaymentDialog* shown = enteredPaymentDialog();
        ASSERT_NE(shown, nullptr);
        EXPECT_DOUBLE_EQ(shown->totalShown(), 15.0);
        if (!c.edit) shown->invoiceNameField()->lineEdit()->setText(QStringLiteral("Matin"));
        ASSERT_TRUE(awaitDone(shown->save()));
        const std::vector<Json> stored = storedRows(bk::sales);
        ASSERT_EQ(stored.size(), c.edit ? 1u : 2u);
        const Json& sale = c.edit ? stored[0] : stored[0]["id"] == "s1" ? stored[1] : stored[0];
        EXPECT_EQ(sale["items"][0]["qty"], 3);
        EXPECT_DOUBLE_EQ(sale["total"].get<double>(), 15.0);
        screen.reset();
        settle();
    }
}

// The editor builds its payment dialog once: the next opening, after a cancel that left a refusal,
// a customer and a partial payment typed, or after a saved sale, is the same dialog as a new one
// opens, for the sale as it is now; Escape still cancels it and the focus goes back to the editor.
TEST_F(SalePaymentTest, TheNextSaleOpensTheSameDialogAsNew) {
    auto screen = openScreen();
    screen->addToInvoice(inventory.rows.view()[0]);
    settle();
    QLineEdit* search = screen->searchField()->lineEdit();
    search->setFocus();
    screen->saveInvoice();
    SalePaymentDialog* first = enteredPaymentDialog();
    ASSERT_NE(first, nullptr);
    const QString name = first->invoiceNameField()->text();
    const QString paid = first->paidField()->text();

    // A refusal (on credit without a name), then a customer picked and a partial payment; Escape.
    first->tapStatus(QStringLiteral("debt"));
    ASSERT_TRUE(awaitDone(first->save()));
    ASSERT_TRUE(first->errorLabel()->isVisible());
    first->invoiceNameField()->lineEdit()->setText(QStringLiteral("Matin"));
    first->customerField()->lineEdit()->setText(QStringLiteral("Ami"));
    ASSERT_FALSE(first->customerField()->suggestions().empty());
    first->customerField()->pick(0);
    first->tapStatus(QStringLiteral("partial"));
    first->paidField()->lineEdit()->setText(QStringLiteral("2"));
    ASSERT_EQ(first->form().linkedCustomerId, QStringLiteral("c1"));
    first->invoiceNameField()->lineEdit()->setFocus();
    QTest::keyClick(first->invoiceNameField()->lineEdit(), Qt::Key_Escape);
    KavloModalHost* page = KavloModalHost::of(first);
    ASSERT_TRUE(waitUntil([&] { return page->finished(); }));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), search) << "the keyboard is back in the editor";
    EXPECT_EQ(storedRows(bk::sales).size(), 1u) << "nothing saved";

    const auto expectNew = [&](SalePaymentDialog* d, double total) {
        EXPECT_EQ(d, first) << "the same dialog";
        EXPECT_EQ(d->form().status, "paid");
        EXPECT_TRUE(d->statusChip(QStringLiteral("paid"))->isChosen());
        EXPECT_FALSE(d->statusChip(QStringLiteral("partial"))->isChosen());
        EXPECT_EQ(d->invoiceNameField()->text(), name);
        EXPECT_EQ(d->form().invoiceName, name);
        EXPECT_EQ(d->paidField()->text(), d->form().paidText);
        EXPECT_FALSE(d->paidField()->isVisible());
        EXPECT_FALSE(d->customerSection()->isVisible());
        EXPECT_TRUE(d->boxSection()->isVisible());
        EXPECT_EQ(d->customerField()->text(), QString());
        EXPECT_EQ(d->phoneField()->text(), QString());
        EXPECT_EQ(d->form().linkedCustomerId, std::nullopt);
        EXPECT_FALSE(d->errorLabel()->isVisible());
        EXPECT_EQ(d->saveButton()->label(), fr("save"));
        EXPECT_DOUBLE_EQ(d->totalShown(), total);
        EXPECT_EQ(QApplication::focusWidget(), d->invoiceNameField()->lineEdit()) << "the focus where a new dialog puts it";
        EXPECT_TRUE(d->totalLabel()->text().contains(QString::number(total, 'f', 2)));
    };
    screen->saveInvoice();
    SalePaymentDialog* again = enteredPaymentDialog();
    ASSERT_NE(again, nullptr);
    expectNew(again, 5.0);
    EXPECT_EQ(again->paidField()->text(), paid);

    // Saved: the next sale, of two, opens it as new again.
    again->invoiceNameField()->lineEdit()->setText(QStringLiteral("Matin"));
    ASSERT_TRUE(awaitDone(again->save()));
    ASSERT_EQ(storedRows(bk::sales).size(), 2u);
    ASSERT_TRUE(screen->state().lines.empty());
    screen->addToInvoice(inventory.rows.view()[0]);
    screen->addToInvoice(inventory.rows.view()[0]);
    settle();
    screen->saveInvoice();
    SalePaymentDialog* third = enteredPaymentDialog();
    ASSERT_NE(third, nullptr);
    expectNew(third, 10.0);
    QTest::keyClick(third->invoiceNameField()->lineEdit(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return page->finished(); }));

    // The dialog goes with its editor.
    QPointer<SalePaymentDialog> kept(first);
    screen.reset();
    EXPECT_TRUE(kept.isNull());
}

// The payment dialog over a tab of the desktop's window at the sizes a shop meets: choosing
// "partial" grows it to show the amount paid, and a stock refusal's message (the undated units of
// a product that tracks expiry) grows it too; the status chips and the paid field stay in the
// body's view under the message, and cancel and save stay whole in the window.
TEST_F(SalePaymentTest, ThePartialAmountAndARefusalFitTheDialogAtTheDesktopsSizes) {
    put(bk::inventory, R"([{"id":"p1","name":"Rice","quantity":10,"sold":0,"sellPrice":5.0,"trackExpiry":true}])");
    put(bk::stockBatches, R"([{"id":"a","lot":"LOT-001","item":"Rice","qty":10,"consumed":0,"cost":2,"date":"2024-01-01T00:00:00.000","source":"opening"}])");
    loadBook();
    for (const QSize size : {QSize(1366, 768), QSize(1024, 700)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        auto* stack = new QWidget(window.get());
        stack->setProperty("kavloNavigator", true);
        stack->setGeometry(236, 42, size.width() - 236, size.height() - 42);
        stack->show();
        settle();
        openEditor();
        editor->lines = {line("Rice", 3, 5.0)};
        SalePaymentDialog::Inputs in;
        in.editor = editor.get();
        in.commit = commit.get();
        in.currency = QStringLiteral("MRU");
        in.lang = QStringLiteral("fr");
        in.clock = &clock;
        in.screenWidth = size.width();
        auto opened = kavlo::shop::showSalePaymentDialog(stack, in);
        SalePaymentDialog* shown = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            shown = stack->findChild<SalePaymentDialog*>();
            KavloModalHost* page = shown ? KavloModalHost::of(shown) : nullptr;
            return page && page->progress() >= 1.0;
        }));
        QPointer<KavloModalHost> page(KavloModalHost::of(shown));
        auto* box = shown->findChild<KavloDialog*>();
        ASSERT_NE(box, nullptr);
        QScrollArea* area = box->bodyArea();
        const auto inView = [area](QWidget* w) {
            return area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()));
        };
        const auto barInWindow = [&] {
            const QRect bar(box->actionBar()->mapTo(window.get(), QPoint(0, 0)), box->actionBar()->size());
            return QRect(QPoint(0, 0), size).contains(bar) && !area->isAncestorOf(shown->saveButton());
        };
        const int before = box->height();
        shown->tapStatus(QStringLiteral("partial"));
        ASSERT_TRUE(waitUntil([&] { return box->height() > before; })) << "the dialog grows with the partial amount";
        settle();
        EXPECT_TRUE(inView(shown->paidField())) << "the amount paid in view";
        EXPECT_TRUE(barInWindow());
        shown->tapStatus(QStringLiteral("paid"));
        shown->invoiceNameField()->setText(QStringLiteral("Week"));
        settle();
        const int short_ = box->height();
        ASSERT_TRUE(awaitDone(shown->save()));
        settle();
        ASSERT_TRUE(shown->errorLabel()->isVisible());
        EXPECT_TRUE(shown->errorLabel()->text().contains(QStringLiteral("Rice"))) << shown->errorLabel()->text().toStdString();
        EXPECT_GT(box->height(), short_) << "the dialog grows with the message";
        EXPECT_TRUE(inView(shown->errorLabel()));
        for (const char* status : {"paid", "partial", "debt"}) EXPECT_TRUE(inView(shown->statusChip(QLatin1String(status)))) << status;
        EXPECT_TRUE(barInWindow());
        shown->tapStatus(QStringLiteral("partial"));
        settle();
        settle();
        EXPECT_TRUE(inView(shown->errorLabel()));
        EXPECT_TRUE(inView(shown->statusChip(QStringLiteral("partial"))));
        area->ensureWidgetVisible(shown->paidField(), 0, 0);
        settle();
        EXPECT_TRUE(inView(shown->paidField())) << "the amount paid within the body's reach";
        EXPECT_TRUE(barInWindow());
        if (page) page->closeNow();
        awaitDone(std::move(opened));
        delete stack;
    }
}

}  // namespace
