#pragma once
// Reading a stored JSON text into a record without the record type's growth copies.

#include "utils/json_util.h"

#include <optional>
#include <string_view>

namespace json {

// A JSON text read as Json::parse reads it (its parse error thrown the same way), but each object
// built once at its full size: the record type's own parser grows an object member by member, and
// every growth copies the members already read (a record's whole entry list each time a field
// follows it). One reading differs: an integer too long for 64 bits keeps its digits as a text
// instead of becoming the nearest double.
Json read(std::string_view text);

// What json::parse gives for the text, read where it lies when that can be done: the fast parser
// (for big texts) reads a few bytes past a text's end, so json::parse copies a big text into a
// padded buffer first; this one reads it in place when those bytes lie in the text's last memory
// page (mapped, whatever they hold), which is so for all but about one text in sixty.
std::optional<Json> parseInPlace(std::string_view text);

// What parseInPlace gives for the text, its long text values (a pull's answer carries whole lists
// as JSON strings, a busy shop's sales 130 MB) each unescaped once, on several threads, straight
// into its string, instead of into the fast parser's buffer and then copied; the fast parser reads
// the rest. A text this way would read otherwise than parseInPlace (a repeated member, a lone
// surrogate, anything malformed or awkward) is read by parseInPlace.
std::optional<Json> parseWithLongTexts(std::string_view text);
// The reading apart alone, on `threads` threads, the long texts cut in pieces of about `pieceBytes`,
// the texts from `longFrom` bytes read apart: nothing where it leaves the text to parseInPlace
// (tests cut small texts in many pieces).
std::optional<Json> readLongTextsApart(std::string_view text, std::size_t threads, std::size_t pieceBytes, std::size_t longFrom);

}  // namespace json
