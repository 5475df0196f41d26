/*
 * Hashes and checks PINs and spaces out further tries after wrong ones. hash() writes the
 * iterations and salt into its text, and verify() reads them back to repeat the derivation; texts
 * without the scheme prefix are compared through legacyHash(). Attempts keeps its count and the
 * end of the wait in the preferences. verify() does not touch these, so the caller has to link the
 * two.
 */
#include "security/owner_pin.h"

#include "platform/preferences.h"
#include "utils/clock.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

namespace owner_pin {

namespace {
constexpr auto kScheme = "pbkdf2-sha256";

QByteArray derive(const QString& pin, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pin.toUtf8(), salt, iterations, 32);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
}  // namespace

QString hash(const QString& pin, int iterations) {
    QByteArray salt(16, Qt::Uninitialized);
    // The 16 salt bytes are filled as four 32-bit words, so the size must stay a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(derive(pin, salt, iterations).toHex()));
}

QString legacyHash(const QString& pin, const QString& legacySalt) {
    return QString::fromLatin1(QCryptographicHash::hash((legacySalt + pin).toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isLegacy(const QString& stored) { return !stored.startsWith(QLatin1String(kScheme)); }

Check verify(const QString& stored, const QString& pin, const QString& legacySalt) {
    if (stored.isEmpty()) return {};
    if (isLegacy(stored)) {
        const bool ok = sameBytes(legacyHash(pin, legacySalt).toLatin1(), stored.toLower().toLatin1());
        // The second flag is set only when a legacy text matched; the newer format leaves it
        // false.
        return {ok, ok};
    }
    const QStringList parts = stored.split(u'$');
    // Scheme, iterations, salt and key make four parts; any other shape counts as a failed check.
    if (parts.size() != 4) return {};
    bool numeric = false;
    const int iterations = parts[1].toInt(&numeric);
    if (!numeric || iterations <= 0) return {};
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts[3].toLatin1());
    if (salt.isEmpty() || expected.isEmpty()) return {};
    return {sameBytes(derive(pin, salt, iterations), expected), false};
}

qint64 retryDelayMs(int failedTries) {
    if (failedTries < 3) return 0;
    // The third wrong try gives 30 s, the fourth 60 s, the seventh 480 s; the eighth would give
    // 960 s and is cut to 900 s. Limiting the doublings to 10 keeps the shift in range for large
    // counts.
    const int doublings = std::min(failedTries - 3, 10);
    return std::min<qint64>(30'000LL << doublings, 15LL * 60 * 1000);
}

qint64 Attempts::waitMs() {
    const qint64 now = clock_.now().msecs();
    const qint64 left = prefs_.getInt(retryKey_).value_or(0) - now;
    if (left <= 0) return 0;
    // The wait for the current count is the longest that can be left. After three tries that is 30
    // s, so an hour left means the clock moved, and the end is rewritten to 30 s from now.
    const qint64 longest = retryDelayMs(static_cast<int>(prefs_.getInt(triesKey_).value_or(0)));
    if (left <= longest) return left;
    // The clock went back since the wait started: it runs its full length from now, not until the old end.
    if (longest > 0) prefs_.setInt(retryKey_, now + longest);
    return longest;
}

void Attempts::noteWrong() {
    const int tries = static_cast<int>(prefs_.getInt(triesKey_).value_or(0)) + 1;
    prefs_.setInt(triesKey_, tries);
    const qint64 delay = retryDelayMs(tries);
    if (delay > 0) prefs_.setInt(retryKey_, clock_.now().msecs() + delay);
}

void Attempts::clear() {
    prefs_.remove(triesKey_);
    prefs_.remove(retryKey_);
}

QString waitText(qint64 ms) {
    // Rounds up, so 1 ms shows as 0:01 and 0:00 appears only when no wait is left; 61000 ms gives
    // 1:01.
    const qint64 seconds = ms <= 0 ? 0 : (ms + 999) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace owner_pin
