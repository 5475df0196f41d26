/*
 * Turns what was typed or picked for the debt book into values that can be stored, or into a
 * refusal. The text functions cut blanks and invisible marks from both ends before they judge the
 * rest, and the date functions hold a day inside the allowed range. check() joins them for a whole
 * form and stops at the first refusal, answering its text key. No state is kept between calls.
 */
#include "debtbook/core/book_input.h"

#include "utils/typed_number.h"

#include <cmath>

namespace kavlo::debtbook::BookInput {

namespace {

bool isDirectionMark(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) ||
           u == 0xFEFF || u == 0x200B;
}

// Only the ends are cut; a mark between two letters stays. Text made of nothing but marks comes
// out empty, since the first loop then runs up to the end.
QString trimMarks(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from].isSpace() || isDirectionMark(text[from]))) ++from;
    while (to > from && (text[to - 1].isSpace() || isDirectionMark(text[to - 1]))) --to;
    return text.mid(from, to - from);
}

}  // namespace

std::optional<double> amount(const QString& typed) {
    const std::optional<double> value = typed::parseNumber(typed.trimmed(), typed::kDecimalComma);
    if (!value || !std::isfinite(*value) || !(*value > 0)) return std::nullopt;
    return value;
}

QString name(const QString& typed) { return trimMarks(typed); }

std::optional<QString> phone(const QString& typed) {
    const QString text = typed::westernDigits(trimMarks(typed));
    for (const QChar c : text) {
        const bool allowed = (c >= u'0' && c <= u'9') || c == u' ' || c == u'+' || c == u'-' || c == u'(' || c == u')' ||
                             c == u'.';
        // A direction mark left between two digits is refused here as well, because trimming
        // reaches only the ends.
        if (!allowed) return std::nullopt;
    }
    return text;
}

QString currencyName(const QString& typed) { return trimMarks(typed); }

QString amountText(double amount) {
    const double a = std::fabs(amount);
    // Wholeness is judged before rounding: 12 gives "12", 12.5 gives "12.50" and 12.999 gives
    // "13.00".
    if (a == std::floor(a)) return QString::number(a, 'f', 0);
    return QString::number(a, 'f', 2);
}

QDateTime onDay(const QDateTime& before, const QDate& day) {
    return QDateTime(day, QTime(before.time().hour(), before.time().minute()), Qt::LocalTime);
}

QDate firstDay() { return QDate(2000, 1, 1); }

// 3650 days of 86,400 seconds are 315,360,000 seconds.
QDate lastDay(const QDateTime& now) { return now.addSecs(315'360'000).date(); }

QDate withinRange(const QDate& day, const QDateTime& now) {
    if (!day.isValid()) return now.date();
    if (day < firstDay()) return firstDay();
    const QDate last = lastDay(now);
    return day > last ? last : day;
}

std::variant<CheckedEntry, const char*> check(const EntryForm& form) {
    CheckedEntry out;
    if (form.needsName) {
        out.name = name(form.name);
        if (out.name.isEmpty()) return "book_name_required";
        const std::optional<QString> p = phone(form.phone);
        if (!p) return "book_phone_invalid";
        out.phone = *p;
    } else {
        // The name and phone of a known account pass through unchecked and untrimmed.
        out.name = form.name;
        out.phone = form.phone;
    }
    const std::optional<double> value = amount(form.amount);
    if (!value) return "book_amount_invalid";
    out.amount = *value;
    return out;
}

}  // namespace kavlo::debtbook::BookInput
