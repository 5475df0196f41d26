/*
 * Makes the run's stock state on first use and hands the same object to later callers of the slot.
 * The overload for modules checks its pointers, then goes through the one that owns the creation.
 */
#include "stock/core/stock_services.h"

#include "account/session_actor.h"
#include "books/books.h"
#include "modules/module_registry.h"

#include <stdexcept>

namespace kavlo::stock {

StockServices::StockServices(books::Books& books, SessionActor& actor) : lots(books), ledger(books, actor) {}

StockServices& servicesOf(std::unique_ptr<StockSlot>& slot, books::Books& books, SessionActor& actor) {
    // If the constructor throws, the slot stays empty and the next call tries again.
    if (!slot) slot = std::make_unique<StockServices>(books, actor);
    auto* services = dynamic_cast<StockServices*>(slot.get());
    if (!services) throw std::logic_error("The slot holds stock state of another kind");
    return *services;
}

StockServices& servicesOf(const modules::ModuleServices& services) {
    if (!services.program || !services.program->stock || !services.books || !services.program->actor)
        throw std::logic_error("The stock state is asked for without the program's services");
    return servicesOf(*services.program->stock, *services.books, *services.program->actor);
}

}  // namespace kavlo::stock
