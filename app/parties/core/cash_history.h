#pragma once
// The cash box's figures and its merged history: every movement that touched a box (manual
// movements and transfers, expenses, received cash purchases, sale payments, account payments),
// newest first by the text of its date, rows without a date last. A row keeps where it came from,
// not its words: the screen's model words only the rows it paints, so a year of a busy shop's
// history costs one pass and one sort.

#include "payments/core/payment_boxes.h"
#include "utils/json_util.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kavlo::parties {

struct CashLists {
    const std::vector<Json>* cash = nullptr;       // "kavlo_cash_transactions"
    const std::vector<Json>* sales = nullptr;      // the whole list; trashed sales are passed over
    const std::vector<Json>* expenses = nullptr;
    const std::vector<Json>* purchases = nullptr;
    const std::vector<Json>* customers = nullptr;
    const std::vector<Json>* suppliers = nullptr;
};

// The texts are views into the listed records (trimmed), valid while the lists are unchanged: the
// screen builds its rows again at every change of the shop's lists.
struct CashHistoryRow {
    enum class Kind { tx, expense, purchase, sale, party };
    Kind kind = Kind::tx;
    std::size_t source = 0;  // index in its list (customers and suppliers: `supplier` says which)
    int entry = -1;          // sale payment or party entry index; -1 for the record itself
    bool supplier = false;   // party rows: the supplier list
    std::string_view box;
    std::string_view date;  // as stored ("" when absent)
    bool in = false;
    bool transfer = false;  // one of the two rows of a transfer (its boxes are in the record)
    double amount = 0;
    std::uint64_t head = 0, next = 0;  // the date's first 16 bytes, for the sort

    QString boxKey() const { return QString::fromUtf8(box.data(), qsizetype(box.size())); }
    QString dateText() const { return QString::fromUtf8(date.data(), qsizetype(date.size())); }
};

// The rows of every source, filtered to one box when `box` is given, newest first.
std::vector<CashHistoryRow> cashHistory(const CashLists& lists, const std::optional<QString>& box);

// The boxes shown as cards: every box of the accounts, then each other key whose balance is more
// than 0.004 away from 0 (a deleted account's box, a box text found in records).
std::vector<QString> shownBoxes(const payments::BoxBalances& balances, const std::vector<payments::BankAccount>& banks);

// Sum of "total" over the sales not in the trash; sum of "amount" over every expense.
double salesTotal(const std::vector<Json>& sales);
double expensesTotal(const std::vector<Json>& expenses);

}  // namespace kavlo::parties
