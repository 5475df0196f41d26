#pragma once
// Writing a value as request bodies carry it.

#include "utils/json_util.h"

#include <QByteArray>

#include <cstddef>
#include <functional>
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
// A text value given as consecutive parts that together are its bytes (a list's rows and the commas
// between them), written as appendCompactText writes the parts joined, without joining them:
// `parts(take)` calls take with each part in order, every time it is called. Parts made of whole
// UTF-8 sequences are checked one by one; any other text goes the record type's way, joined.
using TextParts = std::function<void(const std::function<void(std::string_view)>&)>;
void appendCompactText(std::size_t size, const TextParts& parts, QByteArray& out);

}  // namespace json
