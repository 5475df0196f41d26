#pragma once
// The shop's period reports: sales, money collected, debts, cash-desk returns, profit, expenses
// and counts over a chosen period, the figures each role may see, and the zero-cost repair of old
// sale lines (with its undo).
//
// ReportView works the figures out once per data version and period: a redraw asks again and gets
// the kept figures. Cash-desk returns are matched to their sales through an index by sale id.

#include "models/user_role.h"
#include "utils/json_util.h"
#include "utils/result.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavlo::books {
class Books;
}

namespace kavlo::parties {

enum class ReportPeriod { daily, weekly, monthly, yearly, all, custom };
const std::vector<ReportPeriod>& reportPeriods();
QString periodKey(ReportPeriod period);  // "daily" ... "all", "custom"

struct DayRange {
    QDate first;
    QDate last;
};

// Local wall-clock bounds of a period, as sortable texts "yyyy-MM-ddTHH:mm:ss.zzz" (empty: none).
struct PeriodBounds {
    QString start;
    QString end;  // exclusive
    bool filters() const { return !start.isEmpty(); }
};
// Weekly starts 518,400 seconds (six times 24 hours) before today 00:00, so across a clock change it
// falls an hour before or after midnight of its first day. Custom without a range filters nothing.
PeriodBounds periodBounds(ReportPeriod period, const QDateTime& nowLocal, const std::optional<DayRange>& custom);

// A stored date text as a sortable local wall-clock text, or empty when it does not read as a date.
// A text with a zone is moved to local time; a zone-less one is the local time as written.
QString sortableDate(const QString& text);
// The same over the stored UTF-8 text, without a text conversion (the walks over a year of records).
std::string sortableDateKey(std::string_view text);

struct ReportLists {
    const std::vector<Json>* sales = nullptr;     // the whole list; trashed sales are passed over
    const std::vector<Json>* expenses = nullptr;
    const std::vector<Json>* products = nullptr;
    const std::vector<Json>* returns = nullptr;   // the cash desk's returns ("seller_returns")
};

struct ReportFigures {
    double totalSales = 0;  // B - RT
    double totalPaid = 0;   // B - RT - D
    double debts = 0;       // D
    double returns = 0;     // RT
    double profits = 0;     // G
    double expenses = 0;    // X
    double netProfit = 0;   // G - X
    std::size_t products = 0;
    std::size_t invoices = 0;
    std::size_t freeLines = 0;
    double freeAmount = 0;
    std::size_t zeroLines = 0;  // tracked lines whose stored cost is 0 while the product's buy price is not
    double zeroAmount = 0;
};

ReportFigures computeReport(const ReportLists& lists, const PeriodBounds& bounds);

// What a role sees: profits and net profit the owner, expenses the owner and a supervisor; the
// cost banners the owner.
struct ReportMask {
    bool profits = false;
    bool expenses = false;
    bool banners = false;
};
ReportMask reportMask(UserRole role);

class ReportView {
public:
    const ReportFigures& figures(const ReportLists& lists, quint64 version, const PeriodBounds& bounds);
    int computations() const { return computations_; }

private:
    bool valid_ = false;
    quint64 version_ = 0;
    PeriodBounds bounds_;
    ReportFigures figures_;
    int computations_ = 0;
};

// ---- Zero-cost repair --------------------------------------------------------------------------------

// Name -> "buyPrice" over every product (the later of two of one name wins).
std::unordered_map<QString, double> buyPrices(const std::vector<Json>& products);
// Tracked sale lines with a cost of 0 (or none) whose product's buy price is above 0, in every sale.
std::size_t zeroCostCount(const std::vector<Json>& sales, const std::vector<Json>& products);

enum class RepairError { failed };
// Gives every such line its product's buy price, keeping the old cost in "costWas" (null when the
// line had none); answers the number of lines repaired.
Result<std::size_t, RepairError> fixZeroCost(books::Books& books, const std::vector<Json>& products);
// Puts back every line carrying "costWas" and removes the key; answers the number of lines.
Result<std::size_t, RepairError> undoZeroCost(books::Books& books);

}  // namespace kavlo::parties
