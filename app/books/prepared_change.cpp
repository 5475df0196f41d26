#include "books/prepared_change.h"

#include "books/books_change.h"
#include "books/numbered_lists.h"
#include "books/party_names.h"
#include "storage/local_store.h"
#include "utils/freed_memory.h"
#include "utils/off_thread.h"

#include <QPointer>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

namespace kavlo::books {

namespace {

// Freeing a list of 100,000 records holds a thread a few hundred milliseconds: not the window's.
void releaseOnWorker(RecordList&& list) {
    if (!list.empty()) memory::releaseOnWorker(std::move(list));
}

// What a worker threw, handed back to the awaiting thread.
struct Failure {
    std::exception_ptr error;
};

// The numbers a commit gave on the worker: the counters it started from, the counters raised past
// every number of its lists and every number given, the prefixes that gave numbers, and what the
// numbering read of each list numbered.
struct Numbers {
    Json seen;
    Json raised;
    QStringList gave;
    std::vector<DocNumbering::ListNumbers> read;
};

// The counters' text the transaction stores: the stored counters raised to the commit's, refused
// when a counter that gave numbers is past the one the numbering started from.
std::string countersAfter(const Numbers& numbers, const std::optional<std::string>& stored) {
    return DocNumbering::givenCountersText(stored, numbers.seen, numbers.raised, numbers.gave);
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

void PreparedChange::useSerial(StorageKey counter, qint64 value) {
    putText(counter, [value](const std::optional<std::string>& stored) { return serialRaisedTo(stored, value, false); });
}

void PreparedChange::validateWith(ListValidator validator, QStringList keys, std::vector<std::string> fields) {
    validator_ = std::move(validator);
    validationKeys_ = std::move(keys);
    validationFields_ = std::move(fields);
}

QStringList PreparedChange::keys() const {
    QStringList out;
    for (const Entry& e : entries_) out << e.key.name();
    if (countersStored_) out << keys::docCounters.name();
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
    QStringList written;
    // The books may go while the worker writes (the program or a test closing): then nothing is
    // left to tell, and their store and lists are not reached.
    const QPointer<Books> alive(&books_);
    // The lists the books number, numbered as a BooksChange numbers them: through the books'
    // numbering, which knows the numbers of the list images it read or saw written.
    std::vector<std::pair<StorageKey, RecordList*>> toNumber;
    const Books::WorkerNumbering number = books_.numberingForWorkers();
    if (number && !numberNothing_)
        for (Entry& e : entries_)
            if (numberingOf(e.key)) toNumber.emplace_back(e.key, &e.list);
    auto numbers = std::make_shared<Numbers>();
    try {
        if (!toNumber.empty()) {
            // The rows are numbered before the transaction (their stored forms are made before it
            // starts), against the counters as they are now; the transaction raises the counters
            // with them unless a counter that gave numbers moved in between.
            numbers->seen = DocNumbering::countersOf(books_.text(keys::docCounters));
            numbers->read.resize(toNumber.size());
            auto numbering = offthread::run([numbers, toNumber, number]() -> Failure {
                try {
                    Json counters = numbers->seen;
                    for (std::size_t i = 0; i < toNumber.size(); ++i) {
                        const auto& [key, list] = toNumber[i];
                        if (number(key, list->rows, counters, &numbers->read[i]) > 0)
                            for (const QString& prefix : prefixesOf(key))
                                if (!numbers->gave.contains(prefix)) numbers->gave << prefix;
                    }
                    numbers->raised = std::move(counters);
                } catch (...) {
                    return {std::current_exception()};
                }
                return {};
            });
            if (const Failure failed = co_await numbering; failed.error) std::rethrow_exception(failed.error);
            if (!alive) throw std::runtime_error("the books were closed while a change was numbered");
            if (numbers->raised != numbers->seen || !numbers->gave.isEmpty()) {
                store::ListStore::TextStep step{keys::docCounters.name(), [numbers](const std::optional<std::string>& stored) {
                                     return std::optional<std::string>(countersAfter(*numbers, stored));
                                 }};
                // The counters live in the main database: lists of another database (the
                // institution's) have them stored first, in a write of their own (a gap in the
                // numbers when the lists' write then fails, never a number twice).
                if (std::strcmp(database_, keys::docCounters.database) == 0) {
                    steps.push_back(std::move(step));
                } else {
                    auto first = books_.store().mainDb().saveListsAtomicallyOnWorker({}, {}, {}, {}, {std::move(step)});
                    const QStringList countersWritten = co_await first;
                    if (!alive) throw std::runtime_error("the books were closed while a change was numbered");
                    books_.beginOwnWrite();
                    try {
                        books_.store().mainDb().announceWritten(countersWritten);
                    } catch (...) {
                        books_.endOwnWrite();
                        throw;
                    }
                    books_.endOwnWrite();
                }
                countersStored_ = true;
            }
        }
        for (const Text& t : texts_) steps.push_back({t.key.name(), t.next});
        const ListValidation check = PartyNames::checkOf(
            std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return PartyNames::namesParties(e.key); }),
            {validator_, validationKeys_, validationFields_});
        auto writing = books_.store().of(StorageKey{database_, ""}).saveListsAtomicallyOnWorker(
            std::move(lists), check.check, check.keys, check.fields, std::move(steps));
        written = co_await writing;
    } catch (...) {
        committing_ = false;
        countersStored_ = false;
        throw;
    }
    committing_ = false;
    committed_ = true;
    if (!alive) co_return;
    // Asked again: the store may have opened its files anew while the worker wrote.
    LocalDb& db = books_.store().of(StorageKey{database_, ""});
    // Lists written as they were numbered: the next numbering reads only the rows changed after.
    if (DocNumbering* numbering = books_.numbering())
        for (std::size_t i = 0; i < toNumber.size() && i < numbers->read.size(); ++i)
            if (!toNumber[i].second->mergedOnLastSave())
                numbering->rememberSaved(toNumber[i].second->rows, std::move(numbers->read[i]));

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
