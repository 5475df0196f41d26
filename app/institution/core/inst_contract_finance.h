#pragma once
// The costs booked against the institution's contracts (a deal's material, transport,
// subcontracting ...): one list of records under "inst_contract_expenses" of the institution
// database, apart from the institution's general expenses and from the contracts themselves, each
// tied to its contract by the contract's "id". A removed contract leaves its expenses stored.
//
// A record holds exactly "id", "contractId", "description", "amount" (a double) and "expenseDate"
// (local ISO-8601 text), in that order; a new one goes to the end of the list.
//
// Every add and remove is one write of the books (books::BooksChange over the list's repository),
// taken in turns with the institution's other writes (inst_write_lane.h) and merged row by row with
// whatever another device or tab stored since the list was read, so overlapping changes are all
// kept. A stored row that cannot be read (an "amount" that is not a number, a field of another kind)
// is not listed and is carried on as it is.

#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "utils/json_util.h"

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

struct ContractExpense {
    QString id;
    QString contractId;
    QString description;
    double amount = 0;
    QDateTime expenseDate;

    // Absent or null: a new id at this reading (given for good at the next write), "" for the
    // texts, 0 for the amount, the reading's time for a date that is absent or no ISO-8601 text.
    // Nothing when the map cannot be read.
    static std::optional<ContractExpense> fromMap(const Json& map, const Clock& clock);
    Json toMap() const;
};

enum class FinanceError {
    descriptionMissing,  // a blank description
    amountInvalid,       // not a finite number above 0
    failed,              // the store could not write; nothing was written
};
const char* financeErrorKey(FinanceError error);

struct FinanceBooks {
    books::Books& books;
    const Clock& clock;
};

// Reads the list on workers (its first reading); the readings below use what is read.
QCoro::Task<> loadContractExpenses(books::Books& books);
// Every readable expense, in stored order (the reports count them all).
std::vector<ContractExpense> allContractExpenses(const FinanceBooks& in);
// The expenses of one contract (its id, exactly), latest date first.
std::vector<ContractExpense> expensesForContract(const FinanceBooks& in, const QString& contractId);
double expensesTotal(const std::vector<ContractExpense>& expenses);

// Appends an expense (a new id); the description trimmed. Answers it as stored.
QCoro::Task<Result<ContractExpense, FinanceError>> addContractExpense(FinanceBooks in, QString contractId,
                                                                      QString description, QDateTime date, double amount);
// Removes every expense with the id (nothing when none has it).
QCoro::Task<Result<void, FinanceError>> removeContractExpense(FinanceBooks in, QString expenseId);

}  // namespace kavlo::institution
