#pragma once
// The institution's import: a run over its products, documents and expenses (inst_import_run),
// written with its batch record ("inst_import_batches") as one change of the institution's
// database, so an import is stored whole or not at all; the history of its batches and the undo
// of one batch, also written as one change. A stored list that cannot be read refuses the run and
// the undo: nothing is written over it.

#include "import/core/import_engine.h"
#include "import/core/inst_import_run.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::import {

struct InstImportServices {
    books::Books& books;
    const Clock* clock = nullptr;
};

class InstImportEngine {
public:
    static std::vector<ImportKind> kindsFor(const std::optional<QString>& institutionType) { return instKindsFor(institutionType); }
    // A dry run (nothing stored) or a real run. The lists are read afresh on workers and the run is
    // made on a worker; a real run takes the institution's write turn from its read to its write
    // and starts again on the lists as they are when another writer wrote them meanwhile.
    static QCoro::Task<Result<ImportResult, ImportError>> apply(InstImportServices services, std::vector<SheetPlan> plans,
                                                               ImportTexts texts, std::optional<QString> institutionType,
                                                               ImportOptions options, bool dryRun, QString fileName = {},
                                                               std::shared_ptr<ImportProgress> progress = {});
    // The stored batches, newest first.
    static QCoro::Task<std::vector<Json>> history(books::Books& books);
    // Takes one batch back out; a missing or undone batch gives (0, 0) and changes nothing. A product
    // it removes takes its side-table entry and its dated lots with it, in the same change.
    static QCoro::Task<Result<UndoResult, ImportError>> undo(InstImportServices services, QString batchId);
};

}  // namespace kavlo::import
