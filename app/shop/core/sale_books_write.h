#pragma once
// A sale is one change of the books: its serial, the document numbers of the new sale, products and
// customers, the sales, the products with their lots and stock moves, and the customers (whose
// accounts carry the sale's debt) are written in one transaction of the main database, or nothing
// is. The customer and supplier names are checked inside the transaction. The moves are appended to
// the log as it is stored at that moment (their rows share product names, so they cannot be matched
// row by row like records).
//
// The change is opened before the commit changes anything; whatever then fails (a step of the
// commit that throws, a write the store cannot make, a refusal by the data) drops it: the lists,
// the lots and the move queue are back as they are stored.

#include "shop/core/sale_commit.h"

#include <QCoro/QCoroTask>

class Clock;
namespace kavlo::modules {
struct ModuleServices;
}

namespace kavlo::books {
class Books;
}

namespace kavlo::stock {
class StockBatchStore;
class StockLedger;
}  // namespace kavlo::stock

namespace kavlo::shop {

class MerchantShopState;

// The commit's storage steps over the books: the invoice serial, the products read again, the
// suppliers, the change opened, written or dropped, and the free lines remembered. The lists the
// editor holds must be the books' own (Books::list(key).working()). The screen adds the rest
// (reload, whether it is still shown).
SaleCommitSteps storageSteps(books::Books& books, stock::StockBatchStore& lots, stock::StockLedger& ledger,
                             const Clock* clock = nullptr);

// The commit of the shop module's sale editor: the storage steps over the module's books and the
// module's reload after a refusal by the data. The editor adds whether it and its dialog are still
// shown.
// `services` must hold the program's.
SaleCommitSteps moduleSaleSteps(const modules::ModuleServices& services, MerchantShopState& shop);
// The services of that commit: the run's lots and moves, the acting staff member, the clock, who
// stamps an edit, the shop information of this save and the cash desk's returns.
SaleCommitServices moduleSaleServices(const modules::ModuleServices& services, MerchantShopState& shop,
                                      const QString& language);

}  // namespace kavlo::shop
