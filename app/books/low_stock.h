#pragma once
// The rules that call a product "low on stock". The shop's screens share one: the dashboards'
// count and panel, and the inventory's low-stock filter that their tile opens, so a product the
// dashboard counts is one the filter shows. It counts the stock on hand in whole base units, as the
// inventory shows it: a product is counted in whole units, and a "sold" stored with a fraction (the
// cash desk writes one) counts with its whole part. The stock alert differs on purpose: it warns
// about any product with 1 or more left and at most its threshold (5 when none is set), and stays
// quiet once nothing is left.

#include "books/records.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace kavlo::books {

// The stock on hand: quantity - sold, each a number cut to a whole number (absent = 0). It can be
// below 0.
qint64 stockOnHand(const ProductRecord& product);
// The shops' low-stock rule: not deleted, a threshold above 0, and the stock on hand at most that
// threshold (a product without a threshold is never low; an empty shelf with one is).
bool isLowStock(const ProductRecord& product);
// How many of the products the rule calls low (both shop dashboards show it).
int lowStockCount(const std::vector<Json>& products);

// The stock alert's rule over the numbers as read: remaining = quantity - sold, each cut to a whole
// number; threshold cut to a whole number, 5 when absent. The remaining count when
// 1 <= remaining <= threshold, else nothing.
std::optional<qint64> lowStockAlertRemaining(double quantity, double sold, std::optional<double> threshold);

}  // namespace kavlo::books
