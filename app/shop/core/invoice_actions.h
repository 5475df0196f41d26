#pragma once
// What the invoices list and the trash do to the books, each one change: a sale moved to the trash
// (stock given back, its debt entry removed), restored (checked whole before anything changes:
// every line's quantity and every expiry-tracked product's sellable lots), deleted for good, a
// deleted product restored or deleted for good, the trash emptied, and a payment collected on a
// sale through its unified-debt entry.
//
// Each use case opens one change over the sales, products and customers (a stock::StockChange, the
// lots and the stock moves joined to it), edits the books' own lists in place and commits once. Whatever fails drops the change: the lists, the lots and the move queue are back as stored,
// and the caller may run the same call again. The sale is named by its index in the books' sales
// list and its key (its "id", else its "docNo"): a list that moved in between is searched by key.

#include "books/records.h"
#include "stock/core/stock_batches.h"
#include "utils/json_util.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::stock {
class StockLedger;
}

namespace kavlo::shop {

// The books and the run's stock services a use case writes through, who acts and in which words
// the debt entries' notes are written.
struct InvoiceBooks {
    books::Books& books;
    stock::StockBatchStore& lots;
    stock::StockLedger& ledger;
    const Clock* clock = nullptr;
    QString language;
    QString actorName;  // "deletedBy" of a trashed sale
};

// A record of a list as the screen saw it, and the key it is named by (books/records.h).
using books::RecordRef;
using books::recordRefKey;

enum class InvoiceActionError {
    gone,            // the record is no longer where and what the user saw; nothing written
    stockShort,      // restore: the stock on hand no longer covers the sale (`items`)
    expiryShort,     // restore: an expiry-tracked product lacks sellable dated units (`expiry`)
    notCollectible,  // a payment: nothing can be collected now, or the amount is above it
    refused,         // the stored data refused the change (changed on another device, a name in use)
    failed,          // the store could not write; the same call may be made again
};

struct InvoiceActionRefusal {
    InvoiceActionError error = InvoiceActionError::failed;
    QStringList items;                                  // stockShort: "name (on hand)"
    std::vector<stock::StockExpiryShortage> expiry;     // expiryShort

    bool operator==(const InvoiceActionRefusal&) const = default;
};

using InvoiceActionResult = Result<void, InvoiceActionRefusal>;

// ---- Trash ---------------------------------------------------------------------------------------

// Stamps the sale trashed (id ensured, "deletedBy", "deletedAt"), removes its debt entry and gives
// its stock back (never for an imported sale, never twice).
QCoro::Task<InvoiceActionResult> trashSale(InvoiceBooks books, RecordRef sale);
// Makes a trashed sale active again, links its debt and takes its stock again; refused with every
// shortage before anything changes.
QCoro::Task<InvoiceActionResult> restoreSale(InvoiceBooks books, RecordRef sale);
// Makes a deleted product active again, found by its "id" in the list as stored now.
QCoro::Task<InvoiceActionResult> restoreProduct(InvoiceBooks books, QString productId);
// Removes a trashed sale (every row with its id) for good; stock and debt stay as they are.
QCoro::Task<InvoiceActionResult> deleteSaleForever(InvoiceBooks books, RecordRef sale);
// Removes a deleted product for good, and its lots when no live product bears its name.
QCoro::Task<InvoiceActionResult> deleteProductForever(InvoiceBooks books, RecordRef product);
// Removes every trashed sale and every deleted product (their lots as above).
QCoro::Task<InvoiceActionResult> emptyTrash(InvoiceBooks books);

// ---- Collection ------------------------------------------------------------------------------------

// What can be collected on the sale now: through its customer entry of the unified debt, once the
// entry's day has come: min(max(due, 0), max(balance, 0)); 0 without an entry or customer.
double collectibleOf(const std::vector<Json>& customers, const std::vector<Json>& sales, const Json& sale,
                     const Clock* clock = nullptr);
// A typed amount: trimmed, "," read as ".", finite; none otherwise.
std::optional<double> typedAmount(const QString& text);

// What the payments sheet of a sale shows: the total, what is paid and what remains (the debt
// entry's due amount when there is an entry, else the sale's own remaining), what can be collected
// now, and the payment rows (the money taken at the sale, as one row, while none is itemised).
struct SalePaymentsView {
    double total = 0;
    double paid = 0;
    double remaining = 0;
    double collectible = 0;
    std::vector<Json> rows;  // {"amount", "method", "date", "note"?}
};
SalePaymentsView salePaymentsOf(const std::vector<Json>& customers, const std::vector<Json>& sales, const Json& sale,
                                const Clock* clock = nullptr);

struct InvoicePayment {
    RecordRef sale;
    std::optional<double> amount;  // none: everything collectible ("mark paid")
    QString method;                // empty: the sale's "paymentMethod", else "cash"
    QString note;
    std::optional<QDateTime> date; // none: now
};
// Records the payment: earlier account payments counted against the sale become its payments
// ("priorPartyReceipt"), then the amount (above 0 and at most the collectible + 1e-6) goes into the
// box, and the customer's entry is rewritten, in one change of the sales and customers.
QCoro::Task<InvoiceActionResult> collectPayment(InvoiceBooks books, InvoicePayment payment);

}  // namespace kavlo::shop
