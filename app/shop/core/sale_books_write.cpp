#include "shop/core/sale_books_write.h"

#include "app_context.h"
#include "books/storage_keys.h"
#include "models/app_state.h"
#include "shop/core/merchant_state.h"
#include "shop/core/merchant_tiles.h"
#include "services/session_actor.h"
#include "stock/core/stock_services.h"
#include "debt/core/unified_debt.h"
#include "services/doc_numbering.h"
#include "services/local_db.h"
#include "services/local_store.h"
#include "services/store_error.h"
#include "stock/core/stock_batches.h"
#include "stock/core/free_items_book.h"
#include "stock/core/stock_ledger.h"
#include "utils/log.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace kavlo::shop {

namespace keys = books::keys;

QCoro::Task<> writeSaleBooks(LocalStore& store, DocNumbering& numbering, stock::StockBatchStore& lots,
                             stock::StockLedger& ledger, SaleBooks books) {
    // Numbering before the write, so no record reaches storage without its number.
    {
        auto sales = numbering.stampMaps(books.sales.rows, &DocSeriesRegistry::series(QStringLiteral("sales_invoice")));
        co_await sales;
        auto products = numbering.stampMaps(books.inventory.rows, &DocSeriesRegistry::series(QStringLiteral("product")));
        co_await products;
        auto customers = numbering.stampMaps(books.customers.rows, &DocSeriesRegistry::series(QStringLiteral("customer")));
        co_await customers;
    }
    auto taking = ledger.takeQueued();
    std::vector<Json> moves = co_await taking;

    // From here on nothing waits: the log is read and the transaction written in one go.
    LocalDb& db = store.mainDb();
    stock::StockBatchStore::AtomicWrite lotWrite;
    try {
        lotWrite = lots.beginAtomicWrite();
        RecordList log;
        if (!moves.empty()) {
            log = db.loadList(keys::stockMoves.name());
            stock::StockLedger::appendTo(log.rows, moves);
        }
        std::vector<std::pair<QString, RecordList*>> lists{
            {keys::sales.name(), &books.sales},
            {keys::inventory.name(), &books.inventory},
            {keys::customers.name(), &books.customers},
        };
        if (lotWrite.list) lists.emplace_back(keys::stockBatches.name(), lotWrite.list);
        if (!moves.empty()) lists.emplace_back(keys::stockMoves.name(), &log);
        db.saveListsAtomically(lists, &debt::UnifiedDebt::validateNewNames,
                               {keys::customers.name(), keys::suppliers.name()}, debt::UnifiedDebt::nameFields());
    } catch (...) {
        lots.endAtomicWrite(lotWrite, false);
        ledger.requeue(std::move(moves));
        throw;
    }
    lots.endAtomicWrite(lotWrite, true);
}

SaleCommitSteps storageSteps(KavloDataManager data, DocNumbering& numbering, stock::StockLedger& ledger,
                             SaleBooks books, const Clock* clock) {
    SaleCommitSteps steps;
    steps.nextInvoiceSerial = [data]() mutable -> QCoro::Task<qint64> { co_return data.nextInvoiceSerial(); };
    steps.syncInventoryInPlace = [data](RecordList& products) mutable -> QCoro::Task<> {
        data.syncInventoryInPlace(products);
        co_return;
    };
    steps.loadSuppliers = [data]() mutable -> QCoro::Task<RecordList> {
        auto loading = data.loadListAsync(keys::suppliers.name());
        co_return co_await loading;
    };
    steps.write = [data, &numbering, &ledger, books]() -> QCoro::Task<> {
        auto writing = writeSaleBooks(data.store(), numbering, data.lots(), ledger, books);
        co_await writing;
    };
    steps.rememberLines = [data, clock](const std::vector<Json>& items) {
        try {
            stock::FreeItemsBook::rememberLines(data.store(), items, clock);
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "the free lines of a sale were not remembered:" << e.what();
        }
    };
    return steps;
}

namespace {
const QStringList kSaleKeys{QStringLiteral("sales"), QStringLiteral("inventory"), QStringLiteral("customers")};
}  // namespace

SaleCommitSteps moduleSaleSteps(AppContext& context, MerchantShopState& shop) {
    stock::StockServices& stock = stock::servicesOf(context);
    SaleCommitSteps steps = storageSteps(shop.data(), *context.docNumbering, stock.ledger,
                                         {shop.sales, shop.products, shop.customers}, context.clock.get());
    QPointer<MerchantShopState> state(&shop);
    steps.write = [state, write = steps.write]() -> QCoro::Task<> {
        auto writing = write();
        co_await writing;
        if (state) state->touch();
    };
    steps.reload = [state]() -> QCoro::Task<> {
        if (!state) co_return;
        auto loading = state->loadAll();
        co_await loading;
    };
    steps.markUnsaved = [state](bool unsaved) {
        if (!state) return;
        if (unsaved) {
            state->markDirty(kSaleKeys);
        } else {
            state->markClean(kSaleKeys);
        }
    };
    steps.inventoryUnsaved = [state] { return state && state->dirtyKeys().contains(QStringLiteral("inventory")); };
    return steps;
}

SaleCommitServices moduleSaleServices(AppContext& context, MerchantShopState& shop, const QString& language) {
    stock::StockServices& stock = stock::servicesOf(context);
    SaleCommitServices services{.lots = stock.lots, .ledger = stock.ledger, .actor = *context.actor};
    services.clock = context.clock.get();
    services.language = language;
    if (context.appState) services.auditName = auditActorName(*context.appState, language);
    QPointer<MerchantShopState> state(&shop);
    services.shopInfo = [state] { return state ? state->shopInfo.entries : Json::object(); };
    services.sellerReturns = &shop.sellerReturns.rows.view();
    return services;
}

}  // namespace kavlo::shop
