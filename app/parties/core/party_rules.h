#pragma once
// What the customer and supplier screens read from a party record: the signed amount of an entry,
// the last payment and the days late, the paid total of a supplier, the payments by box, the live
// record of a party after a reload, and the list's figures, filter and rows. Nothing here writes.
//
// PartiesView works the rows out once per data version (the shop's state raises it at each change
// of its lists): the days late and last payment of 5,000 customers are not read again at each
// keystroke or redraw.

#include "payments/core/payment_boxes.h"
#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kavlo::parties {

// The signed amount of an entry: minus "settledAmount" for an "invoice_settlement", else "amount";
// a missing or non-numeric value counts 0.
double statementAmount(const Json& entry);

// "balance" of a customer, "debt" of a supplier, as stored (0 when missing or not a number).
double storedTotal(const Json& party, bool isSupplier);

// The record of the list that stands for `party` now: the first record that is not "deleted" (a
// trashed one counts) and is the same map, or has its non-empty "id", or its non-empty "docNo".
std::optional<std::size_t> liveParty(const std::vector<Json>& parties, const Json& party);

// The latest date among the entries that lowered the account: on the customer side those whose
// signed amount is below 0 (payments, settlements, credits, negative manual entries), on the
// supplier side those whose stored "amount" is below 0. An equal later date keeps the first.
std::optional<timetext::Instant> lastPaymentAt(const Json& party, bool isSupplier);

// Whole 24-hour periods since the last payment (else since the earliest entry with a positive
// stored amount) when the balance is above 0 and they are more than 30; otherwise none.
std::optional<qint64> daysLate(const Json& customer, timetext::Instant now);

// The sum of the absolute amounts of a supplier's negative entries.
double paidTotal(const Json& supplier);

// The payments by box: payment entries (PartyPayments::totalsByBox) plus the settled amount of each
// "invoice_settlement" whose box is not empty; boxes in order of first appearance.
std::vector<std::pair<QString, double>> paymentTotals(const Json* transactions);

// The box label and the note of a payment or settlement ("Cash · note"); the note alone otherwise.
QString entrySubtitle(const Json& entry, const QString& language, const std::vector<payments::BankAccount>& banks);

// The list's chips (customers only; suppliers show every record).
enum class PartyFilter { all, owesMe, iOwe, overdue };

struct PartyRow {
    std::size_t index = 0;  // in the whole list
    double total = 0;       // balance or debt as stored
    std::optional<qint64> daysLate;
    std::optional<timetext::Instant> lastPayment;
};

struct PartySummary {
    double positive = 0;     // receivables (customers) or debts (suppliers): sum of totals above 0
    double overdue = 0;      // customers: sum of the overdue balances
    std::size_t overdueCount = 0;
    double paid = 0;         // suppliers: sum of the paid totals
    std::size_t count = 0;
};

class PartiesView {
public:
    explicit PartiesView(bool isSupplier) : isSupplier_(isSupplier) {}

    // Works the rows and the figures out again only when the version or the list changed.
    void update(const std::vector<Json>& parties, quint64 version, timetext::Instant now);
    const std::vector<PartyRow>& rows() const { return rows_; }
    const PartySummary& summary() const { return summary_; }
    // The rows that pass the query (RecordSearch) and the chip, in list order.
    std::vector<const PartyRow*> filtered(const std::vector<Json>& parties, const QString& query, PartyFilter filter) const;
    bool isSupplier() const { return isSupplier_; }

private:
    bool isSupplier_;
    bool valid_ = false;
    quint64 version_ = 0;
    const void* list_ = nullptr;
    std::size_t size_ = 0;
    qint64 day_ = 0;  // days late change with the clock: the rows are kept for one minute at most
    std::vector<PartyRow> rows_;
    PartySummary summary_;
};

}  // namespace kavlo::parties
