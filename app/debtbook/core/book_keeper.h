#pragma once
// The debt book's three lists while a screen shows them, and every change the user makes to them.
// The lists are the books' repositories' ("kavlo_book_accounts", "kavlo_book_reminders",
// "kavlo_book_currencies"); each change finds its account by id in the list as stored now (a list
// a pull wrote is read again first), applies one DebtBook operation and is committed through one
// BooksChange before the call answers: merged three ways with what another device stored since
// (entries by id, balances by their moves), written, then announced. So a change is either written
// or nothing of it is kept in the lists, and the screen says which; a failed write is answered
// `failed` and the same call may be made again to retry it. Calls run on the UI thread one after
// the other, so no change overtakes another's write.
//
// The figures the book screen lists by (last movement, entry counts per currency, the search
// text) are computed once per data version: after a change of this keeper only for the accounts it
// touched, after any other write for the whole list.

#include "books/books.h"
#include "debtbook/core/debt_book.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <vector>

class Clock;

namespace kavlo::debtbook {

enum class BookError {
    failed,        // the store could not write; nothing was kept, the same call may be made again
    refused,       // the stored data refused it (changed on another device); read again and retry
    accountGone,   // no account of that id any more
    entryGone,     // no entry of that id any more (deleted here or on another device)
    invoiceEntry,  // an entry tied to an invoice: edited from the invoices only
};

template <class T>
using BookResult = kavlo::Result<T, BookError>;

// The rows' direction filter.
enum class BookFilter { all, owesMe, iOwe };

class BookKeeper : public QObject {
    Q_OBJECT
public:
    BookKeeper(books::Books& books, const Clock& clock, QObject* parent = nullptr);

    // Reads the three lists (on workers) when they were never read or were written elsewhere since.
    QCoro::Task<> load();
    bool loaded() const { return loaded_; }
    // The lists as they are now (empty until loaded).
    const std::vector<Json>& accounts() const;
    const std::vector<Json>& reminders() const;
    // The names of "kavlo_book_currencies" in stored order, empty names skipped.
    std::vector<QString> extraCurrencies() const;
    // Raised at every change of any of the three lists.
    quint64 version() const { return version_; }

    // The currencies offered: the base, the added ones, then every account's, each once.
    std::vector<Currency> currencies();
    // Indices of the active accounts that pass the filters, latest movement first (an account
    // without a dated entry counts as 1 January 2000).
    std::vector<std::size_t> rows(const Currency& currency, BookFilter filter, const QString& query);
    int entryCount(std::size_t index, const Currency& currency);
    // The account of that id, or null.
    const Json* account(const QString& id) const;
    // The id of the account at `index`, given one (and written) when it has none; empty on failure.
    QString idOf(std::size_t index);

    // ---- Changes; each is written (or refused) before it answers ------------------------------

    // An entry for the account of `accountId`, or when it is empty for the account named `name`
    // (made when no active account has that name). Answers the account's id.
    BookResult<QString> addEntry(const QString& accountId, const QString& name, const QString& phone,
                                 const Currency& currency, const QDateTime& date, const QString& note, bool owesMe,
                                 double amount);
    BookResult<void> editEntry(const QString& accountId, const QString& entryId, const QDateTime& date,
                               const QString& note, bool owesMe, double amount);
    BookResult<void> deleteEntry(const QString& accountId, const QString& entryId);
    BookResult<void> closeAccount(const QString& accountId, const Currency& currency, const QString& note);
    // To the account of `toId`, or when it is empty the account named `toName` (made when none
    // has it). Answers false, changing nothing, when the target is the account itself.
    BookResult<bool> transfer(const QString& fromId, const QString& toId, const QString& toName,
                              const Currency& currency, double amount);
    // A currency offered from now on; answers the currency to select, or nothing when the name is
    // empty or the base currency's label.
    BookResult<Currency> addCurrency(const QString& name, const QString& baseLabel);

    BookResult<void> addReminder(const QString& accountId, const QDateTime& due, const QString& note);
    BookResult<void> setReminderDone(const QString& reminderId, bool done);
    BookResult<void> deleteReminder(const QString& reminderId);

    const Clock& clock() const { return clock_; }

signals:
    // One of the three lists changed. `heard`: written elsewhere (a pull, an import, another
    // screen); the lists hold it after load().
    void changed(bool heard);

private:
    struct Row {
        QString id;
        QString search;  // name, phone and docNo, lower case, digits as 0-9
        qint64 sortKey = 0;
        bool active = true;
        std::vector<std::pair<Currency, int>> counts;
    };
    struct Touched {
        std::vector<std::size_t> rows;
    };

    void onBooksChanged(const QStringList& keys);
    void ensureIndex();
    Row rowOf(const Json& account) const;
    int indexOf(const std::vector<Json>& list, const QString& id) const;
    template <class Op>
    BookResult<bool> changeAccounts(Op&& op);
    template <class Op>
    BookResult<void> changeList(books::StorageKey key, Op&& op);

    books::Books& books_;
    const Clock& clock_;
    bool loaded_ = false;
    quint64 version_ = 0;
    bool committing_ = false;
    bool indexStale_ = true;
    std::vector<std::size_t> dirty_;
    std::vector<Row> index_;
    std::vector<std::size_t> order_;  // active accounts by last movement
};

// The text key that says what went wrong.
const char* bookErrorKey(BookError error);

}  // namespace kavlo::debtbook
