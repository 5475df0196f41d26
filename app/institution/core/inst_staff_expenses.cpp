/*
 * Picks one month's expenses out of the stored list, and adds or removes a row in the list held by
 * the institution state. Both writers change the list in memory, then await saveList and pass its
 * error on; neither undoes its change when the save fails. A row is addressed by its place and its
 * contents together, so a removal looks the row up again before erasing.
 */
#include "institution/core/inst_staff_expenses.h"

#include "institution/core/institution_state.h"
#include "search/record_search.h"
#include "utils/clock.h"
#include "utils/time_text.h"

namespace kavlo::institution {

namespace keys = books::keys;

const QStringList& expenseCategories() {
    static const QStringList kCategories{QStringLiteral("rent"), QStringLiteral("utilities"),
                                         QStringLiteral("maintenance"), QStringLiteral("other")};
    return kCategories;
}

QString expenseCategory(const Json& expense) {
    const QString category = json::text(expense, "category");
    return category.isEmpty() ? QStringLiteral("other") : category;
}

ExpenseMonth expensesOfMonth(const TrackedRows& expenses, const QDate& month, const QString& search) {
    ExpenseMonth shown;
    const std::vector<Json>& rows = expenses.view();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Json& row = rows[i];
        if (!row.is_object()) continue;
        const std::optional<timetext::Instant> at = timetext::parseIso(json::text(row, "date").trimmed());
        if (!at) continue;
        // The month is judged on the local calendar: an instant at 23:30 UTC on 31 January belongs
        // to February where local time is UTC+1.
        const QDate day = at->toLocal().date();
        if (day.year() != month.year() || day.month() != month.month()) continue;
        if (!RecordSearch::matches(row, search)) continue;
        shown.rows.push_back(i);
        shown.total += json::number(row, "amount");
    }
    return shown;
}

QCoro::Task<Result<RowRef, InstListError>> addExpense(InstLists in, QString note, QString amount, QString category) {
    if (note.trimmed().isEmpty()) co_return fail(InstListError::blankName);
    const std::optional<double> value = positiveAmount(amount);
    // An unknown category answers badAmount as well, so the caller cannot tell the two apart.
    if (!value || !expenseCategories().contains(category)) co_return fail(InstListError::badAmount);
    Json expense = Json::object();
    // Stored as typed: the trim above only decides whether the note is blank.
    expense["title"] = note.toStdString();
    expense["amount"] = *value;
    expense["category"] = category.toStdString();
    expense["date"] = timetext::localIso(in.clock.now()).toStdString();
    in.state.expenses().rows.insert(0, expense);
    const Result<void, InstListError> saved = co_await saveList(in.state, keys::instExpenses);
    if (!saved) co_return fail(saved.error());
    // The ref carries the map as built before the save; if the row has gained a docNo since,
    // sameRecord still matches it.
    co_return RowRef{0, expense};
}

QCoro::Task<Result<void, InstListError>> deleteExpense(InstLists in, RowRef row) {
    TrackedRows& rows = in.state.expenses().rows;
    // Without the search by number, a row whose contents changed since it was shown is refused,
    // not deleted.
    const std::optional<std::size_t> at = locateRow(rows, row);
    if (!at) co_return fail(InstListError::changed);
    rows.erase(*at);
    co_return co_await saveList(in.state, keys::instExpenses);
}

}  // namespace kavlo::institution
