#include "store/row_text.h"

#include "utils/json_limits.h"

#include "store/row_chunks.h"
#include "store/row_sync.h"
#include "store/row_merge.h"

#include "store/store_error.h"
#include "utils/json_util.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <algorithm>
#include <cstring>
#include <future>
#include <thread>
#include <unordered_map>

namespace store {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Checks that a value is written exactly as json::dump writes it. Every function returns the end
// of the value, or nullptr when the text is not canonical (or not JSON); the caller then lets the
// JSON library decide.
class Canonical {
public:
    explicit Canonical(const char* end) : end_(end) {}

    const char* value(const char* p, int depth) {
        if (p >= end_) return nullptr;
        switch (*p) {
        case '{': return object(p, depth);
        case '[': return array(p, depth);
        case '"': return string(p);
        case 't': return literal(p, "true", 4);
        case 'f': return literal(p, "false", 5);
        case 'n': return literal(p, "null", 4);
        default: return number(p);
        }
    }

    const char* object(const char* p, int depth) {
        if (depth > kMaxDepth) return nullptr;
        ++p;
        if (p < end_ && *p == '}') return p + 1;
        const std::size_t first = keys_.size();
        for (;;) {
            if (p >= end_ || *p != '"') return nullptr;
            const char* keyEnd = string(p);
            if (!keyEnd) return nullptr;
            // A repeated member would be dropped by a parse, so the text would not come back.
            const std::string_view key(p, static_cast<std::size_t>(keyEnd - p));
            for (std::size_t k = first; k < keys_.size(); ++k)
                if (keys_[k].size() == key.size() && std::memcmp(keys_[k].data(), key.data(), key.size()) == 0) return nullptr;
            keys_.push_back(key);
            p = keyEnd;
            if (p >= end_ || *p != ':') return nullptr;
            p = value(p + 1, depth + 1);
            if (!p || p >= end_) return nullptr;
            if (*p == ',') {
                ++p;
                continue;
            }
            if (*p != '}') return nullptr;
            keys_.resize(first);
            return p + 1;
        }
    }

    void reset() { keys_.clear(); }

private:
    static constexpr int kMaxDepth = 200;

    const char* array(const char* p, int depth) {
        if (depth > kMaxDepth) return nullptr;
        ++p;
        if (p < end_ && *p == ']') return p + 1;
        for (;;) {
            p = value(p, depth + 1);
            if (!p || p >= end_) return nullptr;
            if (*p == ',') {
                ++p;
                continue;
            }
            return *p == ']' ? p + 1 : nullptr;
        }
    }

    const char* literal(const char* p, const char* word, std::size_t n) const {
        if (static_cast<std::size_t>(end_ - p) < n || std::memcmp(p, word, n) != 0) return nullptr;
        return p + n;
    }

    static bool lowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

    // Escapes as the encoder writes them: the two-letter forms for " \ \b \f \n \r \t, "\u00xx"
    // (lower case) for the other control characters, everything else as it is.
    const char* string(const char* p) const {
        ++p;
        for (;;) {
            while (p < end_) {
                const auto c = static_cast<unsigned char>(*p);
                if (c == '"' || c == '\\' || c < 0x20) break;
                ++p;
            }
            if (p >= end_) return nullptr;
            const char c = *p;
            if (c == '"') return p + 1;
            if (c != '\\' || p + 1 >= end_) return nullptr;
            const char e = p[1];
            if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
                p += 2;
                continue;
            }
            if (e != 'u' || end_ - p < 6 || p[2] != '0' || p[3] != '0' || (p[4] != '0' && p[4] != '1') || !lowerHex(p[5]))
                return nullptr;
            const int code = (p[4] - '0') * 16 + (isDigit(p[5]) ? p[5] - '0' : p[5] - 'a' + 10);
            if (code == 0x08 || code == 0x09 || code == 0x0a || code == 0x0c || code == 0x0d) return nullptr;
            p += 6;
        }
    }

    // Integers as the parser keeps them (a 64-bit value, no "-0"); a double the way the encoder
    // prints it: the short form is recognised by its shape, anything longer is printed again and
    // compared.
    const char* number(const char* p) const {
        const char* start = p;
        const bool negative = *p == '-';
        if (negative) ++p;
        if (p >= end_ || !isDigit(*p)) return nullptr;
        const char* intStart = p;
        if (*p == '0') {
            ++p;
        } else {
            while (p < end_ && isDigit(*p)) ++p;
        }
        const char* intEnd = p;
        const std::size_t intDigits = static_cast<std::size_t>(intEnd - intStart);
        if (p >= end_ || (*p != '.' && *p != 'e' && *p != 'E')) {
            if (negative && intDigits == 1 && *intStart == '0') return nullptr;  // parsed as 0
            const std::string_view digits(intStart, intDigits);
            if (negative) {
                if (intDigits > 19 || (intDigits == 19 && digits > "9223372036854775808")) return nullptr;
            } else if (intDigits > 20 || (intDigits == 20 && digits > "18446744073709551615")) {
                return nullptr;
            }
            return p;
        }
        if (*p != '.') return exact(start, p);
        ++p;
        const char* fracStart = p;
        while (p < end_ && isDigit(*p)) ++p;
        const char* fracEnd = p;
        const std::size_t fracDigits = static_cast<std::size_t>(fracEnd - fracStart);
        if (fracDigits == 0) return nullptr;
        if (p < end_ && (*p == 'e' || *p == 'E')) return exact(start, p);
        const bool zeroInt = intDigits == 1 && *intStart == '0';
        if (fracDigits == 1 && *fracStart == '0') {
            // "12.0": a whole value, printed in full up to 15 digits.
            return intDigits <= 15 ? p : exact(start, p);
        }
        if (fracEnd[-1] == '0') return nullptr;  // the encoder drops trailing zeros
        if (zeroInt) {
            std::size_t leading = 0;
            while (fracStart[leading] == '0') ++leading;
            // Up to three zeros after the point are printed as they are ("0.0001"), more as "1e-05".
            if (leading <= 3 && fracDigits - leading <= 15) return p;
            return exact(start, p);
        }
        // At most 15 significant digits: no shorter text reads back as the same double, so the
        // encoder's shortest form is this one.
        if (intDigits + fracDigits <= 15) return p;
        return exact(start, p);
    }

    const char* exact(const char* start, const char* p) const {
        if (p < end_ && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < end_ && (*p == '+' || *p == '-')) ++p;
            if (p >= end_ || !isDigit(*p)) return nullptr;
            while (p < end_ && isDigit(*p)) ++p;
        }
        double value = 0;
        const auto [ptr, ec] = std::from_chars(start, p, value);
        if (ec != std::errc() || ptr != p) return nullptr;
        char buffer[64];
        char* written = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
        const auto n = static_cast<std::size_t>(written - buffer);
        if (n != static_cast<std::size_t>(p - start) || std::memcmp(buffer, start, n) != 0) return nullptr;
        return p;
    }

    const char* end_;
    std::vector<std::string_view> keys_;
};

// The end of the JSON value starting at p, without checking it (the JSON library checks the
// slice afterwards); nullptr when the text ends first.
const char* skipValue(const char* p, const char* end) {
    if (p >= end) return nullptr;
    if (*p == '"') {
        ++p;
        while (p < end && *p != '"') p += (*p == '\\') ? 2 : 1;
        return p < end ? p + 1 : nullptr;
    }
    if (*p != '{' && *p != '[') {
        while (p < end && *p != ',' && *p != ']' && *p != '}' && !isSpace(*p)) ++p;
        return p;
    }
    int depth = 0;
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            ++p;
            while (p < end && *p != '"') p += (*p == '\\') ? 2 : 1;
            if (p >= end) return nullptr;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return p + 1;
        }
        ++p;
    }
    return nullptr;
}

[[noreturn]] void notAList(std::string_view what, const char* detail) {
    throw StoreError("The stored text of " + std::string(what) + " is not a list of records (" + detail +
                     "); it was kept and nothing was written");
}

// The text of an id, docNo or name member: a text as its characters, anything else as its JSON.
std::string memberText(std::string_view value) {
    if (!value.empty() && value.front() == '"') {
        const std::string_view inner = value.substr(1, value.size() - 2);
        if (inner.find('\\') == std::string_view::npos) return std::string(inner);
        const auto parsed = json::parse(value);
        return parsed && parsed->is_string() ? parsed->get<std::string>() : std::string(inner);
    }
    return std::string(value);
}

// Calls visit(key, value text) for each top-level member of a canonical row, in order, until it
// answers false.
template <class Visit>
void forEachMember(std::string_view row, Visit visit) {
    if (row.empty()) return;
    const char* p = row.data() + 1;
    const char* end = row.data() + row.size();
    while (p < end && *p == '"') {
        const char* keyEnd = skipValue(p, end);
        if (!keyEnd || keyEnd >= end) break;
        const std::string_view key(p + 1, static_cast<std::size_t>(keyEnd - p - 2));
        const char* valueStart = keyEnd + 1;
        const char* valueEnd = skipValue(valueStart, end);
        if (!valueEnd) break;
        if (!visit(key, std::string_view(valueStart, static_cast<std::size_t>(valueEnd - valueStart)))) return;
        p = valueEnd;
        if (p < end && *p == ',') ++p;
    }
}

// The values of the named top-level members of a canonical row.
template <std::size_t N>
std::array<std::optional<std::string_view>, N> members(std::string_view row, const std::array<std::string_view, N>& names,
                                                       std::size_t stopAt) {
    std::array<std::optional<std::string_view>, N> out;
    forEachMember(row, [&](std::string_view key, std::string_view value) {
        for (std::size_t i = 0; i < N; ++i) {
            if (key == names[i]) {
                out[i] = value;
                if (i < stopAt && value != "null" && value != "\"\"") return false;
            }
        }
        return true;
    });
    return out;
}

}  // namespace

namespace {

// How many first bytes of a row find it among rows that moved: enough to hold a record's id.
constexpr std::size_t kRowStartBytes = 48;

// The row of `like` whose first kRowStartBytes are the text's at p (the first such row), or npos.
// The index is made at the first call.
std::size_t movedRow(const char* p, const char* end, const std::vector<std::string_view>& like,
                     std::vector<std::string_view>& starts, std::optional<BasicKeyIndex<std::string_view>>& byStart) {
    if (static_cast<std::size_t>(end - p) < kRowStartBytes) return KeyIndex::npos;
    if (!byStart) {
        starts.reserve(like.size());
        // A row shorter than its start is left out (an empty start matches nothing either).
        for (std::string_view row : like) starts.push_back(row.size() >= kRowStartBytes ? row.substr(0, kRowStartBytes) : std::string_view());
        byStart.emplace(starts);
    }
    const std::size_t at = byStart->find(std::string_view(p, kRowStartBytes));
    return at != KeyIndex::npos && !starts[at].empty() ? at : KeyIndex::npos;
}

}  // namespace

std::optional<ScannedRows> scanRowsLike(std::string_view text, const std::vector<std::string_view>& like,
                                        std::size_t maxOthers) {
    text = json::withoutBom(text);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && isSpace(*p)) ++p;
    if (p == end || *p != '[') return std::nullopt;
    ++p;
    while (p < end && isSpace(*p)) ++p;
    ScannedRows out;
    if (p < end && *p == ']') {
        ++p;
    } else {
        out.rows.reserve(like.size() + 16);
        Canonical check(end);
        std::size_t others = 0;
        // A JSON object ends at its own closing brace, so bytes equal to a whole row are that row.
        const auto isRow = [&p, end](std::string_view row) {
            return row.size() <= static_cast<std::size_t>(end - p) && std::memcmp(p, row.data(), row.size()) == 0;
        };
        // The known row expected next: rows added or removed before it (another device's new
        // sales come first) move the rest, which are then found by their first bytes.
        std::size_t next = 0;
        std::vector<std::string_view> starts;
        std::optional<BasicKeyIndex<std::string_view>> byStart;
        for (;;) {
            if (p >= end || *p != '{') return std::nullopt;
            const char* rowEnd = nullptr;
            if (next < like.size() && isRow(like[next])) {
                rowEnd = p + like[next++].size();
            } else if (const std::size_t at = movedRow(p, end, like, starts, byStart); at != KeyIndex::npos && isRow(like[at])) {
                rowEnd = p + like[at].size();
                next = at + 1;
            } else {
                if (++others > maxOthers) return std::nullopt;
                check.reset();
                rowEnd = check.object(p, 0);
                if (!rowEnd || !simdjson::validate_utf8(p, static_cast<std::size_t>(rowEnd - p))) return std::nullopt;
            }
            out.rows.emplace_back(p, static_cast<std::size_t>(rowEnd - p));
            p = rowEnd;
            while (p < end && isSpace(*p)) ++p;
            if (p < end && *p == ',') {
                ++p;
                while (p < end && isSpace(*p)) ++p;
                continue;
            }
            if (p < end && *p == ']') {
                ++p;
                break;
            }
            return std::nullopt;
        }
    }
    while (p < end && isSpace(*p)) ++p;
    if (p != end) return std::nullopt;
    return out;
}

bool isCanonicalRow(std::string_view row) {
    if (row.empty() || row.front() != '{') return false;
    if (!simdjson::validate_utf8(row.data(), row.size())) return false;
    Canonical check(row.data() + row.size());
    return check.object(row.data(), 0) == row.data() + row.size();
}

namespace {

// Rows of one part of a list text, from a row's start up to the first row starting at or after
// `stop` (or the end of the list). Only canonical rows: anything else, and any text that is not a
// list, leaves `ok` false and the whole text goes the one-thread way, which repairs or reports it.
struct Part {
    std::vector<std::string_view> rows;
    const char* begin = nullptr;  // where its first row starts
    const char* next = nullptr;   // where the first row past `stop` starts
    bool endsList = false;        // the list's "]" was reached; `next` is just past it
    bool ok = false;
};

Part scanRowsOfPart(const char* p, const char* stop, const char* end);

// The part's rows, its bytes checked for UTF-8 once they are known to be rows (a part that is
// taken starts where the one before it ended, so the taken parts cover the whole list).
Part scanPart(const char* p, const char* stop, const char* end) {
    Part part = scanRowsOfPart(p, stop, end);
    if (part.ok && !simdjson::validate_utf8(part.begin, static_cast<std::size_t>(part.next - part.begin))) part.ok = false;
    return part;
}

Part scanRowsOfPart(const char* p, const char* stop, const char* end) {
    Part part;
    part.begin = p;
    part.rows.reserve(static_cast<std::size_t>(std::max<std::ptrdiff_t>(stop - p, 0)) / 1024 + 16);
    Canonical check(end);
    for (;;) {
        if (p >= end || *p != '{') return part;
        const char* rowEnd = check.object(p, 0);
        if (!rowEnd) return part;
        part.rows.emplace_back(p, static_cast<std::size_t>(rowEnd - p));
        p = rowEnd;
        while (p < end && isSpace(*p)) ++p;
        if (p < end && *p == ']') {
            part.next = p + 1;
            part.endsList = true;
            part.ok = true;
            return part;
        }
        if (p >= end || *p != ',') return part;
        ++p;
        while (p < end && isSpace(*p)) ++p;
        if (p >= stop) {
            part.next = p;
            part.ok = true;
            return part;
        }
    }
}

// Where a row may start at or after `from`: just after the next "},{". Records holding lists of
// objects have the same seam inside them, and a text value may too, so this is only a guess: a
// part started inside a record ends at that record's inner "]" and is started again further on,
// and the parts are chained from the list's first row, so a wrong guess costs time, never a row.
const char* likelyRowStart(const char* from, const char* end) {
    static constexpr std::string_view kSeam = "},{";
    if (from >= end) return nullptr;
    const std::string_view rest(from, static_cast<std::size_t>(end - from));
    const std::size_t at = rest.find(kSeam);
    return at == std::string_view::npos ? nullptr : from + at + 2;
}

// A part of the list starting at the first guessed row start after `from` whose rows run on to
// `stop` (to the end of the list for the last part).
Part guessedPart(const char* from, const char* stop, const char* end, bool last) {
    constexpr int kTries = 64;
    const char* guess = from;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        guess = likelyRowStart(guess, stop);
        if (!guess) break;
        Part part = scanPart(guess, stop, end);
        const char* after = part.next;
        while (part.ok && after < end && isSpace(*after)) ++after;
        if (part.ok && part.endsList == last && (!last || after == end)) return part;
        ++guess;
    }
    return {};
}


ScannedRows scanSequential(std::string_view text, std::string_view what);

}  // namespace

ScannedRows scanRows(std::string_view text, std::string_view what) {
    // Parts of at least 4 MB: below that, starting threads costs more than it saves.
    constexpr std::size_t kPartBytes = std::size_t{4} << 20;
    const std::size_t threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    return scanRowsInParts(text, what, std::min(threads, text.size() / kPartBytes));
}

ScannedRows scanRowsInParts(std::string_view text, std::string_view what, std::size_t parts) {
    // A leading byte-order mark reads as nothing, as it does for every other reader of the books.
    text = json::withoutBom(text);
    if (parts < 2) return scanSequential(text, what);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && isSpace(*p)) ++p;
    if (p == end || *p != '[') return scanSequential(text, what);
    ++p;
    while (p < end && isSpace(*p)) ++p;
    if (p == end || *p != '{') return scanSequential(text, what);

    // The text is cut at even offsets; part k looks for its first row after its cut.
    const auto span = static_cast<std::size_t>(end - p);
    std::vector<const char*> cuts;
    for (std::size_t k = 0; k <= parts; ++k) cuts.push_back(k == parts ? end : p + span * k / parts);
    std::vector<Part> done(parts);
    {
        std::vector<std::future<Part>> running;
        for (std::size_t k = 1; k < parts; ++k)
            running.push_back(std::async(std::launch::async, [&cuts, k, parts, end] {
                return guessedPart(cuts[k], cuts[k + 1], end, k + 1 == parts);
            }));
        done[0] = scanPart(p, cuts[1], end);
        for (std::size_t k = 1; k < parts; ++k) done[k] = running[k - 1].get();
    }

    // Chained from the first row: a part is taken when it starts where the rows before it ended,
    // else its range is scanned again from there on this thread.
    ScannedRows out;
    std::size_t total = 0;
    for (const Part& part : done) total += part.rows.size();
    out.rows.reserve(total + 16);
    const char* at = p;
    for (std::size_t k = 0; k < parts; ++k) {
        const bool last = k + 1 == parts;
        if (k > 0 && at >= cuts[k + 1] && !last) continue;  // the rows before ran past this range
        Part again;
        const Part* part = &done[k];
        if (!part->ok || part->begin != at) {
            again = scanPart(at, cuts[k + 1], end);
            part = &again;
        }
        // Not plain canonical rows (or invalid UTF-8): the one-thread way repairs or reports them.
        if (!part->ok || part->endsList != last) return scanSequential(text, what);
        out.rows.insert(out.rows.end(), part->rows.begin(), part->rows.end());
        at = part->next;
    }
    while (at < end && isSpace(*at)) ++at;
    if (at != end) return scanSequential(text, what);
    return out;
}

namespace {

ScannedRows scanSequential(std::string_view text, std::string_view what) {
    ScannedRows out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && isSpace(*p)) ++p;
    if (p == end) return out;  // no text yet: an empty list
    if (*p != '[') notAList(what, "not an array");
    ++p;
    while (p < end && isSpace(*p)) ++p;
    // Invalid UTF-8 is never canonical: every row then goes through the JSON library, which refuses it.
    const bool utf8 = simdjson::validate_utf8(text.data(), text.size());
    Canonical check(end);
    std::vector<std::pair<std::size_t, std::string>> repaired;
    if (p < end && *p == ']') {
        ++p;
    } else {
        out.rows.reserve(text.size() / 1024 + 16);
        for (;;) {
            while (p < end && isSpace(*p)) ++p;
            if (p >= end) notAList(what, "the text ends inside the list");
            if (*p != '{') notAList(what, "an element is not an object");
            const char* rowEnd = utf8 ? check.object(p, 0) : nullptr;
            if (rowEnd) {
                out.rows.emplace_back(p, static_cast<std::size_t>(rowEnd - p));
            } else {
                check.reset();
                rowEnd = skipValue(p, end);
                if (!rowEnd) notAList(what, "the text ends inside a record");
                const auto parsed = json::parse(std::string_view(p, static_cast<std::size_t>(rowEnd - p)));
                if (!parsed || !parsed->is_object()) notAList(what, "a record is not valid JSON");
                repaired.emplace_back(out.rows.size(), json::dump(*parsed));
                out.rows.emplace_back();
            }
            p = rowEnd;
            while (p < end && isSpace(*p)) ++p;
            if (p < end && *p == ',') {
                ++p;
                continue;
            }
            if (p < end && *p == ']') {
                ++p;
                break;
            }
            notAList(what, "a record is not followed by a comma or the end of the list");
        }
    }
    while (p < end && isSpace(*p)) ++p;
    if (p != end) notAList(what, "text after the list");
    if (!repaired.empty()) {
        auto buffer = std::make_shared<std::string>();
        std::size_t total = 0;
        for (const auto& r : repaired) total += r.second.size();
        buffer->reserve(total);
        std::vector<std::size_t> offsets;
        for (const auto& r : repaired) {
            offsets.push_back(buffer->size());
            *buffer += r.second;
        }
        for (std::size_t i = 0; i < repaired.size(); ++i)
            out.rows[repaired[i].first] = std::string_view(buffer->data() + offsets[i], repaired[i].second.size());
        out.repaired = std::move(buffer);
    }
    return out;
}

}  // namespace

namespace {

// The row's "id" and "docNo" as key texts (empty when absent, null or empty).
std::array<std::string, 2> idAndNumber(std::string_view row) {
    static constexpr std::array<std::string_view, 2> names{"id", "docNo"};
    const auto found = members(row, names, 1);
    std::array<std::string, 2> out;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (found[i] && *found[i] != "null") out[i] = memberText(*found[i]);
    return out;
}

}  // namespace

std::string bareRowKey(std::string_view row) {
    const auto [id, number] = idAndNumber(row);
    if (!id.empty()) return "id:" + id;
    // Without an id, the key the row's bookkeeping carries: a record keeps it whatever number it
    // is given, and two records given one number apart stay two.
    if (auto sync = rowSync(row); sync && !sync->k.empty()) return "k:" + sync->k;
    if (!number.empty()) return "doc:" + number;
    return "c:" + std::string(row);
}

std::string recordKey(std::string_view row) {
    const auto [id, number] = idAndNumber(row);
    if (!id.empty()) return "id:" + id;
    if (!number.empty()) return "doc:" + number;
    return "c:" + std::string(row);
}

std::optional<std::string_view> memberValue(std::string_view row, std::string_view name) {
    std::optional<std::string_view> out;
    forEachMember(row, [&](std::string_view key, std::string_view value) {
        if (key != name) return true;
        out = value;
        return false;
    });
    return out;
}

std::size_t valueEnd(std::string_view text, std::size_t from) {
    if (from >= text.size()) return std::string_view::npos;
    const char* end = skipValue(text.data() + from, text.data() + text.size());
    return end ? static_cast<std::size_t>(end - text.data()) : std::string_view::npos;
}

std::vector<std::string> rowKeys(const std::vector<std::string_view>& rows) {
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const std::string_view row : rows) keys.push_back(bareRowKey(row));
    return numberedKeys(std::move(keys));
}

std::vector<std::string> numberedKeys(std::vector<std::string> keys) {
    // Repeats are rare: number them only when the index finds one.
    const KeyIndex first(keys);
    bool repeats = false;
    for (std::size_t i = 0; i < keys.size() && !repeats; ++i) repeats = first.find(keys[i]) != i;
    if (!repeats) return keys;
    std::vector<int> ordinal(keys.size(), 1);
    {
        std::unordered_map<std::string_view, int> seen;
        seen.reserve(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) ordinal[i] = ++seen[keys[i]];
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (ordinal[i] > 1) keys[i] += "#" + std::to_string(ordinal[i]);
    return keys;
}

nlohmann::ordered_json projectedRow(std::string_view row, const std::vector<std::string>& names) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (row.empty() || row.front() != '{') return out;
    forEachMember(row, [&](std::string_view key, std::string_view value) {
        if (std::find(names.begin(), names.end(), key) != names.end())
            out[std::string(key)] = nlohmann::ordered_json::parse(value.begin(), value.end());
        return true;
    });
    stripBookkeeping(out);  // as readers get rows
    return out;
}

std::string joinRows(const std::vector<std::string_view>& rows) {
    std::size_t total = 2 + (rows.empty() ? 0 : rows.size() - 1);
    for (const std::string_view row : rows) total += row.size();
    std::string out;
    out.reserve(total);
    out += '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ',';
        out.append(rows[i]);
    }
    out += ']';
    return out;
}

std::string joinRows(const RowChunks& rows) {
    std::size_t total = 2 + (rows.empty() ? 0 : rows.size() - 1);
    for (std::size_t c = 0; c < rows.chunkCount(); ++c)
        for (const std::string_view row : rows.chunk(c)) total += row.size();
    std::string out;
    out.reserve(total);
    out += '[';
    bool first = true;
    for (std::size_t c = 0; c < rows.chunkCount(); ++c) {
        for (const std::string_view row : rows.chunk(c)) {
            if (!first) out += ',';
            first = false;
            out.append(row);
        }
    }
    out += ']';
    return out;
}

}  // namespace store
