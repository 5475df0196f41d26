/*
 * Works out what employees are owed and applies form edits and pay entries to their stored maps.
 * The balance, due and sheet functions only read. A save or entry checks its typed input first,
 * then hands changeRow a lambda that edits the stored map in place and returns an error to refuse
 * or nullopt to accept. Adding and removing instead alter the row list held by the shared state
 * and then await saveList. A pay entry moves the salary date that salaryDue later compares with
 * the clock.
 */
#include "institution/core/inst_staff.h"

#include "institution/core/institution_state.h"
#include "utils/clock.h"
#include "utils/time_text.h"

namespace kavlo::institution {

namespace keys = books::keys;

namespace {

// Blank and unreadable texts both give nullopt. The result is in local time, so the day taken from
// it is the local one: 23:00 UTC on 4 March is 5 March at UTC+3.
std::optional<QDateTime> dateTimeOf(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const std::optional<timetext::Instant> at = timetext::parseIso(text.trimmed());
    if (!at) return std::nullopt;
    return at->toLocal();
}

QString dayText(const QDate& day) { return timetext::localIso(QDateTime(day, QTime(0, 0))); }

// The stored form of a date the form holds: "" for none, the day at 00:00 for a date, the stored
// text as it is when left untouched; nothing for a date that does not read.
std::optional<QString> formDate(const QString& given, const QString& stored) {
    if (given.trimmed().isEmpty()) return QString();
    // A date that reads is cut to its day even when untouched, so a stored 14:30 on 5 March is
    // saved as 00:00 on 5 March.
    if (const std::optional<QDateTime> at = dateTimeOf(given)) return dayText(at->date());
    // Reached only by text that does not read: an old unreadable value must not block an edit of
    // the other fields, while newly entered unreadable text is refused.
    if (given == stored) return stored;
    return std::nullopt;
}

void put(Json& row, const char* key, Json value) { row[key] = std::move(value); }

}  // namespace

double employeeOutstanding(const Json& employee) {
    // The running balance starts from the salary, so salary 1000 with a bonus of 100 and a pay of
    // 600 gives 500. It goes below zero when more was paid out than earned.
    double balance = json::number(employee, "salary");
    const Json* entries = json::field(employee, "transactions");
    if (!entries || !entries->is_array()) return balance;
    for (const Json& entry : *entries) {
        if (!entry.is_object()) continue;
        const QString type = json::text(entry, "type");
        const double amount = json::number(entry, "amount");
        if (type == QLatin1String("bonus")) balance += amount;
        else if (type == QLatin1String("deduction") || type == QLatin1String("advance") || type == QLatin1String("pay"))
            balance -= amount;
    }
    return balance;
}

bool salaryDue(const Json& employee, const QDateTime& now) {
    // "paid" stays true only after a pay that found no readable salary date; otherwise
    // recordEmployeeEntry clears it again and the moved date decides.
    if (json::boolean(employee, "paid")) return false;
    const std::optional<QDateTime> due = dateTimeOf(json::text(employee, "salaryDate"));
    return due && *due <= now;
}

QDate nextSalaryDay(const QDate& day) {
    // The first of the next month, then the day's number of days on: a day the month lacks runs on.
    const QDate first = QDate(day.year(), day.month(), 1).addMonths(1);
    // Counting from the first keeps the overflow that QDate::addMonths would clip to the month's
    // end: 30 January 2023 gives 1 February plus 29 days, 2 March.
    return first.addDays(day.day() - 1);
}

EmployeeSheet employeeSheet(const TrackedRows& employees) {
    EmployeeSheet sheet;
    for (const Json& e : employees.view()) {
        const double owed = employeeOutstanding(e);
        // Negative balances are summed too, so 500 and -200 give 300 outstanding, while only the
        // first counts as owing.
        sheet.outstanding += owed;
        sheet.salaries += json::number(e, "salary");
        sheet.owing += owed > 0 ? 1 : 0;
        ++sheet.count;
    }
    return sheet;
}

std::optional<double> formSalary(const QString& text) {
    if (text.trimmed().isEmpty()) return 0.0;
    const std::optional<double> value = typedNumber(text);
    if (!value || *value < 0) return std::nullopt;
    return *value + 0.0;  // -0 is stored as 0
}

QCoro::Task<Result<RowRef, InstListError>> saveEmployee(InstLists in, std::optional<RowRef> row, EmployeeForm form) {
    if (form.name.trimmed().isEmpty()) co_return fail(InstListError::blankName);
    const std::optional<double> salary = formSalary(form.salary);
    if (!salary) co_return fail(InstListError::badAmount);
    // Serves both the edit and the add. It captures by value, so it does not depend on the
    // caller's variables.
    const auto fill = [form, salary](Json& e) -> std::optional<InstListError> {
        if (!e.is_object()) return InstListError::changed;  // a row that does not read is left as stored
        const std::optional<QString> hire = formDate(form.hireDate, json::text(e, "hireDate"));
        const std::optional<QString> due = formDate(form.salaryDate, json::text(e, "salaryDate"));
        // Both dates are settled before the first put, so a refusal leaves the map untouched.
        if (!hire || !due) return InstListError::badDate;
        put(e, "name", form.name.toStdString());
        put(e, "position", form.position.toStdString());
        put(e, "phone", form.phone.toStdString());
        put(e, "salary", *salary);
        put(e, "hireDate", hire->toStdString());
        put(e, "salaryDate", due->toStdString());
        // These two are filled in only when missing or of the wrong type; an edit must not reset
        // the paid mark or wipe the pay history.
        if (!json::field(e, "paid") || !e["paid"].is_boolean()) put(e, "paid", false);
        if (!json::field(e, "transactions") || !e["transactions"].is_array()) put(e, "transactions", Json::array());
        return std::nullopt;
    };
    if (row) co_return co_await changeRow(in.state, keys::instEmployees, std::move(*row), fill, false);
    Json fresh = Json::object();
    // The new map is filled before it joins the list, so a refused form adds no row.
    if (const std::optional<InstListError> refused = fill(fresh)) co_return fail(*refused);
    TrackedRows& rows = in.state.employees().rows;
    rows.push_back(fresh);
    const RowRef added{rows.size() - 1, fresh};
    const Result<void, InstListError> saved = co_await saveList(in.state, keys::instEmployees);
    if (!saved) co_return fail(saved.error());
    co_return added;
}

QCoro::Task<Result<void, InstListError>> deleteEmployee(InstLists in, RowRef row) {
    TrackedRows& rows = in.state.employees().rows;
    // The row is looked up again in the current list; without a match nothing is erased.
    const std::optional<std::size_t> at = locateRow(rows, row);
    if (!at) co_return fail(InstListError::changed);
    rows.erase(*at);
    co_return co_await saveList(in.state, keys::instEmployees);
}

bool isEmployeeEntryKind(const QString& kind) {
    return kind == QLatin1String("pay") || kind == QLatin1String("advance") || kind == QLatin1String("bonus") ||
           kind == QLatin1String("deduction");
}

QCoro::Task<Result<RowRef, InstListError>> recordEmployeeEntry(InstLists in, RowRef row, QString kind, QString amount,
                                                               QString note) {
    const std::optional<double> value = positiveAmount(amount);
    if (!value || !isEmployeeEntryKind(kind)) co_return fail(InstListError::badAmount);
    // Read once, before the change is handed over, so the entry carries the time it was recorded
    // rather than the time of the save.
    const QString date = timetext::localIso(in.clock.now());
    const auto add = [kind, value, note, date](Json& e) -> std::optional<InstListError> {
        if (!e.is_object()) return InstListError::changed;
        Json entry = Json::object();
        entry["type"] = kind.toStdString();
        entry["amount"] = *value;
        entry["note"] = note.toStdString();
        entry["date"] = date.toStdString();
        // push_back needs an array, so a missing or mistyped history is replaced by an empty one
        // first.
        if (!json::field(e, "transactions") || !e["transactions"].is_array()) e["transactions"] = Json::array();
        e["transactions"].push_back(std::move(entry));
        if (kind != QLatin1String("pay")) return std::nullopt;
        // Set first so that it stands if the date below does not read. The amount is not compared
        // with the salary: a part payment moves the date as well, for example from 15 April to 15
        // May.
        e["paid"] = true;
        const std::optional<QDateTime> due = dateTimeOf(json::text(e, "salaryDate"));
        if (!due) return std::nullopt;  // no date to move: the pay stands as "paid"
        e["salaryDate"] = dayText(nextSalaryDay(due->date())).toStdString();
        e["paid"] = false;
        return std::nullopt;
    };
    co_return co_await changeRow(in.state, keys::instEmployees, std::move(row), add, true);
}

}  // namespace kavlo::institution
