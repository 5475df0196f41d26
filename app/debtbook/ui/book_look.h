#pragma once
// How the debt book's screens write its figures: amounts as whole numbers, the currency's label
// (the app's currency code for the base), and the direction's arrow, word and colour (red with a
// downward arrow: the person owes me; green with an upward arrow: I owe the person).

#include "debtbook/core/debt_book.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_tokens.h"

#include <QString>

namespace kavlo::debtbook {

// |amount| rounded to a whole number.
QString wholeAmount(double amount);
// The currency's label: its text, or `baseLabel` for the base currency.
QString currencyLabel(const Currency& currency, const QString& baseLabel);
// The colour of a balance or amount: danger above 0, success below, muted at 0.
Token directionToken(double value);
// "▼ " for what people owe me, "▲ " for what I owe (empty at 0).
QString directionArrow(double value);
// "book_owes_me" at 0 and above, "book_i_owe" below.
const char* directionKey(double value);

}  // namespace kavlo::debtbook
