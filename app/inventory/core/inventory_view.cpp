/*
 * Reads product records and gives the list its positions, sums and texts, without changing a
 * record. The positions from filteredProducts hold only for the list that was passed in, as it
 * stood then. The sums and the label share remainingOf, and the filter and the sums share
 * isLiveProduct, so they agree on what is in stock and what is deleted.
 */
#include "inventory/core/inventory_view.h"

#include "books/low_stock.h"
#include "books/records.h"
#include "search/record_search.h"
#include "stock/core/catalog_book.h"
#include "stock/core/product_units.h"
#include "stock/core/stock_batches.h"

namespace kavlo::inventory {

qint64 remainingOf(const Json& product) { return books::stockOnHand(books::ProductRecord(product)); }

bool isLiveProduct(const Json& product) { return json::text(product, "status") != QLatin1String("deleted"); }

std::vector<std::size_t> filteredProducts(const std::vector<Json>& products, const InventoryFilter& filter) {
    std::vector<std::size_t> out;
    const QString query = filter.query.trimmed();
    for (std::size_t i = 0; i < products.size(); ++i) {
        const Json& p = products[i];
        if (!isLiveProduct(p)) continue;
        if (!query.isEmpty() && !RecordSearch::matches(p, query)) continue;
        if (filter.lowOnly && !books::isLowStock(books::ProductRecord(p))) continue;
        if (filter.catalog != QLatin1String("*") && !stock::CatalogBook::matches(p, filter.catalog, filter.liveCatalogIds))
            continue;
        out.push_back(i);
    }
    return out;
}

StockValues stockValues(const std::vector<Json>& products, const stock::StockBatchStore& lots) {
    StockValues v;
    for (const Json& p : products) {
        if (!isLiveProduct(p)) continue;
        ++v.live;
        const qint64 remaining = remainingOf(p);
        const QString name = json::text(p, "name").trimmed();
        // Lots are looked up by the trimmed name. Without lots, a buy price of 2.5 and 4 remaining
        // add 10.
        v.atCost += lots.hasLots(name) ? lots.valueFor(name) : json::number(p, "buyPrice") * double(remaining);
        v.atRetail += json::number(p, "sellPrice") * double(remaining);
    }
    return v;
}

QString stockLabel(const Json& product, const QString& pieceText) {
    const qint64 remaining = remainingOf(product);
    const QString breakdown = stock::ProductUnits::breakdown(product, remaining, pieceText);
    return breakdown.isEmpty() ? QString::number(remaining) : QStringLiteral("%1 (%2)").arg(remaining).arg(breakdown);
}

std::vector<double> salePrices(const Json& product, bool hidePrices) {
    std::vector<double> prices;
    for (const char* key : {"sellPrice", "sellPrice2", "sellPrice3"}) {
        // Retail is the first key, so stopping at the second leaves it as the only price read.
        if (hidePrices && key != std::string_view("sellPrice")) break;
        if (const std::optional<double> v = json::numberOpt(product, key); v && *v > 0) prices.push_back(*v);
    }
    if (prices.empty()) prices.push_back(0);
    return prices;
}

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads "0.3", not 0.30000000000000004.
QString plainNumber(double value) { return QString::number(value, 'g', 15); }

}  // namespace kavlo::inventory
