#include "shop/core/shop_change.h"

#include "books/books.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "books/write_error.h"
#include "debt/core/unified_debt.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"
#include "utils/log.h"

namespace kavlo::shop {

namespace keys = books::keys;

ShopChange::ShopChange(InvoiceBooks& b) : b_(b), change_(b.books), movesFrom_(b.ledger.pending().size()) {}

ShopChange::~ShopChange() {
    if (!done_) giveBack();
}

void ShopChange::giveBack() {
    done_ = true;
    if (change_.open()) change_.drop();
    if (stock_) {
        b_.ledger.discard(movesFrom_, b_.ledger.pending().size() - movesFrom_);
        lotsAsStored();
    }
}

void ShopChange::lotsAsStored() { b_.lots.readAgain("a change that was not written"); }

QCoro::Task<InvoiceActionResult> ShopChange::commit() {
    // The counts among the moves are numbered inside the change's own transaction.
    std::vector<Json> moves;
    if (stock_ && b_.ledger.pending().size() > movesFrom_) moves = b_.ledger.takeQueued();
    try {
        books::BooksChange& c = change_;
        const QStringList written = c.keys();
        if (written.contains(keys::sales.name()))
            c.number(keys::sales, &DocSeriesRegistry::series(QStringLiteral("sales_invoice")));
        if (written.contains(keys::inventory.name()))
            c.number(keys::inventory, &DocSeriesRegistry::series(QStringLiteral("product")));
        if (written.contains(keys::quotes.name()))
            c.number(keys::quotes, &DocSeriesRegistry::series(QStringLiteral("quotation")));
        if (written.contains(keys::customers.name())) {
            c.number(keys::customers, &DocSeriesRegistry::series(QStringLiteral("customer")));
            c.validateWith(&debt::UnifiedDebt::validateNewNames, {keys::customers.name(), keys::suppliers.name()},
                           debt::UnifiedDebt::nameFields());
        }
        if (stock_) {
            b_.lots.joinChange(c);
            stock::StockLedger::store(c, moves);
        }
        c.commit();
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "a change of the shop's documents was not written:" << e.what();
        const books::WriteError kind = books::writeErrorOf(e);
        if (change_.open()) change_.drop();
        if (stock_) {
            b_.ledger.requeue(std::move(moves));
            b_.ledger.discard(movesFrom_, b_.ledger.pending().size() - movesFrom_);
            lotsAsStored();
        }
        done_ = true;
        co_return fail(refusal(kind == books::WriteError::refused ? InvoiceActionError::refused
                                                                  : InvoiceActionError::failed));
    }
    done_ = true;
    co_return InvoiceActionResult(success);
}

QCoro::Task<bool> refreshLists(InvoiceBooks& b, std::vector<books::StorageKey> lists, bool lots) {
    try {
        for (books::StorageKey key : lists) {
            auto loading = b.books.list(key).load();
            co_await loading;
        }
        if (lots && !b.lots.dirty()) b.lots.load(true);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "the shop's lists could not be read again:" << e.what();
        co_return false;
    }
    co_return true;
}

}  // namespace kavlo::shop
