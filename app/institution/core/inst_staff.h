#pragma once
// The institution's employees ("employees", numbered "EMP") and their pay: the balance of an
// employee, whether the salary is due, the add and edit form's save, the removal, and the entries
// of the pay sheet (pay, advance, bonus, deduction) with the pay's step of the next salary date.
//
// An employee's stored map, as the form writes a new one: "name", "position", "phone", "salary"
// (a double), "hireDate" and "salaryDate" (local ISO-8601 at 00:00, or ""), "paid", "transactions"
// (entries {"type", "amount", "note", "date"}, oldest first); "docNo" is given by the list's save.
// An edit starts from the stored map and overwrites only the form's fields, so the number, the
// entries and any field the form does not show (an import's tag) stay.

#include "institution/core/inst_staff_rows.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kavlo::institution {

// Salary plus bonuses minus pays, advances and deductions over the whole history (the salary
// counts once); missing numbers count 0, entries of another type nothing.
double employeeOutstanding(const Json& employee);
// The salary is due: "salaryDate" reads as a date-time not after `now`, and "paid" is not true.
bool salaryDue(const Json& employee, const QDateTime& now);
// The next salary date after a pay: the same day one month on, a day the month lacks carried into
// the month after (31 January gives 3 March, 2 March in a leap year; 31 March gives 1 May).
QDate nextSalaryDay(const QDate& day);

struct EmployeeSheet {
    double outstanding = 0;   // the balance above
    int count = 0;            // employees
    int owing = 0;            // employees whose balance is above 0
    double salaries = 0;      // sum of the salaries
};
EmployeeSheet employeeSheet(const TrackedRows& employees);

// What the form holds. The dates are ISO-8601 texts from the picker, or the stored text left
// untouched, or "" for none.
struct EmployeeForm {
    QString name;
    QString position;
    QString phone;
    QString salary;  // typed; empty counts 0
    QString hireDate;
    QString salaryDate;
};

// The salary the form holds: empty is 0; anything else a finite number of 0 or more.
std::optional<double> formSalary(const QString& text);

// Adds the employee (at the end) or, given the row the form was opened on, overwrites the form's
// fields of that row. A blank name, a salary that is not a finite number of 0 or more and a date
// that does not read (other than the stored text left untouched, which stays as stored) are refused
// before anything changes. Answers the row as saved.
QCoro::Task<Result<RowRef, InstListError>> saveEmployee(InstLists in, std::optional<RowRef> row, EmployeeForm form);
// Removes the employee, with its entries.
QCoro::Task<Result<void, InstListError>> deleteEmployee(InstLists in, RowRef row);

// "pay", "advance", "bonus" or "deduction".
bool isEmployeeEntryKind(const QString& kind);
// Appends the entry (amount above 0, the note as typed, dated now); a pay then sets "paid" and,
// when "salaryDate" reads as a date, moves it by nextSalaryDay and sets "paid" back to false. An
// employee changed on another device meanwhile takes the entry on what that device stored.
QCoro::Task<Result<RowRef, InstListError>> recordEmployeeEntry(InstLists in, RowRef row, QString kind,
                                                               QString amount, QString note);

}  // namespace kavlo::institution
