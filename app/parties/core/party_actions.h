#pragma once
// The writes of the customer and supplier screens, each one change of the books (which checks the
// account names and gives the "C"/"S" numbers itself, books/party_names.h): add or edit an
// account, delete one, and a manual entry on an account. Each finds its record again by its key
// (debt::recordKey) inside the change, so a record removed or replaced on another device is not
// written blindly; whatever fails drops the change and nothing is half-written.
//
// Account payments are the debt module's recordDebtPayment (the same engine as the unified debt).

#include "models/user_role.h"
#include "utils/json_util.h"
#include "utils/result.h"

#include <QString>

#include <optional>

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::parties {

enum class PartyWriteError {
    emptyName,   // the name has no letters once marks and blanks are gone
    nameTaken,   // another account of this side, or of the other side with another identity
    badPhone,    // a typed phone that is not a dialable number
    badAmount,   // empty, not a number, not finite, or not above 0
    notAllowed,  // the role may not change accounts (the cash-desk seller)
    changed,     // the account is gone or was replaced meanwhile
    refused,     // the save's name check or a concurrent change refused it; nothing stored
    failed,      // the store could not write; nothing stored
};

struct PartyDraft {
    bool isSupplier = false;
    QString key;  // recordKey of the edited account; empty for a new one
    QString name;
    QString phone;           // stored exactly as typed
    bool wholesale = false;  // customers only
};

// Whether the role may change accounts and record entries: every role but the cash-desk seller.
bool mayChangeAccounts(UserRole role);

// Adds or edits an account; answers the account's key. Renaming one role renames the other
// role's record of the same identity ("debtIdentityId", else "id").
Result<QString, PartyWriteError> saveParty(books::Books& books, const PartyDraft& draft, const Clock* clock = nullptr);

// Removes the account for good; its sales and purchases stay as they are.
Result<void, PartyWriteError> deleteParty(books::Books& books, bool isSupplier, const QString& key);

struct ManualEntry {
    bool isSupplier = false;
    QString key;
    // Customer: true "they owe me" (+amount), false "I owe them" (-amount). Supplier: true "paid
    // to supplier" (-amount), false "owed to supplier" (+amount).
    bool flag = false;
    QString amountText;  // a point is the only decimal separator
    QString note;        // stored as typed
    UserRole role = UserRole::owner;
};

// The typed amount of a manual entry or a cash movement: finite and above 0, or none.
std::optional<double> typedAmount(const QString& text);

// Appends {"amount", "note", "date"} to the account and moves its "balance"/"debt" by the signed
// amount; answers the new total.
Result<double, PartyWriteError> addManualEntry(books::Books& books, const ManualEntry& entry, const Clock* clock = nullptr);

}  // namespace kavlo::parties
