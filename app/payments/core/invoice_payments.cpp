/*
 * Reads what a sale has collected from its stored status and payment entries, and records new
 * payments on it. The reading functions leave the sale alone; add is the one that changes it. It
 * caps the amount at what remainingOf reports, appends an entry built by payment, and ends with
 * sync, which works out the stored sum and status again. Later reads depend on that last step,
 * because paidOf looks at the status before it looks at the entries.
 */
#include "payments/core/invoice_payments.h"

#include "models/audit.h"
#include "utils/clock.h"

#include <algorithm>
#include <cmath>

namespace kavlo::payments {

namespace {

// The pointer reaches into the sale, so it must not outlive it. A missing field and a field that
// is not a list both give null.
const Json* paymentsOf(const Json& sale) {
    const Json* p = json::field(sale, "payments");
    return p && p->is_array() ? p : nullptr;
}

timetext::Instant nowFrom(const Clock* clock) {
    if (clock) return clock->now();
    return SystemClock().now();
}

bool flaggedPrior(const Json& entry) { return json::boolean(entry, "priorPartyReceipt"); }

}  // namespace

QString InvoicePayments::statusOf(const Json& sale) {
    const QString status = json::text(sale, "paymentStatus");
    return status.isEmpty() ? QStringLiteral("paid") : status;
}

std::vector<Json> InvoicePayments::list(const Json& sale) {
    std::vector<Json> out;
    if (const Json* payments = paymentsOf(sale)) {
        for (const Json& entry : *payments) {
            if (entry.is_object()) out.push_back(entry);
        }
    }
    return out;
}

bool InvoicePayments::has(const Json& sale) {
    const Json* payments = paymentsOf(sale);
    return payments && !payments->empty();
}

double InvoicePayments::paidOf(const Json& sale) {
    const QString status = statusOf(sale);
    if (status == QLatin1String("paid")) return json::number(sale, "total");
    // A list holding nothing but non-object elements still takes this branch and gives 0;
    // "paidAmount" is not read.
    if (has(sale)) {
        double sum = 0;
        for (const Json& entry : *paymentsOf(sale)) {
            if (entry.is_object()) sum += json::number(entry, "amount");
        }
        return sum;
    }
    if (status == QLatin1String("debt")) return 0;
    return json::number(sale, "paidAmount");
}

double InvoicePayments::remainingOf(const Json& sale) {
    return std::max(0.0, json::number(sale, "total") - paidOf(sale));
}

// An id given as empty text is still a filter: it matches the flagged entries that carry no
// receipt id.
double InvoicePayments::priorPartyAmount(const Json& sale, const std::optional<QString>& receiptId) {
    double sum = 0;
    const Json* payments = paymentsOf(sale);
    if (!payments) return 0;
    for (const Json& entry : *payments) {
        if (!entry.is_object() || !flaggedPrior(entry)) continue;
        if (receiptId && json::text(entry, "partyReceiptId") != *receiptId) continue;
        sum += json::number(entry, "amount");
    }
    return sum;
}

std::vector<Json> InvoicePayments::cashRows(const Json& sale) {
    std::vector<Json> rows = list(sale);
    std::erase_if(rows, [](const Json& entry) { return flaggedPrior(entry); });
    return rows;
}

// The amount is stored as given; keeping it within the open remainder is the work of add.
Json InvoicePayments::payment(std::optional<timetext::Instant> date, const QString& method, double amount,
                              const QString& note, const Clock* clock) {
    Json entry = Json::object();
    entry["id"] = json::str(Audit::newId(clock));
    entry["amount"] = static_cast<double>(amount);
    entry["method"] = json::str(method);
    const QString trimmed = note.trimmed();
    if (!trimmed.isEmpty()) entry["note"] = json::str(trimmed);
    entry["date"] = json::str(timetext::localIso(date.value_or(nowFrom(clock))));
    return entry;
}

void InvoicePayments::add(Json& sale, const QString& method, double amount, const AddOptions& options) {
    // A non-finite amount is no payment: clamping +inf would record the whole remaining amount, and
    // NaN is a number JSON cannot hold.
    if (!std::isfinite(amount)) return;
    // With 30 still open, 50 becomes 30. A negative amount, or a sale with nothing open, gives 0
    // and stops at the next line.
    const double limited = std::clamp(amount, 0.0, remainingOf(sale));
    if (!(limited > 0)) return;

    if (!sale.is_object()) return;
    Json* list = nullptr;
    if (Json* existing = sale.contains("payments") ? &sale["payments"] : nullptr; existing && existing->is_array()) {
        list = existing;
    } else {
        sale["payments"] = Json::array();
        list = &sale["payments"];
    }

    // Without this entry sync would forget the older money. A sale of 100 with "paidAmount" 40 and
    // no entries that receives 25 gets entries of 40 and 25, so 65 is paid; summing the new entry
    // alone would give 25.
    const double olderPaid = json::number(sale, "paidAmount");
    if (list->empty() && json::text(sale, "paymentStatus") == QLatin1String("partial") && olderPaid > 0) {
        const std::optional<timetext::Instant> saleDate = timetext::parseIso(json::text(sale, "date"));
        Json older = payment(saleDate ? saleDate : std::optional<timetext::Instant>(nowFrom(options.clock)),
                             json::text(sale, "paymentMethod").trimmed(), olderPaid, {}, options.clock);
        list->push_back(std::move(older));
    }

    Json entry = payment(options.date, method, limited, options.note, options.clock);
    // The flag keeps this money out of cashRows and the box figures, where the payment on the
    // customer's account is already counted. It still counts towards paying the sale.
    if (options.priorPartyReceiptId) {
        entry["priorPartyReceipt"] = true;
        entry["partyReceiptId"] = json::str(*options.priorPartyReceiptId);
    }
    list->push_back(std::move(entry));
    sync(sale);
}

void InvoicePayments::sync(Json& sale) {
    double sum = 0;
    if (const Json* payments = paymentsOf(sale)) {
        for (const Json& entry : *payments) {
            if (entry.is_object()) sum += json::number(entry, "amount");
        }
    }
    sale["paidAmount"] = static_cast<double>(sum);
    const double total = json::number(sale, "total");
    // With a total of 100, a sum of 99.997 is "paid" (99.997 + 0.004 reaches 100) and 99.99 is
    // "partial". The test for 0 comes first, so a sale with a total of 0 and nothing paid is
    // "debt".
    const char* status = sum <= 0 ? "debt" : (total <= sum + kPaidTolerance ? "paid" : "partial");
    sale["paymentStatus"] = status;
}

}  // namespace kavlo::payments
