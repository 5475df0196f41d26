#pragma once
// The figures of the shop's desktop dashboard: today's sales, the money in the boxes, the low-stock
// count with the first low products, and the newest invoices. Worked out in one pass over the
// lists, by the same rules the dashboard has always shown, so it can run on workers over the
// stored rows read only in the members the figures use (`dashboardTallyFromStore`): a busy
// shop's dashboard then shows while its 100,000 sales are still being parsed for the other
// screens.
//
// The pass keeps what the figures were made of (DashboardTally), so a write of the lists updates
// them from the rows it touched (the store's row log, Books::rowsWritten) instead of walking every
// sale again: a sale, an edit, a trash or a pull costs what it changed. The whole pass runs at
// start, after a list was written whole (a pulled text taken as it is, a wipe), on a new day, and
// whenever a write cannot be followed.

#include "books/books.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// The lists the figures read, in the order of DashboardLists, and the storage key of each.
enum class DashboardList { products, sales, customers, suppliers, expenses, purchases, cashMovements, sellerReturns };
inline constexpr std::size_t kDashboardLists = 8;
books::StorageKey dashboardKey(DashboardList list);

// The members of each list the figures read: a row holding only these gives the same figures.
const std::vector<std::string>& dashboardSaleMembers();
const std::vector<std::string>& dashboardProductMembers();

// The figures over the lists, `now` the clock's local time.
DashboardFigures dashboardFigures(const DashboardLists& lists, const QDateTime& now);

// The figures with what they were worked out from, so that a write of the lists updates them from
// the rows it took out and put in:
//   - today's sales by their place in the list (summed in list order, as the whole pass sums);
//   - the newest sales, a reserve of the newest beyond the eight shown, and the number of others;
//   - the low products by their place;
//   - the money in the boxes as one sum, which each row put adds its moves to and each row gone
//     takes them from (payments::PaymentBoxes' rules row by row), the cash desk's refunds apart:
//     they are worked out again from the returns, the sales they were made on and the customers'
//     return credits, all kept, whenever one of those changes.
// Made by the whole pass (`over`), then `follow`s the writes of the lists in the order they were
// written. Followed figures equal the whole pass over the same lists, but for the money in the
// boxes, which may differ in its last bits (a sum taken in another order).
class DashboardTally {
public:
    static DashboardTally over(const DashboardLists& lists, const QDateTime& now);

    const DashboardFigures& figures() const { return figures_; }

    // The store's version of each list's rows the tally was made from (set by the read that made
    // it; Books::rowsWritten's changes start from one of them), and how many rows each held.
    std::array<std::int64_t, kDashboardLists> versions{};
    std::array<std::size_t, kDashboardLists> sizes{};

    // One write of one of the lists.
    struct Write {
        DashboardList list;
        std::shared_ptr<const books::Books::RowsChange> change;
    };
    // Follows the writes, in the order written (a write of rows the tally was made from already is
    // passed over). False when it cannot: a write that does not start from the rows kept, one that
    // moved the rows it kept, a new day, a new return on a sale the tally does not keep. The tally
    // is then spent: only a whole pass gives the figures.
    bool follow(const std::vector<Write>& writes, const QDateTime& now);

    // How many sales beyond the shown ones the reserve of the newest holds.
    static constexpr std::size_t kReserve = 64;

    // The newest sales outside the trash as the dashboard orders them: by their written date and
    // time, newest first, ties in list order; the sales without a readable date after every dated
    // one, in list order. Holds the first `capacity` of each kind with their places and rows and
    // counts the others.
    struct NewestSales {
        struct Entry {
            QString time;  // sortableTime of the date; empty for an undated sale
            std::size_t place = 0;
            Json row;
        };
        std::size_t capacity = kReserve;
        std::vector<Entry> dated;    // newest first
        std::vector<Entry> undated;  // in list order
        std::size_t datedBeyond = 0;
        std::size_t undatedBeyond = 0;

        // A sale outside the trash at `place` (`time` empty: undated).
        void offer(QString time, std::size_t place, Json row = {});
        // The sale at `place` is gone; `time` as offered, nothing for a sale in the trash. False
        // when it was neither kept nor counted.
        bool forget(std::size_t place, const std::optional<QString>& time);
        // The first `count` in the dashboard's order; nothing when the kept ones do not tell them
        // (too many of the newest went).
        std::optional<std::vector<const Entry*>> first(std::size_t count) const;
    };

private:
    struct Placed {
        std::size_t place = 0;
        Json row;
    };
    struct Amount {
        std::size_t place = 0;
        double amount = 0;
    };
    bool followRows(DashboardList list, const books::Books::RowsChange& change, bool& refundsMoved);
    double refundsOut() const;
    bool refresh();

    QDate day_;
    std::vector<Amount> today_;    // today's sales outside the trash with a finite total, by place
    NewestSales newest_;
    std::vector<Placed> low_;      // the low products, by place
    double cash_ = 0;              // the money in the boxes, the refunds taken out
    double refunds_ = 0;           // the cash desk's refunds as taken out of `cash_`
    std::vector<Json> returns_;    // the returns, in list order
    // The sales the returns were made on (every sale whose id a return names, trashed ones too),
    // by id, with their places; and the customers holding a return credit, by place.
    std::map<QString, std::vector<Placed>> returnSales_;
    std::vector<Placed> credits_;
    DashboardFigures figures_;
};

// The tally made from the stored books on workers (the sales and products read only in the members
// above, every list with its version); store errors are thrown.
QCoro::Task<std::shared_ptr<DashboardTally>> dashboardTallyFromStore(const books::Books& books, QDateTime now);
// Its figures.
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
