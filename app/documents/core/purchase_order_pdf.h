#pragma once
// The purchase order as one A4 page: title and status, date, supplier and payment, the lines, the
// total and the note. Reads only the order it is given; may run on a worker.

#include "utils/json_util.h"

#include <QByteArray>
#include <QString>

namespace kavlo::documents {

// One page always: lines that would not fit are left out, and a last row says how many.
QByteArray buildPurchaseOrderPdf(const Json& order, const QString& currency, const QString& language);

}  // namespace kavlo::documents
