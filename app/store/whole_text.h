#pragma once
// A key's whole text as the engine holds it, handed on without being made into one string: either
// one shared string, or the rows of a list image, whose text is "[" and the rows joined by "," and
// "]" (exactly what joinRows writes). A busy shop's sales list is 150 MB; joining it for each push
// made a fresh 150 MB string, whose pages cost as much again as the copy, only to be escaped into
// the request and kept as the merge base. Whoever reads it walks its parts in order.
//
// Immutable and cheap to copy; the string or the image is shared (a list image shares its buffers
// with the engine's cache).

#include "store/stored_list.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace store {

class WholeText {
public:
    WholeText() = default;
    explicit WholeText(std::shared_ptr<const std::string> text);
    explicit WholeText(std::string text);
    // The text of a list image's rows.
    static WholeText ofRows(ImagePtr image);

    // Whether it holds a text at all (a text may be "": it holds one then).
    explicit operator bool() const { return text_ || rows_; }
    std::size_t size() const { return size_; }
    // Whether it is a list's rows (its text then opens with "[").
    bool isRows() const { return rows_ != nullptr; }
    // The string it holds, or null (a list's rows, or nothing).
    const std::string* string() const { return text_.get(); }

    // Calls part(std::string_view) with consecutive parts of the text, in order; together they are
    // the text. A list's rows are each one part, so a part never ends inside a UTF-8 sequence of
    // a list's text (a row is whole UTF-8); a string is one part.
    template <typename Part>
    void forEachPart(Part&& part) const {
        if (text_) {
            part(std::string_view(*text_));
            return;
        }
        if (!rows_) return;
        part(std::string_view("[", 1));
        bool first = true;
        for (std::size_t c = 0; c < rows_->rows.chunkCount(); ++c) {
            for (const std::string_view row : rows_->rows.chunk(c)) {
                if (!first) part(std::string_view(",", 1));
                first = false;
                part(row);
            }
        }
        part(std::string_view("]", 1));
    }

    // The text as one shared string: the string itself, or the rows joined (a new string each call).
    std::shared_ptr<const std::string> joined() const;

private:
    std::shared_ptr<const std::string> text_;
    ImagePtr rows_;
    std::size_t size_ = 0;
};

}  // namespace store
