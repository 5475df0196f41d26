#pragma once
// A stored list read for figures that need a few members of every row (the sales' totals and
// dates, not their lines): the rows' texts are taken as the store keeps them and each row is
// parsed only in the named members, on workers. The sales of a busy shop are 130 MB of text, most
// of it lines; read this way they are a small part of a full parse.

#include "books/storage_keys.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LocalStore;

namespace kavlo::books {

class Books;

// Cuts a projected row further where it is made (a member's list to the fields read of each entry),
// so what a whole list's projection holds at once stays small.
using RowTrim = std::function<void(Json&)>;

// The list's rows as stored now, each an object holding only those of `members` it has, in the
// row's order. Nothing is set aside or written: a text that cannot be read throws StoreError (the
// list's own read deals with it).
QCoro::Task<std::vector<Json>> readProjectedAsync(const Books& books, StorageKey key, std::vector<std::string> members);
QCoro::Task<std::vector<Json>> readProjectedAsync(LocalStore& store, StorageKey key, std::vector<std::string> members,
                                                  RowTrim trim = {});

// The same over row texts already in hand (canonical, as the store keeps them), split over
// threads by their size.
std::vector<Json> projectRows(const std::vector<std::string_view>& rows, const std::vector<std::string>& members,
                              const RowTrim& trim = {});
// Row texts read whole, as a list read from the store holds them (the store's bookkeeping left out).
std::vector<Json> wholeRows(const std::vector<std::string_view>& rows);
// The text of a row's top-level member `name` (a row text as the store keeps it), read no further
// than that member; nothing when the row has none. For a look-up of one member of many rows that
// are not parsed (a document's id, its serial).
std::optional<std::string_view> memberText(std::string_view row, std::string_view name);

// A list's rows as stored now with the store's version of them (0: a text the store's journal never
// wrote): a reader that follows the list's writes from there (Books::rowsWritten) passes over
// those the rows hold already.
struct StoredRows {
    std::vector<Json> rows;
    std::int64_t version = 0;
};
// Each row cut to `members` (projectRows), or whole when none are named; parsed on workers. Nothing
// is set aside or written: a text that cannot be read throws StoreError.
QCoro::Task<StoredRows> readStoredAsync(const Books& books, StorageKey key, std::vector<std::string> members);

}  // namespace kavlo::books
