#include "utils/json_util.h"
#include "utils/json_compact.h"

#include "utils/json_read.h"

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace json {

namespace {

// What each byte becomes in a JSON text as the record type writes it: itself, a two-character
// escape, or a \u00XX escape (lower-case hex) for the other control characters.
constexpr char kSelf = 0;
constexpr char kUnicode = 1;
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> e{};
    for (int c = 0; c < 0x20; ++c) e[static_cast<std::size_t>(c)] = kUnicode;
    e['"'] = '"';
    e['\\'] = '\\';
    e['\b'] = 'b';
    e['\f'] = 'f';
    e['\n'] = 'n';
    e['\r'] = 'r';
    e['\t'] = 't';
    return e;
}();


enum class Converted { ok, differs, tooDeep };

// Texts read apart from the rest of a text (parseWithLongTexts), to be put where the fast parser
// read an empty text in their place: the `ordinals[i]`-th text value of the document (keys not
// counted) is `texts[i]`.
struct LongTexts {
    std::vector<std::size_t> ordinals;
    std::vector<std::string> texts;
    std::size_t seen = 0;  // text values met so far
    std::size_t next = 0;  // the next of `texts` to put
};

// A simdjson value as the record type, exactly as nlohmann's parser would have read it: a
// non-negative integer is unsigned, a negative one signed, anything with a point or an exponent
// a double. `differs` for what nlohmann would read differently (a repeated member), so the caller
// falls back to it; `tooDeep` past kMaxNesting lists and objects inside one another (`depth` is
// how many hold this value), as nestedDeeperThan counts them.
Converted convert(simdjson::dom::element in, Json& out, std::size_t depth = 0, LongTexts* longs = nullptr) {
    switch (in.type()) {
    case simdjson::dom::element_type::OBJECT: {
        if (depth + 1 > kMaxNesting) return Converted::tooDeep;
        out = Json::object();
        const simdjson::dom::object members(in);
        // Sized first: growing copies every member read so far (the key is const, so not moved).
        // Members are appended, their keys checked against a hash of those read: the object's own
        // lookup walks its members, so an object of tens of thousands (the dated lots' maps of
        // products and documents) took seconds to read.
        auto& held = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
        held.reserve(members.size());
        // A row of a list has a few dozen members at most: walking them costs less than a hash.
        constexpr std::size_t kWalkedKeys = 32;
        const bool hashed = members.size() > kWalkedKeys;
        std::unordered_set<std::string_view> keys;
        if (hashed) keys.reserve(members.size());
        for (const auto field : members) {
            if (hashed ? !keys.insert(field.key).second
                       : std::any_of(held.begin(), held.end(), [&](const auto& m) { return m.first == field.key; }))
                return Converted::differs;
            held.emplace_back(std::string(field.key), Json());
            if (const Converted c = convert(field.value, held.back().second, depth + 1, longs); c != Converted::ok) return c;
        }
        return Converted::ok;
    }
    case simdjson::dom::element_type::ARRAY: {
        if (depth + 1 > kMaxNesting) return Converted::tooDeep;
        out = Json::array();
        for (const auto item : simdjson::dom::array(in)) {
            out.push_back(Json());
            if (const Converted c = convert(item, out.back(), depth + 1, longs); c != Converted::ok) return c;
        }
        return Converted::ok;
    }
    case simdjson::dom::element_type::STRING:
        if (longs) {
            const std::size_t ordinal = longs->seen++;
            if (longs->next < longs->ordinals.size() && longs->ordinals[longs->next] == ordinal) {
                // Read apart: the place holds an empty text, anything else is not the place.
                if (!std::string_view(in).empty()) return Converted::differs;
                out = std::move(longs->texts[longs->next++]);
                return Converted::ok;
            }
        }
        out = std::string(std::string_view(in));
        return Converted::ok;
    case simdjson::dom::element_type::INT64: {
        const std::int64_t n = std::int64_t(in);
        out = n >= 0 ? Json(static_cast<std::uint64_t>(n)) : Json(n);
        return Converted::ok;
    }
    case simdjson::dom::element_type::UINT64:
        out = std::uint64_t(in);
        return Converted::ok;
    case simdjson::dom::element_type::DOUBLE:
        out = double(in);
        return Converted::ok;
    case simdjson::dom::element_type::BOOL:
        out = bool(in);
        return Converted::ok;
    case simdjson::dom::element_type::NULL_VALUE:
        out = nullptr;
        return Converted::ok;
    }
    return Converted::differs;
}

// Big texts (pulled lists, whole books) are read with simdjson, many times faster than the
// record type's own parser; whatever simdjson refuses or would read differently goes to that
// parser, which decides.
constexpr std::size_t kFastParseFrom = 1u << 20;

struct Fast {
    std::optional<Json> value;  // nothing: refused, or read differently (the record type decides)
    bool tooDeep = false;
};

// Whether the fast parser may read the text where it lies: the bytes it reads past the end are
// in the end's memory page. Never under a sanitizer, which would call those reads faults.
bool paddingReadable(std::string_view text) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_MEMORY__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
    return false;
#endif
#endif
    constexpr std::uintptr_t kPage = 4096;  // the smallest page of the platforms the program runs on
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(text.data() + text.size()) % kPage;
    return offset != 0 && offset + simdjson::SIMDJSON_PADDING <= kPage;
}

// The nesting is checked while the value is made, so a big text is not read once more before.
Fast parseFast(std::string_view text, bool inPlace = false) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    const auto error = inPlace ? parser.parse(text.data(), text.size(), false).get(root)
                               : parser.parse(simdjson::padded_string(text)).get(root);
    if (error != simdjson::SUCCESS) return Fast{std::nullopt, error == simdjson::DEPTH_ERROR};
    Json out;
    const Converted c = convert(root, out);
    if (c != Converted::ok) return Fast{std::nullopt, c == Converted::tooDeep};
    return Fast{std::move(out), false};
}

// The record type's parser events gathered per open object and list; an object is made when it
// closes, at its size, its members moved in. A repeated member keeps its first place and its
// last value, as the record type's own parser reads it. Integers beyond 64 bits keep their digits.
class RecordBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    Json take() { return std::move(root_); }

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
    // An integer too long for 64 bits would read as the nearest double (a 30-digit reference
    // rounded, then saved rounded): it is kept as its digits, a text. simdjson refuses such a text
    // whole, so it always comes this way.
    bool number_float(number_float_t v, const string_t& literal) {
        const std::size_t start = !literal.empty() && literal.front() == '-' ? 1 : 0;
        const bool whole = literal.size() > start &&
                           std::all_of(literal.begin() + static_cast<std::ptrdiff_t>(start), literal.end(),
                                       [](char c) { return c >= '0' && c <= '9'; });
        if (whole) return put(Json(literal));
        return put(Json(v));
    }
    bool string(string_t& v) { return put(Json(std::move(v))); }
    bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }
    bool start_object(std::size_t) {
        open_.emplace_back();
        open_.back().object = true;
        return true;
    }
    bool key(string_t& k) {
        open_.back().key = std::move(k);
        return true;
    }
    bool end_object() {
        Open done = std::move(open_.back());
        open_.pop_back();
        Json object = Json::object();
        auto& members = object.get_ref<Json::object_t&>();
        members.reserve(done.members.size());
        for (auto& [k, v] : done.members) {
            const auto it = members.find(k);
            if (it != members.end()) it->second = std::move(v);
            else members.emplace_back(std::move(k), std::move(v));
        }
        return put(std::move(object));
    }
    bool start_array(std::size_t) {
        open_.emplace_back();
        open_.back().list = Json::array();
        return true;
    }
    bool end_array() {
        Json list = std::move(open_.back().list);
        open_.pop_back();
        return put(std::move(list));
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& ex) {
        throw ex;
    }

private:
    struct Open {
        bool object = false;
        std::string key;
        std::vector<std::pair<std::string, Json>> members;
        Json list;
    };
    bool put(Json value) {
        if (open_.empty()) root_ = std::move(value);
        else if (open_.back().object) open_.back().members.emplace_back(std::move(open_.back().key), std::move(value));
        else open_.back().list.get_ref<Json::array_t&>().push_back(std::move(value));
        return true;
    }

    std::vector<Open> open_;
    Json root_;
};

}  // namespace

Json read(std::string_view text) {
    RecordBuilder builder;
    Json::sax_parse(text.begin(), text.end(), &builder);
    return builder.take();
}

std::optional<Json> parseInPlace(std::string_view text) {
    if (text.size() >= kFastParseFrom && paddingReadable(text)) {
        Fast fast = parseFast(withoutBom(text), true);
        if (fast.tooDeep) return std::nullopt;
        if (fast.value) return std::move(fast.value);
    }
    return parse(text);
}

namespace {

// A pull's answer carries whole lists as JSON strings (a busy shop's sales are 130 MB of text):
// read by the fast parser, each is unescaped into the parser's buffer and then copied into its
// record, both into fresh memory. Read apart, each long text is unescaped once, straight into its
// string, on several threads; the fast parser reads the rest with empty texts in their places.

using Bits = std::uint64_t;

// The bytes of a 64-byte block equal to `c`, one bit each.
Bits bitsOf(const unsigned char* p, unsigned char c) {
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(static_cast<char>(c));
    Bits out = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        out |= static_cast<Bits>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want)))) << (16 * i);
    }
    return out;
#else
    Bits out = 0;
    for (int i = 0; i < 64; ++i) out |= static_cast<Bits>(p[i] == c) << i;
    return out;
#endif
}

// The offsets in [from, to) of the quotes no backslash escapes, read 64 bytes at a time. Whether a
// backslash escapes is read from the run of backslashes it ends, across `from` too.
std::vector<std::size_t> unescapedQuotes(std::string_view text, std::size_t from, std::size_t to) {
    const auto* base = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t run = 0;
    while (run < from && base[from - 1 - run] == '\\') ++run;
    bool escaped = run % 2 == 1;  // the next byte is escaped
    std::vector<std::size_t> out;
    unsigned char last[64];
    for (std::size_t at = from; at < to; at += 64) {
        const unsigned char* p = base + at;
        if (to - at < 64) {
            std::memset(last, 0, sizeof last);
            std::memcpy(last, p, to - at);
            p = last;
        }
        const Bits quotes = bitsOf(p, '"');
        // A backslash the block's first byte is escaped by (the last block's run) is no escape itself.
        const Bits slashes = bitsOf(p, '\\') & ~static_cast<Bits>(escaped);
        // A run of backslashes escapes the byte after it when it is odd. Adding a run's first bit to
        // the run carries past its end: the bit after a run that starts on an even bit lands on an odd
        // bit when the run is odd, and the other way round.
        constexpr Bits kEven = 0x5555555555555555ULL;
        const Bits starts = slashes & ~(slashes << 1);
        const Bits afterEven = (slashes + (starts & kEven)) & ~slashes;
        const Bits afterOdd = (slashes + (starts & ~kEven)) & ~slashes;
        const Bits escapedBits = (afterEven & ~kEven) | (afterOdd & kEven) | static_cast<Bits>(escaped);
        // A run that reaches the block's end escapes the next block's first byte when it is odd.
        escaped = std::countl_one(slashes) % 2 == 1;
        for (Bits q = quotes & ~escapedBits; q != 0; q &= q - 1)
            out.push_back(at + static_cast<std::size_t>(std::countr_zero(q)));
    }
    return out;
}

// Runs work(0 .. parts - 1), all but the first on threads of their own.
template <typename Work>
void inParts(std::size_t parts, Work&& work) {
    std::vector<std::future<void>> running;
    running.reserve(parts);
    for (std::size_t k = 1; k < parts; ++k) running.push_back(std::async(std::launch::async, [&work, k] { work(k); }));
    work(0);
    for (auto& r : running) r.get();
}

// Runs work(i) for every i below `count` on up to `threads` threads, each taking the next i as it
// is done with one, so a thread that starts late or runs slowly takes fewer.
template <typename Work>
void onThreads(std::size_t count, std::size_t threads, Work&& work) {
    std::atomic<std::size_t> next{0};
    inParts(std::max<std::size_t>(1, std::min(threads, count)), [&](std::size_t) {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
    });
}

// How a reading is shared out: threads, and the bytes of a long text each piece of work holds.
struct Cutting {
    std::size_t threads = 1;
    std::size_t pieceBytes = std::size_t{2} << 20;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits at p, or -1.
int hex4(const char* p) {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hexDigit(p[i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// The \u escape at p (p[0] is the backslash, p[1] 'u') that ends before `end`, written as UTF-8 at
// `out` (room for 4 bytes; may be null to count only): the bytes it takes, its length in `used`.
// 0 for one the fast parser refuses (bad digits, a lone or unpaired surrogate).
int unicodeEscape(const char* p, const char* end, char* out, int& used) {
    if (end - p < 6) return 0;
    int code = hex4(p + 2);
    if (code < 0) return 0;
    used = 6;
    if (code >= 0xD800 && code <= 0xDBFF) {
        if (end - p < 12 || p[6] != '\\' || p[7] != 'u') return 0;
        const int low = hex4(p + 8);
        if (low < 0xDC00 || low > 0xDFFF) return 0;
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        used = 12;
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
        return 0;
    }
    char bytes[4];
    int n;
    if (code < 0x80) {
        bytes[0] = static_cast<char>(code);
        n = 1;
    } else if (code < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (code >> 6));
        bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
        n = 2;
    } else if (code < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (code >> 12));
        bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
        n = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | (code >> 18));
        bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
        n = 4;
    }
    if (out) std::memcpy(out, bytes, static_cast<std::size_t>(n));
    return n;
}

// What each two-character escape stands for (0: not an escape): those the record type writes,
// and \/, which it never writes.
constexpr std::array<char, 256> kUnescaped = [] {
    std::array<char, 256> e{};
    for (std::size_t c = 0; c < e.size(); ++c)
        if (kEscapes[c] != kSelf && kEscapes[c] != kUnicode) e[static_cast<unsigned char>(kEscapes[c])] = static_cast<char>(c);
    e['/'] = '/';
    return e;
}();

// Where the next byte in [p, end) that is a backslash or a control character is, or end.
const char* nextSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i slash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A byte of at most 0x1F is its own unsigned minimum with 0x1F.
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
        if (const int mask = _mm_movemask_epi8(hit); mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    while (p < end && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
    return p;
}

// The length of a part of a string's inside once unescaped, checked as the fast parser checks it:
// nothing for invalid UTF-8, a control character, an escape that is not one or runs past the part.
std::optional<std::size_t> unescapedSize(std::string_view part) {
    if (!simdjson::validate_utf8(part.data(), part.size())) return std::nullopt;
    const char* p = part.data();
    const char* const end = p + part.size();
    std::size_t size = part.size();
    while ((p = nextSpecial(p, end)) < end) {
        if (*p != '\\' || end - p < 2) return std::nullopt;
        if (p[1] == 'u') {
            int used = 0;
            const int n = unicodeEscape(p, end, nullptr, used);
            if (n == 0) return std::nullopt;
            size -= static_cast<std::size_t>(used - n);
            p += used;
        } else {
            if (kUnescaped[static_cast<unsigned char>(p[1])] == 0) return std::nullopt;
            size -= 1;
            p += 2;
        }
    }
    return size;
}

// Writes a part checked by unescapedSize at `out`, which ends at `outEnd`; false when it did not
// end there.
bool unescapeInto(std::string_view part, char* out, char* const outEnd) {
    const char* p = part.data();
    const char* const end = p + part.size();
    while (p < end) {
#if defined(__SSE2__)
        // 16 bytes at a time, written whole: what follows a backslash among them is written again.
        const __m128i slash = _mm_set1_epi8('\\');
        while (end - p >= 16 && outEnd - out >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, slash));
            if (mask == 0) {
                p += 16;
                out += 16;
                continue;
            }
            const int at = std::countr_zero(static_cast<unsigned>(mask));
            p += at;
            out += at;
            break;
        }
#endif
        while (p < end && *p != '\\') {
            if (out == outEnd) return false;
            *out++ = *p++;
        }
        if (p == end) break;
        if (end - p < 2) return false;
        if (p[1] == 'u') {
            char bytes[4];
            int used = 0;
            const int n = unicodeEscape(p, end, bytes, used);
            if (n == 0 || outEnd - out < n) return false;
            std::memcpy(out, bytes, static_cast<std::size_t>(n));
            out += n;
            p += used;
        } else {
            if (out == outEnd) return false;
            *out++ = kUnescaped[static_cast<unsigned char>(p[1])];
            p += 2;
        }
    }
    return out == outEnd;
}

// Brings in the fresh pages under [data, data + size) on `threads` threads. The kernel zeroes each
// page at its first touch, which on one thread (the string's own zeroing as it is sized) took as
// long as the text's whole unescaping on all of them; after this the zeroing only writes.
void faultOnThreads([[maybe_unused]] char* data, [[maybe_unused]] std::size_t size, [[maybe_unused]] std::size_t threads) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t kStep = std::uintptr_t{2} << 20;
    if (threads < 2 || size < 2 * kStep) return;
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    onThreads((end - begin + kStep - 1) / kStep, threads, [&](std::size_t i) {
        const std::uintptr_t from = begin + i * kStep;
        // Only a hint: where the system does not know it, the zeroing brings the pages in.
        (void)madvise(reinterpret_cast<void*>(from), std::min(kStep, end - from), MADV_POPULATE_WRITE);
    });
#endif
}

// Where a string's inside may be cut at or after `at`: at a backslash that starts its run (so it
// starts an escape) and is not a \u escape (the second half of a surrogate pair stays with its
// first). npos when there is none.
std::size_t cutAfter(std::string_view inside, std::size_t at) {
    for (std::size_t p = std::max<std::size_t>(at, 1); p + 1 < inside.size(); ++p) {
        const auto* slash = static_cast<const char*>(std::memchr(inside.data() + p, '\\', inside.size() - 1 - p));
        if (!slash) break;
        p = static_cast<std::size_t>(slash - inside.data());
        if (inside[p - 1] != '\\' && inside[p + 1] != 'u') return p;
    }
    return std::string_view::npos;
}

// The insides of long strings (between their quotes) unescaped into strings made at their sizes:
// cut in pieces, each piece measured and checked, then written at its place, the pieces shared out
// over the threads. Nothing when one is not read exactly as the fast parser would read it.
std::optional<std::vector<std::string>> unescapeOnThreads(const std::vector<std::string_view>& insides, Cutting cutting) {
    struct Piece {
        std::size_t text;
        std::string_view raw;
        std::optional<std::size_t> size;
        std::size_t at = 0;  // where it goes in its string
        bool written = false;
    };
    std::vector<Piece> pieces;
    for (std::size_t t = 0; t < insides.size(); ++t) {
        const std::string_view inside = insides[t];
        for (std::size_t from = 0; from < inside.size() || from == 0;) {
            std::size_t to = from + cutting.pieceBytes < inside.size() ? cutAfter(inside, from + cutting.pieceBytes) : std::string_view::npos;
            if (to == std::string_view::npos) to = inside.size();
            pieces.push_back(Piece{t, inside.substr(from, to - from), std::nullopt});
            from = to;
            if (to == inside.size()) break;
        }
    }
    onThreads(pieces.size(), cutting.threads, [&](std::size_t i) { pieces[i].size = unescapedSize(pieces[i].raw); });
    std::vector<std::size_t> sizes(insides.size(), 0);
    for (Piece& piece : pieces) {
        if (!piece.size) return std::nullopt;
        piece.at = sizes[piece.text];
        sizes[piece.text] += *piece.size;
    }
    std::vector<std::string> out(insides.size());
    for (std::size_t t = 0; t < out.size(); ++t) {
        out[t].reserve(sizes[t]);
        faultOnThreads(out[t].data(), sizes[t], cutting.threads);
        out[t].resize(sizes[t]);
    }
    onThreads(pieces.size(), cutting.threads, [&](std::size_t i) {
        Piece& piece = pieces[i];
        char* const to = out[piece.text].data() + piece.at;
        piece.written = unescapeInto(piece.raw, to, to + *piece.size);
    });
    for (const Piece& piece : pieces)
        if (!piece.written) return std::nullopt;
    return out;
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text read with its long texts apart, or nothing when it cannot be read exactly as the fast
// parser reads it whole (the caller then reads it that way).
std::optional<Json> readWithLongTexts(std::string_view text, Cutting cutting, std::size_t longFrom) {
    // Every quote no backslash escapes, in order: strings run from one to the next. That is how the
    // parser reads them as long as no backslash stands outside a string (checked below).
    std::vector<std::size_t> quotes;
    {
        const std::size_t blocks = (text.size() + 63) / 64;
        const std::size_t count = std::max<std::size_t>(1, std::min({cutting.threads, blocks, text.size() / cutting.pieceBytes}));
        std::vector<std::vector<std::size_t>> found(count);
        const auto edge = [&](std::size_t k) { return std::min(text.size(), blocks * k / count * 64); };
        inParts(count, [&](std::size_t k) { found[k] = unescapedQuotes(text, edge(k), edge(k + 1)); });
        for (const auto& some : found) quotes.insert(quotes.end(), some.begin(), some.end());
    }
    if (quotes.size() % 2 != 0) return std::nullopt;  // a string never closed

    LongTexts longs;
    std::vector<std::pair<std::size_t, std::size_t>> insides;  // of the long texts: from, length
    std::size_t values = 0;
    std::size_t outside = 0;  // where the text outside the strings resumes
    const auto backslashIn = [&](std::size_t from, std::size_t to) {
        return from < to && std::memchr(text.data() + from, '\\', to - from) != nullptr;
    };
    for (std::size_t i = 0; i < quotes.size(); i += 2) {
        const std::size_t open = quotes[i], close = quotes[i + 1];
        if (backslashIn(outside, open)) return std::nullopt;
        std::size_t after = close + 1;
        while (after < text.size() && isJsonSpace(text[after])) ++after;
        if (after < text.size() && text[after] == ':') {
            // A member's name: read by the parser.
        } else {
            if (close - open - 1 >= longFrom) {
                longs.ordinals.push_back(values);
                insides.emplace_back(open + 1, close - open - 1);
            }
            ++values;
        }
        outside = close + 1;
    }
    if (backslashIn(outside, text.size()) || insides.empty()) return std::nullopt;

    // The rest, each long text's inside left out, for the fast parser.
    std::size_t left = text.size();
    for (const auto& inside : insides) left -= inside.second;
    simdjson::padded_string rest(left);
    {
        char* to = rest.data();
        std::size_t from = 0;
        for (const auto& [start, length] : insides) {
            to = std::copy(text.data() + from, text.data() + start, to);
            from = start + length;
        }
        std::copy(text.data() + from, text.data() + text.size(), to);
    }
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(rest).get(root) != simdjson::SUCCESS) return std::nullopt;

    std::vector<std::string_view> raw;
    for (const auto& [start, length] : insides) raw.push_back(text.substr(start, length));
    std::optional<std::vector<std::string>> read = unescapeOnThreads(raw, cutting);
    if (!read) return std::nullopt;
    longs.texts = std::move(*read);
    Json out;
    if (convert(root, out, 0, &longs) != Converted::ok || longs.next != longs.texts.size()) return std::nullopt;
    return out;
}

// A text value this long or longer is read apart.
constexpr std::size_t kLongTextFrom = std::size_t{1} << 16;

}  // namespace

std::optional<Json> parseWithLongTexts(std::string_view text) {
    if (text.size() < kFastParseFrom) return parseInPlace(text);
    // As many threads as the machine runs at once (8 at most), pieces of 2 MB: a piece is worth a
    // few milliseconds of work, enough to share out evenly.
    const Cutting cutting{std::max(1u, std::min(8u, std::thread::hardware_concurrency())), std::size_t{2} << 20};
    if (std::optional<Json> read = readWithLongTexts(withoutBom(text), cutting, kLongTextFrom)) return read;
    return parseInPlace(text);
}

std::optional<Json> readLongTextsApart(std::string_view text, std::size_t threads, std::size_t pieceBytes, std::size_t longFrom) {
    return readWithLongTexts(withoutBom(text), Cutting{std::max<std::size_t>(1, threads), std::max<std::size_t>(1, pieceBytes)},
                             std::max<std::size_t>(1, longFrom));
}

std::optional<Json> parse(std::string_view text) {
    if (text.size() >= kFastParseFrom) {
        Fast fast = parseFast(withoutBom(text));
        if (fast.tooDeep) return std::nullopt;
        if (fast.value) return std::move(fast.value);
    }
    if (nestedDeeperThan(text)) return std::nullopt;
    try {
        return read(text);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Texts from this size on take the plain pass; shorter ones are not worth the second reading.
constexpr std::size_t kPlainEscapeFrom = std::size_t{1} << 16;

// How many bytes the escape of `c` adds to it.
std::size_t escapeGrowth(char c) {
    const char e = kEscapes[static_cast<unsigned char>(c)];
    return e == kSelf ? 0 : e == kUnicode ? 5 : 1;
}

// Writes the escape of a byte that needs one at `p`; gives the end.
char* writeEscape(char c, char* p) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char e = kEscapes[static_cast<unsigned char>(c)];
    if (e == kUnicode) {
        *p++ = '\\';
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
        *p++ = kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
        *p++ = '\\';
        *p++ = e;
    }
    return p;
}

#if defined(__SSE2__)
// The bytes among the 16 at `p` that need an escape (a quote, a backslash, a control character),
// one bit each.
unsigned needEscape16(const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control)));
}
#endif

// The length of the text's escaped form, quotes left out. Sixteen bytes at a time where the
// processor can: a list's text holds a quote every few bytes, the rest is taken as it is.
std::size_t escapedSize(std::string_view text) {
    std::size_t size = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= text.size(); i += 16) {
        for (unsigned marks = needEscape16(text.data() + i); marks != 0; marks &= marks - 1)
            size += escapeGrowth(text[i + static_cast<std::size_t>(__builtin_ctz(marks))]);
    }
#endif
    for (; i < text.size(); ++i) size += escapeGrowth(text[i]);
    return size;
}

// Writes the text's escaped form (quotes left out) at `p`; gives the end. With `slack`, the 16
// bytes after the end may be written over (the caller's buffer holds them): the runs between two
// escapes are then copied by one 16-byte store each rather than by a call of memcpy (a list's text
// holds a quote every few bytes).
char* writeEscaped(std::string_view text, char* p, bool slack = false) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= text.size(); i += 16) {
        const char* in = text.data() + i;
        unsigned marks = needEscape16(in);
        if (marks == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
            p += 16;
            continue;
        }
        // The 16 bytes read from a run's start stay inside the text while another block follows.
        const bool wide = slack && i + 32 <= text.size();
        std::size_t from = 0;
        for (; marks != 0; marks &= marks - 1) {
            const auto at = static_cast<std::size_t>(__builtin_ctz(marks));
            if (wide) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + from)));
            } else {
                std::memcpy(p, in + from, at - from);
            }
            p = writeEscape(in[at], p + (at - from));
            from = at + 1;
        }
        if (wide) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + from)));
        } else {
            std::memcpy(p, in + from, 16 - from);
        }
        p += 16 - from;
    }
#endif
    for (; i < text.size(); ++i) {
        if (escapeGrowth(text[i]) == 0) {
            *p++ = text[i];
        } else {
            p = writeEscape(text[i], p);
        }
    }
    return p;
}

void appendEscaped(std::string_view text, QByteArray& out) {
    const std::size_t size = 2 + escapedSize(text);
    const qsizetype at = out.size();
    out.resize(at + static_cast<qsizetype>(size));
    char* p = out.data() + at;
    *p++ = '"';
    p = writeEscaped(text, p);
    *p = '"';
}

}  // namespace

void appendCompact(const Json& value, QByteArray& out) {
    if (value.is_object()) {
        out.append('{');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!std::exchange(first, false)) out.append(',');
            appendCompact(Json(it.key()), out);
            out.append(':');
            appendCompact(it.value(), out);
        }
        out.append('}');
        return;
    }
    if (value.is_array()) {
        out.append('[');
        bool first = true;
        for (const Json& item : value) {
            if (!std::exchange(first, false)) out.append(',');
            appendCompact(item, out);
        }
        out.append(']');
        return;
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.size() >= kPlainEscapeFrom && simdjson::validate_utf8(text.data(), text.size())) {
            appendEscaped(text, out);
            return;
        }
    }
    // Small values, and a text that is not UTF-8 (refused here with the record type's own error).
    const std::string small = value.dump();
    out.append(small.data(), static_cast<qsizetype>(small.size()));
}

void appendCompactText(std::string_view text, QByteArray& out) {
    if (text.size() >= kPlainEscapeFrom && simdjson::validate_utf8(text.data(), text.size())) {
        appendEscaped(text, out);
        return;
    }
    appendCompact(Json(std::string(text)), out);
}

void appendCompactText(std::size_t size, const TextParts& parts, QByteArray& out) {
    const auto joined = [&parts, size] {
        std::string whole;
        whole.reserve(size);
        parts([&whole](std::string_view part) { whole.append(part); });
        return whole;
    };
    if (size < kPlainEscapeFrom) {
        appendCompactText(joined(), out);
        return;
    }
    bool valid = true;
    parts([&valid](std::string_view part) { valid = valid && simdjson::validate_utf8(part.data(), part.size()); });
    if (!valid) {
        appendCompactText(joined(), out);
        return;
    }
    // Written in one pass, without measuring the escaped size first: each part finds room for its
    // worst case (six bytes a byte) and the 16 bytes a run's store may reach beyond it; the room is
    // made once for the usual case (a quote every few bytes) and grows only for a text full of
    // escapes. The buffer is cut to what was written at the end.
    const qsizetype at = out.size();
    qsizetype room = at + static_cast<qsizetype>(size + size / 4) + 64;
    out.resize(std::max(room, out.capacity()));
    room = out.size();
    qsizetype written = at;
    out.data()[written++] = '"';
    parts([&out, &written, &room](std::string_view part) {
        // A whole text given as one part is taken a slice at a time, so its worst case stays small.
        constexpr std::size_t kSlice = std::size_t{64} << 10;
        for (std::size_t from = 0; from < part.size(); from += kSlice) {
            const std::string_view slice = part.substr(from, kSlice);
            const auto need = written + static_cast<qsizetype>(slice.size()) * 6 + 16;
            if (need > room) {
                room = std::max(need, room + room / 2);
                out.resize(room);
            }
            written = writeEscaped(slice, out.data() + written, true) - out.data();
        }
    });
    if (written + 1 > room) out.resize(written + 1);
    out.data()[written++] = '"';
    out.resize(written);
}

const Json* field(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end()) return nullptr;
    return &*it;
}

QString text(const Json& object, std::string_view key, const QString& fallback) {
    const Json* f = field(object, key);
    return f && f->is_string() ? qstr(f->get_ref<const std::string&>()) : fallback;
}

std::optional<double> numberOpt(const Json& object, std::string_view key) {
    const Json* f = field(object, key);
    if (!f || !f->is_number()) return std::nullopt;
    return f->get<double>();
}

double number(const Json& object, std::string_view key, double fallback) {
    return numberOpt(object, key).value_or(fallback);
}

qint64 integer(const Json& object, std::string_view key, qint64 fallback) {
    const Json* f = field(object, key);
    if (!f) return fallback;
    if (f->is_number_integer()) return f->get<qint64>();
    if (f->is_number_float()) {
        const double d = f->get<double>();
        if (std::isfinite(d) && std::floor(d) == d) return static_cast<qint64>(d);
    }
    return fallback;
}

bool boolean(const Json& object, std::string_view key, bool fallback) {
    const Json* f = field(object, key);
    return f && f->is_boolean() ? f->get<bool>() : fallback;
}

bool hasText(const Json& object, std::string_view key) {
    const Json* f = field(object, key);
    return f && f->is_string() && !f->get_ref<const std::string&>().empty();
}

std::optional<qint64> truncated(const Json& object, std::string_view key) {
    const Json* v = field(object, key);
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                : static_cast<qint64>(u);
    }
    if (v->is_number_integer()) return v->get<qint64>();
    if (!v->is_number_float()) return std::nullopt;
    const double d = std::trunc(v->get<double>());
    if (!std::isfinite(d)) return std::nullopt;
    // 2^63 is the first double beyond the range.
    if (d >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

QString textForm(const Json* value) {
    if (!value || value->is_null() || value->is_array() || value->is_object()) return {};
    if (value->is_string()) return QString::fromStdString(value->get<std::string>());
    return QString::fromStdString(dump(*value));
}

QString idOf(const Json& record) { return textForm(field(record, "id")); }

IdMatch::IdMatch(const QString& id, std::string_view key) : id_(id), utf8_(id.toStdString()), key_(key) {}

bool IdMatch::operator()(const Json& record) const {
    if (id_.isEmpty()) return false;
    const Json* v = field(record, key_);
    if (!v) return false;
    if (v->is_string()) {
        const std::string& text = v->get_ref<const std::string&>();
        if (text == utf8_) return true;
        // Plain ASCII reads as itself: it differs. Other bytes are compared as they read.
        if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return false;
    }
    return textForm(v) == id_;
}

}  // namespace json
