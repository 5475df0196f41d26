/*
 * Works out a month's money figures, alerts and latest expenses from in-memory JSON lists for one
 * given moment. instDashboardFigures hands the same lists and the same `now` to each helper, so
 * the values agree with one another, and the net is taken once its three parts are known. The
 * helpers share no state and leave the lists as they are. figuresHoldUntil has to follow the time
 * conditions used by the others: a new figure that changes with the clock needs its moment added
 * there too.
 */
#include "institution/core/inst_dashboard.h"

#include "institution/core/inst_format.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace kavlo::institution {

bool inMonthOf(const Json& record, const char* key, const QDateTime& now) {
    const std::optional<QDateTime> at = instDateTime(json::text(record, key));
    // The year is compared as well, so an entry of March 2024 stays out of the figures of March
    // 2025.
    return at && at->date().year() == now.date().year() && at->date().month() == now.date().month();
}

double monthRevenue(const std::vector<Json>& contracts, const QDateTime& now) {
    double sum = 0;
    for (const Json& contract : contracts) {
        const Json* instalments = json::field(contract, "invoices");
        // A contract without an array of instalments adds nothing and the sum goes on with the
        // next one.
        if (!instalments || !instalments->is_array()) continue;
        for (const Json& entry : *instalments) {
            if (!entry.is_object() || !json::boolean(entry, "paid")) continue;
            if (inMonthOf(entry, "date", now)) sum += json::number(entry, "amount");
        }
    }
    return sum;
}

double monthExpenses(const std::vector<Json>& expenses, const QDateTime& now) {
    double sum = 0;
    for (const Json& expense : expenses)
        if (inMonthOf(expense, "date", now)) sum += json::number(expense, "amount");
    return sum;
}

double payrollOf(const std::vector<Json>& employees) {
    double sum = 0;
    for (const Json& employee : employees) sum += json::number(employee, "salary");
    return sum;
}

int alertCount(const std::vector<Json>& employees, const std::vector<Json>& contracts, const std::vector<Json>& banks,
               const QDateTime& now) {
    int alerts = 0;
    for (const Json& employee : employees) {
        if (json::boolean(employee, "paid")) continue;
        const std::optional<QDateTime> due = instDateTime(json::text(employee, "salaryDate"));
        // A salary due exactly at `now` counts already, which is why figuresHoldUntil can name the
        // due time itself as the moment of change. An unpaid employee without a readable date
        // raises no alert.
        if (due && *due <= now) ++alerts;
    }
    for (const Json& contract : contracts) {
        const QString status = contractStatus(contract, now);
        if (status == QLatin1String("expiring") || status == QLatin1String("expired")) ++alerts;
    }
    for (const Json& bank : banks)
        if (bankBalance(bank) < 0) ++alerts;
    return alerts;
}

std::vector<RecentExpense> recentExpenses(const std::vector<Json>& expenses, std::size_t count) {
    // Only the few shown are ordered: the date texts are compared as bytes (UTF-8 keeps the order of
    // the characters), the place in the list breaking ties as a stable sort would.
    std::vector<std::string> dates;
    dates.reserve(expenses.size());
    for (const Json& expense : expenses) {
        const Json* date = json::field(expense, "date");
        dates.push_back(date && date->is_string() ? date->get<std::string>() : std::string());
    }
    // Positions are sorted instead of the records, so no JSON is moved or copied.
    std::vector<std::size_t> order(expenses.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Keeps the middle iterator of partial_sort inside the list: 3 expenses with a count of 8 give
    // 3 rows, an empty list gives none.
    const std::size_t shown = std::min(count, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
                      [&dates](std::size_t a, std::size_t b) {
                          const int c = dates[a].compare(dates[b]);
                          // "2024-05-10" comes before "2024-05-09", and empty texts come last. The
                          // position makes the order total, which partial_sort needs here because
                          // it is not stable by itself.
                          return c != 0 ? c > 0 : a < b;
                      });
    std::vector<RecentExpense> out;
    out.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) {
        const Json& expense = expenses[order[i]];
        RecentExpense row;
        row.date = instDateOpt(expense, "date");
        row.title = json::text(expense, "title");
        row.category = json::text(expense, "category");
        if (row.category.isEmpty()) row.category = QStringLiteral("other");
        row.amount = json::number(expense, "amount");
        out.push_back(std::move(row));
    }
    return out;
}

QDateTime figuresHoldUntil(const DashboardLists& lists, const QDateTime& now) {
    // The next midnight is the upper limit; the moments found below can only bring it forward.
    QDateTime until(now.date().addDays(1), QTime(0, 0));
    const auto sooner = [&](const QDateTime& at) {
        // Moments at or before `now` are already in the figures. At 10:00, a salary due at 09:00
        // changes nothing, one due at 15:00 moves the limit to 15:00, and one due tomorrow noon
        // leaves midnight.
        if (at > now && at < until) until = at;
    };
    for (const Json& employee : lists.employees) {
        if (json::boolean(employee, "paid")) continue;
        if (const std::optional<QDateTime> due = instDateTime(json::text(employee, "salaryDate"))) sooner(*due);
    }
    // Expiring once fewer than kContractExpiringDays + 1 whole days remain.
    for (const Json& contract : lists.contracts)
        if (const std::optional<QDateTime> end = instDateTime(json::text(contract, "endDate")))
            sooner(end->addDays(-(kContractExpiringDays + 1)));
    return until;
}

InstDashboardFigures instDashboardFigures(const DashboardLists& lists, const QDateTime& now) {
    InstDashboardFigures f;
    f.monthRevenue = monthRevenue(lists.contracts, now);
    f.monthExpenses = monthExpenses(lists.expenses, now);
    f.payroll = payrollOf(lists.employees);
    // The whole payroll is taken off, whatever has been paid so far, so the net can be negative:
    // 1000 - 300 - 900 gives -200.
    f.net = f.monthRevenue - f.monthExpenses - f.payroll;
    f.alerts = alertCount(lists.employees, lists.contracts, lists.banks, now);
    f.recent = recentExpenses(lists.expenses);
    f.holdsUntil = figuresHoldUntil(lists, now);
    return f;
}

}  // namespace kavlo::institution
