#pragma once
// What a purchase order is sent as: its plain text (WhatsApp, the share sheet), the stem of its
// PDF's file name and its date as shown. Reading only.

#include "utils/json_util.h"

#include <QString>

namespace kavlo::inventory {

// "2024-03-07 09:05" of a stored time as written (one with a zone in UTC); "" when unreadable.
QString purchaseDateText(const QString& stored);
// A line's price as shown: a pack line its price per pack, others their base price.
double purchaseLinePrice(const Json& line);
// A line's total, or quantity x price when it has none.
double purchaseLineTotal(const Json& line);
// The order as text, every line ending in a line feed.
QString purchaseText(const Json& order, const QString& currency, const QString& language);
// "purchase_" and the older form's product, or "purchase_purchase".
QString purchasePdfStem(const Json& order);

}  // namespace kavlo::inventory
