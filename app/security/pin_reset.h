#pragma once
// The owner-PIN support reset: the request the owner reads to the support desk and the code it
// answers with. The device checks the code offline by computing the same HMAC under the reset key
// that the support desk holds.
//
// The reset key is a setting ("security/pin_reset_key", KAVLO_SECURITY_PIN_RESET_KEY): 64 lower-case
// hexadecimal characters whose text itself (not the bytes it spells) keys the HMAC. Without a
// usable key no code is ever accepted; the request number can still be shown.

#include <QString>

#include <optional>

class AppConfig;

namespace pin_reset {

// Crockford's Base32 alphabet: digits and upper-case letters without I, L, O and U.
inline constexpr const char* alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr const char* keySetting = "security/pin_reset_key";

// Six characters of the alphabet, each drawn from the system's secure random source.
QString newNonce();
// The first 8 hexadecimal digits of the identity, upper case, padded with "0" on the right.
QString machineShort(const QString& identity);
// Machine short, "-", nonce.
QString requestNumber(const QString& machineShort, const QString& nonce);
// "XXXXX-XXXXX": the leftmost 50 bits of HMAC-SHA256("pinreset|" + machine short + "|" + nonce).
QString codeFor(const QString& machineShort, const QString& nonce, const QString& key);
// Upper case without blanks and "-", with "O" read as 0 and "I", "L" as 1.
QString normalize(const QString& typed);
// False when the key is not usable.
bool verify(const QString& machineShort, const QString& nonce, const QString& typed, const QString& key);

// The key from the settings, when it is 64 lower-case hexadecimal characters.
std::optional<QString> resetKey(const AppConfig& config);
bool isUsableKey(const QString& key);

}  // namespace pin_reset
