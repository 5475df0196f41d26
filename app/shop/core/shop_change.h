#pragma once
// One change of the shop's books for the invoices' and quotes' use cases: the lists taken from a
// books::BooksChange, the lots and the stock moves joined when stock moved, numbered and checked
// like a sale, committed once. Whatever is not committed goes back as stored: the lists, the lots
// (read again) and the moves the change queued.

#include "books/books_change.h"
#include "shop/core/invoice_actions.h"

#include <QCoro/QCoroTask>

#include <vector>

namespace kavlo::shop {

inline InvoiceActionRefusal refusal(InvoiceActionError error) { return InvoiceActionRefusal{error, {}, {}}; }

class ShopChange {
public:
    explicit ShopChange(InvoiceBooks& b);
    ~ShopChange();
    ShopChange(const ShopChange&) = delete;
    ShopChange& operator=(const ShopChange&) = delete;

    books::BooksChange& change() { return change_; }
    RecordList& list(books::StorageKey key) { return change_.list(key); }
    // The lots or the move queue were changed for this change.
    void stockMoved() { stock_ = true; }

    // Nothing is written: the lists, the lots and the queue of moves as they were.
    void giveBack();
    // Numbers the sales, products, customers and quotes it holds, checks the account names, joins
    // the lots and moves, and writes once.
    QCoro::Task<InvoiceActionResult> commit();

private:
    void lotsAsStored();

    InvoiceBooks& b_;
    books::BooksChange change_;
    std::size_t movesFrom_;
    bool stock_ = false;
    bool done_ = false;
};

// The lists as stored now (read only when written elsewhere since) and, when asked, the lots when
// they hold no change of their own; false when a read failed.
QCoro::Task<bool> refreshLists(InvoiceBooks& b, std::vector<books::StorageKey> lists, bool lots);

}  // namespace kavlo::shop
