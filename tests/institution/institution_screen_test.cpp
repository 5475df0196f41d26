// The institution's module root in a tab: its home with the organisation and its figures, the role
// table consulted where a module's screen is made, the profile editor saving into the books, and the
// failed save of the lists told with a retry.

#include "documents/ui/payment_numbers_editor.h"
#include "institution/ui/contracts_screen.h"
#include "institution/ui/inst_accounts_screens.h"
#include "institution/ui/inst_dashboard_screen.h"
#include "institution/ui/inst_documents_list.h"
#include "institution/ui/inst_reports_screen.h"
#include "institution/ui/inst_inventory_screen.h"
#include "institution/ui/inst_staff_screens.h"
#include "institution/ui/inst_stamp_screen.h"
#include "institution/ui/private_accounts_screen.h"
#include "institution/ui/org_profile_editor.h"
#include "institution_tab.h"
#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "refused_writes.h"
#include "screens/desktop/desktop_blocks.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_snack.h"
#include "await.h"
#include "wait.h"

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "utils/off_thread.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace kavlo::institution;
namespace keys = kavlo::books::keys;

class InstitutionScreenTest : public kavlo_test::InstitutionTabTest {
protected:
    static OrgProfileEditor* editorIn(InstitutionScreen* screen) {
        QWidget* body = screen ? screen->body() : nullptr;
        if (auto* editor = qobject_cast<OrgProfileEditor*>(body)) return editor;
        return body ? body->findChild<OrgProfileEditor*>() : nullptr;
    }
};

// A month of a small institution on the test's clock (2024-03-05 14:07): an instalment paid this
// month and one not, a salary due and unpaid, a contract ending tomorrow, an account below zero.
void putSmallInstitution(const std::function<void(kavlo::books::StorageKey, const std::string&)>& put) {
    put(keys::orgInfo, R"({"name":"Clinique Atlas"})");
    put(keys::instEmployees, R"([{"id":"w1","salary":300,"paid":false,"salaryDate":"2024-03-04"},
                                 {"id":"w2","salary":200,"paid":true,"salaryDate":"2024-03-01"}])");
    put(keys::instExpenses, R"([{"date":"2024-03-02","amount":120.4,"title":"Fuel","category":"transport"},
                                {"date":"2024-02-27","amount":50,"title":"  ","category":"salaries"},
                                {"amount":7}])");
    put(keys::contracts, R"([{"id":"c1","endDate":"2024-03-06","invoices":[{"paid":true,"date":"2024-03-01","amount":1000},
                                                                            {"paid":false,"date":"2024-03-02","amount":900}]}])");
    put(keys::banks, R"([{"id":"b1","opening":-5}])");
}

// Records the modules a tab asks its frame to open.
struct OpenedModules : kavlo::modules::ModuleHost {
    QStringList keys;
    void openModule(const kavlo::modules::ModuleRequest& request) override { keys << request.id; }
};

TEST_F(InstitutionScreenTest, TheOwnersHomeShowsTheMonthsFiguresAndTheRecentExpenses) {
    putSmallInstitution([this](kavlo::books::StorageKey key, const std::string& text) { put(key, text); });
    InstitutionScreen* home = open("home");
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return home->body() && home->body()->findChild<DesktopKpiRow*>(); }));
    auto* dashboard = qobject_cast<InstDashboardScreen*>(home->body());
    ASSERT_NE(dashboard, nullptr);
    EXPECT_EQ(dashboard->findChild<ElidedLabel*>(QStringLiteral("topbarTitle"))->text(), "Clinique Atlas");
    QStringList labels, values;
    for (const DesktopKpiCard* card : dashboard->kpiRow()->cards()) {
        labels << card->kpi().label;
        values << card->kpi().value;
    }
    EXPECT_EQ(labels, (QStringList{"Monthly revenue", "Monthly expenses", "Net this month", "Alerts"}));
    // 1000 collected - 120.4 spent - 500 of salaries; the unpaid salary, the contract and the account.
    EXPECT_EQ(values, (QStringList{"1000 MRU", "120 MRU", "380 MRU", "3"}));
    // A blank title reads as its category, a category without a text as its word, none as "Other".
    EXPECT_EQ(dashboard->expenseRows(), (QList<QStringList>{{"2024-03-02", "Fuel", "120 MRU"},
                                                           {"2024-02-27", "salaries", "50 MRU"},
                                                           {"\u2014", "Other", "7 MRU"}}));

    // The expenses beside the quick actions on a wide tab, above them on a narrow one.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return dashboard->lowerSideBySide(); }));
    EXPECT_EQ(dashboard->quickActionsPanel()->width(), 300);
    home->resize(760, 800);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !dashboard->lowerSideBySide(); }));
    EXPECT_GT(dashboard->quickActionsPanel()->width(), 600);
    home->resize(host.size());

    // A change of a list in another tab moves the figures: the expense paid back to 0.
    // (Told as a tab tells it, without the save that follows in the program.)
    home->state()->expenses().rows[0]["amount"] = 0;
    emit home->state()->changed();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return dashboard->kpiRow()->cards().value(1)->kpi().value == "0 MRU"; }));
    EXPECT_EQ(dashboard->kpiRow()->cards().value(2)->kpi().value, "500 MRU");
}

// The owner's home in both directions: the recent expenses take the room left beside the 300 px of
// quick actions, which stand at the end side (right in English, left in Arabic) and under the expenses
// on a narrow tab. With KAVLO_SCREEN_SHOTS set the home is pictured in each language.
TEST(InstDashboardLook, TheLowerAreaStandsAtTheEndSideInEitherDirectionAndStacksWhenNarrow) {
    InstDashboardFigures figures;
    figures.monthRevenue = 1000;
    figures.monthExpenses = 120.4;
    figures.net = 380;
    figures.alerts = 3;
    figures.recent = {{QStringLiteral("2024-03-02"), QStringLiteral("Fuel"), QStringLiteral("transport"), 120.4},
                      {QStringLiteral("2024-02-27"), QStringLiteral("  "), QStringLiteral("rent"), 50}};
    const QString shots = qEnvironmentVariable("KAVLO_SCREEN_SHOTS");
    for (const char* lang : {"en", "ar"}) {
        const std::unique_ptr<QWidget> window = kavlo_test::shownKitWindow(QString::fromLatin1(lang), QSize(1100, 800));
        InstDashboardInputs in;
        in.language = QString::fromLatin1(lang);
        in.currency = QStringLiteral("MRU");
        in.name = QStringLiteral("Clinique Atlas");
        in.isOwner = true;
        in.figures = figures;
        auto* home = new InstDashboardScreen(in, QDateTime(QDate(2024, 3, 5), QTime(14, 7)), window.get());
        home->resize(window->size());
        home->show();
        kavlo_test::settle();
        ASSERT_TRUE(home->lowerSideBySide()) << lang;
        QWidget* expenses = home->expensesPanel();
        QWidget* quick = home->quickActionsPanel();
        EXPECT_EQ(quick->width(), 300) << lang;
        const int expensesX = expenses->mapTo(home, QPoint()).x();
        const int quickX = quick->mapTo(home, QPoint()).x();
        if (QLatin1String(lang) == QLatin1String("ar")) EXPECT_LT(quickX, expensesX) << lang;
        else EXPECT_GT(quickX, expensesX) << lang;
        EXPECT_EQ(home->expenseRows().size(), 2) << lang;
        if (!shots.isEmpty()) home->grab().save(QDir(shots).filePath(QStringLiteral("inst-dashboard-%1.png").arg(QLatin1String(lang))));

        home->resize(760, 800);
        kavlo_test::settle();
        EXPECT_FALSE(home->lowerSideBySide()) << lang;
        EXPECT_GT(quick->mapTo(home, QPoint()).y(), expenses->mapTo(home, QPoint()).y()) << lang;
        if (!shots.isEmpty())
            home->grab().save(QDir(shots).filePath(QStringLiteral("inst-dashboard-narrow-%1.png").arg(QLatin1String(lang))));
    }
    kavlo_test::resetKitSettings();
}

// The copy the workers get is taken a slice at a time (here one row a slice): whole when nothing
// changes, none when a tab changes the lists meanwhile.
TEST_F(InstitutionScreenTest, TheListsAreCopiedInSlicesAndAChangeMeanwhileGivesNone) {
    putSmallInstitution([this](kavlo::books::StorageKey key, const std::string& text) { put(key, text); });
    InstitutionScreen* home = open("home");
    ASSERT_NE(home, nullptr);
    InstitutionState* state = home->state();
    const auto whole = kavlo_test::await(copyListsInSlices(home, state, 0));
    ASSERT_TRUE(whole.has_value() && *whole);
    EXPECT_EQ((*whole)->employees, state->employees().rows.view());
    EXPECT_EQ((*whole)->expenses, state->expenses().rows.view());
    EXPECT_EQ((*whole)->contracts, state->contracts().rows.view());
    EXPECT_EQ((*whole)->banks, state->banks().rows.view());

    QCoro::Task<std::shared_ptr<const DashboardLists>> copying = copyListsInSlices(home, state, 0);
    state->expenses().rows[0]["amount"] = 1;
    emit state->changed();
    const auto changed = kavlo_test::await(std::move(copying));
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(*changed, nullptr);
}

// A home built again (its tab activated) over lists that did not change shows the figures the
// module worked out last at once; after a change it never shows those: only figures worked out from
// the changed lists (at once when another home of the module has worked them out already).
TEST_F(InstitutionScreenTest, AHomeBuiltAgainShowsTheLastFiguresAtOnceUntilTheListsChange) {
    putSmallInstitution([this](kavlo::books::StorageKey key, const std::string& text) { put(key, text); });
    InstitutionScreen* first = open("home");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        auto* shown = qobject_cast<InstDashboardScreen*>(first->body());
        return shown && shown->hasFigures();
    }));
    // Built as the tab builds it, with no turn of the event loop before it is looked at.
    const auto buildHome = [this]() -> InstitutionScreen* {
        const kavlo::modules::ModuleEntry* entry = context.modules.find(QStringLiteral("institution"), QStringLiteral("home"));
        const kavlo::modules::ModuleRootContext root{services, QStringLiteral("institution"),
                                                     kavlo::modules::ModuleRequest{QStringLiteral("home")}, &host, nullptr};
        auto* screen = qobject_cast<InstitutionScreen*>(entry->build(root));
        if (screen) screen->setParent(&host);
        return screen;
    };
    InstitutionScreen* again = buildHome();
    ASSERT_NE(again, nullptr);
    auto* kept = qobject_cast<InstDashboardScreen*>(again->body());
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(kept->hasFigures());
    EXPECT_EQ(kept->expenseRows().size(), 3);

    InstitutionState* state = first->state();
    state->expenses().rows.push_back(Json{{"date", "2024-03-04"}, {"amount", 30}, {"title", "Water"}});
    state->refresh();  // as a screen tells its change: saved, and the screens told
    InstitutionScreen* changed = buildHome();
    ASSERT_NE(changed, nullptr);
    auto* fresh = qobject_cast<InstDashboardScreen*>(changed->body());
    ASSERT_NE(fresh, nullptr);
    const QStringList water{"2024-03-04", "Water", "30 MRU"};
    EXPECT_TRUE(!fresh->hasFigures() || fresh->expenseRows().first() == water);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return fresh->hasFigures(); }));
    EXPECT_EQ(fresh->expenseRows().first(), water);
    EXPECT_EQ(fresh->expenseRows().size(), 4);
}

TEST_F(InstitutionScreenTest, TheHomesQuickActionsFollowTheRoleAndOpenTheirKeys) {
    putSmallInstitution([this](kavlo::books::StorageKey key, const std::string& text) { put(key, text); });
    struct Case {
        const char* what;
        bool supervisor;
        const char* type;
        QStringList keys;
    };
    const Case cases[] = {
        {"owner, both", false, "both",
         {"inst_inventory", "inst_quotes", "inst_invoices", "employees", "contracts", "expenses", "banks", "monthly_report"}},
        {"owner, services", false, "services", {"inst_quotes", "inst_invoices", "employees", "contracts", "expenses", "banks", "monthly_report"}},
        {"supervisor, both", true, "both", {"inst_inventory", "inst_quotes", "inst_invoices", "expenses"}},
        {"supervisor, commercial", true, "commercial", {"inst_inventory", "inst_invoices", "expenses"}},
    };
    for (const Case& c : cases) {
        if (c.supervisor) context.appState->setSupervisorSession(QStringLiteral("Nadia"), QStringLiteral("s1"), true);
        else context.appState->setOwnerSession();
        context.appState->setInstitutionType(QString::fromLatin1(c.type));
        OpenedModules frame;
        const kavlo::modules::ModuleEntry* entry = context.modules.find(QStringLiteral("institution"), QStringLiteral("home"));
        const kavlo::modules::ModuleRootContext root{services, QStringLiteral("institution"),
                                                     kavlo::modules::ModuleRequest{QStringLiteral("home")}, &host, &frame};
        std::unique_ptr<QWidget> tab(entry->build(root));
        auto* screen = qobject_cast<InstitutionScreen*>(tab.get());
        ASSERT_NE(screen, nullptr) << c.what;
        screen->setParent(&host);
        screen->resize(host.size());
        screen->show();
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return !screen->state()->loading(); })) << c.what;
        auto* dashboard = qobject_cast<InstDashboardScreen*>(screen->body());
        ASSERT_NE(dashboard, nullptr) << c.what;
        QStringList shown;
        for (const DesktopActionButton* button : dashboard->quickActionsPanel()->findChildren<DesktopActionButton*>())
            shown << button->objectName().mid(QStringLiteral("quick_").size());
        EXPECT_EQ(shown, c.keys) << c.what;
        // Only the owner sees the figures and the recent expenses.
        EXPECT_EQ(dashboard->expensesPanel() != nullptr, !c.supervisor) << c.what;
        if (c.supervisor) {
            kavlo_test::settle();
            EXPECT_EQ(dashboard->findChild<DesktopKpiRow*>(), nullptr) << c.what;
        }
        // A tap opens its key in the frame, as the sidebar does.
        auto* expenses = dashboard->findChild<DesktopActionButton*>(QStringLiteral("quick_expenses"));
        ASSERT_NE(expenses, nullptr) << c.what;
        QTest::mouseClick(expenses, Qt::LeftButton);
        EXPECT_EQ(frame.keys, QStringList{"expenses"}) << c.what;
        QThreadPool* pool = offthread::workPool();
        while (pool->activeThreadCount() > 0) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        QCoreApplication::processEvents();
    }
}

TEST_F(InstitutionScreenTest, TheReportShowsTheOwnerTheMonthAndMasksItForOthers) {
    putSmallInstitution([this](kavlo::books::StorageKey key, const std::string& text) { put(key, text); });
    // An invoice of 100 with 60 received, whose product (deleted since) was bought at 20.
    put(keys::instProducts, R"([{"id":"p1","name":"Gauze","buyPrice":20,"status":"deleted"}])");
    put(keys::instDocuments, R"([{"id":"d1","docType":"invoice","status":"issued","issueDate":"2024-03-03",
        "lines":[{"kind":"product","productId":"p1","qty":2,"unitPrice":20},{"kind":"service","description":"care","qty":1,"unitPrice":60}],
        "payments":[{"id":"x1","amount":60,"paidDate":"2024-03-03"}]}])");
    context.appState->setOwnerSession();
    InstitutionScreen* tab = open("monthly_report");
    ASSERT_NE(tab, nullptr);
    InstReportsScreen* report = tab->body() ? tab->body()->findChild<InstReportsScreen*>() : nullptr;
    if (!report) report = qobject_cast<InstReportsScreen*>(tab->body());
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return report->storeRead() && !report->working() && report->figures(); }));
    struct Shown {
        const char* key;
        const char* value;
    };
    for (const Shown& s : {Shown{"kpi_revenue", "1060 MRU"}, Shown{"kpi_sales", "60 MRU"}, Shown{"kpi_cogs", "24 MRU"},
                           Shown{"payroll_this_month", "500 MRU"}, Shown{"kpi_expenses_month", "120 MRU"},
                           Shown{"kpi_net_profit", "416 MRU"}})
        EXPECT_EQ(report->cardValue(s.key), QString::fromLatin1(s.value)) << s.key;
    EXPECT_EQ(report->topRows(), (QList<QStringList>{{"Fuel", "transport", "120 MRU"}}));

    // Next on the current month stays; previous shows February, with the year's payroll in year mode.
    report->shift(1);
    EXPECT_EQ(report->period().label(), "2024-03");
    report->shift(-1);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !report->working() && report->cardValue("kpi_expenses_month") == "50 MRU"; }));
    report->chooseKind(ReportPeriodKind::year);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !report->working() && report->cardValue("payroll_this_month") == "6000 MRU"; }));
    EXPECT_EQ(report->period().label(), "2024");
    delete tab;

    // A supervisor reads no amount, the largest expenses' neither.
    context.appState->setSupervisorSession(QStringLiteral("Nadia"), QStringLiteral("s1"), true);
    tab = open("monthly_report");
    ASSERT_NE(tab, nullptr);
    report = qobject_cast<InstReportsScreen*>(tab->body());
    if (!report) report = tab->body()->findChild<InstReportsScreen*>();
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return report->storeRead() && !report->working() && report->figures(); }));
    for (const char* key : {"kpi_revenue", "kpi_sales", "kpi_net_profit", "deposit", "withdraw"})
        EXPECT_EQ(report->cardValue(key), hiddenFigure()) << key;
    ASSERT_EQ(report->topRows().size(), 1);
    EXPECT_EQ(report->topRows()[0].value(2), hiddenFigure());
}

TEST_F(InstitutionScreenTest, WhoMayOpenAModuleIsAskedOfTheRoleTable) {
    struct Case {
        const char* what;
        bool supervisor;
        bool granted;
        const char* type;
    };
    // The profile editor needs no grant and no institution flag: open to the owner and every supervisor.
    const Case cases[] = {
        {"owner", false, false, "both"},
        {"supervisor", true, false, "both"},
        {"supervisor, services only", true, false, "services"},
    };
    for (const Case& c : cases) {
        if (c.supervisor) context.appState->setSupervisorSession(QStringLiteral("Nadia"), QStringLiteral("s1"), c.granted);
        else context.appState->setOwnerSession();
        context.appState->setInstitutionType(QString::fromLatin1(c.type));
        InstitutionScreen* screen = open("invoice_settings");
        ASSERT_NE(screen, nullptr) << c.what;
        EXPECT_NE(editorIn(screen), nullptr) << c.what;
        delete screen;
    }
    // A key the role table closes to the viewer shows the restricted panel, never the screen.
    context.appState->setSupervisorSession(QStringLiteral("Nadia"), QStringLiteral("s1"), false);
    const kavlo::modules::ModuleRootContext root{services, QStringLiteral("institution"),
                                                 kavlo::modules::ModuleRequest{QStringLiteral("banks")}, &host, nullptr};
    InstitutionScreenInputs in;
    in.state = institutionStateFor(root);
    in.services = &services;
    in.section = QStringLiteral("institution");
    in.request = root.request;
    in.tabContext = &host;
    bool built = false;
    in.body = [&built](InstitutionScreen&) {
        built = true;
        return new QWidget;
    };
    auto* banks = new InstitutionScreen(in, &host);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !in.state->loading(); }));
    EXPECT_EQ(banks->body()->objectName(), QStringLiteral("restrictedSection"));
    EXPECT_FALSE(built);
    context.appState->setSupervisorSession(QStringLiteral("Nadia"), QStringLiteral("s1"), true);
    EXPECT_NE(banks->moduleScreen()->objectName(), QStringLiteral("restrictedSection"));
    EXPECT_TRUE(built);
}

// Whether the tab's body is, or holds, a screen of the type.
template <typename Screen>
std::function<bool(QWidget*)> has() {
    return [](QWidget* body) { return body && (qobject_cast<Screen*>(body) || body->findChild<Screen*>()); };
}

// Every key of the module with a screen opens that screen for the owner, never the placeholder; the
// documents lists come with their editor (the create button shows only when one is wired).
TEST_F(InstitutionScreenTest, EachModuleKeyOpensItsScreenForTheOwner) {
    context.appState->setOwnerSession();
    context.appState->setInstitutionType(QStringLiteral("both"));

    const std::vector<std::pair<const char*, std::function<bool(QWidget*)>>> cases{
        {"inst_quotes", has<InstDocumentsList>()},
        {"inst_invoices", has<InstDocumentsList>()},
        {"inst_inventory", has<InstInventoryScreen>()},
        {"contracts", has<ContractsScreen>()},
        {"employees", has<InstEmployeesScreen>()},
        {"expenses", has<InstExpensesScreen>()},
        {"assets", has<InstAssetsScreen>()},
        {"banks", has<InstBanksScreen>()},
        {"private_accounts", has<PrivateAccountsScreen>()},
        {"inst_doc_stamp", has<InstStampScreen>()},
        {"monthly_report", has<InstReportsScreen>()},
    };
    for (const auto& [id, shows] : cases) {
        InstitutionScreen* screen = open(id);
        ASSERT_NE(screen, nullptr) << id;
        EXPECT_TRUE(shows(screen->body())) << id;
        auto* list = qobject_cast<InstDocumentsList*>(screen->body());
        if (!list) list = screen->body()->findChild<InstDocumentsList*>();
        if (list) {
            QWidget* create = list->findChild<QWidget*>(QStringLiteral("instDocumentsCreate"));
            ASSERT_NE(create, nullptr) << id;
            EXPECT_TRUE(create->isVisibleTo(list)) << id << ": the editor is wired";
        }
        // The screen's first reads end before it goes (and before the books go with the test): the
        // report's three reads whole, the others' workers.
        auto* report = qobject_cast<InstReportsScreen*>(screen->body());
        if (!report) report = screen->body()->findChild<InstReportsScreen*>();
        if (report) EXPECT_TRUE(kavlo_test::waitUntil([&] { return report->storeRead(); })) << id;
        QThreadPool* pool = offthread::workPool();
        while (pool->activeThreadCount() > 0 || QThreadPool::globalInstance()->activeThreadCount() > 0) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        QCoreApplication::processEvents();
        delete screen;
    }
}

TEST_F(InstitutionScreenTest, TheProfileEditorSavesIntoTheBooksAndTheHomeFollows) {
    put(keys::orgInfo, R"({"name":"Old","nextSerial":"5"})");
    InstitutionScreen* home = open("home");
    InstitutionScreen* settings = open("invoice_settings");
    ASSERT_TRUE(home && settings);
    OrgProfileEditor* editor = editorIn(settings);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->field(QStringLiteral("name"))->text(), "Old");
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("orgNextSerial"))->text(), "Next serial: 5");
    editor->field(QStringLiteral("name"))->setText(QStringLiteral(" New name "));
    put(keys::orgInfo, R"({"name":"Old","nextSerial":"6"})");  // a document took serial 5 meanwhile
    ASSERT_TRUE(editor->save());
    const Json stored = *json::parse(*context.store.of(keys::orgInfo).getString(keys::orgInfo.name()));
    EXPECT_EQ(stored["name"], "New name");
    EXPECT_EQ(stored["nextSerial"], "6");
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("orgNextSerial"))->text(), "Next serial: 6");
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        auto* title = home->body()->findChild<ElidedLabel*>(QStringLiteral("topbarTitle"));
        return title && title->text() == QLatin1String("New name");
    }));
}

// The tax tile's rate is kept as typed (digits and one decimal mark, no sign), the legal note is
// three lines kept with its line breaks, and the tile's payment numbers are the institution's own.
TEST_F(InstitutionScreenTest, TheProfileEditorsTaxTileAndLegalNote) {
    put(keys::orgInfo, R"({"name":"Clinic","taxEnabled":"1","defaultTaxRate":"16","legalNote":"Line one\nLine two"})");
    put(keys::instPaymentNumbers, R"({"bankily":"22334455"})");
    put(keys::paymentNumbers, R"({"bankily":"99999999"})");
    InstitutionScreen* settings = open("invoice_settings");
    OrgProfileEditor* editor = editorIn(settings);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->legalNote()->toPlainText(), "Line one\nLine two");
    const QFontMetrics metrics(editor->legalNote()->font());
    EXPECT_GE(editor->legalNote()->height(), 3 * metrics.lineSpacing());
    EXPECT_LT(editor->legalNote()->height(), 5 * metrics.lineSpacing());

    QLineEdit* rate = editor->field(QStringLiteral("defaultTaxRate"))->lineEdit();
    struct Typed {
        const char* text;
        bool kept;
    };
    for (const Typed& t : {Typed{"19,5", true}, Typed{"7.25", true}, Typed{"-5", false}, Typed{"abc", false}, Typed{"1.2.3", false}}) {
        rate->clear();
        QTest::keyClicks(rate, QString::fromLatin1(t.text));
        EXPECT_EQ(rate->text() == QLatin1String(t.text), t.kept) << t.text << " gave " << rate->text().toStdString();
    }
    rate->setText(QStringLiteral("19,5"));
    editor->legalNote()->setPlainText(QStringLiteral("  Registered in Nouakchott\nCapital 1,000,000\nVAT included  "));
    ASSERT_TRUE(editor->save());
    const Json stored = *json::parse(*context.store.of(keys::orgInfo).getString(keys::orgInfo.name()));
    EXPECT_EQ(stored["defaultTaxRate"], "19,5");
    EXPECT_EQ(stored["legalNote"], "Registered in Nouakchott\nCapital 1,000,000\nVAT included");

    auto* numbers = editor->findChild<KavloButton*>(QStringLiteral("orgPaymentNumbers"));
    ASSERT_NE(numbers, nullptr);
    QTest::mouseClick(numbers, Qt::LeftButton);
    kavlo::documents::PaymentNumbersEditor* sheet = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* found = qobject_cast<kavlo::documents::PaymentNumbersEditor*>(w)) sheet = found;
        return sheet != nullptr;
    }));
    EXPECT_EQ(sheet->walletNumber(0)->text(), "22334455");
}

TEST_F(InstitutionScreenTest, AFailedSaveOfTheListsIsToldWithARetry) {
    InstitutionScreen* home = open("home");
    ASSERT_NE(home, nullptr);
    InstitutionState& state = *home->state();
    kavlo_test::refuseWritesOf(context.store.of(keys::assets), "assets");
    state.assets().rows.push_back(Json{{"id", "a1"}, {"name", "Van"}});
    state.refresh();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return host.findChild<KavloSnackBar*>() != nullptr; }));
    EXPECT_TRUE(state.unsaved().contains(QStringLiteral("assets")));
    kavlo_test::acceptWrites(context.store.of(keys::assets));
    state.refresh();  // what the snack's retry does
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return state.unsaved().isEmpty(); }));
    EXPECT_EQ((*json::parse(*context.store.of(keys::assets).getString(keys::assets.name())))[0]["name"], "Van");
}

// A file picked as the logo or the stamp that is no image is said in the user's language; the image
// the profile holds stays, and nothing is copied.
TEST_F(InstitutionScreenTest, AFilePickedAsLogoOrStampThatIsNoImageIsSaid) {
    put(keys::orgInfo, R"({"name":"Clinic"})");
    const QString text = tempDir.filePath(QStringLiteral("notes.png"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plain words, no picture");
    }
    for (const char* member : {"logo", "stamp"}) {
        context.appState->setLanguage(QStringLiteral("fr"));
        InstitutionScreen* settings = open("invoice_settings");
        ASSERT_NE(settings, nullptr);
        OrgProfileEditor* editor = editorIn(settings);
        ASSERT_NE(editor, nullptr);
        fileDialogs().answers = {text};
        auto* upload = editor->findChild<KavloButton*>(QStringLiteral("orgImageButton_") + QString::fromLatin1(member));
        ASSERT_NE(upload, nullptr) << member;
        upload->press();
        KavloSnackBar* bar = nullptr;
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return (bar = currentAppSnack(&host)) != nullptr; })) << member << " asked " << fileDialogs().asked.size();
        EXPECT_EQ(bar->snack().text, KavloLocalizations::t(QStringLiteral("fr"), "doc_stamp_not_image")) << member;
        const Json stored = *json::parse(*context.store.of(keys::orgInfo).getString(keys::orgInfo.name()));
        EXPECT_FALSE(stored.contains(member)) << member;
        EXPECT_TRUE(QDir(context.platform.folders->documents()).entryList({QStringLiteral("org_*")}).isEmpty()) << member;
        bar->dismiss();
        delete settings;
    }
}

}  // namespace
