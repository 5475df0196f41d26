/*
 * Works out the add sheet's state and turns it into a cart line. open takes a snapshot of the
 * product and its cart line, the choose and type calls change unit, option and price, and addTo
 * checks the quantity against that snapshot and writes the cart. Prices in the sheet are per
 * selected unit, while line quantities and stock are in base units, so factor() converts between
 * them.
 */
#include "cashdesk/core/cart_add.h"

#include <QRegularExpression>

#include <cmath>

namespace kavlo::cashdesk {

std::optional<double> readTypedNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double v = trimmed.toDouble(&ok);
    if (ok) {
        if (std::isnan(v)) return std::nullopt;
        return v;
    }
    // A number too large for a double ("1e999") is refused by the reader; it is read as infinite,
    // so it is above any stock instead of counting as no number.
    static const QRegularExpression kNumber(QStringLiteral("^([+-]?)(\\d+\\.?\\d*|\\.\\d+)[eE][+-]?\\d+$"));
    const QRegularExpressionMatch m = kNumber.match(trimmed);
    if (m.hasMatch()) {
        // A tiny one ("1e-999") is 0.
        if (trimmed.contains(QStringLiteral("e-"), Qt::CaseInsensitive)) return 0.0;
        return m.captured(1) == QLatin1String("-") ? -HUGE_VAL : HUGE_VAL;
    }
    return std::nullopt;
}

std::vector<PriceOption> CartAddSheet::optionsFor(const SellerProduct& p, const stock::SaleUnit& unit,
                                                  const CartAddWords& words) {
    if (p.raw.is_object()) return stock::PriceOptions::of(p.raw, unit, words);
    return stock::PriceOptions::ofBase({p.price, p.price2, p.price3}, words);
}

std::optional<CartAddSheet> CartAddSheet::open(const SellerProduct& product, const std::vector<SellerSaleLine>& cart,
                                               const CartAddWords& words) {
    CartAddSheet s;
    s.product = product;
    for (std::size_t i = 0; i < cart.size(); ++i) {
        if (cart[i].tracked && cart[i].key == product.key) {
            s.line = i;
            s.inCart = cart[i].qty;
            break;
        }
    }
    s.remaining = product.available - s.inCart;
    // The negated comparisons also turn away a NaN stock, which a plain <= 0 test would let
    // through.
    if (!(product.available > 0) || !(s.remaining > 0)) return std::nullopt;
    if (product.raw.is_object()) s.units = stock::ProductUnits::units(product.raw, words.piece);
    // At least one unit must exist, since units[s.unit] is read below.
    if (s.units.empty()) s.units.push_back(stock::SaleUnit{});
    if (s.line) {
        // A product already in the cart keeps the unit of its line, found by factor; with no match
        // the first unit stays.
        const int factor = cart[*s.line].factor;
        for (std::size_t i = 0; i < s.units.size(); ++i) {
            if (s.units[i].factor == factor) {
                s.unit = i;
                break;
            }
        }
    }
    s.options = optionsFor(product, s.units[s.unit], words);
    s.option = 0;
    s.price = s.options.front().price;
    return s;
}

void CartAddSheet::chooseUnit(std::size_t index, const CartAddWords& words) {
    if (!unitsChoosable() || index >= units.size()) return;
    unit = index;
    // A price holds for one unit, so the options are rebuilt and a typed price gives way to the
    // first option.
    options = optionsFor(product, units[unit], words);
    chooseOption(0);
}

void CartAddSheet::chooseOption(std::size_t index) {
    if (index >= options.size()) return;
    option = index;
    price = options[index].price;
    priceTyped = false;
}

void CartAddSheet::typePrice(const QString& text) {
    priceTyped = true;
    if (const std::optional<double> v = readTypedNumber(text); v && std::isfinite(*v)) price = *v;
}

QString CartAddSheet::priceText() const { return QString::number(price, 'f', 2); }

CartAddSheet::Outcome CartAddSheet::addTo(std::vector<SellerSaleLine>& cart, const QString& quantityText) const {
    const double n = readTypedNumber(quantityText).value_or(1.0);
    if (n < 1) return Outcome::belowOne;
    // With 24 of 30 in the cart, remaining is 6, so 1 pack of 12 asks for 12 and is out of stock.
    const qint64 f = factor();
    // "1e999" reads as infinity: more than any stock.
    if (!std::isfinite(n) || n * double(f) > remaining) return Outcome::outOfStock;
    const double p = price;
    if (line && *line < cart.size() && cart[*line].key == product.key) {
        SellerSaleLine& l = cart[*line];
        // Rebuilt from the amount seen at opening: 24 in the cart and 1 pack of 6 give 30.
        l.qty = inCart + n * double(f);
        l.setUnitPrice(p);
        return Outcome::added;
    }
    SellerSaleLine l;
    l.key = product.key;
    l.code = product.code;
    l.name = product.name;
    l.qty = n * double(f);
    // Stored per base unit: 2 packs of 12 at 60 each make qty 24 at 5, with unitPrice 60.
    l.price = p / double(f);
    l.maxQty = product.available;
    if (product.raw.is_object()) l.unit = stock::ProductUnits::stored(product.raw, units[unit]).name;
    l.factor = int(f);
    if (f != 1) l.unitPrice = p;
    l.tracked = true;
    cart.push_back(std::move(l));
    return Outcome::added;
}

}  // namespace kavlo::cashdesk
