#pragma once
// The shop's receivables and payables, computed from its own lists: customers with their credit
// sales, suppliers with their credit purchases. Which documents are open for whom and for how much
// (with earlier account payments counted oldest first against them), balances and due dates, the
// matching key of a person's name, and the recording of a payment spread over a party's open
// documents.
//
// Everything reads and changes the caller's record maps in place; the caller saves the lists (a
// change of the books, which checks the account names inside its transaction: books/party_names.h).

#include "books/list_validator.h"
#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

class Clock;
class SessionActor;

namespace kavlo::debt {

// A refusal of the data's form (a contact number that is not one).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An earlier account payment the first-in-first-out pass counted against a sale, not yet recorded
// as a payment of the sale: the sale's payments from that receipt must reach `target`.
struct DebtReceipt {
    Json* receipt = nullptr;  // the party's payment transaction itself
    double target = 0;
};

// One open credit document of one side. Holds the stored maps, not copies: it means something
// only until the lists change.
struct DebtEntry {
    Json* doc = nullptr;
    Json* party = nullptr;  // none: the document needs review
    timetext::Instant date;
    QDate day;  // the local calendar day of `date`
    QString name;
    std::vector<DebtReceipt> receipts;  // customer side only
    double due = 0;
    double paid = 0;

    // Purchase: "debtAllocated" plus `paid`; sale: what the sale counts as paid plus `paid`.
    double paidAmount(bool isSupplier) const;
};

// Who acts and when "now" is, for the records a payment writes.
struct DebtActor {
    const Clock* clock = nullptr;           // the system clock when none
    const SessionActor* staff = nullptr;    // stamps "seller"/"sellerId" on account payments
};

class UnifiedDebt {
public:
    // Tolerances: recording a payment, and the first-in-first-out pass.
    static constexpr double kRecordTolerance = 1e-6;
    static constexpr double kPassTolerance = 1e-5;

    // The books' name key (books::PartyNames::key): Arabic marks, tatweel and direction or
    // zero-width marks removed, alef forms made one, trimmed, blanks collapsed, lower case.
    static QString nameKey(const QString& name);
    // The active parties whose name has the same key, in list order; none for an empty key.
    static std::vector<std::size_t> matchIndexes(const QString& name, const std::vector<Json>& parties);
    static std::vector<const Json*> matches(const QString& name, const std::vector<Json>& parties);
    // False when "status" is "deleted" or "trashed".
    static bool active(const Json& record);
    // "balance", else "debt", when a finite number; else 0.
    static double balance(const Json& party);
    // A payment of `amount` is more than a balance of `owed` can take (beyond the recording
    // tolerance): applyPayment refuses it, and the payment sheet refuses it before it closes.
    static bool aboveBalance(double amount, double owed) { return amount > owed + kRecordTolerance; }
    // The sum of the positive balances of the active parties.
    static double total(const std::vector<Json>& parties);
    // The due date of a new credit document from the party's "debtTerm": "month" gives the last day
    // of the current month (yyyy-MM-dd), a date text is returned unchanged, anything else "".
    static QString dueFor(const Json* party, const Clock* clock = nullptr);

    // The open credit documents of one side, in document order, the lists walked each time
    // (DebtEntryCache keeps the last entries of each side).
    static std::vector<DebtEntry> entries(bool isSupplier, std::vector<Json>& parties, std::vector<Json>& docs);
    // The same entries for reading only: nothing may be written through their pointers (the
    // lists are not handed out for changing, so a tracked list stays untouched).
    static std::vector<DebtEntry> entriesToRead(bool isSupplier, const std::vector<Json>& parties,
                                                const std::vector<Json>& docs);
    // The indexes (in `docs`, document order) of the documents whose entries belong to `party`, one
    // of `parties`: the same documents as `entriesToRead` ties to it, without working out the
    // entries of every other document.
    static std::vector<std::size_t> docsOf(bool isSupplier, const std::vector<Json>& parties,
                                           const std::vector<Json>& docs, const Json& party);
    // The entry's calendar day is not after the day of `when`.
    static bool payableOn(const DebtEntry& entry, const QDateTime& when);
    // Records the entry's receipts as payments of its sale, then forgets them.
    static void materializePriorReceipts(DebtEntry& entry, const Clock* clock = nullptr);

    // Records a payment of `party` and spreads it over its open documents, oldest first. Throws
    // StateError("invalid payment") or StateError("payment predates debt") before any change.
    static void applyPayment(bool isSupplier, std::vector<Json>& parties, std::vector<Json>& docs, Json& party,
                             double amount, const QString& box, const QDateTime& date, const QString& note,
                             const DebtActor& actor = {});

    // Makes a customer or supplier account (or gives `existing`, an account of the other side, the
    // other role) and appends it to its side's list; returns its index there. Throws
    // StateError("duplicate party") or FormatError("Invalid contact number") before any change.
    static std::size_t createParty(std::vector<Json>& customers, std::vector<Json>& suppliers, bool isSupplier,
                                   const QString& name, const QString& phone, Json* existing,
                                   const Clock* clock = nullptr);

    // The phone as a dialable number (optional plus and 3 to 15 digits, Arabic-Indic digits made
    // ASCII, blanks, brackets, dots and hyphens dropped), or none.
    static std::optional<QString> dialNumber(const QString& phone);

};

// The last entries of each side for one holder of the books' lists (the shop's state owns one): a
// second call with the same data version (the holder raises it at each change of its lists) and the
// same lists gives the kept entries again. Each holder has its own, and each side its own slot, so
// the customers' and the suppliers' entries, or two holders' lists, do not push each other out.
class DebtEntryCache {
public:
    std::vector<DebtEntry> entries(bool isSupplier, std::vector<Json>& parties, std::vector<Json>& docs,
                                   quint64 version);
    void clear();

private:
    struct Slot {
        bool valid = false;
        quint64 version = 0;
        std::array<const void*, 4> identity{};
        std::array<std::size_t, 2> sizes{};
        std::vector<DebtEntry> result;
    };
    Slot customers_;
    Slot suppliers_;
};

}  // namespace kavlo::debt
