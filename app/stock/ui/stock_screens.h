#pragma once
// The stock screens of the shop, in four tabs: a product's lots (with the lot sold next), the
// stock-move log newest first, the expiry report by alert period, and the shelves (added, renamed,
// deleted only while no product is placed on them). They read the run's lot store, the ledger's
// stored log (searched by its fields, type label and reference), the expiry periods and the shop's
// shelf store; only the shelves are written here.

#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "utils/json_util.h"

class Clock;
class KavloSegmented;
class KavloTable;
class KavloField;
class QLabel;
class QStackedWidget;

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

private:
    QWidget* lotsPage();
    QWidget* ledgerPage();
    QWidget* expiryPage();
    QWidget* shelvesPage();
    void refreshLots();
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
    QLabel* lotsHeader_ = nullptr;
    std::vector<QString> shelfIds_;
    std::vector<Json> moves_;  // as read when the moves tab was shown, newest first
    QString ledgerQuery_;
};

// The moves a search keeps, in the order given: all for a blank query, else those whose fields,
// type label or "ref" hold every word (a typed adjustment number finds its move).
std::vector<const Json*> matchingMoves(const std::vector<Json>& moves, const QString& query, const QString& language);

}  // namespace kavlo::stock
