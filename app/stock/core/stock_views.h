#pragma once
// What the stock screens show, worked out without widgets: a product's lot to be sold next and what
// its purchases cost, the expiry report's groups and the ledger's rows newest first.

#include "utils/json_util.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace kavlo::stock {

// The first lot (in the order given) with units left and, for a product that tracks expiry, a
// valid expiry date not before today; none when no lot qualifies.
std::optional<std::size_t> nextToSell(const std::vector<const Json*>& lots, bool tracksExpiry, const QDate& today);

// What a product's purchases cost, over its purchase lots (source "purchase") in the order given
// (lot order): the last, the first when there are two or more, and whether the last one's unit cost
// is above (1) or below (-1) the one bought before it; 0 when equal or with one purchase.
struct PurchaseSummary {
    const Json* last = nullptr;
    const Json* first = nullptr;
    int trend = 0;
};
PurchaseSummary purchaseSummary(const std::vector<const Json*>& lots);

// One row of the expiry report: a lot with units left of a product that tracks expiry.
struct ExpiryRow {
    QString item;
    QString batch;               // "batchNumber", else "lot"
    std::optional<QDate> expiry;
    qint64 qty = 0;              // open units
    double value = 0;            // open units x unit cost
};
struct ExpiryGroup {
    QString stage;  // "expired", a period's days ("30"), or "" for the undated
    std::vector<ExpiryRow> rows;
};
// The groups in order: expired, each period from the smallest to the largest, undated. Lots of
// products that do not track expiry, lots with nothing left and lots beyond every period are left
// out. `periods` as ExpiryAlerts gives them.
std::vector<ExpiryGroup> expiryGroups(const std::vector<Json>& lots, const std::vector<Json>& products,
                                      const std::vector<int>& periods, const QDate& today);

// The stored moves (oldest first), newest first.
std::vector<const Json*> newestFirst(const std::vector<Json>& moves);

}  // namespace kavlo::stock
