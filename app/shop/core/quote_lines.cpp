/*
 * Edits the lines of a quote in memory and runs the sheet that adds a product to it; nothing is
 * stored here. Changes of quantity, price or sale mode go through `overlaid`, which lays freshly
 * computed unit fields over a copy of the line, so other keys survive and a refused figure leaves
 * the line untouched. QuoteAddSheet keeps the chosen unit, price option and typed price between
 * calls, and its add() either grows the product's existing line or appends a new one. startLines
 * must come first for a stored quote, as it turns figures kept as text into numbers.
 */
#include "shop/core/quote_lines.h"

#include "models/audit.h"
#include "shop/core/sale_lines.h"
#include "stock/core/invoice_lines.h"
#include "utils/typed_number.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavlo::shop {

using stock::InvoiceLines;
using stock::ProductUnits;
using stock::SaleUnit;

namespace {

// The unit a line is counted in: its "unit" name and "factor".
SaleUnit unitOf(const Json& line) {
    SaleUnit unit;
    unit.name = json::textForm(line, "unit");
    unit.factor = SaleLines::factorOf(line);
    return unit;
}

// The one place where a line's unit, count and price are written. A count below 1 becomes 1.
std::optional<Json> overlaid(const Json& line, const SaleUnit& unit, qint64 count, double unitPrice) {
    if (count < 1) count = 1;
    // Count times factor is tested by dividing the maximum, since multiplying could itself
    // overflow. With a factor of 12, any count above a twelfth of the qint64 range gives nullopt.
    // The max with 1 avoids a division by zero.
    if (!std::isfinite(unitPrice) || !std::isfinite(unitPrice * double(count)) ||
        count > std::numeric_limits<qint64>::max() / std::max<qint64>(unit.factor, 1))
        return std::nullopt;
    Json copy = line;
    const Json fields = ProductUnits::lineFields(unit, count, unitPrice);
    for (auto it = fields.begin(); it != fields.end(); ++it) copy[it.key()] = it.value();
    return copy;
}

// A missing key and a stored null both read "null", so they count as the same value in the
// fingerprint.
QString valueText(const Json& line, const char* key) {
    const Json* v = json::field(line, key);
    if (!v || v->is_null()) return QStringLiteral("null");
    if (v->is_string()) return QString::fromStdString(v->get<std::string>());
    return QString::fromStdString(v->dump());
}

// A stored figure, also when another device wrote it as text ("3"); none when it is neither.
std::optional<double> figure(const Json& line, const char* key) {
    if (const std::optional<double> n = json::numberOpt(line, key)) return n;
    const Json* v = json::field(line, key);
    if (v && v->is_string()) return typed::parseNumber(QString::fromStdString(v->get<std::string>()).trimmed());
    return std::nullopt;
}

}  // namespace

qint64 QuoteLines::availableOf(const Json& product) { return json::whole(product, "quantity") - json::whole(product, "sold"); }

// The first product of that name wins. The pointer leads into `products` and is valid only while
// that vector is not changed.
const Json* QuoteLines::productByName(const std::vector<Json>& products, const QString& name) {
    for (const Json& p : products)
        if (p.is_object() && json::textForm(p, "name") == name) return &p;
    return nullptr;
}

std::vector<std::size_t> QuoteLines::results(const std::vector<Json>& products, const QString& query) {
    std::vector<std::size_t> found;
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return found;
    // Stops as soon as kMaxResults matches are found, so the hits are the first ones in list
    // order. The indexes count deleted products too, as they refer to the whole list.
    for (std::size_t i = 0; i < products.size() && found.size() < kMaxResults; ++i) {
        const Json& p = products[i];
        if (!p.is_object() || Audit::isDeleted(p)) continue;
        if (ProductSearchText::of(p).holds(q)) found.push_back(i);
    }
    return found;
}

std::optional<Json> QuoteLines::withQty(const Json& line, qint64 unitQty) {
    // The line's unit price is kept and its other unit fields are computed anew for the new count.
    return overlaid(line, unitOf(line), unitQty, ProductUnits::unitPriceOf(line));
}

std::optional<Json> QuoteLines::withPrice(const Json& line, double unitPrice) {
    // NaN passes this comparison but is refused by the finite check in `overlaid`.
    if (unitPrice < 0) return std::nullopt;
    return overlaid(line, unitOf(line), ProductUnits::unitQtyOf(line), unitPrice);
}

std::optional<double> QuoteLines::readPrice(const QString& text) { return SaleLines::readPrice(text); }

std::optional<qint64> QuoteLines::readQty(const QString& text) {
    const std::optional<qint64> n = typed::parseWhole(text.trimmed());
    if (!n || *n < 1) return std::nullopt;
    return n;
}

// Reprices the lines for the chosen mode, which also replaces prices typed by hand. Untracked
// lines, and lines whose product is not found or has no units, keep their price.
void QuoteLines::setWholesale(std::vector<Json>& lines, const std::vector<Json>& products, bool wholesale) {
    for (Json& line : lines) {
        if (!line.is_object() || !InvoiceLines::isTracked(line)) continue;
        const Json* product = productByName(products, json::textForm(line, "name"));
        if (!product) continue;
        const std::vector<SaleUnit> units = ProductUnits::units(*product);
        if (units.empty()) continue;
        const qint64 factor = SaleLines::factorOf(line);
        SaleUnit unit = units.front();
        for (const SaleUnit& u : units)
            if (u.factor == factor) {
                unit = u;
                break;
            }
        const double price = ProductUnits::priceFor(*product, unit, wholesale);
        // When the new price cannot be laid over the line, the line stays as it was.
        if (std::optional<Json> priced = overlaid(line, ProductUnits::stored(*product, unit), ProductUnits::unitQtyOf(line), price))
            line = std::move(*priced);
    }
}

// Answers what is available when the line asks for more: with 5 on hand, 8 gives 5 and 5 gives
// nullopt. 0 is a real answer, so callers must test the optional and not its value. Each line is
// compared alone, not summed with others of the same product.
std::optional<qint64> QuoteLines::overStock(const Json& line, const std::vector<Json>& products) {
    if (!line.is_object() || !InvoiceLines::isTracked(line)) return std::nullopt;
    const Json* product = productByName(products, json::textForm(line, "name"));
    if (!product) return std::nullopt;
    const qint64 available = availableOf(*product);
    if (available < json::whole(line, "qty")) return available;
    return std::nullopt;
}

double QuoteLines::total(const std::vector<Json>& lines) {
    double sum = 0.0;
    for (const Json& line : lines) sum += json::number(line, "total");
    return sum;
}

std::vector<Json> QuoteLines::startLines(const Json& quote) {
    std::vector<Json> lines;
    const Json* items = json::field(quote, "items");
    if (!items || !items->is_array()) return lines;
    for (const Json& item : *items) {
        // A line stored as something other than an object cannot be edited; it is left out.
        if (!item.is_object()) continue;
        Json copy = item;
        copy["price"] = figure(item, "price").value_or(0.0);
        // Clamped before the cast, because converting a double outside the integer range is
        // undefined. The text "3" gives 3, 2.7 gives 2, and a missing quantity gives 1.
        copy["qty"] = qint64(std::trunc(std::clamp(figure(item, "qty").value_or(1.0), -9.0e15, 9.0e15)));
        copy["total"] = figure(item, "total").value_or(0.0);
        lines.push_back(std::move(copy));
    }
    return lines;
}

// Equal texts mean that the compared fields are equal. Only the day of validUntil counts, and the
// lines come from the argument, not from draft.items.
QString QuoteLines::fingerprint(const QuoteDraft& draft, const std::vector<Json>& lines) {
    QStringList parts{draft.invoiceName.trimmed(), draft.customerName.trimmed(), draft.customerPhone.trimmed(),
                      draft.validUntil.left(10), draft.wholesale ? QStringLiteral("true") : QStringLiteral("false"),
                      draft.customerId.value_or(QString())};
    static const char* const kKeys[] = {"name", "qty", "price", "unit", "unitQty", "unitPrice", "factor", "tracked", "cost"};
    for (const Json& line : lines) {
        QString text;
        for (const char* key : kKeys) text += valueText(line, key) + QLatin1Char(';');
        parts << text;
    }
    return parts.join(QLatin1Char('|'));
}

// ---- Add sheet ------------------------------------------------------------------------------------

QuoteAddSheet::QuoteAddSheet(const Json& product, const std::vector<Json>& lines, bool wholesale, AddSheetWords words)
    : product_(product), words_(std::move(words)), wholesale_(wholesale) {
    available_ = QuoteLines::availableOf(product_);
    // Finds the line that already holds this product, if any; add() will grow that line instead of
    // making a second one.
    lineIndex_ = SaleLines::stockLineOf(lines, json::textForm(product_, "name"));
    units_ = ProductUnits::units(product_, words_.piece);
    // front() needs at least one unit in units_, and availableText relies on the same.
    SaleUnit selected = units_.front();
    if (lineIndex_) {
        // The unit is locked to the existing line's factor, because add() sums counts and these
        // must be in the same unit.
        lockedFactor_ = SaleLines::factorOf(lines[*lineIndex_]);
        for (const SaleUnit& unit : units_)
            if (unit.factor == *lockedFactor_) {
                selected = unit;
                break;
            }
    }
    select(selected);
}

QString QuoteAddSheet::availableText(const QString& pieceText) const {
    QString text = QString::number(available_) + QLatin1Char(' ') + (units_.front().name.isEmpty() ? pieceText : units_.front().name);
    if (ProductUnits::hasPacks(product_)) {
        const QString breakdown = ProductUnits::breakdown(product_, available_, pieceText);
        if (!breakdown.isEmpty()) text += QStringLiteral("  (") + breakdown + QLatin1Char(')');
    }
    return text;
}

// Starts the pricing afresh for a unit: the options are rebuilt before the default is picked from
// them, and a price typed for the former unit is dropped.
void QuoteAddSheet::select(const SaleUnit& unit) {
    selectedUnit_ = unit;
    options_ = AddSheet::optionsFor(product_, unit, words_);
    selectedOption_ = AddSheet::pickDefault(options_, wholesale_);
    price_ = options_.empty() ? 0.0 : options_[std::size_t(selectedOption_)].price;
    priceTyped_ = false;
}

void QuoteAddSheet::chooseUnit(std::size_t index) {
    if (lockedFactor_ || index >= units_.size()) return;
    select(units_[index]);
}

void QuoteAddSheet::choosePrice(std::size_t index) {
    if (index >= options_.size()) return;
    selectedOption_ = int(index);
    price_ = options_[index].price;
    priceTyped_ = false;
}

void QuoteAddSheet::typePrice(const QString& text) {
    // Marked as typed even when the text cannot be read. price_ then keeps the last good number,
    // but add() reads the text itself and refuses it.
    priceTyped_ = true;
    if (const std::optional<double> p = typed::parseNumber(text.trimmed()); p && *p >= 0) price_ = *p;
}

QuoteAddSheet::Problem QuoteAddSheet::add(std::vector<Json>& lines, const QString& quantityText, const QString& priceText) const {
    // An untouched price is taken from the chosen option, so priceText is read only after typing.
    double price = price_;
    if (priceTyped_) {
        const std::optional<double> typed = QuoteLines::readPrice(priceText);
        if (!typed) return Problem::priceInvalid;
        price = *typed;
    }
    const std::optional<qint64> n = QuoteLines::readQty(quantityText);
    if (!n) return Problem::quantityInvalid;
    const SaleUnit stored = ProductUnits::stored(product_, selectedUnit_);
    // The index dates from the sheet's construction, so `lines` must still be in the same order.
    // An index past the end falls through to a new line.
    if (lineIndex_ && *lineIndex_ < lines.size()) {
        const qint64 held = ProductUnits::unitQtyOf(lines[*lineIndex_]);
        // Compared before adding, so the sum cannot overflow. A line of 3 grown by 2 holds 5, and
        // all 5 take the new price.
        if (*n > std::numeric_limits<qint64>::max() - held) return Problem::quantityInvalid;
        std::optional<Json> grown = overlaid(lines[*lineIndex_], stored, held + *n, price);
        if (!grown) return Problem::priceInvalid;
        lines[*lineIndex_] = std::move(*grown);
        return Problem::none;
    }
    Json line = Json::object();
    line["name"] = json::textForm(product_, "name").toStdString();
    std::optional<Json> made = overlaid(line, stored, *n, price);
    // Any refusal by `overlaid` is reported as an invalid price, even when the count was too
    // large. Nothing has been appended by then.
    if (!made) return Problem::priceInvalid;
    lines.push_back(std::move(*made));
    return Problem::none;
}

}  // namespace kavlo::shop
