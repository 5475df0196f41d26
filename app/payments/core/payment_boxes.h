#pragma once
// The payment boxes: cash, the two mobile payment services, and the user's bank accounts. A box's
// balance is never stored: it is computed from the shop's lists in one pass (movements and
// transfers, sales, expenses, purchases, cash-desk refunds, payments on party accounts).
//
// Box keys: "cash", "bankily", "sedad", "bank:" + an account id, and the legacy "bank". A missing
// or blank box means "cash" for movements, expenses, purchases, refunds and account payments; a
// sale's own blank "paymentMethod" and a sale payment's blank "method" put the money in no box.

#include "utils/json_util.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class Clock;
namespace kavlo::books {
class Books;
}

namespace kavlo::payments {

// One user bank account; itself the box "bank:" + id. Stored under "kavlo_bank_accounts" as
// {"id", "name"} in creation order.
struct BankAccount {
    QString id;
    QString name;

    static BankAccount fromJson(const Json& record);
    Json toJson() const;
    bool operator==(const BankAccount&) const = default;
};

class PayMethod {
public:
    static QString bank(const QString& accountId) { return QStringLiteral("bank:") + accountId; }
    static bool isBank(const QString& key) { return key.startsWith(QLatin1String("bank:")); }
    static QString bankIdOf(const QString& key) { return isBank(key) ? key.mid(5) : QString(); }
};

// Box -> balance, in the order of PaymentBoxes::allBoxes followed by any other key the records
// name, in the order first met.
class BoxBalances {
public:
    std::vector<std::pair<QString, double>> entries;

    bool contains(const QString& key) const { return find(key) != nullptr; }
    // 0 for a key that is not there.
    double valueOf(const QString& key) const;
    // The entry of `key`, made at 0 the first time.
    double& operator[](const QString& key);
    bool operator==(const BoxBalances&) const = default;

private:
    const double* find(const QString& key) const;
};

// How a box is drawn; keys other than the named ones are drawn like cash.
enum class BoxLook { cash, bankily, sedad, bank };

// The lists the balances are computed from (the caller owns them; nothing is kept).
struct BoxSources {
    const std::vector<Json>* sales = nullptr;  // the sales not in the trash (see `salesHoldTrashed`)
    // `sales` is the whole list, trashed sales included: they are passed over where they are read,
    // so the caller need not copy 100,000 sales to leave a few out.
    bool salesHoldTrashed = false;
    const std::vector<BankAccount>* banks = nullptr;
    const std::vector<Json>* customers = nullptr;
    const std::vector<Json>* expenses = nullptr;
    const std::vector<Json>* purchases = nullptr;
    const std::vector<Json>* suppliers = nullptr;
    const std::vector<Json>* cashMovements = nullptr;
    // The cash desk's returns ("seller_returns"): their cash refunds leave the boxes.
    const std::vector<Json>* sellerReturns = nullptr;
};

class PaymentBoxes {
public:
    // "cash", "bankily", "sedad", then "bank:" + id for each account.
    static std::vector<QString> allBoxes(const std::vector<BankAccount>& banks);

    // The balances of every box, the lists walked each time (BoxBalanceCache keeps the last result).
    static BoxBalances balances(const BoxSources& sources);

    // What one row moves in the boxes by the rule `balances` reads its list with: `move(box, amount)`
    // for each, into the box above 0, out of it below. A manual movement or a transfer; a sale, by
    // its payment entries when it has some, else what it collected (`balances` leaves a sale in the
    // trash out before); an expense paid from a box; a purchase received and paid at once from a
    // box. The parties' payments are PartyPayments::forEachBoxPayment's, the cash desk's refunds
    // SellerReturns::refunds'. A holder of figures follows a changed row with them.
    using Move = std::function<void(const QString& box, double amount)>;
    static void movementMoves(const Json& movement, const Move& move);
    static void saleMoves(const Json& sale, const Move& move);
    static void expenseMoves(const Json& expense, const Move& move);
    static void purchaseMoves(const Json& purchase, const Move& move);
    static double total(const BoxBalances& balances);
    // 0 <= amount <= the box's balance (0 when absent) + 0.004; false for a non-number.
    static bool canPay(const BoxBalances& balances, const QString& key, double amount);

    // What the sale itself collected, ignoring its payment list: "paid" (or missing) the total,
    // "debt" 0, anything else "paidAmount".
    static double collectedOf(const Json& sale);
    // "paymentMethod" / "box" trimmed; "cash" when missing or blank.
    static QString boxOfPayment(const Json& record);
    static QString boxOfTx(const Json& record);

    // The box's name in the language: "pay_" + key, or the bank account's name ("pay_bank_deleted"
    // when no account has that id).
    static QString label(const QString& key, const QString& language, const std::vector<BankAccount>& banks);
    static BoxLook look(const QString& key);

    // The stored accounts, without entries whose id is empty or whose name is blank.
    static std::vector<BankAccount> loadBanks(books::Books& books);
    // Stores the accounts (merged with what was stored since the list was read); a stored row keeps
    // the fields it has beyond id and name. Throws what the store throws.
    static void saveBanks(books::Books& books, const std::vector<BankAccount>& banks);
    // The current microseconds since the epoch as decimal text.
    static QString newBankId(const Clock* clock = nullptr);
    // A new account named `name` (trimmed) after the accounts stored now (read again right before,
    // so accounts added elsewhere since a caller's list was read survive); the accounts as stored,
    // the new one last. Throws what the store throws; then nothing was added.
    static std::vector<BankAccount> addBank(books::Books& books, const QString& name, const Clock* clock = nullptr);
};

// The last balances of one holder of the books' lists (the shop's state owns one): a second call
// with the same data version (the holder raises it at each change of its lists) and the same lists
// gives the kept result without walking the lists again. Each holder has its own, so two screens
// asking over different lists do not push each other's result out.
class BoxBalanceCache {
public:
    BoxBalances balances(const BoxSources& sources, quint64 version);
    void clear() { valid_ = false; }

private:
    bool valid_ = false;
    quint64 version_ = 0;
    std::array<const void*, 8> lists_{};
    std::array<const void*, 7> rows_{};
    std::array<std::size_t, 7> sizes_{};
    std::vector<BankAccount> banks_;
    BoxBalances result_;
};

}  // namespace kavlo::payments
