#pragma once
// The rows of a list image, kept in shared immutable chunks of row views. A new image built from
// an old one (a save, a journal entry) shares every chunk it does not change and copies only the
// chunk index and the chunks around its changes, so saving one row into 100,000 copies a few
// thousand views, not all of them.
//
// Chunks hold between kSmallRows and kMaxRows views, except the last one, which may hold fewer: a
// small last chunk is shared as it is while it stays last, and copied together with whatever
// comes after it otherwise, so rows appended one save at a time do not leave a trail of tiny
// chunks behind.

#include <cstddef>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace store {

class RowChunks {
public:
    using Chunk = std::vector<std::string_view>;
    static constexpr std::size_t kChunkRows = 2048;  // what a list cut from scratch gets
    static constexpr std::size_t kSmallRows = kChunkRows / 2;
    static constexpr std::size_t kMaxRows = kChunkRows * 2;

    RowChunks() = default;
    explicit RowChunks(const std::vector<std::string_view>& rows);

    std::size_t size() const { return ends_.empty() ? 0 : ends_.back(); }
    bool empty() const { return size() == 0; }
    // Row i (i < size()).
    std::string_view operator[](std::size_t i) const;
    // Every row in one vector, for the walks that want them so (merges, key making).
    std::vector<std::string_view> flat() const;
    std::size_t chunkCount() const { return chunks_.size(); }
    const Chunk& chunk(std::size_t c) const { return *chunks_[c]; }
    // True when chunk c of both is the same shared chunk.
    bool sharesChunk(std::size_t c, const RowChunks& other, std::size_t d) const {
        return chunks_[c] == other.chunks_[d];
    }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = const std::string_view&;

        const_iterator() = default;
        const_iterator(const RowChunks* rows, std::size_t chunk) : rows_(rows), chunk_(chunk) {}
        reference operator*() const { return (*rows_->chunks_[chunk_])[offset_]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            if (++offset_ == rows_->chunks_[chunk_]->size()) {
                ++chunk_;
                offset_ = 0;
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& o) const { return chunk_ == o.chunk_ && offset_ == o.offset_; }

    private:
        const RowChunks* rows_ = nullptr;
        std::size_t chunk_ = 0;
        std::size_t offset_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, chunks_.size()}; }

    // Builds the rows of a new image out of runs of an old one's rows and single new rows.
    class Builder {
    public:
        // Rows [start, start + count) of `from`: whole chunks are shared, the rest copied.
        void keep(const RowChunks& from, std::size_t start, std::size_t count);
        void add(std::string_view row);
        RowChunks finish();

    private:
        friend class RowChunks;
        void addChunk(const std::shared_ptr<const Chunk>& chunk);
        void takeBackIfSmall();
        void flush();

        std::vector<std::shared_ptr<const Chunk>> chunks_;
        Chunk pending_;
    };

private:
    std::vector<std::shared_ptr<const Chunk>> chunks_;  // none of them empty
    std::vector<std::size_t> ends_;                       // rows up to and including chunk c
};

}  // namespace store
