#pragma once
// How the layouts read a record: a missing (or null) field takes its default, a field of another
// type than the layout reads (a number stored as text, say) fails the build with
// DocumentError::badField naming it, so a wrong document is never printed.

#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace kavlo::documents::fields {

// A text, trimmed or not; `fallback` when missing.
QString text(const Json& record, std::string_view key, const QString& fallback = {});
// A finite number; none when missing.
std::optional<double> number(const Json& record, std::string_view key);
double number(const Json& record, std::string_view key, double fallback);
// The objects of a list field (empty when missing); an element that is not an object fails with
// badLine.
std::vector<Json> objects(const Json& record, std::string_view key);

// A text of a text map, trimmed.
QString trimmed(const TextMap& map, const char* key);

}  // namespace kavlo::documents::fields
