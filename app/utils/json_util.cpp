#include "utils/json_util.h"
#include "utils/json_compact.h"

#include "utils/json_read.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace json {

namespace {

enum class Converted { ok, differs, tooDeep };

// A simdjson value as the record type, exactly as nlohmann's parser would have read it: a
// non-negative integer is unsigned, a negative one signed, anything with a point or an exponent
// a double. `differs` for what nlohmann would read differently (a repeated member), so the caller
// falls back to it; `tooDeep` past kMaxNesting lists and objects inside one another (`depth` is
// how many hold this value), as nestedDeeperThan counts them.
Converted convert(simdjson::dom::element in, Json& out, std::size_t depth = 0) {
    switch (in.type()) {
    case simdjson::dom::element_type::OBJECT: {
        if (depth + 1 > kMaxNesting) return Converted::tooDeep;
        out = Json::object();
        // Sized first: growing copies every member read so far (the key is const, so not moved).
        out.get_ref<Json::object_t&>().reserve(simdjson::dom::object(in).size());
        for (const auto field : simdjson::dom::object(in)) {
            const std::string key(field.key);
            if (out.contains(key)) return Converted::differs;
            if (const Converted c = convert(field.value, out[key], depth + 1); c != Converted::ok) return c;
        }
        return Converted::ok;
    }
    case simdjson::dom::element_type::ARRAY: {
        if (depth + 1 > kMaxNesting) return Converted::tooDeep;
        out = Json::array();
        for (const auto item : simdjson::dom::array(in)) {
            out.push_back(Json());
            if (const Converted c = convert(item, out.back(), depth + 1); c != Converted::ok) return c;
        }
        return Converted::ok;
    }
    case simdjson::dom::element_type::STRING:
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

void appendEscaped(std::string_view text, QByteArray& out) {
    std::size_t size = 2;
    for (const char c : text) {
        const char e = kEscapes[static_cast<unsigned char>(c)];
        size += e == kSelf ? 1 : e == kUnicode ? 6 : 2;
    }
    const qsizetype at = out.size();
    out.resize(at + static_cast<qsizetype>(size));
    char* p = out.data() + at;
    *p++ = '"';
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        const char e = kEscapes[static_cast<unsigned char>(c)];
        if (e == kSelf) {
            *p++ = c;
        } else if (e == kUnicode) {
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
    }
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

}  // namespace json
