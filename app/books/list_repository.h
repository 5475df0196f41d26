#pragma once
// One list of the books (a storage key holding a list of records) with its decoded rows kept in
// memory. Reads go to the kept list; saves merge three ways with whatever another screen, service
// or device stored since the list was loaded (the merge base travels with the RecordList), and
// every write the repository makes, and every write from the server to its key, is announced with
// `changed`.
//
// The repository reads and writes the store it is given and listens to that store's remote-change
// signal. Store errors are thrown as LocalDb throws them (StoreError, StateError, SQLite::Exception); a
// failed save leaves the kept list as it was.

#include "books/storage_keys.h"
#include "services/record_list.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class LocalDb;
class LocalStore;

namespace kavlo::books {

class ListRepository : public QObject {
    Q_OBJECT
public:
    ListRepository(StorageKey key, LocalStore& store, QObject* parent = nullptr);

    StorageKey key() const { return key_; }

    // The list as last loaded or saved; read from the store at the first call and again after
    // the server wrote the key.
    const RecordList& list();
    // Reads the list afresh.
    const RecordList& reload();

    // Saves a list taken from list() and edited by the caller (possibly over several turns of the
    // event loop); the merged result becomes the kept list and `list` is re-based to it.
    void save(RecordList& list);
    // Edits a copy of the kept list and saves it: `edit(RecordList&)`.
    template <class Edit>
    void update(Edit&& edit) {
        RecordList working = list();
        std::forward<Edit>(edit)(working);
        save(working);
    }

signals:
    // The storage keys written (this list's key, or every key of a change committed together).
    void changed(const QStringList& keys);

private:
    friend class BooksChange;
    // The list a committed change saved; announced by the change.
    void adopt(const RecordList& saved);
    void onRemoteChange();

    LocalDb& db() const;

    StorageKey key_;
    LocalStore& store_;
    std::optional<RecordList> list_;
    std::optional<QString> updatedAt_;  // the row's time when the kept list was read or written
};

}  // namespace kavlo::books
