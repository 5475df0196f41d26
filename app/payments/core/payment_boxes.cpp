/*
 * Works out how much money each payment box holds by replaying the shop's records, and keeps the
 * list of bank accounts that serve as boxes. The functions ending in Moves turn one record into
 * signed changes, and compute adds those up together with refunds and account payments.
 * BoxBalanceCache sits in front of compute and repeats the work when its sources differ from those
 * of the kept result. Bank accounts are loaded and saved separately; their ids form the box keys,
 * and their names are looked up when a label is needed.
 */
#include "payments/core/payment_boxes.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/list_repository.h"
#include "books/storage_keys.h"
#include "l10n/kavlo_localizations.h"
#include "payments/core/invoice_payments.h"
#include "payments/core/party_payments.h"
#include "payments/core/seller_returns.h"
#include "models/audit.h"
#include "utils/clock.h"

#include <array>
#include <cmath>
#include <algorithm>

namespace kavlo::payments {

namespace {

// The empty list is static so that a reference to it can be returned; a null source then reads as
// having no records.
const std::vector<Json>& orEmpty(const std::vector<Json>* list) {
    static const std::vector<Json> none;
    return list ? *list : none;
}

// A record without a status counts as active.
bool activeStatus(const Json& record) {
    const QString status = json::text(record, "status");
    return status != QLatin1String("trashed") && status != QLatin1String("deleted");
}

std::array<const void*, 8> identityOf(const BoxSources& s) {
    return {s.sales, s.banks, s.customers, s.expenses, s.purchases, s.suppliers, s.cashMovements, s.sellerReturns};
}

// Where each list's rows live and how many there are: lists refilled or grown since are not the
// lists of the kept result, whatever version the caller gives.
std::pair<std::array<const void*, 7>, std::array<std::size_t, 7>> rowsOf(const BoxSources& s) {
    // The banks are left out here because the cache compares them by content.
    const std::array<const std::vector<Json>*, 7> lists{s.sales, s.customers, s.expenses, s.purchases, s.suppliers,
                                                        s.cashMovements, s.sellerReturns};
    std::pair<std::array<const void*, 7>, std::array<std::size_t, 7>> out{};
    for (std::size_t i = 0; i < lists.size(); ++i) {
        // A row edited in place changes neither the address nor the count, so the caller must give
        // a new version after such an edit.
        out.first[i] = lists[i] ? lists[i]->data() : nullptr;
        out.second[i] = lists[i] ? lists[i]->size() : 0;
    }
    return out;
}

BoxBalances compute(const BoxSources& s) {
    static const std::vector<BankAccount> noBanks;
    BoxBalances out;
    // Known boxes start at 0, so they appear in a fixed order even when nothing moved. A key met
    // later, such as that of a bank no longer listed, is added after them.
    for (const QString& key : PaymentBoxes::allBoxes(s.banks ? *s.banks : noBanks)) out[key] = 0;

    // Every move adds to its box (a move out is below 0: the same as taking its amount away).
    const PaymentBoxes::Move move = [&out](const QString& box, double amount) { out[box] += amount; };

    // 1. Manual movements and transfers.
    for (const Json& m : orEmpty(s.cashMovements)) PaymentBoxes::movementMoves(m, move);

    // 2. Sales: their payment entries when they have some, else what the sale itself collected.
    for (const Json& sale : orEmpty(s.sales)) {
        // When the flag is not set, the sales are counted as they come, so the caller must have
        // left the trashed ones out.
        if (s.salesHoldTrashed && Audit::isTrashed(sale)) continue;
        PaymentBoxes::saleMoves(sale, move);
    }

    // 3. Expenses paid from a box.
    for (const Json& e : orEmpty(s.expenses)) PaymentBoxes::expenseMoves(e, move);

    // 4. Purchases received and paid at once from a box.
    for (const Json& p : orEmpty(s.purchases)) PaymentBoxes::purchaseMoves(p, move);

    // 5. Cash-desk refunds.
    const std::vector<Json>& returns = orEmpty(s.sellerReturns);
    if (!returns.empty()) {
        // Returns are few and rare: here the trashed sales are left out by a copy.
        std::vector<Json> active;
        if (s.salesHoldTrashed) {
            for (const Json& sale : orEmpty(s.sales))
                if (!Audit::isTrashed(sale)) active.push_back(sale);
        }
        const std::vector<Json>& sales = s.salesHoldTrashed ? active : orEmpty(s.sales);
        // The refunds are matched to the returns by index, and boxOf must be given the same sales
        // that the refunds were worked out from.
        const std::vector<double> refunds = SellerReturns::refunds(returns, sales, orEmpty(s.customers));
        for (std::size_t i = 0; i < returns.size() && i < refunds.size(); ++i) {
            if (refunds[i] > 0) out[SellerReturns::boxOf(returns[i], sales)] -= refunds[i];
        }
    }

    // 6. Payments on party accounts: a customer's come in, a supplier's go out.
    PartyPayments::forEachBoxPayment(orEmpty(s.customers), [&out](const QString& box, double amount) { out[box] += amount; });
    // The visited amounts are absolute, hence the two opposite signs: 50 received from a customer
    // and 20 paid to a supplier, both in cash, leave cash 30 higher. The customer side is also
    // where money behind entries flagged "priorPartyReceipt" is counted, as saleMoves skips those.
    PartyPayments::forEachBoxPayment(orEmpty(s.suppliers), [&out](const QString& box, double amount) { out[box] -= amount; });
    return out;
}

}  // namespace

BankAccount BankAccount::fromJson(const Json& record) { return {json::idOf(record), json::text(record, "name")}; }

Json BankAccount::toJson() const {
    Json out = Json::object();
    out["id"] = json::str(id);
    out["name"] = json::str(name);
    return out;
}

// Null tells an unknown box from one that holds 0, a difference valueOf drops. Do not keep the
// pointer across a call to operator[], which may append an entry.
const double* BoxBalances::find(const QString& key) const {
    for (const auto& [k, v] : entries) {
        if (k == key) return &v;
    }
    return nullptr;
}

double BoxBalances::valueOf(const QString& key) const {
    const double* v = find(key);
    return v ? *v : 0.0;
}

// An unknown key is added with 0, so reading through this operator can grow the balances; use find
// or valueOf to look without adding.
double& BoxBalances::operator[](const QString& key) {
    for (auto& [k, v] : entries) {
        if (k == key) return v;
    }
    entries.emplace_back(key, 0.0);
    return entries.back().second;
}

std::vector<QString> PaymentBoxes::allBoxes(const std::vector<BankAccount>& banks) {
    std::vector<QString> keys{QStringLiteral("cash"), QStringLiteral("bankily"), QStringLiteral("sedad")};
    for (const BankAccount& b : banks) keys.push_back(PayMethod::bank(b.id));
    return keys;
}

BoxBalances PaymentBoxes::balances(const BoxSources& sources) { return compute(sources); }

// A transfer of 100 from cash to bankily makes two moves, -100 and +100, so the total over the
// boxes stays the same. If either box is blank, both are the same, or the amount is not above 0,
// neither move is made.
void PaymentBoxes::movementMoves(const Json& m, const Move& move) {
    const double amount = json::number(m, "amount");
    if (json::text(m, "type") == QLatin1String("transfer")) {
        const QString from = json::text(m, "fromBox").trimmed();
        const QString to = json::text(m, "toBox").trimmed();
        if (amount > 0 && !from.isEmpty() && !to.isEmpty() && from != to) {
            move(from, -amount);
            move(to, amount);
        }
        // Without this return a transfer would also be counted below as money leaving a box.
        return;
    }
    const QString box = PaymentBoxes::boxOfTx(m);
    // Any type other than "in" is taken as money going out.
    move(box, json::text(m, "type") == QLatin1String("in") ? amount : -amount);
}

// Entries and the sale's own figures are alternatives and are not added together. A sale with
// entries of 40 and 25 also stores "paidAmount" 65; counting both would give 130.
void PaymentBoxes::saleMoves(const Json& sale, const Move& move) {
    const Json* payments = json::field(sale, "payments");
    if (payments && payments->is_array() && !payments->empty()) {
        for (const Json& entry : *payments) {
            // Money from an earlier account payment is already in its box through the customer's
            // transactions, so counting it here would double it.
            if (!entry.is_object() || json::boolean(entry, "priorPartyReceipt")) continue;
            const QString method = json::text(entry, "method").trimmed();
            const double amount = json::number(entry, "amount");
            if (method.isEmpty() || amount == 0) continue;
            move(method, amount);
        }
        // Returns even when each entry was skipped: a sale paid wholly from earlier account
        // payments must not fall back to its own "paymentMethod".
        return;
    }
    const QString method = json::text(sale, "paymentMethod").trimmed();
    if (method.isEmpty()) return;
    move(method, PaymentBoxes::collectedOf(sale));
}

void PaymentBoxes::expenseMoves(const Json& e, const Move& move) {
    // Expenses not marked "boxTracked" leave the boxes untouched.
    if (!json::boolean(e, "boxTracked") || !activeStatus(e)) return;
    const double amount = json::number(e, "amount");
    if (amount > 0) move(PaymentBoxes::boxOfPayment(e), -amount);
}

void PaymentBoxes::purchaseMoves(const Json& p, const Move& move) {
    if (!json::boolean(p, "boxTracked") || !activeStatus(p)) return;
    // A purchase on credit takes nothing from a box here; money paid later is counted from the
    // supplier's account.
    if (json::text(p, "status") != QLatin1String("received") || json::boolean(p, "onCredit")) return;
    const double total = json::number(p, "total");
    if (total > 0) move(PaymentBoxes::boxOfPayment(p), -total);
}

// The caller must change the version whenever a record changes. The addresses, row counts and
// banks are compared as well, so a list that was swapped or has grown is noticed even under the
// same version. The result is returned by value, so callers cannot alter the kept one.
BoxBalances BoxBalanceCache::balances(const BoxSources& sources, quint64 version) {
    static const std::vector<BankAccount> noBanks;
    const std::vector<BankAccount>& banks = sources.banks ? *sources.banks : noBanks;
    const auto [rows, sizes] = rowsOf(sources);
    // The bank content is compared besides its address, because the same vector may have been
    // refilled with other accounts.
    if (valid_ && version_ == version && lists_ == identityOf(sources) && rows_ == rows && sizes_ == sizes &&
        banks_ == banks) {
        return result_;
    }
    result_ = compute(sources);
    valid_ = true;
    version_ = version;
    lists_ = identityOf(sources);
    rows_ = rows;
    sizes_ = sizes;
    banks_ = banks;
    return result_;
}

// Covers whatever boxes the balances hold, including those of banks no longer listed.
double PaymentBoxes::total(const BoxBalances& balances) {
    double sum = 0;
    for (const auto& entry : balances.entries) sum += entry.second;
    return sum;
}

bool PaymentBoxes::canPay(const BoxBalances& balances, const QString& key, double amount) {
    if (std::isnan(amount)) return false;
    // The tolerance absorbs rounding in the sums: a box at 99.997 can pay 100. An unknown box
    // counts as 0, and a box at -5 refuses even an amount of 0.
    return amount >= 0 && amount <= balances.valueOf(key) + kPaidTolerance;
}

// Does not look at the payment entries, unlike InvoicePayments::paidOf; saleMoves calls it once it
// knows there are none. A sale of 100 with status "partial" and "paidAmount" 40 gives 40, and one
// without a status gives 100.
double PaymentBoxes::collectedOf(const Json& sale) {
    const QString status = InvoicePayments::statusOf(sale);
    if (status == QLatin1String("paid")) return json::number(sale, "total");
    if (status == QLatin1String("debt")) return 0;
    return json::number(sale, "paidAmount");
}

// Reads "paymentMethod", as expenses and purchases store it, while boxOfTx reads "box" from manual
// movements. Both fall back to cash.
QString PaymentBoxes::boxOfPayment(const Json& record) {
    const QString box = json::text(record, "paymentMethod").trimmed();
    return box.isEmpty() ? QStringLiteral("cash") : box;
}

QString PaymentBoxes::boxOfTx(const Json& record) {
    const QString box = json::text(record, "box").trimmed();
    return box.isEmpty() ? QStringLiteral("cash") : box;
}

QString PaymentBoxes::label(const QString& key, const QString& language, const std::vector<BankAccount>& banks) {
    // The key completes the name of the translation, so "cash" is looked up as "pay_cash"; a new
    // fixed box needs a matching entry.
    if (!PayMethod::isBank(key)) return KavloLocalizations::t(language, QStringLiteral("pay_") + key);
    const QString id = PayMethod::bankIdOf(key);
    for (const BankAccount& b : banks) {
        if (b.id == id) return b.name;
    }
    // Old records can still refer to a bank that has left the list, so its key needs a label too.
    return KavloLocalizations::t(language, "pay_bank_deleted");
}

BoxLook PaymentBoxes::look(const QString& key) {
    if (key == QLatin1String("bankily")) return BoxLook::bankily;
    if (key == QLatin1String("sedad")) return BoxLook::sedad;
    // The bare word "bank" is accepted beside the keys of single accounts; a key not recognised
    // here gets the cash look.
    if (key == QLatin1String("bank") || PayMethod::isBank(key)) return BoxLook::bank;
    return BoxLook::cash;
}

std::vector<BankAccount> PaymentBoxes::loadBanks(books::Books& books) {
    std::vector<BankAccount> out;
    for (const Json& row : books.list(books::keys::bankAccounts).reload()) {
        BankAccount account = BankAccount::fromJson(row);
        // Rows without an id or with a blank name are skipped. The accounts returned carry just id
        // and name, which is why saveBanks goes back to the stored rows.
        if (account.id.isEmpty() || account.name.trimmed().isEmpty()) continue;
        out.push_back(std::move(account));
    }
    return out;
}

// The given accounts set both content and order: a stored row whose id is not among them is not
// carried into the new rows.
void PaymentBoxes::saveBanks(books::Books& books, const std::vector<BankAccount>& banks) {
    books::BooksChange change(books);
    RecordList& working = change.list(books::keys::bankAccounts);
    std::vector<Json> rows;
    rows.reserve(banks.size());
    for (const BankAccount& account : banks) {
        const std::vector<Json>& stored = working.rows.view();
        const auto kept = std::find_if(stored.begin(), stored.end(), [&account](const Json& row) {
            return row.is_object() && json::idOf(row) == account.id;
        });
        if (kept == stored.end()) {
            rows.push_back(account.toJson());
        } else {
            // Starting from the stored row keeps fields that BankAccount does not hold; building
            // it from toJson would drop them.
            Json row = *kept;
            row["name"] = json::str(account.name);
            rows.push_back(std::move(row));
        }
    }
    // Replaced after the loop, because the loop still looks up and copies the stored rows.
    working.rows = std::move(rows);
    change.mergeWithStored();
    change.commit();
}

// The name should not be blank, since loadBanks would skip such an account on the next load. The
// returned list is the one just built, not a fresh read.
std::vector<BankAccount> PaymentBoxes::addBank(books::Books& books, const QString& name, const Clock* clock) {
    std::vector<BankAccount> banks = loadBanks(books);
    banks.push_back({newBankId(clock), name.trimmed()});
    saveBanks(books, banks);
    return banks;
}

// The id is the clock's time in microseconds as decimal text, so a clock that stands still gives
// the same id again.
QString PaymentBoxes::newBankId(const Clock* clock) {
    const timetext::Instant now = clock ? clock->now() : SystemClock().now();
    return QString::number(now.microsSinceEpoch);
}

}  // namespace kavlo::payments
