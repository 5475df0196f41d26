#pragma once
// The owner PIN is kept as a salted, slow hash: PBKDF2-HMAC-SHA256 with a random salt made for
// this PIN, in the text "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
// Older builds kept the plain SHA-256 of a fixed salt text followed by the PIN (64 hex
// characters); such a hash is still accepted, and the caller re-stores the PIN in the new form.

#include <QString>
#include <utility>

class Clock;
class Preferences;

namespace owner_pin {

inline constexpr int kIterations = 120000;
// The fixed salt of the old form; a setting ("security/owner_pin_legacy_salt") with this default.
inline constexpr auto kLegacySaltKey = "security/owner_pin_legacy_salt";
inline constexpr auto kLegacySaltDefault = "qorvex-lock-code:";

QString hash(const QString& pin, int iterations = kIterations);
QString legacyHash(const QString& pin, const QString& legacySalt);
bool isLegacy(const QString& stored);

struct Check {
    bool ok = false;
    bool needsRehash = false;  // right, but kept in the old form
};
Check verify(const QString& stored, const QString& pin, const QString& legacySalt);

// Wait after the given number of wrong tries in a row: none for the first two, then 30 s,
// doubling each time, at most 15 minutes.
qint64 retryDelayMs(int failedTries);

// The wait after wrong owner PINs, the one rule for every place a PIN is typed. The count of
// wrong tries in a row and the end of the wait are preferences ("ownerPinFailedTries",
// "ownerPinRetryAt"), so closing the program does not end a wait.
class Attempts {
public:
    static constexpr auto failedTriesKey = "ownerPinFailedTries";
    static constexpr auto retryAtKey = "ownerPinRetryAt";

    Attempts(Preferences& preferences, const Clock& clock) : prefs_(preferences), clock_(clock) {}
    // The same rule counted under other preferences (the staff login's wrong passwords).
    Attempts(Preferences& preferences, const Clock& clock, QString triesKey, QString retryKey)
        : prefs_(preferences), clock_(clock), triesKey_(std::move(triesKey)), retryKey_(std::move(retryKey)) {}

    // Milliseconds until the next PIN is taken (0: now). Never more than the wait the count of
    // wrong tries gives: after the clock was set back the wait is anchored again at now.
    qint64 waitMs();
    // One more wrong PIN: from the third in a row on, a wait starts from now.
    void noteWrong();
    // A right PIN, a new PIN or a correct support code: the count and the wait end.
    void clear();

private:
    Preferences& prefs_;
    const Clock& clock_;
    QString triesKey_ = QLatin1String(failedTriesKey);
    QString retryKey_ = QLatin1String(retryAtKey);
};

// The time left of a wait as minutes and seconds, "0:25", "14:59"; a started second counts whole.
QString waitText(qint64 ms);

}  // namespace owner_pin
