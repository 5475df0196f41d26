#pragma once
// The debt book's read-only figures beside the accounts: the monthly movement of the last six
// months, the overdue accounts, and the collection reminders ("kavlo_book_reminders":
// {"id", "customerId", "name", "date", "note", "done"}) as the reminders sheet and the badge read
// them. Everything is computed for one currency at a time and for the moment it is given.

#include "debtbook/core/debt_book.h"

#include <QDate>
#include <QTime>

#include <vector>

namespace kavlo::debtbook {

struct MonthMovement {
    QString month;     // "yyyy-MM"
    double inn = 0;    // amounts of 0 or more booked in the month
    double out = 0;    // |amount| of the negative amounts booked in the month
};

namespace BookReports {

// Six month keys, from five months before `now`'s month to that month, oldest first.
std::vector<QString> monthKeys(const QDateTime& now);
// The movement of each of the six months in one currency over the active accounts; an entry
// counts by the first 7 characters of its date text.
std::vector<MonthMovement> monthly(const std::vector<Json>& accounts, const Currency& currency, const QDateTime& now);
// Indices of the active accounts with a balance above 0 in the currency and no movement for at
// least 30 whole days (or none at all), in list order.
std::vector<std::size_t> overdue(const std::vector<Json>& accounts, const Currency& currency, timetext::Instant now);

}  // namespace BookReports

namespace BookReminders {

// When a reminder is due: the picked day at the picked time, 09:00 when no time was picked.
QDateTime dueAt(const QDate& day, const std::optional<QTime>& time);
// A new reminder record in its stored key order (done false, the note trimmed).
Json make(const Json& account, const QDateTime& due, const QString& note, const Clock* clock = nullptr);
// Not done, and its date reads and has been reached.
bool isDue(const Json& reminder, timetext::Instant now);
int dueCount(const std::vector<Json>& reminders, timetext::Instant now);
// Copies sorted by their date text, earliest first (equal texts keep their stored order).
std::vector<Json> sorted(const std::vector<Json>& reminders);
// "yyyy-MM-dd", then " HH:mm" unless the time is midnight; "—" when the date does not read.
QString dateText(const Json& reminder);

}  // namespace BookReminders

}  // namespace kavlo::debtbook
