/*
 * Turns stored lots, products and moves into what the stock screens list, without changing them.
 * Several results are pointers or positions into the caller's vectors, so those vectors must stay
 * alive and unchanged while a result is in use. Lots are read through StockBatchRecord, dates
 * through StockExpiry and report stages through ExpiryAlerts.
 */
#include "stock/core/stock_views.h"

#include "stock/core/stock_batches.h"
#include "stock/core/stock_expiry.h"

#include <QHash>

#include <algorithm>

namespace kavlo::stock {

std::optional<std::size_t> nextToSell(const std::vector<const Json*>& lots, bool tracksExpiry, const QDate& today) {
    for (std::size_t i = 0; i < lots.size(); ++i) {
        const Json& lot = *lots[i];
        if (StockBatchRecord(lot).remaining() <= 0) continue;
        if (tracksExpiry) {
            const Json* expiry = json::field(lot, "expiry");
            // A missing or unreadable date rules the lot out as an expired one does. A lot that
            // expires today still qualifies, because isExpired() is true just for earlier dates.
            if (!expiry || !StockExpiry::parseDate(*expiry) || StockExpiry::isExpired(*expiry, today)) continue;
        }
        return i;
    }
    return std::nullopt;
}

PurchaseSummary purchaseSummary(const std::vector<const Json*>& lots) {
    std::vector<const Json*> bought;
    for (const Json* lot : lots)
        if (lot && lot->is_object() && StockBatchRecord(*lot).source() == lotSourceName(LotSource::purchase)) bought.push_back(lot);
    PurchaseSummary summary;
    if (bought.empty()) return summary;
    // With a single purchase, first stays null and trend 0, since there is nothing to compare.
    summary.last = bought.back();
    if (bought.size() < 2) return summary;
    summary.first = bought.front();
    const double last = StockBatchRecord(*bought.back()).cost();
    const double before = StockBatchRecord(*bought[bought.size() - 2]).cost();
    // Compares the last two purchases, not the last with the first: costs of 5, 9 and 7 give -1,
    // although 7 is above 5.
    summary.trend = last > before ? 1 : (last < before ? -1 : 0);
    return summary;
}

std::vector<ExpiryGroup> expiryGroups(const std::vector<Json>& lots, const std::vector<Json>& products,
                                      const std::vector<int>& periods, const QDate& today) {
    QHash<QString, const Json*> tracked;
    for (const Json& p : products)
        if (p.is_object() && StockExpiry::isTracked(&p)) tracked.insert(json::textForm(json::field(p, "name")), &p);
    std::vector<int> ascending = periods;
    std::sort(ascending.begin(), ascending.end());
    std::vector<ExpiryGroup> groups;
    groups.push_back({QStringLiteral("expired"), {}});
    // The groups are laid out before any lot is read, so a period without lots still appears, with
    // no rows. The undated group comes last, and groups.back() below relies on that.
    for (int days : ascending) groups.push_back({QString::number(days), {}});
    groups.push_back({QString(), {}});
    for (const Json& lot : lots) {
        if (!lot.is_object()) continue;
        const StockBatchRecord record(lot);
        const QString item = json::textForm(json::field(lot, "item"));
        if (!tracked.contains(item) || record.remaining() <= 0) continue;
        ExpiryRow row;
        row.item = item;
        row.batch = json::textForm(lot, "batchNumber");
        if (row.batch.isEmpty()) row.batch = record.lot();
        const Json* expiry = json::field(lot, "expiry");
        row.expiry = expiry ? StockExpiry::parseDate(*expiry) : std::nullopt;
        row.qty = record.remaining();
        row.value = double(row.qty) * record.cost();
        if (!row.expiry) {
            groups.back().rows.push_back(std::move(row));
            continue;
        }
        // With periods 90, 60 and 30, a lot with 45 days left goes to "60", one with -1 to
        // "expired", and one with 91 gets no stage and is left out.
        const std::optional<QString> stage = ExpiryAlerts::stageOf(today.daysTo(*row.expiry), periods);
        if (!stage) continue;
        QString key = *stage;
        // "today" has no group of its own: such a lot joins the smallest period, "30" in that
        // example, or "expired" when there are no periods.
        if (key == QLatin1String("today")) key = ascending.empty() ? QStringLiteral("expired") : QString::number(ascending.front());
        for (ExpiryGroup& g : groups)
            if (g.stage == key) {
                g.rows.push_back(std::move(row));
                // The row has been moved from, so the search must stop at the first match.
                break;
            }
    }
    return groups;
}

std::vector<const Json*> newestFirst(const std::vector<Json>& moves) {
    std::vector<const Json*> out;
    out.reserve(moves.size());
    for (auto it = moves.rbegin(); it != moves.rend(); ++it)
        if (it->is_object()) out.push_back(&*it);
    return out;
}

}  // namespace kavlo::stock
