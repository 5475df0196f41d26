#pragma once
// One change of the shop's books for the invoices' and quotes' use cases: a stock::StockChange (the
// lists numbered and the account names checked like every change of the books, the lots and the
// stock moves joined to it), committed once, its failure told as the use cases tell it. Whatever is
// not committed goes back as stored: the lists, the lots (read again) and the moves the change queued.

#include "shop/core/invoice_actions.h"
#include "stock/core/stock_change.h"

#include <QCoro/QCoroTask>

#include <vector>

namespace kavlo::shop {

inline InvoiceActionRefusal refusal(InvoiceActionError error) { return InvoiceActionRefusal{error, {}, {}}; }

class ShopChange {
public:
    explicit ShopChange(InvoiceBooks& b) : stock_(b.books, b.lots, b.ledger) {}

    books::BooksChange& change() { return stock_.books(); }
    RecordList& list(books::StorageKey key) { return stock_.list(key); }

    // Nothing is written: the lists, the lots and the queue of moves as they were.
    void giveBack() { stock_.drop(); }
    // Writes once; a refusal by the data or a failed write is told as the use case's refusal.
    QCoro::Task<InvoiceActionResult> commit();

private:
    stock::StockChange stock_;
};

// The lists as stored now (read only when written elsewhere since) and, when asked, the lots when
// they hold no change of their own; false when a read failed.
QCoro::Task<bool> refreshLists(InvoiceBooks& b, std::vector<books::StorageKey> lists, bool lots);

}  // namespace kavlo::shop
