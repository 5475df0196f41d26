/*
 * Splits a signed debt figure for display into an unsigned whole number and a colour, arrow and
 * label key chosen by its sign.
 */
#include "debtbook/ui/book_look.h"

#include <cmath>

namespace kavlo::debtbook {

QString wholeAmount(double amount) { return QString::number(std::round(std::fabs(amount)), 'f', 0); }

QString currencyLabel(const Currency& currency, const QString& baseLabel) { return currency ? *currency : baseLabel; }

Token directionToken(double value) {
    if (value > 0) return Token::danger;
    if (value < 0) return Token::success;
    return Token::muted;
}

QString directionArrow(double value) {
    if (value > 0) return QStringLiteral("▼ ");
    if (value < 0) return QStringLiteral("▲ ");
    return {};
}

// Zero takes the owes-me label, although its colour is muted and its arrow empty.
const char* directionKey(double value) { return value >= 0 ? "book_owes_me" : "book_i_owe"; }

}  // namespace kavlo::debtbook
