#pragma once
// The institution's running expenses ("expenses", numbered "EXP"): the month's rows and total, a
// new expense, and its removal. An expense is entered once ({"title", "amount", "category",
// "date"}, put at the top of the list, dated the moment it is saved) and can only be removed; the
// spreadsheet import appends rows with an "importBatch".

#include "institution/core/inst_staff_rows.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace kavlo::institution {

// "rent", "utilities", "maintenance", "other", in the form's order.
const QStringList& expenseCategories();
// The category a row shows: its own, "other" when it has none.
QString expenseCategory(const Json& expense);

// The rows of one month (the year and month of `month`) that the search text matches
// (RecordSearch::matches), in list order; a row whose date does not read is in no month.
struct ExpenseMonth {
    std::vector<std::size_t> rows;  // places in the whole list
    double total = 0;               // of those rows
};
ExpenseMonth expensesOfMonth(const TrackedRows& expenses, const QDate& month, const QString& search);

// A new expense at the top of the list: a blank note and an amount that is not a finite number
// above 0 are refused (the note first); a category outside the four is refused as well.
QCoro::Task<Result<RowRef, InstListError>> addExpense(InstLists in, QString note, QString amount, QString category);
// Removes the expense the screen showed.
QCoro::Task<Result<void, InstListError>> deleteExpense(InstLists in, RowRef row);

}  // namespace kavlo::institution
