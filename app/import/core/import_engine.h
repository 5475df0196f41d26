#pragma once
// The shop import: a run over the books' lists (import_run), written as one change with its stock
// moves, its lots and its batch record, so an import is stored whole or not at all; the history of
// batches and the undo of one batch, also written as one change.

#include "books/storage_keys.h"
#include "import/core/import_run.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>

class Clock;

namespace kavlo::books {
class Books;
}
namespace kavlo::stock {
class StockBatchStore;
class StockLedger;
}  // namespace kavlo::stock

namespace kavlo::import {

// What an import stands on.
struct ImportServices {
    books::Books& books;
    stock::StockBatchStore& lots;
    stock::StockLedger& ledger;
    const Clock* clock = nullptr;
};

enum class ImportError {
    storage,  // the books could not be written; nothing was stored
    busy,     // the lists kept changing while the import ran; nothing was stored
    unreadableStored,  // a stored list could not be read: nothing is written over it
};

// How far a run is: rows of the sheets handled out of all of them, then whether its result is being
// written (the rows all handled; set until the import ends, cleared when the run starts again).
// Written by the engine and its worker, read by the screen's timer.
struct ImportProgress {
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    std::atomic<bool> writing{false};
};

struct UndoResult {
    int kept = 0;
    int removed = 0;
};

class ImportEngine {
public:
    // A dry run (nothing stored) or a real run (stored whole in one change). The lists are read
    // afresh on workers, the run and its edits are made on a worker, and the change is written on a
    // worker (books::PreparedChange), the stock moves and the lots brought to a target with it (the
    // lots read afresh and changed in a working copy of the lot store, which takes them back once
    // written). A write to the lists meanwhile, or a record this run changes changed by another
    // writer, starts the run again on the lists as they are.
    static QCoro::Task<Result<ImportResult, ImportError>> apply(ImportServices services, std::vector<SheetPlan> plans,
                                                               ImportTexts texts, ImportOptions options, bool dryRun,
                                                               QString fileName = {},
                                                               std::shared_ptr<ImportProgress> progress = {});
    // The stored batches, newest first.
    static QCoro::Task<std::vector<Json>> history(books::Books& books);
    // The stored batches of a list of batch records (the shop's or the institution's), newest first.
    static QCoro::Task<std::vector<Json>> historyOf(books::Books& books, books::StorageKey batchList);
    // Takes one batch back out of the shop's books and the debt book as far as its tags allow; a
    // missing or undone batch gives (0, 0) and changes nothing. Read, planned and written as an
    // import is, its lots too.
    static QCoro::Task<Result<UndoResult, ImportError>> undo(ImportServices services, QString batchId);
};

}  // namespace kavlo::import
