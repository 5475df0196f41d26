#pragma once
// The figures of the shop's desktop dashboard: today's sales, the money in the boxes, the low-stock
// count with the first low products, and the newest invoices. Worked out in one pass over the
// lists, by the same rules the dashboard has always shown, so it can run on workers over the
// stored rows read only in the members the figures use (`dashboardFiguresFromStore`): a busy
// shop's dashboard then shows while its 100,000 sales are still being parsed for the other
// screens, and a change recomputes them away from the window.

#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kavlo::books {
class Books;
}

namespace kavlo::shop {

// The lists the figures are worked out from (the caller owns them). `sales` holds trashed sales too.
struct DashboardLists {
    const std::vector<Json>* products = nullptr;
    const std::vector<Json>* sales = nullptr;
    const std::vector<Json>* customers = nullptr;
    const std::vector<Json>* suppliers = nullptr;
    const std::vector<Json>* expenses = nullptr;
    const std::vector<Json>* purchases = nullptr;
    const std::vector<Json>* cashMovements = nullptr;
    const std::vector<Json>* sellerReturns = nullptr;
};

struct DashboardFigures {
    static constexpr std::size_t kRecent = 8;
    static constexpr std::size_t kLowShown = 3;

    QDate day;                      // the local day "today" was counted for
    double todaySales = 0;          // the sales of that day, trashed ones left out
    double cashBalance = 0;         // every payment box together
    int lowStockCount = 0;          // products low by books::isLowStock
    std::vector<Json> lowStock;     // the first kLowShown of them, in list order
    std::vector<Json> recentSales;  // the kRecent newest sales outside the trash, newest first

    bool operator==(const DashboardFigures&) const = default;
};

// The members of each list the figures read: a row holding only these gives the same figures.
const std::vector<std::string>& dashboardSaleMembers();
const std::vector<std::string>& dashboardProductMembers();

// The figures over the lists, `now` the clock's local time.
DashboardFigures dashboardFigures(const DashboardLists& lists, const QDateTime& now);

// The same read from the stored books on workers (the sales and products only in the members
// above); store errors are thrown.
QCoro::Task<DashboardFigures> dashboardFiguresFromStore(const books::Books& books, QDateTime now);

// ---- The rules the dashboard reads dates by -------------------------------------------------------
// The date as written in a stored date-time text, as the invoice rows show it (a zone moves it to
// UTC, nothing moves it to local time); nothing when the text does not parse.
std::optional<QDate> writtenDate(const QString& text);
// The local day of a stored date-time, as "today's sales" counts it (books::localDayOf): a
// zone-less text is local time as written, read without asking the system's time zone.
std::optional<QDate> saleDay(const QString& text);
// A stored date-time as local "yyyy-MM-ddTHH:mm..." text that sorts in time order; empty when
// unreadable. A zone-less text is taken as written (no time-zone lookup).
QString sortableTime(const QString& text);
// Where the `count` newest sales outside the trash are in `sales`, newest first by their written
// date and time (ties in list order; sales without a readable date after the dated ones).
std::vector<std::size_t> recentSaleIndexes(const std::vector<Json>& sales, std::size_t count);

}  // namespace kavlo::shop
