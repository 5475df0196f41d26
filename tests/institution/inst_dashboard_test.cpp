// The dashboard's figures of the month over the module's lists: which instalments and expenses
// fall in the month, the payroll whatever was paid, the net, the alerts, and the recent expenses in
// the order of their date texts.

#include "institution/core/inst_dashboard.h"

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;

// 2025-03-15 10:00 local.
QDateTime dashboardNow() { return QDateTime(QDate(2025, 3, 15), QTime(10, 0)); }

Json dashJson(const char* text) { return *json::parse(std::string(text)); }

std::vector<Json> dashRows(std::initializer_list<const char*> texts) {
    std::vector<Json> out;
    for (const char* t : texts) out.push_back(dashJson(t));
    return out;
}

TEST(InstDashboardTest, MonthRevenueCountsPaidInstalmentsDatedInTheMonth) {
    struct Case {
        const char* what;
        const char* instalment;
        double revenue;
    };
    const Case cases[] = {
        {"paid this month", R"({"paid":true,"date":"2025-03-02","amount":400})", 400},
        {"paid this month, a date-time", R"({"paid":true,"date":"2025-03-31T23:30:00","amount":400})", 400},
        {"unpaid this month", R"({"paid":false,"date":"2025-03-02","amount":400})", 0},
        {"paid without a paid mark", R"({"date":"2025-03-02","amount":400})", 0},
        {"paid last month", R"({"paid":true,"date":"2025-02-28","amount":400})", 0},
        {"paid the same month a year before", R"({"paid":true,"date":"2024-03-02","amount":400})", 0},
        {"paid, day-first date", R"({"paid":true,"date":"02/03/2025","amount":400})", 0},
        {"paid, no amount", R"({"paid":true,"date":"2025-03-02"})", 0},
    };
    for (const Case& c : cases) {
        Json contract = dashJson(R"({"id":"c1"})");
        contract["invoices"] = Json::array({dashJson(c.instalment)});
        EXPECT_DOUBLE_EQ(monthRevenue({contract}, dashboardNow()), c.revenue) << c.what;
    }
    // A contract without instalments, or with a list of another kind, adds nothing.
    EXPECT_DOUBLE_EQ(monthRevenue(dashRows({R"({"id":"c2"})", R"({"invoices":"none"})"}), dashboardNow()), 0);
}

TEST(InstDashboardTest, MonthExpensesLeaveOutDatesThatAreNotIsoOrNotInTheMonth) {
    const std::vector<Json> expenses = dashRows({
        R"({"date":"2025-03-01","amount":100})",
        R"({"date":"2025-03-15T08:00:00","amount":20.5})",
        R"({"amount":1000})",
        R"({"date":"07/03/2025","amount":1000})",
        R"({"date":"2025-04-01","amount":1000})",
        R"({"date":"","amount":1000})",
    });
    EXPECT_DOUBLE_EQ(monthExpenses(expenses, dashboardNow()), 120.5);
}

TEST(InstDashboardTest, PayrollCountsEverySalaryAndTheNetTakesItOff) {
    DashboardLists lists;
    // The second employee was paid this month: the salary still counts.
    lists.employees = dashRows({R"({"salary":120})", R"({"salary":80,"paid":true,"salaryDate":"2025-03-01"})", R"({})"});
    lists.expenses = dashRows({R"({"date":"2025-03-10","amount":300})"});
    const InstDashboardFigures f = instDashboardFigures(lists, dashboardNow());
    EXPECT_DOUBLE_EQ(f.payroll, 200);
    EXPECT_DOUBLE_EQ(f.monthRevenue, 0);
    EXPECT_DOUBLE_EQ(f.net, -500);
}

TEST(InstDashboardTest, AlertsCountSalariesDueContractsEndingAndAccountsBelowZero) {
    const std::vector<Json> contracts = dashRows({R"({"endDate":"2025-03-16"})", R"({"endDate":"2025-06-30"})", R"({})"});
    const std::vector<Json> banks = dashRows({R"({"opening":-5})", R"({"opening":10,"transactions":[{"type":"withdraw","amount":10}]})"});
    struct Case {
        const char* what;
        const char* employee;
        int alerts;
    };
    const Case cases[] = {
        {"unpaid, due yesterday", R"({"paid":false,"salaryDate":"2025-03-14"})", 3},
        {"paid, due yesterday", R"({"paid":true,"salaryDate":"2025-03-14"})", 2},
        {"unpaid, due in an hour", R"({"salaryDate":"2025-03-15T11:00:00"})", 2},
        {"unpaid, due now", R"({"salaryDate":"2025-03-15T10:00:00"})", 3},
        {"unpaid, no date", R"({})", 2},
        {"unpaid, day-first date", R"({"salaryDate":"14/03/2025"})", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(alertCount(dashRows({c.employee}), contracts, banks, dashboardNow()), c.alerts) << c.what;
    // An expired contract counts as one that ends soon does.
    EXPECT_EQ(alertCount({}, dashRows({R"({"endDate":"2025-01-01"})"}), {}, dashboardNow()), 1);
}

// Figures worked out at a moment read the same, with the same lists, until the moment given: an
// alert may turn just after it (an unpaid salary coming due, a contract within its last days), or
// the day changes.
TEST(InstDashboardTest, FiguresHoldUntilTheFirstMomentAnAlertCouldTurn) {
    const QDateTime now = dashboardNow();
    const QDateTime midnight(QDate(2025, 3, 16), QTime(0, 0));
    struct Case {
        const char* what;
        const char* employee;
        const char* contract;
        QDateTime until;
        bool turns;  // the alerts just after `until` differ from those of now
    };
    const Case cases[] = {
        {"nothing coming", R"({"paid":false,"salaryDate":"2025-03-01"})", R"({"endDate":"2025-06-30"})", midnight, false},
        {"a salary due this afternoon", R"({"paid":false,"salaryDate":"2025-03-15T16:00:00"})", R"({})",
         QDateTime(QDate(2025, 3, 15), QTime(16, 0)), true},
        {"a paid salary this afternoon", R"({"paid":true,"salaryDate":"2025-03-15T16:00:00"})", R"({})", midnight, false},
        {"a salary due tomorrow", R"({"paid":false,"salaryDate":"2025-03-16T09:00:00"})", R"({})", midnight, false},
        {"a contract within its last days at noon", R"({})", R"({"endDate":"2025-03-23T12:00:00"})",
         QDateTime(QDate(2025, 3, 15), QTime(12, 0)), true},
        {"a contract expiring already", R"({})", R"({"endDate":"2025-03-18"})", midnight, false},
        {"dates that do not read", R"({"paid":false,"salaryDate":"15/03/2025"})", R"({"endDate":"23/03/2025"})", midnight, false},
    };
    for (const Case& c : cases) {
        DashboardLists lists;
        lists.employees = dashRows({c.employee});
        lists.contracts = dashRows({c.contract});
        const QDateTime until = figuresHoldUntil(lists, now);
        EXPECT_EQ(until, c.until) << c.what;
        EXPECT_EQ(instDashboardFigures(lists, now).holdsUntil, until) << c.what;
        const int alerts = alertCount(lists.employees, lists.contracts, lists.banks, now);
        EXPECT_EQ(alertCount(lists.employees, lists.contracts, lists.banks, until.addMSecs(-1)), alerts) << c.what;
        if (c.turns) EXPECT_NE(alertCount(lists.employees, lists.contracts, lists.banks, until.addMSecs(1)), alerts) << c.what;
    }
}

TEST(InstDashboardTest, RecentExpensesAreTheEightGreatestDateTextsGreatestFirst) {
    std::vector<Json> expenses;
    for (int day = 1; day <= 12; ++day) {
        Json e = Json::object();
        e["date"] = QStringLiteral("2025-02-%1").arg(day, 2, 10, QLatin1Char('0')).toStdString();
        e["amount"] = day;
        e["title"] = "day " + std::to_string(day);
        expenses.push_back(e);
    }
    // Undated and day-first texts sort by their text: "07/03/2025" below every "2025-..." date, the
    // undated one last of all.
    expenses.push_back(dashJson(R"({"date":"07/03/2025","amount":1,"category":"rent"})"));
    expenses.push_back(dashJson(R"({"amount":2})"));
    const std::vector<RecentExpense> recent = recentExpenses(expenses);
    ASSERT_EQ(recent.size(), 8u);
    QStringList titles;
    for (const RecentExpense& e : recent) titles << e.title;
    EXPECT_EQ(titles, (QStringList{"day 12", "day 11", "day 10", "day 9", "day 8", "day 7", "day 6", "day 5"}));
    EXPECT_EQ(recent[0], (RecentExpense{QStringLiteral("2025-02-12"), QStringLiteral("day 12"), QStringLiteral("other"), 12}));

    // With room for all, the day-first one shows "—" and the undated one comes last, reading "other".
    const std::vector<RecentExpense> all = recentExpenses(expenses, 100);
    ASSERT_EQ(all.size(), expenses.size());
    EXPECT_EQ(all[12], (RecentExpense{QStringLiteral("\u2014"), QString(), QStringLiteral("rent"), 1}));
    EXPECT_EQ(all[13], (RecentExpense{QStringLiteral("\u2014"), QString(), QStringLiteral("other"), 2}));
}

TEST(InstDashboardTest, EqualDateTextsKeepTheirOrderInTheList) {
    const std::vector<RecentExpense> recent =
        recentExpenses(dashRows({R"({"date":"2025-03-01","title":"a"})", R"({"date":"2025-03-01","title":"b"})",
                             R"({"date":"2025-03-02","title":"c"})", R"({"date":"2025-03-01","title":"d"})"}),
                       3);
    QStringList titles;
    for (const RecentExpense& e : recent) titles << e.title;
    EXPECT_EQ(titles, (QStringList{"c", "a", "b"}));
}

}  // namespace
