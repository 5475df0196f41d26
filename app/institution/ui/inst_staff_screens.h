#pragma once
// The institution's employees (with an employee's pay sheet), its expenses and its fixed assets:
// thin screens over the module's lists (InstitutionState) whose every change is a use case of
// inst_staff*, awaited while the screen lives. Rows are addressed as they were shown (RowRef): a
// row changed or removed meanwhile is refused with a message, never another row changed.

#include "institution/core/inst_staff_rows.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class Clock;
class QLabel;
class QVBoxLayout;

namespace kavlo::institution {

class InstitutionScreen;
class InstitutionState;

struct StaffScreenInputs {
    InstitutionState* state = nullptr;
    const Clock* clock = nullptr;
    QString language;
    QString currency;
};
StaffScreenInputs staffInputsOf(InstitutionScreen& root);

class InstEmployeesScreen : public QWidget {
    Q_OBJECT
public:
    explicit InstEmployeesScreen(StaffScreenInputs inputs, QWidget* parent = nullptr);
    void redraw();
    void setSearch(const QString& text);
    // Places in the whole list of the rows shown.
    const std::vector<std::size_t>& shown() const { return shown_; }
    // Each given the row as it was drawn.
    QCoro::Task<> openForm(std::optional<RowRef> row);
    QCoro::Task<> confirmDelete(RowRef row);
    void openDetail(RowRef row);

private:
    QString t(const char* key) const;
    QWidget* rowOf(std::size_t index, bool odd);
    StaffScreenInputs in_;
    QPointer<InstitutionState> state_;
    QString search_;
    std::vector<std::size_t> shown_;
    QWidget* figures_ = nullptr;
    QWidget* searchBar_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

// One employee's balance, salary and next salary date, the pay, advance, bonus and deduction
// entries, and the history (the latest first).
class InstEmployeeDetail : public QWidget {
    Q_OBJECT
public:
    InstEmployeeDetail(StaffScreenInputs inputs, RowRef row, QWidget* parent = nullptr);
    void redraw();
    QCoro::Task<> addEntry(QString kind);
    const RowRef& row() const { return row_; }

private:
    QString t(const char* key) const;
    StaffScreenInputs in_;
    QPointer<InstitutionState> state_;
    RowRef row_;
    QWidget* side_ = nullptr;
    QVBoxLayout* history_ = nullptr;
};

class InstExpensesScreen : public QWidget {
    Q_OBJECT
public:
    explicit InstExpensesScreen(StaffScreenInputs inputs, QWidget* parent = nullptr);
    void redraw();
    void setSearch(const QString& text);
    void moveMonth(int by);
    QDate month() const { return month_; }
    const std::vector<std::size_t>& shown() const { return shown_; }
    QString totalText() const { return total_; }
    QCoro::Task<> openForm();
    QCoro::Task<> remove(RowRef row);

private:
    QString t(const char* key) const;
    StaffScreenInputs in_;
    QPointer<InstitutionState> state_;
    QString search_;
    QDate month_;
    QString total_;
    std::vector<std::size_t> shown_;
    QWidget* monthBar_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* monthLabel_ = nullptr;
    QWidget* totalCard_ = nullptr;
};

class InstAssetsScreen : public QWidget {
    Q_OBJECT
public:
    explicit InstAssetsScreen(StaffScreenInputs inputs, QWidget* parent = nullptr);
    void redraw();
    void setSearch(const QString& text);
    const std::vector<std::size_t>& shown() const { return shown_; }
    QCoro::Task<> openForm(std::optional<RowRef> row);
    QCoro::Task<> remove(RowRef row);

private:
    QString t(const char* key) const;
    StaffScreenInputs in_;
    QPointer<InstitutionState> state_;
    QString search_;
    std::vector<std::size_t> shown_;
    QWidget* figures_ = nullptr;
    QWidget* searchBar_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

// The module's screens for "employees", "expenses" and "assets".
QWidget* employeesScreen(InstitutionScreen& root);
QWidget* expensesScreen(InstitutionScreen& root);
QWidget* assetsScreen(InstitutionScreen& root);

}  // namespace kavlo::institution
