#pragma once
// Money is a double compared with a tolerance; one place compares and one formats.

#include <QString>

namespace money {

inline constexpr double kTolerance = 0.004;
// Payment allocation in unified debt, closing a debt-book account, the invoices list's payment limit.
inline constexpr double kFineTolerance = 1e-6;

bool equal(double a, double b, double tolerance = kTolerance);
bool isZero(double a, double tolerance = kTolerance);
// a > b by more than the tolerance.
bool greater(double a, double b, double tolerance = kTolerance);

// The number with `decimals` digits after the point (Western digits, no grouping), a space and
// the currency code: "1250.50 USD". Without a currency, the number alone.
QString format(double amount, const QString& currency = {}, int decimals = 2);

}  // namespace money
