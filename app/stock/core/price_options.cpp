/*
 * Builds the prices offered for one unit and picks the one to preselect. The retail price is
 * always put in first, so no list is empty and index 0 can serve as the fallback. A further price
 * joins only when it differs from those already listed.
 */
#include "stock/core/price_options.h"

namespace kavlo::stock {

std::vector<PriceOption> PriceOptions::ofBase(const BasePrices& prices, const SheetWords& words) {
    std::vector<PriceOption> options{{QStringLiteral("1"), prices.retail, false}};
    if (prices.wholesale > 0 && prices.wholesale != prices.retail) options.push_back({words.wholesale, prices.wholesale, true});
    if (const std::optional<double> third = prices.third; third && *third > 0 && *third != prices.retail && *third != prices.wholesale)
        options.push_back({QStringLiteral("3"), *third, false});
    return options;
}

std::vector<PriceOption> PriceOptions::of(const Json& product, const SaleUnit& unit, const SheetWords& words) {
    const double retail = ProductUnits::priceFor(product, unit, false);
    const double wholesale = ProductUnits::priceFor(product, unit, true);
    // Without a wholesale price above 0, priceFor answers the retail price, so ofBase sees two
    // equal prices and adds no wholesale option.
    if (unit.isBase()) return ofBase({retail, wholesale, json::numberOpt(product, "sellPrice3")}, words);
    std::vector<PriceOption> options{{words.retail, retail, false}};
    if (wholesale != retail) options.push_back({words.wholesale, wholesale, true});
    return options;
}

int PriceOptions::pickDefault(const std::vector<PriceOption>& options, bool wholesale) {
    if (!wholesale) return 0;
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].wholesale) return int(i);
    return 0;
}

}  // namespace kavlo::stock
