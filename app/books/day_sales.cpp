/*
 * Sums one local day's sales in a single pass, reducing each stored date to its local calendar
 * day.
 */
#include "books/day_sales.h"

#include "books/records.h"
#include "utils/time_text.h"

#include <cmath>

namespace kavlo::books {

std::optional<QDate> localDayOf(const QString& text) {
    const std::optional<timetext::Instant> when = timetext::parseIso(text.trimmed());
    if (!when) return std::nullopt;
    return when->toLocal().date();
}

double salesTotalOn(const std::vector<Json>& sales, const QDate& day) {
    double sum = 0;
    for (const Json& record : sales) {
        const SaleRecord sale(record);
        if (sale.isTrashed()) continue;
        // An unreadable date yields nullopt, which differs from every day, so that sale is skipped
        // here.
        if (localDayOf(sale.date()) != day) continue;
        const double total = sale.total();
        // One NaN added would turn the whole sum into NaN.
        if (std::isfinite(total)) sum += total;
    }
    return sum;
}

}  // namespace kavlo::books
