/*
 * Finds where an overview period starts and gathers one row per staff account, asking for the
 * totals one account at a time and sorting once all have answered.
 */
#include "cashdesk/core/cashbox_overview.h"

#include <algorithm>

namespace kavlo::cashdesk {

QDateTime overviewStart(int periodDays, const std::optional<SellerCashSession>& open, const QDateTime& now) {
    const QDateTime midnight(now.date(), QTime(0, 0));
    if (periodDays <= 0) return open ? open->openedAt.toLocal() : midnight;
    return midnight.addSecs(-qint64(periodDays - 1) * 24 * 3600);
}

QCoro::Task<std::vector<OverviewRow>> loadOverview(std::shared_ptr<SellerDataSource> source,
                                                   std::shared_ptr<SellerCashboxService> box,
                                                   std::vector<SellerAccount> accounts, int periodDays, QDateTime now) {
    std::vector<OverviewRow> rows;
    for (SellerAccount& account : accounts) {
        // Checked before each account, since the box may have gone during the previous wait; the
        // rows so far go back unsorted.
        if (!box->alive()) co_return rows;
        const std::optional<SellerCashSession> open = box->openSessionFor(account.id);
        auto asking = source->totalsForSeller(account.id, overviewStart(periodDays, open, now));
        const SellerDayTotals totals = co_await asking;
        // The account is moved out last, after its id has served both lookups.
        rows.push_back(OverviewRow{std::move(account), open.has_value(), totals});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const OverviewRow& a, const OverviewRow& b) { return a.sales() > b.sales(); });
    co_return rows;
}

}  // namespace kavlo::cashdesk
