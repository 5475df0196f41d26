#pragma once
// The one write of a committed sale: the sales, the products with their lots and stock moves, and
// the customers (whose accounts carry the sale's debt) in one transaction of the main database.
// The lists are numbered first ("SI", "P", "C"); the customer and supplier names are checked
// inside the transaction. The moves are appended to the log as it is stored at that moment (their
// rows share product names, so they cannot be matched row by row like records).
//
// A failure writes nothing and leaves every change in memory: the lots stay dirty and the moves go
// back to the ledger's queue where they were. A refusal by the data is a StateError (a record
// changed on another device, an account name already in use); the caller undoes its change.

#include "services/record_list.h"

#include <QCoro/QCoroTask>

class DocNumbering;
class LocalStore;

namespace kavlo::stock {
class StockBatchStore;
class StockLedger;
}  // namespace kavlo::stock

namespace kavlo::shop {

struct SaleBooks {
    RecordList& sales;
    RecordList& inventory;
    RecordList& customers;
};

QCoro::Task<> writeSaleBooks(LocalStore& store, DocNumbering& numbering, stock::StockBatchStore& lots,
                             stock::StockLedger& ledger, SaleBooks books);

}  // namespace kavlo::shop
