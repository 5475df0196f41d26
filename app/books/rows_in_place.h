#pragma once
// Which rows of a list the writes noted in the row log changed where they stood, for a holder of
// something made per row (a screen's search keys over 20,000 products) that would otherwise make it
// again for every row after each write: a sale changes three products' "sold" and nothing else.

#include "books/books.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace kavlo::books {

// The rows (ascending, each once) that the writes changed, when every write kept the list at `rows`
// rows and every row it did not write where it stood; nothing when one of them was noted whole
// (the list is to be read again), or added, removed or moved a row.
std::optional<std::vector<std::size_t>> rowsChangedInPlace(const Books::RowsWritten& written, std::size_t rows);

}  // namespace kavlo::books
