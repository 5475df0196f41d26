#pragma once
// The institution's report of one month or one year: the revenue (contract instalments collected
// plus the sales collected on its invoices), the expenses, the contracts' deal expenses, the
// payroll, the cost of the goods sold, the net, the cash that came into and went out of the
// accounts, and the largest expenses. Pure functions of what they are given: the report's data is
// read once (readReportStore, on workers) and every period is worked out from it on a worker.

#include "institution/core/inst_contract_finance.h"
#include "institution/core/inst_dashboard.h"
#include "institution/core/inst_records.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

enum class ReportPeriodKind { month, year };

struct ReportPeriod {
    ReportPeriodKind kind = ReportPeriodKind::month;
    QDate anchor;  // any day inside the period

    // An absent date, or a text that is no ISO-8601 date, is outside; a year holds the dates of the
    // anchor's year, a month those of its year and month.
    bool contains(const std::optional<QDateTime>& at) const;
    bool containsText(const QString& isoText) const;
    // The same for a date given as its month (monthOf): -1, no date, is outside.
    bool containsMonth(int month) const;
    // A date's year and month as one number (year * 12 + month - 1); -1 for no date.
    static int monthOf(const std::optional<QDateTime>& at);
    // "2025" for a year, "2025-03" for a month.
    QString label() const;
    // One period back (-1) or forward (+1): the first day of the month before or after, or of the
    // anchor's month in the year before or after. A forward move past the period of `today` is no
    // move (the same period answered); backward moves have no limit.
    ReportPeriod shifted(int step, const QDate& today) const;
    bool operator==(const ReportPeriod&) const = default;
};

// The money an invoice brought in over a period, and what the goods it sold cost.
struct InstSalesSummary {
    double sales = 0;  // the payments received, in full (an overpaid invoice counts whole)
    double cogs = 0;   // the product lines' cost at the current buy price, times the paid share

    // Over the invoices (type "invoice", neither "cancelled" nor "trashed") issued inside the period:
    // one with nothing received adds nothing; the paid share is what was received over the total,
    // kept within 0 and 1 (0 for a total of 0 or less). A product id without a buy price costs 0.
    static InstSalesSummary of(const std::vector<InstDocument>& invoices, const QHash<QString, double>& buyPrices,
                               const std::function<bool(const std::optional<QString>&)>& inPeriod);
    // What one document adds, whatever its date; none for a document that adds nothing.
    static std::optional<InstSalesSummary> ofOne(const InstDocument& doc, const QHash<QString, double>& buyPrices);
};

// What the report reads besides the module's four lists, stored apart: the invoices, the buy price
// of every product (deleted ones too) and the contracts' deal expenses.
struct ReportStore {
    std::vector<InstDocument> invoices;
    QHash<QString, double> buyPrices;
    std::vector<ContractExpense> dealExpenses;
};

struct ReportExpense {
    QString title;     // "" when absent
    QString category;  // "other" when absent
    double amount = 0;
    bool operator==(const ReportExpense&) const = default;
};

struct ReportFigures {
    static constexpr std::size_t kTop = 5;

    double contractRevenue = 0;
    double sales = 0;
    double cogs = 0;
    double revenue = 0;  // contract revenue + sales
    double expenses = 0;
    double dealExpenses = 0;
    double payroll = 0;  // a month's salaries, twelve of them for a year
    double net = 0;      // revenue - expenses - payroll - deal expenses - cost of goods sold
    double cashIn = 0;   // deposits and transfers in dated inside the period
    double cashOut = 0;  // withdrawals and transfers out
    std::vector<ReportExpense> top;  // the largest expenses of the period, largest first
};

// The report's dated amounts, each date read once (as its month, ReportPeriod::monthOf): every period
// after the first is then worked out without reading a date again (a busy institution's year holds
// some 130,000 dated entries).
struct ReportIndex {
    struct Dated {
        int month = -1;
        double amount = 0;
    };
    std::vector<Dated> instalments;  // the contracts' paid instalments
    std::vector<Dated> sales;        // the invoices' money received
    std::vector<Dated> cogs;         // and the cost of what they sold, times their paid share
    std::vector<Dated> deals;        // the contracts' deal expenses
    std::vector<Dated> expenses;     // one per expense, in the list's order
    std::vector<Dated> cashIn;       // deposits and transfers in
    std::vector<Dated> cashOut;      // withdrawals and transfers out
    double salaries = 0;             // a month's payroll
};
ReportIndex reportIndex(const DashboardLists& lists, const ReportStore* store);

// `store` none: the stored data is not read yet, and sales, their cost and the deal expenses count 0.
ReportFigures reportFigures(const DashboardLists& lists, const ReportStore* store, const ReportPeriod& period);
// The same from the index of those lists and that store (the expenses' titles read from `lists`).
ReportFigures reportFigures(const ReportIndex& index, const DashboardLists& lists, const ReportPeriod& period);

// The invoices, the buy prices and the deal expenses as stored now, read and parsed on workers.
// Store errors are thrown.
QCoro::Task<ReportStore> readReportStore(books::Books& books, const Clock& clock);

}  // namespace kavlo::institution
