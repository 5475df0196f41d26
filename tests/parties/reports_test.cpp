// The period reports: the periods (weekly across a clock change under Europe/Paris), the figures
// with returns and whole quantities, the role masks, the zero-cost banner and the repair with its
// undo over a real store.

#include "parties_fixture.h"

#include "parties/core/reports.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace kavlo::parties;
namespace keys = kavlo::books::keys;

namespace {

// Runs under the given zone and puts the process's zone back afterwards.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard() {
        if (had_) qputenv("TZ", old_);
        else qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

ReportFigures report(const std::vector<Json>& sales, const std::vector<Json>& expenses = {},
                     const std::vector<Json>& products = {}, const std::vector<Json>& returns = {},
                     const PeriodBounds& bounds = {}) {
    ReportLists lists{&sales, &expenses, &products, &returns};
    return computeReport(lists, bounds);
}

TEST(ReportPeriods, WeeklyStartsSixDaysOfSecondsBeforeMidnightAcrossTheClockChange) {
    ZoneGuard paris("Europe/Paris");
    // Tuesday 2 April 2024, summer time since Sunday 31 March.
    const QDateTime now(QDate(2024, 4, 2), QTime(15, 0));
    const PeriodBounds weekly = periodBounds(ReportPeriod::weekly, now, std::nullopt);
    EXPECT_EQ(weekly.start, QStringLiteral("2024-03-26T23:00:00.000000"));
    const std::vector<Json> sales = kavlo_test::rowsOf(R"([
        {"date":"2024-03-26T22:30:00","total":1},
        {"date":"2024-03-26T23:30:00","total":10},
        {"date":"2024-03-27","total":100},
        {"date":"2024-04-02T23:59:00","total":1000},
        {"date":"someday","total":10000}])");
    EXPECT_DOUBLE_EQ(report(sales, {}, {}, {}, weekly).totalSales, 1110);
    EXPECT_DOUBLE_EQ(report(sales).totalSales, 11111);  // "all" keeps the unreadable date too
    EXPECT_EQ(periodBounds(ReportPeriod::daily, now, std::nullopt).start, QStringLiteral("2024-04-02T00:00:00.000000"));
    EXPECT_EQ(periodBounds(ReportPeriod::monthly, now, std::nullopt).start, QStringLiteral("2024-04-01T00:00:00.000000"));
    EXPECT_EQ(periodBounds(ReportPeriod::yearly, now, std::nullopt).start, QStringLiteral("2024-01-01T00:00:00.000000"));
    const PeriodBounds one = periodBounds(ReportPeriod::custom, now, DayRange{QDate(2024, 3, 27), QDate(2024, 3, 27)});
    EXPECT_EQ(one.end, QStringLiteral("2024-03-28T00:00:00.000000"));
    EXPECT_DOUBLE_EQ(report(sales, {}, {}, {}, one).totalSales, 100);
    EXPECT_FALSE(periodBounds(ReportPeriod::custom, now, std::nullopt).filters());
    // In autumn the same rule starts an hour after midnight of the first day.
    EXPECT_EQ(periodBounds(ReportPeriod::weekly, QDateTime(QDate(2024, 10, 29), QTime(9, 0)), std::nullopt).start,
              QStringLiteral("2024-10-23T01:00:00.000000"));
}

TEST(ReportFiguresTest, DebtsLessReturnsNotPaidBackAndWholeQuantities) {
    const std::vector<Json> sales = kavlo_test::rowsOf(R"([
        {"id":"s1","date":"2024-03-01T10:00:00","total":100,"paymentStatus":"debt","items":[]},
        {"id":"s2","date":"2024-03-01T11:00:00","total":100,"paymentStatus":"partial","paidAmount":30,
         "items":[{"name":"Tea","qty":2.5,"price":10,"cost":4},{"name":"Bag","qty":1,"price":5,"tracked":false}]},
        {"id":"s3","date":"2024-03-01T12:00:00","total":50,"items":[{"name":"Rice","qty":1,"price":50}]},
        {"id":"s4","status":"trashed","date":"2024-03-01T12:00:00","total":999,"paymentStatus":"debt"}])");
    const std::vector<Json> products = kavlo_test::rowsOf(R"([{"name":"Rice","buyPrice":30,"sellPrice":55},{"name":"Old","status":"deleted"}])");
    const std::vector<Json> expenses = kavlo_test::rowsOf(R"([{"amount":40,"date":"2024-03-01"}])");
    // A return of 40 on s1, 10 of it paid back in cash; one on a trashed sale counts nowhere.
    const std::vector<Json> returns = kavlo_test::rowsOf(R"([
        {"id":"r1","invoiceId":"s1","date":"2024-03-02T10:00:00","total":40,"cashRefund":10,"items":[]},
        {"id":"r2","invoiceId":"s4","date":"2024-03-02T10:00:00","total":500,"cashRefund":0,"items":[]}])");
    const ReportFigures f = report(sales, expenses, products, returns);
    // Unpaid 100 + 70 = 170, less the 30 of the return not paid back.
    EXPECT_DOUBLE_EQ(f.debts, 140);
    EXPECT_DOUBLE_EQ(f.returns, 40);
    EXPECT_DOUBLE_EQ(f.totalSales, 250 - 40);
    EXPECT_DOUBLE_EQ(f.totalPaid, 250 - 40 - 140);
    // Tea 2 x (10 - 4) + Bag 5 (free line) + Rice (50 - 30) without "cost".
    EXPECT_DOUBLE_EQ(f.profits, 12 + 5 + 20);
    EXPECT_DOUBLE_EQ(f.netProfit, 37 - 40);
    EXPECT_EQ(f.freeLines, 1u);
    EXPECT_DOUBLE_EQ(f.freeAmount, 5);
    EXPECT_EQ(f.products, 1u);
    EXPECT_EQ(f.invoices, 3u);
    // The Rice line carries no cost: it is already costed at the buy price, not a zero-cost line.
    EXPECT_EQ(f.zeroLines, 0u);

    // The Part's own case: a return of 40 refunded 10 against a period debt of 100 leaves 70.
    const std::vector<Json> one{sales[0]};
    const ReportFigures alone = report(one, {}, products, {returns[0]});
    EXPECT_DOUBLE_EQ(alone.debts, 70);
    EXPECT_DOUBLE_EQ(alone.totalSales, 100 - 40);
    EXPECT_DOUBLE_EQ(alone.totalPaid, 100 - 40 - 70);

    // Debts never go below 0.
    const std::vector<Json> big = kavlo_test::rowsOf(R"([{"id":"r9","invoiceId":"s3","date":"2024-03-02","total":300,"cashRefund":0}])");
    EXPECT_DOUBLE_EQ(report(sales, {}, products, big).debts, 0);
}

TEST(ReportFiguresTest, ZeroCostBannerCountsStoredZeroCostsOnly) {
    const std::vector<Json> sales = kavlo_test::rowsOf(R"([{"date":"2024-03-01","total":0,"items":[
        {"name":"Rice","qty":3,"price":50,"cost":0},
        {"name":"Rice","qty":1,"price":50},
        {"name":"Free","qty":1,"price":5,"cost":0},
        {"name":"Rice","qty":1,"price":50,"cost":0,"tracked":false}]}])");
    const std::vector<Json> products = kavlo_test::rowsOf(R"([{"name":"Rice","buyPrice":12},{"name":"Free","buyPrice":0}])");
    const ReportFigures f = report(sales, {}, products);
    EXPECT_EQ(f.zeroLines, 1u);
    EXPECT_DOUBLE_EQ(f.zeroAmount, 36);
}

TEST(ReportFiguresTest, EmptyBooksAndTheRoleMasks) {
    const ReportFigures f = report({});
    EXPECT_DOUBLE_EQ(f.totalSales, 0);
    EXPECT_DOUBLE_EQ(f.netProfit, 0);
    EXPECT_EQ(f.invoices, 0u);
    struct Case {
        UserRole role;
        bool profits, expenses, banners;
    } cases[] = {{UserRole::owner, true, true, true},
                 {UserRole::supervisor, false, true, false},
                 {UserRole::employee, false, false, false}};
    for (const Case& c : cases) {
        const ReportMask m = reportMask(c.role);
        EXPECT_EQ(m.profits, c.profits);
        EXPECT_EQ(m.expenses, c.expenses);
        EXPECT_EQ(m.banners, c.banners);
    }
}

TEST(ReportFiguresTest, ViewComputesOncePerVersionAndPeriod) {
    const std::vector<Json> sales = kavlo_test::rowsOf(R"([{"date":"2024-03-01","total":5}])");
    ReportLists lists{&sales, nullptr, nullptr, nullptr};
    ReportView view;
    const PeriodBounds all;
    const PeriodBounds daily{QStringLiteral("2024-03-01T00:00:00.000000"), {}};
    EXPECT_DOUBLE_EQ(view.figures(lists, 1, all).totalSales, 5);
    view.figures(lists, 1, all);
    EXPECT_EQ(view.computations(), 1);
    view.figures(lists, 1, daily);
    view.figures(lists, 2, daily);
    EXPECT_EQ(view.computations(), 3);
}

class RepairTest : public kavlo_test::PartiesTest {};

// The repair saves the sales as every save of them does: a sale stored without a number (s3, as an
// older version left it) is numbered by the same write, and keeps its number through the undo.
TEST_F(RepairTest, RepairKeepsTheOldCostAndTheUndoPutsEveryLineBack) {
    const std::string text = R"([
        {"id":"s1","date":"2024-03-01","items":[{"name":"Rice","qty":1,"price":20},{"name":"Rice","qty":1,"price":20,"cost":0},
                                                 {"name":"Rice","qty":1,"price":20,"cost":0,"tracked":false},
                                                 {"name":"Free","qty":1,"price":5,"cost":0},{"name":"Rice","qty":1,"price":20,"cost":9}],
         "docNo":"SI-000002"},
        {"id":"s2","status":"trashed","date":"2020-01-01","items":[{"name":"Rice","qty":1,"price":20,"cost":0}],"docNo":"SI-000001"},
        {"id":"s3","date":"2024-03-01","items":[{"name":"Tea","qty":1,"price":20}]}])";
    std::vector<Json> numbered = kavlo_test::rowsOf(text);
    numbered[2]["docNo"] = "SI-000003";
    store(keys::sales, text);
    const std::vector<Json> products = kavlo_test::rowsOf(R"([{"name":"Rice","buyPrice":10},{"name":"Free","buyPrice":0},{"name":"Rice","buyPrice":12}])");
    EXPECT_EQ(zeroCostCount(current(keys::sales), products), 3u);
    const auto fixed = fixZeroCost(books, products);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(*fixed, 3u);
    const std::vector<Json> after = stored(keys::sales);
    EXPECT_EQ(json::dump(after[0]["items"][0]), R"({"name":"Rice","qty":1,"price":20,"costWas":null,"cost":12.0})");
    EXPECT_EQ(json::dump(after[0]["items"][1]), R"({"name":"Rice","qty":1,"price":20,"cost":12.0,"costWas":0})");
    EXPECT_FALSE(after[0]["items"][2].contains("costWas"));
    EXPECT_FALSE(after[0]["items"][3].contains("costWas"));
    EXPECT_EQ(after[1]["items"][0]["cost"], 12.0);
    EXPECT_EQ(after[2], numbered[2]);
    // A second run finds nothing.
    EXPECT_EQ(*fixZeroCost(books, products), 0u);
    const auto undone = undoZeroCost(books);
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone, 3u);
    EXPECT_EQ(stored(keys::sales), numbered);
}

}  // namespace
