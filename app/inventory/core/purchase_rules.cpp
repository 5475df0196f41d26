/*
 * Computes on the order, supplier and product records passed in and keeps no state between calls.
 * purchaseLines turns both stored forms of an order into one list, which quantitiesByName can then
 * sum per product. The lookups answer with an index into the caller's vector, so a result holds
 * only while that vector keeps its rows in place. chargeSupplier is the one function here that
 * changes a record; the others only read.
 */
#include "inventory/core/purchase_rules.h"

#include "debt/core/unified_debt.h"
#include "l10n/unit_names.h"
#include "models/audit.h"
#include "stock/core/product_units.h"

#include <cmath>

namespace kavlo::inventory {

// U+060C is the Arabic comma, here followed by a space.
QString joinNames(const QStringList& names) { return names.join(QStringLiteral("\u060C ")); }

namespace {
double cents(double value) { return std::round(value * 100.0) / 100.0; }  // halves away from zero
}  // namespace

double CostChange::suggestedSell() const {
    // Written as a negation so that a NaN sell price also ends here, with the new cost returned
    // unrounded.
    if (!(oldSell > 0)) return newCost;
    // Cost 10 sold at 15 and now bought at 12 gives 15 * 1.2 = 18.
    if (oldCost > 0) return cents(oldSell * (newCost / oldCost));
    // Reached without a positive old cost, where the ratio would divide by zero: sell 5, cost 0
    // and new cost 3 give 5 + 3 = 8.
    const double shifted = oldSell + (newCost - oldCost);
    return shifted > newCost ? cents(shifted) : newCost;
}

std::vector<Json> purchaseLines(const Json& order) {
    // An "items" array decides even when empty: the result is then no lines, not the single-item
    // form. Entries that are not objects are dropped, so a position in the result can differ from
    // the one in "items".
    if (const Json* items = json::field(order, "items"); items && items->is_array()) {
        std::vector<Json> lines;
        lines.reserve(items->size());
        for (const Json& line : *items)
            if (line.is_object()) lines.push_back(line);
        return lines;
    }
    Json line = Json::object();
    line["product"] = json::str(json::text(order, "product"));
    line["quantity"] = json::whole(order, "quantity");
    line["price"] = json::number(order, "price");
    line["total"] = json::number(order, "total");
    return {line};
}

namespace {

QString purchaseQtyLabelNamed(const Json& line, const QString& unit) {
    if (stock::ProductUnits::isPackLine(line))
        return QStringLiteral("%1 %2").arg(json::whole(line, "unitQty")).arg(unit);
    const QString qty = QString::number(json::whole(line, "quantity"));
    return unit.isEmpty() ? qty : qty + QLatin1Char(' ') + unit;
}

}  // namespace

QString purchaseQtyLabel(const Json& line) { return purchaseQtyLabelNamed(line, json::text(line, "unit")); }

QString purchaseQtyLabel(const Json& line, const QString& language) {
    const QString unit = json::text(line, "unit");
    // A pack's unit name is passed on as stored; only a base unit goes through shownUnitName.
    return purchaseQtyLabelNamed(line, stock::ProductUnits::isPackLine(line) ? unit : shownUnitName(language, unit));
}

std::vector<std::pair<QString, qint64>> quantitiesByName(const std::vector<Json>& lines) {
    std::vector<std::pair<QString, qint64>> sums;
    for (const Json& line : lines) {
        const QString name = json::text(line, "product").trimmed();
        const qint64 qty = json::whole(line, "quantity");
        // The linear search keeps first-seen order and compares case-sensitively: "Rice" 2, "Oil"
        // 1, " Rice " 3 give Rice 5, Oil 1. Lines without a name share one entry under the empty
        // name.
        auto it = std::find_if(sums.begin(), sums.end(), [&](const auto& s) { return s.first == name; });
        if (it == sums.end())
            sums.emplace_back(name, qty);
        else
            it->second += qty;
    }
    return sums;
}

// A cost that is not finite is written as 0.0, because JSON has no number for it.
QString lotCostNote(const QString& lot, double cost) {
    // The JSON form of a double is its shortest round-trip text, "10.0" for a whole value.
    const QString figure = std::isfinite(cost) ? QString::fromStdString(json::dump(Json(cost))) : QStringLiteral("0.0");
    return lot + QStringLiteral(" @ ") + figure;
}

std::optional<std::size_t> debtPartyById(const std::vector<Json>& parties, const QString& id) {
    if (id.isEmpty()) return std::nullopt;
    for (std::size_t i = 0; i < parties.size(); ++i) {
        const Json& p = parties[i];
        // A deleted or trashed row with the same id does not end the search; a live one further on
        // is still found.
        if (json::textForm(p, "id") == id && !Audit::isDeleted(p) && !Audit::isTrashed(p)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> purchaseParty(const Json& order, const std::vector<Json>& suppliers) {
    const QString id = json::textForm(order, "supplierId");
    if (!id.isEmpty()) return debtPartyById(suppliers, id);
    const QString name = json::text(order, "supplier");
    // An order whose supplier name has an empty key gets no account, before any matching is tried.
    if (debt::UnifiedDebt::nameKey(name).isEmpty()) return std::nullopt;
    const std::vector<std::size_t> found = debt::UnifiedDebt::matchIndexes(name, suppliers);
    // With two suppliers under one name the order belongs to neither, so no account is picked by
    // guess.
    if (found.size() != 1) return std::nullopt;
    return found.front();
}

bool hasPurchasePayment(const Json& order, const std::vector<Json>& suppliers, const std::vector<Json>& purchases) {
    if (!json::boolean(order, "onCredit") || json::text(order, "status") != QLatin1String("received")) return false;
    if (json::number(order, "debtAllocated") > 0) return true;
    const double total = json::number(order, "total");
    // Entries are recognised by address, so `order` must be the element inside `purchases` itself;
    // a copy would match none. With a total of 100 the limit is 99.996: an open amount of 99.998
    // counts as unpaid in full, 99.99 as partly paid.
    for (const debt::DebtEntry& entry : debt::UnifiedDebt::entriesToRead(true, suppliers, purchases))
        if (entry.doc == &order && entry.due < total - kMoneyTolerance) return true;
    return false;
}

std::optional<std::size_t> liveProductNamed(const std::vector<Json>& products, const QString& name) {
    if (name.isEmpty()) return std::nullopt;
    for (std::size_t i = 0; i < products.size(); ++i) {
        const Json& p = products[i];
        // Only the stored name is trimmed, so the caller must pass a trimmed `name`, as
        // quantitiesByName returns it.
        if (json::text(p, "name").trimmed() == name && !Audit::isDeleted(p) && !Audit::isTrashed(p)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> anyProductNamed(const std::vector<Json>& products, const QString& name) {
    if (name.isEmpty()) return std::nullopt;
    // May stop at a trashed row standing before a live one of the same name, so its index can
    // differ from liveProductNamed's.
    for (std::size_t i = 0; i < products.size(); ++i)
        if (json::text(products[i], "name").trimmed() == name) return i;
    return std::nullopt;
}

void chargeSupplier(Json& supplier, double amount, const QString& note, const QString& date, const QString& purchaseId) {
    // The amount is signed and goes unchanged into both the balance and the entry: debt 50 with
    // -20 becomes 30.
    supplier["debt"] = json::number(supplier, "debt") + amount;
    // A missing or non-array "transactions" is replaced, since the entry below is pushed onto an
    // array.
    if (!supplier.contains("transactions") || !supplier["transactions"].is_array()) supplier["transactions"] = Json::array();
    Json entry = Json::object();
    entry["amount"] = amount;
    entry["note"] = json::str(note);
    entry["date"] = json::str(date);
    entry["purchaseId"] = json::str(purchaseId);
    supplier["transactions"].push_back(std::move(entry));
}

}  // namespace kavlo::inventory
