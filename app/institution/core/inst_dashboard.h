#pragma once
// The institution dashboard's figures of the month, worked out from the module's lists as they are
// in memory: the contract instalments collected this month, the month's expenses, the payroll, the
// net of the three, the alerts (salaries due, contracts ending, accounts below zero) and the most
// recent expenses. Pure functions of the lists and the time given: a busy institution (tens of
// thousands of expenses and instalments, each date read as ISO-8601) runs them on a worker over a
// copy of the lists.

#include "utils/json_util.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace kavlo::institution {

// The lists the figures read (a copy the worker owns, or the module's own on the window's thread).
struct DashboardLists {
    std::vector<Json> employees;
    std::vector<Json> expenses;
    std::vector<Json> contracts;
    std::vector<Json> banks;
};

// One row of the recent expenses: the date as "yyyy-MM-dd" ("—" when the stored text is no date),
// the title as stored, the category ("other" when absent) and the amount.
struct RecentExpense {
    QString date;
    QString title;
    QString category;
    double amount = 0;

    bool operator==(const RecentExpense&) const = default;
};

struct InstDashboardFigures {
    static constexpr std::size_t kRecent = 8;

    double monthRevenue = 0;
    double monthExpenses = 0;
    double payroll = 0;
    double net = 0;
    int alerts = 0;
    std::vector<RecentExpense> recent;
    // With the same lists, the figures read the same until this moment (figuresHoldUntil).
    QDateTime holdsUntil;
};

// Whether the record's date member falls in the year and month of `now` (an absent or unreadable
// date never does).
bool inMonthOf(const Json& record, const char* key, const QDateTime& now);

// The "amount" of every "paid" instalment (a contract's "invoices") dated in the month of `now`.
double monthRevenue(const std::vector<Json>& contracts, const QDateTime& now);
// The "amount" of every expense dated in the month of `now`.
double monthExpenses(const std::vector<Json>& expenses, const QDateTime& now);
// The "salary" of every employee, paid or not.
double payrollOf(const std::vector<Json>& employees);
// Employees not paid whose salary date has come, contracts expiring or expired, accounts below 0.
int alertCount(const std::vector<Json>& employees, const std::vector<Json>& contracts, const std::vector<Json>& banks,
               const QDateTime& now);
// The `count` expenses with the greatest "date" texts (plain text order, an absent date the empty
// text), greatest first; equal texts keep their order in the list.
std::vector<RecentExpense> recentExpenses(const std::vector<Json>& expenses, std::size_t count = InstDashboardFigures::kRecent);

// The first moment after `now` at which the figures of `now` may read otherwise though the lists
// stay the same: the next local midnight (the month, a contract's end passed), an unpaid salary
// coming due, a contract coming within its last days (contractStatus).
QDateTime figuresHoldUntil(const DashboardLists& lists, const QDateTime& now);

InstDashboardFigures instDashboardFigures(const DashboardLists& lists, const QDateTime& now);

}  // namespace kavlo::institution
