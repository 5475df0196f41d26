#pragma once
// How the institution's screens write money and dates, and the figures its dashboard and list
// screens read from a record: an account's balance and a contract's status. Pure functions of
// their arguments and the time given.

#include "utils/json_util.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kavlo::institution {

// The magnitude grouped by "," in threes, "." and two digits only when the fraction exceeds 0.0001
// (a fraction that rounds to 100 cents carries into the whole part), "-" in front of a negative
// amount, a space and the currency code: 1,234.50 USD, 1,200 USD, 10.00 USD for 9.996.
QString instMoney(const QString& currency, double amount);
// The same number without its sign and currency: 1,234.50, 1,200, 10.00 for 9.996.
QString instNumber(double amount);
// The local date and time of an ISO-8601 date or date-time (blanks around it ignored); nothing for
// an empty text or one that is no such date. Every date the institution's screens read goes here.
std::optional<QDateTime> instDateTime(const QString& text);
// "dd/MM/yyyy" of an ISO-8601 date or date-time; "—" for an empty text or one that is no date.
QString instDate(const QString& iso);
// "yyyy-MM-dd" (the year not padded).
QString instDateDay(const QDate& date);
// instDateDay of an ISO-8601 date or date-time; "—" for an absent, empty or unreadable text.
QString instDateOpt(const Json& record, const char* key);

// A quantity or a tax rate as the institution's documents print it: no decimals when whole, else
// one (3, 2.5, 19, 7.5); never in exponent form.
QString instQuantity(double value);

// The balance of a bank or cash account: "opening" plus deposits and transfers in, minus
// withdrawals and transfers out (other entries count nothing); not rounded.
double bankBalance(const Json& account);
// "expired" when the contract's "endDate" is before today, "expiring" when at most
// kContractExpiringDays whole days remain, else "active" (also without an end date or with one that
// is no ISO-8601 date).
inline constexpr qint64 kContractExpiringDays = 7;
QString contractStatus(const Json& contract, const QDateTime& now);

}  // namespace kavlo::institution
