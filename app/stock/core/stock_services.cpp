#include "stock/core/stock_services.h"

#include "app_context.h"
#include "books/books.h"
#include "account/session_actor.h"

#include <stdexcept>

namespace kavlo::stock {

StockServices::StockServices(AppContext& context)
    : lots(*context.books), ledger(*context.books, *context.actor) {}

StockServices& servicesOf(AppContext& context) {
    if (!context.stock) context.stock = std::make_unique<StockServices>(context);
    auto* services = dynamic_cast<StockServices*>(context.stock.get());
    if (!services) throw std::logic_error("The context holds stock state of another kind");
    return *services;
}

}  // namespace kavlo::stock
