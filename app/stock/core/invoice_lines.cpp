/*
 * Builds free lines, tells them from stock lines and copies saved lines for an editor.
 * checkFreeLine turns the typed texts into numbers and calls InvoiceLines::free only once every
 * check has passed; free itself checks nothing.
 */
#include "stock/core/invoice_lines.h"

#include "utils/typed_number.h"

#include <cmath>

namespace kavlo::stock {

Json InvoiceLines::free(const QString& name, qint64 quantity, double price, std::optional<double> cost) {
    Json line = Json::object();
    line["name"] = name.toStdString();
    line["qty"] = quantity;
    line["price"] = price;
    // The quantity becomes a double first, so the product cannot overflow as an integer; 3 at 2.5
    // gives 7.5.
    line["total"] = static_cast<double>(quantity) * price;
    line["tracked"] = false;
    if (cost) line["cost"] = *cost;
    return line;
}

bool InvoiceLines::isTracked(const Json& line) {
    const Json* tracked = json::field(line, "tracked");
    return !(tracked && tracked->is_boolean() && !tracked->get<bool>());
}

QString InvoiceLines::keyOf(const Json& line) {
    const QString name = json::text(line, "name");
    if (isTracked(line)) return name;
    return QString(QChar(0)) + QStringLiteral("free:") + name;
}

Json InvoiceLines::forEditing(const Json& line) {
    Json out = Json::object();
    if (!line.is_object()) return out;
    for (const char* key : {"name", "price", "qty", "total"}) {
        // A null is copied for these four keys, whereas the next group leaves it out.
        if (const Json* v = json::field(line, key)) out[key] = *v;
    }
    // "tracked" has to come along: without it a free line would return from the editor as a stock
    // line.
    for (const char* key : {"unit", "unitQty", "unitPrice", "factor", "tracked", "cost"}) {
        const Json* v = json::field(line, key);
        if (v && !v->is_null()) out[key] = *v;
    }
    return out;
}

Result<Json, FreeLineProblem> checkFreeLine(const FreeLineDraft& draft) {
    const QString name = draft.name.trimmed();
    if (name.isEmpty()) return fail(FreeLineProblem::nameRequired);
    const std::optional<double> price = typed::parseNumber(draft.price.trimmed(), typed::kDecimalComma);
    if (!price || *price < 0) return fail(FreeLineProblem::priceInvalid);
    const std::optional<qint64> quantity = typed::parseWhole(draft.quantity.trimmed());
    if (!quantity || *quantity < 1) return fail(FreeLineProblem::quantityInvalid);
    const QString costText = draft.cost.trimmed();
    std::optional<double> cost;
    // A blank cost leaves the line without a "cost" key, which is not the same as a cost of 0.
    if (!costText.isEmpty()) {
        cost = typed::parseNumber(costText, typed::kDecimalComma);
        if (!cost || *cost < 0) return fail(FreeLineProblem::costInvalid);
    }
    // Both numbers can be finite while their product is not: 10^10 units at 10^300 exceed the
    // largest double, about 1.8 x 10^308.
    if (!std::isfinite(static_cast<double>(*quantity) * *price)) return fail(FreeLineProblem::priceInvalid);
    // "-0" is typed as 0: adding 0.0 turns a negative zero into a plain one.
    return InvoiceLines::free(name, *quantity, *price + 0.0, cost ? std::optional<double>(*cost + 0.0) : std::nullopt);
}

}  // namespace kavlo::stock
