#pragma once
// The two rules that call a product "low on stock". They differ on purpose: the shop dashboard
// shows only products the owner gave a threshold (an empty shelf included), while the stock alert
// warns about any product with 1 or more left and at most its threshold (5 when none is set), and
// stays quiet once nothing is left.

#include "books/records.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace kavlo::books {

// The dashboard's rule (its low-stock count and panel): not deleted, a threshold above 0, and
// quantity - sold at most that threshold.
bool isLowStockOnDashboard(const ProductRecord& product);
// How many of the products the dashboard's rule calls low (both shop dashboards show it).
int lowStockCountOnDashboard(const std::vector<Json>& products);

// The stock alert's rule over the numbers as read: remaining = quantity - sold, each cut to a whole
// number; threshold cut to a whole number, 5 when absent. The remaining count when
// 1 <= remaining <= threshold, else nothing.
std::optional<qint64> lowStockAlertRemaining(double quantity, double sold, std::optional<double> threshold);

}  // namespace kavlo::books
