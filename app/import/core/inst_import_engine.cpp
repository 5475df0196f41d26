#include "import/core/inst_import_engine.h"

#include "books/books.h"
#include "books/prepared_change.h"
#include "books/storage_keys.h"
#include "books/write_error.h"
#include "import/core/list_watch.h"
#include "institution/core/inst_lots.h"
#include "institution/core/inst_product_meta.h"
#include "institution/core/inst_write_lane.h"
#include "store/store_error.h"
#include "models/audit.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/time_text.h"

#include <QThreadPool>

#include <memory>

namespace kavlo::import {

namespace keys = books::keys;

namespace {

// The institution's lists an import or an undo reads and writes, its own (read afresh, never the
// repositories' kept lists, which the window goes on reading).
struct InstLists {
    RecordList products, documents, expenses, batches;
    InstListsView view() const { return {products.rows.view(), documents.rows.view(), expenses.rows.view()}; }
};

const std::vector<books::StorageKey>& instKeys() {
    static const std::vector<books::StorageKey> list{keys::instProducts, keys::instDocuments, keys::instExpenses,
                                                     keys::instImportBatches};
    return list;
}

// An undo also writes what is kept beside the products it removes: their side-table entries and
// their dated lots go with them.
const std::vector<books::StorageKey>& instUndoKeys() {
    static const std::vector<books::StorageKey> list{keys::instProducts, keys::instDocuments, keys::instExpenses,
                                                     keys::instImportBatches, keys::instExpiry, keys::instProductMeta};
    return list;
}

// A text kept beside the lists (read whole, not a list), as read and as the undo leaves it.
struct BesideText {
    books::StorageKey key;
    std::optional<std::string> read;
    std::optional<std::string> written;  // none: left as stored
};

// The products' side table and dated lots without the products the undo removes. A text that
// cannot be read is left as it is (its state reads empty, so nothing changes in it).
void forgetRemovedProducts(const QStringList& productIds, BesideText& lots, BesideText& meta, const QDate& today) {
    if (productIds.isEmpty()) return;
    institution::InstLots dated(lots.read, today);
    institution::InstProductMeta side(meta.read);
    for (const QString& id : productIds) {
        dated.forgetProduct(id);
        side.forgetProduct(id);
    }
    if (dated.changed()) lots.written = dated.text();
    if (side.changed()) meta.written = side.text();
}

// Lets go of what a run held on a worker (tens of thousands of rows take the window a while to free).
template <typename T>
void freeInstHeld(std::shared_ptr<T> held) {
    if (!held) return;
    auto* box = new std::shared_ptr<T>(std::move(held));
    QThreadPool::globalInstance()->start([box] { delete box; });
}

// Reads the four lists afresh on workers. None when one of them reads empty only because its
// stored text could not be read (read without a base the first time, kept aside and emptied until
// something is stored under it): a whole list written there would stand in for what the device
// kept aside.
QCoro::Task<std::shared_ptr<InstLists>> readInstLists(books::Books& books) {
    auto held = std::make_shared<InstLists>();
    InstLists& into = *held;
    const std::pair<books::StorageKey, RecordList*> lists[] = {{keys::instProducts, &into.products},
                                                               {keys::instDocuments, &into.documents},
                                                               {keys::instExpenses, &into.expenses},
                                                               {keys::instImportBatches, &into.batches}};
    bool readable = true;
    for (const auto& [key, to] : lists) {
        auto reading = books.readAsync(key);
        *to = co_await reading;
        readable = readable && to->hasBase() && !books.emptiedUnreadable(key);
    }
    if (readable) co_return held;
    freeInstHeld(std::move(held));
    co_return std::shared_ptr<InstLists>();
}

// Writes the lists in one change of the institution's database (numbered at the commit). Answers
// nothing when written, else whether to start again (another writer got in between) or the failure.
enum class InstWritten { done, again, failed };
QCoro::Task<InstWritten> writeInstLists(books::Books& books, InstLists& lists, std::vector<BesideText> beside = {}) {
    try {
        books::PreparedChange change(books);
        change.add(keys::instProducts, std::move(lists.products));
        change.add(keys::instDocuments, std::move(lists.documents));
        change.add(keys::instExpenses, std::move(lists.expenses));
        change.add(keys::instImportBatches, std::move(lists.batches));
        // Written only over the text they were worked out from: another writer's text in between
        // sends the whole change back to be made again.
        for (BesideText& text : beside) {
            if (!text.written) continue;
            change.putText(text.key, [read = std::move(text.read), written = std::move(*text.written),
                                      key = text.key](const std::optional<std::string>& stored) {
                if (stored != read) throw StateError(StateRefusal::changedElsewhere, std::string(key.key) + " changed during the undo");
                return std::optional<std::string>(written);
            });
        }
        auto committing = change.commit();
        co_await committing;
    } catch (const books::CountersMoved&) {
        co_return InstWritten::again;
    } catch (const std::exception& e) {
        if (books::writeErrorOf(e) == books::WriteError::refused) co_return InstWritten::again;
        qCWarning(kavloStore).noquote() << "the institution's import was not written:" << e.what();
        co_return InstWritten::failed;
    }
    co_return InstWritten::done;
}

struct InstWorkedRun {
    std::shared_ptr<InstLists> lists;
    std::unique_ptr<InstImportRun> run;
};

}  // namespace

QCoro::Task<Result<ImportResult, ImportError>> InstImportEngine::apply(InstImportServices services, std::vector<SheetPlan> plans,
                                                                      ImportTexts texts, std::optional<QString> institutionType,
                                                                      ImportOptions options, bool dryRun, QString fileName,
                                                                      std::shared_ptr<ImportProgress> progress) {
    const SystemClock system;
    const Clock& clock = services.clock ? *services.clock : system;
    const Clock* idClock = services.clock;
    // A real run holds the institution's write turn from its read to its write: the documents and
    // products written meanwhile by the window wait for it, so its view of them stays true.
    institution::WriteLane& lane = institution::WriteLane::of(services.books);
    std::unique_ptr<institution::WriteLane::Turn> turn;
    if (!dryRun) {
        co_await lane.turn();
        turn = std::make_unique<institution::WriteLane::Turn>(lane);
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        const timetext::Instant start = clock.now();
        const QString batchId = QStringLiteral("IMP") + QString::number(start.msecs());
        ListWatch watch(services.books, instKeys());
        auto reading = readInstLists(services.books);
        std::shared_ptr<InstLists> lists = co_await reading;
        if (!lists) co_return fail(ImportError::unreadableStored);
        if (progress) {
            std::size_t total = 0;
            for (const SheetPlan& plan : plans) total += plan.dataCount();
            progress->total = total;
            progress->done = 0;
            progress->writing = false;
        }
        auto working = offthread::run([lists, plans, texts, institutionType, options, dryRun, batchId, runDate = start.toLocal(),
                                       idClock, &clock, progress, fileName]() {
            InstWorkedRun worked{lists, std::make_unique<InstImportRun>(lists->view(), texts, institutionType, options, batchId, runDate,
                                                                    [idClock] { return Audit::newId(idClock); }, clock)};
            InstImportRun& run = *worked.run;
            if (progress) run.rowsDone = &progress->done;
            run.run(plans);
            run.rowsDone = nullptr;
            if (dryRun) return worked;
            const auto put = [](RecordList& list, std::map<std::size_t, Json> changed, std::vector<Json> added) {
                std::deque<Json> appended(std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
                applyEdits(list, {&changed, nullptr, &appended});
            };
            put(lists->products, run.changedProducts(), run.addedProducts());
            put(lists->documents, run.changedDocuments(), run.addedDocuments());
            put(lists->expenses, {}, run.addedExpenses());
            lists->batches.rows.insert(std::size_t{0}, run.batchRecord(fileName));
            return worked;
        });
        InstWorkedRun worked = co_await working;
        // The run's own reference is the one left: the lists it read (50,000 documents) are let go
        // on a worker below, never by this frame on the window.
        lists.reset();
        const ImportResult result = worked.run->result();
        freeInstHeld(std::shared_ptr<InstImportRun>(std::move(worked.run)));
        if (dryRun) {
            freeInstHeld(std::move(worked.lists));
            qCDebug(kavloStore).noquote() << "the institution's import previewed:" << result.of(ImportKind::products).added
                                          << "products to add";
            co_return result;
        }
        if (watch.changed()) {
            freeInstHeld(std::move(worked.lists));
            continue;
        }
        if (progress) progress->writing = true;
        auto writing = writeInstLists(services.books, *worked.lists);
        const InstWritten written = co_await writing;
        freeInstHeld(std::move(worked.lists));
        if (written == InstWritten::done) {
            qCDebug(kavloStore).noquote() << "the institution's import written:" << result.of(ImportKind::products).added
                                          << "products added";
            co_return result;
        }
        if (written == InstWritten::failed) co_return fail(ImportError::storage);
    }
    co_return fail(ImportError::busy);
}

QCoro::Task<std::vector<Json>> InstImportEngine::history(books::Books& books) {
    return ImportEngine::historyOf(books, keys::instImportBatches);
}

QCoro::Task<Result<UndoResult, ImportError>> InstImportEngine::undo(InstImportServices services, QString batchId) {
    const SystemClock system;
    const Clock& clock = services.clock ? *services.clock : system;
    institution::WriteLane& lane = institution::WriteLane::of(services.books);
    co_await lane.turn();
    const institution::WriteLane::Turn turn(lane);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ListWatch watch(services.books, instUndoKeys());
        auto reading = readInstLists(services.books);
        std::shared_ptr<InstLists> lists = co_await reading;
        if (!lists) co_return fail(ImportError::unreadableStored);
        auto beside = std::make_shared<std::pair<BesideText, BesideText>>(BesideText{keys::instExpiry, {}, {}},
                                                                          BesideText{keys::instProductMeta, {}, {}});
        try {
            beside->first.read = services.books.text(keys::instExpiry);
            beside->second.read = services.books.text(keys::instProductMeta);
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "the institution's lots or side table could not be read for the undo:" << e.what();
            freeInstHeld(std::move(lists));
            co_return fail(ImportError::storage);
        }
        auto planning = offthread::run([lists, beside, batchId, &clock, today = clock.nowLocal().date(),
                                        undoneAt = timetext::localIso(clock.now())] {
            InstUndoPlan plan = planInstUndo(lists->view(), lists->batches.rows.view(), batchId, clock);
            if (!plan.found) return plan;
            forgetRemovedProducts(plan.productIdsRemoved, beside->first, beside->second, today);
            applyEdits(lists->products, {&plan.productsChanged, &plan.productsRemoved, nullptr});
            applyEdits(lists->documents, {&plan.documentsChanged, &plan.documentsRemoved, nullptr});
            applyEdits(lists->expenses, {nullptr, &plan.expensesRemoved, nullptr});
            Json& marked = lists->batches.rows[*plan.batchAt];
            marked["undone"] = true;
            marked["undoneAt"] = undoneAt.toStdString();
            return plan;
        });
        const InstUndoPlan plan = co_await planning;
        if (!plan.found) {
            freeInstHeld(std::move(lists));
            co_return UndoResult{};
        }
        if (watch.changed()) {
            freeInstHeld(std::move(lists));
            continue;
        }
        auto writing = writeInstLists(services.books, *lists, {std::move(beside->first), std::move(beside->second)});
        const InstWritten written = co_await writing;
        freeInstHeld(std::move(lists));
        if (written == InstWritten::done) co_return UndoResult{plan.kept, plan.removed};
        if (written == InstWritten::failed) co_return fail(ImportError::storage);
    }
    co_return fail(ImportError::busy);
}

}  // namespace kavlo::import
