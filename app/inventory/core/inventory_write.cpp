#include "inventory/core/inventory_write.h"

#include "books/storage_keys.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_change.h"
#include "utils/log.h"

namespace kavlo::inventory {

namespace keys = books::keys;

InventoryWrite::~InventoryWrite() = default;  // an open change gives everything back as stored

QCoro::Task<> InventoryWrite::reload() {
    co_await s_.books.list(keys::inventory).load();
    co_await s_.books.list(keys::purchases).load();
    co_await s_.books.list(keys::suppliers).load();
    if (!s_.lots.dirty()) s_.lots.load(true);
}

void InventoryWrite::open() {
    change_ = std::make_unique<stock::StockChange>(s_.books, s_.lots, s_.ledger);
    change_->list(keys::inventory);
    change_->list(keys::purchases);
    change_->list(keys::suppliers);
}

RecordList& InventoryWrite::products() { return change_->list(keys::inventory); }
RecordList& InventoryWrite::purchases() { return change_->list(keys::purchases); }
RecordList& InventoryWrite::suppliers() { return change_->list(keys::suppliers); }

void InventoryWrite::drop() { change_.reset(); }

QCoro::Task<> InventoryWrite::write() {
    if (!change_) open();
    // Numbered, checked and written with the lots and the moves in one transaction; a failure
    // leaves everything as stored.
    std::unique_ptr<stock::StockChange> change = std::move(change_);
    change->commit();
    co_return;
}

}  // namespace kavlo::inventory
