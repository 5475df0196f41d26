#include "standin_json_text.h"

#include <simdjson.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>

namespace standin::jsontext {

namespace {

// How many bytes each byte takes once escaped.
constexpr std::array<std::uint8_t, 256> kWidth = [] {
    std::array<std::uint8_t, 256> width{};
    for (std::size_t c = 0; c < width.size(); ++c) width[c] = 1;
    for (std::size_t c = 0; c < 0x20; ++c) width[c] = 6;
    for (const unsigned char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) width[c] = 2;
    return width;
}();

constexpr char kHex[] = "0123456789abcdef";

#if defined(__SSE2__)
// The bytes of 16 that are escaped (a quote, a backslash, a control character), one bit each.
int specialBits(__m128i v) {
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                                         // a byte of at most 0x1F is its own unsigned minimum with 0x1F
                                         _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
    return _mm_movemask_epi8(special);
}

// The control characters of 16 bytes written in six bytes (\u00XX, not a short form), one bit each.
int longControlBits(__m128i v) {
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    __m128i shortForm = _mm_cmpeq_epi8(v, _mm_set1_epi8('\b'));
    for (const char c : {'\f', '\n', '\r', '\t'}) shortForm = _mm_or_si128(shortForm, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
    return _mm_movemask_epi8(_mm_andnot_si128(shortForm, control));
}
#endif

// The escaped length of a text, without quotes; throws for a text that is not UTF-8. A list's text
// is about one byte in five a quote: each 16 bytes are counted at once.
std::size_t escapedSize(std::string_view text) {
    if (!simdjson::validate_utf8(text.data(), text.size())) throw InvalidText();
    std::size_t extra = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int special = specialBits(v);
        if (special == 0) continue;
        // A quote or backslash takes 2 bytes, a control character 6 (\u00XX), or 2 in its short form.
        extra += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(special)));
        if (const int control = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v)); control != 0)
            extra += 4 * static_cast<std::size_t>(std::popcount(static_cast<unsigned>(longControlBits(v))));
    }
#endif
    for (; p < end; ++p) extra += kWidth[static_cast<unsigned char>(*p)] - 1u;
    return text.size() + extra;
}

// Writes the escape of one byte that kWidth says is escaped at `o`; returns where it ends.
char* writeEscape(char* o, unsigned char c) {
    *o++ = '\\';
    switch (c) {
    case '"': *o++ = '"'; break;
    case '\\': *o++ = '\\'; break;
    case '\b': *o++ = 'b'; break;
    case '\f': *o++ = 'f'; break;
    case '\n': *o++ = 'n'; break;
    case '\r': *o++ = 'r'; break;
    case '\t': *o++ = 't'; break;
    default:
        *o++ = 'u';
        *o++ = '0';
        *o++ = '0';
        *o++ = kHex[c >> 4];
        *o++ = kHex[c & 0xF];
        break;
    }
    return o;
}

// Writes the escaped text at `o`, which has room for exactly its escaped length; returns where it
// ends. Each 16 bytes are copied at once while that room lasts, up to the first escaped one.
char* writeEscaped(char* o, std::string_view text, char* const room) {
    const char* p = text.data();
    const char* const stop = p + text.size();
#if defined(__SSE2__)
    while (stop - p >= 16 && room - o >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        const int special = specialBits(v);
        if (special == 0) {
            p += 16;
            o += 16;
            continue;
        }
        const int plain = std::countr_zero(static_cast<unsigned>(special));
        p += plain;
        o = writeEscape(o + plain, static_cast<unsigned char>(*p++));
    }
#endif
    while (p < stop) {
        const unsigned char c = static_cast<unsigned char>(*p++);
        if (kWidth[c] == 1) {
            *o++ = static_cast<char>(c);
        } else {
            o = writeEscape(o, c);
        }
    }
    return o;
}

void appendEscaped(QByteArray& out, std::string_view text, std::size_t size) {
    makeRoom(out, size);
    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>(size));
    writeEscaped(out.data() + start, text, out.data() + out.size());
}

bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// How many bytes the character a byte starts takes (1 for a byte that starts none: the check of
// the text refuses it).
std::size_t sequenceLength(char c) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 1;
}

// The length of the chunk without a character cut at its end.
std::size_t wholeLength(std::string_view chunk) {
    std::size_t i = chunk.size(), following = 0;
    while (following < 3 && i > 0 && continues(chunk[i - 1])) {
        --i;
        ++following;
    }
    if (i > 0 && sequenceLength(chunk[i - 1]) > following + 1) return i - 1;
    return chunk.size();
}

}  // namespace

std::size_t quotedSize(std::string_view text) { return escapedSize(text) + 2; }

// A big answer is written once, front to back, into memory never touched before: backed by huge
// pages it faults once per 2 MB instead of once per 4 KB, and on a virtual machine the faults cost
// more than the writing (a 150 MB answer was ready in about half the time).
void adviseHugePages([[maybe_unused]] void* from, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(from) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t stop = (reinterpret_cast<std::uintptr_t>(from) + size) & ~(kHuge - 1);
    // Only advice: where the system gives no huge pages, nothing changes.
    if (stop > start) (void)madvise(reinterpret_cast<void*>(start), stop - start, MADV_HUGEPAGE);
#endif
}

void makeRoom(QByteArray& out, std::size_t more) {
    const qsizetype end = out.size() + static_cast<qsizetype>(more);
    if (end <= out.capacity()) return;
    out.reserve(std::max(end, out.capacity() + out.capacity() / 2));
    adviseHugePages(out.data() + out.size(), static_cast<std::size_t>(out.capacity() - out.size()));
}

void appendQuoted(QByteArray& out, std::string_view text) { appendQuoted(out, text, quotedSize(text)); }

void appendQuoted(QByteArray& out, std::string_view text, std::size_t quoted) {
    makeRoom(out, quoted);
    out.append('"');
    appendEscaped(out, text, quoted - 2);
    out.append('"');
}

QuotedWriter::QuotedWriter(QByteArray& out) : out_(out) { out_.append('"'); }

namespace {

// Hands `chunk` to `whole` in pieces that end on a character: a character the chunk ends inside
// waits in `cut` for the next chunk.
template <typename Whole>
void addCut(std::string& cut, std::string_view chunk, Whole&& whole) {
    if (!cut.empty()) {
        const std::size_t length = sequenceLength(cut.front());
        while (cut.size() < length && !chunk.empty() && continues(chunk.front())) {
            cut += chunk.front();
            chunk.remove_prefix(1);
        }
        if (cut.size() < length && chunk.empty()) return;
        whole(std::string_view(cut));  // refused here when the character stays cut
        cut.clear();
    }
    const std::size_t upTo = wholeLength(chunk);
    whole(chunk.substr(0, upTo));
    cut.assign(chunk.substr(upTo));
}

}  // namespace

void QuotedWriter::add(std::string_view chunk) {
    addCut(cut_, chunk, [this](std::string_view whole) { write(whole); });
}

void QuotedSizer::add(std::string_view chunk) {
    addCut(cut_, chunk, [this](std::string_view whole) { size_ += escapedSize(whole); });
}

std::size_t QuotedSizer::finish() {
    if (!cut_.empty()) throw InvalidText();
    return size_;
}

void QuotedWriter::finish() {
    if (!cut_.empty()) throw InvalidText();
    out_.append('"');
}

void QuotedWriter::write(std::string_view whole) { appendEscaped(out_, whole, escapedSize(whole)); }

QuotedPipeline::QuotedPipeline(std::function<void(const QByteArray&)> send, std::size_t ahead)
    : send_(std::move(send)), ahead_(std::max<std::size_t>(1, ahead)) {
    send_(QByteArray("\""));
}

void QuotedPipeline::add(std::string_view chunk) {
    addCut(cut_, chunk, [this](std::string_view whole) {
        if (whole.empty()) return;
        sendDone(ahead_ - 1);
        running_.push_back(std::async(std::launch::async, [text = std::string(whole)] {
            QByteArray piece;
            appendEscaped(piece, text, escapedSize(text));
            return piece;
        }));
    });
}

void QuotedPipeline::sendDone(std::size_t keep) {
    while (running_.size() > keep) {
        QByteArray piece = running_.front().get();
        running_.pop_front();
        send_(piece);
    }
}

void QuotedPipeline::finish() {
    sendDone(0);
    if (!cut_.empty()) throw InvalidText();
    send_(QByteArray("\""));
}

}  // namespace standin::jsontext
