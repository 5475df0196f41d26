#pragma once
// A change whose lists were read and edited away from the window: a long job (an import, its undo)
// reads its lists with Books::readAsync, edits them on a worker, and hands them here; the commit
// writes them on a worker in one transaction with the same guarantees as BooksChange's commit
// (merged with writes made since the lists were read, refused when another writer changed a record
// this change also changed, checked by the validator, the whole texts written from what the
// transaction sees), then, back on the calling thread, announces once.
//
// The lists are the change's own, never the repositories' kept lists, so the window goes on reading
// and changing those while the worker writes. After the write the repository of each key takes the
// rows written when nothing was stored under the key since (its next read costs nothing), or reads
// the list again at its next use; the rows it held are let go on a worker.
//
//     PreparedChange change(books);
//     change.add(keys::sales, std::move(sales));   // read with readAsync, edited on a worker
//     change.putText(keys::docCounters, raise);    // runs on the worker, inside the transaction
//     co_await change.commit();
//
// The same rules as a BooksChange: the rows of the lists the books number (numbered_lists.h) that
// have no number yet are numbered at the commit, on the worker, against the counters as they are
// when the commit starts, and the counters are raised with the rows in the transaction; a counter
// that gave numbers and moved in between (another document was numbered meanwhile) refuses the
// write with CountersMoved, so no number is given twice. The party names' rule checks a change
// that holds the customers or the suppliers (books/party_names.h), before the caller's own check.
//
// A change that is not committed writes nothing. The validator and the text steps run on the
// worker: they touch nothing but their arguments.

#include "books/books.h"
#include "books/list_validator.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavlo::books {

// A prepared change's numbers were given against counters another writer raised before its
// transaction: nothing was written; read the lists again and prepare the change anew.
class CountersMoved : public std::runtime_error {
public:
    CountersMoved() : std::runtime_error("a document counter moved while the change was prepared") {}
};

class PreparedChange {
public:
    explicit PreparedChange(Books& books) : books_(books) {}
    ~PreparedChange();
    PreparedChange(const PreparedChange&) = delete;
    PreparedChange& operator=(const PreparedChange&) = delete;

    // A list to write, edited by the caller (read with Books::readAsync, so it carries its merge
    // base; a list without one is written over what is stored). Every list and text of a change
    // must be of the same database, and a key comes once (std::invalid_argument).
    void add(StorageKey key, RecordList list);
    // A list kept outside the books (the lot store's, with its own index): once written, `take` is
    // given the rows written, on the calling thread and before the announcement, and answers
    // whether it took them (moved them out); rows not taken are let go on a worker. A repository
    // of the key, if one was made, reads the list again at its next use.
    using Taker = std::function<bool(RecordList& written)>;
    void add(StorageKey key, RecordList list, Taker take);
    // The list as added, to edit further before the commit.
    RecordList& list(StorageKey key);
    // A whole text written in the transaction from the text the transaction sees (nothing: left
    // alone). Runs on the worker; what it throws ends the transaction and is thrown by commit.
    void putText(StorageKey key, std::function<std::optional<std::string>(const std::optional<std::string>&)> next);
    // A serial value taken earlier (BooksChange::takeSerial): the counter stored at the commit as
    // the higher of it and what is stored then (BooksChange::useSerial).
    void useSerial(StorageKey counter, qint64 value);
    // The lists are written with their numbers as they stand: no row is numbered at the commit (a
    // pull's renumbering of clashing numbers, BooksChange::numberNothing).
    void numberNothing() { numberNothing_ = true; }
    // Checked inside the transaction with the stored lists of `keys` before and after (on the
    // worker), after the party names' rule when the change holds the customers or the suppliers.
    void validateWith(ListValidator validator, QStringList keys, std::vector<std::string> fields = {});

    // Numbers and writes on a worker and announces on the calling thread; throws what the store, a
    // text step or the validator throws, or CountersMoved, and then nothing was written (the rows
    // may hold the numbers given). std::logic_error when committed already.
    // The change must outlive the awaited commit.
    QCoro::Task<> commit();
    bool committed() const { return committed_; }

    // The storage keys this change writes, lists first in the order added, then the counters its
    // numbering stores, then the texts.
    QStringList keys() const;

private:
    struct Entry {
        StorageKey key;
        RecordList list;
        Taker take;
    };
    struct Text {
        StorageKey key;
        std::function<std::optional<std::string>(const std::optional<std::string>&)> next;
    };
    void sameDatabase(StorageKey key);
    // The written lists to the repositories, or let go on a worker.
    void handOver();

    Books& books_;
    const char* database_ = nullptr;
    std::vector<Entry> entries_;
    std::vector<Text> texts_;
    ListValidator validator_;
    QStringList validationKeys_;
    std::vector<std::string> validationFields_;
    bool committing_ = false;
    bool committed_ = false;
    bool numberNothing_ = false;
    bool countersStored_ = false;  // the numbering's counters are written with the lists
};

}  // namespace kavlo::books
