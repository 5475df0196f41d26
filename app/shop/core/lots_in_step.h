#pragma once
// The lots brought in step with the products away from the window. A busy shop's first load after
// another device changed its products reconciles 50,000 lots against 20,000 products: on the UI
// thread that held the window 50-120 ms. Here the stored lots and products are read on workers, a
// working copy of the lot store is reconciled on a worker and written by a prepared change; the
// window's lot store takes the lots written when it changed nothing meanwhile, else it reads them
// again at its next use.

#include <QCoro/QCoroTask>

namespace kavlo::books {
class Books;
}
namespace kavlo::stock {
class StockBatchStore;
}

namespace kavlo::shop {

enum class LotsInStep {
    unchanged,  // every product's open units were already its quantity less what it sold
    written,    // the lots were reconciled and written
    dropped,    // the products or lots changed while the work ran: nothing written, the next load tries again
};

// Deleted products are passed over, as the window's own reconcile does. Store errors are thrown.
QCoro::Task<LotsInStep> bringLotsInStepOnWorkers(books::Books& books, stock::StockBatchStore& lots);

}  // namespace kavlo::shop
