#pragma once
// What a stored record of each list must hold to still be a record of its kind: the members every
// writer of that list stores (books/sale_record_format.h for the sales, the debt link and the party
// sheet for the customers, the product sheet, the lot store, the move log, the cash desk's returns
// and cash sessions), each of the kind its readers take it as.
//
//   list                    required members
//   kavlo_sales             "items" (list), "total" (number), "date" (text), "paymentStatus" (text),
//                           "paidAmount" (number)
//   kavlo_customers         "name" (text), "balance" (number), "transactions" (list)
//   kavlo_suppliers         "name" (text), "debt" (number)
//   kavlo_inventory         "name" (text), "quantity" (number), "sold" (number)
//   kavlo_stock_batches     "item" (text), "qty" (number), "consumed" (number)
//   kavlo_stock_moves       "name" (text), "type" (text), "delta" (number)
//   seller_returns          "invoiceId", "items" (list), "total" (number)
//   seller_cash_sessions    "sellerId" (text), "openedAt" (text), "openingFloat" (number)
//
// A record another device sends back without a member it holds here (a sale without its lines or
// its total, a customer without its balance, any record cut to its id) is not that record any more:
// a pull never takes it over the record held here (sync/pulled_records_check.h).

#include "utils/json_util.h"

#include <span>
#include <string_view>

namespace kavlo::books {

struct RequiredField {
    enum class Kind { text, number, list, any };
    const char* name;
    Kind kind;
};

// The members a record of the list `key` requires (the same for the list in either database);
// empty for a list with no such rule.
std::span<const RequiredField> requiredFields(std::string_view key);

// The record holds the member, not null, and of its kind.
bool holdsField(const Json& record, const RequiredField& field);

// Whether `pulled`, another device's text of the record `local` (both as readers get them: no
// bookkeeping), lost what its kind requires: a required member `local` holds that `pulled` does not,
// or, whatever the list, nothing left but its "id" while `local` holds more.
bool lostWhatItsKindRequires(std::string_view key, const Json& local, const Json& pulled);

}  // namespace kavlo::books
