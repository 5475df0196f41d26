#include "services/stock_batch_store.h"

StockBatchStore& StockBatchStore::instance() {
    static StockBatchStore store;
    return store;
}

void StockBatchStore::clear() {
    batches_.clear();
    loaded_ = false;
    dirty_ = false;
}
