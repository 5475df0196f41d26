#include "storage/text_shape.h"

#include "store/row_text.h"
#include "store/store_error.h"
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

// What a text that parses whole (within the nesting limit) is: its kind and, for a list, what its
// items are.
struct Parsed {
    Shape shape;
    bool someRecords = false;  // a list holding at least one object
    bool someOthers = false;   // a list holding at least one item that is not an object
};

// A list of records read by the store's row scanner, as the store itself will read it: views into
// the text, checked on several threads. A whole-document parse of a big shop's 150 MB list
// allocates and touches several times its size, seconds of page faults. Nothing when the scanner
// refuses the text (a list of other values, or no list): the full parse then decides.
std::optional<Parsed> scannedRecords(std::string_view text) {
    if (!simdjson::validate_utf8(text.data(), text.size())) return std::nullopt;
    try {
        const store::ScannedRows rows = store::scanRows(text, "a pulled list");
        return Parsed{Shape::list, !rows.rows.empty(), false};
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

std::optional<Parsed> parsed(std::string_view text) {
    if (json::nestedDeeperThan(text)) return std::nullopt;
    if (looksLike(text) == Shape::list) {
        if (auto records = scannedRecords(text)) return records;
    }
    const std::string_view body = json::withoutBom(text);
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(simdjson::padded_string(body)).get(root) != simdjson::SUCCESS) return std::nullopt;
    switch (root.type()) {
    case simdjson::dom::element_type::ARRAY: {
        Parsed out{Shape::list};
        for (simdjson::dom::element item : root.get_array().value_unsafe()) {
            if (item.type() == simdjson::dom::element_type::OBJECT) out.someRecords = true;
            else out.someOthers = true;
        }
        return out;
    }
    case simdjson::dom::element_type::OBJECT: return Parsed{Shape::map};
    case simdjson::dom::element_type::DOUBLE: {
        const double value = root.get_double().value_unsafe();
        if (!std::isfinite(value)) return std::nullopt;
        return Parsed{Shape::number};
    }
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    default: return Parsed{Shape::value};
    }
}

// A stored list whose first item is a record (`local` is its first bytes at least).
bool holdsRecords(std::string_view local) {
    std::string_view t = trimmedStart(local);
    if (t.empty() || t.front() != '[') return false;
    return trimmedStart(t.substr(1)).starts_with('{');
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
    const std::optional<Parsed> got = parsed(pulled);
    if (!got) return false;
    if (got->shape == Shape::list) {
        // Records and bare values side by side are no list any reader keeps; and where the books
        // hold records, a list of anything else would replace them with nothing readable.
        if (got->someRecords && got->someOthers) return false;
        if (local && holdsRecords(*local) && got->someOthers) return false;
    }
    return want == Shape::text || got->shape == want;
}

}  // namespace text_shape
