#pragma once
// The books of the workspace as objects: one ListRepository per list, made on first request and
// kept, and one `changed(keys)` for everything written through them (a save, a committed change,
// a write from the server). Owned by whoever shows or keeps the books, and given the device's
// store they live in; tests make their own.

#include "books/list_repository.h"
#include "books/storage_keys.h"

#include <QObject>
#include <QStringList>

#include <map>

class LocalStore;
#include <string>

namespace kavlo::books {

class Books : public QObject {
    Q_OBJECT
public:
    explicit Books(LocalStore& store, QObject* parent = nullptr) : QObject(parent), store_(store) {}

    LocalStore& store() const { return store_; }

    // The one repository of a list.
    ListRepository& list(StorageKey key);

signals:
    // Once per save, per committed change (with all its keys) and per write from the server.
    void changed(const QStringList& keys);

private:
    friend class BooksChange;
    LocalStore& store_;
    bool quiet_ = false;  // a change being committed announces once for all its lists
    std::map<std::string, ListRepository*> lists_;
};

}  // namespace kavlo::books
