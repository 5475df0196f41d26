#pragma once
// Checks a JSON text can pass before it is parsed. Header-only and free of Qt so that the
// stand-in server applies the very same limits to the bodies it receives.
//
// The parser itself is iterative, but the encoder, copies and comparisons of a parsed value
// recurse once per level of nesting: a text nested tens of thousands of levels deep overflows
// the stack of whoever touches the value next. No record comes near the limit below.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace json {

// The deepest nesting of lists and objects a text may have.
inline constexpr std::size_t kMaxNesting = 256;

// True when the text opens more than `limit` lists or objects inside one another. Brackets
// inside strings do not count. For a text that is not JSON the answer means nothing; the parser
// refuses such a text anyway, without recursing.
inline bool nestedDeeperThan(std::string_view text, std::size_t limit = kMaxNesting) {
    std::size_t depth = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        switch (*p++) {
        case '"':
            // A string is passed in jumps from quote to quote (a big list is half strings): a
            // quote after an odd run of backslashes is inside it.
            for (const char* from = p;;) {
                if (from == end) return false;  // never closed: nothing after it counts
                const auto* quote = static_cast<const char*>(std::memchr(from, '"', static_cast<std::size_t>(end - from)));
                if (!quote) return false;
                const char* run = quote;
                while (run > p && run[-1] == '\\') --run;
                from = quote + 1;
                if ((quote - run) % 2 == 0) {
                    p = from;
                    break;
                }
            }
            break;
        case '[':
        case '{':
            if (++depth > limit) return true;
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

// The text without a leading UTF-8 byte-order mark. The parser skips the mark, so every reader
// that looks at a text before parsing it skips it the same way.
inline std::string_view withoutBom(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    return text.substr(0, bom.size()) == bom ? text.substr(bom.size()) : text;
}

// A decimal number text: optional sign, digits with an optional point (or a point and digits),
// then an optional exponent. Written out by hand: a recursive pattern matcher overflows its
// stack on a long run of digits.
inline bool isDecimalNumber(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
        return i - from;
    };
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t whole = digits();
    std::size_t fraction = 0;
    if (i < n && text[i] == '.') {
        ++i;
        fraction = digits();
    }
    if (whole == 0 && fraction == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == n;
}

}  // namespace json
