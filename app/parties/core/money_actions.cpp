/*
 * Checks what was typed on the expense and cash box screens and writes it to the books. A writer
 * first reads the amount and compares it with the balances passed in, and opens a `BooksChange`
 * only after those checks pass. Edits and removals then compare the stored record with the one the
 * screen saw, and drop the change when they differ. The shared `commit` turns a failed write into
 * a refusal, while the bank account functions go through `PaymentBoxes` and let its exceptions
 * pass.
 */
#include "parties/core/money_actions.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/storage_keys.h"
#include "parties/core/party_actions.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/money.h"
#include "utils/time_text.h"
#include "utils/typed_number.h"

#include <algorithm>
#include <cmath>

namespace kavlo::parties {

namespace keys = books::keys;
using payments::PaymentBoxes;

namespace {

timetext::Instant nowOf(const Clock* clock) { return clock ? clock->now() : SystemClock().now(); }

// For refusals that need no figures. The `insufficient` ones are built in place, since their
// message needs the box and both amounts.
MoneyRefusal refusal(MoneyError error) { return MoneyRefusal{error, {}, 0, 0}; }

// Only the commit itself is inside the try, so an exception thrown while the change is being
// prepared still reaches the caller. `what` goes to the log alone.
Result<void, MoneyRefusal> commit(books::BooksChange& change, const char* what) {
    try {
        change.commit();
    } catch (const std::exception& e) {
        qCWarning(kavloStore) << what << "not saved:" << e.what();
        return fail(refusal(MoneyError::failed));
    }
    return success;
}

}  // namespace

// Built at the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<QString>& expenseCategories() {
    static const std::vector<QString> categories{QStringLiteral("rent"), QStringLiteral("utilities"),
                                                 QStringLiteral("maintenance"), QStringLiteral("salaries"),
                                                 QStringLiteral("other")};
    return categories;
}

// "salaries" must be handled before the lookup: it is in the list and would otherwise come back as
// itself. "rent" gives "rent", an unknown "travel" gives "other".
QString categoryTextKey(const QString& category) {
    if (category == QLatin1String("salaries")) return QStringLiteral("salary");
    const auto& all = expenseCategories();
    return std::find(all.begin(), all.end(), category) != all.end() ? category : QStringLiteral("other");
}

// Answering 0 for bad text is enough, since `saveExpense` refuses everything that isn't above 0.
double expenseAmount(const QString& text) {
    const std::optional<double> amount = typed::parseNumber(text.trimmed(), typed::kStrict);
    return amount && std::isfinite(*amount) ? *amount : 0.0;
}

Result<void, MoneyRefusal> saveExpense(books::Books& books, const ExpenseDraft& draft, const payments::BoxBalances& balances) {
    const QString title = draft.title.trimmed();
    if (title.isEmpty()) return fail(refusal(MoneyError::reasonRequired));
    const double amount = expenseAmount(draft.amountText);
    const QString box = draft.box.trimmed().isEmpty() ? QStringLiteral("cash") : draft.box.trimmed();
    const double available = balances.valueOf(box);
    double needed = amount;
    // The balance already has the old amount taken out, so an edit in the same box needs only the
    // difference. From 100 to 130 it needs 30; from 100 to 80 it needs 0, not -20. Moved to
    // another box, the full 130 is needed there.
    if (draft.index) {
        const QString oldBox = PaymentBoxes::boxOfPayment(draft.original);
        const double oldAmount = json::number(draft.original, "amount");
        if (oldBox == box) needed = std::max(amount - (std::isfinite(oldAmount) ? oldAmount : 0.0), 0.0);
    }
    // Must come before the balance check: an amount of 0 would need nothing from the box, and the
    // user should hear that the amount is missing.
    if (!(amount > 0)) return fail(refusal(MoneyError::amountRequired));
    if (!PaymentBoxes::canPay(balances, box, needed)) return fail(MoneyRefusal{MoneyError::insufficient, box, needed, available});

    books::BooksChange change(books);
    RecordList& list = change.list(keys::expenses);
    const std::string date = timetext::localIso(draft.date).toStdString();
    if (draft.index) {
        // The size check comes first because the list may have become shorter since the sheet was
        // opened. Then the whole record is compared, so a change to any field in the meantime
        // refuses the edit instead of being overwritten.
        if (*draft.index >= list.rows.size() || list.rows.view()[*draft.index] != draft.original) {
            change.drop();
            return fail(refusal(MoneyError::changed));
        }
        // Starting from the original keeps the fields the sheet doesn't edit, such as
        // "boxTracked", just as they were.
        Json record = draft.original;
        record["title"] = title.toStdString();
        record["amount"] = amount;
        record["category"] = draft.category.toStdString();
        record["paymentMethod"] = box.toStdString();
        record["date"] = date;
        list.rows[*draft.index] = std::move(record);
    } else {
        Json record = Json::object();
        record["title"] = title.toStdString();
        record["amount"] = amount;
        record["category"] = draft.category.toStdString();
        record["paymentMethod"] = box.toStdString();
        record["boxTracked"] = true;
        record["date"] = date;
        // Added at the end, so the indexes that open sheets hold for existing expenses stay right.
        list.rows.push_back(std::move(record));
    }
    return commit(change, "expense");
}

// Erasing moves each later expense down one place, so an index read earlier may now name another
// record. Comparing with `original` catches that.
Result<void, MoneyRefusal> deleteExpense(books::Books& books, std::size_t index, const Json& original) {
    books::BooksChange change(books);
    RecordList& list = change.list(keys::expenses);
    if (index >= list.rows.size() || list.rows.view()[index] != original) {
        change.drop();
        return fail(refusal(MoneyError::changed));
    }
    list.rows.erase(index);
    return commit(change, "expense removal");
}

Result<void, MoneyRefusal> addCashMove(books::Books& books, const CashMove& move, const payments::BoxBalances& balances,
                                       const Clock* clock) {
    const std::optional<double> amount = typedAmount(move.amountText);
    if (!amount) return fail(refusal(MoneyError::amountRequired));
    if (move.reason.trimmed().isEmpty()) return fail(refusal(MoneyError::reasonRequired));
    const QString box = move.box.trimmed().isEmpty() ? QStringLiteral("cash") : move.box.trimmed();
    const double available = balances.valueOf(box);
    // Money out is compared with the balance exactly: the whole balance may go, nothing above it.
    if (!move.isIn && *amount > available) return fail(MoneyRefusal{MoneyError::insufficient, box, *amount, available});

    Json record = Json::object();
    record["type"] = move.isIn ? "in" : "out";
    record["amount"] = *amount;
    record["box"] = box.toStdString();
    record["reason"] = move.reason.trimmed().toStdString();
    record["notes"] = move.notes.trimmed().toStdString();
    record["date"] = timetext::localIso(nowOf(clock)).toStdString();
    books::BooksChange change(books);
    // `cashHistory` keeps list order for equal dates, so the front place also puts this movement
    // ahead of older ones with the same date.
    change.list(keys::cashTransactions).rows.insert(0, std::move(record));
    return commit(change, "cash movement");
}

Result<void, MoneyRefusal> addTransfer(books::Books& books, const CashTransfer& transfer, const payments::BoxBalances& balances,
                                       const Clock* clock) {
    const QString from = transfer.from.trimmed();
    const QString to = transfer.to.trimmed();
    // Compared after trimming, so "cash " and "cash" are one box. An empty side gets the same
    // refusal; unlike `addCashMove`, nothing falls back to the cash box.
    if (from.isEmpty() || to.isEmpty() || from == to) return fail(refusal(MoneyError::sameBox));
    const std::optional<double> amount = typedAmount(transfer.amountText);
    if (!amount) return fail(refusal(MoneyError::amountRequired));
    // Looser than the exact test in `addCashMove`: with 99.997 in the box, a transfer of 100
    // passes, while a movement out of 100 is refused.
    if (!PaymentBoxes::canPay(balances, from, *amount))
        return fail(MoneyRefusal{MoneyError::insufficient, from, *amount, balances.valueOf(from)});

    // One record holds both sides, so a transfer can't be saved or removed by half; `cashHistory`
    // splits it into two rows.
    Json record = Json::object();
    record["type"] = "transfer";
    record["amount"] = *amount;
    record["fromBox"] = from.toStdString();
    record["toBox"] = to.toStdString();
    record["reason"] = transfer.reason.toStdString();
    record["date"] = timetext::localIso(nowOf(clock)).toStdString();
    books::BooksChange change(books);
    change.list(keys::cashTransactions).rows.insert(0, std::move(record));
    return commit(change, "transfer");
}

// An empty answer means the movement may go. Removing money in takes it back out of its box: an
// "in" of 50 can't go while the box holds 20, and the refusal names 50 and 20. For a transfer, the
// To box has to give the amount back.
std::optional<MoneyRefusal> deleteGuard(const Json& movement, const payments::BoxBalances& balances) {
    const QString type = json::text(movement, "type");
    double amount = json::number(movement, "amount");
    if (!std::isfinite(amount)) amount = 0;
    QString box;
    if (type == QLatin1String("in")) box = PaymentBoxes::boxOfTx(movement);
    else if (type == QLatin1String("transfer")) box = json::text(movement, "toBox").trimmed();
    else return std::nullopt;
    if (PaymentBoxes::canPay(balances, box, amount)) return std::nullopt;
    return MoneyRefusal{MoneyError::insufficient, box, amount, balances.valueOf(box)};
}

Result<void, MoneyRefusal> deleteCashMove(books::Books& books, const Json& movement, const payments::BoxBalances& balances) {
    // Runs before the change is opened, so this refusal has nothing to drop.
    if (std::optional<MoneyRefusal> refused = deleteGuard(movement, balances)) return fail(*refused);
    books::BooksChange change(books);
    RecordList& list = change.list(keys::cashTransactions);
    const std::vector<Json>& rows = list.rows.view();
    // Found by its content, not by index, because each new movement goes in at the front and
    // shifts all the others. Of several equal records it doesn't matter which one goes.
    const auto at = std::find(rows.begin(), rows.end(), movement);
    if (at == rows.end()) {
        change.drop();
        return fail(refusal(MoneyError::changed));
    }
    list.rows.erase(static_cast<std::size_t>(at - rows.begin()));
    return commit(change, "cash movement removal");
}

// A blank name returns before saving, so nothing is written. An id that matches no account still
// saves the list, with its names unchanged.
std::vector<payments::BankAccount> renameBank(books::Books& books, const QString& id, const QString& name) {
    std::vector<payments::BankAccount> banks = PaymentBoxes::loadBanks(books);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return banks;
    for (payments::BankAccount& bank : banks)
        if (bank.id == id) bank.name = trimmed;
    PaymentBoxes::saveBanks(books, banks);
    return banks;
}

// Only the account list changes; records naming the account's box stay. `shownBoxes` therefore
// goes on showing that box while its balance is more than 0.004 away from 0.
std::vector<payments::BankAccount> deleteBank(books::Books& books, const QString& id) {
    std::vector<payments::BankAccount> banks = PaymentBoxes::loadBanks(books);
    std::erase_if(banks, [&](const payments::BankAccount& b) { return b.id == id; });
    PaymentBoxes::saveBanks(books, banks);
    return banks;
}

}  // namespace kavlo::parties
