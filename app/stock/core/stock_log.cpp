/*
 * Defines the logging category that the header declares, once for the program.
 */
#include "stock/core/stock_log.h"

namespace kavlo::stock {
Q_LOGGING_CATEGORY(kavloStock, "kavlo.stock")
}
