#pragma once
// The two shapes a stored text decodes into, as the store reads them: the rows of a list of
// records and a map of texts. Pure functions over the text, so they can be checked on their own.

#include "utils/json_util.h"

#include <optional>
#include <string_view>
#include <vector>

namespace blob_decode {

// The rows of a stored list: a JSON array whose elements are all objects; nothing otherwise.
std::optional<std::vector<Json>> rows(std::string_view text);

// A stored map as texts: a JSON object whose values that are not texts become their JSON text;
// nothing when the text is not an object.
std::optional<Json> textMap(std::string_view text);

}  // namespace blob_decode
