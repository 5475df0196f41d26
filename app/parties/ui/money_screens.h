#pragma once
// The expenses list with its add/edit sheet, the cash box with its boxes, history, movements,
// transfers and bank accounts, and the period reports. Each reads the shop's lists through its
// inputs and writes through the module's use cases (money_actions, reports).

#include "models/user_role.h"
#include "parties/core/cash_history.h"
#include "parties/core/money_actions.h"
#include "parties/core/reports.h"
#include "ui/redraw_when_shown.h"

#include <QAbstractTableModel>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class KavloTable;
class QLabel;
class QVBoxLayout;

namespace kavlo::books {
class Books;
}

namespace kavlo::parties {

using ListGetter = std::function<const std::vector<Json>&()>;

struct MoneyInputs {
    QString language = QStringLiteral("ar");
    QString currency;
    books::Books* books = nullptr;
    const Clock* clock = nullptr;
    std::function<quint64()> version;
    // Owner, or supervisor with the cash-box grant: box balances are shown to them only.
    std::function<bool()> canSeeBoxes;
    std::function<UserRole()> role;
    // The balances as the shop's lists give them now, over these bank accounts.
    std::function<payments::BoxBalances(const std::vector<payments::BankAccount>&)> balances;
    ListGetter expenses, sales, purchases, customers, suppliers, cash, products, returns;
};

// The words of a refused money write (box_insufficient with the box, amounts and currency; the
// available amount masked for a role that may not see the box).
QString moneyErrorText(const MoneyInputs& in, const MoneyRefusal& refusal, const std::vector<payments::BankAccount>& banks,
                       bool boxInsufficientText);

class ExpensesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesScreen(MoneyInputs inputs, QWidget* parent = nullptr);
    void refresh();
    // The shop\'s lists changed: redrawn now when shown, else when next shown.
    void booksChanged();
    void setQuery(const QString& query);
    QString totalText() const { return total_; }
    int rowCount() const;
    QCoro::Task<> openSheet(std::optional<std::size_t> index);
    QCoro::Task<> remove(std::size_t index);
    QCoro::Task<> rowActions(std::size_t index);

private:
    QString t(const char* key) const;
    MoneyInputs in_;
    // A hidden tab does not walk a year of records at every change made elsewhere.
    kavlo::RedrawWhenShown redraw_{this, [this] { refresh(); }};
    std::vector<payments::BankAccount> banks_;
    QAbstractTableModel* model_ = nullptr;
    std::vector<std::size_t> rows_;
    QString query_;
    KavloTable* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QString total_;
};

// The history rows as a model: words are made for the rows painted only.
class CashHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { title, date, amount, count };
    CashHistoryModel(const MoneyInputs& inputs, const std::vector<payments::BankAccount>& banks, QObject* parent = nullptr);
    void setRows(std::vector<CashHistoryRow> rows);
    const CashHistoryRow& row(int i) const { return rows_[std::size_t(i)]; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QString titleOf(const CashHistoryRow& row) const;

private:
    const MoneyInputs& in_;
    const std::vector<payments::BankAccount>& banks_;
    std::vector<CashHistoryRow> rows_;
};

class CashBoxScreen : public QWidget {
    Q_OBJECT
public:
    explicit CashBoxScreen(MoneyInputs inputs, QWidget* parent = nullptr);
    void refresh();
    // The shop\'s lists changed: redrawn now when shown, else when next shown.
    void booksChanged();
    void select(const std::optional<QString>& box);
    QString headlineText() const { return headline_; }
    QStringList boxTexts() const { return boxTexts_; }
    CashHistoryModel* history() const { return model_; }
    QCoro::Task<> openMove(bool isIn);
    QCoro::Task<> openTransfer();
    QCoro::Task<> removeRow(int row);
    QCoro::Task<> manageBanks();

private:
    QString t(const char* key) const;
    payments::BoxBalances balances() const;
    MoneyInputs in_;
    // A hidden tab does not walk a year of records at every change made elsewhere.
    kavlo::RedrawWhenShown redraw_{this, [this] { refresh(); }};
    std::vector<payments::BankAccount> banks_;
    std::optional<QString> selected_;
    CashHistoryModel* model_ = nullptr;
    KavloTable* table_ = nullptr;
    QVBoxLayout* top_ = nullptr;
    QString headline_;
    QStringList boxTexts_;
};

class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportsScreen(MoneyInputs inputs, QWidget* parent = nullptr);
    void refresh();
    // The shop\'s lists changed: redrawn now when shown, else when next shown.
    void booksChanged();
    void setPeriod(ReportPeriod period, std::optional<DayRange> custom = std::nullopt);
    QStringList cardTexts() const { return cards_; }
    QStringList bannerTexts() const { return banners_; }
    int computations() const { return view_.computations(); }
    QCoro::Task<> pickPeriod();
    QCoro::Task<> fixZeroCost();
    void undoZeroCost();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString t(const char* key) const;
    QString periodLabel() const;
    int columns_ = 0;
    // A hidden tab does not walk a year of records at every change made elsewhere.
    kavlo::RedrawWhenShown redraw_{this, [this] { refresh(); }};
    MoneyInputs in_;
    ReportPeriod period_ = ReportPeriod::all;
    std::optional<DayRange> custom_;
    ReportView view_;
    QVBoxLayout* body_ = nullptr;
    QStringList cards_;
    QStringList banners_;
};

}  // namespace kavlo::parties
