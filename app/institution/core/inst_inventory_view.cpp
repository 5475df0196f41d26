/*
 * Joins stored products with their lots, extra metadata and shelves into an inventory view, then
 * filters that view by catalog and text. The readInventory overloads all end in the last one,
 * which totals every live product but shapes rows only for the first ones by name. A view's rows
 * and maps run in parallel, and its search texts too once they are filled in, so a position from
 * filterInventory is valid in each of them. The expiry report is built separately, straight from
 * products and lots.
 */
#include "institution/core/inst_inventory_view.h"

#include "search/record_search.h"
#include "stock/core/catalog_book.h"
#include "stock/core/shelf_store.h"
#include "stock/core/stock_expiry.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace kavlo::institution {

namespace {

// Wholeness is tested before rounding, so with one decimal 2 prints as 2 and 2.04 as 2.0.
QString quantityWith(double qty, int decimals) {
    if (qty == std::round(qty)) return QString::number(qty, 'f', 0);
    return QString::number(qty, 'f', decimals);
}

// Returns a reference, so an absent expiry needs a null value that outlives the call; the static
// one serves every such lot.
const Json& lotExpiryValue(const Json& lot) {
    static const Json none;
    const Json* value = json::field(lot, "expiry");
    return value ? *value : none;
}

}  // namespace

namespace {

// The caller leaves out deleted products. A quantity of 3 sold at 10 and bought at 7 adds 30, 21
// and a profit of 9.
void addToFigures(InventoryFigures& out, double qty, double sellPrice, double buyPrice) {
    ++out.products;
    out.sellValue += sellPrice * qty;
    out.buyValue += buyPrice * qty;
    out.profit += (sellPrice - buyPrice) * qty;
}

}  // namespace

InventoryFigures inventoryFigures(const std::vector<InstProduct>& products) {
    InventoryFigures out;
    for (const InstProduct& p : products)
        if (!p.isDeleted()) addToFigures(out, p.qty, p.sellPrice, p.buyPrice);
    return out;
}

// The order matters: zero or negative stock is out even when a minimum is set. A minimum of 0
// turns the low state off, and stock equal to its minimum is already low.
StockState stockStateOf(const InstProduct& product) {
    if (product.qty <= 0) return StockState::out;
    if (product.minQty > 0 && product.qty <= product.minQty) return StockState::low;
    return StockState::ok;
}

QString rowQuantity(double qty) { return quantityWith(qty, 1); }

QString expiryQuantity(double qty) { return quantityWith(qty, 2); }

// An untracked product, or one with no stock, gets the default line. A tracked one in stock but
// without open lots is unknown, since nothing tells when it expires.
ExpiryLine expiryLineOf(const InstProduct& product, const InstLots::Index& lots, const QDate& today) {
    ExpiryLine line;
    if (!lots.tracked.contains(product.id) || !(product.qty > 0)) return line;
    const auto open = lots.open.constFind(product.id);
    if (open == lots.open.cend() || open->empty()) {
        line.kind = ExpiryLine::Kind::unknown;
        line.tone = ExpiryLine::Tone::amber;
        return line;
    }
    double dated = 0;
    for (const Json* lot : *open) dated += InstLots::remainingOf(*lot);
    // The date and the days come from the front lot alone, so the line depends on the order the
    // index gives the open lots.
    const Json& first = *open->front();
    line.kind = ExpiryLine::Kind::dated;
    line.date = json::textForm(first, "expiry");
    line.days = stock::StockExpiry::daysUntil(lotExpiryValue(first), today).value_or(0);
    // Stock the open lots don't account for: 10 in stock with lots of 4 and 3 leaves 3. Lots
    // adding up to more than the stock give 0, not a negative figure.
    line.undated = std::max(0.0, product.qty - dated);
    // Day -1 is red, 0 to 30 amber and 31 grey. A date whose days can't be worked out counts as 0
    // above, so it shows amber.
    line.tone = line.days < 0 ? ExpiryLine::Tone::red : line.days > 30 ? ExpiryLine::Tone::grey : ExpiryLine::Tone::amber;
    return line;
}

InventoryView readInventory(const std::vector<Json>& productRows, const std::optional<std::string>& lotsText,
                            const std::optional<std::string>& metaText, const std::vector<Json>& shelves,
                            const QDate& today, const Clock& clock) {
    return readInventory(productRows, InstLots(lotsText, today), metaText, shelves, today, clock);
}

// Indexes all the lots and asks for every row, so nothing is cut from the view.
InventoryView readInventory(const std::vector<Json>& productRows, const InstLots& lots,
                            const std::optional<std::string>& metaText, const std::vector<Json>& shelves,
                            const QDate& today, const Clock& clock) {
    const InstLots::Index index = lots.index();
    return readInventory(productRows, lots, &index, metaText, shelves, today, clock, productRows.size());
}

// With a null index, one is built here for the shown products only. upTo limits the rows and maps,
// never the figures or the unreadable count.
InventoryView readInventory(const std::vector<Json>& productRows, const InstLots& lots, const InstLots::Index* index,
                            const std::optional<std::string>& metaText, const std::vector<Json>& shelves,
                            const QDate& today, const Clock& clock, std::size_t upTo) {
    InventoryView view;
    const InstProductMeta meta(metaText);
    view.lotsUnreadable = lots.unreadable();
    view.metaUnreadable = meta.unreadable();

    // Every live product with its place in the order, read in brief; only the rows shown are read
    // whole and shaped further.
    struct Live {
        QString key;     // the lower-case name
        std::size_t at;  // the stored place: equal names keep their stored order
    };
    std::vector<Live> live;
    live.reserve(productRows.size());
    for (std::size_t i = 0; i < productRows.size(); ++i) {
        const std::optional<InstProduct::Brief> p = InstProduct::briefOf(productRows[i]);
        // Unreadable rows are counted for the view, while deleted ones are passed over silently;
        // neither reaches the figures.
        if (!p) {
            ++view.unreadable;
            continue;
        }
        if (p->deleted) continue;
        // Added before the cut to upTo, so the totals cover the whole stock even when few rows are
        // shown.
        addToFigures(view.figures, p->qty, p->sellPrice, p->buyPrice);
        live.push_back({p->name.toLower(), i});
    }
    // By the lower-case name in plain character order.
    const auto before = [](const Live& a, const Live& b) { return a.key < b.key || (a.key == b.key && a.at < b.at); };
    const std::size_t shown = std::min(upTo, live.size());
    // Neither sort is stable, so equal names rely on the stored place in the comparison. A short
    // view orders only its first rows and leaves the rest unsorted, as they are not read again.
    if (shown == live.size()) std::sort(live.begin(), live.end(), before);
    else std::partial_sort(live.begin(), live.begin() + std::ptrdiff_t(shown), live.end(), before);

    // The rows shown read whole (briefOf and fromMap read the same products), with their stored place.
    std::vector<std::pair<std::size_t, InstProduct>> products;
    products.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i)
        if (std::optional<InstProduct> p = InstProduct::fromMap(productRows[live[i].at], clock))
            products.emplace_back(live[i].at, std::move(*p));
    // Declared outside the branch because index may point to it until the rows below are finished.
    InstLots::Index ownIndex;
    if (!index) {
        QSet<QString> ids;
        ids.reserve(qsizetype(products.size()));
        for (const auto& [at, p] : products) ids.insert(p.id);
        ownIndex = lots.index(ids);
        index = &ownIndex;
    }

    // Only live shelves are entered, so a product still assigned to a removed shelf gets a row
    // without a shelf name.
    QHash<QString, QString> shelfNames;
    for (const Json& shelf : shelves)
        if (stock::isLive(shelf)) shelfNames.insert(json::textForm(shelf, "id"), json::text(shelf, "name"));
    view.rows.reserve(products.size());
    view.maps.reserve(products.size());
    for (auto& [at, p] : products) {
        InventoryRow out;
        // Each pass adds one map and one row, which keeps the two lists in step; skipping either
        // would shift every later position.
        view.maps.push_back(meta.decorate(productRows[at]));
        out.state = stockStateOf(p);
        out.expiry = expiryLineOf(p, *index, today);
        if (const std::optional<QString> shelf = meta.shelfIdOf(p.id)) {
            const auto name = shelfNames.constFind(*shelf);
            if (name != shelfNames.cend()) out.shelfName = *name;
        }
        // Moved last: the state, the expiry line and the shelf lookup above still read the
        // product.
        out.product = std::move(p);
        view.rows.push_back(std::move(out));
    }
    return view;
}

// The texts keep the order of the maps, as filterInventory pairs them by position.
std::vector<RecordSearch::Indexed> indexInventory(const std::vector<Json>& maps) {
    std::vector<RecordSearch::Indexed> out;
    out.reserve(maps.size());
    for (const Json& map : maps) out.push_back(RecordSearch::indexed(map));
    return out;
}

std::vector<std::size_t> filterInventory(const InventoryView& view, const QString& catalogFilter,
                                         const QSet<QString>& liveCatalogIds, const QString& query) {
    std::vector<std::size_t> out;
    const bool all = catalogFilter == QLatin1String(stock::CatalogBook::kAll);
    const bool anyText = !query.trimmed().isEmpty();
    // Prepared search texts are used only when there is one for each map; otherwise the maps
    // themselves are searched, so a view not yet indexed can still be filtered.
    const bool indexed = view.search.size() == view.maps.size();
    const RecordSearch::Query prepared = RecordSearch::query(query);
    for (std::size_t i = 0; i < view.maps.size(); ++i) {
        const Json& map = view.maps[i];
        if (!all && !stock::CatalogBook::matches(map, catalogFilter, liveCatalogIds)) continue;
        if (anyText && !(indexed ? RecordSearch::matches(view.search[i], prepared) : RecordSearch::matches(map, query))) continue;
        out.push_back(i);
    }
    return out;
}

// Gives one row for each open lot, then one for stock outside them. With 10 in stock and lots of 4
// and 3, the last row holds 3 and has no batch or date. A tracked product without open lots gets a
// single row for its full quantity. Without canSeeCost the value is left unset.
std::vector<ExpiryReportRow> expiryReportRows(const std::vector<InstProduct>& products, const InstLots& lots, bool canSeeCost) {
    std::vector<ExpiryReportRow> out;
    const InstLots::Index index = lots.index();
    for (const InstProduct& p : products) {
        if (p.isDeleted() || !index.tracked.contains(p.id) || !(p.qty > 0)) continue;
        double dated = 0;
        if (const auto open = index.open.constFind(p.id); open != index.open.cend()) {
            for (const Json* lot : *open) {
                ExpiryReportRow row;
                row.name = p.name;
                row.batch = json::text(*lot, "lotNo");
                row.date = stock::StockExpiry::parseDate(lotExpiryValue(*lot));
                row.qty = InstLots::remainingOf(*lot);
                if (canSeeCost) row.value = row.qty * p.buyPrice;
                dated += row.qty;
                out.push_back(std::move(row));
            }
        }
        if (p.qty - dated > 0) {
            ExpiryReportRow row;
            row.name = p.name;
            row.qty = p.qty - dated;
            if (canSeeCost) row.value = row.qty * p.buyPrice;
            out.push_back(std::move(row));
        }
    }
    return out;
}

// Works on a copy, so the stored map is untouched. The added keys replace any of the same name,
// while qty and code stay beside them.
Json pickerItem(const Json& productMap) {
    Json item = productMap;
    item["quantity"] = json::number(productMap, "qty");
    item["sold"] = 0;
    item["barcode"] = json::textForm(productMap, "code").toStdString();
    return item;
}

}  // namespace kavlo::institution
