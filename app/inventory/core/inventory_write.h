#pragma once
// One change of the shop's stock books: the products, the purchases and the suppliers, with the
// lots and the stock moves the change made, are written in one transaction or not at all. The
// product and purchase use cases read the books again (reload), open the change, check and apply
// in one synchronous run over the change's lists, then write. Whatever fails after open() drops
// the change: the lists, the lots and the move queue are back as stored.

#include "stock/core/stock_change.h"
#include "storage/record_list.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class SessionActor;

namespace kavlo::stock {
class StockBatchStore;
class StockLedger;
}  // namespace kavlo::stock

namespace kavlo::inventory {

// What the use cases work with: the books, the run's lots and moves, who acts. Small and handed
// by value: a use case awaited under a screen's guard keeps its own copy, so it runs on to its end
// when the screen that started it closes; what the references name lives for the whole run.
struct InventoryServices {
    books::Books& books;
    stock::StockBatchStore& lots;
    stock::StockLedger& ledger;
    const SessionActor* actor = nullptr;  // the staff stamp of a new order; none: the owner
    QString auditName;                    // who edits a received order ("lastEditedBy")
    QString language = QStringLiteral("ar");
};

class InventoryWrite {
public:
    explicit InventoryWrite(InventoryServices& services) : s_(services) {}
    ~InventoryWrite();

    // The products, purchases and suppliers as stored now (read only when written elsewhere), and
    // the lots when they hold no unsaved change. Throws what the store throws.
    QCoro::Task<> reload();
    // Opens the change; from here on its lists are edited in place.
    void open();
    RecordList& products();
    RecordList& purchases();
    RecordList& suppliers();
    // Writes every list, the lots and the moves in one transaction (a stock::StockChange: the new
    // products, orders and suppliers numbered, the account names checked). Throws when it could not
    // (then nothing is written and everything is as stored).
    QCoro::Task<> write();
    // Gives every list, the lots this change touched and its moves back as stored.
    void drop();

private:
    InventoryServices& s_;
    std::unique_ptr<stock::StockChange> change_;
};

// The run every stock use case shares: the books read again, the change opened, `apply` (which
// checks, then changes the change's lists in one synchronous run) and the write when
// `toWrite(result)`; `failed` when the books could not be read or written, `gone` when the caller
// went during the reload. A refusal writes nothing.
template <typename Result, typename Apply, typename ToWrite>
QCoro::Task<Result> runStockChange(InventoryServices services, std::function<bool()> stillShown, Apply apply,
                                   ToWrite toWrite, Result failed, Result gone) {
    InventoryWrite write(services);
    try {
        auto reloading = write.reload();
        co_await reloading;
    } catch (const std::exception&) {
        co_return failed;
    }
    if (stillShown && !stillShown()) co_return gone;
    write.open();
    Result result = apply(write);
    if (!toWrite(result)) {
        write.drop();
        co_return result;
    }
    try {
        auto writing = write.write();
        co_await writing;
    } catch (const std::exception&) {
        co_return failed;
    }
    co_return result;
}

}  // namespace kavlo::inventory
