/*
 * Hands out one kept repository per list and turns the store's writes into change signals. A local
 * write made around the books marks the matching repositories stale and waits for a queued flush,
 * while pulled keys are told at once. Writes made between beginOwnWrite and endOwnWrite are
 * skipped by the local listener, since the books announce those themselves. The plain reads go
 * straight to the store and leave the kept repositories alone.
 */
#include "books/books.h"

#include "books/doc_numbering.h"
#include "books/numbered_lists.h"
#include "storage/local_store.h"

#include <QMetaObject>

namespace kavlo::books {

Books::Books(LocalStore& store, DocNumbering* numbering, QObject* parent)
    : QObject(parent), store_(store), numbering_(numbering) {
    // The numbering writes its counters through the books that number with it.
    if (numbering_) numbering_->books_ = this;
    writeListener_ = store_.addWriteListener([this](const LocalWrite& write) {
        if (ownWrites_ == 0) heardLocal(write.key);
    });
    // After a wipe every list reads as it is stored now (empty).
    wipeListener_ = store_.addWipeListener([this] {
        for (auto& [id, repository] : lists_) repository->markStale();
        emit wiped();
    });
    connect(&store_.remoteChange(), &RemoteChange::written, this, [this](const QStringList& keys) { heardPulled(keys); });
}

Books::~Books() {
    // Another Books made later with the same numbering may have taken this place, and its pointer
    // must stay. The two store listeners capture this object, so they are removed before it goes.
    if (numbering_ && numbering_->books_ == this) numbering_->books_ = nullptr;
    store_.removeListener(writeListener_);
    store_.removeListener(wipeListener_);
}

ListRepository& Books::list(StorageKey key) {
    // The database is part of the id, so the same key name in two databases gets two repositories.
    const std::string id = std::string(key.database) + '/' + key.key;
    if (auto it = lists_.find(id); it != lists_.end()) return *it->second;
    auto* repository = new ListRepository(key, *this);
    lists_.emplace(id, repository);
    return *repository;
}

Books::WorkerNumbering Books::numberingForWorkers() const {
    if (!numbering_) return {};
    return [images = numbering_->images_](StorageKey key, TrackedRows& rows, Json& counters,
                                          DocNumbering::ListNumbers* read) -> int {
        const std::optional<ListNumbering> list = numberingOf(key);
        // A list without a numbering rule is left as it is, with 0 returned and the counters
        // untouched.
        if (!list) return 0;
        return DocNumbering::stampTracked(rows, list->series, list->seriesOf, counters, read, images.get());
    };
}

ListRepository* Books::existing(StorageKey key) const {
    const auto it = lists_.find(std::string(key.database) + '/' + key.key);
    return it == lists_.end() ? nullptr : it->second;
}

QString Books::documentsFolder() const { return store_.environment().documentsDir; }

timetext::Instant Books::now() const { return store_.now(); }

RecordList Books::read(StorageKey key) const { return store_.of(key).loadList(key.name()); }

QCoro::Task<RecordList> Books::readAsync(StorageKey key, bool parseRows) const {
    LocalDb& db = store_.of(key);
    if (parseRows) {
        auto reading = db.loadListAsync(key.name());
        co_return co_await reading;
    }
    auto reading = db.readListAgainAsync(key.name(), {}, false);
    co_return std::move((co_await reading).list);
}

std::optional<std::string> Books::text(StorageKey key) const { return store_.of(key).getString(key.name()); }

std::optional<QString> Books::updatedAt(StorageKey key) const { return store_.of(key).getUpdatedAt(key.name()); }

QCoro::Task<std::optional<std::string>> Books::textAsync(StorageKey key) const { return store_.of(key).getStringAsync(key.name()); }

Books::RowPlace Books::rowLogEnd() const { return store_.rowLog().end(); }

Books::RowsWritten Books::rowsWritten(StorageKey key, RowPlace after, RowPlace upTo) const {
    return store_.rowLog().since(key.database, key.key, after, upTo);
}

void Books::markSynced(RecordList& list) { LocalDb::markSynced(list); }

bool Books::unchangedSinceRead(StorageKey key, const RecordList& list) const {
    return store_.of(key).unchangedSinceRead(key.name(), list);
}

bool Books::emptiedUnreadable(StorageKey key) const { return store_.of(key).emptiedUnreadable(key.name()); }

// The listener passes only the key's name, so lists of that name in every database are marked
// stale; for an unaffected one this costs just another read.
void Books::heardLocal(const QString& key) {
    // Written around the books: the repository reads it again at its next use.
    for (auto& [id, repository] : lists_)
        if (repository->key().name() == key) repository->markStale();
    later({key});
}

void Books::heardPulled(const QStringList& keys) {
    // Told at once: a pull writes its keys one by one, each on its own.
    QStringList written;
    for (auto& [id, repository] : lists_) {
        if (!keys.contains(repository->key().name())) continue;
        // The repository signals only when this write turned it from fresh to stale. One that was
        // stale already, or that is still fresh after hearing the write, stays silent, but the
        // signal of the books below goes out either way.
        const bool was = repository->stale();
        repository->heardFromServer();
        if (repository->stale() && !was) emit repository->changed(keys);
    }
    emit changed(keys);
}

// Gathers keys without duplicates and queues a single flush: writes to A, B and A again before the
// event loop turns give one signal with A and B. The queued call is bound to this object, so Qt
// drops it if the books are destroyed first.
void Books::later(const QStringList& keys) {
    for (const QString& key : keys)
        if (!heard_.contains(key)) heard_ << key;
    if (flushQueued_) return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

void Books::flush() {
    // The flag is cleared and the keys are taken out before anything is emitted. A slot that
    // writes to the store therefore queues a fresh flush, and its key is neither lost nor added to
    // the list being told.
    flushQueued_ = false;
    if (heard_.isEmpty()) return;
    const QStringList keys = std::exchange(heard_, {});
    for (auto& [id, repository] : lists_)
        if (keys.contains(repository->key().name())) emit repository->changed(keys);
    emit changed(keys);
}

}  // namespace kavlo::books
