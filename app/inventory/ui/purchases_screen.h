#pragma once
// The shop's purchase orders: the pending and received totals, the search, one row per order, and
// the order editor (new or edit), the receipt into stock with its cost-change prompt, and the
// removal. Receipt and removal run one at a time per order (OrderGuard). Box balances show to the
// owner and to a supervisor with the cash-box grant; others see them masked. The orders' totals and
// the pending and received sums are buying costs: masked for a role that may not see costs.

#include "inventory/core/inventory_write.h"
#include "inventory/core/purchase_orders.h"

#include <QAbstractTableModel>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class KavloTable;
class QVBoxLayout;

namespace kavlo::inventory {

struct PurchasesScreenInputs {
    QString language = QStringLiteral("ar");
    QString currency;
    bool canSeeBoxes = true;  // owner, or supervisor with the cash-box grant
    bool canSeeCost = true;   // AppUser::canSeeCost
    std::function<const std::vector<Json>&()> purchases;
    std::function<const std::vector<Json>&()> suppliers;
    std::function<const std::vector<Json>&()> products;
    std::function<InventoryServices()> services;
    // The balances as the records give them now, with the bank accounts.
    std::function<BoxCheck()> boxes;
    // Sends the order: "whatsapp", "pdf" or "share" (the system share sheet); none: not offered.
    std::function<QCoro::Task<>(QWidget* from, Json order, QString how)> share;
};

class PurchaseRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { number, supplier, date, total, payment, status, count };
    PurchaseRowsModel(const PurchasesScreenInputs& inputs, QObject* parent = nullptr);
    void setQuery(const QString& query);
    void refresh();
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    std::size_t orderAt(int row) const { return rows_[std::size_t(row)]; }

private:
    const PurchasesScreenInputs& in_;
    QString query_;
    std::vector<std::size_t> rows_;
};


class PurchasesScreen : public QWidget {
    Q_OBJECT
public:
    explicit PurchasesScreen(PurchasesScreenInputs inputs, QWidget* parent = nullptr);

    void refresh();
    void setQuery(const QString& query);
    PurchaseRowsModel* model() const { return model_; }
    QStringList cardTexts() const { return cardTexts_; }

    QCoro::Task<> openEditor(std::optional<std::size_t> index);
    QCoro::Task<> receive(std::size_t index);
    QCoro::Task<> remove(std::size_t index);
    QCoro::Task<> rowActions(std::size_t index);

private:
    QString t(const char* key) const;
    void rebuildCards();
    QCoro::Task<> promptCostChange(std::vector<CostChange> changes);
    void say(const InventoryResult& result);

    PurchasesScreenInputs in_;
    OrderGuard guard_;
    PurchaseRowsModel* model_ = nullptr;
    KavloTable* table_ = nullptr;
    QVBoxLayout* cardsHost_ = nullptr;
    QStringList cardTexts_;
};

}  // namespace kavlo::inventory
