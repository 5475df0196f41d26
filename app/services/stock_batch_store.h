#pragma once
// The store of the shop's stock lots ("kavlo_stock_batches" of the main database); the application
// context owns the one of a run (`AppContext::stockBatches`). Only its reset is here so far, for the
// wipe of all databases (which reaches it through the store's environment); the lot logic comes
// with the shop's stock services.

#include "utils/json_util.h"

#include <vector>

class StockBatchStore {
public:
    // Empties the lots in memory and clears the loaded and changed flags, so the next use loads
    // the lots from storage again. Writes nothing.
    void clear();

    bool loaded() const { return loaded_; }
    bool dirty() const { return dirty_; }

private:
    std::vector<Json> batches_;
    bool loaded_ = false;
    bool dirty_ = false;
};
