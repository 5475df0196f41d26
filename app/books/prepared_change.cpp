#include "books/prepared_change.h"

#include "storage/local_store.h"
#include "utils/freed_memory.h"

#include <QPointer>

#include <cstring>
#include <stdexcept>

namespace kavlo::books {

namespace {

// Freeing a list of 100,000 records holds a thread a few hundred milliseconds: not the window's.
void releaseOnWorker(RecordList&& list) {
    if (!list.empty()) memory::releaseOnWorker(std::move(list));
}

}  // namespace

PreparedChange::~PreparedChange() {
    for (Entry& e : entries_) releaseOnWorker(std::move(e.list));
}

void PreparedChange::sameDatabase(StorageKey key) {
    if (committing_ || committed_) throw std::logic_error("the change is written already");
    if (database_ && std::strcmp(database_, key.database) != 0)
        throw std::invalid_argument("a change writes the lists of one database");
    database_ = key.database;
}

void PreparedChange::add(StorageKey key, RecordList list) { add(key, std::move(list), {}); }

void PreparedChange::add(StorageKey key, RecordList list, Taker take) {
    for (const Entry& e : entries_)
        if (e.key == key) throw std::invalid_argument("the list is in the change already");
    sameDatabase(key);
    entries_.push_back({key, std::move(list), std::move(take)});
}

RecordList& PreparedChange::list(StorageKey key) {
    for (Entry& e : entries_)
        if (e.key == key) return e.list;
    throw std::invalid_argument("the list is not in the change");
}

void PreparedChange::putText(StorageKey key,
                             std::function<std::optional<std::string>(const std::optional<std::string>&)> next) {
    sameDatabase(key);
    texts_.push_back({key, std::move(next)});
}

void PreparedChange::validateWith(ListValidator validator, QStringList keys, std::vector<std::string> fields) {
    validator_ = std::move(validator);
    validationKeys_ = std::move(keys);
    validationFields_ = std::move(fields);
}

QStringList PreparedChange::keys() const {
    QStringList out;
    for (const Entry& e : entries_) out << e.key.name();
    for (const Text& t : texts_)
        if (!out.contains(t.key.name())) out << t.key.name();
    return out;
}

QCoro::Task<> PreparedChange::commit() {
    if (committed_ || committing_) throw std::logic_error("the change was committed already");
    if (entries_.empty() && texts_.empty()) {
        committed_ = true;
        co_return;
    }
    committing_ = true;
    std::vector<std::pair<QString, RecordList*>> lists;
    for (Entry& e : entries_) lists.emplace_back(e.key.name(), &e.list);
    std::vector<store::ListStore::TextStep> steps;
    for (const Text& t : texts_) steps.push_back({t.key.name(), t.next});
    QStringList written;
    // The books may go while the worker writes (the program or a test closing): then nothing is
    // left to tell, and their store and lists are not reached.
    const QPointer<Books> alive(&books_);
    try {
        auto writing = books_.store().of(StorageKey{database_, ""}).saveListsAtomicallyOnWorker(std::move(lists), validator_, validationKeys_, validationFields_,
                                                      std::move(steps));
        written = co_await writing;
    } catch (...) {
        committing_ = false;
        throw;
    }
    committing_ = false;
    committed_ = true;
    if (!alive) co_return;
    // Asked again: the store may have opened its files anew while the worker wrote.
    LocalDb& db = books_.store().of(StorageKey{database_, ""});

    // Told as this change's own write: the repositories are brought up to date here, not marked.
    books_.beginOwnWrite();
    try {
        db.announceWritten(written);
    } catch (...) {
        books_.endOwnWrite();
        throw;
    }
    books_.endOwnWrite();
    const QStringList all = keys();
    std::vector<ListRepository*> told;
    for (Entry& e : entries_) {
        ListRepository* repository = books_.existing(e.key);
        if (e.take) {
            // Its holder keeps more than the rows: they go to it, and a repository reads again.
            if (!e.take(e.list)) releaseOnWorker(std::move(e.list));
            if (repository) {
                repository->markStale();
                told.push_back(repository);
            }
            continue;
        }
        if (!repository) {
            releaseOnWorker(std::move(e.list));
            continue;
        }
        told.push_back(repository);
        // The rows written are the stored rows while nothing else was stored under the key since.
        if (repository->changes_ == 0 && db.unchangedSinceRead(e.key.name(), e.list)) {
            RecordList held = std::move(repository->list_);
            repository->refill(std::move(e.list));
            repository->updatedAt_ = db.getUpdatedAt(e.key.name());
            releaseOnWorker(std::move(held));
        } else {
            repository->markStale();
            releaseOnWorker(std::move(e.list));
        }
    }
    for (const Text& t : texts_)
        if (ListRepository* repository = books_.existing(t.key)) {
            repository->markStale();
            told.push_back(repository);
        }
    for (ListRepository* repository : told) emit repository->changed(all);
    books_.announce(all);
}

}  // namespace kavlo::books
