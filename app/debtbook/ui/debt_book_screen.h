#pragma once
// The debt book's home: the people with their balance in the chosen currency, the two totals,
// currency choice, search and direction filter, and the doors to adding an amount, a person's
// statement, the reminders, the reports and the backup import. The lists are the keeper's; the
// screen reloads when a pull (or any other writer) changes any of the three book keys.

#include "debtbook/core/book_keeper.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class Clock;
class KavloField;
class KavloTable;
class KavloButton;
class KavloIconButton;
class QHBoxLayout;
class QLabel;
class ShareSheet;

namespace kavlo::books {
class Books;
}

namespace kavlo::debtbook {

class BookRowsModel;

struct DebtBookInputs {
    books::Books* books = nullptr;
    const Clock* clock = nullptr;
    ShareSheet* share = nullptr;
    QString language;
    QString currencyLabel;  // the app's currency code: the base currency's label
    // The backup import's entry (the import module fills it); empty: the entry says it is to come.
    std::function<QCoro::Task<>(QWidget* from)> runImport;
};

class DebtBookScreen : public QWidget {
    Q_OBJECT
public:
    explicit DebtBookScreen(DebtBookInputs inputs, QWidget* parent = nullptr);

    BookKeeper& keeper() { return *keeper_; }
    QCoro::Task<> reload();
    void redraw();

    void selectCurrency(const Currency& currency);
    void setFilter(BookFilter filter);
    void setQuery(const QString& query);
    const Currency& selectedCurrency() const { return currency_; }
    std::vector<Currency> currencies() { return keeper_->currencies(); }
    // Indices (in the keeper's accounts) of the rows shown, in order.
    const std::vector<std::size_t>& shownRows() const;

    // Actions.
    QCoro::Task<> addAmount(QString accountId = {});
    void openStatement(std::size_t index);
    QCoro::Task<> addCurrency();
    QCoro::Task<> openReports();
    QCoro::Task<> openReminders();
    QCoro::Task<> runImport();

    // Parts, for tests.
    KavloTable* table() const { return table_; }
    QLabel* owesMeTotal() const { return owesMe_; }
    QLabel* iOweTotal() const { return iOwe_; }
    QLabel* reminderBadge() const { return badge_; }
    KavloField* searchField() const { return search_; }
    QWidget* currencyBar() const { return chips_; }
    KavloIconButton* importButton() const { return import_; }

private:
    QString t(const char* key) const;

    DebtBookInputs in_;
    BookKeeper* keeper_;
    Currency currency_;
    BookFilter filter_ = BookFilter::all;
    QString query_;
    QWidget* chips_ = nullptr;
    QHBoxLayout* chipRow_ = nullptr;
    QHBoxLayout* filterRow_ = nullptr;
    QWidget* filters_ = nullptr;
    QLabel* owesMe_ = nullptr;
    QLabel* iOwe_ = nullptr;
    QLabel* badge_ = nullptr;
    KavloField* search_ = nullptr;
    KavloTable* table_ = nullptr;
    BookRowsModel* model_ = nullptr;
    QWidget* spinner_ = nullptr;
    KavloIconButton* import_ = nullptr;
};

}  // namespace kavlo::debtbook
