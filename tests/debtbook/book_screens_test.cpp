// The debt book's screens offscreen: the book lists, totals and filters, the entry sheet's checks,
// the statement of a person in two currencies, sharing, the reports and the reminders, in Arabic
// and French. KAVLO_BOOK_SHOTS=<folder> keeps pictures of each.

#include "books/books_change.h"
#include "debtbook/core/book_input.h"
#include "debtbook/core/book_reports.h"
#include "l10n/kavlo_localizations.h"
#include "shop/ui/customer_name_field.h"
#include "debtbook/ui/book_sheets.h"
#include "debtbook/ui/book_statement_screen.h"
#include "debtbook/ui/debt_book_screen.h"
#include "debtbook/ui/entry_sheet.h"
#include "navigation/navigator.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_table.h"
#include "await.h"
#include "kit_window.h"
#include "wait.h"
#include "../services/store_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavlo_test;
using namespace kavlo::debtbook;

namespace {

// Drives the real widgets over the fixture's store and reads the results back from labels, rows
// and the shared text. A test calls open() first, since that creates the window, the navigator and
// the screen whose keeper the other helpers use. Entries are then written through that keeper, and
// the screen is expected to show them without being reloaded by the test. An empty currency means
// the base one, which these tests label MRU. Sheets are built directly on the window, while the
// statement is reached through the navigator.
const Currency kBase = std::nullopt;
const Currency kUsd = QStringLiteral("USD");

class BookScreensTest : public StoreTest {
protected:
    // The book is loaded after the screen is pushed, so this waits for the keeper before a test
    // adds entries or reads figures.
    void open(const QString& lang) {
        window = shownKitWindow(lang, {1100, 760});
        nav = new Navigator(window.get());
        nav->resize(window->size());
        nav->show();
        DebtBookInputs in;
        in.books = context.books.get();
        in.clock = &clock;
        in.share = &shareSheet();
        in.language = lang;
        in.currencyLabel = QStringLiteral("MRU");
        screen = new DebtBookScreen(std::move(in));
        nav->push(screen);
        ASSERT_TRUE(waitUntil([&] { return screen->keeper().loaded(); }));
        settle();
    }
    // The navigator is a child of the window and goes with it, so nav and screen must not be used
    // after this.
    void TearDown() override {
        window.reset();
        resetKitSettings();
    }
    QString seed(const QString& name, double amount, const Currency& c, int day, const QString& note = {}) {
        const QDateTime when(QDate(2024, 2, day), QTime(14, 30), Qt::LocalTime);
        return screen->keeper().addEntry({}, name, {}, c, when, note, amount >= 0, std::fabs(amount)).value();
    }
    // Does nothing unless the folder variable is set, so normal runs write no files. The short
    // wait lets the widget paint before it is grabbed.
    void shot(const QString& name, QWidget* widget) {
        const QString folder = qEnvironmentVariable("KAVLO_BOOK_SHOTS");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        settle();
        QTest::qWait(50);
        widget->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }
    // Null when the page on top is not a statement, which the tests check before using it.
    BookStatementScreen* statement() { return qobject_cast<BookStatementScreen*>(nav->currentWidget()); }

    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    DebtBookScreen* screen = nullptr;
};

}  // namespace

TEST_F(BookScreensTest, TheBookListsTotalsAndFiltersByCurrency) {
    open(QStringLiteral("fr"));
    const QString ali = seed(QStringLiteral("Ali"), 120, kBase, 3);
    seed(QStringLiteral("Sara"), -40, kBase, 5, QStringLiteral("loyer"));
    seed(QStringLiteral("Omar"), 15, kUsd, 4);
    // Ali now stands at +120 in the base currency and -5 in USD. The two must never be netted: the
    // base total stays 120 and the 5 shows up under USD as owed by me.
    screen->keeper().addEntry(ali, {}, {}, kUsd, QDateTime(QDate(2024, 2, 6), QTime(9, 0)), {}, false, 5);
    EXPECT_EQ(screen->owesMeTotal()->text(), QStringLiteral("120 MRU"));
    EXPECT_EQ(screen->iOweTotal()->text(), QStringLiteral("40 MRU"));
    EXPECT_EQ(screen->shownRows().size(), 3u);  // Omar too, at 0 in the base currency
    shot(QStringLiteral("book_fr"), window.get());
    screen->selectCurrency(kUsd);
    EXPECT_EQ(screen->owesMeTotal()->text(), QStringLiteral("15 USD"));
    EXPECT_EQ(screen->iOweTotal()->text(), QStringLiteral("5 USD"));
    // Sara has no USD entry and drops out, which leaves Ali and Omar.
    EXPECT_EQ(screen->shownRows().size(), 2u);
    screen->setFilter(BookFilter::iOwe);
    ASSERT_EQ(screen->shownRows().size(), 1u);
    // Shown rows are positions in the keeper's account list, not records, so a row is looked up
    // there to get its name.
    EXPECT_EQ(json::text(screen->keeper().accounts()[screen->shownRows()[0]], "name"), QStringLiteral("Ali"));
    screen->setFilter(BookFilter::all);
    screen->searchField()->lineEdit()->setText(QStringLiteral("om"));
    EXPECT_EQ(screen->shownRows().size(), 1u);
}

TEST_F(BookScreensTest, TheEntrySheetChecksNameThenAmountAndReadsACommaAsAPoint) {
    open(QStringLiteral("fr"));
    EntrySheetInputs in;
    in.currencies = {kBase, kUsd};
    in.baseLabel = QStringLiteral("MRU");
    in.accounts = &screen->keeper().accounts();
    in.language = QStringLiteral("fr");
    in.clock = &clock;
    in.initialCurrency = kUsd;
    auto* sheet = new EntrySheet(in, window.get());
    sheet->resize(520, 640);
    sheet->show();
    // A failed check returns nothing and leaves its message in the error label. With the whole
    // form empty, the name is the one reported.
    EXPECT_FALSE(sheet->check().has_value());
    EXPECT_EQ(sheet->errorLabel()->text(), QStringLiteral("Saisissez le nom"));
    sheet->nameField()->setText(QStringLiteral("Ali"));
    // Zero and negative amounts are refused because the direction is chosen apart from the number.
    // "1e999" is beyond the range of a double, and "Infinity" must not pass as a number either.
    for (const char* bad : {"", "0", "-3", "abc", "1e999", "Infinity"}) {
        sheet->amountField()->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(sheet->check().has_value()) << bad;
        EXPECT_EQ(sheet->errorLabel()->text(), KavloLocalizations::t(QStringLiteral("fr"), "book_amount_invalid"));
    }
    sheet->phoneField()->setText(QStringLiteral("22ab"));
    // The amount is valid from here on, so the phone is the one thing left to refuse.
    sheet->amountField()->setText(QStringLiteral("12,5"));
    EXPECT_FALSE(sheet->check().has_value());
    EXPECT_EQ(sheet->errorLabel()->text(), KavloLocalizations::t(QStringLiteral("fr"), "book_phone_invalid"));
    // Two Arabic-Indic threes, which must come out as the plain digits "33".
    sheet->phoneField()->setText(QString::fromUtf16(u"\u0663\u0663"));
    const auto ok = sheet->check();
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->amount, 12.5);
    EXPECT_EQ(ok->currency, kUsd);
    EXPECT_EQ(ok->phone, QStringLiteral("33"));
    EXPECT_TRUE(ok->owesMe);
    shot(QStringLiteral("entry_sheet_fr"), sheet);
    // Editing an entry of -12.5 dated 14:30: its text, direction and fixed currency; a new day keeps 14:30.
    EntrySheetInputs edit = in;
    // The copied inputs still name USD as the first currency, yet the entry's own EUR must win.
    // The field shows 12.50 without the sign, because the sign lives in the direction. Name and
    // currency cannot be changed here, so their widgets do not exist and the accessors return
    // null.
    edit.account = Json{{"name", "Ali"}, {"phone", ""}};
    edit.editing = Json{{"id", "e"}, {"amount", -12.5}, {"note", "x"}, {"date", "2025-01-05T14:30:00.000"}, {"currency", "EUR"}};
    auto* editing = new EntrySheet(edit, window.get());
    EXPECT_EQ(editing->amountField()->text(), QStringLiteral("12.50"));
    EXPECT_EQ(editing->currencyBox(), nullptr);
    EXPECT_EQ(editing->nameField(), nullptr);
    editing->setDate(BookInput::onDay(editing->date(), QDate(2025, 2, 1)));
    const auto edited = editing->check();
    ASSERT_TRUE(edited.has_value());
    EXPECT_FALSE(edited->owesMe);
    EXPECT_EQ(edited->currency, Currency(QStringLiteral("EUR")));
    EXPECT_EQ(edited->date, QDateTime(QDate(2025, 2, 1), QTime(14, 30)));
}

TEST_F(BookScreensTest, TheStatementShowsOneCurrencyAtATimeAndSharesItsText) {
    open(QStringLiteral("ar"));
    const QString id = seed(QStringLiteral("علي"), 7.8, kUsd, 5, QStringLiteral("rent"));
    // The USD balance is 7.8 - 20.4 = -12.6. It is shown as a whole amount without a sign, 13, and
    // the direction label carries the minus.
    screen->keeper().addEntry(id, {}, {}, kUsd, QDateTime(QDate(2024, 2, 6), QTime(9, 0)), {}, false, 20.4);
    screen->keeper().addEntry(id, {}, {}, kBase, QDateTime(QDate(2024, 2, 7), QTime(9, 0)), {}, true, 300);
    screen->openStatement(0);
    BookStatementScreen* page = statement();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->currencyBar()->isVisibleTo(page));
    // With both currencies present, the page opens on the base one.
    EXPECT_EQ(page->balanceLabel()->text(), QStringLiteral("300 MRU"));
    shot(QStringLiteral("statement_ar_base"), window.get());
    page->setCurrency(kUsd);
    EXPECT_EQ(page->balanceLabel()->text(), QStringLiteral("13 USD"));
    EXPECT_EQ(page->directionLabel()->text(), KavloLocalizations::t(QStringLiteral("ar"), "book_i_owe"));
    EXPECT_EQ(page->shownEntries().size(), 2u);
    shot(QStringLiteral("statement_ar_usd"), window.get());
    // Sharing finishes later, so the text is read after the wait. The check covers the closing
    // line, which must follow the currency selected on the page.
    ASSERT_TRUE(awaitDone(page->share()));
    ASSERT_EQ(shareSheet().texts.size(), 1);
    EXPECT_TRUE(shareSheet().texts[0].endsWith(QStringLiteral("الرصيد: 13 USD (") + KavloLocalizations::t(QStringLiteral("ar"), "book_i_owe") + QStringLiteral(")\n")))
        << shareSheet().texts[0].toStdString();
}

TEST_F(BookScreensTest, AnAccountWithOneCurrencyShowsNoChipsAndFollowsAChangeMadeElsewhere) {
    open(QStringLiteral("fr"));
    const QString id = seed(QStringLiteral("Ali"), 10, kBase, 5);
    screen->openStatement(0);
    BookStatementScreen* page = statement();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->currencyBar()->isVisibleTo(page));
    EXPECT_EQ(page->balanceLabel()->text(), QStringLiteral("10 MRU"));
    // Another writer adds an entry: the statement shows it 300 ms later.
    RecordList list = db().loadList(QStringLiteral("kavlo_book_accounts"));
    // This goes past the keeper, straight into the stored list. The entry and the balance are kept
    // side by side, so both are changed: 10 + 5 = 15.
    list[0]["transactions"].push_back(Json{{"id", "x"}, {"amount", 5.0}, {"note", ""}, {"date", "2024-02-08"}, {"kind", "book"}});
    list[0]["balance"] = 15.0;
    db().saveList(QStringLiteral("kavlo_book_accounts"), list);
    EXPECT_TRUE(waitUntil([&] { return page->balanceLabel()->text() == QStringLiteral("15 MRU"); }));
    EXPECT_EQ(id.isEmpty(), false);
}

TEST_F(BookScreensTest, ReportsAndRemindersInArabicAndFrench) {
    for (const QString& lang : {QStringLiteral("ar"), QStringLiteral("fr")}) {
        open(lang);
        const QString ali = seed(QStringLiteral("Ali"), 120, kBase, 1);
        seed(QStringLiteral("Sara"), -40, kUsd, 20);
        // The fixture's clock lies between the two reminder dates, so the badge counts the first
        // and the sheet lists both.
        ASSERT_TRUE(screen->keeper().addReminder(ali, BookReminders::dueAt(QDate(2024, 3, 4), std::nullopt), QStringLiteral("call")).ok());
        ASSERT_TRUE(screen->keeper().addReminder(ali, BookReminders::dueAt(QDate(2024, 3, 9), QTime(17, 0)), {}).ok());
        EXPECT_EQ(screen->reminderBadge()->text(), QStringLiteral("1"));
        ReportsInputs in;
        in.keeper = &screen->keeper();
        in.currencies = screen->currencies();
        in.baseLabel = QStringLiteral("MRU");
        in.language = lang;
        auto* reports = new BookReportsSheet(in, window.get());
        reports->resize(560, 620);
        reports->show();
        // One card for the base currency and one for USD. Sara's balance is negative, so she adds
        // no overdue row.
        EXPECT_EQ(reports->findChildren<QWidget*>(QStringLiteral("bookReportCard")).size(), 2);
        EXPECT_EQ(reports->findChildren<QWidget*>(QStringLiteral("bookOverdueRow")).size(), 1);  // Ali: 34 days
        shot(QStringLiteral("reports_") + lang, reports);
        auto* reminders = new BookRemindersSheet(&screen->keeper(), lang, window.get());
        reminders->resize(520, 400);
        reminders->show();
        EXPECT_EQ(reminders->findChildren<QWidget*>(QStringLiteral("bookReminderRow")).size(), 2);
        shot(QStringLiteral("reminders_") + lang, reminders);
        // The sheets were given the screen's keeper, so they go before the window that holds the
        // screen.
        delete reports;
        delete reminders;
        window.reset();
        // A fresh store for the next language.
        for (const auto& key : {kavlo::books::keys::bookAccounts, kavlo::books::keys::bookReminders}) {
            // Left in place, the first pass's records would be counted again in the second: four
            // reminder rows instead of two. The window is already gone, so no screen is listening
            // while the lists are emptied.
            kavlo::books::BooksChange change(*context.books);
            change.list(key).rows.clear();
            change.commit();
        }
    }
}
