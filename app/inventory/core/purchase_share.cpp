/*
 * Builds the plain text and the PDF name stem under which a purchase order is shared. purchaseText
 * takes the order's lines from purchaseLines and formats each with the price, total and quantity
 * helpers, so both stored forms of an order read alike. Nothing here changes the order.
 */
#include "inventory/core/purchase_share.h"

#include "inventory/core/purchase_rules.h"
#include "l10n/kavlo_localizations.h"
#include "stock/core/product_units.h"
#include "utils/time_text.h"

#include <QDateTime>
#include <QTimeZone>

namespace kavlo::inventory {

QString purchaseDateText(const QString& stored) {
    const QString text = stored.trimmed();
    const std::optional<timetext::Instant> at = timetext::parseIso(text);
    if (!at) return {};
    // The hyphens of a date such as 2024-05-01 sit at 4 and 7, so a sign past index 10 can only
    // belong to an offset.
    const bool zoned = text.endsWith(QLatin1Char('Z')) || text.lastIndexOf(QLatin1Char('+')) > 10 ||
                       text.lastIndexOf(QLatin1Char('-')) > 10;
    // Text with a zone is printed on the UTC clock, other text in local time; the output does not
    // say which.
    const QDateTime t = zoned ? QDateTime::fromMSecsSinceEpoch(at->microsSinceEpoch / 1000, QTimeZone::utc()) : at->toLocal();
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

double purchaseLinePrice(const Json& line) {
    // A pack line shows its price per pack, to agree with the label, which counts packs.
    return stock::ProductUnits::isPackLine(line) ? json::number(line, "unitPrice") : json::number(line, "price");
}

double purchaseLineTotal(const Json& line) {
    if (const std::optional<double> total = json::numberOpt(line, "total")) return *total;
    // Without a stored total, base quantity goes with base price, for packs too: 24 at 0.50 is
    // 12.00.
    return double(json::whole(line, "quantity")) * json::number(line, "price");
}

QString purchaseText(const Json& order, const QString& currency, const QString& language) {
    auto t = [&language](const char* key) { return KavloLocalizations::t(language, key); };
    auto money = [&currency](double v) { return QString::number(v, 'f', 2) + QLatin1Char(' ') + currency; };
    const QString rule = QString(13, QChar(0x2500));
    QString out;
    auto line = [&out](const QString& text) { out += text + QLatin1Char('\n'); };
    line(QStringLiteral("\U0001F4E6 ") + t("purchase_order"));
    line(rule);
    line(t("select_supplier") + QStringLiteral(": ") + json::text(order, "supplier"));
    line(rule);
    // One line reads like "• Rice  ×3 carton  ×20.00 USD  = 60.00 USD".
    for (const Json& l : purchaseLines(order))
        line(QStringLiteral("\u2022 ") + json::text(l, "product") + QStringLiteral("  \u00D7") + purchaseQtyLabel(l, language) +
             QStringLiteral("  \u00D7") + money(purchaseLinePrice(l)) + QStringLiteral("  = ") + money(purchaseLineTotal(l)));
    line(rule);
    line(t("total") + QStringLiteral(": ") + money(json::number(order, "total")));
    line(t("payment_status") + QStringLiteral(": ") + t(json::boolean(order, "onCredit") ? "on_credit" : "on_cash"));
    // A date that cannot be parsed comes back empty and its line is left out.
    if (const QString date = purchaseDateText(json::text(order, "date")); !date.isEmpty()) line(date);
    if (const QString note = json::text(order, "note").trimmed(); !note.isEmpty()) line(note);
    return out;
}

QString purchasePdfStem(const Json& order) {
    // Reads the order's own "product", not its lines; without one the stem is "purchase_purchase".
    const QString product = json::text(order, "product");
    return QStringLiteral("purchase_") + (product.isEmpty() ? QStringLiteral("purchase") : product);
}

}  // namespace kavlo::inventory
