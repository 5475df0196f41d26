#pragma once
// The counters of the books: the numbers that sales, purchases, returns and payments move by a
// difference on whichever till they happen, so when two devices changed one record both
// differences apply (base + change here + change there) instead of one side's figure; and the
// entry lists those figures sum up, merged by entry so entries made on both sides are all kept.
// The table per storage key is `store::fieldRulesFor` (store/field_merge.h), defined here.
//
//   key                    counters                      entry lists (figure they sum into)
//   kavlo_inventory        "sold", "quantity"            -
//   kavlo_stock_batches    "consumed"                    -
//   kavlo_customers        "balance"                     "transactions" ("balance")
//   kavlo_suppliers        "debt"                        "transactions" ("debt")
//   kavlo_sales            "paidAmount"                  "payments" ("paidAmount")
//   kavlo_purchases        "debtAllocated"               -
//   kavlo_book_accounts    "balance", "balances" (map)   "transactions" ("balance" for entries
//                                                        without "currency", "balances"[c] for c)
//   kavlo_bank_accounts    -                             "transactions"
//   inst_products          "qty"                         -
//   inst_documents         "stockApplied" (map)          "payments"
//   inst_expiry            "consumed" (of its "lots")    - ("lots" merged lot by lot, "tracked"
//                                                        and "allocs" member by member, each by
//                                                        what it has seen: store/object_rows.h)
//   employees              -                             "transactions"
//   banks                  -                             "transactions"
//   contracts              -                             "invoices"
//   private_deals          -                             "entries"
//
// Counters of a map of texts that only go up (whole numbers as texts; a merge keeps the higher of
// both sides, whichever changed):
//
//   key                    members
//   org_info               "nextSerial", "nextQuoteSerial"
//
// A capped log keeps its newest rows and drops the oldest as it grows: the rows it drops are
// trimmed, not removed (no tombstone is written for them), and a merge keeps the newest of both
// sides' rows.
//
//   key                    rows kept
//   kavlo_stock_moves      kStockMovesKept (5000)

#include "store/field_merge.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace kavlo::books {

// How many stock moves the log keeps (the newest; stock/core/stock_ledger appends and cuts).
constexpr std::size_t kStockMovesKept = 5000;

// Every key with rules, in the table's order (tests walk it).
std::vector<std::string_view> keysWithCounters();

}  // namespace kavlo::books
