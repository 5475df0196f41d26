/*
 * Reads and writes the shop's lists, its information map and its two serial counters through one
 * device's main database. A numbered save first stamps document numbers onto the caller's rows in
 * memory and then writes them; a product save goes on to the queued stock moves and the lots. Debt
 * lists are renamed to storage keys and then share one transaction. Exceptions caught while
 * numbering or writing lists become a SaveResult naming the keys not written, whereas loads and
 * counters let theirs through. The caller owns the lists and must keep them alive until the
 * awaited save ends.
 */
#include "shop/core/kavlo_data_manager.h"

#include "app_context.h"
#include "books/storage_keys.h"
#include "debt/core/unified_debt.h"
#include "services/doc_numbering.h"
#include "services/invoice_image_sync.h"
#include "services/local_store.h"
#include "services/store_error.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"
#include "stock/core/stock_services.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <stdexcept>

namespace kavlo::shop {

namespace keys = kavlo::books::keys;

namespace {

// Pairs a storage key with its series name. The key is held by address, so building the table
// reads nothing from the key objects; their text is compared only at lookup.
struct NumberedKey {
    const books::StorageKey* key;
    const char* series;
};

// The numbered shop lists and their series; the cash movements, the shop information and the
// counters are not numbered.
const NumberedKey kNumbered[] = {
    {&keys::inventory, "product"},        {&keys::customers, "customer"}, {&keys::suppliers, "supplier"},
    {&keys::sales, "sales_invoice"},      {&keys::purchases, "purchase_invoice"},
    {&keys::expenses, "expense"},         {&keys::shopEmployees, "employee"},
    {&keys::quotes, "quotation"},
};

// Maps the short name a caller of saveDebtLists uses to the storage key the list is written under.
struct DebtName {
    const char* name;
    const books::StorageKey* key;
};
const DebtName kDebtNames[] = {
    {"customers", &keys::customers},
    {"suppliers", &keys::suppliers},
    {"sales", &keys::sales},
    {"purchases", &keys::purchases},
};

// Canonical form of a folder with one closing slash, empty when the folder does not exist. The
// slash makes a prefix test stop at the folder's edge: "/a/docs/" does not match
// "/a/docs2/logo.png", which "/a/docs" would.
QString canonicalFolder(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return {};
    return canonical.endsWith(u'/') ? canonical : canonical + u'/';
}

// Doubles hold every whole number exactly up to 2^53.
constexpr double kExactLimit = 9007199254740992.0;

}  // namespace

// The cast on a pointer gives null for any other exception type, so only a StateError reads as
// refused. Callers depend on the difference: a failed write can be tried again as it is, a refusal
// comes from the data itself.
SaveResult failedSave(const std::exception& error, QStringList keys) {
    SaveResult result;
    result.status = dynamic_cast<const StateError*>(&error) ? SaveStatus::refused : SaveStatus::writeFailed;
    result.failedKeys = std::move(keys);
    result.error = QString::fromUtf8(error.what());
    return result;
}

KavloDataManager::KavloDataManager(LocalStore& store, DocNumbering& numbering, stock::StockBatchStore& lots,
                                   stock::StockLedger& ledger)
    : store_(store), numbering_(numbering), lots_(lots), ledger_(ledger) {}

// The manager keeps references into the context, which must therefore outlive it, and the
// context's document numbering must already be set because it is dereferenced here.
KavloDataManager KavloDataManager::of(AppContext& context) {
    stock::StockServices& stock = stock::servicesOf(context);
    return KavloDataManager(context.store, *context.docNumbering, stock.lots, stock.ledger);
}

LocalDb& KavloDataManager::db() const { return store_.mainDb(); }

// Null means "not numbered" and is a normal answer: number() then leaves the rows untouched and
// the save goes straight to the write.
const DocSeries* KavloDataManager::seriesOf(const QString& storageKey) {
    for (const NumberedKey& n : kNumbered) {
        if (storageKey == QLatin1String(n.key->key)) return &DocSeriesRegistry::series(QString::fromLatin1(n.series));
    }
    return nullptr;
}

// The match is exact and case-sensitive, so "Sales" gives the empty string, which saveDebtLists
// takes as a wrong name.
QString KavloDataManager::debtListKey(const QString& name) {
    for (const DebtName& d : kDebtNames) {
        if (name == QLatin1String(d.name)) return d.key->name();
    }
    return {};
}

// ---- Loads ------------------------------------------------------------------------------------------

RecordList KavloDataManager::loadList(const QString& key) { return db().loadList(key); }

QCoro::Task<RecordList> KavloDataManager::loadListAsync(QString key) { return db().loadListAsync(std::move(key)); }

RecordList KavloDataManager::loadInventory() { return loadList(keys::inventory.name()); }
RecordList KavloDataManager::loadCustomers() { return loadList(keys::customers.name()); }
RecordList KavloDataManager::loadSales() { return loadList(keys::sales.name()); }

// ---- Saves ------------------------------------------------------------------------------------------

QCoro::Task<void> KavloDataManager::number(const QString& key, RecordList& list) {
    if (const DocSeries* series = seriesOf(key)) co_await numbering_.stampMaps(list.rows, series);
}

// The task holds the list by reference, so the list must live, and stay where it is, until the
// task has finished.
QCoro::Task<SaveResult> KavloDataManager::saveList(QString key, RecordList& list) {
    try {
        db().saveList(key, list);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "saving" << key << "failed:" << e.what();
        co_return failedSave(e, {key});
    }
    co_return SaveResult::success();
}

// A numbering failure ends the save before the write, so storage keeps what it had.
QCoro::Task<SaveResult> KavloDataManager::saveNumbered(QString key, RecordList& list) {
    std::optional<SaveResult> failed;
    try {
        co_await number(key, list);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "numbering" << key << "failed:" << e.what();
        failed = failedSave(e, {key});
    }
    if (failed) co_return *failed;
    co_return co_await saveList(key, list);
}

// The order matters: when the products cannot be written, the method returns before the flush, and
// neither moves nor lots are stored for products that storage does not have.
QCoro::Task<SaveResult> KavloDataManager::saveInventory(RecordList& products) {
    const QString key = keys::inventory.name();
    SaveResult result = co_await saveNumbered(key, products);
    if (!result.ok()) co_return result;
    // The flush keeps its moves queued when it cannot write; the next product save sends them.
    co_await ledger_.flush();
    try {
        lots_.save();
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "saving the stock lots failed:" << e.what();
        // By now the products are stored, so only the lots' key is reported as failed.
        co_return failedSave(e, {keys::stockBatches.name()});
    }
    co_return result;
}

QCoro::Task<SaveResult> KavloDataManager::saveCustomers(RecordList& list) {
    return saveNumbered(keys::customers.name(), list);
}
QCoro::Task<SaveResult> KavloDataManager::saveSuppliers(RecordList& list) {
    return saveNumbered(keys::suppliers.name(), list);
}
QCoro::Task<SaveResult> KavloDataManager::saveSales(RecordList& list) { return saveNumbered(keys::sales.name(), list); }
QCoro::Task<SaveResult> KavloDataManager::savePurchases(RecordList& list) {
    return saveNumbered(keys::purchases.name(), list);
}
QCoro::Task<SaveResult> KavloDataManager::saveExpenses(RecordList& list) {
    return saveNumbered(keys::expenses.name(), list);
}
QCoro::Task<SaveResult> KavloDataManager::saveEmployees(RecordList& list) {
    return saveNumbered(keys::shopEmployees.name(), list);
}
QCoro::Task<SaveResult> KavloDataManager::saveQuotes(RecordList& list) { return saveNumbered(keys::quotes.name(), list); }

QCoro::Task<SaveResult> KavloDataManager::saveTogether(std::vector<std::pair<QString, RecordList*>> lists,
                                                       LocalDb::Validator validate, QStringList validationKeys,
                                                       std::vector<std::string> validationFields) {
    // Collected up front because the lists succeed or fail as one: any failure reports every key,
    // even if a single list caused it.
    QStringList all;
    for (const auto& [key, list] : lists) all << key;
    if (lists.empty()) co_return SaveResult::success();
    std::optional<SaveResult> failed;
    try {
        // Numbering first, so no record reaches storage without its number.
        for (auto& [key, list] : lists) co_await number(key, *list);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "numbering" << all.join(u',') << "failed:" << e.what();
        failed = failedSave(e, all);
    }
    if (failed) co_return *failed;
    try {
        db().saveListsAtomically(lists, validate, validationKeys, validationFields);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "saving" << all.join(u',') << "together failed:" << e.what();
        co_return failedSave(e, all);
    }
    co_return SaveResult::success();
}

QCoro::Task<SaveResult> KavloDataManager::saveDebtLists(std::vector<std::pair<QString, RecordList*>> lists) {
    // Checked before the task starts, so a wrong name fails at the call and nothing is numbered.
    std::vector<std::pair<QString, RecordList*>> byKey;
    for (const auto& [name, list] : lists) {
        const QString key = debtListKey(name);
        // One wrong name or null list rejects the whole call; saveTogether dereferences the
        // pointers without a check of its own.
        if (key.isEmpty() || !list) throw std::invalid_argument("not a debt list: " + name.toStdString());
        byKey.emplace_back(key, list);
    }
    // Both account lists are named whichever lists are being saved, so saving "customers" alone
    // still has the stored suppliers at hand for the name check.
    const QStringList validationKeys{keys::customers.name(), keys::suppliers.name()};
    return saveTogether(std::move(byKey), &debt::UnifiedDebt::validateNewNames, validationKeys,
                        debt::UnifiedDebt::nameFields());
}

// ---- Shop information ----------------------------------------------------------------------------------

TextMap KavloDataManager::loadMap() { return db().loadMap(keys::shopInfo.name()); }

// Both paths are resolved before they are compared: with "/a/docs" as the folder,
// "/a/docs/../x.png" becomes "/a/x.png" and gives "". A file that does not exist has no canonical
// path and also gives "". On success the path comes back as it was given, not in its resolved
// form.
QString trustedLogoPath(const QString& documentsDir, const QString& path) {
    if (path.trimmed().isEmpty()) return {};
    const QString folder = canonicalFolder(documentsDir);
    const QString file = QFileInfo(path).canonicalFilePath();
    if (folder.isEmpty() || file.isEmpty() || !file.startsWith(folder)) return {};
    return path;
}

// The shop:: prefix is needed, as this member hides the free function of the same name.
QString KavloDataManager::trustedLogoPath(const QString& path) const {
    return shop::trustedLogoPath(store_.environment().documentsDir, path);
}

TextMap KavloDataManager::loadShopInfo() {
    TextMap map = loadMap();
    const QString logo = map.valueOr(QStringLiteral("logo"));
    // A path that another device (or a hand-edited book) put here is pushed only when it names a
    // file of our own documents folder: the image of any other file must never leave the device.
    const QString trusted = trustedLogoPath(logo);
    if (!trusted.isEmpty()) invoice_image_sync::migrateIfNeeded(db(), shopkeys::kShopLogo, trusted);
    // No value means the map's logo stays as loaded and nothing is written.
    const std::optional<QString> resolved =
        invoice_image_sync::resolve(db(), shopkeys::kShopLogo, QStringLiteral("shop_logo_synced"), logo);
    if (resolved) {
        map.set(QStringLiteral("logo"), *resolved);
        try {
            db().saveMapLocalOnly(keys::shopInfo.name(), map);
        } catch (const std::exception& e) {
            // A failed write is only logged: the returned map already carries the resolved path,
            // so the caller can still show the logo.
            qCWarning(kavloStore).noquote() << "keeping the synced logo path failed:" << e.what();
        }
    }
    return map;
}

SaveResult KavloDataManager::saveMap(TextMap& map) {
    const QString key = keys::shopInfo.name();
    try {
        db().saveMap(key, map);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "saving the shop information failed:" << e.what();
        return failedSave(e, {key});
    }
    return SaveResult::success();
}

SaveResult KavloDataManager::saveShopInfo(TextMap& map) {
    // A path that fails the folder check is pushed as an empty string, while the map is saved with
    // the path it holds.
    invoice_image_sync::push(db(), shopkeys::kShopLogo, trustedLogoPath(map.valueOr(QStringLiteral("logo"))));
    return saveMap(map);
}

// ---- Products in place ---------------------------------------------------------------------------------

void KavloDataManager::syncInventoryInPlace(RecordList& products) {
    // Nothing stored since the shared products were read: a re-read would parse the same rows
    // (20,000 in a big shop) again for every sale.
    if (!db().unchangedSinceRead(keys::inventory.name(), products)) {
        RecordList stored = loadInventory();
        // An empty store never wipes products held in memory.
        if (stored.empty() && !products.empty()) return;
        refillInPlace(products, std::move(stored));
    }
    // Lots with unsaved changes are left alone, since a reload would replace them with the stored
    // ones. The early return above, for an empty store, skips this step too.
    if (!lots_.dirty()) lots_.load(true);
}

// Whether the load carried a base is read first, because the move hands the loaded list's contents
// over to the shared one.
void refillInPlace(RecordList& shared, RecordList&& loaded) {
    const bool based = loaded.hasBase();
    // The object stays the one the screens hold; its rows and its base become those just read.
    shared = std::move(loaded);
    if (!based) LocalDb::markSynced(shared);
}

// ---- Counters ------------------------------------------------------------------------------------------

double KavloDataManager::loadDouble(const QString& key) { return db().loadDouble(key); }

void KavloDataManager::saveDouble(const QString& key, double value) { db().saveDouble(key, value); }

qint64 KavloDataManager::nextSerial(const QString& key) {
    const double stored = loadDouble(key);
    // A stored 13.7 counts as 13 and gives 14; NaN, -2 or 0.5 count as 0 and give 1. The range
    // test comes before the cast to an integer, which is undefined for values that do not fit.
    const double last = std::isfinite(stored) && stored > 0 && stored < kExactLimit ? std::trunc(stored) : 0.0;
    const qint64 next = static_cast<qint64>(last) + 1;
    // Stored before it is returned, so when the write throws the caller receives no number.
    saveDouble(key, static_cast<double>(next));
    return next;
}

qint64 KavloDataManager::nextInvoiceSerial() { return nextSerial(shopkeys::kInvoiceSeq); }

qint64 KavloDataManager::nextQuoteSerial() { return nextSerial(shopkeys::kQuoteSeq); }

}  // namespace kavlo::shop
