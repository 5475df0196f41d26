#pragma once
// A purchase order's life after the editor: the commit of the editor's lines (a new order, an
// edit of a pending one, an edit of a received one that moves the differences into stock and the
// supplier's debt), the receipt into stock, and the removal with its reversal. Each one checks
// everything first, then changes the products, orders, suppliers, lots and moves in one
// synchronous run, and stores them in one change; a refusal changes nothing.
//
// Fixed against the first form of these rules: a receipt refuses an order naming a product that
// is not (or no longer) in the inventory instead of charging the supplier for goods that never
// came in; the removal sums the lines of one product before comparing with its stock; every
// quantity and price is read as a finite number (quantity at least 1, prices 0 or more).

#include "inventory/core/inventory_write.h"
#include "inventory/core/purchase_rules.h"
#include "payments/core/payment_boxes.h"
#include "stock/core/product_units.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kavlo::inventory {

// What the box checks need: the balances as the records give them now, the bank accounts (their
// names in the message) and the currency.
struct BoxCheck {
    std::function<payments::BoxBalances()> balances;
    std::vector<payments::BankAccount> banks;
    QString currency;
};

// ---- Receipt --------------------------------------------------------------------------------------
// Receives the order with that id: its lines into stock (one lot and one move each), a credit
// order on its supplier's debt, the order "received". Refused (nothing changed) for a paid order
// its box cannot pay, a credit order without its supplier account, a product that tracks expiry
// without a date, and a line whose product is not in the inventory (the trash counts as gone).
InventoryResult applyReceipt(InventoryWrite& write, InventoryServices& services, const QString& orderId,
                             const BoxCheck& box);
QCoro::Task<InventoryResult> receiveOrder(InventoryServices services, QString orderId, BoxCheck box,
                                          std::function<bool()> stillShown = {});

// ---- Removal --------------------------------------------------------------------------------------
// Removes the order with that id; a received one only when its goods are all still on hand (the
// lines of one product summed) and no supplier payment is set against it: then its stock and its
// supplier's debt are reversed first.
InventoryResult applyRemoval(InventoryWrite& write, InventoryServices& services, const QString& orderId);
QCoro::Task<InventoryResult> removeOrder(InventoryServices services, QString orderId,
                                         std::function<bool()> stillShown = {});

// ---- Commit ---------------------------------------------------------------------------------------
struct OrderLineDraft {
    QString product;              // the product's name
    stock::SaleUnit unit;         // the unit the line is entered in
    QString qtyText, priceText;   // as typed, in that unit
    QString expiry, batchNumber;  // expiry-tracked products
    Json kept = Json::object();   // "batchId"/"batchIds" of the edited line, kept
};

struct OrderDraft {
    std::optional<QString> editId;    // the edited order; none for a new one
    std::optional<QString> supplierId;  // the chosen supplier's id; none: no supplier
    QString supplierName;             // for a chosen supplier that had no id yet (matched by name key)
    bool onCredit = false;
    QString box = QStringLiteral("cash");
    QString dueDate;
    QString note;
    std::vector<OrderLineDraft> lines;
};

// The stored line of a draft line: quantity a whole number of at least 1, price finite and 0 or
// more; none when either is not.
std::optional<Json> storedLine(const OrderLineDraft& line);

InventoryResult applyCommit(InventoryWrite& write, InventoryServices& services, const OrderDraft& draft,
                            const BoxCheck& box, QString* savedId = nullptr);
QCoro::Task<InventoryResult> commitOrder(InventoryServices services, OrderDraft draft, BoxCheck box,
                                         std::function<bool()> stillShown = {});

// ---- Cost change --------------------------------------------------------------------------------
// The prompt's answer: each product found again at its index with the same trimmed name takes the
// new cost as its buy price and, when the typed sell price reads as a number above 0, that sell
// price. Later changes of one product win.
struct PriceUpdate {
    CostChange change;
    QString sellText;
};
QCoro::Task<InventoryResult> updatePrices(InventoryServices services, std::vector<PriceUpdate> updates);

// One change per order at a time: a second receipt or removal of the same order while the first
// runs is dropped.
class OrderGuard {
public:
    bool enter(const QString& id);
    void leave(const QString& id) { busy_.remove(id); }
    bool busy(const QString& id) const { return busy_.contains(id); }

private:
    QSet<QString> busy_;
};

}  // namespace kavlo::inventory
