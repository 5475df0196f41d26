#pragma once
// The link between a sale and its customer's account: each open sale stands on its customer's
// "transactions" as exactly one entry {"amount", "note", "date", "invoiceId"} (no "kind", no
// "box"), and the customer's "balance" moves by exactly what is added and removed. Run after every
// change of a sale's total, payments, status or customer, and after it enters or leaves the trash.

#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QString>

#include <optional>
#include <vector>

class Clock;

namespace kavlo::debt {

// The name of a credit sale cannot be given to one customer safely; callers word it themselves.
struct CreditPartyConflict {};

// Rewrites the sale's debt entry from its current state: removes every entry of the sale from
// every customer, then, unless the sale is in the trash or fully paid, finds its customer (by id,
// then by name and phone; a name other customers bear with another phone becomes "name (phone)";
// an ambiguous name links nobody), creates one when none bears the name, and appends the entry.
// The language chooses the words of the entry's note. Idempotent.
void reconcileInvoiceCustomerDebt(std::vector<Json>& customers, Json& sale, const QString& language,
                                  const Clock* clock = nullptr);
void reconcileInvoiceCustomerDebt(TrackedRows& customers, Json& sale, const QString& language,
                                  const Clock* clock = nullptr);

// The same for a sale just made under a new id, which no customer's entries can hold yet: the
// search for its old entry over every customer's entries is left out (the sale edited, paid or
// trashed later goes through reconcileInvoiceCustomerDebt).
void linkNewInvoiceCustomerDebt(TrackedRows& customers, Json& sale, const QString& language,
                                const Clock* clock = nullptr);

// The customer a credit sale will be charged to: its index, or none when a new customer may be
// made. Throws CreditPartyConflict when the name cannot be attributed safely. Changes nothing.
std::optional<std::size_t> creditCustomer(const std::vector<Json>& customers, const QString& name, const QString& phone,
                                          const std::vector<Json>& suppliers,
                                          const std::optional<QString>& customerId = std::nullopt);

}  // namespace kavlo::debt
