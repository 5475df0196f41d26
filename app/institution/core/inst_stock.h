#pragma once
// The stock effect of the institution's documents on its products and their dated lots, in memory:
// the caller holds the products' rows (inst_products) and the lots (inst_expiry) of one change and
// commits them with the documents. Nothing here reads or writes the books.
//
// A move is per product id a quantity to take (positive) or to give back (negative) under a
// reference (the document's id), the key the lots record what they gave under. Before anything
// changes, every expiry-tracked product asked for more than its unexpired, dated stock refuses the
// whole move. Stock never goes below 0: it stops there and the product's name is answered.

#include "institution/core/inst_lots.h"
#include "institution/core/inst_records.h"
#include "storage/record_list.h"
#include "utils/result.h"

#include <QStringList>

class Clock;

namespace kavlo::institution {

// A refused move: per refused product its name and, in brackets, what may still be sold (whole
// numbers without decimals, else two: "Milk (4)", "Milk (4.50)").
struct StockRefusal {
    QStringList items;
};

// target - applied per product id (the ids of `applied` first, then the new ones of `target`),
// leaving out the ids whose difference is exactly 0.
Quantities stockDifferences(const Quantities& target, const Quantities& applied);

// Applies the deltas to the products' "qty" (in place, nothing else of a row changes) and their
// lots. Answers the names of the products whose stock would have gone below 0, in stored order.
// A product row that cannot be read, and an id no row has, take nothing.
Result<QStringList, StockRefusal> moveStock(TrackedRows& products, InstLots& lots, const Quantities& deltas,
                                            const QString& reference, const Clock& clock);

// How an available quantity is written in a refusal.
QString availableText(double quantity);

}  // namespace kavlo::institution
