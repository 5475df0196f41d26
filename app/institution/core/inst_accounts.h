#pragma once
// The institution's bank and cash accounts ("banks", numbered "BA") and their movements. An
// account's stored map, as the form writes a new one: "id" (the epoch milliseconds of its
// creation, as text), "name", "type" ("cash", "bank" or "pocket"), "opening" (a double, may be
// negative), "transactions" (newest first); an edit overwrites only the name, the type and the
// opening balance on the stored map, so the id, the number and the movements stay.
//
// A movement is {"type", "amount", "note", "date"}: "deposit" or "withdraw" on one account; a
// transfer is two movements written in one change, "transfer_out" on the source and "transfer_in"
// on the target, each naming the other account in "linkedAccountId", with the same amount, note
// and date. A withdrawal or a transfer above the source's balance is refused (an amount equal to
// it leaves 0); an account whose balance is below 0 takes deposits only.

#include "institution/core/inst_staff_rows.h"

#include <QString>
#include <QStringList>

namespace kavlo::institution {

// "cash", "bank", "pocket", in the form's order.
const QStringList& accountTypes();
// The account's place in the list by its "id", or nothing.
std::optional<std::size_t> accountIndex(const TrackedRows& banks, const QString& id);
// The sum of the balances of all accounts (bankBalance).
double totalCash(const TrackedRows& banks);

struct AccountForm {
    QString name;
    QString type;
    QString opening;  // typed; empty counts 0, a negative balance is allowed
};
// The opening balance the form holds: empty is 0; anything else a finite number.
std::optional<double> formOpening(const QString& text);

// Adds the account (at the end, with a new id) or overwrites the form's fields of the account of
// `id`. A blank name, an opening balance that is not a finite number and a type outside the three
// are refused; an account gone meanwhile is `changed`. Answers the account's id.
QCoro::Task<Result<QString, InstListError>> saveAccount(InstLists in, std::optional<QString> id, AccountForm form);
// Removes the account; the other legs of its transfers stay in the other accounts.
QCoro::Task<Result<void, InstListError>> deleteAccount(InstLists in, QString id);

struct Movement {
    QString accountId;
    QString kind;     // "deposit", "withdraw" or "transfer"
    QString amount;   // typed
    QString note;
    QString targetId; // a transfer's other account
};
// Records the movement, checked in this order: the amount (a finite number above 0), the balance
// (withdrawal and transfer), the target (a transfer's, not the account itself); an account or a
// target gone is `changed`. When another device changed the accounts meanwhile, the movement is
// checked and made again on what that device stored.
QCoro::Task<Result<void, InstListError>> recordMovement(InstLists in, Movement movement);

}  // namespace kavlo::institution
