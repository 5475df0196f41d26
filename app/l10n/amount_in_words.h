#pragma once
// A money amount written out in words, cheque style, for the line under the totals of printed
// invoices and documents: the whole units, the currency's name, the hundredths and a closing
// formula ("only", "فقط لا غير").

#include <QString>

// `language` "fr" gives French, "en" English and any other code Arabic. `currencyCode` is matched
// trimmed and in any case against the currencies that have names; any other code is written as
// passed. Hundredths are rounded half away from zero, and a fraction that rounds to a whole
// hundred raises the whole part (1.999 USD is "Two dollars only").
// Whole parts above 999,999,999,999 and amounts that are not finite give the empty text.
QString amountInWords(const QString& language, const QString& currencyCode, double amount);
