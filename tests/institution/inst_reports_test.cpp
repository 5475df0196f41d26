// The period report's figures: the period test and its moves, the sales collected with the cost of
// the goods by the paid share, the payroll of a year, the cash flow with transfers on both sides, the
// net, and the largest expenses of the period.

#include "institution/core/inst_reports.h"

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;

// The text must be valid JSON, because the parse result is dereferenced without a check.
Json reportJson(const char* text) { return *json::parse(std::string(text)); }

// Keeps the order of the texts, which matters further down: expenses of equal amount are expected
// back in list order.
std::vector<Json> reportRows(std::initializer_list<const char*> texts) {
    std::vector<Json> out;
    for (const char* t : texts) out.push_back(reportJson(t));
    return out;
}

// The anchor is a day in the middle of the month. Being const, it is copied by the tests that need
// the year, which then change the kind of the copy.
const ReportPeriod march2025{ReportPeriodKind::month, QDate(2025, 3, 20)};

// Checks one set of texts against the month and the year at once. Text that is not a date in the
// expected form belongs to no period instead of raising an error.
TEST(InstReportsTest, ThePeriodHoldsItsMonthOrItsYear) {
    struct Case {
        const char* date;
        bool inMonth;
        bool inYear;
    };
    // The rows sit on the edges: the first day, the last second of the last day, the day before
    // the month begins, and the same month a year earlier, which shows that the month test
    // compares the year too.
    const Case cases[] = {
        {"2025-03-01", true, true},
        {"2025-03-31T23:59:59", true, true},
        {"2025-02-28", false, true},
        {"2025-12-31", false, true},
        {"2024-03-10", false, false},
        {"10/03/2025", false, false},
        {"", false, false},
    };
    ReportPeriod year = march2025;
    year.kind = ReportPeriodKind::year;
    for (const Case& c : cases) {
        EXPECT_EQ(march2025.containsText(QString::fromLatin1(c.date)), c.inMonth) << c.date;
        EXPECT_EQ(year.containsText(QString::fromLatin1(c.date)), c.inYear) << c.date;
    }
    // A missing date is treated like an unreadable one and is outside the period.
    EXPECT_FALSE(march2025.contains(std::nullopt));
    EXPECT_EQ(march2025.label(), "2025-03");
    EXPECT_EQ(year.label(), "2025");
}

// The current day is passed in as an argument, so the upper limit does not depend on the day the
// test runs.
TEST(InstReportsTest, MovesStopAtThePeriodOfTodayAndGoBackWithoutLimit) {
    const QDate today(2025, 3, 20);
    const ReportPeriod month{ReportPeriodKind::month, QDate(2025, 3, 20)};
    const ReportPeriod year{ReportPeriodKind::year, QDate(2025, 3, 20)};
    struct Case {
        const char* what;
        ReportPeriod from;
        int step;
        ReportPeriod to;
    };
    // A month moved by one step is expected at its first day, so 31 January 2025 goes back to 1
    // December 2024 without a day overflow. For a year the limit looks at the year alone: from
    // July 2024 the next step gives July 2025, although that month is later than the current
    // March.
    const Case cases[] = {
        {"next on the current month", month, 1, month},
        {"next on the current year", year, 1, year},
        {"previous month", month, -1, {ReportPeriodKind::month, QDate(2025, 2, 1)}},
        {"previous month across a year", {ReportPeriodKind::month, QDate(2025, 1, 31)}, -1, {ReportPeriodKind::month, QDate(2024, 12, 1)}},
        {"next month across a year", {ReportPeriodKind::month, QDate(2024, 12, 31)}, 1, {ReportPeriodKind::month, QDate(2025, 1, 1)}},
        {"previous year keeps the month", year, -1, {ReportPeriodKind::year, QDate(2024, 3, 1)}},
        {"next year up to this one", {ReportPeriodKind::year, QDate(2024, 7, 9)}, 1, {ReportPeriodKind::year, QDate(2025, 7, 1)}},
        {"far back", {ReportPeriodKind::month, QDate(2001, 1, 5)}, -1, {ReportPeriodKind::month, QDate(2000, 12, 1)}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.from.shifted(c.step, today), c.to) << c.what;
}

// An invoice of total 100 (a product line of 2 bought at 20 each and a service line), with the
// payments received given.
InstDocument invoice(std::vector<double> paid, const QString& status = QStringLiteral("issued"),
                     const QString& type = QStringLiteral("invoice"), const QString& issued = QStringLiteral("2025-03-05")) {
    // The total is 2 x 20 + 60 = 100, so an amount paid reads directly as a percentage of the
    // invoice.
    InstDocument d;
    d.id = QStringLiteral("d1");
    d.docType = type;
    d.status = status;
    d.issueDate = issued;
    InstDocLine product;
    product.kind = QStringLiteral("product");
    product.productId = QStringLiteral("p1");
    product.qty = 2;
    product.unitPrice = 20;
    // The service has no product id, so it adds 60 to the total and nothing to the cost of the
    // goods.
    InstDocLine service;
    service.qty = 1;
    service.unitPrice = 60;
    d.lines = {product, service};
    for (double amount : paid) {
        InstPayment p;
        p.amount = amount;
        p.paidDate = QStringLiteral("2025-03-06");
        d.payments.push_back(p);
    }
    InstPayment planned;  // due, not received
    // It has no paid date. The amount is far above the others, so counting it by mistake would
    // upset every expected figure.
    planned.amount = 1000;
    d.payments.push_back(planned);
    return d;
}

// The issue date decides whether an invoice belongs to the period. The invoice issued in April
// counts nothing in March although its payment is dated 6 March.
TEST(InstReportsTest, SalesCountWhatWasReceivedAndTheCostFollowsThePaidShare) {
    const QHash<QString, double> prices{{QStringLiteral("p1"), 20}};
    // The filter receives an optional date, and an invoice without one is left out.
    const auto inMarch = [](const std::optional<QString>& date) { return date && march2025.containsText(*date); };
    struct Case {
        const char* what;
        InstDocument doc;
        double sales;
        double cogs;
    };
    // The cost is the product quantity times its buy price, times the share paid. With 60 of 100
    // paid it is 2 x 20 x 0.6 = 24. With 150 paid the sales keep the full 150, but the share is
    // held at 1 and the cost at 40.
    const Case cases[] = {
        {"paid 60 of 100", invoice({40, 20}), 60, 24},
        {"overpaid: the share stops at 1", invoice({150}), 150, 40},
        {"nothing received", invoice({}), 0, 0},
        {"cancelled", invoice({60}, QStringLiteral("cancelled")), 0, 0},
        {"trashed", invoice({60}, QStringLiteral("trashed")), 0, 0},
        {"a quote", invoice({60}, QStringLiteral("issued"), QStringLiteral("quote")), 0, 0},
        {"issued in another month", invoice({60}, QStringLiteral("issued"), QStringLiteral("invoice"), QStringLiteral("2025-04-01")), 0, 0},
    };
    for (const Case& c : cases) {
        const InstSalesSummary s = InstSalesSummary::of({c.doc}, prices, inMarch);
        EXPECT_DOUBLE_EQ(s.sales, c.sales) << c.what;
        EXPECT_DOUBLE_EQ(s.cogs, c.cogs) << c.what;
    }
    // A product with no stored buy price costs nothing; a total of 0 gives a share of 0.
    EXPECT_DOUBLE_EQ(InstSalesSummary::of({invoice({60})}, {}, inMarch).cogs, 0);
    // Setting the prices to 0 after building leaves a payment of 10 on a total of 0. The 10 still
    // counts as sales, and the share must not come from a division by zero.
    InstDocument free = invoice({10});
    for (InstDocLine& line : free.lines) line.unitPrice = 0;
    const InstSalesSummary freeSummary = InstSalesSummary::of({free}, prices, inMarch);
    EXPECT_DOUBLE_EQ(freeSummary.sales, 10);
    EXPECT_DOUBLE_EQ(freeSummary.cogs, 0);
}

// One set of data serves the month, the year, the state before the store is read, and the reusable
// index, so each figure can be compared between periods.
TEST(InstReportsTest, TheFiguresOfAMonthAndOfAYear) {
    DashboardLists lists;
    lists.employees = reportRows({R"({"salary":500,"paid":true})"});
    // March adds up to 30 + 300 + 300 + 10 + 20 + 5 = 665, and the year adds the 900 of January
    // for 1565. The 5000 with an unreadable date enters neither.
    lists.expenses = reportRows({
        R"({"date":"2025-03-02","amount":30,"title":"Fuel","category":"transport"})",
        R"({"date":"2025-03-09","amount":300,"title":"Rent"})",
        R"({"date":"2025-01-10","amount":900,"title":"Insurance"})",
        R"({"date":"bad","amount":5000})",
        R"({"date":"2025-03-12","amount":300,"title":"Power"})",
        R"({"date":"2025-03-13","amount":10})",
        R"({"date":"2025-03-14","amount":20})",
        R"({"date":"2025-03-15","amount":5})",
    });
    lists.contracts = reportRows({R"({"invoices":[{"paid":true,"date":"2025-03-03","amount":1000},
                                             {"paid":false,"date":"2025-03-04","amount":700},
                                             {"paid":true,"date":"2025-02-03","amount":200}]})"});
    // A transfer of 100 between the two accounts counts on both sides.
    lists.banks = reportRows({R"({"transactions":[{"type":"deposit","date":"2025-03-01","amount":50},
                                            {"type":"transfer_out","date":"2025-03-02","amount":100},
                                            {"type":"withdraw","date":"2024-03-02","amount":999}]})",
                        R"({"transactions":[{"type":"transfer_in","date":"2025-03-02","amount":100},
                                            {"type":"fee","date":"2025-03-02","amount":7}]})"});
    // The invoice brings 60 of sales and 24 of cost, as in the test above. Of the two deal
    // expenses, 45 falls in March 2025 and 55 in the year before.
    ReportStore store;
    store.invoices = {invoice({60})};
    store.buyPrices = {{QStringLiteral("p1"), 20}};
    store.dealExpenses = {ContractExpense{QStringLiteral("x1"), QStringLiteral("c1"), QStringLiteral("truck"), 45,
                                          QDateTime(QDate(2025, 3, 8), QTime(9, 0))},
                          ContractExpense{QStringLiteral("x2"), QStringLiteral("c1"), QStringLiteral("crane"), 55,
                                          QDateTime(QDate(2024, 3, 8), QTime(9, 0))}};

    const ReportFigures month = reportFigures(lists, &store, march2025);
    // The unpaid 700 is left out, and the 200 paid in February appears only in the figure of the
    // year.
    EXPECT_DOUBLE_EQ(month.contractRevenue, 1000);
    EXPECT_DOUBLE_EQ(month.sales, 60);
    EXPECT_DOUBLE_EQ(month.cogs, 24);
    EXPECT_DOUBLE_EQ(month.revenue, 1060);
    EXPECT_DOUBLE_EQ(month.expenses, 665);
    EXPECT_DOUBLE_EQ(month.dealExpenses, 45);
    EXPECT_DOUBLE_EQ(month.payroll, 500);
    // The result is -174: a loss stays negative and is not raised to 0.
    EXPECT_DOUBLE_EQ(month.net, 1060 - 665 - 500 - 45 - 24);
    // In: the deposit of 50 and the transfer of 100. Out: the other side of that transfer, while
    // the fee of 7 is not counted.
    EXPECT_DOUBLE_EQ(month.cashIn, 150);
    EXPECT_DOUBLE_EQ(month.cashOut, 100);
    // The five largest of the month, equal amounts in list order; no title reads empty, no
    // category "other".
    ASSERT_EQ(month.top.size(), 5u);
    // March has six expenses, so the smallest, 5, drops off the list. Rent stands before Power
    // because it comes first in the data.
    EXPECT_EQ(month.top[0], (ReportExpense{QStringLiteral("Rent"), QStringLiteral("other"), 300}));
    EXPECT_EQ(month.top[1], (ReportExpense{QStringLiteral("Power"), QStringLiteral("other"), 300}));
    EXPECT_EQ(month.top[2], (ReportExpense{QStringLiteral("Fuel"), QStringLiteral("transport"), 30}));
    EXPECT_EQ(month.top[4], (ReportExpense{QString(), QStringLiteral("other"), 10}));

    ReportPeriod year = march2025;
    year.kind = ReportPeriodKind::year;
    const ReportFigures y = reportFigures(lists, &store, year);
    EXPECT_DOUBLE_EQ(y.payroll, 6000);  // twelve salaries whatever was paid
    EXPECT_DOUBLE_EQ(y.contractRevenue, 1200);
    EXPECT_DOUBLE_EQ(y.expenses, 1565);
    // The ranking is made again for each period: the 900 of January leads the year but is absent
    // from March.
    EXPECT_EQ(y.top[0].title, "Insurance");

    // Before the stored data is read, the sales, their cost and the deal expenses count nothing.
    const ReportFigures early = reportFigures(lists, nullptr, march2025);
    EXPECT_DOUBLE_EQ(early.sales, 0);
    EXPECT_DOUBLE_EQ(early.cogs, 0);
    EXPECT_DOUBLE_EQ(early.dealExpenses, 0);
    // A null store is accepted. The net is then -165, from the contract, the expenses and the
    // payroll alone.
    EXPECT_DOUBLE_EQ(early.net, 1000 - 665 - 500);

    // A month with no expense has no top expenses.
    EXPECT_TRUE(reportFigures(lists, &store, ReportPeriod{ReportPeriodKind::month, QDate(2024, 6, 1)}).top.empty());

    // The dates read once into an index serve any period after: January, the year before.
    const ReportIndex index = reportIndex(lists, &store);
    // Any day can stand for the month, here its last one.
    const ReportFigures january = reportFigures(index, lists, ReportPeriod{ReportPeriodKind::month, QDate(2025, 1, 31)});
    EXPECT_DOUBLE_EQ(january.expenses, 900);
    EXPECT_DOUBLE_EQ(january.contractRevenue, 0);
    EXPECT_DOUBLE_EQ(january.sales, 0);
    ASSERT_EQ(january.top.size(), 1u);
    EXPECT_EQ(january.top[0].title, "Insurance");
    const ReportFigures before = reportFigures(index, lists, ReportPeriod{ReportPeriodKind::year, QDate(2024, 3, 1)});
    // The withdrawal of 999 from 2024 shows that withdrawals count as cash out, as outgoing
    // transfers do.
    EXPECT_DOUBLE_EQ(before.cashOut, 999);
    EXPECT_DOUBLE_EQ(before.cashIn, 0);
    EXPECT_DOUBLE_EQ(before.dealExpenses, 55);
    // The payroll has no history: a past year also gets twelve times the salary now in the list,
    // 12 x 500.
    EXPECT_DOUBLE_EQ(before.payroll, 6000);
}

}  // namespace
