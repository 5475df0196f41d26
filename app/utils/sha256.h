#pragma once
// SHA-256, fed in pieces. A busy shop's sales list is 150 MB of text, and the sync names the text
// each push was merged from by its digest: Qt's own implementation hashes such a text in seconds,
// this one uses the processor's SHA instructions where it has them (a tenth of a second) and a
// plain implementation otherwise.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace digest {

class Sha256 {
public:
    Sha256();
    // Feeds the next bytes; the digest is that of every byte fed, in order.
    void add(std::string_view bytes);
    // The digest of what was fed; the object is spent afterwards (feed a new one).
    std::array<std::uint8_t, 32> finish();
    // The same in lower-case hex.
    std::string finishHex();

    // Whether this processor's SHA instructions are used (else the plain implementation).
    static bool usesShaInstructions();
    // Only the plain implementation from here on in this process, or the choice made by the
    // processor again (tests compare the two).
    static void forcePlain(bool plain);

private:
    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t inBlock_ = 0;
    std::uint64_t bytes_ = 0;
};

// The SHA-256 of `text` in lower-case hex.
std::string sha256Hex(std::string_view text);

}  // namespace digest
