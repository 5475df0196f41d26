#pragma once
// How the stock services read the fields of records another device may have written: a field of
// the wrong kind (a number stored as text, null, a list where a number belongs) reads as missing,
// and a number is never turned into something JSON cannot hold or an integer that overflows.

#include "utils/json_util.h"

#include <QString>

#include <optional>

namespace kavlo::stock::field {

// A number (integer or double) cut towards zero to a whole number, clamped to the 64-bit range;
// nothing when the field is missing or not a number.
std::optional<qint64> truncated(const Json& record, std::string_view key);
// A number as a double; nothing when missing or not a number.
std::optional<double> decimal(const Json& record, std::string_view key);
// A text field as it is; nothing when missing or not a text.
std::optional<QString> text(const Json& record, std::string_view key);
// A value in its text form: a text as its characters, a number or a boolean as JSON writes it;
// empty for null, a missing value, a list or an object.
QString textForm(const Json* value);
inline QString textForm(const Json& record, std::string_view key) { return textForm(json::field(record, key)); }

// The name key of catalogues and shelves: trimmed, lower case, every run of white space one blank.
QString nameKey(const QString& name);

}  // namespace kavlo::stock::field
