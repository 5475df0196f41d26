#pragma once
// Sale units and packs. A shop product is counted in whole base units (a can, a kilogram); it may
// define packs (a carton of 24 cans) holding a fixed whole number of base units, with optional
// prices of their own. An invoice line is entered in one unit of its product, but its "qty" is
// always in base units. ProductUnits reads a product's units and prices, turns a count of one
// unit and the price of one such unit into a line's quantity fields (the one line format shared
// by sales, quotes, the cash desk and purchase orders), and reads those fields back for display.
//
// Nothing here writes a product and nothing reports an error: invalid pack entries are skipped,
// missing prices read as 0, missing quantities as 0 (the factor as 1). Money is a plain double and
// is never rounded here.

#include "utils/json_util.h"

#include <QString>

#include <optional>
#include <vector>

namespace kavlo::stock {

// One valid entry of a product's "packs".
struct ProductPack {
    QString name;    // trimmed, never empty
    qint64 factor;   // base units in one pack, at least 2
    std::optional<double> price;      // own retail price of one pack
    std::optional<double> wholesale;  // own wholesale price of one pack

    // The largest factor read: a bigger one is taken as a broken entry, so a pack line's base
    // quantity (packs x factor) stays far inside the 64-bit range.
    static constexpr qint64 kMaxFactor = 2147483647;

    // None for an entry that is not a map, has a blank name, or a factor below 2 (a factor is
    // cut to a whole number: 2.7 counts as 2, 1.9 as 1).
    static std::optional<ProductPack> fromJson(const Json& entry);
    // {"name", "factor", then "price" and "wholesale" only when set}.
    Json toJson() const;

    bool operator==(const ProductPack&) const = default;
};

// A unit a line can be entered in: the base unit (factor 1, no pack) or a pack.
struct SaleUnit {
    QString name;
    qint64 factor = 1;
    std::optional<ProductPack> pack;

    bool isBase() const { return factor == 1; }
    bool operator==(const SaleUnit&) const = default;
};

class ProductUnits {
public:
    ProductUnits() = delete;

    // The valid packs in stored order.
    static std::vector<ProductPack> packs(const Json& product);
    // The trimmed "unit" text, "" when missing.
    static QString baseUnit(const Json& product);
    static bool hasPacks(const Json& product);
    // The base unit first (its name, or `fallbackBase` when the product names none), then one per
    // pack in stored order.
    static std::vector<SaleUnit> units(const Json& product, const QString& fallbackBase = {});
    // The unit to put on a line: a display-only fallback name of the base unit never lands there.
    static SaleUnit stored(const Json& product, const SaleUnit& unit);

    // "sellPrice2" when above 0, else the retail price.
    static double wholesaleBase(const Json& product);
    // The price of one unit; a pack's own price of the asked level when above 0, else the base
    // price of that level times the factor.
    static double priceFor(const Json& product, const SaleUnit& unit, bool wholesale = false);

    // Stock in whole packs of the largest pack and the base units left ("2 carton + 2 can"), or ""
    // when there is no pack or less than one pack.
    static QString breakdown(const Json& product, qint64 baseQuantity, const QString& fallbackUnit);

    // A line's quantity fields for `count` units at `unitPrice` each: base unit {"qty", "price",
    // "total", "unit" when named}; pack {"qty", "price", "total", "unit", "unitQty", "unitPrice",
    // "factor"}, in that order.
    static Json lineFields(const SaleUnit& unit, qint64 count, double unitPrice);

    static bool isPackLine(const Json& line);
    // The quantity in the line's own unit.
    static qint64 unitQtyOf(const Json& line);
    // The price of one of the line's own units.
    static double unitPriceOf(const Json& line);
    // "2 carton", "5 kg", "5".
    static QString qtyLabel(const Json& line);
    // The same with a base unit shown in `language` (`shownUnitName`): a unit stored as "piece"
    // reads in Arabic on an Arabic page; a pack's name and the line are not changed.
    static QString qtyLabel(const Json& line, const QString& language);

private:
    static QString qtyLabelNamed(const Json& line, const QString& unit);
    // "sellPrice", 0 when missing.
    static double retailBase(const Json& product);
};

}  // namespace kavlo::stock
