#pragma once
// The books of one device as objects: one ListRepository per list, made on first request and kept,
// and one `changed(keys)` for every write to the store, whoever made it:
//   - a committed BooksChange or PreparedChange: once, at once, with every key it wrote;
//   - a local write made around the books (a service writing the store itself) and a write from
//     the server (a pull, an import): collected and told once per turn of the event loop, and the
//     repository of each such key reads its list again at its next use.
// So every open screen of any module reloads from one signal. The application context owns the
// books of its store (`context.books`); tests make their own.

#include "books/doc_numbering.h"
#include "books/list_repository.h"
#include "books/map_repository.h"
#include "books/storage_keys.h"
#include "store/row_log.h"
#include "utils/time_text.h"

#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <string>

class LocalStore;

namespace kavlo::books {

class Books : public QObject {
    Q_OBJECT
public:
    // `numbering` numbers the records of a change; without it a change that asks for numbers throws.
    // The numbering then writes through these books (the last made with it, while they live).
    explicit Books(LocalStore& store, DocNumbering* numbering = nullptr, QObject* parent = nullptr);
    ~Books() override;

    LocalStore& store() const { return store_; }
    DocNumbering* numbering() const { return numbering_; }

    // The one repository of a list.
    ListRepository& list(StorageKey key);
    // A map of the books (read and written at each call).
    MapRepository map(StorageKey key) { return MapRepository(key, *this); }
    // Where this device keeps its documents (pictures, logos, exports).
    QString documentsFolder() const;
    // The current time as the store writes it (the store's clock).
    timetext::Instant now() const;

    // For a list kept outside the books (an indexed copy such as the lot store's, or a list a screen
    // edits and saves whole): the list as stored now, read afresh, carrying its merge base; written
    // back through a BooksChange that includes it. Store errors are thrown.
    RecordList read(StorageKey key) const;
    // The same with the reading and parsing on workers (a list for a PreparedChange, or a copy a
    // worker reads while the window goes on changing the kept one). Store errors are thrown.
    // With `parseRows` false the rows are left as their texts, each parsed when first reached.
    QCoro::Task<RecordList> readAsync(StorageKey key, bool parseRows = true) const;
    // The text stored under a key that holds no list (the document counters), read now; nothing
    // when the key holds nothing. Store errors are thrown.
    std::optional<std::string> text(StorageKey key) const;
    // When the key was last written (nothing when never): a text read ahead on workers is still the
    // stored one while this has not moved.
    std::optional<QString> updatedAt(StorageKey key) const;
    // The same text read on workers: a text of megabytes (an institution's 50,000 lots) read on the
    // window holds it for tens of milliseconds. Store errors are thrown.
    QCoro::Task<std::optional<std::string>> textAsync(StorageKey key) const;
    // Whether nothing was stored under the key since `list` was read or written (a re-read would
    // parse the same rows again).
    bool unchangedSinceRead(StorageKey key, const RecordList& list) const;
    // Whether the list reads empty only because its stored text could not be read (kept aside, and
    // nothing stored under the key since): a write that would make the whole list anew waits.
    bool emptiedUnreadable(StorageKey key) const;
    // Makes a kept list's present contents its merge base (a list emptied after the wipe).
    static void markSynced(RecordList& list);

    // While `changed` is told for a change or save made through these books (their lists hold it
    // already), not for a write heard from elsewhere.
    bool tellingOwnChange() const { return tellingOwn_; }

    // ---- What the writes did to the rows ------------------------------------------------------------
    // A listener that keeps figures over a list follows its writes instead of reading it again: the
    // store notes every committed write of a list with the rows it took out and put in, whoever
    // wrote (a change of these books, a service writing the store itself, a pull's merge), in the
    // order committed (store/row_log.h). The listener keeps its place in that log and, when
    // `changed` tells one of its keys, asks for what was noted since.
    using RowsChange = store::RowsChange;
    using RowPlace = store::RowLog::Place;
    using RowsWritten = store::RowLog::Since;
    // Where the next write will be noted.
    RowPlace rowLogEnd() const;
    // The writes of the list noted at places in [after, upTo), in the order committed. `whole` when
    // one of them replaced the list whole (a pulled text taken as it is, a removal, a wipe, a write
    // of thousands of rows) or the log no longer holds them: the list is to be read again.
    RowsWritten rowsWritten(StorageKey key, RowPlace after, RowPlace upTo) const;

signals:
    // Once per committed change or save (with all its keys), once per turn for other writes.
    void changed(const QStringList& keys);
    // Every database was wiped: what a holder keeps outside the books is gone from the store too.
    void wiped();

private:
    friend class BooksChange;
    friend class PreparedChange;
    friend class ListRepository;
    void heardLocal(const QString& key);
    // Numbers a numbered list's rows (numbered_lists.h) as this book's numbering does, with its
    // reading of list images, handing out what it read for DocNumbering::rememberSaved. For a
    // worker: it holds that reading itself, so it may run on after the numbering is gone. Null
    // without a numbering.
    using WorkerNumbering =
        std::function<int(StorageKey key, TrackedRows& rows, Json& counters, DocNumbering::ListNumbers* read)>;
    WorkerNumbering numberingForWorkers() const;
    // The repository of `key`, if one was made.
    ListRepository* existing(StorageKey key) const;
    void heardPulled(const QStringList& keys);
    void later(const QStringList& keys);
    void flush();
    // Writes this object makes itself are told by it, not heard back from the store.
    void beginOwnWrite() { ++ownWrites_; }
    void endOwnWrite() { --ownWrites_; }
    void announce(const QStringList& keys) {
        tellingOwn_ = true;
        emit changed(keys);
        tellingOwn_ = false;
    }

    LocalStore& store_;
    DocNumbering* numbering_;
    int writeListener_ = 0;
    int wipeListener_ = 0;
    int ownWrites_ = 0;
    bool flushQueued_ = false;
    bool tellingOwn_ = false;
    QStringList heard_;
    std::map<std::string, ListRepository*> lists_;
};

}  // namespace kavlo::books
