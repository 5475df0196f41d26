#include "stock/core/stock_services.h"

#include "app_context.h"
#include "books/doc_numbering.h"
#include "storage/local_store.h"
#include "account/session_actor.h"

#include <stdexcept>

namespace kavlo::stock {

StockServices::StockServices(AppContext& context)
    : lots(context.store), ledger(context.store, *context.docNumbering, *context.actor) {}

StockServices& servicesOf(AppContext& context) {
    if (!context.stock) context.stock = std::make_unique<StockServices>(context);
    auto* services = dynamic_cast<StockServices*>(context.stock.get());
    if (!services) throw std::logic_error("The context holds stock state of another kind");
    return *services;
}

}  // namespace kavlo::stock
