#pragma once
// What kind of text a storage key holds, so a text pulled from the server can be checked against
// the key before it replaces anything: a list where a list of records belongs, a map where a map of
// texts belongs, a number where a number belongs. A text that does not fit is kept aside (the
// table of unreadable texts) and the local text stays.

#include <optional>
#include <string_view>
#include <vector>

namespace store {
struct ScannedRows;
}

namespace text_shape {

enum class Shape {
    list,    // a JSON array
    map,     // a JSON object
    number,  // a JSON number
    value,   // another JSON value: a string, true, false, null
    text,    // anything else: a plain text (an image as base64, a name)
};

// The kind a stored text has, read from its first character only (the local text is taken as it
// is; it was checked when it came in).
Shape looksLike(std::string_view text);

// True when `pulled` may replace a key whose local text is `local` (none: the key holds nothing):
// where the local text is JSON, the pulled one must parse whole, within the nesting limit, as the
// same kind (a finite number for a number); a pulled text that opens a list or an object must parse
// whole in any case. A list never mixes records with other items, and where the local list holds
// records the pulled one holds nothing else. Reads the whole text: big texts are checked off the UI
// thread.
bool fits(std::string_view pulled, std::optional<std::string_view> local);
// The same, a list of records split as the store splits it, so the split is made once: `like`, when
// given, are rows the text likely holds in order (the stored rows: equal rows are taken by their
// bytes), and `rows`, when given, receives the text's rows when it fits and the store's scanner read
// it as a list of records (views into `pulled`, exactly what store::scanRows gives for it), and is
// left empty otherwise. Same answer as fits() above.
bool fits(std::string_view pulled, std::optional<std::string_view> local, const std::vector<std::string_view>* like,
          std::optional<store::ScannedRows>* rows);

}  // namespace text_shape
