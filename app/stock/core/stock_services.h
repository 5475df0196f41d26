#pragma once
// The stock state of a run: the one lot store and the one move ledger, made at their first use and
// owned by the application context (so every caller of a run shares them and none is a global).
// The wipe of all databases makes the store forget its lots.

#include "storage/stock_slot.h"
#include "stock/core/invoice_stock.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"

struct AppContext;

namespace kavlo::stock {

class StockServices final : public StockSlot {
public:
    explicit StockServices(AppContext& context);

    StockBatchStore lots;
    StockLedger ledger;

    StockBooks books() { return {lots, ledger}; }
    void afterWipe() override { lots.clear(); }
};

// The context's stock state, made on the first call.
StockServices& servicesOf(AppContext& context);

}  // namespace kavlo::stock
