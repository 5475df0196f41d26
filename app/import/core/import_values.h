#pragma once
// Reading the texts of an imported sheet: comparison keys for names, Western digits, and numbers and
// dates written the many ways other programs and people write them. Everything read from a file is
// text; numbers and dates are parsed here, never taken from typed workbook cells. Nothing here
// fails: unusable input gives the empty text or nothing.

#include <QDateTime>
#include <QString>

#include <optional>

namespace kavlo::import {

// Trims white space (every Unicode space) and U+FEFF at both ends.
QString trimmed(const QString& text);

class ImportValues {
public:
    // Trimmed, lower case, Arabic diacritics and tatweel removed, alef forms, ya and ta marbuta
    // folded, runs of white space made one space.
    static QString key(const QString& text);
    // Arabic-Indic and Persian digits as ASCII digits.
    static QString westernDigits(const QString& text);
    // "1.234,56", "1,234", "(1,500)", Arabic-Indic digits with Arabic separators, "1500 MRU" ...; nothing when no number can be read.
    static std::optional<double> number(const QString& text);
    // ISO dates and date-times, day/month/year (month/day when the day is above 12), year first,
    // and spreadsheet serial day numbers between 20000 and 80000; local time.
    static std::optional<QDateTime> date(const QString& text);
};

}  // namespace kavlo::import
