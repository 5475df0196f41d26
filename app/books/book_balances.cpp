/*
 * Reads accounts as raw JSON, trying the base balance before the other currencies, and counts
 * those that pass.
 */
#include "books/book_balances.h"

#include <algorithm>
#include <cmath>

namespace kavlo::books {

namespace {
// Absorbs rounding remains: 0.1 + 0.2 - 0.3 leaves about 5.6e-17 and counts as zero, while -5
// counts as a balance.
bool nonZero(double v) { return std::isfinite(v) && std::fabs(v) > 1e-6; }
}  // namespace

bool carriesBalance(const Json& account) {
    if (!account.is_object() || json::text(account, "status") == QLatin1String("deleted")) return false;
    if (nonZero(json::number(account, "balance"))) return true;
    const Json* balances = json::field(account, "balances");
    if (!balances || !balances->is_object()) return false;
    return std::any_of(balances->begin(), balances->end(), [](const Json& v) { return v.is_number() && nonZero(v.get<double>()); });
}

int accountsCarryingBalance(const std::vector<Json>& accounts) {
    return static_cast<int>(std::count_if(accounts.begin(), accounts.end(), carriesBalance));
}

}  // namespace kavlo::books
