#include "books/list_repository.h"

#include "books/books.h"
#include "books/doc_numbering.h"
#include "storage/local_store.h"
#include "utils/freed_memory.h"
#include "utils/log.h"
#include "utils/off_thread.h"

#include <QPointer>

#include <utility>

namespace kavlo::books {

// The sales grow with every day of trade (100,000 and more in a busy shop, most of the books'
// text) and only the screens that list them walk them whole; the customers carry every entry of
// their accounts (a busy shop's 5,000 are 10 MB of text) and the purchases a year of lines, and
// only their screens and the sale's customer field walk them. The institution's documents are the
// same (a busy year is 80 MB of text): a write finds and parses only the document it changes, and
// the list screens read copies of their own. Their rows are parsed when reached, so the kept list
// costs about its text, not four or five times it. The other lists are small or walked by the shop
// at every start (the products, their lots' checks): parsed at their read, on workers.
bool parsedWhenReached(StorageKey key) {
    return key == keys::sales || key == keys::customers || key == keys::purchases || key == keys::instDocuments;
}

ListRepository::ListRepository(StorageKey key, Books& books)
    : QObject(&books), key_(key), store_(books.store()), books_(books) {}

LocalDb& ListRepository::db() const { return store_.of(key_); }

const RecordList& ListRepository::list() {
    if (!loaded_ || (stale_ && changes_ == 0)) return reload();
    return list_;
}

void ListRepository::refill(RecordList&& loaded) {
    ++edits_;
    // The list read before is freed on a worker: 20,000 products or 50,000 lots held the window
    // for tens to hundreds of milliseconds while they were let go.
    memory::releaseOnWorker(std::exchange(list_, std::move(loaded)));
    loaded_ = true;
    stale_ = false;
}

const RecordList& ListRepository::reload() {
    // A read on the calling thread: the benchmark of the real program looks for these.
    qCDebug(kavloStore).noquote() << "reading a list where it is asked for:" << key_.name() << (loaded_ ? "(stale)" : "(first read)");
    LocalDb& store = db();
    RecordList loaded = store.loadList(key_.name());
    updatedAt_ = store.getUpdatedAt(key_.name());
    refill(std::move(loaded));
    return list_;
}

QCoro::Task<> ListRepository::load() {
    if (loaded_ && !stale_) co_return;
    QPointer<ListRepository> self(this);
    LocalDb& store = db();
    const QString key = key_.name();
    const std::uint64_t seen = edits_;
    // Read again after a write elsewhere: the rows that did not change are moved over, not parsed.
    auto reading = store.readListAgainAsync(key, LocalDb::keptRowsOf(list_), !parsedWhenReached(key_));
    LocalDb::ReadAgain read = co_await reading;
    if (!self) co_return;
    // A change (or another read) took the kept list meanwhile: what the workers read is older than
    // it, and would take back a sale this device just stored.
    if (changes_ == 0 && edits_ != seen) co_return;
    // A change that began meanwhile edits the kept list: it stays, marked to be read again.
    if (changes_ > 0) {
        qCDebug(kavloStore).noquote() << "a list read on the workers met a change of it:" << key;
        stale_ = true;
        co_return;
    }
    // Read from the very text now stored only when no write came in while the workers read.
    updatedAt_ = store.getUpdatedAt(key);
    RecordList loaded = LocalDb::finishReadAgain(std::move(read), list_);
    const bool moved = !store.unchangedSinceRead(key, loaded);
    refill(std::move(loaded));
    // The sales are numbered at every sale, the documents at every save: their numbers are read
    // now, on a worker, not at the first write on the window.
    if ((key_ == keys::sales || key_ == keys::instDocuments) && books_.numbering()) {
        if (store::ImagePtr image = list_.rows.trackedImage()) books_.numbering()->readNumbersAhead(std::move(image));
    }
    if (moved) {
        qCDebug(kavloStore).noquote() << "a list was written while the workers read it:" << key;
        stale_ = true;
    }
}

QCoro::Task<> ListRepository::parseOnWorkers() {
    if (!loaded_) co_return;
    co_await parseRowsOnWorkers(list_.rows, [self = QPointer<ListRepository>(this)] { return !self.isNull(); });
}

QCoro::Task<> parseRowsOnWorkers(TrackedRows& rows, std::function<bool()> stillThere) {
    if (rows.unreadCount() == 0) co_return;
    auto copy = std::make_shared<TrackedRows>(rows);
    co_await offthread::run([copy] {
        copy->view();
        return true;
    });
    if (stillThere()) rows.adoptParsed(std::move(*copy));
    // The copy's records that were not taken are let go on a worker, not here.
    memory::releaseOnWorker(std::move(copy));
}

RecordList& ListRepository::working() {
    if (!loaded_ || (stale_ && changes_ == 0)) reload();
    return list_;
}

void ListRepository::revert() {
    // What the change edited in place is dropped: the rows it touched are read again from the text
    // they were read from; a list without one is read again at its next use.
    if (!list_.revertToBase()) {
        loaded_ = false;
        stale_ = false;
    }
}

void ListRepository::committed() {
    loaded_ = true;
    // The kept rows are what the change wrote. A pull's merge may have been written on a worker
    // between that write and now: when it was told already (the list marked stale), it stays
    // told; when it is told later, the time stored now is that merge's, not the change's, so no
    // time is kept and the next write heard from the server reads the list again. Taking either
    // for the change's own left the list as this change wrote it, and every later change of one
    // of its rows was refused as changed on another device.
    updatedAt_.reset();
}

void ListRepository::markStale() {
    if (!loaded_ || stale_) return;
    qCDebug(kavloStore).noquote() << "a list was written around its repository:" << key_.name();
    stale_ = true;
}

void ListRepository::heardFromServer() {
    // The signal names keys without their database: the row's time tells whether this list's row
    // is the one the server wrote.
    std::optional<QString> updatedAt;
    try {
        updatedAt = db().getUpdatedAt(key_.name());
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the time of" << key_.name()
                                        << "after a server write failed:" << e.what();
        return;  // the store cannot be read now; the next read of the list tries again
    }
    if (updatedAt == updatedAt_) return;
    updatedAt_ = updatedAt;
    markStale();
}

}  // namespace kavlo::books
