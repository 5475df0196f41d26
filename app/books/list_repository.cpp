#include "books/list_repository.h"

#include "services/local_store.h"
#include "utils/log.h"

namespace kavlo::books {

ListRepository::ListRepository(StorageKey key, LocalStore& store, QObject* parent)
    : QObject(parent), key_(key), store_(store) {
    connect(&store_.remoteChange(), &RemoteChange::changed, this, [this] { onRemoteChange(); });
}

LocalDb& ListRepository::db() const { return store_.of(key_); }

const RecordList& ListRepository::list() {
    if (!list_) return reload();
    return *list_;
}

const RecordList& ListRepository::reload() {
    LocalDb& store = db();
    RecordList loaded = store.loadList(key_.name());
    updatedAt_ = store.getUpdatedAt(key_.name());
    list_ = std::move(loaded);
    return *list_;
}

void ListRepository::save(RecordList& list) {
    LocalDb& store = db();
    store.saveList(key_.name(), list);
    list_ = list;
    updatedAt_ = store.getUpdatedAt(key_.name());
    emit changed({key_.name()});
}

void ListRepository::adopt(const RecordList& saved) {
    list_ = saved;
    updatedAt_ = db().getUpdatedAt(key_.name());
}

void ListRepository::onRemoteChange() {
    // The signal names keys without their database: the row's time tells whether this list's row
    // is the one the server wrote.
    if (!store_.remoteChange().keys().contains(key_.name())) return;
    std::optional<QString> updatedAt;
    try {
        updatedAt = db().getUpdatedAt(key_.name());
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the time of" << key_.name()
                                        << "after a server write failed:" << e.what();
        return;  // the store cannot be read now; the next read of the list tries again
    }
    if (updatedAt == updatedAt_) return;
    list_.reset();
    updatedAt_ = updatedAt;
    emit changed({key_.name()});
}

}  // namespace kavlo::books
