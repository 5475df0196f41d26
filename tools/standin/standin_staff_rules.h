#pragma once
// What a staff grant may push: the lists a cash desk writes, and in them only what the desk writes.
//
// A seller's desk adds sales, returns, cash sessions, customers, stock moves and empty lots, and
// changes a product's "sold", a lot's "consumed", a customer's "balance" and account entries (a
// sale on credit adds its entry, a return rebuilds its credits, the balance moving exactly as the
// entries do; a number for a customer that had none), and the closing of a cash session still open
// ("closedAt" and its totals). Anything else a staff push would store over the server's copy (a
// field changed, a record cut to its id, a debt zeroed, an entry removed, a record removed, a record
// added to a list the desk only changes) is refused with its reason. Per list:
//
//   list                          adds   fields a seller changes in a held record
//   kavlo / kavlo_sales           yes    -
//   kavlo / kavlo_inventory       no     "sold"
//   kavlo / kavlo_customers       yes    "balance" (by its entries), "transactions" (entries added; the
//                                        return credits rebuilt), "phone" where it had none
//   kavlo / kavlo_stock_batches   lots holding no units   "consumed"
//   kavlo / kavlo_stock_moves     yes    - (the log's oldest moves cut once it holds its cap)
//   seller_returns (both)         yes    -
//   seller_cash_sessions (both)   yes    "closedAt", "cashTotal", "cardTotal", "debtTotal", "note"
//                                        of a session not closed
//   institution / inst_documents  yes    -
//   every list above              -      "docNo" and "id" where the record had none (numbering)
//   "<list>~gone"                 only removals the server holds already (a seller removes nothing)
//
// The rows' merge bookkeeping ("_sync") follows the same rule: its "k" (the row's identity) never
// changes, its version must have seen the server's (a row merged from an older text is refused, so
// the device merges and sends again), its counter moves and field dots change only for the fields
// above, and the version of one device's writes is raised only by that device: a replica tag is
// claimed by the first staff device that raises it while no record of the list carries it, and no
// other device raises it after (otherwise a seller could make a record look as if it had seen the
// owner's later changes, and the owner's device would drop them).

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// The lists (and their lists of removed rows, "<key>~gone") a staff grant may push at all.
bool staffMayWrite(const QString& dbName, const QString& keyOrRemovals);

// The replica tags staff devices have raised, each with the device that did (see above).
using ReplicaClaims = std::map<std::string, std::string>;

struct StaffVerdict {
    const char* refusal = nullptr;  // the reason, or null when the text may be stored
    ReplicaClaims claimed;          // tags the text claims for the device (when stored)
};

// Whether a staff device's text of a list it may write may replace the server's (`held`, nothing
// when the server holds none or one it cannot read as records).
StaffVerdict staffTextVerdict(std::string_view dbName, std::string_view key, std::string_view pushed,
                              std::optional<std::string_view> held, const ReplicaClaims& claims, const std::string& device);

}  // namespace standin
