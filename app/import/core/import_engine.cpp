#include "import/core/import_engine.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "debt/core/unified_debt.h"
#include "models/audit.h"
#include "stock/core/stock_batches.h"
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

namespace {

std::string s(const QString& text) { return text.toStdString(); }

// Watches the lists of a run from their load to its write: a write to one of them in between (a
// sale saved, a pull) makes the run's view old, and the run starts again on the lists as they are.
class ListWatch {
public:
    ListWatch(books::Books& books, const std::vector<books::StorageKey>& watched) {
        flag_ = std::make_shared<bool>(false);
        QStringList names;
        for (const books::StorageKey& key : watched) names << key.name();
        connection_ = QObject::connect(&books, &books::Books::changed, [flag = flag_, names](const QStringList& changed) {
            for (const QString& key : changed)
                if (names.contains(key)) *flag = true;
        });
    }
    ~ListWatch() { QObject::disconnect(connection_); }
    ListWatch(const ListWatch&) = delete;
    ListWatch& operator=(const ListWatch&) = delete;

    bool changed() const { return *flag_; }

private:
    std::shared_ptr<bool> flag_;
    QMetaObject::Connection connection_;
};

// The lots as stored again, after a write that did not happen.
void lotsAsStored(stock::StockBatchStore& lots) { lots.readAgain("an import that was not written"); }

// The changes of a list: rows changed in place, rows removed, rows added at the end.
struct ListEdits {
    std::map<std::size_t, Json>* changed = nullptr;
    const std::set<std::size_t>* removed = nullptr;
    std::deque<Json>* added = nullptr;  // moved into the list
};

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

const DocSeries* series(const char* key) { return &DocSeriesRegistry::series(QString::fromLatin1(key)); }

struct Takeover {
    std::vector<Json> moves;
    std::size_t others = 0;  // moves queued by others before ours, at the front
};

// Whether the effects bring lots to a target: only then are the lots read (50,000 in a big shop).
bool movesLots(const std::vector<StockEffect>& effects) {
    return std::any_of(effects.begin(), effects.end(), [](const StockEffect& e) { return e.target.has_value(); });
}

// Records the run's moves and lots, then takes the whole move queue to store it with the lists.
QCoro::Task<Takeover> recordStock(ImportServices& services, const std::vector<StockEffect>& effects, const QString& ref) {
    Takeover take;
    take.others = services.ledger.pending().size();
    for (const StockEffect& e : effects) {
        services.ledger.record(e.product, e.delta, e.create ? stock::StockMoveType::create : stock::StockMoveType::adjust, {}, ref);
        if (e.target) services.lots.reconcileItem(json::text(e.product, "name"), *e.target, e.cost);
    }
    take.moves = services.ledger.takeQueued();
    co_return take;
}

void giveBack(ImportServices& services, Takeover& take) {
    take.moves.resize(std::min(take.moves.size(), take.others));
    services.ledger.requeue(std::move(take.moves));
    lotsAsStored(services.lots);
}

// Writes the moves and the lots in the change.
void includeStock(books::BooksChange& change, ImportServices& services, const std::vector<Json>& moves) {
    services.lots.joinChange(change);
    stock::StockLedger::store(change, moves);
}

// The shop's lists as a run reads them: its own copy, which a worker may read while the window
// goes on changing the repositories' lists.
struct ShopCopy {
    std::vector<Json> inventory, customers, suppliers, sales, purchases, expenses;
    ShopListsView view() const { return {inventory, customers, suppliers, sales, purchases, expenses}; }
};

// The numbers of a run, given on the worker over its copy of the lists: the commit stores the rows
// numbered as they are and raises the stored counters to the ones given, unless a counter of a
// series the run numbered moved since the copy was taken (another document got a number meanwhile:
// the run starts again).
struct PreparedNumbers {
    Json seen = Json::object();    // the counters as stored when the copy was taken
    Json raised = Json::object();  // raised past every number of the lists and every number given
    QStringList prefixes;          // the series that gave numbers
};

// Thrown inside the commit's transaction when a counter the run relies on moved.
class NumbersMoved : public std::runtime_error {
public:
    NumbersMoved() : std::runtime_error("a document counter moved while the import ran") {}
};

// Numbers the run's rows of one list (its new rows, and any stored row still without a number, as
// the commit would) over the copy: the stored rows the numbering reached become changed rows.
int numberOnCopy(RunList& list, std::vector<Json>& copy, const DocSeries* series, Json& counters) {
    std::map<std::size_t, Json>& changed = list.changedRows();
    std::deque<Json>& added = list.addedRows();
    for (auto& [i, row] : changed) std::swap(copy[i], row);
    const std::size_t stored = copy.size();
    std::vector<std::size_t> bare;
    for (std::size_t i = 0; i < stored; ++i)
        if (!json::hasText(copy[i], "docNo") && !changed.contains(i)) bare.push_back(i);
    copy.reserve(stored + added.size());
    for (Json& row : added) copy.push_back(std::move(row));
    TrackedRows rows(std::move(copy));
    const int numbered = DocNumbering::stampWith(rows, series, {}, counters);
    copy = rows.take();
    for (std::size_t k = 0; k < added.size(); ++k) added[k] = std::move(copy[stored + k]);
    copy.resize(stored);
    for (auto& [i, row] : changed) std::swap(copy[i], row);
    for (std::size_t i : bare)
        if (json::hasText(copy[i], "docNo")) changed.emplace(i, copy[i]);
    return numbered;
}

// A copy holds the window this long at most before letting it turn.
constexpr qint64 kCopySliceMs = 12;

// Copies the lists a slice at a time; false when one of them changed meanwhile (the copy is then
// of no use and is dropped).
QCoro::Task<bool> copyLists(books::Books& books, ShopCopy& into, const ListWatch& watch) {
    const std::pair<books::StorageKey, std::vector<Json>*> lists[] = {
        {keys::inventory, &into.inventory}, {keys::customers, &into.customers}, {keys::suppliers, &into.suppliers},
        {keys::sales, &into.sales},         {keys::purchases, &into.purchases}, {keys::expenses, &into.expenses}};
    QElapsedTimer slice;
    slice.start();
    for (const auto& [key, to] : lists) {
        const std::vector<Json>& from = books.list(key).current().rows.view();
        to->reserve(from.size());
        for (std::size_t i = 0; i < from.size(); ++i) {
            to->push_back(from[i]);
            if ((i & 63) == 63 && slice.elapsed() >= kCopySliceMs) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (watch.changed()) co_return false;
                slice.restart();
            }
        }
    }
    co_return !watch.changed();
}

// A run done on a worker, with the copy it read (its lists point into it).
struct WorkedRun {
    std::shared_ptr<ShopCopy> lists;
    std::unique_ptr<ImportRun> run;
    PreparedNumbers numbers;
};

// The lists a run numbers, with their series.
void numberRun(WorkedRun& worked, const std::optional<std::string>& countersText) {
    ImportRun& run = *worked.run;
    ShopCopy& copy = *worked.lists;
    PreparedNumbers& numbers = worked.numbers;
    numbers.seen = DocNumbering::countersOf(countersText);
    Json counters = numbers.seen;
    const std::tuple<RunList*, std::vector<Json>*, const char*> lists[] = {
        {&run.inventory, &copy.inventory, "product"},      {&run.customers, &copy.customers, "customer"},
        {&run.suppliers, &copy.suppliers, "supplier"},     {&run.sales, &copy.sales, "sales_invoice"},
        {&run.purchases, &copy.purchases, "purchase_invoice"}, {&run.expenses, &copy.expenses, "expense"}};
    for (const auto& [list, rows, key] : lists) {
        const DocSeries* of = series(key);
        if (numberOnCopy(*list, *rows, of, counters) > 0) numbers.prefixes << of->prefix;
    }
    numbers.raised = std::move(counters);
}

// The counters' text the commit stores: the stored counters raised to the run's, refused when a
// counter of a series the run numbered is past the one the run started from.
std::optional<std::string> preparedCounters(const PreparedNumbers& numbers, const std::optional<std::string>& stored) {
    const Json now = DocNumbering::countersOf(stored);
    for (const QString& prefix : numbers.prefixes) {
        const std::string key = prefix.toStdString();
        const qint64 was = numbers.seen.contains(key) ? numbers.seen[key].get<qint64>() : 0;
        if (now.contains(key) && now[key].get<qint64>() > was) throw NumbersMoved();
    }
    return DocNumbering::raisedCountersText(stored, numbers.raised);
}

// Frees a run and its copy on a worker: a copy of 100,000 sales takes the window a few hundred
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
        for (const books::StorageKey& key : shopKeys()) {
            auto loading = services.books.list(key).load();
            co_await loading;
        }
        ListWatch watch(services.books, shopKeys());
        const std::optional<std::string> countersText = dryRun ? std::nullopt : services.books.text(keys::docCounters);
        auto copy = std::make_shared<ShopCopy>();
        auto copying = copyLists(services.books, *copy, watch);
        if (!co_await copying) continue;
        if (progress) {
            std::size_t total = 0;
            for (const SheetPlan& plan : plans) total += plan.dataCount();
            progress->total = total;
            progress->done = 0;
        }
        auto working = offthread::run([lists = std::move(copy), plans, texts, options, dryRun, batchId, runDate = start.toLocal(),
                                       idClock, progress, countersText]() {
            WorkedRun worked{lists, std::make_unique<ImportRun>(lists->view(), texts, options, dryRun, batchId, runDate,
                                                                [idClock] { return Audit::newId(idClock); }), {}};
            if (progress) worked.run->rowsDone = &progress->done;
            worked.run->run(plans);
            worked.run->rowsDone = nullptr;
            if (!dryRun) numberRun(worked, countersText);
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

        if (movesLots(run.effects) && !services.lots.dirty()) services.lots.load(true);
        Takeover take;
        try {
            auto recording = recordStock(services, run.effects, texts.label);
            take = co_await recording;
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "the import's stock moves were not numbered:" << e.what();
            lotsAsStored(services.lots);
            co_return fail(ImportError::storage);
        }
        if (watch.changed()) {
            giveBack(services, take);
            continue;
        }
        // From here nothing waits: the lists the run read are the lists written.
        try {
            books::BooksChange change(services.books);
            applyEdits(change.list(keys::inventory), {&run.inventory.changedRows(), nullptr, &run.inventory.addedRows()});
            applyEdits(change.list(keys::customers), {&run.customers.changedRows(), nullptr, &run.customers.addedRows()});
            applyEdits(change.list(keys::suppliers), {&run.suppliers.changedRows(), nullptr, &run.suppliers.addedRows()});
            applyEdits(change.list(keys::sales), {&run.sales.changedRows(), nullptr, &run.sales.addedRows()});
            applyEdits(change.list(keys::purchases), {&run.purchases.changedRows(), nullptr, &run.purchases.addedRows()});
            applyEdits(change.list(keys::expenses), {&run.expenses.changedRows(), nullptr, &run.expenses.addedRows()});
            RecordList& batches = change.list(keys::importBatches);
            batches.rows.insert(std::size_t{0}, run.batchRecord(fileName));
            // Numbered on the worker; the stock moves' adjustments are numbered by the change.
            change.putText(keys::docCounters, [numbers = worked.numbers](const std::optional<std::string>& stored) {
                return preparedCounters(numbers, stored);
            });
            includeStock(change, services, take.moves);
            change.validateWith(&debt::UnifiedDebt::validateNewNames, {keys::customers.name(), keys::suppliers.name()},
                                debt::UnifiedDebt::nameFields());
            change.commit();
        } catch (const NumbersMoved&) {
            giveBack(services, take);
            continue;
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "an import was not written:" << e.what();
            giveBack(services, take);
            co_return fail(ImportError::storage);
        }
        co_return run.result();
    }
    co_return fail(ImportError::busy);
}

QCoro::Task<std::vector<Json>> ImportEngine::history(books::Books& books) {
    books::ListRepository& batches = books.list(keys::importBatches);
    auto loading = batches.load();
    co_await loading;
    co_return batches.current().rows.view();
}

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

}  // namespace

QCoro::Task<Result<UndoResult, ImportError>> ImportEngine::undo(ImportServices services, QString batchId) {
    const SystemClock system;
    const Clock& clock = services.clock ? *services.clock : system;
    const std::string batch = s(batchId);
    std::vector<books::StorageKey> watched = shopKeys();
    watched.push_back(keys::bookAccounts);
    watched.push_back(keys::bookReminders);
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (const books::StorageKey& key : watched) {
            auto loading = services.books.list(key).load();
            co_await loading;
        }
        ListWatch watch(services.books, watched);
        const auto rows = [&](books::StorageKey key) -> const std::vector<Json>& { return services.books.list(key).current().rows.view(); };
        const std::vector<Json>& batchRows = rows(keys::importBatches);
        std::optional<std::size_t> at;
        for (std::size_t i = 0; i < batchRows.size() && !at; ++i)
            if (json::text(batchRows[i], "id") == batchId) at = i;
        if (!at || json::boolean(batchRows[*at], "undone")) co_return UndoResult{};
        const Json record = batchRows[*at];

        UndoResult result;
        UndoList inventory(rows(keys::inventory)), customers(rows(keys::customers)), suppliers(rows(keys::suppliers)),
            sales(rows(keys::sales)), purchases(rows(keys::purchases)), expenses(rows(keys::expenses)),
            accounts(rows(keys::bookAccounts)), reminders(rows(keys::bookReminders));
        std::vector<StockEffect> effects;
        QStringList lotsRemoved;

        // The customers' debts of the batch's sales, then its documents.
        QSet<QString> saleIds;
        for (std::size_t i = 0; i < sales.stored.size(); ++i)
            if (ofBatch(sales.stored[i], batch)) saleIds.insert(json::text(sales.stored[i], "id"));
        if (!saleIds.isEmpty())
            for (std::size_t i = 0; i < customers.stored.size(); ++i) {
                const Json* entries = json::field(customers.stored[i], "transactions");
                if (!entries || !entries->is_array()) continue;
                bool tied = false;
                for (const Json& e : *entries) tied = tied || saleIds.contains(json::text(e, "invoiceId"));
                if (!tied) continue;
                Json& customer = customers.edit(i);
                Json kept = Json::array();
                for (Json& e : customer["transactions"]) {
                    if (saleIds.contains(json::text(e, "invoiceId"))) customer["balance"] = json::number(customer, "balance") - json::number(e, "amount");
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
        const QString undoRef = QStringLiteral("undo ") + batchId;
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

        if ((!lotsRemoved.isEmpty() || movesLots(effects)) && !services.lots.dirty()) services.lots.load(true);
        services.lots.removeItems(lotsRemoved);
        Takeover take;
        try {
            auto recording = recordStock(services, effects, undoRef);
            take = co_await recording;
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "an undo's stock moves were not numbered:" << e.what();
            lotsAsStored(services.lots);
            co_return fail(ImportError::storage);
        }
        if (watch.changed()) {
            giveBack(services, take);
            continue;
        }
        try {
            books::BooksChange change(services.books);
            applyEdits(change.list(keys::inventory), inventory.edits());
            applyEdits(change.list(keys::customers), customers.edits());
            applyEdits(change.list(keys::suppliers), suppliers.edits());
            applyEdits(change.list(keys::sales), sales.edits());
            applyEdits(change.list(keys::purchases), purchases.edits());
            applyEdits(change.list(keys::expenses), expenses.edits());
            applyEdits(change.list(keys::bookAccounts), accounts.edits());
            if (!reminders.removed.empty()) applyEdits(change.list(keys::bookReminders), reminders.edits());
            Json& marked = change.list(keys::importBatches).rows[*at];
            marked["undone"] = true;
            marked["undoneAt"] = s(timetext::localIso(clock.now()));
            includeStock(change, services, take.moves);
            change.commit();
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "an undo was not written:" << e.what();
            giveBack(services, take);
            co_return fail(ImportError::storage);
        }
        co_return result;
    }
    co_return fail(ImportError::busy);
}

}  // namespace kavlo::import
