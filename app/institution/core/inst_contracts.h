#pragma once
// The institution's contracts (the module's list "contracts") and the payments or instalments of
// each (its "invoices" list): the add and edit form, the entries of the customer box and the
// contract detail, the figures every contract screen shows, and the official serial an instalment
// takes at its first print or share.
//
// A contract record ("client", "phone", "title", "value", "startDate", "endDate",
// "monthlyRecurring", "invoices", then "id" once a deal screen gave it one and "docNo" once saved) and
// an entry ("amount", "note", "paid", "date", then "serial" once printed, and "dueDate" when another
// writer set one) are stored as they are written here; every other key a record carries is kept.
//
// The screens hold a reference to a row (ContractRef, InstalmentRef) made when they showed it, never
// a position or a map that a reload may replace: every change finds the row again in the list as it
// is now, and is refused (vanished, changedElsewhere) when the row is gone or no longer what the
// screen showed, so an edit never lands on another record. The changes are made in place on the
// module's list; the caller then saves the lists (InstitutionState::refresh).

#include "utils/json_util.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Clock;
class RecordList;
class TrackedRows;

namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

enum class ContractError {
    requiredMissing,     // a blank client or title
    amountInvalid,       // an amount that is not a finite number (or, for an entry, not above 0)
    vanished,            // the contract or the entry is no longer in the list
    changedElsewhere,    // it changed since it was shown (another tab, a pull): shown again first
    noOrganisationName,  // an official invoice needs the organisation's name first
    failed,              // the store could not write; nothing was written
};
// The text-table key of the message a refusal shows.
const char* contractErrorKey(ContractError error);

// ---- Amounts ------------------------------------------------------------------------------------

// A typed amount: trimmed, a point as decimal separator, no grouping; nothing when the text is not a
// number or not finite ("abc", "1,5", "1e999").
std::optional<double> readAmount(const QString& text);
// The shortest decimal text that reads back as the same double, always with a point: 1500 gives
// "1500.0" (the form's starting text of a stored amount).
QString amountFieldText(double amount);

// ---- Figures ------------------------------------------------------------------------------------

struct ContractListFigures {
    double totalValue = 0;  // Σ "value" over every contract
    int active = 0;         // contracts whose status is "active"
    int expiring = 0;       // ... "expiring" (the end within 7 whole days)
    int count = 0;
};
ContractListFigures contractListFigures(const std::vector<Json>& contracts, const QDateTime& now);

// Over the contract's entries: invoiced Σ amount, collected Σ amount of the paid ones, pending the
// difference.
struct InstalmentTotals {
    double invoiced = 0;
    double collected = 0;
    double pending = 0;
};
InstalmentTotals instalmentTotals(const Json& contract);

// The deal: its value, what the client paid (entries whose "paid" is true) and still owes (the
// value less the paid entries: negative when paid entries exceed the value; nothing refuses that),
// and the net profit (the value less the expenses booked against it).
struct DealFigures {
    double value = 0;
    double collected = 0;
    double remaining = 0;
    double expenses = 0;
    double netProfit = 0;
};
DealFigures dealFigures(const Json& contract, double expensesTotal);

// The entries of a contract as they are stored (an absent or non-list "invoices" reads empty; an
// entry that is not a map is left out).
std::vector<Json> instalmentsOf(const Json& contract);

// ---- Search -------------------------------------------------------------------------------------

// The places, in the full list and in stored order, of the records the search text finds
// (RecordSearch::matches); every place when the trimmed text is empty. Rows act on the record of
// their place, never on their row number.
std::vector<std::size_t> recordsFound(const std::vector<Json>& records, const QString& search);
// The contracts list's search: the record's default fields and its "client", which a contract keeps
// under a name of its own and the list shows in a column (a client's name finds their contracts).
const QStringList& contractSearchFields();
std::vector<std::size_t> contractsFound(const std::vector<Json>& contracts, const QString& search);

// ---- Finding a row again ------------------------------------------------------------------------

// A contract as a screen showed it: found again by its "id", else its "docNo", else as the same
// record; it is still the one shown when it equals the snapshot, but for its number (which the save
// that follows an add stamps) and its entries' serials (which a print gives).
struct ContractRef {
    Json snapshot;
    static ContractRef of(const Json& contract) { return ContractRef{contract}; }
};
// Where the contract is now, changed or not (a screen showing it redraws from it).
std::optional<std::size_t> findContract(const TrackedRows& contracts, const ContractRef& ref);
// Where the contract is now, unchanged; vanished or changedElsewhere otherwise.
Result<std::size_t, ContractError> locateContract(const TrackedRows& contracts, const ContractRef& ref);

// An entry of a contract as shown: its place in the contract's "invoices" and its map then.
struct InstalmentRef {
    ContractRef contract;
    std::size_t index = 0;
    Json snapshot;
};
InstalmentRef instalmentRef(const Json& contract, std::size_t index);

// ---- The contract form ----------------------------------------------------------------------------

struct ContractForm {
    QString client;
    QString phone;
    QString title;
    QString valueText;
    QDateTime start;
    std::optional<QDateTime> end;
    bool monthlyRecurring = false;
};
// The form's starting values: the contract's (none when adding), the start now when it has none that
// reads as a date.
ContractForm contractFormOf(const Json* contract, const QDateTime& now);
// Checks the form: a blank client or title (requiredMissing), a value text that is not a finite
// number (amountInvalid; an empty one is 0; a negative one is kept as typed).
Result<double, ContractError> checkContractForm(const ContractForm& form);

// Appends the new contract. Answers its reference.
Result<ContractRef, ContractError> addContract(RecordList& contracts, const ContractForm& form);
// Writes the form's fields over the stored contract, where they stand; every other key (its "id",
// "docNo", entries, anything another writer added) stays. Answers the new reference.
Result<ContractRef, ContractError> editContract(RecordList& contracts, const ContractRef& ref, const ContractForm& form);
Result<void, ContractError> removeContract(RecordList& contracts, const ContractRef& ref);
// The contract's "id", given one when it has none (the deal screens refer to contracts by it).
Result<QString, ContractError> ensureContractId(RecordList& contracts, ContractRef& ref, const Clock& clock);

// ---- Entries ------------------------------------------------------------------------------------

struct InstalmentForm {
    QString amountText;
    QString note;  // as typed
    QDateTime date;
    bool paid = true;
};
// Starting values of the payment sheet: the entry's, or a new paid entry dated now.
InstalmentForm instalmentFormOf(const Json* entry, const QDateTime& now);

// A new entry ("amount", "note", "paid", "date") at the top of the contract's list (made when
// absent). Answers the contract's new reference.
Result<ContractRef, ContractError> addInstalment(RecordList& contracts, const ContractRef& ref, const InstalmentForm& form);
// Writes the four fields over the entry, where they stand; its "serial" and every other key stay.
Result<ContractRef, ContractError> editInstalment(RecordList& contracts, const InstalmentRef& ref,
                                                  const InstalmentForm& form);
Result<ContractRef, ContractError> setInstalmentPaid(RecordList& contracts, const InstalmentRef& ref, bool paid);
Result<ContractRef, ContractError> removeInstalment(RecordList& contracts, const InstalmentRef& ref);

// ---- Official serial ------------------------------------------------------------------------------

struct SerialBooks {
    books::Books& books;
    const Clock& clock;
    RecordList& contracts;  // the module's list, which the caller saves afterwards
};
// The entry's official serial, given once: an entry with a serial keeps it; otherwise the next
// number of the organisation profile's "nextSerial" (the counter the institution's invoices take
// theirs from; books/official_serials.h), passed on over every number an invoice or another entry
// holds, the counter written first in a change of its own. Writes the serial into the entry; the
// caller then saves the lists. Two prints started together give one serial: the second waits for
// the first and finds it. The list must outlive the write.
QCoro::Task<Result<QString, ContractError>> assignInstalmentSerial(SerialBooks in, InstalmentRef ref);

}  // namespace kavlo::institution
