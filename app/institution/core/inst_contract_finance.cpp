/*
 * Turns stored contract expenses into typed records and back, lists and totals them, and adds or
 * removes them. The readers work on the list as it stands in memory, which loadContractExpenses
 * loads, and leave out rows that fromMap can't read. The two writers share one path: wait for a
 * turn in the write lane, open a BooksChange set to merge with what is stored, give ids to rows
 * lacking one, edit the list, and commit through writeExpenses. Their failures come back as a
 * FinanceError, which financeErrorKey maps to a text key.
 */
#include "institution/core/inst_contract_finance.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/storage_keys.h"
#include "institution/core/inst_write_lane.h"
#include "models/audit.h"
#include "storage/record_list.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/time_text.h"

#include <algorithm>
#include <cmath>

namespace kavlo::institution {

namespace keys = books::keys;

namespace {

// A text field: absent or null reads "", a text as it is, a number or a bool as its text; a list
// or a map makes the record unreadable.
std::optional<QString> expenseText(const Json& map, const char* key) {
    // An empty result means unreadable and is not the same as an empty text, which is a valid
    // value.
    const Json* value = json::field(map, key);
    if (value && (value->is_array() || value->is_object())) return std::nullopt;
    return json::textForm(value);
}

// Null counts as missing, as it does in fromMap; an empty text counts as an id. Rows that are not
// maps are never given one.
bool withoutId(const Json& row) {
    const Json* id = json::field(row, "id");
    return row.is_object() && (!id || id->is_null());
}

// Success needs both no exception and a change that reports itself committed; anything else
// becomes `failed`. The change is taken by reference, so the caller must keep it alive until this
// finishes.
QCoro::Task<Result<void, FinanceError>> writeExpenses(books::BooksChange& change) {
    try {
        co_await change.commitAsync();
        if (change.committed()) co_return success;
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "writing the contract expenses failed:" << e.what();
    }
    co_return fail(FinanceError::failed);
}

}  // namespace

// Strict about the texts and the amount, where a wrong type rejects the whole record, but lenient
// about the date.
std::optional<ContractExpense> ContractExpense::fromMap(const Json& map, const Clock& clock) {
    if (!map.is_object()) return std::nullopt;
    ContractExpense out;
    const std::optional<QString> id = expenseText(map, "id");
    const std::optional<QString> contract = expenseText(map, "contractId");
    const std::optional<QString> description = expenseText(map, "description");
    if (!id || !contract || !description) return std::nullopt;
    // The key is tested before map["id"] is used, because indexing a const map by an absent key is
    // not allowed. A new id goes into the returned record only; the stored row is untouched.
    out.id = json::field(map, "id") && !map["id"].is_null() ? *id : Audit::newId(&clock);
    out.contractId = *contract;
    out.description = *description;
    // An absent or null amount keeps the field's default. A number stored as text, such as "12",
    // makes the record unreadable.
    if (const Json* amount = json::field(map, "amount"); amount && !amount->is_null()) {
        if (!amount->is_number()) return std::nullopt;
        out.amount = amount->get<double>();
    }
    const Json* date = json::field(map, "expenseDate");
    const std::optional<timetext::Instant> at =
        date && date->is_string() ? timetext::parseIso(QString::fromStdString(date->get<std::string>())) : std::nullopt;
    // A missing or unparsable date reads as the current time, so the expense still shows and
    // counts in totals.
    out.expenseDate = at ? at->toLocal() : clock.nowLocal();
    return out;
}

// Writes the five keys fromMap reads, with the date as ISO text in local time.
Json ContractExpense::toMap() const {
    Json map = Json::object();
    map["id"] = json::str(id);
    map["contractId"] = json::str(contractId);
    map["description"] = json::str(description);
    map["amount"] = amount;
    map["expenseDate"] = json::str(timetext::localIso(expenseDate));
    return map;
}

const char* financeErrorKey(FinanceError error) {
    switch (error) {
    case FinanceError::descriptionMissing: return "required_fields_missing";
    case FinanceError::amountInvalid: return "ic_amount_invalid";
    case FinanceError::failed: break;
    }
    // Reached by `failed`. The switch has no default, so a compiler can warn when a new error is
    // left out.
    return "ic_save_failed";
}

QCoro::Task<> loadContractExpenses(books::Books& books) { co_await books.list(keys::instContractExpenses).load(); }

std::vector<ContractExpense> allContractExpenses(const FinanceBooks& in) {
    std::vector<ContractExpense> out;
    for (const Json& row : in.books.list(keys::instContractExpenses).list().rows.view())
        if (std::optional<ContractExpense> expense = ContractExpense::fromMap(row, in.clock)) out.push_back(std::move(*expense));
    return out;
}

// Newest first. The sort is stable, so expenses with equal dates keep their stored order: 3 May, 5
// May (a), 5 May (b) becomes 5 May (a), 5 May (b), 3 May.
std::vector<ContractExpense> expensesForContract(const FinanceBooks& in, const QString& contractId) {
    std::vector<ContractExpense> out;
    for (ContractExpense& expense : allContractExpenses(in))
        if (expense.contractId == contractId) out.push_back(std::move(expense));
    std::stable_sort(out.begin(), out.end(),
                     [](const ContractExpense& a, const ContractExpense& b) { return a.expenseDate > b.expenseDate; });
    return out;
}

double expensesTotal(const std::vector<ContractExpense>& expenses) {
    double total = 0;
    for (const ContractExpense& expense : expenses) total += expense.amount;
    return total;
}

QCoro::Task<Result<ContractExpense, FinanceError>> addContractExpense(FinanceBooks in, QString contractId,
                                                                      QString description, QDateTime date, double amount) {
    ContractExpense expense;
    expense.contractId = contractId;
    expense.description = description.trimmed();
    expense.amount = amount;
    expense.expenseDate = date;
    // Checked after trimming, so a description of spaces is refused. Both form checks come before
    // the lane, so a refused form never waits for a turn.
    if (expense.description.isEmpty()) co_return fail(FinanceError::descriptionMissing);
    // The finite test is needed on its own, since NaN <= 0 is false and would pass the second one.
    if (!std::isfinite(amount) || amount <= 0) co_return fail(FinanceError::amountInvalid);
    WriteLane& lane = WriteLane::of(in.books);
    co_await lane.turn();
    // Lives until the coroutine ends, so it spans reading the list, editing it and the commit.
    const WriteLane::Turn turn(lane);
    expense.id = Audit::newId(&in.clock);
    books::BooksChange change(in.books);
    change.mergeWithStored();
    try {
        RecordList& list = change.list(keys::instContractExpenses);
        // A row stored without an id keeps the one it is given now, so it can be removed later.
        for (std::size_t i = 0; i < list.rows.size(); ++i)
            if (withoutId(std::as_const(list.rows)[i])) Audit::ensureId(list.rows[i], &in.clock);
        list.rows.push_back(expense.toMap());
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the contract expenses failed:" << e.what();
        // Leaves before the commit, so nothing from this change is written.
        co_return fail(FinanceError::failed);
    }
    if (Result<void, FinanceError> written = co_await writeExpenses(change); !written) co_return fail(written.error());
    co_return expense;
}

// An id that matches no row is not an error: the change is committed all the same and its result
// returned.
QCoro::Task<Result<void, FinanceError>> removeContractExpense(FinanceBooks in, QString expenseId) {
    WriteLane& lane = WriteLane::of(in.books);
    co_await lane.turn();
    const WriteLane::Turn turn(lane);
    books::BooksChange change(in.books);
    change.mergeWithStored();
    try {
        RecordList& list = change.list(keys::instContractExpenses);
        for (std::size_t i = 0; i < list.rows.size(); ++i)
            if (withoutId(std::as_const(list.rows)[i])) Audit::ensureId(list.rows[i], &in.clock);
        const json::IdMatch matches(expenseId);
        // Removes every matching row, not just the first. Rows that are not maps are kept.
        list.rows.eraseIf([&](const Json& row) { return row.is_object() && matches(row); });
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the contract expenses failed:" << e.what();
        co_return fail(FinanceError::failed);
    }
    co_return co_await writeExpenses(change);
}

}  // namespace kavlo::institution
