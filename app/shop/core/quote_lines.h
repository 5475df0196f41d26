#pragma once
// The quote editor's lines without its widgets: the product search, the add sheet's choices (a
// quote never refuses for lack of stock, it only warns), quantities and prices set per unit, the
// retail/wholesale switch that re-prices the stock lines, the over-stock warning, and the
// fingerprint that tells whether anything the user can change was changed.

#include "shop/core/add_sheet.h"
#include "shop/core/quote_actions.h"
#include "stock/core/product_units.h"
#include "utils/json_util.h"

#include <QString>

#include <optional>
#include <vector>

namespace kavlo::shop {

class QuoteLines {
public:
    QuoteLines() = delete;

    static constexpr std::size_t kMaxResults = 20;

    // "quantity" minus "sold", each as a whole number (missing: 0).
    static qint64 availableOf(const Json& product);
    // The first product of that exact name, the trash included.
    static const Json* productByName(const std::vector<Json>& products, const QString& name);
    // Products not in the trash whose name, or "code" ("barcode" without a code), holds the
    // trimmed query, letter case aside; stored order, at most 20. A blank query finds nothing.
    static std::vector<std::size_t> results(const std::vector<Json>& products, const QString& query);

    // The line with `unitQty` of its own unit (packs on a pack line; below 1 counts as 1) at its
    // unit price; none when the total would not be a finite number.
    static std::optional<Json> withQty(const Json& line, qint64 unitQty);
    // The line at a new price for one of its units; none when not finite.
    static std::optional<Json> withPrice(const Json& line, double unitPrice);
    // A typed price: a comma reads as a point; a finite number of 0 or more, else none.
    static std::optional<double> readPrice(const QString& text);
    // A typed quantity: a whole number of 1 or more, else none.
    static std::optional<qint64> readQty(const QString& text);

    // Every stock line whose product still exists takes the list price of the mode for its unit;
    // free lines and lines of a product no longer there keep their prices.
    static void setWholesale(std::vector<Json>& lines, const std::vector<Json>& products, bool wholesale);
    // The available stock when a stock line asks more than its product has; none otherwise.
    static std::optional<qint64> overStock(const Json& line, const std::vector<Json>& products);
    static double total(const std::vector<Json>& lines);

    // The lines of a stored quote as the editor edits them ("price" and "total" numbers, "qty" whole).
    static std::vector<Json> startLines(const Json& quote);
    // Everything the user can change, as one text.
    static QString fingerprint(const QuoteDraft& draft, const std::vector<Json>& lines);
};

// The add sheet of the quote editor: a unit (locked to the quote's line of that product), a price
// option or a typed price, and a quantity. It opens whatever the stock.
class QuoteAddSheet {
public:
    QuoteAddSheet(const Json& product, const std::vector<Json>& lines, bool wholesale, AddSheetWords words);

    const Json& product() const { return product_; }
    qint64 available() const { return available_; }
    std::optional<std::size_t> lineIndex() const { return lineIndex_; }
    const std::vector<stock::SaleUnit>& units() const { return units_; }
    std::optional<qint64> lockedFactor() const { return lockedFactor_; }
    const stock::SaleUnit& selectedUnit() const { return selectedUnit_; }
    const std::vector<PriceOption>& options() const { return options_; }
    int selectedOption() const { return selectedOption_; }
    bool priceTyped() const { return priceTyped_; }
    double price() const { return price_; }
    QString priceText() const { return QString::number(price_, 'f', 2); }
    // "Available: 20 piece (1 box + 8 piece)" without the label: the figure and its units.
    QString availableText(const QString& pieceText) const;

    void chooseUnit(std::size_t index);  // without a line in the quote only
    void choosePrice(std::size_t index);
    void typePrice(const QString& text);

    enum class Problem { none, priceInvalid, quantityInvalid };
    // The price is checked first. On success the quote's lines hold the new or grown line.
    Problem add(std::vector<Json>& lines, const QString& quantityText, const QString& priceText) const;

private:
    void select(const stock::SaleUnit& unit);

    Json product_;
    AddSheetWords words_;
    bool wholesale_ = false;
    qint64 available_ = 0;
    std::optional<std::size_t> lineIndex_;
    std::vector<stock::SaleUnit> units_;
    std::optional<qint64> lockedFactor_;
    stock::SaleUnit selectedUnit_;
    std::vector<PriceOption> options_;
    int selectedOption_ = 0;
    double price_ = 0;
    bool priceTyped_ = false;
};

}  // namespace kavlo::shop
