#include "utils/money.h"

#include <QLocale>

#include <cmath>

namespace money {

bool equal(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }

bool isZero(double a, double tolerance) { return std::fabs(a) < tolerance; }

bool greater(double a, double b, double tolerance) { return a - b >= tolerance; }

QString format(double amount, const QString& currency, int decimals) {
    double v = amount;
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0.0;  // no "-0.00"
    const QString number = QLocale::c().toString(v, 'f', decimals);
    return currency.isEmpty() ? number : number + u' ' + currency;
}

}  // namespace money
