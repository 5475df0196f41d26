/*
 * Turns exceptions from writing and reading the shop's books into results the use cases can
 * return: commit gives an action result, refreshLists a bool. Both log the cause, as the caller
 * does not receive its text.
 */
#include "shop/core/shop_change.h"

#include "books/books.h"
#include "books/storage_keys.h"
#include "books/write_error.h"
#include "stock/core/stock_batches.h"
#include "utils/log.h"

namespace kavlo::shop {

namespace keys = books::keys;

QCoro::Task<InvoiceActionResult> ShopChange::commit() {
    try {
        stock_.commit();
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "a change of the shop's documents was not written:" << e.what();
        co_return fail(refusal(books::writeErrorOf(e) == books::WriteError::refused ? InvoiceActionError::refused
                                                                                    : InvoiceActionError::failed));
    }
    co_return InvoiceActionResult(success);
}

// `lists` is taken by value because the coroutine can outlast the caller's argument; `b` is a
// reference and must live until the task ends. Lists read before a failure stay loaded.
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
