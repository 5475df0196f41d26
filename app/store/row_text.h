#pragma once
// Rows of a stored list kept as their JSON texts.
//
// A stored list is a JSON array of objects. The engine keeps each row as the exact text
// json::dump writes for it (its canonical text), so a row that did not change is never parsed or
// encoded again, two rows are equal exactly when their texts are, and the whole text of a list is
// its rows' texts joined with commas inside brackets.
//
// scanRows splits a text into rows in one pass and checks on the way that each row already is
// canonical (no spaces, escapes and numbers as json::dump writes them, no repeated member); a row
// that is not (a text written by another program) is parsed and encoded once, here.

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

struct ScannedRows {
    std::vector<std::string_view> rows;  // views into the scanned text or into `repaired`
    std::shared_ptr<const std::string> repaired;  // canonical texts of rows that were not
};

// The rows of a list text. An empty text is an empty list. Throws StoreError naming `what` when
// the text is not a JSON array whose elements are all objects.
ScannedRows scanRows(std::string_view text, std::string_view what);
// The same, the text split into about `parts` parts checked on as many threads (scanRows picks the
// number by the text's size). Any part that is not plain canonical rows, or parts that do not
// meet, send the whole text the one-thread way, so the result and its errors are always the same.
ScannedRows scanRowsInParts(std::string_view text, std::string_view what, std::size_t parts);

// The rows of a list text expected to hold mostly `like`'s rows in the same order (a pulled text
// against the stored rows, which are canonical): a row whose bytes are the next of like's rows, or
// like's row that starts with the same bytes (rows added or removed before it moved the rest), is
// taken as it is, any other row is checked. Nothing when the text is not that close (more than
// `maxOthers` other rows, a row that is not canonical, anything that is not a list): scanRows
// then splits it, repairs or reports it. The same rows as scanRows whenever it gives some.
std::optional<ScannedRows> scanRowsLike(std::string_view text, const std::vector<std::string_view>& like,
                                        std::size_t maxOthers);

// True when the text is one object exactly as json::dump writes it.
bool isCanonicalRow(std::string_view row);

// The row key the three-way merge matches rows by: "id:<id>", else the key the row's bookkeeping
// carries, "k:<key>" (store/row_sync.h), else "doc:<docNo>", else "c:<row text>" (the same rule as
// BlobMerge::rowKeys before the "#2" of repeats).
std::string bareRowKey(std::string_view row);
// What the row names itself by, whatever bookkeeping it carries: "id:<id>", else "doc:<docNo>",
// else "c:<row text>".
std::string recordKey(std::string_view row);
// Row keys of a list in order, repeats numbered "#2", "#3" ...
std::vector<std::string> rowKeys(const std::vector<std::string_view>& rows);
// The same of keys made by the caller (bare keys in order).
std::vector<std::string> numberedKeys(std::vector<std::string> keys);


// The row (canonical, as the engine keeps it) as an object holding only the named members, each
// parsed, in the row's order: for checks that read a few members of big rows.
nlohmann::ordered_json projectedRow(std::string_view row, const std::vector<std::string>& names);

// The text of the row's top-level member `name` (canonical row), or nothing.
std::optional<std::string_view> memberValue(std::string_view row, std::string_view name);
// The end (one past) of the JSON value that starts at `from` in `text`, without checking it; npos
// when the text ends first.
std::size_t valueEnd(std::string_view text, std::size_t from);

// "[" row "," row ... "]".
std::string joinRows(const std::vector<std::string_view>& rows);
// The same of an image's rows.
class RowChunks;
std::string joinRows(const RowChunks& rows);

}  // namespace store
