#pragma once
// The stock screens of the shop, in four tabs: a product's lots (what is left and its worth at
// cost, the average cost, the first and last purchases with the trend of their cost, a search among
// the lots, the lot sold next, and the expiry date recorded for a lot that has none), the
// stock-move log newest first, the expiry report by alert period, and the shelves (added, renamed,
// deleted only while no product is placed on them). They read the run's lot store, the ledger's
// stored log (searched by its fields, type label and reference), the expiry periods and the shop's
// shelf store; the shelves, the periods and a lot's expiry date are written here. Buying costs (unit
// costs, values at cost, purchase costs) are masked for a role that may not see them.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

#include "utils/json_util.h"

class Clock;
class ErrorView;
class KavloSegmented;
class KavloTable;
class KavloField;
class QStackedWidget;
class QVBoxLayout;
class RecordSearchBar;

namespace kavlo::books {
class Books;
}

namespace kavlo::stock {

class StockBatchStore;
class StockLedger;
class ShelfStore;


class StockScreens : public QWidget {
public:
    struct Inputs {
        books::Books* books = nullptr;
        StockBatchStore* lots = nullptr;
        StockLedger* ledger = nullptr;
        ShelfStore* shelves = nullptr;
        std::function<const std::vector<Json>&()> products;
        QString language;
        QString currency;
        const Clock* clock = nullptr;
        bool canSeeCost = true;  // AppUser::canSeeCost
    };
    explicit StockScreens(Inputs inputs, QWidget* parent = nullptr);

    // Reads what is shown again (the products, lots, moves, periods and shelves).
    void refresh();
    // Shows the lots of one product.
    void showLots(const QString& product);
    // Shows one tab: 0 lots, 1 moves, 2 expiry, 3 shelves.
    void showPage(int page);
    KavloTable* lotsTable() const { return lotsTable_; }
    KavloTable* ledgerTable() const { return ledgerTable_; }
    KavloTable* expiryTable() const { return expiryTable_; }
    KavloTable* shelvesTable() const { return shelvesTable_; }
    KavloSegmented* tabs() const { return tabs_; }
    // The lots page's parts, for the tests: the product's figures and purchase lines as shown, the
    // search among its lots.
    QStringList lotsSummaryTexts() const;
    RecordSearchBar* lotsSearch() const { return lotsSearch_; }
    // The lots page's row tap: a lot without a valid expiry date asks for one (a confirmation, then
    // the date picker) and records it.
    void tapLot(int row);

private:
    QWidget* lotsPage();
    QWidget* ledgerPage();
    QWidget* expiryPage();
    QWidget* shelvesPage();
    void refreshLots();
    void rebuildLotsSummary(const std::vector<const Json*>& lots);
    QString cost(double amount) const;
    void recordExpiry(const QString& lotId);
    void refreshLedger();
    void refreshExpiry();
    void refreshShelves();
    QDate today() const;
    void addShelf();
    void editPeriods();
    void shelfAction(int row);
    void renameShelf(const QString& id);
    void deleteShelf(const QString& id);
    void showLedger();

    Inputs in_;
    QString product_;
    KavloSegmented* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    KavloField* productField_ = nullptr;
    KavloTable* lotsTable_ = nullptr;
    KavloTable* ledgerTable_ = nullptr;
    KavloTable* expiryTable_ = nullptr;
    KavloTable* shelvesTable_ = nullptr;
    QWidget* lotsSummary_ = nullptr;
    QVBoxLayout* lotsSummaryBox_ = nullptr;
    RecordSearchBar* lotsSearch_ = nullptr;
    QString lotsQuery_;
    QStringList summaryTexts_;
    ErrorView* expiryError_ = nullptr;
    std::vector<QString> shelfIds_;
    std::vector<Json> moves_;  // as read when the moves tab was shown, newest first
    QString ledgerQuery_;
};

// The positions of the lots a search keeps, in the order given: all for a blank query, else those
// whose "lot", "ref", "date", "source" or source label (`language`) hold every word.
std::vector<std::size_t> matchingLots(const std::vector<const Json*>& lots, const QString& query, const QString& language);

// The moves a search keeps, in the order given: all for a blank query, else those whose fields,
// type label or "ref" hold every word (a typed adjustment number finds its move).
std::vector<const Json*> matchingMoves(const std::vector<Json>& moves, const QString& query, const QString& language);

}  // namespace kavlo::stock
