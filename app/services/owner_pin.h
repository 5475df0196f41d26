#pragma once
// The owner PIN is kept as a salted, slow hash: PBKDF2-HMAC-SHA256 with a random salt made for
// this PIN, in the text "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
// Older builds kept the plain SHA-256 of a fixed salt text followed by the PIN (64 hex
// characters); such a hash is still accepted, and the caller re-stores the PIN in the new form.

#include <QString>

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

}  // namespace owner_pin
