#include "storage/text_shape.h"

#include "store/row_text.h"
#include "store/store_error.h"
#include "utils/json_limits.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <future>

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
// refuses the text (a list of other values, or no list): the full parse then decides. With `like`
// (rows the text likely holds) the rows equal to them are taken by their bytes; any other text
// goes the scanner's way. The split goes to `rowsOut` when asked for.
std::optional<Parsed> scannedRecords(std::string_view text, const std::vector<std::string_view>* like,
                                     store::ScannedRows* rowsOut) {
    if (like) {
        // As many other rows as the store's merge lets its own split of the text take.
        const std::size_t maxOthers = std::max<std::size_t>(1000, like->size() / 20);
        if (auto split = store::scanRowsLike(text, *like, maxOthers)) {
            const bool some = !split->rows.empty();
            if (rowsOut) *rowsOut = std::move(*split);
            return Parsed{Shape::list, some, false};
        }
    }
    if (!simdjson::validate_utf8(text.data(), text.size())) return std::nullopt;
    try {
        store::ScannedRows rows = store::scanRows(text, "a pulled list");
        const bool some = !rows.rows.empty();
        if (rowsOut) *rowsOut = std::move(rows);
        return Parsed{Shape::list, some, false};
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

// Whether a list text split into `rows` opens more than the nesting limit: the list's own level and
// the deepest of its rows, each row (a whole object) read on its own, on several threads. The same
// answer as json::nestedDeeperThan over the text: between two rows the text is outside any string
// at the list's level.
bool rowsNestedDeeper(const std::vector<std::string_view>& rows) {
    constexpr std::size_t kRowsPerPart = 8192;
    const std::size_t parts = std::clamp<std::size_t>(rows.size() / kRowsPerPart, 1, 8);
    const auto deeper = [&rows, parts](std::size_t k) {
        for (std::size_t i = rows.size() * k / parts; i < rows.size() * (k + 1) / parts; ++i)
            if (json::nestedDeeperThan(rows[i], json::kMaxNesting - 1)) return true;
        return false;
    };
    std::vector<std::future<bool>> running;
    for (std::size_t k = 1; k < parts; ++k) running.push_back(std::async(std::launch::async, deeper, k));
    bool found = deeper(0);
    for (auto& part : running) found = part.get() || found;
    return found;
}

std::optional<Parsed> parsed(std::string_view text, const std::vector<std::string_view>* like,
                             std::optional<store::ScannedRows>* rowsOut) {
    if (looksLike(text) == Shape::list) {
        // A list of records is split first: its nesting is then read row by row, in parallel.
        store::ScannedRows rows;
        if (auto records = scannedRecords(text, like, &rows)) {
            if (rowsNestedDeeper(rows.rows)) return std::nullopt;
            if (rowsOut) *rowsOut = std::move(rows);
            return records;
        }
    }
    if (json::nestedDeeperThan(text)) return std::nullopt;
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
    // A whole number is a number as much as 12.0 is: a counter or a mark written without a
    // fraction ("1") must fit a key that holds one.
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64: return Parsed{Shape::number};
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

bool fits(std::string_view pulled, std::optional<std::string_view> local) { return fits(pulled, local, nullptr, nullptr); }

bool fits(std::string_view pulled, std::optional<std::string_view> local, const std::vector<std::string_view>* like,
          std::optional<store::ScannedRows>* rows) {
    const Shape want = local ? looksLike(*local) : Shape::text;
    const Shape seems = looksLike(pulled);
    if (want == Shape::text && seems != Shape::list && seems != Shape::map) return true;
    std::optional<store::ScannedRows> split;  // set when the text was split as a list of records
    const std::optional<Parsed> got = parsed(pulled, like, &split);
    if (!got) return false;
    if (got->shape == Shape::list) {
        // Records and bare values side by side are no list any reader keeps; and where the books
        // hold records, a list of anything else would replace them with nothing readable.
        if (got->someRecords && got->someOthers) return false;
        if (local && holdsRecords(*local) && got->someOthers) return false;
    }
    const bool fit = want == Shape::text || got->shape == want;
    if (fit && rows && split) *rows = std::move(split);
    return fit;
}

}  // namespace text_shape
