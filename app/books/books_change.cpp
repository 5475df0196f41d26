#include "books/books_change.h"

#include "books/numbered_lists.h"
#include "books/party_names.h"
#include "books/prepared_change.h"
#include "storage/local_store.h"
#include "store/store_error.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace kavlo::books {

static_assert(std::is_same_v<ListsByKey, LocalDb::ListsByKey> && std::is_same_v<ListValidator, LocalDb::Validator>,
              "a change hands its validator to the store as it is");

qint64 serialOf(const std::optional<std::string>& text) {
    if (!text) return 0;
    bool ok = false;
    const double stored = QLocale::c().toDouble(QString::fromStdString(*text).trimmed(), &ok);
    // Compared as a double: a value beyond any whole number is never converted.
    if (!ok || !std::isfinite(stored) || stored <= 0 || stored >= static_cast<double>(DocNumbering::kLastNumber) + 1) return 0;
    return static_cast<qint64>(std::trunc(stored));
}

std::string serialText(qint64 value) { return json::dump(Json(static_cast<double>(value))); }

std::optional<std::string> serialRaisedTo(const std::optional<std::string>& stored, qint64 value, bool claimed) {
    if (serialOf(stored) < value) return serialText(value);
    if (claimed) throw StateError(StateRefusal::changedElsewhere, "the serial taken was given meanwhile");
    return std::nullopt;
}

BooksChange::~BooksChange() {
    if (open()) drop();
}

void BooksChange::sameDatabase(StorageKey key) {
    if (database_ && std::strcmp(database_, key.database) != 0)
        throw std::invalid_argument("a change writes the lists of one database");
    database_ = key.database;
}

RecordList& BooksChange::list(StorageKey key) {
    for (Entry& e : entries_)
        if (e.key == key) return *e.list;
    if (!open()) throw std::logic_error("the change is over");
    sameDatabase(key);
    ListRepository& repository = books_.list(key);
    RecordList& kept = repository.working();
    ++repository.changes_;
    ++repository.edits_;
    entries_.push_back({key, &kept, &repository, {}});
    return kept;
}

void BooksChange::include(StorageKey key, RecordList& list, std::function<void(bool)> done) {
    for (const Entry& e : entries_)
        if (e.key == key) throw std::invalid_argument("the list is in the change already");
    if (!open()) throw std::logic_error("the change is over");
    sameDatabase(key);
    entries_.push_back({key, &list, nullptr, std::move(done)});
}

qint64 BooksChange::takeSerial(StorageKey counter) {
    if (auto known = serial(counter)) return *known;
    sameDatabase(counter);
    const qint64 next = DocNumbering::nextAfter(serialOf(books_.store().of(counter).getString(counter.name())), counter.name());
    serials_.push_back({counter, next});
    return next;
}

void BooksChange::useSerial(StorageKey counter, qint64 value) { setSerial(counter, value, false); }

void BooksChange::claimSerial(StorageKey counter, qint64 value) { setSerial(counter, value, true); }

void BooksChange::setSerial(StorageKey counter, qint64 value, bool claimed) {
    sameDatabase(counter);
    for (Serial& s : serials_)
        if (s.key == counter) {
            s.value = value;
            s.claimed = claimed;
            return;
        }
    serials_.push_back({counter, value, claimed});
}

std::optional<qint64> BooksChange::serial(StorageKey counter) const {
    for (const Serial& s : serials_)
        if (s.key == counter) return s.value;
    return std::nullopt;
}

void BooksChange::putText(StorageKey key,
                          std::function<std::optional<std::string>(const std::optional<std::string>&)> next) {
    sameDatabase(key);
    texts_.push_back({key, std::move(next)});
}

void BooksChange::map(StorageKey key, TextMap& map) {
    if (!open()) throw std::logic_error("the change is over");
    sameDatabase(key);
    maps_.push_back({key, &map, nullptr});
}

void BooksChange::validateWith(ListValidator validator, QStringList keys, std::vector<std::string> fields) {
    validator_ = std::move(validator);
    validationKeys_ = std::move(keys);
    validationFields_ = std::move(fields);
}

QStringList BooksChange::keys() const {
    QStringList out;
    for (const Entry& e : entries_) out << e.key.name();
    return out;
}

bool BooksChange::startCommit() {
    if (committed_) throw std::logic_error("the change was committed already");
    if (dropped_) throw std::logic_error("the change was dropped");
    if (committing_) throw std::logic_error("the change is being written");
    if (entries_.empty() && serials_.empty() && texts_.empty() && maps_.empty()) {
        committed_ = true;
        return false;
    }
    if (merge_ && (entries_.size() != 1 || !numbered().empty() || holdsParties() || !serials_.empty() ||
                   !texts_.empty() || !maps_.empty() || validator_))
        throw std::logic_error("only a change of one list alone merges with what was stored");
    return true;
}

std::vector<const BooksChange::Entry*> BooksChange::numbered() const {
    std::vector<const Entry*> out;
    // Books without a numbering (a test's, a book that numbers nothing) leave every row as it is.
    if (!books_.numbering() || numberNothing_) return out;
    for (const Entry& e : entries_)
        if (numberingOf(e.key)) out.push_back(&e);
    return out;
}

bool BooksChange::holdsParties() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return PartyNames::namesParties(e.key); });
}

struct BooksChange::Prepared {
    std::vector<store::ListStore::TextStep> steps;
    // The counters of a change of lists outside the main database, written there before them.
    std::vector<store::ListStore::TextStep> countersFirst;
    std::vector<std::pair<RecordList*, DocNumbering::ListNumbers>> numbered;
    std::vector<std::pair<QString, RecordList*>> lists;
    ListValidation check;
};

void BooksChange::prepare(LocalDb& db, Prepared& p) {
    // Numbering reads the counters as stored and raises them past every number the lists
    // hold; the counters are stored in the transaction, each raised to ours, never lowered. The
    // transaction may run on a worker later: a counter that gave numbers here and moved before it
    // (another writer gave numbers of the series meanwhile, maybe the same) refuses the change.
    if (const std::vector<const Entry*> lists = numbered(); !lists.empty()) {
        const Json seen = DocNumbering::countersOf(books_.store().mainDb().getString(DocNumbering::kCountersKey));
        Json counters = seen;
        QStringList gave;
        for (const Entry* e : lists) {
            DocNumbering::ListNumbers read;
            if (numberRows(e->key, e->list->rows, counters, books_.numbering(), &read) > 0)
                for (const QString& prefix : prefixesOf(e->key))
                    if (!gave.contains(prefix)) gave << prefix;
            p.numbered.emplace_back(e->list, std::move(read));
        }
        store::ListStore::TextStep step{DocNumbering::kCountersKey, [seen, counters, gave](const std::optional<std::string>& stored) {
                               try {
                                   return std::optional<std::string>(DocNumbering::givenCountersText(stored, seen, counters, gave));
                               } catch (const CountersMoved&) {
                                   throw StateError(StateRefusal::changedElsewhere, "a document counter moved while the change was numbered");
                               }
                           }};
        // The counters live in the main database: a change of another database's lists (the
        // institution's) cannot hold them in its transaction. They are stored first, in a write
        // of their own, so no number this change gives is given again even when its own write
        // then fails (a gap in the numbers, never a number twice).
        if (&db == &books_.store().mainDb()) p.steps.push_back(std::move(step));
        else p.countersFirst.push_back(std::move(step));
    }
    for (const Serial& s : serials_) {
        const qint64 value = s.value;
        const bool claimed = s.claimed;
        p.steps.push_back({s.key.name(), [value, claimed](const std::optional<std::string>& stored) {
                               return serialRaisedTo(stored, value, claimed);
                           }});
    }
    for (const Text& t : texts_) p.steps.push_back({t.key.name(), t.next});
    for (Map& m : maps_) {
        m.written = std::make_shared<TextMap>();
        p.steps.push_back(db.mapStep(m.key.name(), *m.map, m.written));
    }
    for (const Entry& e : entries_) p.lists.emplace_back(e.key.name(), e.list);
    p.check = PartyNames::checkOf(holdsParties(), {validator_, validationKeys_, validationFields_});
}

void BooksChange::commit() {
    if (!startCommit()) return;
    LocalDb& db = books_.store().of(StorageKey{database_, ""});
    Prepared p;
    try {
        prepare(db, p);
        books_.beginOwnWrite();
        try {
            if (!p.countersFirst.empty()) books_.store().mainDb().saveListsAtomically({}, {}, {}, {}, p.countersFirst);
            if (merge_) db.saveList(p.lists.front().first, *p.lists.front().second);
            else db.saveListsAtomically(p.lists, p.check.check, p.check.keys, p.check.fields, p.steps);
        } catch (...) {
            books_.endOwnWrite();
            throw;
        }
        books_.endOwnWrite();
    } catch (...) {
        drop();
        throw;
    }
    finish(p, {});
}

QCoro::Task<> BooksChange::commitAsync() {
    if (merge_) {
        commit();
        co_return;
    }
    if (!startCommit()) co_return;
    const QPointer<Books> books(&books_);
    Prepared p;
    LocalDb::HeldListsWritten written;
    try {
        committing_ = true;
        // The numbers of the numbered lists' images, where not known yet, are read on a worker
        // first: the numbering below then reads only the rows this change touched.
        if (DocNumbering* numbering = books_.numbering())
            for (const Entry* e : numbered()) co_await numbering->readNumbersOf(e->list->rows);
        if (!books) co_return;
        LocalDb& db = books_.store().of(StorageKey{database_, ""});
        prepare(db, p);
        if (!p.countersFirst.empty()) {
            // The counters' own write goes to the worker too, and is over before the lists' write
            // starts: a failed write of the lists leaves a gap in the numbers, never a number twice.
            auto first = books_.store().mainDb().saveListsAtomicallyOnWorker({}, {}, {}, {}, p.countersFirst);
            const QStringList countersWritten = co_await first;
            if (!books) co_return;
            books_.beginOwnWrite();
            try {
                books_.store().mainDb().announceWritten(countersWritten);
            } catch (...) {
                books_.endOwnWrite();
                throw;
            }
            books_.endOwnWrite();
        }
        LocalDb& listsDb = books_.store().of(StorageKey{database_, ""});
        auto writing = listsDb.saveListsAtomicallyAsync(p.lists, p.check.check, p.check.keys, p.check.fields, p.steps);
        written = co_await writing;
        committing_ = false;
    } catch (...) {
        committing_ = false;
        if (books) drop();
        throw;
    }
    if (!books) co_return;
    // Told as this change's own write: the repositories are brought up to date below, not marked.
    books_.beginOwnWrite();
    try {
        // Asked again: the store may have opened its files anew while the worker wrote.
        books_.store().of(StorageKey{database_, ""}).announceWritten(written.written);
    } catch (...) {
        books_.endOwnWrite();
        throw;
    }
    books_.endOwnWrite();
    finish(p, written.leftOnOldBase);
}

void BooksChange::finish(Prepared& p, const std::vector<bool>& leftOnOldBase) {
    committed_ = true;
    const auto left = [&](const RecordList* list) {
        for (std::size_t i = 0; i < p.lists.size() && i < leftOnOldBase.size(); ++i)
            if (p.lists[i].second == list) return bool(leftOnOldBase[i]);
        return false;
    };
    // Lists written as they were numbered: the next numbering reads only the rows changed after.
    for (auto& [numbered, read] : p.numbered)
        if (!numbered->mergedOnLastSave() && !left(numbered)) books_.numbering()->rememberSaved(numbered->rows, std::move(read));

    for (Map& m : maps_)
        if (m.written) books_.store().of(m.key).mapWritten(m.key.name(), *m.map, *m.written);

    QStringList keys;
    std::vector<ListRepository*> toldLists;
    for (Entry& e : entries_) {
        keys << e.key.name();
        if (e.repository) {
            --e.repository->changes_;
            e.repository->committed();
            toldLists.push_back(e.repository);
        } else if (ListRepository* kept = books_.existing(e.key)) {
            // A list kept outside the books was written over the key of a repository: it reads
            // the stored list again at its next use.
            kept->markStale();
            toldLists.push_back(kept);
        }
    }
    for (const auto* steps : {&p.countersFirst, &p.steps})
        for (const store::ListStore::TextStep& s : *steps)
            if (!keys.contains(s.key)) keys << s.key;
    for (Entry& e : entries_)
        if (e.done) e.done(true);
    for (ListRepository* repository : toldLists) emit repository->changed(keys);
    books_.announce(keys);
}

void BooksChange::drop() {
    if (!open()) return;
    dropped_ = true;
    for (Entry& e : entries_) {
        if (e.repository) {
            --e.repository->changes_;
            e.repository->revert();
        }
        if (e.done) e.done(false);
    }
}

}  // namespace kavlo::books
