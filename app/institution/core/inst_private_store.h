#pragma once
// The private accounts and their deals ("private_accounts", "private_deals" of the institution
// database; records in inst_private.h): reading them from the books' kept lists, and every write as
// one change of the books, in the institution's write lane (inst_write_lane.h), numbered "PA" and
// "PD" at its commit. Nothing here touches any other list.
//
// A stored record that cannot be read is carried on unchanged: it is not listed, never dropped, and
// a write aimed at it (the same id) is refused, since what it holds cannot be known. A stored text
// that is not a list is kept aside by the store and the key emptied (LocalDb::loadList).

#include "institution/core/inst_private.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

enum class PrivateError {
    unreadableStored,  // the stored record of that id cannot be read: nothing is written over it
    tooLarge,          // a quantity, a price or an amount beyond kDealFigureLimit, or not finite
    changedElsewhere,  // another writer changed what this write read; read again and retry
    failed,            // the store could not write; nothing was written
};

// What a read or write of the private accounts is given; references only: the books and the clock
// must outlive a write.
struct PrivateBooks {
    books::Books& books;
    const Clock& clock;
};

// Reads both lists on workers (the first read of big lists).
QCoro::Task<> loadPrivateAccounts(books::Books& books);

// ---- Reading (the books' kept lists) --------------------------------------------------------------

// The readable accounts not in the trash, latest "createdAt" text first (none last).
std::vector<PrivateAccount> privateAccounts(const PrivateBooks& in);
// The first stored account with the id, trashed ones included.
std::optional<PrivateAccount> privateAccountById(const PrivateBooks& in, const QString& id);
// The account's readable deals not in the trash, latest "createdAt" first (none last).
std::vector<PrivateDeal> privateDealsFor(const PrivateBooks& in, const QString& accountId);
// The first stored deal with the id, trashed ones included.
std::optional<PrivateDeal> privateDealById(const PrivateBooks& in, const QString& id);

// An account's figures over its deals not in the trash: `deals` counts them all, the sums leave
// the cancelled ones out; remaining = total - paid, never below 0.
struct PrivateTotals {
    int deals = 0;
    double total = 0;
    double paid = 0;
    double remaining = 0;
};
PrivateTotals privateAccountTotals(const std::vector<PrivateDeal>& dealsOfAccount);
PrivateTotals privateAccountTotals(const PrivateBooks& in, const QString& accountId);

// ---- Writes ---------------------------------------------------------------------------------------

// Inserts the account (stamped with its creation time when it has none) or replaces the stored one
// of its id (stamped with the actor and the time when an actor is given; an empty text is an
// actor). Answers the account as written, numbered.
QCoro::Task<Result<PrivateAccount, PrivateError>> upsertPrivateAccount(PrivateBooks in, PrivateAccount account,
                                                                       std::optional<QString> actor = std::nullopt);
// The same for a deal; its figures must be finite and within kDealFigureLimit, as must its entries'.
QCoro::Task<Result<PrivateDeal, PrivateError>> upsertPrivateDeal(PrivateBooks in, PrivateDeal deal,
                                                                 std::optional<QString> actor = std::nullopt);
// Moves the account to the trash and, in the same change, each of its deals not in the trash yet
// (the actor and the time); deals already there keep their stamps. Nothing for an unknown id.
QCoro::Task<Result<void, PrivateError>> trashPrivateAccount(PrivateBooks in, QString accountId, QString actor);
// Moves the deal to the trash; its entries stay inside it. Nothing for an unknown id.
QCoro::Task<Result<void, PrivateError>> trashPrivateDeal(PrivateBooks in, QString dealId, QString actor);
// Replaces the deal's entry of the same id in place, or appends it; the deal's own audit fields are
// left alone. Nothing for an unknown deal.
QCoro::Task<Result<void, PrivateError>> savePrivateEntry(PrivateBooks in, QString dealId, DealEntry entry);
// Removes every entry of the id from the deal. Nothing for an unknown deal.
QCoro::Task<Result<void, PrivateError>> removePrivateEntry(PrivateBooks in, QString dealId, QString entryId);

// A figure as typed: the trimmed text of digits with at most one "." read as a decimal number
// (infinite when too long for a double); any other text reads 0.
double readDealFigure(const QString& typed);
// Whether a figure may be stored: finite, not negative, at most kDealFigureLimit.
bool dealFigureAllowed(double value);

}  // namespace kavlo::institution
