#pragma once
// The purchase order editor: supplier, credit or the paying box, due date, note and the lines
// (product, unit, quantity, price in that unit). Its save runs the order commit; it closes with
// true once the order is stored.

#include "inventory/core/purchase_orders.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class KavloField;
class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace kavlo::inventory {

struct OrderEditorInputs {
    QString language = QStringLiteral("ar");
    QString currency;
    bool canSeeBoxes = true;
    // AppUser::canSeeCost: a seller types the buy price unseen and reads the totals masked.
    bool canSeeCost = true;
    std::function<InventoryServices()> services;
    std::function<BoxCheck()> boxes;
    std::vector<Json> suppliers;  // as they are now
    std::vector<Json> products;
    std::optional<Json> order;    // the edited order; none: a new one
};

class PurchaseOrderEditor : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseOrderEditor(OrderEditorInputs inputs, QWidget* parent = nullptr);

    OrderDraft draft() const;
    QCoro::Task<bool> save();
    // Adds a line of the product chosen in the picker with the typed quantity and price.
    void addLine();
    // A name the product list does not hold: a bare product is made for it (prices, reorder level),
    // then the line is added for it.
    QCoro::Task<> addUnknownProduct(QString name);
    std::size_t lineCount() const { return lines_.size(); }
    QString boxLine() const;
    QString lastError() const { return lastError_; }
    // The dialog's title and its action bar (cancel, save): the kit keeps them in sight while the
    // lines scroll.
    QString title() const;
    QList<QWidget*> actions() const { return actions_; }

    QComboBox* supplierBox() const { return supplier_; }
    QComboBox* productBox() const { return product_; }
    QComboBox* unitBox() const { return unit_; }
    QCheckBox* creditBox() const { return credit_; }
    KavloField* qtyField() const { return qty_; }
    KavloField* priceField() const { return price_; }

private:
    QString t(const char* key) const;
    QList<QWidget*> actions_;
    void showLines();
    void fillUnits();
    void updateBoxLine();
    // An amount at cost with the currency, or the masked figure for a role that may not see costs.
    QString money(double amount, int decimals) const;

    OrderEditorInputs in_;
    std::vector<OrderLineDraft> lines_;
    QComboBox* supplier_ = nullptr;
    QCheckBox* credit_ = nullptr;
    QComboBox* box_ = nullptr;
    KavloField* due_ = nullptr;
    KavloField* note_ = nullptr;
    QComboBox* product_ = nullptr;
    QComboBox* unit_ = nullptr;
    KavloField* qty_ = nullptr;
    KavloField* price_ = nullptr;
    KavloField* expiry_ = nullptr;
    QVBoxLayout* linesHost_ = nullptr;
    QLabel* boxLine_ = nullptr;
    bool saving_ = false;
    QString lastError_;
};

QCoro::Task<bool> showPurchaseOrderEditor(QWidget* context, OrderEditorInputs inputs);

}  // namespace kavlo::inventory
