#pragma once
// The one way a module writes its books: open a change, take each list from it and edit it in
// place, ask for the serials it needs, then commit once. The commit numbers the rows of the lists
// the books number (numbered_lists.h) that have no number yet, then writes every list, the counters
// and the other texts in one transaction (LocalDb::saveListsAtomically: merged with writes made
// since the lists were loaded, refused when another writer changed a record this change also
// changed or gave numbers of a series this change numbered since it numbered them, checked by the
// validator: the party names' rule whenever the change holds the customers or the suppliers,
// books/party_names.h, and the caller's own), then announces once: the books' `changed` with every
// key, and each repository's `changed`.
//
// A change that is not committed (destroyed, dropped, or its commit threw) writes nothing, and
// every list it handed out is back as it is stored: the rows it touched are read again from the
// text they were read from, and each included list is told so. A change is made and committed
// without a pause in between (no co_await): the lists it hands out are the repositories' own.
//
//     BooksChange change(books);
//     RecordList& sales = change.list(keys::sales);
//     RecordList& stock = change.list(keys::inventory);
//     sales.rows.insert(0, sale);                       // numbered "SI-..." at the commit
//     stock[i]["sold"] = sold;
//     change.commit();
//
// A change that moves stock is a stock::StockChange (app/stock/core/stock_change.h), which joins the
// lots and the queued moves to its BooksChange.

#include "books/books.h"
#include "books/doc_numbering.h"
#include "books/list_validator.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LocalDb;

namespace kavlo::books {

class BooksChange {
public:
    explicit BooksChange(Books& books) : books_(books) {}
    ~BooksChange();
    BooksChange(const BooksChange&) = delete;
    BooksChange& operator=(const BooksChange&) = delete;

    // The repository's kept list, to edit in place; the same list at every call. Every list and
    // text of a change must be of the same database (std::invalid_argument).
    RecordList& list(StorageKey key);
    // A list kept outside the books (the lot store keeps its own, indexed), written in this
    // transaction: `done(true)` once it is committed, `done(false)` when the change is dropped.
    // After the commit the books' repository of the key, if one was made, reads it again.
    void include(StorageKey key, RecordList& list, std::function<void(bool committed)> done = {});

    // The next value of a serial counter stored as a double text ("13.0"), read now; the commit
    // stores the higher of it and what is stored then. The same value at every call for one key.
    // NumbersUsedUp when the counter gave its last (DocNumbering::nextAfter).
    qint64 takeSerial(StorageKey counter);
    // A serial value taken earlier (takeSerial of another change): stored at the commit the same way.
    void useSerial(StorageKey counter, qint64 value);
    // A serial value taken earlier for a record this change writes: stored at the commit when the
    // counter is still below it. When the counter reached it meanwhile (a pull raised it past a
    // record another device gave it to, or another writer here took it), the value may be another
    // record's: the commit is refused (StateError, changedElsewhere), nothing is written, and the
    // record takes a new serial at its next save.
    void claimSerial(StorageKey counter, qint64 value);
    // The serial taken for `counter`, if one was.
    std::optional<qint64> serial(StorageKey counter) const;
    // A whole text written in the transaction: `next` is given the text as the transaction sees it
    // and answers the text to store, or nothing.
    void putText(StorageKey key, std::function<std::optional<std::string>(const std::optional<std::string>&)> next);

    // The lists are written with their numbers as they stand: no row is numbered at the commit (a
    // pull's renumbering of clashing numbers; rows without one are numbered by this device's next
    // save of the list).
    void numberNothing() { numberNothing_ = true; }

    // A map of the books (a profile, the settings kept as a map) written in the transaction:
    // merged with what was stored since it was read, as every map of the books is saved; once
    // committed `map` holds the merged entries and the text written as its base. `map` must
    // outlive the commit. The one way a map is written.
    void map(StorageKey key, TextMap& map);

    // Checked inside the transaction with the stored lists of `keys` before and after, after the
    // party names' rule when the change holds the customers or the suppliers.
    void validateWith(ListValidator validator, QStringList keys, std::vector<std::string> fields = {});

    // A change of one list the books do not number, without serials, texts or validator, and
    // neither the customers nor the suppliers, may be merged field by
    // field with whatever was stored meanwhile (as a lone save of the list is) instead of being
    // refused when another writer changed a record it also changed: the lists a module keeps and
    // saves whole (lots, shelves, catalogues, remembered lines). The commit throws
    // std::logic_error when the change holds more.
    void mergeWithStored() { merge_ = true; }

    // Numbers, writes and announces once; throws what the store or the validator throws, and then
    // nothing was written and the change is dropped. std::logic_error when committed already.
    void commit();
    // The same, with the transaction and the wait for the disk on a worker (the numbering, the
    // rows' stored forms and the announcement stay on this thread): the window is not held while
    // the disk confirms the write. The change and its books must outlive the awaited commit. While
    // it runs, the change's lists are still the repositories' own: an edit made meanwhile is kept
    // and written by the list's next save (LocalDb::saveListsAtomicallyAsync).
    QCoro::Task<> commitAsync();
    // Gives every list back as it is stored, now; the change is over.
    void drop();
    bool committed() const { return committed_; }
    bool open() const { return !committed_ && !dropped_; }

    // The storage keys this change writes, in the order they were taken.
    QStringList keys() const;

private:
    struct Entry {
        StorageKey key;
        RecordList* list;
        ListRepository* repository;  // null for an included list
        std::function<void(bool)> done;
    };
    struct Serial {
        StorageKey key;
        qint64 value;
        bool claimed = false;  // claimSerial's: refused when the counter reached it
    };
    void setSerial(StorageKey counter, qint64 value, bool claimed);
    struct Text {
        StorageKey key;
        std::function<std::optional<std::string>(const std::optional<std::string>&)> next;
    };
    struct Map {
        StorageKey key;
        TextMap* map;
        std::shared_ptr<TextMap> written;  // filled by the transaction's step
    };

    // What a commit writes besides the lists' rows: the counters, serials and texts, and the
    // numbering's reading of each numbered list.
    struct Prepared;
    bool startCommit();  // false: nothing to write (committed now)
    // The lists of the change the books number, in the order they were taken.
    std::vector<const Entry*> numbered() const;
    bool holdsParties() const;
    void prepare(LocalDb& db, Prepared& p);
    void finish(Prepared& p, const std::vector<bool>& leftOnOldBase);

    void sameDatabase(StorageKey key);
    const char* database_ = nullptr;
    Books& books_;
    std::vector<Entry> entries_;
    std::vector<Serial> serials_;
    std::vector<Text> texts_;
    std::vector<Map> maps_;
    ListValidator validator_;
    QStringList validationKeys_;
    std::vector<std::string> validationFields_;
    bool merge_ = false;
    bool numberNothing_ = false;
    bool committed_ = false;
    bool committing_ = false;
    bool dropped_ = false;
};

// The serial counter's stored double text read as its last whole value (0 when absent, unreadable,
// not finite, negative or past the last number a counter gives, DocNumbering::kLastNumber), and the
// text a value is stored as ("13.0").
qint64 serialOf(const std::optional<std::string>& text);
std::string serialText(qint64 value);
// What a change that took the serial `value` stores as its counter, given the stored text: the
// value when the counter is below it, else nothing; a claimed value (claimSerial) the counter
// reached meanwhile refuses the write (StateError, changedElsewhere).
std::optional<std::string> serialRaisedTo(const std::optional<std::string>& stored, qint64 value, bool claimed);

}  // namespace kavlo::books
