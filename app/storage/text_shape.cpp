#include "storage/text_shape.h"

#include "utils/json_limits.h"

#include <simdjson.h>

#include <cmath>

namespace text_shape {
namespace {

std::string_view trimmedStart(std::string_view text) {
    text = json::withoutBom(text);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    return text.substr(i);
}

// The kind of a text that parses whole (within the nesting limit), or nothing.
std::optional<Shape> parsedShape(std::string_view text) {
    if (json::nestedDeeperThan(text)) return std::nullopt;
    const std::string_view body = json::withoutBom(text);
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(simdjson::padded_string(body)).get(root) != simdjson::SUCCESS) return std::nullopt;
    switch (root.type()) {
    case simdjson::dom::element_type::ARRAY: return Shape::list;
    case simdjson::dom::element_type::OBJECT: return Shape::map;
    case simdjson::dom::element_type::DOUBLE: {
        const double value = root.get_double().value_unsafe();
        if (!std::isfinite(value)) return std::nullopt;
        return Shape::number;
    }
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    default: return Shape::value;
    }
}

}  // namespace

Shape looksLike(std::string_view text) {
    const std::string_view t = trimmedStart(text);
    if (t.empty()) return Shape::text;
    switch (t.front()) {
    case '[': return Shape::list;
    case '{': return Shape::map;
    case '"': return Shape::value;
    case '-': return Shape::number;
    default: break;
    }
    if (t.front() >= '0' && t.front() <= '9') return Shape::number;
    if (t.starts_with("true") || t.starts_with("false") || t.starts_with("null")) return Shape::value;
    return Shape::text;
}

bool fits(std::string_view pulled, std::optional<std::string_view> local) {
    const Shape want = local ? looksLike(*local) : Shape::text;
    const Shape seems = looksLike(pulled);
    if (want == Shape::text && seems != Shape::list && seems != Shape::map) return true;
    const std::optional<Shape> got = parsedShape(pulled);
    if (!got) return false;
    return want == Shape::text || *got == want;
}

}  // namespace text_shape
