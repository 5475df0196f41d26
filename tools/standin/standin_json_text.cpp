#include "standin_json_text.h"

#include <simdjson.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>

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

// The escaped length of a text, without quotes; throws for a text that is not UTF-8. Counted with
// comparisons only (kWidth's rule), which the compiler turns into vector code: a list's text is
// about one byte in ten a quote.
std::size_t escapedSize(std::string_view text) {
    if (!simdjson::validate_utf8(text.data(), text.size())) throw InvalidText();
    std::size_t twice = 0, control = 0, shortForm = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        twice += (c == '"') | (c == '\\');
        control += c < 0x20;
        shortForm += (c == '\b') | (c == '\f') | (c == '\n') | (c == '\r') | (c == '\t');
    }
    // A quote or backslash takes 2 bytes, a control character 6 (\u00XX), or 2 in its short form.
    const std::size_t extra = twice + 5 * control - 4 * shortForm;
    return text.size() + extra;
}


// Writes the escaped text at `o` (room made by the caller); returns where it ends.
char* writeEscaped(char* o, std::string_view text) {
    const char* p = text.data();
    const char* const stop = p + text.size();
    while (p < stop) {
        // The run of bytes written as they are, copied in one go.
        const char* run = p;
        while (p < stop && kWidth[static_cast<unsigned char>(*p)] == 1) ++p;
        o = std::copy(run, p, o);
        if (p == stop) break;
        const unsigned char c = static_cast<unsigned char>(*p++);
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
    }
    return o;
}

void appendEscaped(QByteArray& out, std::string_view text, std::size_t size) {
    makeRoom(out, size);
    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>(size));
    writeEscaped(out.data() + start, text);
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

}  // namespace standin::jsontext
