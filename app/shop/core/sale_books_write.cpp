#include "shop/core/sale_books_write.h"

#include "books/storage_keys.h"
#include "debt/core/unified_debt.h"
#include "services/doc_numbering.h"
#include "services/local_db.h"
#include "services/local_store.h"
#include "services/store_error.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"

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
                               {keys::customers.name(), keys::suppliers.name()});
    } catch (...) {
        lots.endAtomicWrite(lotWrite, false);
        ledger.requeue(std::move(moves));
        throw;
    }
    lots.endAtomicWrite(lotWrite, true);
}

}  // namespace kavlo::shop
