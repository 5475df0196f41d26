/*
 * Turns a product record into its sellable units and their prices, and converts between a count in
 * one unit and the base-unit quantity kept on a line. Packs are parsed afresh from the product on
 * each call, and no state is held. A sale runs from units through priceFor and stored to
 * lineFields; the readers at the end take the line back apart, with the line's factor deciding
 * which fields they trust.
 */
#include "stock/core/product_units.h"

#include "l10n/unit_names.h"


#include <algorithm>
#include <cmath>
#include <limits>

namespace kavlo::stock {

std::optional<ProductPack> ProductPack::fromJson(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const QString name = json::textForm(entry, "name").trimmed();
    const qint64 factor = json::truncated(entry, "factor").value_or(0);
    // A missing or unreadable factor has become 0 above, so it is refused together with 0 and 1.
    if (name.isEmpty() || factor < 2 || factor > kMaxFactor) return std::nullopt;
    return ProductPack{name, factor, json::numberOpt(entry, "price"), json::numberOpt(entry, "wholesale")};
}

Json ProductPack::toJson() const {
    Json out = Json::object();
    out["name"] = name.toStdString();
    out["factor"] = factor;
    if (price) out["price"] = *price;
    if (wholesale) out["wholesale"] = *wholesale;
    return out;
}

std::vector<ProductPack> ProductUnits::packs(const Json& product) {
    std::vector<ProductPack> out;
    const Json* stored = json::field(product, "packs");
    if (!stored || !stored->is_array()) return out;
    for (const Json& entry : *stored) {
        if (auto pack = ProductPack::fromJson(entry)) out.push_back(std::move(*pack));
    }
    return out;
}

QString ProductUnits::baseUnit(const Json& product) { return json::textForm(product, "unit").trimmed(); }

bool ProductUnits::hasPacks(const Json& product) { return !packs(product).empty(); }

std::vector<SaleUnit> ProductUnits::units(const Json& product, const QString& fallbackBase) {
    const QString base = baseUnit(product);
    std::vector<SaleUnit> out{SaleUnit{base.isEmpty() ? fallbackBase : base, 1, std::nullopt}};
    for (ProductPack& pack : packs(product)) {
        // Name and factor are copied before the pack is moved into the unit, since the move may
        // leave pack.name empty.
        const QString name = pack.name;
        const qint64 factor = pack.factor;
        out.push_back(SaleUnit{name, factor, std::move(pack)});
    }
    return out;
}

SaleUnit ProductUnits::stored(const Json& product, const SaleUnit& unit) {
    // With the name emptied, lineFields writes no "unit", so a fallback word in the user's
    // language stays off the record.
    if (unit.isBase() && baseUnit(product).isEmpty()) return SaleUnit{QString(), 1, std::nullopt};
    return unit;
}

double ProductUnits::retailBase(const Json& product) { return json::numberOpt(product, "sellPrice").value_or(0.0); }

double ProductUnits::wholesaleBase(const Json& product) {
    const auto wholesale = json::numberOpt(product, "sellPrice2");
    return wholesale && *wholesale > 0 ? *wholesale : retailBase(product);
}

double ProductUnits::priceFor(const Json& product, const SaleUnit& unit, bool wholesale) {
    // A unit without a pack has no prices of its own; leaving here also keeps the empty optional
    // from being read below.
    if (unit.isBase() || !unit.pack) return wholesale ? wholesaleBase(product) : retailBase(product);
    const std::optional<double>& own = wholesale ? unit.pack->wholesale : unit.pack->price;
    if (own && *own > 0) return *own;
    // A carton of 24 with no price of its own and a base price of 1.5 costs 36. At the wholesale
    // level a missing "sellPrice2" falls back to retail first, then is multiplied.
    return (wholesale ? wholesaleBase(product) : retailBase(product)) * static_cast<double>(unit.factor);
}

QString ProductUnits::breakdown(const Json& product, qint64 baseQuantity, const QString& fallbackUnit) {
    std::vector<ProductPack> all = packs(product);
    if (all.empty() || baseQuantity < 1) return {};
    // The largest factor; equal factors keep their stored order.
    std::stable_sort(all.begin(), all.end(), [](const ProductPack& a, const ProductPack& b) { return a.factor > b.factor; });
    // Only the largest pack is used. With packs of 12 and 24, a stock of 50 gives 2 packs of 24
    // and 2 base units, while 23 gives an empty text although a pack of 12 would fit.
    const ProductPack& largest = all.front();
    const qint64 n = baseQuantity / largest.factor;
    const qint64 rest = baseQuantity % largest.factor;
    if (n == 0) return {};
    const QString base = baseUnit(product);
    const QString unit = base.isEmpty() ? fallbackUnit : base;
    if (rest > 0) return QStringLiteral("%1 %2 + %3 %4").arg(n).arg(largest.name).arg(rest).arg(unit);
    return QStringLiteral("%1 %2").arg(n).arg(largest.name);
}

Json ProductUnits::lineFields(const SaleUnit& unit, qint64 count, double unitPrice) {
    Json out = Json::object();
    // The total comes from the count and price as entered, not from the derived base price, so a
    // rounded division never reaches it.
    const double total = static_cast<double>(count) * unitPrice;
    if (unit.isBase()) {
        out["qty"] = count;
        out["price"] = unitPrice;
        out["total"] = total;
        if (!unit.name.isEmpty()) out["unit"] = unit.name.toStdString();
        return out;
    }
    // Packs x factor stays in range for any count a sale can hold (factor <= 2^31 - 1); beyond it
    // the base quantity is held at the largest whole number rather than wrapping round.
    qint64 qty = 0;
    if (__builtin_mul_overflow(count, unit.factor, &qty)) {
        // An overflow means neither operand is 0, so differing signs tell that the true product is
        // negative.
        qty = (count < 0) != (unit.factor < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    out["qty"] = qty;
    // The price per base unit: 2 cartons of 24 at 36 each give qty 48, total 72 and price 1.5. A
    // count of 0 would divide by zero, so the unit price stands in.
    out["price"] = qty == 0 ? unitPrice : total / static_cast<double>(qty);
    out["total"] = total;
    out["unit"] = unit.name.toStdString();
    out["unitQty"] = count;
    out["unitPrice"] = unitPrice;
    out["factor"] = unit.factor;
    return out;
}

// A line without a readable factor counts as a base-unit line, so "qty" and "price" are read and
// any "unitQty" or "unitPrice" is ignored.
bool ProductUnits::isPackLine(const Json& line) { return json::truncated(line, "factor").value_or(1) > 1; }

qint64 ProductUnits::unitQtyOf(const Json& line) {
    return json::truncated(line, isPackLine(line) ? "unitQty" : "qty").value_or(0);
}

double ProductUnits::unitPriceOf(const Json& line) {
    return json::numberOpt(line, isPackLine(line) ? "unitPrice" : "price").value_or(0.0);
}

QString ProductUnits::qtyLabel(const Json& line) { return qtyLabelNamed(line, json::textForm(line, "unit")); }

QString ProductUnits::qtyLabel(const Json& line, const QString& language) {
    const QString unit = json::textForm(line, "unit");
    return qtyLabelNamed(line, isPackLine(line) ? unit : shownUnitName(language, unit));
}

QString ProductUnits::qtyLabelNamed(const Json& line, const QString& unit) {
    if (isPackLine(line)) return QStringLiteral("%1 %2").arg(json::truncated(line, "unitQty").value_or(0)).arg(unit);
    QString qty = QStringLiteral("0");
    if (const Json* v = json::field(line, "qty")) {
        if (v->is_number_float()) {
            const double d = v->get<double>();
            // A whole number stored as a float is shown without decimals, 5.0 as "5"; 2.5 keeps
            // its JSON text. The finite test comes first because infinity equals its own
            // truncation.
            qty = std::isfinite(d) && d == std::trunc(d) ? QString::number(d, 'f', 0) : QString::fromStdString(json::dump(*v));
        } else if (v->is_number() || v->is_string()) {
            qty = json::textForm(v);
        }
    }
    return unit.isEmpty() ? qty : qty + QLatin1Char(' ') + unit;
}

}  // namespace kavlo::stock
