/*
 * Holds the debt book's changes and list figures over the lists kept in Books. A change runs a
 * small operation on the list of a BooksChange; a refusal drops it, otherwise it is committed, and
 * an error thrown by the commit becomes a BookError. The announcement comes back through
 * onBooksChanged, which raises the version and tells the listeners. Readers such as rows() call
 * ensureIndex first, which remakes only the figures that indexStale_, dirty_ or a longer list call
 * for. A change to the accounts therefore has to leave its mark before listeners hear of it.
 */
#include "debtbook/core/book_keeper.h"

#include "books/books_change.h"
#include "books/write_error.h"
#include "debtbook/core/book_reports.h"
#include "models/audit.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/typed_number.h"

#include <QPointer>

#include <algorithm>
#include <future>
#include <thread>

namespace kavlo::debtbook {

namespace keys = books::keys;

namespace {

bool isBookKey(const QString& key) {
    return key == keys::bookAccounts.name() || key == keys::bookReminders.name() || key == keys::bookCurrencies.name();
}

// 1 January 2000, local time, for accounts without a dated entry.
qint64 noMovementKey() {
    // Worked out once and then shared. rowOf may run on several threads at a time, and C++ makes
    // the first initialisation of a local static safe for that.
    static const qint64 key = timetext::Instant::fromDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime)).microsSinceEpoch;
    return key;
}

// Only a refusal by the stored data is told apart; any other exception counts as a failed write.
BookError errorOf(const std::exception& e) {
    return books::writeErrorOf(e) == books::WriteError::refused ? BookError::refused : BookError::failed;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new BookError has no text. The return
// after it covers a value outside the enum.
const char* bookErrorKey(BookError error) {
    switch (error) {
    case BookError::failed:
    case BookError::refused: return "save_failed_retry";
    case BookError::accountGone: return "book_account_gone";
    case BookError::entryGone: return "book_entry_gone";
    case BookError::invoiceEntry: return "book_invoice_entry";
    }
    return "save_failed_retry";
}

BookKeeper::BookKeeper(books::Books& books, const Clock& clock, QObject* parent)
    : QObject(parent), books_(books), clock_(clock) {
    // Passing this as the context ends the connection when the keeper is destroyed, so the lambda
    // never runs on a dead object.
    connect(&books_, &books::Books::changed, this, [this](const QStringList& keys) { onBooksChanged(keys); });
}

QCoro::Task<> BookKeeper::load() {
    QPointer<BookKeeper> self(this);
    books::Books& books = books_;
    // The three reads run at once (a task starts when it is made); the small lists are in before
    // the accounts are parsed.
    auto accounts = books.list(keys::bookAccounts).load();
    auto reminders = books.list(keys::bookReminders).load();
    auto currencies = books.list(keys::bookCurrencies).load();
    co_await std::move(accounts);
    co_await std::move(reminders);
    co_await std::move(currencies);
    // The keeper may be destroyed while the reads are awaited, for instance when its screen
    // closes. No member may be touched after the first co_await until this check has passed.
    if (!self) co_return;
    loaded_ = true;
    // The rows may be new ones after a read, so the figures are made again from the whole list,
    // and the raised version tells callers that what they worked out earlier is out of date.
    indexStale_ = true;
    ++version_;
}

const std::vector<Json>& BookKeeper::accounts() const { return books_.list(keys::bookAccounts).current().rows.view(); }

const std::vector<Json>& BookKeeper::reminders() const { return books_.list(keys::bookReminders).current().rows.view(); }

std::vector<QString> BookKeeper::extraCurrencies() const {
    std::vector<QString> out;
    for (const Json& c : books_.list(keys::bookCurrencies).current().rows) {
        const QString name = json::text(c, "name");
        if (!name.isEmpty()) out.push_back(name);
    }
    return out;
}

// Runs for each announcement of the books, including those raised inside this keeper's own commit.
// The version and the stale mark are set before changed() is emitted, because a listener may read
// rows() straight from its slot.
void BookKeeper::onBooksChanged(const QStringList& changedKeys) {
    if (!std::any_of(changedKeys.begin(), changedKeys.end(), isBookKey)) return;
    ++version_;
    // Both signs are needed: committing_ alone would also take a foreign announcement that arrives
    // during the commit for this keeper's own, and its accounts would then not be read whole.
    const bool heard = !(committing_ && books_.tellingOwnChange());
    // A change of this keeper refreshes the rows it touched; anything else is read whole again.
    if (heard && changedKeys.contains(keys::bookAccounts.name())) indexStale_ = true;
    emit changed(heard);
}

// Works out one account's figures from its JSON alone. It changes no member, which lets
// ensureIndex call it from several threads. An entry of the list that is no object still gets a
// row, an inactive one, so that positions in index_ and accounts() stay the same.
BookKeeper::Row BookKeeper::rowOf(const Json& account) const {
    Row row;
    if (!account.is_object()) {
        row.active = false;
        return row;
    }
    row.id = json::idOf(account);
    row.active = !DebtBook::isDeleted(account);
    // rows() brings the query into the same form, western digits and lower case. The two must
    // change together, or a search would miss accounts that match.
    row.search = typed::westernDigits(json::text(account, "name") + u' ' + json::text(account, "phone") + u' ' +
                                      json::text(account, "docNo"))
                     .toLower();
    const auto last = DebtBook::lastMovement(account);
    row.sortKey = last ? last->microsSinceEpoch : noMovementKey();
    if (const Json* list = json::field(account, "transactions"); list && list->is_array()) {
        // Counted by the stored text (DebtBook::currencyOf's reading), in the order the currencies
        // first appear; a text is made once per currency, not once per entry.
        std::vector<std::pair<const std::string*, int>> counted;  // null: the base currency
        // Three entries in "USD", none and "USD" give two counts: "USD" 2 and the base currency 1.
        // A missing, empty or non-text currency counts as the base. The pointers lead into the
        // account's own JSON, so they hold only while the list is left alone.
        for (const Json& e : *list) {
            if (!e.is_object()) continue;
            const Json* c = json::field(e, "currency");
            const std::string* name =
                c && c->is_string() && !c->get_ref<const std::string&>().empty() ? &c->get_ref<const std::string&>() : nullptr;
            // Equal pointers cover the base currency, where both are null; the texts are compared
            // only when neither is null.
            auto it = std::find_if(counted.begin(), counted.end(), [&](const auto& p) {
                return p.first == name || (p.first && name && *p.first == *name);
            });
            if (it == counted.end()) counted.emplace_back(name, 1);
            else ++it->second;
        }
        row.counts.reserve(counted.size());
        for (const auto& [name, n] : counted)
            row.counts.emplace_back(name ? Currency(QString::fromStdString(*name)) : Currency(), n);
    }
    return row;
}

// Brings index_ and order_ up to date in three steps: the whole list when it is stale, then
// accounts added at the end, then the touched rows. Afterwards index_ has one row for each stored
// account at the same position, which the callers rely on when they use one index for both.
void BookKeeper::ensureIndex() {
    const std::vector<Json>& list = accounts();
    bool reorder = false;
    // Fewer accounts than rows means that some were removed and positions may have shifted, so
    // single rows can no longer be matched.
    if (indexStale_ || index_.size() > list.size()) {
        index_.clear();
        // Sized before the threads start: each part then writes only its own elements and the
        // vector never moves under them.
        index_.resize(list.size());
        // A whole book's figures are made in parts side by side (2,000 accounts of 50 entries read
        // every entry); the rows are only read meanwhile, and this thread waits for the parts.
        constexpr std::size_t kAccountsPerPart = 250;
        // hardware_concurrency() may answer 0, hence the 1. With 8 threads, 2,000 accounts allow
        // 2000 / 250 + 1 = 9 parts, cut to 8, of 250 accounts each; 600 accounts make 3 parts of
        // 200. Fewer than 250 stay on this thread alone.
        const std::size_t parts =
            std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), list.size() / kAccountsPerPart + 1);
        const std::size_t step = (list.size() + parts - 1) / std::max<std::size_t>(parts, 1);
        const auto make = [this, &list](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) index_[i] = rowOf(list[i]);
        };
        std::vector<std::future<void>> running;
        // Starts at the second part, as this thread makes the first one itself below. For an empty
        // list step is 0, but the condition fails at once, so the loop cannot run forever.
        for (std::size_t from = step; from < list.size(); from += step)
            running.push_back(std::async(std::launch::async, make, from, std::min(list.size(), from + step)));
        make(0, std::min(list.size(), step));
        // get() waits for the part and throws here whatever it threw. indexStale_ is cleared only
        // afterwards, so a build that failed is done again at the next read.
        for (auto& r : running) r.get();
        indexStale_ = false;
        dirty_.clear();
        reorder = true;
    }
    while (index_.size() < list.size()) {
        index_.push_back(rowOf(list[index_.size()]));
        reorder = true;
    }
    for (std::size_t i : dirty_) {
        // A touched position can lie past the end when the list has changed since it was noted;
        // such a one is skipped.
        if (i < list.size()) index_[i] = rowOf(list[i]);
        reorder = true;
    }
    dirty_.clear();
    if (!reorder && order_.size() <= index_.size()) return;
    order_.clear();
    for (std::size_t i = 0; i < index_.size(); ++i)
        if (index_[i].active) order_.push_back(i);
    // The stable sort keeps accounts with the same last movement in stored order, for instance
    // those without a dated entry, so they don't jump about between rebuilds.
    std::stable_sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) { return index_[a].sortKey > index_[b].sortKey; });
}

// The order is that of first appearance: the base currency, the added names, then account by
// account the currencies of its entries and of its balances. A balance counts even when no entry
// uses its currency. add() drops repeats.
std::vector<Currency> BookKeeper::currencies() {
    ensureIndex();
    std::vector<Currency> out{std::nullopt};
    auto add = [&](const Currency& c) {
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    };
    for (const QString& name : extraCurrencies()) add(name);
    const std::vector<Json>& list = accounts();
    for (std::size_t i = 0; i < index_.size(); ++i) {
        for (const auto& [c, n] : index_[i].counts) add(c);
        const Json* balances = json::field(list[i], "balances");
        if (balances && balances->is_object()) {
            for (auto it = balances->begin(); it != balances->end(); ++it) add(QString::fromStdString(it.key()));
        }
    }
    return out;
}

int BookKeeper::entryCount(std::size_t index, const Currency& currency) {
    ensureIndex();
    if (index >= index_.size()) return 0;
    for (const auto& [c, n] : index_[index].counts)
        if (c == currency) return n;
    return 0;
}

// Walks order_, so the result is already sorted and holds active accounts only. The answered
// numbers are positions in accounts() and lose their meaning once that list changes.
std::vector<std::size_t> BookKeeper::rows(const Currency& currency, BookFilter filter, const QString& query) {
    ensureIndex();
    const std::vector<Json>& list = accounts();
    const QString q = typed::westernDigits(query.trimmed()).toLower();
    std::vector<std::size_t> out;
    out.reserve(order_.size());
    for (std::size_t i : order_) {
        const Json& a = list[i];
        const double balance = DebtBook::balanceOf(a, currency);
        // Under an added currency an account shows only if it has a balance or an entry in it. The
        // base currency, an empty optional, skips this test, so a new account without entries is
        // still listed there.
        if (currency && balance == 0.0 && entryCount(i, currency) == 0) continue;
        // A balance of exactly 0 passes neither direction filter; it shows only under "all".
        if (filter == BookFilter::owesMe && !(balance > 0)) continue;
        if (filter == BookFilter::iOwe && !(balance < 0)) continue;
        if (!q.isEmpty() && !index_[i].search.contains(q)) continue;
        out.push_back(i);
    }
    return out;
}

int BookKeeper::indexOf(const std::vector<Json>& list, const QString& id) const {
    const json::IdMatch wanted(id);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (wanted(list[i])) return static_cast<int>(i);
    return -1;
}

// The pointer leads into the stored list, so use it before the next change and don't keep it.
const Json* BookKeeper::account(const QString& id) const {
    const std::vector<Json>& list = accounts();
    const int at = indexOf(list, id);
    return at < 0 ? nullptr : &list[static_cast<std::size_t>(at)];
}

// Runs `op(accounts, touched)` on the stored accounts inside one change and commits it. The op
// answers a BookResult<bool>: false or an error drops the change (nothing written).
template <class Op>
BookResult<bool> BookKeeper::changeAccounts(Op&& op) {
    // A list written elsewhere is read again by the change: the figures are then read whole too.
    if (books_.list(keys::bookAccounts).stale() || !books_.list(keys::bookAccounts).loaded()) indexStale_ = true;
    // Nothing reaches the stored accounts until commit(); op works on the list this change hands
    // out.
    books::BooksChange change(books_);
    RecordList& list = change.list(keys::bookAccounts);
    Touched touched;
    BookResult<bool> outcome = op(list, touched);
    // An answer of false is no error: the change is dropped all the same, and the caller gets
    // false back.
    if (!outcome || !*outcome) {
        change.drop();
        return outcome;
    }
    // Every account is stored with an id.
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Read through a const view, so that looking for missing ids does not touch rows that need
        // no change.
        const Json& a = std::as_const(list.rows)[i];
        if (a.is_object() && !json::hasText(a, "id")) {
            Audit::ensureId(list.rows[i], &clock_);
            touched.rows.push_back(i);
        }
    }
    try {
        committing_ = true;
        // Noted before the commit, because the commit announces the change and a listener may call
        // rows() while it still runs. Noted later, that listener would get the old figures.
        dirty_.insert(dirty_.end(), touched.rows.begin(), touched.rows.end());
        change.commit();
        committing_ = false;
    } catch (const std::exception& e) {
        committing_ = false;
        qCWarning(kavloStore) << "debt book: the accounts were not written:" << e.what();
        // dirty_ now names rows whose changes were not written, and a listener may have read
        // figures in between, so the whole index is made again.
        indexStale_ = true;
        return kavlo::fail(errorOf(e));
    }
    return true;
}

// The same course for the reminders and currencies. These have no index, so nothing is marked
// touched; op answers the reason for a refusal, or nothing to go on and commit.
template <class Op>
BookResult<void> BookKeeper::changeList(books::StorageKey key, Op&& op) {
    books::BooksChange change(books_);
    RecordList& list = change.list(key);
    const std::optional<BookError> refused = op(list);
    if (refused) {
        change.drop();
        return kavlo::fail(*refused);
    }
    try {
        committing_ = true;
        change.commit();
        committing_ = false;
    } catch (const std::exception& e) {
        committing_ = false;
        qCWarning(kavloStore) << "debt book: a list was not written:" << e.what();
        return kavlo::fail(errorOf(e));
    }
    return kavlo::success;
}

// Looks like a plain read but can write: an account without an id gets one, which is committed and
// announced before the call returns. The index is checked again inside the change, as the list may
// have been read anew there.
QString BookKeeper::idOf(std::size_t index) {
    const std::vector<Json>& list = accounts();
    if (index >= list.size()) return {};
    const QString id = json::idOf(list[index]);
    if (!id.isEmpty()) return id;
    QString given;
    const auto r = changeAccounts([&](RecordList& accounts, Touched& touched) -> BookResult<bool> {
        if (index >= accounts.size() || !std::as_const(accounts.rows)[index].is_object()) return kavlo::fail(BookError::accountGone);
        given = Audit::ensureId(accounts.rows[index], &clock_);
        touched.rows.push_back(index);
        return true;
    });
    return r ? given : QString();
}

BookResult<QString> BookKeeper::addEntry(const QString& accountId, const QString& name, const QString& phone,
                                         const Currency& currency, const QDateTime& date, const QString& note,
                                         bool owesMe, double amount) {
    QString id;
    const auto r = changeAccounts([&](RecordList& accounts, Touched& touched) -> BookResult<bool> {
        std::size_t at;
        // A given id decides alone; name and phone are used only without one. An id that is no
        // longer found is answered as accountGone and never falls back to the name.
        if (!accountId.isEmpty()) {
            const int found = indexOf(accounts.rows.view(), accountId);
            if (found < 0) return kavlo::fail(BookError::accountGone);
            at = static_cast<std::size_t>(found);
        } else {
            at = DebtBook::findOrCreate(accounts, name, phone, &clock_);
        }
        // The reference is taken only after findOrCreate, which may add a row and so move the
        // others in memory.
        Json& account = accounts.rows[at];
        Audit::ensureId(account, &clock_);
        // The id is read inside the change but answered only when the commit went through, so a
        // caller never gets the id of an account that was not stored.
        id = json::idOf(account);
        DebtBook::addEntry(account, currency, date, note, owesMe, amount, QStringLiteral("book"), Json::object(), &clock_);
        touched.rows.push_back(at);
        return true;
    });
    if (!r) return kavlo::fail(r.error());
    return id;
}

BookResult<void> BookKeeper::editEntry(const QString& accountId, const QString& entryId, const QDateTime& date,
                                       const QString& note, bool owesMe, double amount) {
    const auto r = changeAccounts([&](RecordList& accounts, Touched& touched) -> BookResult<bool> {
        const int at = indexOf(accounts.rows.view(), accountId);
        if (at < 0) return kavlo::fail(BookError::accountGone);
        // Checked on a const view first, so a refusal touches no row.
        Json probe = std::as_const(accounts.rows)[static_cast<std::size_t>(at)];
        // The edit is made on the copy, which goes back into the list only when it was accepted. A
        // refusal other than notFound is reported as an entry tied to an invoice.
        if (const auto refusal = DebtBook::editEntry(probe, entryId, date, note, owesMe, amount))
            return kavlo::fail(*refusal == EntryRefusal::notFound ? BookError::entryGone : BookError::invoiceEntry);
        accounts.rows[static_cast<std::size_t>(at)] = std::move(probe);
        touched.rows.push_back(static_cast<std::size_t>(at));
        return true;
    });
    if (!r) return kavlo::fail(r.error());
    return kavlo::success;
}

BookResult<void> BookKeeper::deleteEntry(const QString& accountId, const QString& entryId) {
    const auto r = changeAccounts([&](RecordList& accounts, Touched& touched) -> BookResult<bool> {
        const int at = indexOf(accounts.rows.view(), accountId);
        if (at < 0) return kavlo::fail(BookError::accountGone);
        // As in editEntry, the deletion is tried on a copy, and a refused one leaves the stored
        // row untouched.
        Json probe = std::as_const(accounts.rows)[static_cast<std::size_t>(at)];
        if (const auto refusal = DebtBook::deleteEntry(probe, entryId))
            return kavlo::fail(*refusal == EntryRefusal::notFound ? BookError::entryGone : BookError::invoiceEntry);
        accounts.rows[static_cast<std::size_t>(at)] = std::move(probe);
        touched.rows.push_back(static_cast<std::size_t>(at));
        return true;
    });
    if (!r) return kavlo::fail(r.error());
    return kavlo::success;
}

BookResult<void> BookKeeper::closeAccount(const QString& accountId, const Currency& currency, const QString& note) {
    const auto r = changeAccounts([&](RecordList& accounts, Touched& touched) -> BookResult<bool> {
        const int at = indexOf(accounts.rows.view(), accountId);
        if (at < 0) return kavlo::fail(BookError::accountGone);
        // Changed in place without a copy, since this operation gives no refusal that would have
        // to be undone.
        DebtBook::closeAccount(accounts.rows[static_cast<std::size_t>(at)], currency, note, clock_.nowLocal(), &clock_);
        touched.rows.push_back(static_cast<std::size_t>(at));
        return true;
    });
    if (!r) return kavlo::fail(r.error());
    return kavlo::success;
}

BookResult<bool> BookKeeper::transfer(const QString& fromId, const QString& toId, const QString& toName,
                                      const Currency& currency, double amount) {
    bool moved = false;
    const auto r = changeAccounts([&](RecordList& accounts, Touched& touched) -> BookResult<bool> {
        const int from = indexOf(accounts.rows.view(), fromId);
        if (from < 0) return kavlo::fail(BookError::accountGone);
        std::size_t to;
        if (!toId.isEmpty()) {
            const int found = indexOf(accounts.rows.view(), toId);
            if (found < 0) return kavlo::fail(BookError::accountGone);
            to = static_cast<std::size_t>(found);
        } else {
            to = DebtBook::findOrCreate(accounts, toName, {}, &clock_);
        }
        // Tested after both ways of finding the target, because toName can also lead back to the
        // paying account. False drops the change, and transfer answers false with nothing written.
        if (to == static_cast<std::size_t>(from)) return false;
        Json& a = accounts.rows[static_cast<std::size_t>(from)];
        Json& b = accounts.rows[to];
        DebtBook::transfer(a, b, currency, amount, clock_.nowLocal(), &clock_);
        touched.rows.push_back(static_cast<std::size_t>(from));
        // Both accounts are marked, as the move changes the figures of each.
        touched.rows.push_back(to);
        moved = true;
        return true;
    });
    // moved is already true when a commit fails, so the error has to be looked at first.
    if (!r) return kavlo::fail(r.error());
    return moved;
}

BookResult<Currency> BookKeeper::addCurrency(const QString& name, const QString& baseLabel) {
    if (name.isEmpty() || name == baseLabel) return Currency{};
    const std::vector<QString> extras = extraCurrencies();
    // Names are compared exactly, so "usd" and "USD" are two currencies. A name that is already
    // there is simply selected, without a write.
    if (std::find(extras.begin(), extras.end(), name) != extras.end()) return Currency{name};
    const auto r = changeList(keys::bookCurrencies, [&](RecordList& list) -> std::optional<BookError> {
        list.rows.push_back(Json{{"name", name.toStdString()}});
        return std::nullopt;
    });
    if (!r) return kavlo::fail(r.error());
    return Currency{name};
}

BookResult<void> BookKeeper::addReminder(const QString& accountId, const QDateTime& due, const QString& note) {
    const Json* account = this->account(accountId);
    if (!account) return kavlo::fail(BookError::accountGone);
    // Made before the change begins, while the account pointer is still good; the lambda then
    // needs only the finished reminder.
    const Json reminder = BookReminders::make(*account, due, note, &clock_);
    return changeList(keys::bookReminders, [&](RecordList& list) -> std::optional<BookError> {
        list.rows.push_back(reminder);
        return std::nullopt;
    });
}

BookResult<void> BookKeeper::setReminderDone(const QString& reminderId, bool done) {
    return changeList(keys::bookReminders, [&](RecordList& list) -> std::optional<BookError> {
        const int at = indexOf(list.rows.view(), reminderId);
        // A reminder that is gone is answered as entryGone, and the change is dropped without a
        // write.
        if (at < 0) return BookError::entryGone;
        list.rows[static_cast<std::size_t>(at)]["done"] = done;
        return std::nullopt;
    });
}

BookResult<void> BookKeeper::deleteReminder(const QString& reminderId) {
    return changeList(keys::bookReminders, [&](RecordList& list) -> std::optional<BookError> {
        const json::IdMatch id(reminderId);
        // Removes each row with this id, should there be more than one. When none matched, the
        // refusal keeps an unchanged list from being written and announced.
        const std::size_t removed = list.rows.eraseIf([&](const Json& r) { return id(r); });
        if (removed == 0) return BookError::entryGone;
        return std::nullopt;
    });
}

}  // namespace kavlo::debtbook
