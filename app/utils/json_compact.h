#pragma once
// Writing a value as request bodies carry it.

#include "utils/json_util.h"

#include <QByteArray>

#include <string_view>

namespace json {

// The compact text exactly as value.dump() writes it (invalid UTF-8 refused with the record type's
// error), appended to `out`. A big text (a whole list in a push) is escaped by a plain pass over
// its bytes, checked as UTF-8 in one go: the record type's writer decodes every character, which
// takes seconds for a busy shop's sales.
void appendCompact(const Json& value, QByteArray& out);
// A text value the same way, straight from its bytes (a body that carries a whole list need not
// copy the list into a record first).
void appendCompactText(std::string_view text, QByteArray& out);

}  // namespace json
