#include "inventory/core/inventory_write.h"

#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "debt/core/unified_debt.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"
#include "utils/log.h"

namespace kavlo::inventory {

namespace keys = books::keys;

InventoryWrite::~InventoryWrite() {
    if (change_ && change_->open()) drop();
}

QCoro::Task<> InventoryWrite::reload() {
    co_await s_.books.list(keys::inventory).load();
    co_await s_.books.list(keys::purchases).load();
    co_await s_.books.list(keys::suppliers).load();
    if (!s_.lots.dirty()) s_.lots.load(true);
}

void InventoryWrite::open() {
    change_ = std::make_unique<books::BooksChange>(s_.books);
    queuedBefore_ = s_.ledger.pending().size();
    change_->list(keys::inventory);
    change_->list(keys::purchases);
    change_->list(keys::suppliers);
}

RecordList& InventoryWrite::products() { return change_->list(keys::inventory); }
RecordList& InventoryWrite::purchases() { return change_->list(keys::purchases); }
RecordList& InventoryWrite::suppliers() { return change_->list(keys::suppliers); }

void InventoryWrite::lotsAsStored() { s_.lots.readAgain("a stock change that was not written"); }

void InventoryWrite::drop(bool lotsTouched) {
    if (!change_) return;
    change_.reset();
    if (lotsTouched) lotsAsStored();
    // The moves of a change that was not written never happened.
    s_.ledger.discard(queuedBefore_, s_.ledger.pending().size());
}

QCoro::Task<> InventoryWrite::write() {
    if (!change_) open();
    // The counts among the moves are numbered inside the change's own transaction.
    std::vector<Json> moves = s_.ledger.takeQueued();
    try {
        books::BooksChange& c = *change_;
        c.number(keys::inventory, &DocSeriesRegistry::series(QStringLiteral("product")));
        c.number(keys::purchases, &DocSeriesRegistry::series(QStringLiteral("purchase_invoice")));
        c.number(keys::suppliers, &DocSeriesRegistry::series(QStringLiteral("supplier")));
        s_.lots.joinChange(c);
        stock::StockLedger::store(c, moves);
        c.validateWith(&debt::UnifiedDebt::validateNewNames, {keys::customers.name(), keys::suppliers.name()},
                       debt::UnifiedDebt::nameFields());
        c.commit();
    } catch (...) {
        change_.reset();
        lotsAsStored();
        // The moves queued before this change go back; this change's never happened.
        if (moves.size() > queuedBefore_) moves.resize(queuedBefore_);
        s_.ledger.requeue(std::move(moves));
        throw;
    }
    change_.reset();
    co_return;
}

}  // namespace kavlo::inventory
