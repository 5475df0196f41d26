#include "books/books_change.h"

#include "services/local_store.h"

#include <cstring>
#include <stdexcept>

namespace kavlo::books {

RecordList& BooksChange::list(StorageKey key) {
    for (Entry& e : entries_) {
        if (e.repository->key() == key) return *e.working;
    }
    if (!entries_.empty() && std::strcmp(entries_.front().repository->key().database, key.database) != 0)
        throw std::invalid_argument("a change writes the lists of one database");
    ListRepository& repository = books_.list(key);
    entries_.push_back({&repository, std::make_unique<RecordList>(repository.list())});
    return *entries_.back().working;
}

void BooksChange::validateWith(LocalDb::Validator validator, QStringList keys) {
    validator_ = std::move(validator);
    validationKeys_ = std::move(keys);
}

void BooksChange::commit() {
    if (committed_) throw std::logic_error("the change was committed already");
    if (entries_.empty()) {
        committed_ = true;
        return;
    }
    // The store re-bases the lists it was given only when the whole transaction succeeded; copies
    // are handed over so a refused commit leaves the working lists as the caller edited them.
    std::vector<RecordList> saving;
    saving.reserve(entries_.size());
    for (const Entry& e : entries_) saving.push_back(*e.working);
    std::vector<std::pair<QString, RecordList*>> lists;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        lists.emplace_back(entries_[i].repository->key().name(), &saving[i]);
    books_.store().of(entries_.front().repository->key()).saveListsAtomically(lists, validator_, validationKeys_);
    committed_ = true;

    QStringList keys;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        *entries_[i].working = saving[i];
        entries_[i].repository->adopt(saving[i]);
        keys << entries_[i].repository->key().name();
    }
    books_.quiet_ = true;
    for (const Entry& e : entries_) emit e.repository->changed(keys);
    books_.quiet_ = false;
    emit books_.changed(keys);
}

}  // namespace kavlo::books
