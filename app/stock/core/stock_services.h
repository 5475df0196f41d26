#pragma once
// The stock state of a run: the one lot store and the one move ledger, made at their first use and
// kept in the program's stock slot (so every caller of a run shares them and none is a global).
// The wipe of all databases makes the store forget its lots.

#include "storage/stock_slot.h"
#include "stock/core/invoice_stock.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"

#include <memory>

class SessionActor;

namespace kavlo::books {
class Books;
}
namespace kavlo::modules {
struct ModuleServices;
}

namespace kavlo::stock {

class StockServices final : public StockSlot {
public:
    StockServices(books::Books& books, SessionActor& actor);

    StockBatchStore lots;
    StockLedger ledger;

    StockBooks books() { return {lots, ledger}; }
    void afterWipe() override { lots.clear(); }
};

// The run's stock state in `slot`, made there on the first call over the books and who acts.
StockServices& servicesOf(std::unique_ptr<StockSlot>& slot, books::Books& books, SessionActor& actor);
// The same from the program's services a module was given (which must hold the program's).
StockServices& servicesOf(const modules::ModuleServices& services);

}  // namespace kavlo::stock
