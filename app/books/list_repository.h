#pragma once
// One list of the books (a storage key holding a list of records) with its decoded rows kept in
// memory, made by `Books` (one per list). The kept list is one object for the repository's life: a
// reference to it stays valid, and every read refills it in place. It is written only through a
// BooksChange, whose commit merges three ways with whatever another screen, service or device
// stored since the list was loaded (the merge base travels with the RecordList); every write is
// announced with `changed`.
//
// The repository hears every write to its key (local or from the server) through the books. After
// a write it did not make, the kept list is read again at its next use.
//
// Store errors are thrown as LocalDb throws them (StoreError, StateError, SQLite::Exception).

#include "books/storage_keys.h"
#include "storage/record_list.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class LocalDb;
class LocalStore;

namespace kavlo::books {

class Books;

// Whether the list's rows are parsed when first reached rather than at its read (see the .cpp).
bool parsedWhenReached(StorageKey key);

class ListRepository : public QObject {
    Q_OBJECT
public:
    StorageKey key() const { return key_; }

    // The list as last loaded or saved; read from the store at the first call and again after a
    // write this repository did not make.
    const RecordList& list();
    // The kept list as it is now, never read here (empty until a load).
    const RecordList& current() const { return list_; }
    // Reads the list afresh, refilling the kept object.
    const RecordList& reload();
    // The same with the reading and parsing on workers: the calling thread never holds a big list.
    // Reads only when the list was never read or a write it did not make came since.
    QCoro::Task<> load();
    bool loaded() const { return loaded_; }
    // Parses on workers the rows of the kept list not parsed yet (a copy of them, moved in when
    // parsed), so a screen that walks every row does not parse 100,000 sales on the window.
    QCoro::Task<> parseOnWorkers();
    // A write this repository did not make came since the list was read.
    bool stale() const { return stale_; }

    // The kept list itself, for code that edits rows in place and then writes them through a
    // BooksChange over this list (the sale editor's lines point into the products it holds). An
    // edit that no change commits is never stored, and a dropped change puts it back.
    RecordList& working();

signals:
    // The storage keys written (this list's key, or every key of a change committed together).
    void changed(const QStringList& keys);

private:
    friend class Books;
    friend class BooksChange;
    friend class PreparedChange;
    ListRepository(StorageKey key, Books& books);

    // The kept list back to what is stored: a change that edited it was not committed.
    void revert();
    // A committed change wrote the kept list (re-based by the store).
    void committed();
    void markStale();
    void heardFromServer();
    void refill(RecordList&& loaded);

    LocalDb& db() const;

    StorageKey key_;
    LocalStore& store_;
    Books& books_;
    RecordList list_;
    bool loaded_ = false;
    bool stale_ = false;
    int changes_ = 0;  // changes editing the kept list in place; a read waits for them
    // Raised whenever the kept list is refilled or handed to a change: a read on the workers that
    // began before is older than the kept list and is dropped.
    std::uint64_t edits_ = 0;
    std::optional<QString> updatedAt_;  // the row's time when the kept list was read or written
};

// Parses on workers the rows of `rows` not parsed yet: a copy is parsed there, then its records are
// moved into the rows still not parsed (rows reached meanwhile keep their own), unless `stillThere`
// says the rows' owner went meanwhile. The copy's records not taken are let go on a worker.
QCoro::Task<> parseRowsOnWorkers(TrackedRows& rows, std::function<bool()> stillThere);

}  // namespace kavlo::books
