#pragma once
// The stock services' logging category, kavlo.stock: reads of stored lots, moves and alert periods
// that failed, and flushes that will be tried again.

#include <QLoggingCategory>

namespace kavlo::stock {
Q_DECLARE_LOGGING_CATEGORY(kavloStock)
}
