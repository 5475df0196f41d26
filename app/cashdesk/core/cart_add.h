#pragma once
// What the new-sale dialog's add sheet decides: the units a product sells in (its base unit and its
// packs), the price options of a unit (retail, wholesale, the third price), and how a chosen unit,
// price and quantity become a cart line or add to the product's line. The sheet's widgets only
// show this state and hand the cashier's texts to it, so the rules are the same in the tests.

#include "cashdesk/core/seller_types.h"
#include "stock/core/price_options.h"
#include "stock/core/product_units.h"

#include <optional>
#include <vector>

namespace kavlo::cashdesk {

// The price options and the sheet's words are the stock's (one rule for every add sheet).
using PriceOption = stock::PriceOption;
using CartAddWords = stock::SheetWords;

struct CartAddSheet {
    SellerProduct product;
    std::optional<std::size_t> line;  // the product's line in the cart
    double inCart = 0;                // that line's qty when the sheet opened
    double remaining = 0;             // available minus what the cart already holds
    std::vector<stock::SaleUnit> units;
    std::size_t unit = 0;
    std::vector<PriceOption> options;
    std::size_t option = 0;
    double price = 0;  // per selected unit
    bool priceTyped = false;

    // None when the product has no stock, or its whole stock is already in the cart.
    static std::optional<CartAddSheet> open(const SellerProduct& product, const std::vector<SellerSaleLine>& cart,
                                            const CartAddWords& words);
    // The price options of a unit of this product: stock::PriceOptions over its record, or over
    // its list prices when it has none.
    static std::vector<PriceOption> optionsFor(const SellerProduct& product, const stock::SaleUnit& unit,
                                               const CartAddWords& words);

    // Unit chips can be chosen only while the product has no line in the cart.
    bool unitsChoosable() const { return !line.has_value() && units.size() > 1; }
    void chooseUnit(std::size_t index, const CartAddWords& words);
    void chooseOption(std::size_t index);
    // A typed price: read when it is a number ("12,5" is not), else the last price stays.
    void typePrice(const QString& text);
    // The price with 2 decimals, as the price field shows it.
    QString priceText() const;
    qint64 factor() const { return units.empty() ? 1 : units[unit].factor; }

    enum class Outcome { added, belowOne, outOfStock };
    // Adds `quantityText` units (a text that is no number counts 1) at the sheet's price to `cart`.
    Outcome addTo(std::vector<SellerSaleLine>& cart, const QString& quantityText) const;
};

// A number as the cashier typed it: trimmed, "." as the decimal point; none when it does not read.
std::optional<double> readTypedNumber(const QString& text);

}  // namespace kavlo::cashdesk
