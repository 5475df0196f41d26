#pragma once
// The choices of the sale editor's add sheet, without its widgets: how much of a tapped product to
// sell, in which of its units and at which price, and the line that adding writes. The stock
// figures are taken once when the sheet opens; the sheet is modal, so the invoice cannot change
// while it is open.

#include "shop/core/sale_lines.h"
#include "stock/core/price_options.h"
#include "stock/core/product_units.h"
#include "utils/json_util.h"

#include <QString>

#include <optional>
#include <vector>

namespace kavlo::shop {

// The price options and the sheet's words are the stock's (one rule for every add sheet).
using PriceOption = stock::PriceOption;
using AddSheetWords = stock::SheetWords;

class AddSheet {
public:
    // The sheet, or the warning shown in its place.
    struct Opening;
    // `available` is the product's stock for this invoice (base units).
    static Opening open(const Json& product, qint64 available, const std::vector<Json>& lines, bool wholesale,
                        AddSheetWords words);

    // The options offered for a unit (stock::PriceOptions::of).
    static std::vector<PriceOption> optionsFor(const Json& product, const stock::SaleUnit& unit, const AddSheetWords& words) {
        return stock::PriceOptions::of(product, unit, words);
    }
    // In wholesale mode the first wholesale option, else (or when there is none) the first.
    static int pickDefault(const std::vector<PriceOption>& options, bool wholesale) {
        return stock::PriceOptions::pickDefault(options, wholesale);
    }

    const Json& product() const { return product_; }
    QString name() const;
    qint64 available() const { return available_; }
    qint64 remaining() const { return remaining_; }
    std::optional<std::size_t> lineIndex() const { return lineIndex_; }
    const std::vector<stock::SaleUnit>& units() const { return units_; }
    // The factor of the invoice's line for this product; the unit cannot change then.
    std::optional<qint64> lockedFactor() const { return lockedFactor_; }
    const stock::SaleUnit& selectedUnit() const { return selectedUnit_; }
    const std::vector<PriceOption>& options() const { return options_; }
    int selectedOption() const { return selectedOption_; }
    double price() const { return price_; }
    bool priceTyped() const { return priceTyped_; }
    // The price field's text after a choice: the price with 2 decimals.
    QString priceText() const;
    // A chip selects its unit only without a line in the invoice.
    bool canChooseUnit() const { return !lockedFactor_; }

    // Selects a unit (only without a line): its options, its default option and price; the typed
    // quantity stays.
    void chooseUnit(std::size_t index);
    // Selects a price option: its price, and what was typed over it is forgotten.
    void choosePrice(std::size_t index);
    // A text typed into the price field: from now on the typed text is the price; a text that reads
    // as a price of 0 or more becomes the last good price.
    void typePrice(const QString& text);

    enum class Problem { none, quantityBelowOne, priceInvalid, notEnoughStock };
    struct Added {
        Problem problem = Problem::none;
        std::optional<StockWarning> warning;  // with notEnoughStock
    };
    // The add button: the quantity text (not a whole number counts as 1) and the price field's
    // text. On success the invoice's lines hold the new or grown line and the sheet closes; on a
    // problem nothing changed and the sheet stays open.
    Added add(std::vector<Json>& lines, const QString& quantityText, const QString& priceText) const;

private:
    AddSheet() = default;
    void select(const stock::SaleUnit& unit);

    Json product_;
    AddSheetWords words_;
    bool wholesale_ = false;
    qint64 available_ = 0;
    qint64 remaining_ = 0;
    std::optional<std::size_t> lineIndex_;
    std::vector<stock::SaleUnit> units_;
    std::optional<qint64> lockedFactor_;
    stock::SaleUnit selectedUnit_;
    std::vector<PriceOption> options_;
    int selectedOption_ = 0;
    double price_ = 0;
    bool priceTyped_ = false;
};

struct AddSheet::Opening {
    std::optional<AddSheet> sheet;
    std::optional<StockWarning> warning;
    // The invoice already holds all the stock: the editor empties its search too.
    bool clearSearch = false;
};

}  // namespace kavlo::shop
