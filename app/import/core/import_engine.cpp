#include "import/core/import_engine.h"

#include "import/core/list_watch.h"

#include "books/books.h"
#include "books/prepared_change.h"
#include "books/write_error.h"
#include "books/storage_keys.h"
#include "models/audit.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_change.h"
#include "stock/core/stock_ledger.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/time_text.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <tuple>

#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

namespace kavlo::import {

namespace keys = books::keys;

void applyEdits(RecordList& list, const ListEdits& edits) {
    if (edits.changed)
        for (auto& [i, row] : *edits.changed) list.rows[i] = std::move(row);
    if (edits.removed && !edits.removed->empty()) {
        // Erase from the back, one run of neighbouring rows at a time.
        auto it = edits.removed->rbegin();
        while (it != edits.removed->rend()) {
            std::size_t to = *it + 1;
            std::size_t from = *it;
            ++it;
            while (it != edits.removed->rend() && *it + 1 == from) from = *it++;
            list.rows.erase(from, to);
        }
    }
    if (edits.added)
        for (Json& row : *edits.added) list.rows.push_back(std::move(row));
}


namespace {

std::string s(const QString& text) { return text.toStdString(); }

// Whether the effects bring lots to a target: only then are the lots read (50,000 in a big shop).
bool movesLots(const std::vector<StockEffect>& effects) {
    return std::any_of(effects.begin(), effects.end(), [](const StockEffect& e) { return e.target.has_value(); });
}

// Whether the effects record a move (a created product, or units moved).
bool recordsMoves(const std::vector<StockEffect>& effects) {
    return std::any_of(effects.begin(), effects.end(), [](const StockEffect& e) { return e.create || e.delta != 0; });
}

// The shop's lists as a run reads them: read afresh on workers, the run's own (never the
// repositories' kept lists, which the window goes on reading and changing), carrying the base they
// were read from; a real run's edits are made in them on the worker and they are written as they are.
struct ShopLists {
    RecordList inventory, customers, suppliers, sales, purchases, expenses, batches;
    ShopListsView view() const {
        return {inventory.rows.view(), customers.rows.view(), suppliers.rows.view(),
                sales.rows.view(),     purchases.rows.view(), expenses.rows.view()};
    }
};

// Reads the lists afresh on workers; false when one of them was written meanwhile (what was read
// may be older than what is stored).
QCoro::Task<bool> readLists(books::Books& books, ShopLists& into, const ListWatch& watch) {
    const std::pair<books::StorageKey, RecordList*> lists[] = {
        {keys::inventory, &into.inventory}, {keys::customers, &into.customers}, {keys::suppliers, &into.suppliers},
        {keys::sales, &into.sales},         {keys::purchases, &into.purchases}, {keys::expenses, &into.expenses},
        {keys::importBatches, &into.batches}};
    for (const auto& [key, to] : lists) {
        auto reading = books.readAsync(key);
        *to = co_await reading;
        if (watch.changed()) co_return false;
    }
    co_return true;
}

// A run done on a worker, with the lists it read (its lists point into them).
struct WorkedRun {
    std::shared_ptr<ShopLists> lists;
    std::unique_ptr<ImportRun> run;
};

// On the worker, after a real run: its rows into its lists and the batch record first in the
// history. The change numbers the rows without a number when it is written.
void prepareLists(WorkedRun& worked, const QString& fileName) {
    ImportRun& run = *worked.run;
    ShopLists& lists = *worked.lists;
    const std::pair<RunList*, RecordList*> of[] = {{&run.inventory, &lists.inventory}, {&run.customers, &lists.customers},
                                                   {&run.suppliers, &lists.suppliers}, {&run.sales, &lists.sales},
                                                   {&run.purchases, &lists.purchases}, {&run.expenses, &lists.expenses}};
    for (const auto& [from, list] : of) applyEdits(*list, {&from->changedRows(), nullptr, &from->addedRows()});
    lists.batches.rows.insert(std::size_t{0}, run.batchRecord(fileName));
}

// Lets go of lists read for a run on a worker: the task holds them alone, so the last holder is
// never this thread (100,000 sales take it a few hundred milliseconds to free).
template <typename T>
void freeOnWorker(std::shared_ptr<T> held) {
    if (!held) return;
    auto* box = new std::shared_ptr<T>(std::move(held));
    QThreadPool::globalInstance()->start([box] { delete box; });
}

// The stock a change writes beside its lists (stock::PreparedStock), made on a worker: the moves the
// ledger had queued and the change's own moves after them in the moves log; and the lots brought to
// their targets in a working copy of the lot store, when the change brings lots to a target or
// takes products' lots away. Throws what the reading or the worker throws.
QCoro::Task<> prepareStock(ImportServices& services, stock::PreparedStock& stock,
                           std::shared_ptr<const std::vector<StockEffect>> effects, QStringList lotsRemoved, QString ref) {
    const bool withLots = !lotsRemoved.isEmpty() || movesLots(*effects);
    auto reading = stock.read(recordsMoves(*effects), withLots, int(effects->size()));
    co_await reading;
    RecordList* log = stock.log();
    stock::StockBatchStore* lots = stock.lots();
    if (!log && !lots) co_return;
    const stock::StockLedger::Stamp stamp = services.ledger.stamp();
    std::vector<Json> queued = stock.queued();
    struct Failure {
        std::exception_ptr error;
    };
    auto working = offthread::run([log, lots, queued = std::move(queued), effects, lotsRemoved, ref, stamp]() mutable -> Failure {
        try {
            if (lots) {
                lots->index();
                lots->removeItems(lotsRemoved);
                for (const StockEffect& e : *effects)
                    if (e.target) lots->reconcileItem(json::text(e.product, "name"), *e.target, e.cost);
            }
            if (log) {
                std::vector<Json> moves = std::move(queued);
                moves.reserve(moves.size() + effects->size());
                for (const StockEffect& e : *effects)
                    if (auto move = stock::StockLedger::moveOf(e.product, e.delta, e.create ? stock::StockMoveType::create : stock::StockMoveType::adjust,
                                                              stamp, {}, ref))
                        moves.push_back(std::move(*move));
                stock::StockLedger::appendTo(log->rows, moves);
            }
        } catch (...) {
            return {std::current_exception()};
        }
        return {};
    });
    const Failure failed = co_await working;
    freeOnWorker(std::move(effects));
    if (failed.error) std::rethrow_exception(failed.error);
}

// Frees a run and its lists on a worker: 100,000 sales take the window a few hundred
// milliseconds to free.
void releaseOnWorker(WorkedRun& worked) {
    auto box = std::make_shared<WorkedRun>(std::move(worked));
    QThreadPool::globalInstance()->start([box] {
        box->run.reset();
        box->lists.reset();
    });
}

const std::vector<books::StorageKey>& shopKeys() {
    static const std::vector<books::StorageKey> list{keys::inventory, keys::customers, keys::suppliers, keys::sales,
                                                     keys::purchases, keys::expenses, keys::importBatches};
    return list;
}

}  // namespace

QCoro::Task<Result<ImportResult, ImportError>> ImportEngine::apply(ImportServices services, std::vector<SheetPlan> plans,
                                                                  ImportTexts texts, ImportOptions options, bool dryRun,
                                                                  QString fileName, std::shared_ptr<ImportProgress> progress) {
    const SystemClock system;
    const Clock& clock = services.clock ? *services.clock : system;
    const Clock* idClock = services.clock;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const timetext::Instant start = clock.now();
        const QString batchId = QStringLiteral("IMP") + QString::number(start.msecs());
        ListWatch watch(services.books, shopKeys());
        auto lists = std::make_shared<ShopLists>();
        auto reading = readLists(services.books, *lists, watch);
        if (!co_await reading) {
            freeOnWorker(std::move(lists));
            continue;
        }
        if (progress) {
            std::size_t total = 0;
            for (const SheetPlan& plan : plans) total += plan.dataCount();
            progress->total = total;
            progress->done = 0;
            progress->writing = false;
        }
        auto working = offthread::run([lists = std::move(lists), plans, texts, options, dryRun, batchId, runDate = start.toLocal(),
                                       idClock, progress, fileName]() {
            WorkedRun worked{lists, std::make_unique<ImportRun>(lists->view(), texts, options, dryRun, batchId, runDate,
                                                                [idClock] { return Audit::newId(idClock); })};
            if (progress) worked.run->rowsDone = &progress->done;
            worked.run->run(plans);
            worked.run->rowsDone = nullptr;
            if (!dryRun) prepareLists(worked, fileName);
            return worked;
        });
        WorkedRun worked = co_await working;
        ImportRun& run = *worked.run;
        if (dryRun || watch.changed()) {
            const ImportResult result = run.result();
            releaseOnWorker(worked);
            if (dryRun) co_return result;
            continue;
        }
        struct Release {
            WorkedRun& worked;
            ~Release() { releaseOnWorker(worked); }
        } release{worked};

        // From here the screen says the import is being written (the stock, the lots, the commit).
        if (progress) progress->writing = true;
        // The moves it takes from the queue go back unless the change is written.
        stock::PreparedStock stock(services.books, services.lots, services.ledger);
        try {
            auto preparing = prepareStock(services, stock, std::make_shared<const std::vector<StockEffect>>(std::move(run.effects)),
                                          {}, texts.label);
            co_await preparing;
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "the import's stock moves were not made:" << e.what();
            co_return fail(ImportError::storage);
        }
        if (watch.changed()) continue;
        ShopLists& written = *worked.lists;
        const std::pair<books::StorageKey, RecordList*> changed[] = {
            {keys::inventory, &written.inventory}, {keys::customers, &written.customers}, {keys::suppliers, &written.suppliers},
            {keys::sales, &written.sales},         {keys::purchases, &written.purchases}, {keys::expenses, &written.expenses},
            {keys::importBatches, &written.batches}};
        try {
            // Numbered and checked for the account names by the change itself.
            books::PreparedChange change(services.books);
            for (const auto& [key, list] : changed) change.add(key, std::move(*list));
            stock.joinTo(change);
            auto committing = change.commit();
            co_await committing;
            stock.written();
        } catch (const books::CountersMoved&) {
            // Another document took a number meanwhile: the run starts again on the lists as they are.
            continue;
        } catch (const std::exception& e) {
            if (books::writeErrorOf(e) == books::WriteError::refused) {
                // Another writer changed a record this import changes (or took a name it gives):
                // nothing was written, and the run starts again on the lists as they are now.
                continue;
            }
            qCWarning(kavloStore).noquote() << "an import was not written:" << e.what();
            co_return fail(ImportError::storage);
        }
        co_return run.result();
    }
    co_return fail(ImportError::busy);
}

QCoro::Task<std::vector<Json>> ImportEngine::historyOf(books::Books& books, books::StorageKey batchList) {
    books::ListRepository& batches = books.list(batchList);
    auto loading = batches.load();
    co_await loading;
    co_return batches.current().rows.view();
}

QCoro::Task<std::vector<Json>> ImportEngine::history(books::Books& books) { return historyOf(books, keys::importBatches); }

namespace {

// An undo's view of one list: the stored rows, the rows it changed and the rows it removes.
struct UndoList {
    explicit UndoList(const std::vector<Json>& rows) : stored(rows) {}
    const std::vector<Json>& stored;
    std::map<std::size_t, Json> changed;
    std::set<std::size_t> removed;
    const Json& at(std::size_t i) const {
        const auto it = changed.find(i);
        return it == changed.end() ? stored[i] : it->second;
    }
    Json& edit(std::size_t i) {
        auto [it, fresh] = changed.try_emplace(i);
        if (fresh) it->second = stored[i];
        return it->second;
    }
    ListEdits edits() { return {&changed, &removed, nullptr}; }
};

bool ofTag(const Json& record, const char* field, const std::string& batch) {
    const Json* tag = json::field(record, field);
    return tag && tag->is_string() && tag->get_ref<const std::string&>() == batch;
}

bool ofBatch(const Json& record, const std::string& batch) { return ofTag(record, "importBatch", batch); }

// Takes the batch's entries off an account and their amounts off its balances.
void undoEntries(UndoList& list, std::size_t i, const char* balanceField, const std::string& batch) {
    const Json& account = list.at(i);
    const Json* entries = json::field(account, "transactions");
    const bool tagged = account.contains("importUpdated");
    bool any = false;
    if (entries && entries->is_array())
        for (const Json& entry : *entries) any = any || ofBatch(entry, batch);
    if (!any && !tagged) return;
    Json& edit = list.edit(i);
    if (any) {
        Json kept = Json::array();
        for (Json& entry : edit["transactions"]) {
            if (!ofBatch(entry, batch)) {
                kept.push_back(std::move(entry));
                continue;
            }
            if (json::boolean(entry, "historyOnly")) continue;
            const double amount = json::number(entry, "amount");
            const QString currency = json::text(entry, "currency");
            if (!currency.isEmpty()) {
                Json balances = edit.contains("balances") && edit["balances"].is_object() ? edit["balances"] : Json::object();
                balances[s(currency)] = json::number(balances, s(currency)) - amount;
                edit["balances"] = std::move(balances);
            } else {
                edit[balanceField] = json::number(edit, balanceField) - amount;
            }
        }
        edit["transactions"] = std::move(kept);
    }
    edit.erase("importUpdated");
}

// The lists an undo reads and writes, read afresh on workers (its own, as an import's are).
struct UndoLists {
    RecordList inventory, customers, suppliers, sales, purchases, expenses, accounts, reminders, batches;
};

struct UndoPlan {
    bool found = false;  // the batch is in the history and not undone yet
    UndoResult result;
    std::vector<StockEffect> effects;
    QStringList lotsRemoved;
};

// Plans the undo of one batch over its lists and makes its edits in them (on a worker): what the
// batch added goes, what it updated gets its earlier state back, its record is marked undone.
UndoPlan planUndo(UndoLists& lists, const QString& batchId, const QString& undoneAt) {
    UndoPlan plan;
    const std::string batch = s(batchId);
    const std::vector<Json>& batchRows = lists.batches.rows.view();
    std::optional<std::size_t> at;
    const json::IdMatch isBatch(batchId);
    for (std::size_t i = 0; i < batchRows.size() && !at; ++i)
        if (isBatch(batchRows[i])) at = i;
    if (!at || json::boolean(batchRows[*at], "undone")) return plan;
    plan.found = true;
    const Json record = batchRows[*at];

    UndoResult& result = plan.result;
    std::vector<StockEffect>& effects = plan.effects;
    QStringList& lotsRemoved = plan.lotsRemoved;
    UndoList inventory(lists.inventory.rows.view()), customers(lists.customers.rows.view()),
        suppliers(lists.suppliers.rows.view()), sales(lists.sales.rows.view()), purchases(lists.purchases.rows.view()),
        expenses(lists.expenses.rows.view()), accounts(lists.accounts.rows.view()), reminders(lists.reminders.rows.view());

    // The customers' debts of the batch's sales, then its documents.
    QSet<QString> saleIds;
    for (std::size_t i = 0; i < sales.stored.size(); ++i)
        if (ofBatch(sales.stored[i], batch)) saleIds.insert(json::idOf(sales.stored[i]));
    if (!saleIds.isEmpty())
        for (std::size_t i = 0; i < customers.stored.size(); ++i) {
            const Json* entries = json::field(customers.stored[i], "transactions");
            if (!entries || !entries->is_array()) continue;
            bool tied = false;
            for (const Json& e : *entries) tied = tied || saleIds.contains(json::textForm(e, "invoiceId"));
            if (!tied) continue;
            Json& customer = customers.edit(i);
            Json kept = Json::array();
            for (Json& e : customer["transactions"]) {
                if (saleIds.contains(json::textForm(e, "invoiceId"))) customer["balance"] = json::number(customer, "balance") - json::number(e, "amount");
                else kept.push_back(std::move(e));
            }
            customer["transactions"] = std::move(kept);
        }
    for (UndoList* docs : {&sales, &purchases, &expenses})
        for (std::size_t i = 0; i < docs->stored.size(); ++i)
            if (ofBatch(docs->stored[i], batch)) {
                docs->removed.insert(i);
                ++result.removed;
            }

    // Accounts: the batch's entries go; accounts it made go when nothing else is on them.
    const std::pair<UndoList*, const char*> sides[] = {{&customers, "balance"}, {&suppliers, "debt"}, {&accounts, "balance"}};
    for (const auto& [list, field] : sides) {
        for (std::size_t i = 0; i < list->stored.size(); ++i) undoEntries(*list, i, field, batch);
        for (std::size_t i = 0; i < list->stored.size(); ++i) {
            if (!ofBatch(list->at(i), batch)) continue;
            const Json* entries = json::field(list->at(i), "transactions");
            if (!entries || !entries->is_array() || entries->empty()) {
                list->removed.insert(i);
                ++result.removed;
            } else {
                list->edit(i).erase("importBatch");
                ++result.kept;
            }
        }
    }

    // Products the batch updated get their fields and stock on hand back.
    // The record keeps them by name in an ordered object, whose look-up walks its members: read
    // once into a map (a batch may have updated tens of thousands of products).
    std::unordered_map<std::string_view, const Json*> prevOf;
    if (const Json* prev = json::field(record, "prevProducts"); prev && prev->is_object()) {
        prevOf.reserve(prev->size());
        for (auto it = prev->begin(); it != prev->end(); ++it)
            if (it->is_object()) prevOf.emplace(it.key(), &*it);
    }
    for (std::size_t i = 0; i < inventory.stored.size(); ++i) {
        const Json& product = inventory.stored[i];
        if (!ofTag(product, "importUpdated", batch)) continue;
        const Json* name = json::field(product, "name");
        const auto found = name && name->is_string() ? prevOf.find(name->get_ref<const std::string&>()) : prevOf.end();
        if (found == prevOf.end()) continue;
        const Json* before = found->second;
        Json& edit = inventory.edit(i);
        for (const char* field : {"buyPrice", "sellPrice", "sellPrice2", "barcode", "code", "unit", "lowStockThreshold"}) {
            if (before->contains(field)) edit[field] = (*before)[field];
            else edit.erase(field);
        }
        const qint64 onHand = qint64(std::llround(json::number(edit, "quantity"))) - qint64(std::llround(json::number(edit, "sold")));
        const qint64 target = json::field(*before, "left") ? json::integer(*before, "left") : onHand;
        if (target != onHand) {
            edit["quantity"] = qint64(std::llround(json::number(edit, "quantity"))) + (target - onHand);
            effects.push_back(StockEffect{edit, target - onHand, false, target, json::number(edit, "buyPrice")});
        }
        edit.erase("importUpdated");
    }
    // Products the batch made go unless sold since or named by a remaining sale.
    QSet<QString> lineNames;
    for (std::size_t i = 0; i < sales.stored.size(); ++i) {
        if (sales.removed.contains(i)) continue;
        const Json* items = json::field(sales.stored[i], "items");
        if (!items || !items->is_array()) continue;
        for (const Json& line : *items)
            if (line.is_object()) lineNames.insert(json::text(line, "name"));
    }
    for (std::size_t i = 0; i < inventory.stored.size(); ++i) {
        if (!ofBatch(inventory.at(i), batch)) continue;
        const QString name = json::text(inventory.at(i), "name");
        if (std::llround(json::number(inventory.at(i), "sold")) == 0 && !lineNames.contains(name)) {
            inventory.removed.insert(i);
            lotsRemoved.push_back(name);
            ++result.removed;
        } else {
            inventory.edit(i).erase("importBatch");
            ++result.kept;
        }
    }
    for (std::size_t i = 0; i < reminders.stored.size(); ++i)
        if (ofBatch(reminders.stored[i], batch)) {
            reminders.removed.insert(i);
            ++result.removed;
        }

    applyEdits(lists.inventory, inventory.edits());
    applyEdits(lists.customers, customers.edits());
    applyEdits(lists.suppliers, suppliers.edits());
    applyEdits(lists.sales, sales.edits());
    applyEdits(lists.purchases, purchases.edits());
    applyEdits(lists.expenses, expenses.edits());
    applyEdits(lists.accounts, accounts.edits());
    applyEdits(lists.reminders, reminders.edits());
    Json& marked = lists.batches.rows[*at];
    marked["undone"] = true;
    marked["undoneAt"] = s(undoneAt);
    return plan;
}

}  // namespace

QCoro::Task<Result<UndoResult, ImportError>> ImportEngine::undo(ImportServices services, QString batchId) {
    const SystemClock system;
    const Clock& clock = services.clock ? *services.clock : system;
    std::vector<books::StorageKey> watched = shopKeys();
    watched.push_back(keys::bookAccounts);
    watched.push_back(keys::bookReminders);
    const QString undoRef = QStringLiteral("undo ") + batchId;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ListWatch watch(services.books, watched);
        auto lists = std::make_shared<UndoLists>();
        struct Release {
            std::shared_ptr<UndoLists>& lists;
            ~Release() { freeOnWorker(std::move(lists)); }
        } release{lists};
        const std::pair<books::StorageKey, RecordList*> all[] = {
            {keys::inventory, &lists->inventory}, {keys::customers, &lists->customers}, {keys::suppliers, &lists->suppliers},
            {keys::sales, &lists->sales},         {keys::purchases, &lists->purchases}, {keys::expenses, &lists->expenses},
            {keys::bookAccounts, &lists->accounts}, {keys::bookReminders, &lists->reminders},
            {keys::importBatches, &lists->batches}};
        for (const auto& [key, to] : all) {
            auto reading = services.books.readAsync(key);
            *to = co_await reading;
        }
        if (watch.changed()) continue;
        // Planned on a worker over the lists read, its stock made on a worker too: the window
        // waits for nothing.
        auto planning = offthread::run([lists, batchId, undoneAt = timetext::localIso(clock.now())] {
            return planUndo(*lists, batchId, undoneAt);
        });
        UndoPlan plan = co_await planning;
        if (!plan.found) co_return UndoResult{};
        if (watch.changed()) continue;

        stock::PreparedStock stock(services.books, services.lots, services.ledger);
        try {
            auto preparing = prepareStock(services, stock, std::make_shared<const std::vector<StockEffect>>(std::move(plan.effects)),
                                          plan.lotsRemoved, undoRef);
            co_await preparing;
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "an undo's stock moves were not made:" << e.what();
            co_return fail(ImportError::storage);
        }
        if (watch.changed()) continue;
        try {
            books::PreparedChange change(services.books);
            for (const auto& [key, list] : all) change.add(key, std::move(*list));
            stock.joinTo(change);
            auto committing = change.commit();
            co_await committing;
            stock.written();
        } catch (const books::CountersMoved&) {
            continue;
        } catch (const std::exception& e) {
            if (books::writeErrorOf(e) == books::WriteError::refused) continue;
            qCWarning(kavloStore).noquote() << "an undo was not written:" << e.what();
            co_return fail(ImportError::storage);
        }
        co_return plan.result;
    }
    co_return fail(ImportError::busy);
}

}  // namespace kavlo::import
