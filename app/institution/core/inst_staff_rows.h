#pragma once
// Rows of the institution's lists that carry no id (employees, expenses, assets), addressed as a
// screen saw them, and the save that follows a change of one of the five lists.
//
// A screen keeps a row's place together with its stored map at the moment it showed it (RowRef).
// When the change is made the row is looked for again: at its place when the map there is still
// the one seen, else wherever that map now sits (a pull that reloaded the list moves rows). A map
// that changed meanwhile (another device, another tab) or vanished is not guessed at: the change
// is refused and nothing is written. The number a save gives a row ("docNo") does not count as a
// change: the row seen without one is the same row once numbered.
//
// Every change of a list is saved before the use case answers (InstitutionState::saveAll, one
// change per list, awaited). A save refused because another device changed a record this one
// changed too leaves the list read again from storage: the use cases that add an entry (a pay, a
// movement) make their change again on the record read back, found by its number, and save again.

#include "books/storage_keys.h"
#include "storage/record_list.h"
#include "utils/json_util.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class Clock;

namespace kavlo::institution {

class InstitutionState;

// Why a change of one of the lists was not made. Words for the user are the screen's (inst_staff texts).
enum class InstListError {
    blankName,         // the name (or the note of an expense) is blank
    badAmount,         // an amount that is empty, not a finite number, or out of its range
    badDate,           // a date given that does not read as a date
    changed,           // the record changed or vanished since the screen showed it: nothing written
    exceedsBalance,    // a withdrawal or transfer above the account's balance
    sameAccount,       // a transfer without a target account, or to the account itself
    saveFailed,        // the store did not write: the change stays in memory for the next save
};

// What a use case of the five lists works on; references only, so both must outlive the write.
struct InstLists {
    InstitutionState& state;
    const Clock& clock;
};

// A row as the screen saw it: its place in the whole list and its map then.
struct RowRef {
    std::size_t index = 0;
    Json seen;
};

// True when `now` is the record `seen`, allowing for a number given since.
bool sameRecord(const Json& now, const Json& seen);
// Where the row is now, or nothing when it changed or vanished.
std::optional<std::size_t> locateRow(const TrackedRows& rows, const RowRef& ref);
// The same, or else the row that carries the number the row had when seen (the record as another
// device changed it), when `byNumber`.
std::optional<std::size_t> locateRow(const TrackedRows& rows, const RowRef& ref, bool byNumber);
// The ref of the row at `index` as it stands.
RowRef refAt(const TrackedRows& rows, std::size_t index);

// The typed amount as a finite number (blanks around it allowed); nothing for empty, unreadable
// or infinite text.
std::optional<double> typedNumber(const QString& text);
// An amount that must be above 0.
std::optional<double> positiveAmount(const QString& text);

// Saves the lists, then redraws the module's screens (whatever the save's outcome: the change stays
// in the lists); answers how the save of `key` went.
QCoro::Task<Result<void, InstListError>> saveList(InstitutionState& state, books::StorageKey key);

// One change of a row of `key` made and saved: `apply` changes the row (or refuses), then the lists
// are saved. With `again` set (a change that adds to the record rather than overwrites it), a row
// that changed since it was seen is found by its number, and when the save was refused because
// another device changed the row too (the list is then read again), `apply` runs once more on the
// row read back (at most twice); without it the answer is `changed`. Answers the row's ref after
// the change.
using RowChange = std::function<std::optional<InstListError>(Json& row)>;
QCoro::Task<Result<RowRef, InstListError>> changeRow(InstitutionState& state, books::StorageKey key, RowRef ref,
                                                    RowChange apply, bool again);

}  // namespace kavlo::institution
