/*
 * Builds one international number by stripping both inputs to ASCII digits, repairing the country
 * prefix and matching the result against a pattern; a failed match gives nothing.
 */
#include "account/phone_rules.h"

#include <QRegularExpression>

namespace {

QString keepDigits(const QString& text, bool keepPlus) {
    QString out;
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || (keepPlus && c == u'+')) out += c;
    }
    return out;
}

}  // namespace

namespace phone_rules {

std::optional<QString> normalize(const QString& countryCode, const QString& number) {
    QString code = keepDigits(countryCode, true);
    // "00222" becomes "+222" here; a bare "222" gets its plus sign below.
    if (code.startsWith(QLatin1String("00"))) code = u'+' + code.mid(2);
    if (code.isEmpty()) code = QString::fromLatin1(defaultCountryCode);
    if (!code.startsWith(u'+')) code.prepend(u'+');
    static const QRegularExpression codeRule(QStringLiteral("^\\+[1-9]\\d{0,2}$"));
    if (!codeRule.match(code).hasMatch()) return std::nullopt;

    QString digits = keepDigits(number, false);
    if (code == QLatin1String(defaultCountryCode)) {
        // The length test matters: "22222123456" becomes "22123456", while the eight-digit
        // "22212345" is a whole local number and keeps its start.
        if (digits.size() == 11 && digits.startsWith(QLatin1String("222"))) digits = digits.mid(3);
        static const QRegularExpression local(QStringLiteral("^[234]\\d{7}$"));
        if (!local.match(digits).hasMatch()) return std::nullopt;
        return code + digits;
    }
    // "+33" with "0612345678" gives "+33612345678".
    if (digits.startsWith(u'0')) digits = digits.mid(1);
    const QString full = code + digits;
    static const QRegularExpression intl(QStringLiteral("^\\+[1-9]\\d{7,14}$"));
    if (!intl.match(full).hasMatch()) return std::nullopt;
    return full;
}

}  // namespace phone_rules
