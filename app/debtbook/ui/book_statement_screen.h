#pragma once
// One person's page of the debt book: the balance and entries of one currency at a time, and the
// account's actions (add, edit or delete an entry, share the statement, transfer a debt, set a
// collection reminder, close the account). Every change goes through the book's keeper and is
// written before the page shows it; the page follows the account by id through reloads and
// redraws 300 ms after a change heard from elsewhere.

#include "debtbook/core/book_keeper.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class KavloTable;
class QLabel;
class QHBoxLayout;
class ShareSheet;
class KavloButton;
template <typename T>
class KavloRowsModel;

namespace kavlo::debtbook {

struct StatementInputs {
    BookKeeper* keeper = nullptr;
    QString accountId;
    QString language;
    QString baseLabel;
    Currency selected;
    ShareSheet* share = nullptr;
    // The currencies the entry sheet offers (the book screen's list).
    std::function<std::vector<Currency>()> currencies;
};

class BookStatementScreen : public QWidget {
    Q_OBJECT
public:
    explicit BookStatementScreen(StatementInputs inputs, QWidget* parent = nullptr);

    void redraw();
    const Currency& currency() const { return currency_; }
    void setCurrency(const Currency& currency);
    // The account as last found (the given one when it is gone).
    const Json& account();
    // The statement text of the shown currency.
    QString statement();

    // Actions (the top bar's and the rows').
    QCoro::Task<> add();
    QCoro::Task<> editOrDelete(int row);
    QCoro::Task<> share();
    QCoro::Task<> transfer();
    QCoro::Task<> reminder();
    QCoro::Task<> close();

    // Parts, for tests.
    KavloTable* entriesTable() const { return table_; }
    QLabel* balanceLabel() const { return balance_; }
    QLabel* directionLabel() const { return direction_; }
    QWidget* currencyBar() const { return chips_; }
    const std::vector<Json>& shownEntries() const;

private:
    QString t(const char* key) const;
    QString label(const Currency& c) const;

    StatementInputs in_;
    Currency currency_;
    Json last_;
    QTimer remoteTimer_;
    QLabel* title_ = nullptr;
    QWidget* chips_ = nullptr;
    QHBoxLayout* chipRow_ = nullptr;
    QLabel* balance_ = nullptr;
    QLabel* arrow_ = nullptr;
    QLabel* direction_ = nullptr;
    KavloTable* table_ = nullptr;
    KavloRowsModel<Json>* model_ = nullptr;
};

}  // namespace kavlo::debtbook
