#include "shop/core/sale_books_write.h"

#include "modules/module_registry.h"
#include "books/books_change.h"
#include "books/storage_keys.h"
#include "models/app_state.h"
#include "shop/core/merchant_state.h"
#include "shop/core/merchant_tiles.h"
#include "account/session_actor.h"
#include "stock/core/free_items_book.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_change.h"
#include "stock/core/stock_ledger.h"
#include "stock/core/stock_services.h"
#include "utils/log.h"

#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

namespace kavlo::shop {

namespace keys = books::keys;

namespace {

// The sale's change while it is open.
struct SaleChange {
    books::Books& books;
    stock::StockBatchStore& lots;
    stock::StockLedger& ledger;
    std::unique_ptr<stock::StockChange> change;

    void open() {
        change = std::make_unique<stock::StockChange>(books, lots, ledger);
        // The lists the editor holds: the commit changes them in place from here on.
        change->list(keys::sales);
        change->list(keys::inventory);
        change->list(keys::customers);
    }

    void drop() { change.reset(); }  // an open change gives its lists, lots and moves back as stored

    // The transaction and its wait for the disk run on a worker (BooksChange::commitAsync): a
    // busy shop's window is not held while the disk confirms the sale.
    static QCoro::Task<> write(std::shared_ptr<SaleChange> self, std::optional<qint64> serial) {
        if (!self->change) self->open();
        // Nothing waits from here on but the write itself: numbering, the log and the transaction in one go.
        std::exception_ptr failed;
        try {
            if (serial) self->change->books().claimSerial(keys::invoiceSerial, *serial);
            co_await self->change->commitAsync();
        } catch (...) {
            failed = std::current_exception();
        }
        self->change.reset();
        if (failed) std::rethrow_exception(failed);
    }
};

}  // namespace

SaleCommitSteps storageSteps(books::Books& books, stock::StockBatchStore& lots, stock::StockLedger& ledger,
                             const Clock* clock) {
    auto sale = std::make_shared<SaleChange>(SaleChange{books, lots, ledger, {}});
    SaleCommitSteps steps;
    steps.nextInvoiceSerial = [&books]() -> QCoro::Task<qint64> {
        books::BooksChange peek(books);  // reads the counter; written with the sale
        co_return peek.takeSerial(keys::invoiceSerial);
    };
    steps.keepSerial = [&books](qint64 serial) {
        books::BooksChange change(books);
        change.useSerial(keys::invoiceSerial, serial);
        change.commit();
    };
    steps.syncInventoryInPlace = [&books, &lots](RecordList&) -> QCoro::Task<> {
        // The products as stored now (read only when something else wrote them), and the lots.
        co_await books.list(keys::inventory).load();
        // The log of stock moves the sale appends to, read on workers here: left to the write, a
        // book's first sale read it on the window inside the transaction.
        co_await books.list(keys::stockMoves).load();
        if (!lots.dirty()) lots.load(true);
    };
    steps.loadSuppliers = [&books]() -> QCoro::Task<RecordList> {
        books::ListRepository& suppliers = books.list(keys::suppliers);
        co_await suppliers.load();
        co_return suppliers.current();
    };
    steps.begin = [sale] { sale->open(); };
    // Handed on by value: the awaited write keeps the sale's change alive, whatever holds the steps.
    steps.write = [sale](std::optional<qint64> serial) { return SaleChange::write(sale, serial); };
    steps.drop = [sale] { sale->drop(); };
    steps.rememberLines = [&books, clock](const std::vector<Json>& items) {
        try {
            stock::FreeItemsBook::rememberLines(books, items, clock);
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "the free lines of a sale were not remembered:" << e.what();
        }
    };
    return steps;
}

SaleCommitSteps moduleSaleSteps(const modules::ModuleServices& services, MerchantShopState& shop) {
    stock::StockServices& stock = stock::servicesOf(services);
    SaleCommitSteps steps = storageSteps(shop.books(), stock.lots, stock.ledger, services.clock);
    QPointer<MerchantShopState> state(&shop);
    steps.reload = [state]() -> QCoro::Task<> {
        if (!state) co_return;
        auto loading = state->loadAll();
        co_await loading;
    };
    return steps;
}

SaleCommitServices moduleSaleServices(const modules::ModuleServices& services, MerchantShopState& shop,
                                      const QString& language) {
    stock::StockServices& stock = stock::servicesOf(services);
    SaleCommitServices commit{.lots = stock.lots, .ledger = stock.ledger, .actor = *services.program->actor};
    commit.clock = services.clock;
    commit.language = language;
    if (services.state) commit.auditName = auditActorName(*services.state, language);
    QPointer<MerchantShopState> state(&shop);
    commit.shopInfo = [state] { return state ? state->shopInfo.entries : Json::object(); };
    commit.sellerReturns = &shop.sellerReturns().rows.view();
    return commit;
}

}  // namespace kavlo::shop
