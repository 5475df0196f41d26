#pragma once
// Which series numbers which list of the books: every write of one of these lists (a BooksChange,
// a PreparedChange) gives its rows without a document number the next numbers of the list's series,
// in the same transaction as the rows, so no row of a numbered list reaches the store without one.
// A module never names the series of a list it writes; a list screen that searches by number asks
// here for the series it shows.
//
//   list                  series                 rows numbered
//   kavlo_sales           sales_invoice  "SI"    every row
//   kavlo_inventory       product        "P"     every row
//   kavlo_purchases       purchase_invoice "PI"  every row
//   kavlo_quotes          quotation      "QT"    every row
//   kavlo_customers       customer       "C"     every row
//   kavlo_suppliers       supplier       "S"     every row
//   kavlo_expenses        expense        "EXP"   every row
//   seller_returns        sales_return   "SR"    every row
//   kavlo_stock_moves     inventory_adjustment "IA"  the counts only (moves of type "adjust")
//
// The institution's lists (institution database; their counters are the same, stored in the main
// database, so a change of them stores the counters first, in a write of their own):
//
//   inst_documents        quotation "QT" for a row whose "docType" is "quote",
//                         sales_invoice "SI" (the shop's invoices' counter) for every other row
//   inst_products         product        "P"     every row
//   employees             employee       "EMP"   every row
//   expenses              expense        "EXP"   every row
//   contracts             contract       "CTR"   every row
//   banks                 bank_account   "BA"    every row
//   assets                asset          "AST"   every row
//   private_accounts      private_account "PA"   every row
//   private_deals         private_deal   "PD"    every row

#include "books/doc_numbering.h"
#include "books/storage_keys.h"

#include <optional>
#include <span>

namespace kavlo::books {

struct NumberedList {
    StorageKey key;
    const char* series;  // the DocSeries key
    // Only the rows it answers true for take a number; none: every row.
    bool (*numbers)(const Json& row) = nullptr;
    // A list of two series: the rows it answers true for take `otherSeries`, the others `series`.
    bool (*takesOther)(const Json& row) = nullptr;
    const char* otherSeries = nullptr;
};

// The table above, in its order.
std::span<const NumberedList> numberedLists();

// How the rows of a list are numbered: one series for every row, or a series per row (none leaves
// the row alone), as DocNumbering::stampWith takes them. Nothing for a list the table does not name.
struct ListNumbering {
    const DocSeries* series = nullptr;
    DocNumbering::SeriesOf seriesOf;
};
std::optional<ListNumbering> numberingOf(StorageKey key);
// The series a list's numbers are of (the stock moves': the counts'); null for a list not numbered.
const DocSeries* seriesOf(StorageKey key);
// The prefixes of every series a list's numbers are of (two for the institution's documents).
QStringList prefixesOf(StorageKey key);

// A list whose records also carry a serial: a whole number given by a serial counter
// (BooksChange::takeSerial), the number the record's document prints, beside its document number.
// A pull raises the serial counter past every pulled serial and gives a local record whose serial a
// pulled record of another identity holds the next one, as it does with the document numbers
// (DocNumbering::settlePulled).
//
//   list          member           counter
//   kavlo_sales   invoiceSerial    kavlo_invoice_seq
struct SerialList {
    StorageKey key;
    const char* member;
    StorageKey counter;
    // The member's reading: a whole number, or nothing for a record without a serial.
    std::optional<qint64> (*read)(const Json& record);
};
// The serial the list stored under `key` carries; null for a list without one.
const SerialList* serialListOf(StorageKey key);

// Numbers the rows of the list stored under `key` against `counters` (DocNumbering::stampWith);
// 0 and nothing touched for a list the table does not name. With `numbering` and `read`, the
// numbering's reading of the list is handed out (and the numbers of list images it knows are used).
int numberRows(StorageKey key, TrackedRows& rows, Json& counters, DocNumbering* numbering = nullptr,
               DocNumbering::ListNumbers* read = nullptr);

}  // namespace kavlo::books
