#pragma once
// The writes of the unified debt screen, each one change of the books: a due date or due term,
// a payment on an account, a new account. Each finds the live record again by its key inside the
// change, checks that what the user saw still holds, writes, and commits once with the account-name
// check; whatever fails drops the change, so nothing is half-written and the lists are back as
// stored.

#include "debt/core/unified_debt.h"
#include "utils/result.h"

#include <QDateTime>
#include <QString>

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::debt {

enum class DebtWriteError {
    changed,   // the record is gone or no longer what the user saw; nothing written
    refused,   // the stored data refused the save (changed on another device, a name in use)
    failed,    // the store could not write
};

// Writes "debtTerm" of an account (isParty) or "debtDueDate" of a sale or purchase: the live record
// (first active record of the side's list with the key) must still hold `from`. `to` equal to
// `from` writes nothing and succeeds.
Result<void, DebtWriteError> editDueTerm(books::Books& books, bool isSupplier, bool isParty, const QString& key,
                                         const QString& from, const QString& to);

struct DebtPayment {
    bool isSupplier = false;
    QString partyKey;
    double seenBalance = 0;  // the balance the user paid against
    double amount = 0;
    QString box;
    QDateTime date;
    QString note;
    DebtActor actor;
};
enum class DebtPaymentError {
    changedBalance,  // account gone, balance moved (here or in the stored books), or the engine refused
    failed,          // the store could not write
};
struct DebtPaymentDone {
    QString name;
    QString phone;
    double balance = 0;  // after the payment
};
// Records the payment on the live account and spreads it over its open documents, oldest first,
// then saves the side's accounts and documents in one transaction that reads the stored account
// again and refuses when its balance is no longer the one paid against.
Result<DebtPaymentDone, DebtPaymentError> recordDebtPayment(books::Books& books, const DebtPayment& payment);

struct NewDebtAccount {
    bool isSupplier = false;
    QString name;
    QString phone;
    QString term;         // "debtTerm" of the new account
    QString existingKey;  // an account of the other side taking this role too; "" none
};
enum class OpenAccountError {
    badPhone,  // a typed phone that is not dialable
    taken,     // the engine refused the name (empty key, taken, or the existing account does not match)
    refused,   // the save's name check or a concurrent change refused it; nothing stored
    failed,    // the store could not write; nothing stored
};
struct OpenedAccount {
    QString key;  // recordKey of the new account
    bool isSupplier = false;
};
// Creates the account with UnifiedDebt::createParty and saves its side (and the other side when the
// existing account received an id or a phone), numbered "C"/"S", in one checked transaction.
Result<OpenedAccount, OpenAccountError> openDebtAccount(books::Books& books, const NewDebtAccount& account,
                                                        const Clock* clock = nullptr);

}  // namespace kavlo::debt
