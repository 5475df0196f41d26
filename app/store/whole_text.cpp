/*
 * Builds a text from either source and fixes its byte size at construction, so size() never has to
 * join rows.
 */
#include "store/whole_text.h"

#include "store/memory_release.h"
#include "store/row_text.h"

namespace store {

WholeText::WholeText(std::shared_ptr<const std::string> text) : text_(std::move(text)), size_(text_ ? text_->size() : 0) {}

WholeText::WholeText(std::string text) : WholeText(sharedText(std::move(text))) {}

WholeText WholeText::ofRows(ImagePtr image) {
    WholeText out;
    if (!image) return out;
    // Two brackets plus a comma between neighbours: three 10-byte rows give 2 + 2 + 30 = 34, an
    // empty list 2.
    std::size_t size = 2 + (image->rows.empty() ? 0 : image->rows.size() - 1);
    for (std::size_t c = 0; c < image->rows.chunkCount(); ++c)
        for (const std::string_view row : image->rows.chunk(c)) size += row.size();
    out.rows_ = std::move(image);
    out.size_ = size;
    return out;
}

std::shared_ptr<const std::string> WholeText::joined() const {
    if (text_) return text_;
    if (!rows_) return nullptr;
    return sharedText(joinRows(rows_->rows));
}

}  // namespace store
