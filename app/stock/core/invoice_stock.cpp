/*
 * Moves the stock of a sale back to its products and out again, and reports beforehand what would
 * be lacking. returnInvoiceStock and reapplyInvoiceStock share one routine and differ in its sign;
 * the sale's "stockReturned" flag decides which of them may act, so repeating a call changes
 * nothing. For each line the product's "sold", its lots and the ledger move together, and the sale
 * and products passed in are changed in place. Lines find their products by name.
 */
#include "stock/core/invoice_stock.h"

#include "stock/core/stock_expiry.h"
#include "stock/core/stock_ledger.h"

#include <QHash>

#include <functional>

namespace kavlo::stock {

namespace {

bool isTrue(const Json& object, std::string_view key) {
    const Json* f = json::field(object, key);
    // Only the JSON value true counts; the text "true" or the number 1 does not.
    return f && f->is_boolean() && f->get<bool>();
}

bool isImported(const Json& sale) {
    const Json* f = json::field(sale, "importBatch");
    if (!f || f->is_null()) return false;
    // Null and the empty text mean not imported; any other value, even 0 or false, marks the sale
    // as imported.
    return !(f->is_string() && f->get<std::string>().empty());
}

// A line that moves stock: a map not marked "tracked" false.
bool isStockLine(const Json& line) {
    if (!line.is_object()) return false;
    // This is the test of InvoiceLines::isTracked, and the two must agree on what a free line is.
    const Json* tracked = json::field(line, "tracked");
    return !(tracked && tracked->is_boolean() && !tracked->get<bool>());
}

QString nameOf(const Json& record) { return json::textForm(json::field(record, "name")); }

template <typename Products>
auto* productNamed(Products& products, const QString& name) {
    // The first product with exactly this name wins, and its deleted status is not looked at.
    for (auto& product : products)
        if (product.is_object() && nameOf(product) == name) return &product;
    // Both returns must have the same pointer type, const or not, so the null is cast to it. The
    // expression inside decltype is never evaluated, so an empty list is no problem.
    return static_cast<decltype(&products.front())>(nullptr);
}

// On hand is derived from two counts: 10 bought and 4 sold leave 6. Sales and returns here change
// only "sold".
qint64 onHand(const Json& product) { return json::whole(product, "quantity") - json::whole(product, "sold"); }

// The sale's quantity per line name, over its stock lines with a name and at least one unit, in
// the order of their first line.
class SummedQuantities {
public:
    void add(const QString& name, qint64 qty) {
        const auto it = index_.constFind(name);
        if (it == index_.cend()) {
            // The size before the append is the position of the new entry. Entries are only ever
            // appended, so the stored positions stay right. Tea 2, Milk 1, Tea 3 gives Tea 5, Milk
            // 1.
            index_.insert(name, entries_.size());
            entries_.emplace_back(name, qty);
        } else {
            entries_[it.value()].second += qty;
        }
    }
    const std::vector<std::pair<QString, qint64>>& entries() const { return entries_; }

private:
    std::vector<std::pair<QString, qint64>> entries_;
    QHash<QString, std::size_t> index_;
};

// Whether the functions here move the sale's stock back in: a returned sale that is not imported
// and has a list of lines.
bool isReturnedSale(const Json& sale) {
    if (!sale.is_object() || isImported(sale) || !isTrue(sale, "stockReturned")) return false;
    const Json* items = json::field(sale, "items");
    return items && items->is_array();
}

// The sale's stock lines with a name and at least one unit, summed under the name `keyOf` gives
// their line name (an empty one leaves the line out). The sale has a list of lines.
SummedQuantities neededOf(const Json& sale, const std::function<QString(const QString&)>& keyOf) {
    SummedQuantities needed;
    for (const Json& line : *json::field(sale, "items")) {
        if (!isStockLine(line)) continue;
        const QString name = nameOf(line);
        const qint64 qty = json::whole(line, "qty");
        if (name.isEmpty() || qty < 1) continue;
        const QString key = keyOf(name);
        if (!key.isEmpty()) needed.add(key, qty);
    }
    return needed;
}

void applyInvoiceStock(Json& sale, std::vector<Json>& products, int sign, StockMoveType type, StockBooks books) {
    if (!sale.is_object()) return;
    const auto items = sale.find("items");
    if (items == sale.end() || !items->is_array()) return;
    const Json* serial = json::field(sale, "invoiceSerial");
    // A sale without a numeric serial goes into the ledger with an empty reference.
    const QString ref = serial && serial->is_number() ? QString::number(json::whole(sale, "invoiceSerial")) : QString();
    for (Json& line : *items) {
        if (!isStockLine(line)) continue;
        const QString name = nameOf(line);
        const qint64 qty = json::whole(line, "qty");
        if (name.isEmpty() || qty == 0) continue;
        Json* product = productNamed(products, name);
        // A line whose product is not in the list moves nothing: no count, no lots and no ledger
        // record.
        if (!product) continue;
        (*product)["sold"] = json::whole(*product, "sold") + sign * qty;
        if (sign < 0) {
            // The line's "lots" are what consume allotted when the stock was taken. They stay on
            // the line after a return and are replaced when the sale is taken again.
            books.lots.restoreAlloc(name, json::field(line, "lots"), qty);
        } else {
            // The line's own cost comes first, then the product's "buyPrice", then 0.
            const double fallback =
                json::numberOpt(line, "cost").value_or(json::numberOpt(*product, "buyPrice").value_or(0.0));
            Json allocations = books.lots.consume(name, qty, fallback, StockExpiry::isTracked(product));
            // Worked out before the allocations are moved into the line, as the variable no longer
            // holds them afterwards.
            const double cogs = StockBatchStore::cogsOf(&allocations);
            line["lots"] = std::move(allocations);
            // Cost per unit: allocations worth 30 for 4 units give 7.5. The test also keeps the
            // division away from a quantity that is not positive.
            line["cost"] = qty > 0 ? cogs / double(qty) : 0.0;
        }
        // The ledger takes the change of the stock on hand, which runs opposite to "sold": selling
        // 3 records -3, returning them 3. The product already carries its new count here.
        books.ledger.record(*product, -(sign * qty), type, {}, ref);
    }
}

}  // namespace

QStringList invoiceStockShortages(const Json& sale, const std::vector<Json>& products) {
    QStringList out;
    if (!isReturnedSale(sale)) return out;
    const SummedQuantities needed = neededOf(sale, [](const QString& name) { return name; });
    for (const auto& [name, qty] : needed.entries()) {
        const Json* product = productNamed(products, name);
        if (!product) continue;
        const qint64 have = onHand(*product);
        // Summing first matters: with 4 on hand, two lines of 3 would each pass alone, but
        // together they need 6 and report "Tea (4)".
        if (have < qty) out << name + QStringLiteral(" (") + QString::number(have) + u')';
    }
    return out;
}

std::vector<StockExpiryShortage> invoiceExpiryShortages(const Json& sale, const std::vector<Json>& products,
                                                        const StockBatchStore& lots) {
    std::vector<StockExpiryShortage> out;
    if (!isReturnedSale(sale)) return out;
    // Lots belong to a product by its trimmed name, so the tracked products' lines are summed by that.
    const SummedQuantities needed = neededOf(sale, [&products](const QString& name) {
        // The product is looked up by the name as written, but summed under the trimmed one.
        // Untracked products get an empty key, which neededOf leaves out.
        return StockExpiry::isTracked(productNamed(products, name)) ? name.trimmed() : QString();
    });
    for (const auto& [name, qty] : needed.entries())
        if (auto shortage = lots.expiryShortage(name, qty)) out.push_back(std::move(*shortage));
    return out;
}

void returnInvoiceStock(Json& sale, std::vector<Json>& products, StockBooks books) {
    // A sale already marked returned is left alone, so its stock cannot be added back twice.
    if (!sale.is_object() || isImported(sale) || isTrue(sale, "stockReturned")) return;
    applyInvoiceStock(sale, products, -1, StockMoveType::saleRevert, books);
    sale["stockReturned"] = true;
}

std::vector<StockExpiryShortage> reapplyInvoiceStock(Json& sale, std::vector<Json>& products, StockBooks books) {
    if (!sale.is_object() || isImported(sale) || !isTrue(sale, "stockReturned")) return {};
    // Every tracked product is checked before anything changes, so the sale is taken again whole
    // or not at all.
    std::vector<StockExpiryShortage> shortages = invoiceExpiryShortages(sale, products, books.lots);
    // Nothing has changed up to this point. Only expiry shortages stop the call; a caller that
    // also wants the counts on hand checked asks invoiceStockShortages before it.
    if (!shortages.empty()) return shortages;
    applyInvoiceStock(sale, products, +1, StockMoveType::sale, books);
    // The flag goes last: invoiceExpiryShortages looks only at returned sales, so with the flag
    // cleared earlier the check would find nothing.
    sale.erase("stockReturned");
    return {};
}

QStringList purchaseEditStockShortages(const std::vector<Json>& products, const QuantitiesByName& newQty,
                                       const QuantitiesByName& oldQty) {
    const auto quantityIn = [](const QuantitiesByName& quantities, const QString& name) -> qint64 {
        // The first entry of a name counts and repeated ones are not added up. A name that is
        // absent gives 0, so a product taken off the purchase is reduced by its whole old
        // quantity.
        for (const auto& [n, q] : quantities)
            if (n == name) return q;
        return 0;
    };
    // Old names come first, then those only in the new list, each once, which fixes the order of
    // the messages.
    QStringList names;
    for (const auto& [name, qty] : oldQty)
        if (!names.contains(name)) names << name;
    for (const auto& [name, qty] : newQty)
        if (!names.contains(name)) names << name;
    QStringList out;
    for (const QString& name : names) {
        // Going from 10 to 4 takes 6 away; with 5 on hand that reports "Tea (5/6)". A product
        // without a reduction is skipped, even if its stock is already below zero.
        const qint64 reduction = quantityIn(oldQty, name) - quantityIn(newQty, name);
        if (reduction <= 0) continue;
        const Json* product = productNamed(products, name);
        if (!product) continue;
        const qint64 have = onHand(*product);
        if (have < reduction)
            out << name + QStringLiteral(" (") + QString::number(have) + u'/' + QString::number(reduction) + u')';
    }
    return out;
}

}  // namespace kavlo::stock
