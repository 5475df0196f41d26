/*
 * Parses stored text into rows or a map of texts; an empty array or object gives an empty value,
 * distinct from nullopt.
 */
#include "storage/blob_decode.h"

namespace blob_decode {

std::optional<std::vector<Json>> rows(std::string_view text) {
    auto value = json::parse(text);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<Json> out;
    out.reserve(value->size());
    for (Json& e : *value) {
        // One wrong element rejects the whole list, so [{"a":1}, 2] never passes as a one-row
        // list.
        if (!e.is_object()) return std::nullopt;
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<Json> textMap(std::string_view text) {
    auto value = json::parse(text);
    if (!value || !value->is_object()) return std::nullopt;
    Json out = Json::object();
    // For example {"a":"x","b":5,"c":null} becomes "x", "5" and "null".
    for (auto it = value->begin(); it != value->end(); ++it)
        out[it.key()] = it->is_string() ? it->get<std::string>() : json::dump(*it);
    return out;
}

}  // namespace blob_decode
