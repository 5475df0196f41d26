#pragma once
// The price options an add sheet offers for one unit of a product: the chips of the sale editor's,
// the quote editor's and the cash desk's sheets. Every sheet asks here, so a product offers the
// same prices wherever it is sold.
//
// The base unit offers "1" (the retail price), then the wholesale price when it is above 0 and
// differs from the retail price, then "3" (the third list price) when it is above 0 and differs
// from both. A pack offers its retail price, then its wholesale price when that differs; a pack
// never offers a third price. A wholesale price of 0 (or none) therefore offers nothing for the
// base unit: the retail price stands for it.

#include "stock/core/product_units.h"
#include "utils/json_util.h"

#include <QString>

#include <optional>
#include <vector>

namespace kavlo::stock {

// One price offered for a unit: the chip's label, the price of one such unit, whether it is the
// wholesale list price.
struct PriceOption {
    QString label;
    double price = 0;
    bool wholesale = false;
    bool operator==(const PriceOption&) const = default;
};

// The words an add sheet's units and price options carry, in the user's language.
struct SheetWords {
    QString piece;      // the base unit's name when the product names none
    QString retail;     // a pack's retail option
    QString wholesale;  // the wholesale options
};

// The list prices of a base unit, for a product known only by its prices (no stored record).
struct BasePrices {
    double retail = 0;
    double wholesale = 0;
    std::optional<double> third;
};

class PriceOptions {
public:
    PriceOptions() = delete;

    // The options of `unit` of a stored product: its prices through ProductUnits::priceFor, the
    // base unit's third price from "sellPrice3" (a number; anything else is none).
    static std::vector<PriceOption> of(const Json& product, const SaleUnit& unit, const SheetWords& words);
    // The options of a base unit known by its list prices.
    static std::vector<PriceOption> ofBase(const BasePrices& prices, const SheetWords& words);
    // In wholesale mode the first wholesale option, else (or when there is none) the first.
    static int pickDefault(const std::vector<PriceOption>& options, bool wholesale);
};

}  // namespace kavlo::stock
