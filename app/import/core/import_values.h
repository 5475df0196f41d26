#pragma once
// Reading the texts of an imported sheet: comparison keys for names, Western digits, and numbers and
// dates written the many ways other programs and people write them. Everything read from a file is
// text, and numbers and dates are parsed here; a workbook's number cell is the one exception: its
// text is its value written plainly, read as that value and never by the text rules (which would
// take the point of "12.345" for a thousands separator). Nothing here fails: unusable input gives
// the empty text or nothing.

#include <QDateTime>
#include <QString>

#include <optional>

namespace kavlo::import {

// What a cell of a sheet holds: a text (any cell of a text file; a workbook's text, date, boolean
// cells, and a whole number shown padded with zeros, as its format shows it), a workbook's number
// cell (its value written plainly: "12.345", "-3", "1e+20"), or a formula the file has no saved
// value for (no text at all: a spreadsheet program computes it when it opens and saves the file).
enum class CellKind : quint8 { text, number, unsavedFormula };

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
    // A cell's number: a number cell's text read as the value it is, any other cell's by number().
    static std::optional<double> number(const QString& text, CellKind kind);
    // ISO dates and date-times, day/month/year (month/day when the day is above 12), year first,
    // and spreadsheet serial day numbers between 20000 and 80000; local time.
    static std::optional<QDateTime> date(const QString& text);
};

}  // namespace kavlo::import
