/*
 * Works out a product's stock on hand in whole units and judges from it, or from bare numbers,
 * whether little is left. The list count applies the single-product rule to each record, so the
 * two agree.
 */
#include "books/low_stock.h"

#include <cmath>

namespace kavlo::books {

namespace {
qint64 whole(double value) { return static_cast<qint64>(std::trunc(value)); }
}  // namespace

qint64 stockOnHand(const ProductRecord& product) {
    return json::whole(product.json(), "quantity") - json::whole(product.json(), "sold");
}

bool isLowStock(const ProductRecord& product) {
    if (product.isDeleted()) return false;
    const double threshold = product.lowStockThreshold().value_or(0);
    if (!(threshold > 0)) return false;
    return static_cast<double>(stockOnHand(product)) <= threshold;
}

int lowStockCount(const std::vector<Json>& products) {
    int count = 0;
    for (const Json& product : products) count += isLowStock(ProductRecord(product)) ? 1 : 0;
    return count;
}

std::optional<qint64> lowStockAlertRemaining(double quantity, double sold, std::optional<double> threshold) {
    // Each number is cut before the subtraction: 10 and 2.5 leave 8, not 7.
    const qint64 remaining = whole(quantity) - whole(sold);
    // A threshold of 0.5 becomes 0 here, so no count passes.
    const qint64 limit = whole(threshold.value_or(5));
    if (remaining < 1 || remaining > limit) return std::nullopt;
    return remaining;
}

}  // namespace kavlo::books
