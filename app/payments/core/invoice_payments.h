#pragma once
// The payments recorded inside a sale: its "payments" list, kept in step with "paidAmount" and
// "paymentStatus". Every operation reads or changes the sale's JSON object in place; the caller
// saves the sales list afterwards and runs the customer debt link.
//
// A payment entry, keys in order of creation: "id", "amount" (double above 0), "method" (the
// payment box; "" only on the entry made from an older partial payment that named no box),
// "note" (only when not blank), "date" (local ISO-8601), then "priorPartyReceipt" true and
// "partyReceiptId" when the money came from an earlier payment on the customer's account.

#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QString>

#include <optional>
#include <vector>

class Clock;

namespace kavlo::payments {

// A sum of payments is "paid" once it reaches the total within this tolerance.
inline constexpr double kPaidTolerance = 0.004;

// The optional parts of a payment being added.
struct InvoicePaymentOptions {
    std::optional<timetext::Instant> date;  // none: now
    QString note;
    std::optional<QString> priorPartyReceiptId;
    const Clock* clock = nullptr;  // the system clock when none
};

class InvoicePayments {
public:
    // Copies of the map entries of "payments" (other elements skipped); empty when not a list.
    static std::vector<Json> list(const Json& sale);
    // "payments" is a list with at least one element.
    static bool has(const Json& sale);
    // What the sale counts as paid: the status wins ("paid" or missing: the total), then the
    // entries' sum, then 0 for "debt", then the stored "paidAmount".
    static double paidOf(const Json& sale);
    // The total minus paidOf, never below 0.
    static double remainingOf(const Json& sale);
    // The sum of the entries flagged "priorPartyReceipt" (only those of one account payment when
    // its id is given).
    static double priorPartyAmount(const Json& sale, const std::optional<QString>& receiptId = std::nullopt);
    // The entries not flagged "priorPartyReceipt": the money that entered a box with this sale.
    static std::vector<Json> cashRows(const Json& sale);
    // A new entry; no date means the current time.
    static Json payment(std::optional<timetext::Instant> date, const QString& method, double amount,
                        const QString& note = {}, const Clock* clock = nullptr);

    using AddOptions = InvoicePaymentOptions;
    // Records a payment of at most what remains open. Nothing changes for an amount that is not a
    // finite number above 0, or when nothing remains. The first payment of a sale that was saved
    // partly paid without entries first turns that older payment into an entry.
    static void add(Json& sale, const QString& method, double amount, const AddOptions& options = AddOptions());

    // "paymentStatus" as stored; a missing (or non-text, or empty) status reads as "paid".
    static QString statusOf(const Json& sale);

private:
    static void sync(Json& sale);
};

}  // namespace kavlo::payments
