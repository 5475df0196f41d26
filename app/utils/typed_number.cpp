#include "utils/typed_number.h"

#include <QLocale>

#include <cmath>

namespace typed {
namespace {

// Arabic-Indic and Eastern Arabic-Indic digits are typed on Arabic keyboards: they read as 0-9.
std::optional<QChar> westernDigit(char16_t u) {
    if (u >= 0x0660 && u <= 0x0669) return QChar(u'0' + (u - 0x0660));
    if (u >= 0x06F0 && u <= 0x06F9) return QChar(u'0' + (u - 0x06F0));
    return std::nullopt;
}

QString prepared(const QString& text, NumberForm form) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (form.dropBlanks && c.isSpace())
            continue;
        const char16_t u = c.unicode();
        if (const auto digit = westernDigit(u)) {
            out.append(*digit);
        } else if (u == 0x066B) {  // the Arabic decimal separator
            out.append(QLatin1Char('.'));
        } else {
            out.append(form.commaAsPoint && c == QLatin1Char(',') ? QLatin1Char('.') : c);
        }
    }
    return out.trimmed();
}

// Only digits, one point, a sign at the start and an exponent: QLocale's reader also takes
// "inf", "nan" and group separators, none of which a number field should accept.
bool plainDecimal(const QString& s) {
    int i = 0;
    const int n = s.size();
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    int digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = s[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digits;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            ++i;
        int expDigits = 0;
        for (; i < n && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'); ++i)
            ++expDigits;
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

}  // namespace

std::optional<double> parseNumber(const QString& text, NumberForm form) {
    const QString s = prepared(text, form);
    if (!plainDecimal(s))
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> parseWhole(const QString& text, NumberForm form) {
    const QString s = prepared(text, form);
    if (!plainDecimal(s) || s.contains(QLatin1Char('.')) || s.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return std::nullopt;
    bool ok = false;
    const qint64 value = s.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString westernDigits(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (const auto digit = westernDigit(c.unicode())) c = *digit;
    }
    return out;
}

}  // namespace typed
