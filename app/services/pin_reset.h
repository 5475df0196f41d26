#pragma once
// The owner-PIN support reset: the request the owner reads to the support desk and the code it
// answers with.

#include <QString>

class PinReset {
public:
    PinReset() = delete;
    // Crockford's Base32 alphabet: digits and upper-case letters without I, L, O and U.
    static constexpr auto alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    // Six characters of the alphabet, each drawn from the system's secure random source.
    static QString newNonce();
};
