#pragma once
// What the product list shows, worked out without widgets: the live products that pass the
// search, the low-stock switch and the catalogue scope (in stored order), the two stock values
// (at cost from the lot index, at the retail price), the remaining-stock label, the sale prices
// and the masks of figures the role may not see.

#include "models/user_role.h"
#include "utils/json_util.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace kavlo::stock {
class StockBatchStore;
}

namespace kavlo::inventory {

// What stands where a figure hidden from the role would be (the one mask of models/user_role.h).
using ::hiddenFigure;

// Quantity - sold, each cut to a whole number (the cash desk stores "sold" with a fraction):
// books::stockOnHand. The low-stock switch keeps the products books::isLowStock calls low.
qint64 remainingOf(const Json& product);
// Not deleted (a product moved to the trash is "deleted" in this list's own format).
bool isLiveProduct(const Json& product);

struct InventoryFilter {
    QString query;
    bool lowOnly = false;
    QString catalog = QStringLiteral("*");  // "*" all, "-" in no live catalogue, else a catalogue id
    QSet<QString> liveCatalogIds;
};
// Positions in the product list, in stored order.
std::vector<std::size_t> filteredProducts(const std::vector<Json>& products, const InventoryFilter& filter);

struct StockValues {
    double atCost = 0;    // the lots' open units at their costs; buyPrice x remaining without lots
    double atRetail = 0;  // sellPrice x remaining
    std::size_t live = 0;
};
// Over every live product, whatever the filters; the lots are read through the store's index.
StockValues stockValues(const std::vector<Json>& products, const stock::StockBatchStore& lots);

// "25 (2 box + 1 piece)" with packs, else "25".
QString stockLabel(const Json& product, const QString& pieceText);
// The sale prices above 0 in the order retail, wholesale, third (only retail while prices are
// hidden); {0} when none.
std::vector<double> salePrices(const Json& product, bool hidePrices);
// A stored number as written ("12.5", "4"), for the price columns.
QString plainNumber(double value);

}  // namespace kavlo::inventory
