/*
 * Turns values into the texts the documents print, and names into file paths and links. The
 * printed numbers go through fixed(), which settles rounding, sign and non-finite values in one
 * place. savedPdfPath builds on cleanSaveName, and whatsAppCandidates on uriComponent and
 * dialablePhone. Nothing is kept between calls; besides their arguments, only the date functions
 * depend on something, the local time zone.
 */
#include "documents/core/document_text.h"

#include "utils/time_text.h"

#include <QDir>

#include <cmath>

namespace kavlo::documents {

namespace {
// WhatsApp's public click-to-chat host.
constexpr const char* kClickToChat = "https://wa.me";

bool arabicCodePoint(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// The sign is put on after rounding, so a value that rounds to nothing loses it: -0.004 with 2
// decimals gives "0.00", while -1.5 gives "-1.50".
QString fixed(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    // 'f' never switches to exponent form, whatever the size; no grouping.
    const QString magnitude = QString::number(std::abs(value), 'f', decimals);
    bool zero = true;
    for (QChar ch : magnitude) zero = zero && (ch == u'0' || ch == u'.');
    return value < 0 && !zero ? u'-' + magnitude : magnitude;
}
}  // namespace

bool hasArabicScript(const QString& text) {
    for (char32_t c : text.toUcs4()) {
        if (arabicCodePoint(c)) return true;
    }
    return false;
}

Qt::LayoutDirection textDirectionFor(const QString& text, bool rtl) {
    return rtl || hasArabicScript(text) ? Qt::RightToLeft : Qt::LeftToRight;
}

// U+2066 opens a left-to-right isolate and U+2069 closes it; unclosed, it would run on to the end
// of the paragraph. Empty text stays empty, so isEmpty() still works on the result.
QString keepLtr(const QString& text) {
    if (text.isEmpty()) return text;
    return QChar(0x2066) + text + QChar(0x2069);
}

QString moneyText(double amount, const QString& currency) {
    const QString number = fixed(amount, 2);
    return currency.isEmpty() ? number : number + u' ' + currency;
}

QString tableAmount(double amount) { return fixed(amount, 2); }

QString shortNumber(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    // Whole values print without a point. Others get six decimals and lose their trailing zeros:
    // 2.5 becomes "2.500000", then "2.5". From 1e15 up whole values take that path too; the zero
    // loop stops at the point, so their own zeros stay.
    if (value == std::floor(value) && std::abs(value) < 1e15) return fixed(value, 0);
    QString text = fixed(value, 6);
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    return text;
}

QString documentTimeStamp(const QString& isoDate, const QDateTime& now) {
    const std::optional<timetext::Instant> at = timetext::parseIso(isoDate.trimmed());
    const QDateTime t = at ? at->toLocal() : now.toLocalTime();
    const QDate d = t.date();
    const QTime time = t.time();
    return QString::number(d.year()) + u'-' + QStringLiteral("%1").arg(d.month(), 2, 10, QChar(u'0')) + u'-' +
           QStringLiteral("%1").arg(d.day(), 2, 10, QChar(u'0')) + u' ' +
           QStringLiteral("%1").arg(time.hour(), 2, 10, QChar(u'0')) + u':' +
           QStringLiteral("%1").arg(time.minute(), 2, 10, QChar(u'0'));
}

QString paymentDate(const QString& isoDate) {
    const std::optional<timetext::Instant> at = timetext::parseIso(isoDate.trimmed());
    if (!at) return {};
    const QDate d = at->toLocal().date();
    return QString::number(d.day()) + u'/' + QString::number(d.month()) + u'/' + QString::number(d.year());
}

// Cut towards zero, with the sign outside the filling: -12.7 gives "-0012".
QString serialText(double serial) {
    if (!std::isfinite(serial)) return {};
    const double whole = std::trunc(serial);
    QString digits = fixed(std::abs(whole), 0);
    while (digits.size() < 4) digits.prepend(u'0');
    return whole < 0 ? u'-' + digits : digits;
}

// Works on code points, so an emoji counts as one character. Slashes and dots are replaced as
// well, which keeps the result a single path part: "A / 12" gives "A_12".
QString cleanSaveName(const QString& name) {
    QString out;
    bool inRun = false;
    for (char32_t c : name.toUcs4()) {
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                          c == u'_' || (c >= 0x0600 && c <= 0x06FF);
        if (kept) {
            out.append(QString::fromUcs4(&c, 1));
            inRun = false;
        } else if (!inRun) {
            out.append(u'_');
            inRun = true;
        }
    }
    return out;
}

QString savedPdfPath(const QString& folder, const QString& name, qint64 epochMs) {
    return QDir(folder).filePath(QStringLiteral("invoice_") + cleanSaveName(name) + u'_' + QString::number(epochMs) +
                                 QStringLiteral(".pdf"));
}

// Qt already leaves letters, digits and "-._~" alone; the list adds the rest. A space becomes
// "%20" and "&" becomes "%26", so the text cannot end its own query parameter.
QByteArray uriComponent(const QString& text) { return text.toUtf8().toPercentEncoding("!~*'()"); }

QString dialablePhone(const QString& phone) {
    QString out;
    for (QChar c : phone) {
        if ((c >= u'0' && c <= u'9') || c == u'+') out.append(c);
    }
    return out;
}

// The order is the preference: shareWhatsApp launches the first link that can be opened, so the
// ones that address the phone come before their general form.
QStringList whatsAppCandidates(const QString& phone, const QString& text) {
    const QString encoded = QString::fromLatin1(uriComponent(text));
    const QString dial = dialablePhone(phone);
    const QString web = QString::fromLatin1(kClickToChat);
    QStringList out;
    if (!dial.isEmpty()) out << QStringLiteral("whatsapp://send?phone=") + dial + QStringLiteral("&text=") + encoded;
    out << QStringLiteral("whatsapp://send?text=") + encoded;
    if (!dial.isEmpty()) out << web + u'/' + dial + QStringLiteral("?text=") + encoded;
    out << web + QStringLiteral("/?text=") + encoded;
    return out;
}

}  // namespace kavlo::documents
