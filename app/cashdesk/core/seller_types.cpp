/*
 * Turns sale values into their stored or shown form: a payment status into its word, a line's pack
 * fields into JSON, an amount into text, and a chosen unit's price into the price per base unit.
 */
#include "cashdesk/core/seller_types.h"

#include <cmath>

namespace kavlo::cashdesk {

QString payStatusName(SellerPayStatus status) {
    switch (status) {
    case SellerPayStatus::paid: return QStringLiteral("paid");
    case SellerPayStatus::partial: return QStringLiteral("partial");
    case SellerPayStatus::debt: return QStringLiteral("debt");
    }
    return QStringLiteral("paid");
}

Json SellerSaleLine::unitFields() const {
    Json out = Json::object();
    if (!isPack()) {
        if (!unit.isEmpty()) out["unit"] = json::str(unit);
        return out;
    }
    out["unit"] = json::str(unit);
    out["unitQty"] = static_cast<qint64>(std::round(unitQty()));  // halves away from zero
    out["unitPrice"] = *unitPrice;
    out["factor"] = factor;
    return out;
}

void SellerSaleLine::setUnitPrice(double x) {
    if (factor < 2) {
        price = x;
        return;
    }
    // Both prices are kept: a pack of 12 at 6000 holds 6000 here and 500 in price.
    unitPrice = x;
    price = x / factor;
}

}  // namespace kavlo::cashdesk

namespace kavlo::cashdesk {
QString deskAmount(double amount, const QString& currency) {
    // NaN and infinity become 0, since casting them to an integer is undefined.
    const double r = std::isfinite(amount) ? std::round(amount) : 0.0;
    return QString::number(static_cast<qint64>(r)) + QLatin1Char(' ') + currency;
}
}  // namespace kavlo::cashdesk
