#pragma once
// Numbers a user types (prices, amounts, quantities, pack factors). One reader for every field, so
// "Infinity", "nan", "1e999" or "12abc" are refused everywhere instead of being read by one field
// and then failing when stored as JSON. Fields differ in two ways only: whether a decimal comma is
// read as a point, and whether blanks (thousands separators typed as spaces) are dropped first.

#include <QString>

#include <optional>

namespace typed {

struct NumberForm {
    bool commaAsPoint = false;  // "12,5" is 12.5; otherwise a comma makes the text unreadable
    bool dropBlanks = false;    // "1 250" is 1250 (any white space, no-break spaces included)
};

inline constexpr NumberForm kStrict{};                  // "12.5" only
inline constexpr NumberForm kDecimalComma{true, false}; // "12,5" or "12.5"
inline constexpr NumberForm kLoose{true, true};         // "1 250,5"

// The typed text as a finite number, or nothing when it is empty, unreadable, carries anything
// after the number, or is not finite. Leading and trailing blanks are ignored; a sign and an
// exponent are read ("-5", "+2", "1e3"); Arabic-Indic digits and the Arabic decimal separator
// read as their Western forms (U+0661 U+0662 U+066B U+0665 is 12.5).
std::optional<double> parseNumber(const QString& text, NumberForm form = kStrict);

// A whole number in the same way ("3", "-2"); "1.5", "1e3" and out-of-range values are refused.
std::optional<qint64> parseWhole(const QString& text, NumberForm form = kStrict);

// The text with Arabic-Indic and Eastern Arabic-Indic digits written as 0-9; nothing else changes
// (the length stays the same, so a cursor position stays valid).
QString westernDigits(const QString& text);

}  // namespace typed
