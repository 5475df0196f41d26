// Today's sales by the local day, the one rule of both shop dashboards: around midnight UTC a sale
// stored in UTC (or with an offset) counts for the day it was made in the machine's zone, one
// stored without a zone for the day written.

#include "books/day_sales.h"
#include "shop/ui/shop_dashboard.h"
#include "../services/store_fixture.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <ctime>

namespace {

using kavlo::books::localDayOf;
using kavlo::books::salesTotalOn;
using kavlo_test::rowsOf;

// The process's local zone for one test (a POSIX zone text: "XST-4" is four hours ahead of UTC).
class LocalZone {
public:
    explicit LocalZone(const char* zone) : before_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone() {
        if (had_) qputenv("TZ", before_);
        else qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray before_;
    bool had_;
};

}  // namespace

TEST(DaySalesTest, TodayIsTheLocalDayAroundMidnightUtc) {
    struct Case {
        const char* zone;
        const char* date;
        QDate day;  // the local day the sale counts for
    };
    const Case cases[] = {
        // Four hours ahead: late on the 5th in UTC is early on the 6th here.
        {"XST-4", "2024-03-05T22:30:00Z", QDate(2024, 3, 6)},
        {"XST-4", "2024-03-05T19:59:59.000Z", QDate(2024, 3, 5)},
        {"XST-4", "2024-03-06T01:00:00+02:00", QDate(2024, 3, 6)},  // 23:00 UTC on the 5th
        // Five hours behind: early on the 6th in UTC is still the evening of the 5th here.
        {"XST5", "2024-03-06T02:00:00Z", QDate(2024, 3, 5)},
        {"XST5", "2024-03-06T05:00:00Z", QDate(2024, 3, 6)},
        // Without a zone: local time as written, whatever the zone.
        {"XST-4", "2024-03-05T23:30:00.000", QDate(2024, 3, 5)},
        {"XST5", "2024-03-06T00:10:00.000", QDate(2024, 3, 6)},
        {"XST5", "2024-03-06", QDate(2024, 3, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date);
        const LocalZone zone(c.zone);
        EXPECT_EQ(localDayOf(QString::fromLatin1(c.date)), c.day);
        const std::vector<Json> sales{Json{{"date", c.date}, {"total", 40}}, Json{{"date", c.date}, {"total", 2}}};
        EXPECT_EQ(salesTotalOn(sales, c.day), 42);
        EXPECT_EQ(salesTotalOn(sales, c.day.addDays(1)), 0);
        EXPECT_EQ(salesTotalOn(sales, c.day.addDays(-1)), 0);
        // The desktop dashboard counts the same day (it used the date as written in UTC before).
        const QDateTime now(c.day, QTime(0, 30));
        EXPECT_TRUE(kavlo::shop::MerchantDashboardDesktop::isToday(QString::fromLatin1(c.date), now));
        EXPECT_EQ(kavlo::shop::MerchantDashboardDesktop::todaySales(sales, now), 42);
    }
}

TEST(DaySalesTest, LeavesOutTheTrashAndWhatCannotBeRead) {
    const LocalZone zone("XST-4");
    const std::vector<Json> sales = rowsOf(R"([
        {"date":"2024-03-05T21:00:00Z","total":10},
        {"date":"2024-03-05T21:00:00Z","total":500,"status":"trashed"},
        {"date":"2024-03-05T21:00:00Z","total":7,"status":"deleted"},
        {"date":"not a date","total":9},
        {"total":9},
        {"date":"2024-03-05T21:00:00Z","total":"12"}])");
    EXPECT_EQ(salesTotalOn(sales, QDate(2024, 3, 6)), 17);
    EXPECT_EQ(localDayOf(QStringLiteral("not a date")), std::nullopt);
    EXPECT_EQ(localDayOf(QString()), std::nullopt);
}
