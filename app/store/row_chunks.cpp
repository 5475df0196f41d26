/*
 * Cuts a list of row views into chunks held by shared pointers, and builds new lists that reuse
 * the chunks of old ones. A Builder is fed runs of old rows and single new rows in list order. Its
 * pending rows come after its finished chunks, so every step that moves rows between the two must
 * keep that order. finish() adds up the running totals that indexing searches.
 */
#include "store/row_chunks.h"

#include <algorithm>

namespace store {

RowChunks::RowChunks(const std::vector<std::string_view>& rows) {
    Builder b;
    for (std::size_t from = 0; from < rows.size(); from += kChunkRows) {
        const std::size_t to = std::min(rows.size(), from + kChunkRows);
        b.chunks_.push_back(std::make_shared<const Chunk>(rows.begin() + static_cast<std::ptrdiff_t>(from),
                                                          rows.begin() + static_cast<std::ptrdiff_t>(to)));
    }
    *this = b.finish();
}

std::string_view RowChunks::operator[](std::size_t i) const {
    // The row's chunk is the first whose running total exceeds i: with totals 2048 and 4096, row
    // 2048 is row 0 of chunk 1.
    const auto c = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), i) - ends_.begin());
    return (*chunks_[c])[i - (c == 0 ? 0 : ends_[c - 1])];
}

std::vector<std::string_view> RowChunks::flat() const {
    std::vector<std::string_view> out;
    out.reserve(size());
    for (const auto& chunk : chunks_) out.insert(out.end(), chunk->begin(), chunk->end());
    return out;
}

void RowChunks::Builder::keep(const RowChunks& from, std::size_t start, std::size_t count) {
    if (count == 0) return;
    auto c = static_cast<std::size_t>(std::upper_bound(from.ends_.begin(), from.ends_.end(), start) - from.ends_.begin());
    while (count > 0 && c < from.chunks_.size()) {
        const Chunk& chunk = *from.chunks_[c];
        const std::size_t chunkStart = c == 0 ? 0 : from.ends_[c - 1];
        // Only the first chunk visited can have an offset above 0; later ones are entered at their
        // first row.
        const std::size_t offset = start - chunkStart;
        const std::size_t n = std::min(count, chunk.size() - offset);
        if (offset == 0 && n == chunk.size()) {
            addChunk(from.chunks_[c]);
        } else {
            for (std::size_t k = offset; k < offset + n; ++k) add(chunk[k]);
        }
        start += n;
        count -= n;
        ++c;
    }
}

void RowChunks::Builder::add(std::string_view row) {
    pending_.push_back(row);
    if (pending_.size() >= kMaxRows) flush();
}

void RowChunks::Builder::takeBackIfSmall() {
    if (chunks_.empty() || chunks_.back()->size() >= kSmallRows) return;
    // These rows go in front because they precede the pending ones in the list.
    pending_.insert(pending_.begin(), chunks_.back()->begin(), chunks_.back()->end());
    chunks_.pop_back();
}

void RowChunks::Builder::addChunk(const std::shared_ptr<const Chunk>& chunk) {
    // A small chunk is shared only while it is the last one: whatever comes after it joins it.
    takeBackIfSmall();
    if (pending_.empty()) {
        chunks_.push_back(chunk);
        return;
    }
    if (chunk->size() >= kSmallRows && pending_.size() >= kSmallRows) {
        flush();
        chunks_.push_back(chunk);
        return;
    }
    // A small chunk, or a few rows waiting before a big one: copied together into one chunk.
    pending_.insert(pending_.end(), chunk->begin(), chunk->end());
    // Going out at 2048 rather than kMaxRows bounds what the next small chunk can add to.
    if (pending_.size() >= kChunkRows) flush();
}

void RowChunks::Builder::flush() {
    if (pending_.empty()) return;
    // A last chunk of 300 rows and one pending row become one chunk of 301.
    takeBackIfSmall();
    // Fewer than kMaxRows + kChunkRows rows wait here: more than kMaxRows go out as two halves.
    const std::size_t parts = pending_.size() > kMaxRows ? 2 : 1;
    // Rounded up, so 4097 rows give 2049 and 2048; rounding down would leave a third chunk of one
    // row.
    const std::size_t step = (pending_.size() + parts - 1) / parts;
    for (std::size_t from = 0; from < pending_.size(); from += step) {
        const std::size_t to = std::min(pending_.size(), from + step);
        chunks_.push_back(std::make_shared<const Chunk>(pending_.begin() + static_cast<std::ptrdiff_t>(from),
                                                        pending_.begin() + static_cast<std::ptrdiff_t>(to)));
    }
    pending_.clear();
}

RowChunks RowChunks::Builder::finish() {
    flush();
    RowChunks out;
    out.chunks_ = std::move(chunks_);
    out.ends_.reserve(out.chunks_.size());
    std::size_t total = 0;
    for (const auto& chunk : out.chunks_) {
        total += chunk->size();
        out.ends_.push_back(total);
    }
    chunks_.clear();
    return out;
}

}  // namespace store
