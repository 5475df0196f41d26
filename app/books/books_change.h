#pragma once
// Several lists of one database changed together: open a change, take each list from it, edit,
// then commit once. The commit writes every list in one transaction (LocalDb::saveListsAtomically:
// merged with writes made since the lists were loaded, refused when another writer changed a
// record this change also changed, checked by the validator), then announces once: the books'
// `changed` with every key, and each repository's `changed` once. A change that is not committed
// (destroyed, or its commit failed) writes nothing and leaves the repositories as they were.
//
//     BooksChange change(books);
//     RecordList& sales = change.list(keys::sales);
//     RecordList& stock = change.list(keys::inventory);
//     ... edit both ...
//     change.commit();

#include "books/books.h"
#include "services/local_db.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace kavlo::books {

class BooksChange {
public:
    explicit BooksChange(Books& books) : books_(books) {}
    BooksChange(const BooksChange&) = delete;
    BooksChange& operator=(const BooksChange&) = delete;

    // The working copy of a list, taken from its repository at the first call; the same copy at
    // every later call. Every list of a change must be of the same database (std::invalid_argument).
    RecordList& list(StorageKey key);

    // Checked inside the transaction with the stored lists of `keys` before and after.
    void validateWith(LocalDb::Validator validator, QStringList keys);

    // Writes and announces once; throws what the store throws, then nothing was written and the
    // change stays open (commit again after editing, or drop it). std::logic_error when committed
    // already.
    void commit();
    bool committed() const { return committed_; }

private:
    struct Entry {
        ListRepository* repository;
        std::unique_ptr<RecordList> working;
    };

    Books& books_;
    std::vector<Entry> entries_;
    LocalDb::Validator validator_;
    QStringList validationKeys_;
    bool committed_ = false;
};

}  // namespace kavlo::books
