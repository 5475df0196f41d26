#pragma once
// What the sale editor does to the lines of its invoice when a person edits them: the quantity
// within the line's stock limit, the unit price typed into the price dialog, the scan of a barcode
// that adds one unit of a product. The lines are InvoiceLineRecord maps (stock/core/invoice_lines.h)
// held by the editor; nothing here saves anything, the commit does.
//
// Every function changes the given lines in place (a pack line is replaced by a changed copy) and
// hands back the stock warning the screen has to show, if any. Fields another device may have
// written badly (a number stored as text, null) read as missing.

#include "utils/json_util.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace kavlo::shop {

// The red stock warning: the product and the quantity to name, in base units.
struct StockWarning {
    QString name;
    qint64 quantity = 0;
    bool operator==(const StockWarning&) const = default;
};

// What a product is found by when typed by hand in a sale or a quote: its name and its code (its
// "code" when the record has that key, else its "barcode", as the cash desk reads it), both
// lower-cased. A query (trimmed, lower-cased, not blank) finds the product when either holds it.
// Made once per product by a search that walks many.
struct ProductSearchText {
    QString name;
    QString code;
    static ProductSearchText of(const Json& product);
    bool holds(const QString& query) const;
};

class SaleLines {
public:
    SaleLines() = delete;

    // A line without "maxQty" may hold this many base units.
    static constexpr qint64 kDefaultMaxQty = 999;

    // The most base units the line may hold ("maxQty", 999 when missing).
    static qint64 maxQtyOf(const Json& line);
    // The base units in one of the line's units ("factor", 1 when missing or below 1).
    static qint64 factorOf(const Json& line);

    // Sets the line's quantity, counted in its own unit (packs on a pack line), to `requested`:
    // below 1 counts as 1; a stock line above its limit takes the most whole units the limit
    // allows (or keeps its quantity when not even one unit fits) and the warning names the limit.
    // An index outside the lines changes nothing.
    static std::optional<StockWarning> applyQty(std::vector<Json>& lines, std::size_t index, qint64 requested);

    // The price typed into the price dialog: a decimal comma reads as a point; none unless a
    // finite number of 0 or more.
    static std::optional<double> readPrice(const QString& text);
    // Sets the price of one of the line's units; false (nothing changed) when the line's total
    // would not be a finite number.
    static bool applyPrice(std::vector<Json>& lines, std::size_t index, double unitPrice);
    // The price dialog's first text: a plain decimal, a whole price with ".0" (12.0).
    static QString priceFieldText(double price);

    // The first product, in stored order, whose "barcode" equals the code exactly (case and
    // blanks count; deleted products are not skipped). An empty code finds nothing.
    static std::optional<std::size_t> productByBarcode(const std::vector<Json>& products, const QString& code);
    // The first stock line of that product name.
    static std::optional<std::size_t> stockLineOf(const std::vector<Json>& lines, const QString& name);

    // The scan path: one more unit of the product, `available` being its stock for this invoice
    // (base units). A new line is in the product's base unit at the list price of the mode; a line
    // already in the invoice grows by one of its own units within its limit.
    static std::optional<StockWarning> addOne(std::vector<Json>& lines, const Json& product, qint64 available,
                                              bool wholesale);

    // The remove question: the delete text, a blank, the name in double quotes and the Arabic
    // question mark (in every language, as the trash's question has it too).
    static QString removeQuestion(const QString& deleteText, const QString& name);
};

}  // namespace kavlo::shop
