/*
 * Shapes amounts, quantities and ISO dates into display text, and works out two figures from JSON
 * records. Money text builds on the plain number text, which builds on the digit grouping. Every
 * text date is parsed by instDateTime, so dates are shown, and a contract's end is judged, in
 * local time. No state is kept between calls.
 */
#include "institution/core/inst_format.h"

#include "utils/time_text.h"

#include <cmath>

namespace kavlo::institution {

namespace {

// Works from the right, so positions still to be visited don't shift: 1234567 becomes 1234,567 and
// then 1,234,567. The count takes every character for a digit, so callers pass a magnitude without
// a sign.
QString grouped(qint64 whole) {
    QString digits = QString::number(whole);
    for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, u',');
    return digits;
}

}  // namespace

std::optional<QDateTime> instDateTime(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const std::optional<timetext::Instant> at = timetext::parseIso(text.trimmed());
    if (!at) return std::nullopt;
    return at->toLocal();
}

// instNumber drops the sign, so it is put back here.
QString instMoney(const QString& currency, double amount) {
    QString text = instNumber(amount);
    if (amount < 0) text.prepend(u'-');
    return text + u' ' + currency;
}

QString instNumber(double amount) {
    const double magnitude = std::abs(amount);
    qint64 whole = static_cast<qint64>(std::trunc(magnitude));
    const double fraction = magnitude - static_cast<double>(whole);
    if (fraction <= 0.0001) return grouped(whole);
    qint64 cents = std::llround(fraction * 100);
    // Without the carry, 9.996 would give 100 cents after a whole part of 9; here it becomes 10
    // and 0.
    if (cents >= 100) {
        whole += 1;
        cents = 0;
    }
    return grouped(whole) + u'.' + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
}

QString instDate(const QString& iso) {
    const std::optional<QDateTime> at = instDateTime(iso);
    if (!at) return QStringLiteral("\u2014");
    return at->date().toString(QStringLiteral("dd/MM/yyyy"));
}

QString instDateDay(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString instDateOpt(const Json& record, const char* key) {
    const Json* value = json::field(record, key);
    if (!value || !value->is_string()) return QStringLiteral("\u2014");
    const std::optional<QDateTime> at = instDateTime(QString::fromStdString(value->get<std::string>()));
    return at ? instDateDay(at->date()) : QStringLiteral("\u2014");
}

// The test is on the exact value, not the rounded one: 3 prints as 3, but 2.96 prints as 3.0.
QString instQuantity(double value) {
    if (std::isfinite(value) && value == std::floor(value)) return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 1);
}

// Without a transactions array the balance is the opening figure alone. An opening of 100, a
// deposit of 50 and a withdrawal of 30 give 120.
double bankBalance(const Json& account) {
    double balance = json::number(account, "opening");
    const Json* entries = json::field(account, "transactions");
    if (!entries || !entries->is_array()) return balance;
    for (const Json& entry : *entries) {
        if (!entry.is_object()) continue;
        const QString type = json::text(entry, "type");
        const double amount = json::number(entry, "amount");
        if (type == QLatin1String("deposit") || type == QLatin1String("transfer_in")) balance += amount;
        else if (type == QLatin1String("withdraw") || type == QLatin1String("transfer_out")) balance -= amount;
    }
    return balance;
}

QString contractStatus(const Json& contract, const QDateTime& now) {
    const std::optional<QDateTime> end = instDateTime(json::text(contract, "endDate"));
    if (!end) return QStringLiteral("active");
    // Compared with midnight, not with now, so a contract ending today is not yet expired.
    const QDateTime today(now.date(), QTime(0, 0));
    if (*end < today) return QStringLiteral("expired");
    // Division drops the part day: at noon, an end at midnight 7.5 days ahead counts as 7 and is
    // expiring.
    const qint64 days = now.msecsTo(*end) / 86'400'000;
    return days <= kContractExpiringDays ? QStringLiteral("expiring") : QStringLiteral("active");
}

}  // namespace kavlo::institution
