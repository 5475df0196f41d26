#pragma once
// Rules shared by the purchase order's commit, receipt, removal and sharing: the line view of an
// order, the supplier account of an order, whether a supplier payment is set against it, the
// quantity label of a line, the cost suggested after a change of cost, and the result every
// inventory use case answers (an outcome and a text key with its placeholders, never words).

#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kavlo::inventory {

// Two money figures within this count as equal; a box may pay this much beyond its balance.
inline constexpr double kMoneyTolerance = 0.004;
// Names inside messages and notes are joined so in every language.
QString joinNames(const QStringList& names);

enum class InventoryOutcome {
    done,     // written
    refused,  // a check said no; nothing changed (message says why)
    failed,   // the books could not be read or written; nothing changed ("save_failed_retry")
    ignored,  // nothing to do (the order went, was received meanwhile, a second press)
};

// A text of the table with its placeholders ("{items}" -> "Rice (2/3)"), or a literal text.
struct InventoryMessage {
    QString key;
    std::vector<std::pair<QString, QString>> args;
    bool operator==(const InventoryMessage&) const = default;
};

// A line of a received order that arrived at another cost than its product's buy price.
struct CostChange {
    std::size_t productIndex = 0;
    QString product;
    double oldCost = 0;
    double newCost = 0;
    double oldSell = 0;
    // A sell price keeping the old margin: the old ratio of sell to cost, else the old difference,
    // never below the new cost; rounded to cents (halves away from zero).
    double suggestedSell() const;
};

struct InventoryResult {
    InventoryOutcome outcome = InventoryOutcome::ignored;
    InventoryMessage message;
    std::vector<CostChange> costChanges;  // receipt only
    bool ok() const { return outcome == InventoryOutcome::done; }
};

// The order's lines as copies; an order of the older single-item form gives its one line
// {"product", "quantity", "price", "total"} built from its own fields.
std::vector<Json> purchaseLines(const Json& order);
// "3 carton" for a pack line (its packs), else the base quantity and the unit when named.
QString purchaseQtyLabel(const Json& line);
// The same with the unit shown in `language` (`shownUnitName`), for the order's pages and texts.
QString purchaseQtyLabel(const Json& line, const QString& language);
// Base quantities summed per trimmed product name, in first-seen order.
std::vector<std::pair<QString, qint64>> quantitiesByName(const std::vector<Json>& lines);
// "LOT-001 @ 10.0": the lot code and the cost in its shortest form with at least one decimal.
QString lotCostNote(const QString& lot, double cost);

// The live party (status neither "deleted" nor "trashed") with that id; none for an empty id.
std::optional<std::size_t> debtPartyById(const std::vector<Json>& parties, const QString& id);
// The order's supplier account: by "supplierId" when set (no fall back to the name), else the one
// live supplier whose name key matches "supplier"; none with no or several matches.
std::optional<std::size_t> purchaseParty(const Json& order, const std::vector<Json>& suppliers);
// Whether a supplier payment is set against a received credit order: "debtAllocated" above 0, or
// its open amount in the suppliers' debt entries below its total by more than the tolerance.
bool hasPurchasePayment(const Json& order, const std::vector<Json>& suppliers, const std::vector<Json>& purchases);

// The first product (rows in the trash and deleted rows left out) whose trimmed name is `name`.
// The receipt's check and its application both use it, so they cannot disagree.
std::optional<std::size_t> liveProductNamed(const std::vector<Json>& products, const QString& name);
// The first product whose trimmed name is `name`, whatever its status.
std::optional<std::size_t> anyProductNamed(const std::vector<Json>& products, const QString& name);

// A supplier's debt moved by `amount` with one entry {"amount", "note", "date", "purchaseId"}.
void chargeSupplier(Json& supplier, double amount, const QString& note, const QString& date, const QString& purchaseId);

}  // namespace kavlo::inventory
