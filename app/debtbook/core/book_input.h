#pragma once
// What the debt book's sheets and dialogs accept from the keyboard, checked before anything is
// changed. Each refusal is a text key of the table ("book_amount_invalid" ...), shown where the
// user typed.

#include "debtbook/core/debt_book.h"

#include <QDate>

#include <optional>
#include <variant>

namespace kavlo::debtbook::BookInput {

// A finite amount above 0, "," read as "." ("12,5" is 12.5; Arabic-Indic digits read as 0-9);
// nothing for empty, 0, negative, "abc", "Infinity", "1e999".
std::optional<double> amount(const QString& typed);
// The name without surrounding blanks and direction marks; empty when nothing else is left.
QString name(const QString& typed);
// The phone with Arabic-Indic digits written as 0-9 and blanks trimmed; nothing when it holds
// anything but digits, blanks, "+", "-", "(", ")" and "." (an empty phone is a valid one).
std::optional<QString> phone(const QString& typed);
// A currency name as typed, trimmed (blanks and direction marks); empty when nothing is left.
QString currencyName(const QString& typed);

// The amount of an entry as the edit sheet starts with it: |amount| with 2 decimals when it has a
// fraction, without decimals when whole.
QString amountText(double amount);
// A picked day at the hour and minute of the value before the pick (seconds dropped).
QDateTime onDay(const QDateTime& before, const QDate& day);
// The entry sheet's date range: 1 January 2000 to 3650 days after now.
QDate firstDay();
QDate lastDay(const QDateTime& now);
// A day held inside the range (a stored date outside it opens the picker at its nearest end).
QDate withinRange(const QDate& day, const QDateTime& now);

// The entry sheet's checks in their order: the name (when no account was given), then the amount.
struct EntryForm {
    bool needsName = true;
    QString name;
    QString phone;
    QString amount;
};
struct CheckedEntry {
    QString name;
    QString phone;
    double amount = 0;
};
// The checked values, or the key of the first refusal.
std::variant<CheckedEntry, const char*> check(const EntryForm& form);

}  // namespace kavlo::debtbook::BookInput
