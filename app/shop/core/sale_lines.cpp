/*
 * Edits the maps that stand for invoice lines so that quantity, price and total stay in step. A
 * scan enters through addOne, which appends a new line or passes a count raised by one to
 * applyQty; a typed price goes through readPrice and then applyPrice. Both apply functions work
 * out the new total first and leave the line alone when it is not finite. On a pack line "qty" and
 * "price" are per base unit while "unitQty" and "unitPrice" count packs, so these fields have to
 * change together.
 */
#include "shop/core/sale_lines.h"

#include "l10n/kavlo_localizations.h"
#include "stock/core/invoice_lines.h"
#include "stock/core/product_units.h"
#include "utils/typed_number.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace kavlo::shop {

using stock::InvoiceLines;
using stock::ProductUnits;

qint64 SaleLines::maxQtyOf(const Json& line) { return json::truncated(line, "maxQty").value_or(kDefaultMaxQty); }

qint64 SaleLines::factorOf(const Json& line) {
    const qint64 factor = json::truncated(line, "factor").value_or(1);
    return factor < 1 ? 1 : factor;
}

std::optional<StockWarning> SaleLines::applyQty(std::vector<Json>& lines, std::size_t index, qint64 requested) {
    if (index >= lines.size()) return std::nullopt;
    Json& line = lines[index];
    const qint64 factor = factorOf(line);
    const qint64 max = maxQtyOf(line);
    // Whole units only: a limit of 30 with a factor of 12 allows 2 packs, so a request for 3
    // becomes 2 and the warning still names 30.
    const qint64 maxUnits = max / factor;
    std::optional<StockWarning> warning;
    // The quantity never drops below one unit: a line goes only through the remove question.
    if (requested < 1) requested = 1;
    if (InvoiceLines::isTracked(line) && requested > maxUnits) {
        warning = StockWarning{json::textForm(line, "name"), max};
        // With a limit of 5 and a factor of 12 not even one pack fits; the present count stays,
        // since 0 would leave an empty line in the invoice.
        requested = maxUnits >= 1 ? maxUnits : ProductUnits::unitQtyOf(line);
        if (requested < 1) requested = 1;
    }
    // A line without a limit (a free line) still has to fit its base quantity into 64 bits.
    const qint64 largest = std::numeric_limits<qint64>::max() / factor;
    // Keeps requested * factor below from overflowing.
    if (requested > largest) requested = largest;

    if (factor <= 1) {
        const double total = double(requested) * json::numberOpt(line, "price").value_or(0.0);
        // The quantity stays as it was, but a limit warning already found is still returned.
        if (!std::isfinite(total)) return warning;
        line["qty"] = requested;
        line["total"] = total;
        return warning;
    }
    const double unitPrice = ProductUnits::unitPriceOf(line);
    const double total = double(requested) * unitPrice;
    if (!std::isfinite(total)) return warning;
    Json copy = line;
    // Two packs of 12 at 60 each give qty 24, unitQty 2, total 120 and a base price of 5.
    copy["qty"] = requested * factor;
    copy["unitQty"] = requested;
    copy["total"] = total;
    copy["price"] = unitPrice / double(factor);
    line = std::move(copy);
    return warning;
}

std::optional<double> SaleLines::readPrice(const QString& text) {
    const std::optional<double> price = typed::parseNumber(text.trimmed(), typed::kDecimalComma);
    if (!price || *price < 0) return std::nullopt;
    return *price == 0 ? 0.0 : *price;  // "-0" is 0
}

bool SaleLines::applyPrice(std::vector<Json>& lines, std::size_t index, double unitPrice) {
    if (index >= lines.size() || !std::isfinite(unitPrice)) return false;
    Json& line = lines[index];
    if (!ProductUnits::isPackLine(line)) {
        const double total = double(json::truncated(line, "qty").value_or(0)) * unitPrice;
        if (!std::isfinite(total)) return false;
        line["price"] = unitPrice;
        line["total"] = total;
        return true;
    }
    // The total comes from packs times pack price, not from the divided base price, so rounding
    // stays out of it: 2 packs of 3 at 10 make exactly 20, though the base price is 3.333...
    const double total = double(ProductUnits::unitQtyOf(line)) * unitPrice;
    if (!std::isfinite(total)) return false;
    Json copy = line;
    copy["unitPrice"] = unitPrice;
    copy["total"] = total;
    copy["price"] = unitPrice / double(factorOf(line));
    line = std::move(copy);
    return true;
}

QString SaleLines::priceFieldText(double price) {
    if (!std::isfinite(price)) return QStringLiteral("0.0");
    // Whole prices below 1e15 print all their digits; others take the shortest text that reads
    // back as the same number, so 12.5 stays "12.5".
    if (price == std::trunc(price) && std::fabs(price) < 1e15) return QString::number(price, 'f', 0) + QStringLiteral(".0");
    return QString::number(price, 'g', QLocale::FloatingPointShortest);
}

std::optional<std::size_t> SaleLines::productByBarcode(const std::vector<Json>& products, const QString& code) {
    // Without this, an empty code would match the first product whose barcode text is empty.
    if (code.isEmpty()) return std::nullopt;
    for (std::size_t i = 0; i < products.size(); ++i) {
        if (!products[i].is_object()) continue;
        if (json::textForm(products[i], "barcode") == code) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> SaleLines::stockLineOf(const std::vector<Json>& lines, const QString& name) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Free lines of the same name are passed over, so a scan cannot grow one.
        if (lines[i].is_object() && InvoiceLines::isTracked(lines[i]) && json::textForm(lines[i], "name") == name) return i;
    }
    return std::nullopt;
}

std::optional<StockWarning> SaleLines::addOne(std::vector<Json>& lines, const Json& product, qint64 available,
                                              bool wholesale) {
    const QString name = json::textForm(product, "name");
    const std::optional<std::size_t> at = stockLineOf(lines, name);
    const qint64 held = at ? json::truncated(lines[*at], "qty").value_or(0) : 0;
    // Compared in base units, and before a line is made, so a product with no stock gives a
    // warning and no line. A pack line can pass here and still be held back by applyQty: with 24
    // of 30 held in packs of 12, a third pack does not fit.
    if (held >= available) return StockWarning{name, available};
    if (at) return applyQty(lines, *at, ProductUnits::unitQtyOf(lines[*at]) + 1);

    // Relies on units() giving at least one entry, the first being the unit a scan sells.
    const stock::SaleUnit unit = ProductUnits::units(product).front();
    Json line = Json::object();
    line["name"] = name.toStdString();
    line["maxQty"] = available;
    const Json fields = ProductUnits::lineFields(unit, 1, ProductUnits::priceFor(product, unit, wholesale));
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    lines.push_back(std::move(line));
    return std::nullopt;
}

QString SaleLines::removeQuestion(const QString& language, const QString& deleteText, const QString& name) {
    return deleteText + QStringLiteral(" \"") + name + QLatin1Char('"') + KavloLocalizations::questionMark(language);
}

}  // namespace kavlo::shop
