#include "books/books.h"

namespace kavlo::books {

ListRepository& Books::list(StorageKey key) {
    const std::string id = std::string(key.database) + '/' + key.key;
    if (auto it = lists_.find(id); it != lists_.end()) return *it->second;
    auto* repository = new ListRepository(key, store_, this);
    connect(repository, &ListRepository::changed, this, [this](const QStringList& keys) {
        if (!quiet_) emit changed(keys);
    });
    lists_.emplace(id, repository);
    return *repository;
}

}  // namespace kavlo::books
