// The institution's staff, expense, asset and account screens in a module tab: who sees which of
// them, what they show of the lists, a pay recorded from an employee's sheet, a bad amount told
// and not stored, and a row changed elsewhere refused with a message.

#include "institution/ui/inst_accounts_screens.h"
#include "institution/ui/inst_staff_screens.h"
#include "institution/ui/inst_widgets.h"
#include "institution_tab.h"
#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "await.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
namespace keys = kavlo::books::keys;

class InstStaffScreensTest : public kavlo_test::InstitutionTabTest {
protected:
    InstStaffScreensTest() : InstitutionTabTest(QSize(1200, 800)) {}
    static QStringList figures(QWidget* screen) {
        QStringList values;
        for (const KavloCard* card : screen->findChildren<KavloCard*>(QStringLiteral("instSummaryCard"))) values << summaryValue(card);
        return values;
    }
    // The children named `name` shown now (the rows of an earlier drawing wait hidden for their
    // deletion).
    template <class T = QWidget>
    static QList<T*> shownNamed(QWidget* page, const char* name) {
        QList<T*> out;
        for (T* w : page->findChildren<T*>(QString::fromLatin1(name)))
            if (w->isVisibleTo(page)) out << w;
        return out;
    }
    static QList<QWidget*> rowsOf(QWidget* page) { return shownNamed(page, "instRow"); }
    // The texts of the labels named `name` on the page, top to bottom as laid out.
    static QStringList textsDown(QWidget* page, const char* name) {
        QList<QLabel*> labels = shownNamed<QLabel>(page, name);
        std::stable_sort(labels.begin(), labels.end(),
                         [page](QLabel* a, QLabel* b) { return a->mapTo(page, QPoint()).y() < b->mapTo(page, QPoint()).y(); });
        QStringList texts;
        for (const QLabel* l : labels) texts << l->text();
        return texts;
    }
};

TEST_F(InstStaffScreensTest, EachScreenIsShownToTheRolesTheRoleTableLetsIn) {
    struct Case {
        const char* key;
        const char* screen;
    };
    const Case screens[] = {{"employees", "instEmployeesScreen"},
                            {"expenses", "instExpensesScreen"},
                            {"assets", "instAssetsScreen"},
                            {"banks", "instBanksScreen"}};
    struct Viewer {
        const char* who;
        std::function<void(AppState&)> sign;
        bool seesBanks;
        bool seesAny;
    };
    const Viewer viewers[] = {
        {"owner", [](AppState& s) { s.setOwnerSession(); }, true, true},
        {"supervisor", [](AppState& s) { s.setSupervisorSession(QStringLiteral("Nadia"), QStringLiteral("s1"), false); }, false, true},
        {"supervisor with the cash box", [](AppState& s) { s.setSupervisorSession(QStringLiteral("Nadia"), QStringLiteral("s1"), true); }, true, true},
        {"employee", [](AppState& s) { s.setSellerSession(QStringLiteral("Sami"), QStringLiteral("e1")); }, false, false},
    };
    for (const Viewer& v : viewers) {
        v.sign(*context.appState);
        for (const Case& c : screens) {
            SCOPED_TRACE(std::string(v.who) + " / " + c.key);
            InstitutionScreen* tab = open(c.key);
            ASSERT_NE(tab, nullptr);
            const bool sees = v.seesAny && (std::string(c.key) != "banks" || v.seesBanks);
            EXPECT_EQ(tab->body()->objectName(), sees ? QString::fromLatin1(c.screen) : QStringLiteral("restrictedSection"));
            delete tab;
        }
    }
}

TEST_F(InstStaffScreensTest, TheEmployeesListShowsItsFiguresAndAPayFromTheSheetIsStored) {
    put(keys::instEmployees,
        R"([{"name":"Amina","position":"Nurse","salary":1000.0,"salaryDate":"2024-03-05T00:00:00.000","paid":false,)"
        R"("transactions":[{"type":"bonus","amount":200.0},{"type":"advance","amount":300.0}],"docNo":"EMP-000001"},)"
        R"({"name":"Omar","salary":500,"docNo":"EMP-000002"}])");
    InstitutionScreen* tab = open("employees");
    auto* list = shownIn<InstEmployeesScreen>(tab);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(figures(list), (QStringList{"1500 MRU", "2", "2"}));
    EXPECT_EQ(list->shown(), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(shownNamed<QLabel>(list, "instUnpaid").size(), 1);  // Amina's salary is due today
    list->setSearch(QStringLiteral("emp-2"));
    EXPECT_EQ(list->shown(), (std::vector<std::size_t>{1}));
    EXPECT_EQ(figures(list), (QStringList{"1500 MRU", "2", "2"}));  // the figures count every employee

    // Amina's pay sheet: a bad amount is told and nothing is stored; 900 pays her balance.
    auto* detail = new InstEmployeeDetail(staffInputsOf(*tab), refAt(tab->state()->employees().rows, 0), &host);
    detail->resize(900, 600);
    detail->show();
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("instBalanceValue"))->text(), "900.00 MRU");
    for (const char* bad : {"abc", "1e999", "-5", "0", ""}) {
        SCOPED_TRACE(bad);
        detail->addEntry(QStringLiteral("pay"));
        QWidget* form = sheet("instEntryForm");
        ASSERT_NE(form, nullptr);
        form->findChild<KavloField*>(QStringLiteral("instAmount"))->setText(QString::fromLatin1(bad));
        click(form->findChild<QWidget*>(QStringLiteral("instSave")));
        // The required-field notice over the sheet, which stays open with what was typed.
        KavloModalHost* notice = nullptr;
        ASSERT_TRUE(kavlo_test::waitUntil([&] {
            for (KavloModalHost* h : host.window()->findChildren<KavloModalHost*>())
                if (h->isVisible() && !h->finished() && !h->isAncestorOf(form)) notice = h;
            return notice != nullptr;
        }));
        EXPECT_EQ(form->findChild<KavloField*>(QStringLiteral("instAmount"))->text(), QString::fromLatin1(bad));
        for (KavloModalHost* h : host.window()->findChildren<KavloModalHost*>()) h->close();
        kavlo_test::settle();
        delete form;
    }
    EXPECT_EQ(stored(keys::instEmployees)[0]["transactions"].size(), 2u);
    detail->addEntry(QStringLiteral("pay"));
    QWidget* form = sheet("instEntryForm");
    ASSERT_NE(form, nullptr);
    form->findChild<KavloField*>(QStringLiteral("instAmount"))->setText(QStringLiteral("900"));
    click(form->findChild<QWidget*>(QStringLiteral("instSave")));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return stored(keys::instEmployees)[0]["transactions"].size() == 3u; }));
    const Json amina = stored(keys::instEmployees)[0];
    EXPECT_EQ(amina["salaryDate"], "2024-04-05T00:00:00.000");
    EXPECT_EQ(amina["paid"], false);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return detail->findChild<QLabel*>(QStringLiteral("instBalanceValue"))->text() == "0.00 MRU"; }));
    // The list follows: no salary due now, one employee still owed.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return shownNamed<QLabel>(list, "instUnpaid").isEmpty(); }));
    EXPECT_EQ(figures(list), (QStringList{"1500 MRU", "2", "1"}));
}

TEST_F(InstStaffScreensTest, ARowChangedOnAnotherDeviceIsRefusedWithAMessage) {
    put(keys::instExpenses, R"([{"title":"Rent","amount":500.0,"category":"rent","date":"2024-03-01T09:00:00.000","docNo":"EXP-000001"}])");
    InstitutionScreen* tab = open("expenses");
    auto* expenses = shownIn<InstExpensesScreen>(tab);
    ASSERT_NE(expenses, nullptr);
    EXPECT_EQ(expenses->month(), QDate(2024, 3, 1));
    EXPECT_EQ(expenses->shown().size(), 1u);
    EXPECT_EQ(expenses->totalText(), "500.00 MRU");
    expenses->moveMonth(-3);
    EXPECT_EQ(expenses->month(), QDate(2023, 12, 1));
    EXPECT_TRUE(expenses->shown().empty());
    EXPECT_EQ(expenses->totalText(), "0.00 MRU");
    expenses->moveMonth(3);
    // The row as drawn; then a pull brings another device's change of it.
    const RowRef drawn = refAt(tab->state()->expenses().rows, expenses->shown()[0]);
    put(keys::instExpenses, R"([{"title":"Rent","amount":550.0,"category":"rent","date":"2024-03-01T09:00:00.000","docNo":"EXP-000001"}])");
    ASSERT_TRUE(kavlo_test::await(tab->state()->loadAll()).value_or(false));
    expenses->remove(drawn);
    KavloSnackBar* snack = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return (snack = currentAppSnack(host.window())) != nullptr; }));
    EXPECT_EQ(snack->snack().text, "This record was changed or removed on another device: nothing was changed. Open it again.");
    EXPECT_EQ(stored(keys::instExpenses).size(), 1u);
}

TEST_F(InstStaffScreensTest, TheAccountsAndAnAccountsMovementsShowTheirBalances) {
    const kavlo_test::ProgramLook look;
    put(keys::banks,
        R"([{"id":"100","name":"Cash box","type":"cash","opening":1234.5,"transactions":[],"docNo":"BA-000001"},)"
        R"({"id":"200","name":"Bank","type":"bank","opening":-50.0,"transactions":[],"docNo":"BA-000002"}])");
    InstitutionScreen* tab = open("banks");
    auto* banks = shownIn<InstBanksScreen>(tab);
    ASSERT_NE(banks, nullptr);
    EXPECT_EQ(figures(banks), QStringList{"1185 MRU"});
    QStringList balances;
    for (const QLabel* l : shownNamed<QLabel>(banks, "instAccountBalance")) balances << l->text();
    EXPECT_EQ(balances, (QStringList{"1235 MRU", "-50 MRU"}));
    // The first row white in the hairline, the second shaded and, owing money, outlined in red: the
    // program's sheet draws them, no row carries a sheet of its own.
    const QList<QWidget*> rows = rowsOf(banks);
    ASSERT_EQ(rows.size(), 2);
    struct Look {
        kavlo::Token fill;
        kavlo::Token outline;
    };
    const Look looks[] = {{kavlo::Token::card, kavlo::Token::hairline}, {kavlo::Token::rowFill, kavlo::Token::danger}};
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
    };
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(rows[i]->styleSheet().isEmpty()) << i;
        const QImage picture = rows[i]->grab().toImage();
        EXPECT_TRUE(near(picture.pixelColor(picture.width() / 3, 1), kavlo::color(looks[i].fill))) << i;
        EXPECT_TRUE(near(picture.pixelColor(0, picture.height() / 2), kavlo::color(looks[i].outline))) << i;
    }
    auto* detail = new InstBankDetail(staffInputsOf(*tab), QStringLiteral("100"), &host);
    detail->show();
    EXPECT_EQ(detail->balanceText(), "1234.50 MRU");
    detail->addMovement(QStringLiteral("withdraw"));
    QWidget* form = sheet("instMovementForm");
    ASSERT_NE(form, nullptr);
    form->findChild<KavloField*>(QStringLiteral("instAmount"))->setText(QStringLiteral("1234.51"));
    click(form->findChild<QWidget*>(QStringLiteral("instSave")));
    auto* error = form->findChild<QLabel*>(QStringLiteral("instMovementError"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !error->text().isEmpty(); }));
    EXPECT_EQ(error->text(), "Withdrawal exceeds available balance");
    form->findChild<KavloField*>(QStringLiteral("instAmount"))->setText(QStringLiteral("1234.5"));
    click(form->findChild<QWidget*>(QStringLiteral("instSave")));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return stored(keys::banks)[0]["transactions"].size() == 1u; }));
    EXPECT_EQ(stored(keys::banks)[0]["transactions"][0]["type"], "withdraw");
    // The page is drawn again once the save has ended.
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return detail->balanceText() == "0.00 MRU"; })) << detail->balanceText().toStdString();
}

// A long list comes a screenful at once and the rest on later turns, in the list's order; a row
// found by search afterwards acts on that very record.
TEST_F(InstStaffScreensTest, AThousandAccountsComeAScreenfulFirstThenAllAndASearchedRowActsOnItsOwnRecord) {
    std::string banks = "[";
    for (int i = 0; i < 1000; ++i)
        banks += (i ? "," : "") + QStringLiteral(R"({"id":"%1","name":"Account N%2","type":"bank","opening":%2,"transactions":[],"docNo":"BA-%3"})")
                                      .arg(1000 + i)
                                      .arg(i)
                                      .arg(i + 5001, 6, 10, QLatin1Char('0'))
                                      .toStdString();
    put(keys::banks, banks + "]");
    InstitutionScreen* tab = open("banks");
    ASSERT_NE(shownIn<InstBanksScreen>(tab), nullptr);
    auto* page = new InstBanksScreen(staffInputsOf(*tab), &host);
    page->resize(host.size());
    page->show();
    // Nothing has turned the event loop yet: only the first rows are there.
    const auto first = rowsOf(page).size();
    EXPECT_GT(first, 5);
    EXPECT_LT(first, 200);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return rowsOf(page).size() == 1000; }));
    kavlo_test::settle();
    QStringList inOrder;
    for (int i = 0; i < 1000; ++i) inOrder << QStringLiteral("%1 MRU").arg(i);
    EXPECT_EQ(textsDown(page, "instAccountBalance"), inOrder);

    page->setSearch(QStringLiteral("n777"));
    EXPECT_EQ(page->shown(), std::vector<std::size_t>{777});
    ASSERT_EQ(rowsOf(page).size(), 1);
    QToolButton* remove = nullptr;
    for (QToolButton* b : rowsOf(page)[0]->findChildren<QToolButton*>())
        if (b->toolTip() == KavloLocalizations::t(QStringLiteral("en"), "delete")) remove = b;
    ASSERT_NE(remove, nullptr);
    click(remove);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return stored(keys::banks).size() == 999u; }));
    const Json left = stored(keys::banks);
    EXPECT_EQ(left[776]["name"], "Account N776");
    EXPECT_EQ(left[777]["name"], "Account N778");
    // The page follows: the search now finds nothing, and cleared it shows the 999 left.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return page->shown().empty(); }));
    page->setSearch(QString());
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return rowsOf(page).size() == 999; }));
}

// An account's long history comes in parts in its stored order, and a movement saved from the
// page draws it again the same way, the new movement first as it is stored.
TEST_F(InstStaffScreensTest, AnAccountsThousandMovementsComeInPartsAndADepositRedrawsThemAll) {
    std::string moves = "[";
    for (int i = 0; i < 1000; ++i)
        moves += (i ? "," : "") + QStringLiteral(R"({"type":"deposit","amount":%1,"note":"Move %1","date":"2024-03-01T09:00:00.000"})").arg(i + 1).toStdString();
    put(keys::banks, R"([{"id":"100","name":"Cash box","type":"cash","opening":0,"transactions":)" + moves + R"(],"docNo":"BA-000001"}])");
    InstitutionScreen* tab = open("banks");
    ASSERT_NE(shownIn<InstBanksScreen>(tab), nullptr);
    auto* detail = new InstBankDetail(staffInputsOf(*tab), QStringLiteral("100"), &host);
    detail->resize(host.size());
    detail->show();
    const auto first = rowsOf(detail).size();
    EXPECT_GT(first, 5);
    EXPECT_LT(first, 200);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return rowsOf(detail).size() == 1000; }));
    const auto notesDown = [&] {
        QList<QWidget*> rows = rowsOf(detail);
        std::stable_sort(rows.begin(), rows.end(), [&](QWidget* a, QWidget* b) { return a->mapTo(detail, QPoint()).y() < b->mapTo(detail, QPoint()).y(); });
        QStringList notes;
        for (QWidget* r : rows) notes << r->findChildren<QLabel*>()[2]->text();  // the mark, the kind, then the note
        return notes;
    };
    QStringList expected;
    for (int i = 0; i < 1000; ++i) expected << QStringLiteral("Move %1").arg(i + 1);
    // The rows are laid out in their places once the last part is in (later on a busy machine).
    kavlo_test::waitUntil([&] { return notesDown() == expected; });
    EXPECT_EQ(notesDown(), expected);

    detail->addMovement(QStringLiteral("deposit"));
    QWidget* form = sheet("instMovementForm");
    ASSERT_NE(form, nullptr);
    form->findChild<KavloField*>(QStringLiteral("instAmount"))->setText(QStringLiteral("5"));
    form->findChild<KavloField*>(QStringLiteral("instNote"))->setText(QStringLiteral("Last"));
    click(form->findChild<QWidget*>(QStringLiteral("instSave")));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return rowsOf(detail).size() == 1001; }));
    expected.prepend(QStringLiteral("Last"));
    kavlo_test::waitUntil([&] { return notesDown() == expected; });
    EXPECT_EQ(notesDown(), expected);
    EXPECT_EQ(detail->balanceText(), "500505.00 MRU");
}

}  // namespace
