#include "books/rows_in_place.h"

#include <algorithm>

namespace kavlo::books {

std::optional<std::vector<std::size_t>> rowsChangedInPlace(const Books::RowsWritten& written, std::size_t rows) {
    if (written.whole) return std::nullopt;
    std::vector<std::size_t> out;
    for (const auto& change : written.changes) {
        if (!change || change->fromRows != rows || change->toRows != rows) return std::nullopt;
        // The rows taken out and put in are both in ascending order: the same places on both sides,
        // and the kept rows in their order, leave every kept row where it was.
        if (change->gone.size() != change->put.size() || !change->keepsOrder()) return std::nullopt;
        for (std::size_t k = 0; k < change->put.size(); ++k) {
            if (change->gone[k].index != change->put[k].index || change->put[k].index >= rows) return std::nullopt;
            out.push_back(change->put[k].index);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace kavlo::books
