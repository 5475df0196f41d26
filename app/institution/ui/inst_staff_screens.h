#pragma once
// The institution's employees (with an employee's pay sheet), its expenses and its fixed assets:
// thin screens over the module's lists (InstitutionState) whose every change is a use case of
// inst_staff*, awaited while the screen lives. Rows are addressed as they were shown (RowRef): a
// row changed or removed meanwhile is refused with a message, never another row changed.

#include "institution/core/inst_staff_rows.h"
#include "institution/ui/inst_staff_kit.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace kavlo::institution {

class InstitutionScreen;

class InstEmployeesScreen : public InstListPage {
    Q_OBJECT
public:
    explicit InstEmployeesScreen(StaffScreenInputs inputs, QWidget* parent = nullptr);
    void redraw() override;
    // Each given the row as it was drawn.
    QCoro::Task<> openForm(std::optional<RowRef> row);
    QCoro::Task<> confirmDelete(RowRef row);
    void openDetail(RowRef row);

private:
    QWidget* rowOf(std::size_t index, bool odd);
};

// One employee's balance, salary and next salary date, the pay, advance, bonus and deduction
// entries, and the history (the latest first).
class InstEmployeeDetail : public InstDetailPage {
    Q_OBJECT
public:
    InstEmployeeDetail(StaffScreenInputs inputs, RowRef row, QWidget* parent = nullptr);
    void redraw() override;
    QCoro::Task<> addEntry(QString kind);
    const RowRef& row() const { return row_; }

private:
    RowRef row_;
};

class InstExpensesScreen : public InstListPage {
    Q_OBJECT
public:
    explicit InstExpensesScreen(StaffScreenInputs inputs, QWidget* parent = nullptr);
    void redraw() override;
    void moveMonth(int by);
    QDate month() const { return month_; }
    QString totalText() const { return total_; }
    QCoro::Task<> openForm();
    QCoro::Task<> remove(RowRef row);

private:
    QWidget* rowOf(std::size_t index, bool odd);
    QDate month_;
    QString total_;
    QLabel* monthLabel_ = nullptr;
    QWidget* totalCard_ = nullptr;
};

class InstAssetsScreen : public InstListPage {
    Q_OBJECT
public:
    explicit InstAssetsScreen(StaffScreenInputs inputs, QWidget* parent = nullptr);
    void redraw() override;
    QCoro::Task<> openForm(std::optional<RowRef> row);
    QCoro::Task<> remove(RowRef row);

private:
    QWidget* rowOf(std::size_t index, bool odd, const QDateTime& now);
};

// The module's screens for "employees", "expenses" and "assets".
QWidget* employeesScreen(InstitutionScreen& root);
QWidget* expensesScreen(InstitutionScreen& root);
QWidget* assetsScreen(InstitutionScreen& root);

}  // namespace kavlo::institution
