#include "security/pin_reset.h"

#include "utils/app_config.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace pin_reset {

QString newNonce() {
    QString nonce;
    for (int i = 0; i < 6; ++i) nonce += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(32)]);
    return nonce;
}

QString machineShort(const QString& identity) {
    QString hex;
    for (const QChar c : identity) {
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')) hex += c.toUpper();
        if (hex.size() == 8) break;
    }
    while (hex.size() < 8) hex += u'0';
    return hex;
}

QString requestNumber(const QString& machineShort, const QString& nonce) {
    return machineShort + u'-' + nonce;
}

QString codeFor(const QString& machineShort, const QString& nonce, const QString& key) {
    const QByteArray message = QStringLiteral("pinreset|%1|%2").arg(machineShort, nonce).toUtf8();
    const QByteArray mac = QMessageAuthenticationCode::hash(message, key.toUtf8(), QCryptographicHash::Sha256);
    quint64 top = 0;
    for (int i = 0; i < 7; ++i) top = (top << 8) | static_cast<quint8>(mac.at(i));
    const quint64 bits = top >> 6;  // the leftmost 50 bits
    QString code;
    for (int group = 9; group >= 0; --group) code += QLatin1Char(alphabet[(bits >> (group * 5)) & 0x1F]);
    return code.left(5) + u'-' + code.mid(5);
}

QString normalize(const QString& typed) {
    QString out;
    for (const QChar c : typed.toUpper()) {
        if (c.isSpace() || c == u'-') continue;
        if (c == u'O') out += u'0';
        else if (c == u'I' || c == u'L') out += u'1';
        else out += c;
    }
    return out;
}

bool verify(const QString& machineShort, const QString& nonce, const QString& typed, const QString& key) {
    if (!isUsableKey(key)) return false;
    return normalize(typed) == normalize(codeFor(machineShort, nonce, key));
}

bool isUsableKey(const QString& key) {
    static const QRegularExpression rule(QStringLiteral("^[0-9a-f]{64}$"));
    return rule.match(key).hasMatch();
}

std::optional<QString> resetKey(const AppConfig& config) {
    const QString key = config.value(QString::fromLatin1(keySetting)).trimmed();
    if (!isUsableKey(key)) return std::nullopt;
    return key;
}

}  // namespace pin_reset
