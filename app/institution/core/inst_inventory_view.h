#pragma once
// What the institution's inventory shows, worked out without widgets and away from the window: the
// live products with what each row says (stock state, shelf, expiry line) and its search text, the
// four figures, the catalogue filter and search, the expiry report's rows, and a product as the
// catalogue's item picker reads it.
//
// `readInventory` takes the stored texts of one moment (the products' rows, the lots and the side
// table) and works out everything once: a list of thousands of products is read and shaped on a
// worker, and a keystroke only walks the prepared rows.

#include "institution/core/inst_lots.h"
#include "institution/core/inst_product_meta.h"
#include "institution/core/inst_records.h"
#include "search/record_search.h"

#include <QDate>
#include <QSet>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class Clock;

namespace kavlo::institution {

struct InventoryFigures {
    int products = 0;
    double sellValue = 0;  // sell price x qty
    double buyValue = 0;   // buy price x qty
    double profit = 0;     // (sell - buy) x qty
};
InventoryFigures inventoryFigures(const std::vector<InstProduct>& products);

// Out of stock at 0 or less; low while at or below a threshold above 0.
enum class StockState { ok, low, out };
StockState stockStateOf(const InstProduct& product);

// A row's quantity: without decimals when whole, else with 1 ("2.3").
QString rowQuantity(double qty);
// An expiry text's quantity: without decimals when whole, else with 2 ("2.34", "2.50").
QString expiryQuantity(double qty);

// The expiry line of a tracked product in stock: no dated lot (the stock's date is unknown), or its
// earliest lot's date and days left, with the stock no lot dates.
struct ExpiryLine {
    enum class Kind { none, unknown, dated };
    enum class Tone { grey, amber, red };
    Kind kind = Kind::none;
    QString date;       // the earliest lot's "expiry" as stored
    qint64 days = 0;    // days until it (0 when it is no date)
    double undated = 0; // stock without a dated lot
    Tone tone = Tone::amber;
};
ExpiryLine expiryLineOf(const InstProduct& product, const InstLots::Index& lots, const QDate& today);

// One product as the list shows it.
struct InventoryRow {
    InstProduct product;
    StockState state = StockState::ok;
    ExpiryLine expiry;
    std::optional<QString> shelfName;  // the shelf when it names a live shelf
};

struct InventoryView {
    std::vector<InventoryRow> rows;  // the live products, by lower-case name
    // Beside each row, its stored map with the side entry's "shelfId" and "catalogs"
    // (InstProductMeta::decorate): what the catalogue filter, its counts and the search read.
    std::vector<Json> maps;
    // What the search reads of each map, made away from the window once the rows are shown
    // (indexInventory); empty until then, when the search reads the maps themselves.
    std::vector<RecordSearch::Indexed> search;
    InventoryFigures figures;
    int unreadable = 0;  // stored products this version cannot read (kept as stored)
    bool lotsUnreadable = false;
    bool metaUnreadable = false;
};

// The view over the stored texts; `shelves` the institution's shelf list.
InventoryView readInventory(const std::vector<Json>& productRows, const std::optional<std::string>& lotsText,
                            const std::optional<std::string>& metaText, const std::vector<Json>& shelves,
                            const QDate& today, const Clock& clock);
// The same over lots already parsed (the screen parses them while it reads the products).
InventoryView readInventory(const std::vector<Json>& productRows, const InstLots& lots,
                            const std::optional<std::string>& metaText, const std::vector<Json>& shelves,
                            const QDate& today, const Clock& clock);
// The same with only the first `upTo` rows by name shaped (and their maps); the figures and the
// unreadable count stay the whole list's. The order and the figures read each product in brief
// (InstProduct::briefOf); `index` is the lots' index when one was made, else the lots of the rows
// shown alone are indexed. A screenful of 20,000 products with 50,000 lots is ready well before the
// whole list, whose products, maps and expiry lines take most of the time.
InventoryView readInventory(const std::vector<Json>& productRows, const InstLots& lots, const InstLots::Index* index,
                            const std::optional<std::string>& metaText, const std::vector<Json>& shelves,
                            const QDate& today, const Clock& clock, std::size_t upTo);
// Whether the view holds every live product (a view of its first rows may not).
inline bool wholeInventory(const InventoryView& view) { return view.rows.size() == std::size_t(view.figures.products); }

// The search's text of every map, in row order: a keystroke over 20,000 products then only looks
// words up (the first one made every product's text on the window, near half a second).
std::vector<RecordSearch::Indexed> indexInventory(const std::vector<Json>& maps);

// Positions of the rows that pass the catalogue filter ("*", "-" or a catalogue id) and the search,
// in row order.
std::vector<std::size_t> filterInventory(const InventoryView& view, const QString& catalogFilter,
                                         const QSet<QString>& liveCatalogIds, const QString& query);

// One row of the expiry report: a lot of a tracked product in stock, or the stock of it without a
// dated lot (no batch, no date). The value (remaining x buy price) only for a viewer who may see costs.
struct ExpiryReportRow {
    QString name;
    QString batch;
    std::optional<QDate> date;
    double qty = 0;
    std::optional<double> value;
};
std::vector<ExpiryReportRow> expiryReportRows(const std::vector<InstProduct>& products, const InstLots& lots,
                                              bool canSeeCost);

// A product map as the catalogue's item picker reads an item: its stock as "quantity" with "sold" 0
// and its code as "barcode", beside what the map holds.
Json pickerItem(const Json& productMap);

}  // namespace kavlo::institution
