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
#include "shop/core/kavlo_data_manager.h"
#include "shop/core/sale_commit.h"

#include <QCoro/QCoroTask>

class Clock;
class DocNumbering;
class LocalStore;
struct AppContext;

namespace kavlo::stock {
class StockBatchStore;
class StockLedger;
}  // namespace kavlo::stock

namespace kavlo::shop {

class MerchantShopState;

struct SaleBooks {
    RecordList& sales;
    RecordList& inventory;
    RecordList& customers;
};

QCoro::Task<> writeSaleBooks(LocalStore& store, DocNumbering& numbering, stock::StockBatchStore& lots,
                             stock::StockLedger& ledger, SaleBooks books);

// The commit's storage steps over the shop's data manager: the invoice counter, the products read
// again, the suppliers, the one write above and the free lines remembered. The screen adds the rest
// (reload, whether it is still shown, the module's unsaved marks).
SaleCommitSteps storageSteps(KavloDataManager data, DocNumbering& numbering, stock::StockLedger& ledger,
                             SaleBooks books, const Clock* clock = nullptr);

// The commit of the shop module's sale editor: the storage steps over the module's data manager,
// the module's reload after a refusal by the data, and its unsaved marks; a written sale tells the
// module's roots to redraw. The editor adds whether it and its dialog are still shown.
SaleCommitSteps moduleSaleSteps(AppContext& context, MerchantShopState& shop);
// The services of that commit: the run's lots and moves, the acting staff member, the clock, who
// stamps an edit, the shop information of this save and the cash desk's returns.
SaleCommitServices moduleSaleServices(AppContext& context, MerchantShopState& shop, const QString& language);

}  // namespace kavlo::shop
