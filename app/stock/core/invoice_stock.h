#pragma once
// The stock effect of a whole saved document: a sale's stock given back when it goes to the trash
// and taken again when it is restored, the checks that tell whether the stock is there, and the
// check of an edit that takes goods off a received purchase.
//
// A sale here is a sale map ("items" of invoice lines, "invoiceSerial", "importBatch",
// "stockReturned"); products are the inventory's maps, found by their exact "name". Sales made by
// the data import ("importBatch") never move stock here. Nothing is saved: the caller saves the
// sales and the inventory, and through the inventory save the lots and the moves.

#include "stock/core/stock_batches.h"
#include "utils/json_util.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace kavlo::stock {

class StockLedger;

// What changes stock: the lot store and the move queue of the run.
struct StockBooks {
    StockBatchStore& lots;
    StockLedger& ledger;
};

// Texts "name (on hand)" for each product whose stock on hand (quantity - sold) is below the
// quantity the sale would take again, summed over its lines; empty when the sale may be restored
// or is not a returned, non-imported sale.
QStringList invoiceStockShortages(const Json& sale, const std::vector<Json>& products);

// The products that track expiry and whose unexpired dated lots cannot serve what the sale would
// take again (quantities summed over the sale's lines, one entry per product name); empty when
// they can, or when the sale would not be taken again.
std::vector<StockExpiryShortage> invoiceExpiryShortages(const Json& sale, const std::vector<Json>& products,
                                                        const StockBatchStore& lots);

// Gives the sale's stock back (each line's units to the lots they came from) and marks the sale
// "stockReturned"; once only, never for an imported sale.
void returnInvoiceStock(Json& sale, std::vector<Json>& products, StockBooks books);

// Takes the stock of a returned sale again with fresh allocations and removes "stockReturned".
// Refuses the whole sale when a product that tracks expiry lacks sellable dated units: then the
// shortages are answered and nothing has changed (sale, products, lots and queue as they were).
// Empty when the sale was taken again or had nothing to take.
[[nodiscard]] std::vector<StockExpiryShortage> reapplyInvoiceStock(Json& sale, std::vector<Json>& products,
                                                                   StockBooks books);

// Texts "name (on hand/reduction)" for each product whose stock on hand cannot lose what an edit of
// a received purchase takes away (old quantity - new quantity, by product name). Names are those of
// the old quantities in their order, then the new ones the old lack.
using QuantitiesByName = std::vector<std::pair<QString, qint64>>;
QStringList purchaseEditStockShortages(const std::vector<Json>& products, const QuantitiesByName& newQty,
                                       const QuantitiesByName& oldQty);

}  // namespace kavlo::stock
