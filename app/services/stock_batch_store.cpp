#include "services/stock_batch_store.h"

void StockBatchStore::clear() {
    batches_.clear();
    loaded_ = false;
    dirty_ = false;
}
