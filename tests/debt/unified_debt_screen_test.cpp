// The unified debt screen offscreen, in Arabic (right to left) and French: the narrow list below
// 700 pixels and the wide book from 700, the accounts table's columns, opening an account, the
// open-account dialog's live matching, phone check and retry, and a due-date edit that meets a
// change made elsewhere.

#include "../services/store_fixture.h"
#include "books/books.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "debt/ui/open_debt_account_dialog.h"
#include "debt/ui/unified_debt_screen.h"
#include "await.h"
#include "books/books_change.h"
#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "wait.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_table.h"
#include "utils/bidi.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavlo::debt;
namespace keys = kavlo::books::keys;

namespace {

// Runs the debt screen in a real window over a stored set of books, once for each language. SetUp
// writes the lists, shows the window and gives the screen lambdas that read the books live. Each
// change to the books first raises the version and then refreshes the screen, so the screen can
// tell kept figures from old ones. The tests drive the screen by its own methods, settle the
// events, then look widgets up by object name or read the table's model.
class UnifiedDebtScreenTest : public kavlo_test::StoreTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        lang = QString::fromLatin1(GetParam());
        // Atlas owes 150, the sum of its debts for s1 (100) and s2 (50). The settlement has amount
        // 0 and carries its 300 in settledAmount. Zero has balance 0, which the disabled pay
        // button needs.
        db().setString(keys::customers.name(), R"([
            {"id":"c1","docNo":"C-000001","name":"Atlas","phone":"22 33 44","balance":150,"transactions":[
                {"kind":"debt","invoiceId":"s1","amount":100},{"kind":"debt","invoiceId":"s2","amount":50},
                {"kind":"invoice_settlement","amount":0,"settledAmount":300,"date":"2024-02-01T10:00:00"}]},
            {"id":"c2","docNo":"C-000002","name":"Zero","balance":0}])");
        // The later sale s2 falls due first (28 February against 5 March), so taking the first
        // row's due date as the earliest would show.
        db().setString(keys::sales.name(), R"([
            {"id":"s1","docNo":"SI-000001","date":"2024-03-01T10:00:00","total":100,"paymentStatus":"debt","debtDueDate":"2024-03-05"},
            {"id":"s2","docNo":"SI-000002","date":"2024-03-02T10:00:00","total":50,"paymentStatus":"debt","debtDueDate":"2024-02-28"}])");
        db().setString(keys::suppliers.name(), "[]");
        db().setString(keys::purchases.name(), "[]");
        window = kavlo_test::shownKitWindow(lang, {1100, 800});
        // Connected before the screen's refresh below: Qt calls slots in the order they were
        // connected, so the version has already risen when refresh() asks for it. The other way
        // round, refresh() would still read the old number.
        QObject::connect(&books, &kavlo::books::Books::changed, [this] { ++version; });
        UnifiedDebtScreen::Inputs in;
        in.lang = lang;
        in.currency = QStringLiteral("USD");
        // The row pointers are fetched again at each call, so the screen doesn't have to keep a
        // pointer across a change of the books.
        in.lists = [this] {
            return DebtBookView::Lists{&books.list(keys::customers).list().rows.view(), &books.list(keys::suppliers).list().rows.view(),
                                       &books.list(keys::sales).list().rows.view(), &books.list(keys::purchases).list().rows.view()};
        };
        in.version = [this] { return version; };
        in.books = &books;
        in.preferences = context.platform.preferences.get();
        in.launcher = context.platform.urlLauncher.get();
        in.clock = &clock;
        // The window is the parent and owns the screen; the fixture's pointer is only for looking.
        screen = new UnifiedDebtScreen(in, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        // With the screen as context object, the connection ends when the screen is destroyed.
        QObject::connect(&books, &kavlo::books::Books::changed, screen, [this] { screen->refresh(); });
        kavlo_test::settle();
    }
    // The window goes first, and the screen with it, while the books, the clock and the context
    // that the screen points to are still alive.
    void TearDown() override { window.reset(); }
    // Settling lets the layout for the new width be in place before a test looks for widgets.
    void resize(int width) {
        window->resize(width, 800);
        kavlo_test::settle();
    }
    QString text(const char* key) { return KavloLocalizations::t(lang, key); }

    QString lang;
    quint64 version = 1;
    // Declared before the books, which take its address: members are destroyed in reverse order,
    // so the numbering outlives them.
    DocNumbering numbering{context.store};
    kavlo::books::Books books{context.store, &numbering};
    std::unique_ptr<QWidget> window;
    UnifiedDebtScreen* screen = nullptr;
};

}  // namespace

// Checks both sides of the boundary, and that the other layout is gone rather than just hidden,
// since findChild would still find a hidden widget.
TEST_P(UnifiedDebtScreenTest, TheNarrowListEndsAt699AndTheWideBookStartsAt700) {
    EXPECT_EQ(screen->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    resize(699);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("debtNarrowList")), nullptr);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("debtWideBook")), nullptr);
    resize(700);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("debtWideBook")), nullptr);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("debtNarrowList")), nullptr);
    ASSERT_NE(screen->table(), nullptr);
    EXPECT_EQ(screen->table()->objectName(), QStringLiteral("invoices-customer-book"));
    // One row per open sale, s1 and s2.
    EXPECT_EQ(screen->table()->model()->rowCount(), 2);
    // The narrow account page stacks its buttons, each as wide as the page allows.
    resize(480);
    screen->openAccount(QStringLiteral("c1"), false);
    kavlo_test::settle();
    auto* call = screen->findChild<KavloButton*>(QStringLiteral("debt-account-call"));
    auto* sell = screen->findChild<KavloButton*>(QStringLiteral("debt-account-new-doc"));
    auto* pay = screen->findChild<KavloButton*>(QStringLiteral("debt-account-pay"));
    ASSERT_TRUE(call && sell && pay);
    // QRect's bottom() is top + height - 1, so buttons that touch still pass: one from 0 with
    // height 40 has bottom 39, and the next may start at 40.
    EXPECT_LT(call->geometry().bottom(), sell->geometry().top());
    EXPECT_LT(sell->geometry().bottom(), pay->geometry().top());
}

TEST_P(UnifiedDebtScreenTest, AccountColumnsDropBelow920And760AndARowOpensTheAccount) {
    resize(1100);
    screen->showAccounts(true);
    KavloTable* table = screen->table();
    ASSERT_NE(table, nullptr);
    // A column that needs 920 pixels is still there at exactly 920 and gone at 919; by 759 a
    // second one has gone too.
    EXPECT_EQ(kavloVisibleColumns(table->columns(), 920).size(), 6);
    EXPECT_EQ(kavloVisibleColumns(table->columns(), 919).size(), 5);
    EXPECT_EQ(kavloVisibleColumns(table->columns(), 759).size(), 4);
    // Rows by name: Atlas, Zero; Atlas has two open invoices, the earlier due date 2024-02-28.
    QAbstractItemModel* model = table->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Atlas"));
    EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("2"));
    EXPECT_EQ(model->index(0, 4).data().toString(), QStringLiteral("2024-02-28"));
    // Each row's balance cell reads its own row.
    const KavloColumn& balance = table->columns().back();
    ASSERT_TRUE(balance.paintCell);
    // The painted cell finds its value through modelColumn. A negative one would make an invalid
    // index, and the cell would have no row to read.
    ASSERT_GE(balance.modelColumn, 0);
    EXPECT_TRUE(model->index(1, balance.modelColumn).isValid());
    screen->openAccount(QStringLiteral("c2"), false);
    kavlo_test::settle();
    auto* pay = screen->findChild<KavloButton*>(QStringLiteral("debt-account-pay"));
    ASSERT_NE(pay, nullptr);
    EXPECT_FALSE(pay->isEnabled());  // balance 0
    screen->openAccount(QStringLiteral("c1"), false);
    kavlo_test::settle();
    // Looked up again because opening another account may rebuild the page, which would leave the
    // earlier pointer dangling.
    pay = screen->findChild<KavloButton*>(QStringLiteral("debt-account-pay"));
    ASSERT_NE(pay, nullptr);
    EXPECT_TRUE(pay->isEnabled());
    auto* call = screen->findChild<KavloButton*>(QStringLiteral("debt-account-call"));
    ASSERT_NE(call, nullptr);
    EXPECT_TRUE(call->isEnabled());
    // The number keeps its order inside an Arabic line (a leading "+" stays in front).
    EXPECT_EQ(call->label(), lang == QLatin1String("ar") ? ltrIsolate(QStringLiteral("22 33 44")) : QStringLiteral("22 33 44"));
    // Its activity: the settlement of 300 reads -300 USD, "Invoice payment".
    screen->showActivity(true);
    kavlo_test::settle();
    ASSERT_NE(screen->table(), nullptr);
    EXPECT_EQ(screen->table()->model()->index(0, 0).data().toString(), text("udebt_mv_settlement"));
    // The sign and currency are checked on money() itself; the table is only asked for the row's
    // title.
    EXPECT_EQ(screen->money(-300), QStringLiteral("-300 USD"));
    screen->closeAccount();
    EXPECT_FALSE(screen->selectedKey());
}

TEST_P(UnifiedDebtScreenTest, SearchAndDueLabelsComeFromTheKeptFigures) {
    resize(1100);
    // Atlas's balance is 150, so a row here would mean that the search looks at the account and
    // not at the invoice.
    screen->setQuery(QStringLiteral("150"));  // nothing open for 150: each invoice is 100 or 50
    EXPECT_EQ(screen->table()->model()->rowCount(), 0);
    EXPECT_EQ(screen->emptyText(), text("udebt_empty_search"));
    screen->setQuery(QStringLiteral("SI-000002"));
    ASSERT_EQ(screen->table()->model()->rowCount(), 1);
    // Today is 2024-03-05 on the test's clock.
    const QString overdue = screen->table()->model()->index(0, 3).data().toString();
    EXPECT_TRUE(overdue.startsWith(text("udebt_due_overdue") + QStringLiteral(" · "))) << overdue.toStdString();
    EXPECT_TRUE(overdue.contains(QStringLiteral("2024-02-28"))) << overdue.toStdString();
    screen->setQuery(QStringLiteral("SI-000001"));
    EXPECT_EQ(screen->table()->model()->index(0, 3).data().toString(), text("udebt_due_today"));
    // A sale changed and saved: the next figures show it.
    {
        // rows[0] is s1. The commit makes the books report a change, which raises the version;
        // without that the screen could go on answering from the figures it kept.
        kavlo::books::BooksChange change(books);
        change.list(keys::sales).rows[0]["debtDueDate"] = "2024-03-09";
        change.commit();
    }
    kavlo_test::settle();
    screen->setQuery(QStringLiteral("SI-000001"));
    // 9 March is after the clock's day, so the label is the bare date.
    EXPECT_EQ(screen->table()->model()->index(0, 3).data().toString(), QStringLiteral("2024-03-09"));
}

TEST_P(UnifiedDebtScreenTest, TheOpenAccountDialogMatchesAsTheNameIsTypedAndRetriesARefusedSave) {
    // Counts the attempts that reach the books, which also shows when the dialog stopped a save by
    // itself.
    int calls = 0;
    OpenAccountError answer = OpenAccountError::refused;
    OpenDebtAccountDialog::Inputs in;
    in.lang = lang;
    // Without the written return type the lambda would deduce a plain vector and return a copy of
    // the list.
    in.customers = [this]() -> const std::vector<Json>& { return books.list(keys::customers).list().rows.view(); };
    in.suppliers = [this]() -> const std::vector<Json>& { return books.list(keys::suppliers).list().rows.view(); };
    // The first attempt fails before it touches the books; later ones really open the account.
    in.open = [&](const NewDebtAccount& account) -> kavlo::Result<OpenedAccount, OpenAccountError> {
        ++calls;
        if (calls == 1) return kavlo::fail(answer);
        return openDebtAccount(books, account, &clock);
    };
    in.clock = &clock;
    OpenDebtAccountDialog dialog(in, window.get());
    QString openedKey;
    QObject::connect(&dialog, &OpenDebtAccountDialog::finished, [&](const QString& key, bool) { openedKey = key; });
    // sendEvent delivers each key press before it returns, so the dialog's matching has run for
    // every prefix by the time the helper ends. The key code is 0 because the line edit inserts
    // the event's text.
    const auto type = [](QLineEdit* edit, const QString& text) {
        edit->clear();
        // Typed one character at a time as the keyboard sends it (any script).
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    };
    // A name of blanks or of direction marks leaves the save off.
    type(dialog.nameField()->lineEdit(), QStringLiteral("   "));
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    type(dialog.nameField()->lineEdit(), QString::fromUtf8("\u200f\u200f"));
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    // The same person typed another way: the existing account, no phone, no save.
    type(dialog.nameField()->lineEdit(), QStringLiteral("  ATLAS "));
    ASSERT_NE(dialog.takenNotice(), nullptr);
    EXPECT_EQ(dialog.takenNotice()->text(), text("udebt_acc_taken"));
    ASSERT_EQ(dialog.matchButtons().size(), 1u);
    // While the name belongs to an existing account the phone field doesn't exist, so its pointer
    // must be fetched again after each change of name.
    EXPECT_EQ(dialog.phoneField(), nullptr);
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    // A new name with a phone that is not one.
    type(dialog.nameField()->lineEdit(), QStringLiteral("Karim"));
    ASSERT_NE(dialog.phoneField(), nullptr);
    type(dialog.phoneField()->lineEdit(), QStringLiteral("12"));
    dialog.save();
    EXPECT_EQ(dialog.errorLabel()->text(), text("udebt_acc_bad_phone"));
    // Two digits are too few, and the check comes before the open callback, so no attempt is
    // counted.
    EXPECT_EQ(calls, 0);
    // Arabic-Indic digits are a phone; the first save is refused, the retry stores it.
    type(dialog.phoneField()->lineEdit(), QString::fromUtf8("٢٢٣٣٤٤"));
    dialog.save();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dialog.errorLabel()->text(), text("udebt_acc_save_failed"));
    EXPECT_EQ(books.list(keys::customers).list().rows.size(), 2u);
    // Saved again without retyping: the dialog has to keep the name and phone after a refusal.
    dialog.save();
    EXPECT_EQ(calls, 2);
    ASSERT_FALSE(openedKey.isEmpty());
    const std::vector<Json>& customers = books.list(keys::customers).list().rows.view();
    ASSERT_EQ(customers.size(), 3u);
    EXPECT_EQ(customers.back()["name"], "Karim");
    // The number follows C-000002, so the refused attempt used none up.
    EXPECT_EQ(customers.back()["docNo"], "C-000003");
}

TEST_P(UnifiedDebtScreenTest, ADueDateChangedElsewhereWhileItsDialogIsOpenIsNotOverwritten) {
    resize(1100);
    screen->openAccount(QStringLiteral("c1"), false);
    kavlo_test::settle();
    // The dialog opens on the sale's 2024-02-28; a pull moves it before "Save".
    kavlo_test::whenPageEntered(window.get(), [this](KavloModalHost* host) {
        db().setStringFromServer(keys::sales.name(), R"([
            {"id":"s1","docNo":"SI-000001","date":"2024-03-01T10:00:00","total":100,"paymentStatus":"debt","debtDueDate":"2024-03-05"},
            {"id":"s2","docNo":"SI-000002","date":"2024-03-02T10:00:00","total":50,"paymentStatus":"debt","debtDueDate":"2024-04-30"}])",
                                 QStringLiteral("2024-03-05T15:00:00.000Z"));
        auto* save = host->findChild<KavloButton*>(QStringLiteral("debt-term-save"));
        ASSERT_NE(save, nullptr);
        closeKavloModal(save, QStringLiteral("2024-05-31"));
    });
    // The last argument is the date the user saw when the dialog opened. It no longer matches the
    // stored one at saving time, and so the edit is given up.
    auto editing = screen->editTerm(QStringLiteral("s2"), false, QStringLiteral("2024-02-28"));
    ASSERT_TRUE(kavlo_test::awaitDone(std::move(editing)));
    // Read from the store itself, so the check doesn't depend on what the screen shows.
    const Json stored = *json::parse(db().getString(keys::sales.name()).value_or("[]"));
    EXPECT_EQ(stored[1]["debtDueDate"], "2024-04-30");
    // The busy state must also end when an edit fails, and the user is told by the snack.
    EXPECT_FALSE(screen->busy());
    KavloSnackBar* snack = currentAppSnack(window.get());
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->findChild<QLabel*>()->text(), text("udebt_failed"));
}

// Each of the five tests runs once per language, ten runs in all.
INSTANTIATE_TEST_SUITE_P(Languages, UnifiedDebtScreenTest, ::testing::Values("ar", "fr"));
