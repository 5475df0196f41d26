#pragma once
// The writes of the expenses and cash box screens, each one change of the books: an expense added,
// edited or removed ("kavlo_expenses", numbered "EXP"), a cash movement in or out, a transfer
// between boxes, a movement removed ("kavlo_cash_transactions", newest first, no number). Each
// checks the box balances the caller worked out right before (PaymentBoxes::balances over the
// shop's lists, computed and checked without a pause), and answers a refusal with what the message
// names; a refused write changes nothing.
//
// Amounts are read with the program's typed-number reader: a point is the only decimal separator,
// and "Infinity", "1e999" or "12,5" are no amounts.

#include "payments/core/payment_boxes.h"
#include "utils/json_util.h"
#include "utils/result.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::parties {

// ---- Expenses --------------------------------------------------------------------------------------

// The five category keys in the order the sheets list them, and the text key each is shown with.
const std::vector<QString>& expenseCategories();
QString categoryTextKey(const QString& category);  // "salaries" -> "salary"; unknown -> "other"

enum class MoneyError {
    reasonRequired,  // title or reason empty
    amountRequired,  // not a finite number above 0
    insufficient,    // the box cannot cover it (`box`, `required`, `available` say how much)
    sameBox,         // a transfer from a box to itself
    changed,         // the record is no longer where the screen saw it
    failed,          // the store could not write
};

struct MoneyRefusal {
    MoneyError error = MoneyError::failed;
    QString box;
    double required = 0;
    double available = 0;
};

struct ExpenseDraft {
    std::optional<std::size_t> index;  // the edited expense's place; none for a new one
    Json original;                     // the edited expense as the sheet read it
    QString title;
    QString amountText;
    QString category = QStringLiteral("rent");
    QString box = QStringLiteral("cash");
    QDateTime date;
};

// The typed amount of an expense: unreadable or non-finite text counts 0.
double expenseAmount(const QString& text);

// Adds (at the end) or edits an expense. A new one needs the whole amount in its box; an edit in
// the same box only its increase, moved to another box the whole amount there.
Result<void, MoneyRefusal> saveExpense(books::Books& books, const ExpenseDraft& draft, const payments::BoxBalances& balances);
Result<void, MoneyRefusal> deleteExpense(books::Books& books, std::size_t index, const Json& original);

// ---- Cash movements --------------------------------------------------------------------------------

struct CashMove {
    bool isIn = true;
    QString box = QStringLiteral("cash");
    QString amountText;
    QString reason;
    QString notes;
};
// {"type","amount","box","reason","notes","date"} at the front. Money out may take the whole
// balance of the box and not a cent more.
Result<void, MoneyRefusal> addCashMove(books::Books& books, const CashMove& move, const payments::BoxBalances& balances,
                                       const Clock* clock = nullptr);

struct CashTransfer {
    QString from;
    QString to;
    QString amountText;
    QString reason;  // the word "transfer" in the app's language
};
// {"type":"transfer","amount","fromBox","toBox","reason","date"} at the front; up to 0.004 above
// the From balance.
Result<void, MoneyRefusal> addTransfer(books::Books& books, const CashTransfer& transfer, const payments::BoxBalances& balances,
                                       const Clock* clock = nullptr);

// Whether a movement may go: money in, or a transfer, only while its box (a transfer's To box)
// holds its amount (0.004 tolerance); money out always.
std::optional<MoneyRefusal> deleteGuard(const Json& movement, const payments::BoxBalances& balances);
// Removes the first movement equal to `movement`.
Result<void, MoneyRefusal> deleteCashMove(books::Books& books, const Json& movement, const payments::BoxBalances& balances);

// ---- Bank accounts ---------------------------------------------------------------------------------

// Renames (a blank name changes nothing) or removes the account with the id in the stored list,
// and answers the list as stored; throws what the store throws.
std::vector<payments::BankAccount> renameBank(books::Books& books, const QString& id, const QString& name);
std::vector<payments::BankAccount> deleteBank(books::Books& books, const QString& id);

}  // namespace kavlo::parties
