#pragma once
// The owner's overview of staff cash boxes: for every staff account (sellers and supervisors, in
// stored order) whether it has an open cash session and what it took in the period: 0 (since the
// open session's opening, else since today's midnight), or the last 7 or 30 days including today.
// It changes nothing.

#include "cashdesk/core/seller_cash_sessions.h"
#include "cashdesk/core/seller_data_source.h"
#include "models/seller_account.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <memory>
#include <vector>

namespace kavlo::cashdesk {

struct OverviewRow {
    SellerAccount account;
    bool open = false;
    SellerDayTotals totals;
    double sales() const { return totals.cash + totals.card + totals.debt; }
    double net() const { return totals.cash - totals.returns; }
};

// Where the period starts: period 0 the open session's opening (or today's midnight), period N
// today's local midnight minus N - 1 whole days of 24 hours.
QDateTime overviewStart(int periodDays, const std::optional<SellerCashSession>& open, const QDateTime& now);

// The rows, highest sales first (equal sales keep their stored order).
// Both are shared with the page: a page closed during the wait leaves them to the load.
QCoro::Task<std::vector<OverviewRow>> loadOverview(std::shared_ptr<SellerDataSource> source,
                                                   std::shared_ptr<SellerCashboxService> box,
                                                   std::vector<SellerAccount> accounts, int periodDays, QDateTime now);

}  // namespace kavlo::cashdesk
