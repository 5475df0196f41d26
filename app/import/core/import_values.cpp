/*
 * Turns the raw text of imported cells into comparison keys, numbers and dates. Each reader trims
 * first, and those for numbers and dates then bring the digits to ASCII, so the patterns after
 * that deal with one digit set. The rules run from the strictest form to the loosest, and text
 * that fits none gives nothing rather than a zero or a made-up day. The functions keep no state
 * beyond their compiled patterns, so they can be called in any order.
 */
#include "import/core/import_values.h"

#include <QRegularExpression>

#include <cmath>

namespace kavlo::import {

namespace {

// U+FEFF, the byte order mark, is not a space to Qt, so it is named apart; left in, it would make
// the first header of a file differ from its name.
bool isTrimmable(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

}  // namespace

QString trimmed(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isTrimmable(text.at(from))) ++from;
    while (to > from && isTrimmable(text.at(to - 1))) --to;
    if (from == 0 && to == text.size()) return text;
    return text.mid(from, to - from);
}

QString ImportValues::key(const QString& text) {
    const QString lower = trimmed(text).toLower();
    QString out;
    out.reserve(lower.size());
    bool space = false;
    for (QChar c : lower) {
        const char16_t u = c.unicode();
        // Skipped before the space test, so a mark standing between two spaces does not split the
        // run.
        if ((u >= 0x064B && u <= 0x0652) || u == 0x0640) continue;
        if (c.isSpace() || u == 0xFEFF) {
            space = true;
            continue;
        }
        // A gap is written only once another character follows it, so "a   b " gives "a b" with
        // nothing at the end.
        if (space && !out.isEmpty()) out.append(QLatin1Char(' '));
        space = false;
        switch (u) {
            case 0x0623:
            case 0x0625:
            case 0x0622: out.append(QChar(0x0627)); break;
            case 0x0649: out.append(QChar(0x064A)); break;
            case 0x0629: out.append(QChar(0x0647)); break;
            default: out.append(c);
        }
    }
    return out;
}

QString ImportValues::westernDigits(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // The offset within the block is the digit's value: U+0663 less U+0660 is 3, written as
        // '3'.
        if (u >= 0x0660 && u <= 0x0669) c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9) c = QChar(u'0' + (u - 0x06F0));
    }
    return out;
}

std::optional<double> ImportValues::number(const QString& text) {
    QString t = westernDigits(trimmed(text));
    if (t.isEmpty()) return std::nullopt;
    // Looked for now because the filter below drops the brackets: "(1,500)" is noted as negative
    // here and ends as -1500.
    static const QRegularExpression parenthesised(QStringLiteral("\\(\\s*[0-9][0-9.,\\s]*\\)"));
    bool negative = parenthesised.match(t).hasMatch();
    t.replace(QChar(0x066B), QLatin1Char('.'));
    t.replace(QChar(0x066C), QLatin1Char(','));
    QString s;
    s.reserve(t.size());
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || u == u',' || u == u'.' || u == u'-') s.append(c);
    }
    // A leading minus flips the sign instead of setting it, so "-(5)" gives 5.
    if (s.startsWith(QLatin1Char('-'))) {
        negative = !negative;
        s.remove(0, 1);
    }
    s.remove(QLatin1Char('-'));
    // Text without a digit, such as "MRU", must give nothing and not zero.
    bool digit = false;
    for (QChar c : s) digit = digit || c.isDigit();
    if (!digit) return std::nullopt;
    const qsizetype lastComma = s.lastIndexOf(QLatin1Char(','));
    const qsizetype lastDot = s.lastIndexOf(QLatin1Char('.'));
    if (lastComma >= 0 && lastDot >= 0) {
        // With both marks present the later one is the decimal mark: "1.234,56" becomes 1234.56,
        // and so does "1,234.56".
        if (lastComma > lastDot) {
            s.remove(QLatin1Char('.'));
            s.replace(QLatin1Char(','), QLatin1Char('.'));
        } else {
            s.remove(QLatin1Char(','));
        }
    } else if (lastComma >= 0) {
        const qsizetype after = s.size() - lastComma - 1;
        // A single comma with one or two digits after it is a decimal mark, so "12,5" is 12.5;
        // otherwise commas group thousands, so "1,234" is 1234.
        if (s.count(QLatin1Char(',')) == 1 && (after == 1 || after == 2)) s[lastComma] = QLatin1Char('.');
        else s.remove(QLatin1Char(','));
    } else if (lastDot >= 0) {
        const qsizetype after = s.size() - lastDot - 1;
        const bool several = s.count(QLatin1Char('.')) > 1;
        // A point before exactly three digits groups thousands, so "1.234" is 1234. A leading zero
        // or a bare ".125" keeps it decimal: "0.125" stays 0.125.
        if (several || (after == 3 && lastDot >= 1 && !s.startsWith(QLatin1Char('0')))) s.remove(QLatin1Char('.'));
    }
    // A decimal number: digits, at most one point, nothing else.
    static const QRegularExpression decimal(QStringLiteral("^(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    // Mixed marks can still leave two points here: "1,2.3,4" has become "1.23.4" and is refused.
    if (!decimal.match(s).hasMatch()) return std::nullopt;
    bool ok = false;
    const double value = s.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> ImportValues::number(const QString& text, CellKind kind) {
    if (kind == CellKind::unsavedFormula) return std::nullopt;
    if (kind == CellKind::text) return number(text);
    bool ok = false;
    // The text rules would strip the exponent's letter and sign and read "1e+20" as 120, so a
    // number cell is converted directly.
    const double value = trimmed(text).toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<QDateTime> ImportValues::date(const QString& text) {
    const QString t = westernDigits(trimmed(text));
    if (t.isEmpty()) return std::nullopt;
    static const QRegularExpression isoStart(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}"));
    if (isoStart.match(t).hasMatch()) {
        QString iso = t;
        const qsizetype space = iso.indexOf(QLatin1Char(' '));
        // Only the first space is changed, so "2024-03-05 14:30" fits the one pattern below.
        if (space >= 0) iso[space] = QLatin1Char('T');
        static const QRegularExpression isoFull(QStringLiteral(
            "^([0-9]{4})-([0-9]{2})-([0-9]{2})(?:T([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?"
            "(Z|[+-][0-9]{2}(?::?[0-9]{2})?)?)?$"));
        const QRegularExpressionMatch m = isoFull.match(iso);
        if (m.hasMatch()) {
            const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            // Groups that did not match are empty and convert to 0, so a date alone means
            // midnight. A zone suffix is matched but not applied: the clock digits are kept as
            // local time.
            const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), se = m.captured(6).toInt();
            const QTime time(h, mi, se);
            if (day.isValid() && time.isValid()) {
                int ms = 0;
                // Padding and then cutting makes milliseconds of a fraction of any length: "5"
                // gives 500, "1234" gives 123.
                if (!m.captured(7).isEmpty()) ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
                return QDateTime(day, time.addMSecs(ms));
            }
        }
    }
    // ISO-looking text with an impossible day also lands here: "2024-02-31" is read year first and
    // rolls over to 2 March.
    static const QRegularExpression dmy(QStringLiteral(
        "^([0-9]{1,4})[/.\\-]([0-9]{1,2})[/.\\-]([0-9]{1,4})(?:(?:\\s+|T)([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?"));
    const QRegularExpressionMatch m = dmy.match(t);
    if (m.hasMatch()) {
        const int a = m.captured(1).toInt(), b = m.captured(2).toInt(), c = m.captured(3).toInt();
        int year, month, day;
        if (m.captured(1).size() == 4) {
            year = a, month = b, day = c;
        } else {
            // Years below 100 belong to this century: 24 becomes 2024.
            year = c >= 100 ? c : c + 2000;
            day = a, month = b;
            // "03/25/2024" can only be month first, so the two are swapped; "05/03/2024" stays 5
            // March.
            if (b > 12 && a <= 12) month = a, day = b;
        }
        if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
        // A day past the end of its month rolls into the next, as do hours and minutes.
        const QDate first(year, month, 1);
        if (!first.isValid()) return std::nullopt;
        const qint64 seconds = qint64(m.captured(4).toInt()) * 3600 + qint64(m.captured(5).toInt()) * 60 + m.captured(6).toInt();
        return QDateTime(first.addDays(day - 1), QTime(0, 0)).addSecs(seconds);
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(?:\\.[0-9]+)?$"));
    if (!ok || !plain.match(t).hasMatch() || !(v > 20000 && v < 80000)) return std::nullopt;
    // A spreadsheet serial day number: days since 30 December 1899.
    const qint64 days = qint64(std::floor(v));
    // Rounded, since the fraction is rarely exact in binary. "45000.5" leaves 43200 seconds: noon
    // on 15 March 2023.
    const qint64 seconds = qint64(std::round((v - double(days)) * 86400.0));
    return QDateTime(QDate(1899, 12, 30).addDays(days), QTime(0, 0)).addSecs(seconds);
}

}  // namespace kavlo::import
