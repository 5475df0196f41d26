#pragma once
// The shop's storage: every shop list, the shop information map and the two serial counters, all
// in the main database of one device's store. On top of the plain store it adds the document
// number each numbered list receives right before it is written, the side effects of a product
// save (the queued stock moves, then the lots) and the atomic save of the debt lists with the
// account-name check.
//
// The manager holds references only; the lists it loads belong to the caller (the shop module's
// shared state keeps them and hands them to every screen). Every save is awaited by its caller and
// answers with a SaveResult instead of throwing: written, not written (the store failed; the
// caller keeps the changes in memory and tries again), or refused by the data (another device
// changed the same record, or an account name became ambiguous; nothing was written).

#include "services/local_db.h"
#include "services/record_list.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class DocNumbering;
class LocalStore;
struct AppContext;
struct DocSeries;

namespace kavlo::stock {
class StockBatchStore;
class StockLedger;
}  // namespace kavlo::stock

namespace kavlo::shop {

// Storage keys of the shop that the books' key table does not name yet.
namespace shopkeys {
inline const QString kShopLogo = QStringLiteral("kavlo_shop_logo");
inline const QString kInvoiceSeq = QStringLiteral("kavlo_invoice_seq");
inline const QString kQuoteSeq = QStringLiteral("kavlo_quote_seq");
inline const QString kPaymentNumbers = QStringLiteral("kavlo_payment_numbers");
inline const QString kBookAccounts = QStringLiteral("kavlo_book_accounts");
}  // namespace shopkeys

enum class SaveStatus {
    saved,
    writeFailed,  // the store could not write (disk, file, database); nothing of the failed keys was written
    refused,      // the data refused the change ("Record changed on another device", "Account name already in use")
};

struct SaveResult {
    SaveStatus status = SaveStatus::saved;
    QStringList failedKeys;  // storage keys that were not written
    QString error;           // the store's own words (a diagnostic, not a user text)

    bool ok() const { return status == SaveStatus::saved; }
    static SaveResult success() { return {}; }
};

class KavloDataManager {
public:
    KavloDataManager(LocalStore& store, DocNumbering& numbering, stock::StockBatchStore& lots,
                     stock::StockLedger& ledger);
    // Over the context's store, numbering and stock state.
    static KavloDataManager of(AppContext& context);

    LocalStore& store() const { return store_; }
    stock::StockBatchStore& lots() const { return lots_; }
    LocalDb& db() const;

    // The document series of a numbered shop list ("kavlo_sales" -> "SI"), nothing for the others.
    static const DocSeries* seriesOf(const QString& storageKey);

    // ---- Loads: an absent, empty or unreadable text gives an empty list; only the database fails.
    RecordList loadList(const QString& key);
    // The same with the reading and parsing on workers.
    QCoro::Task<RecordList> loadListAsync(QString key);
    RecordList loadInventory();
    RecordList loadCustomers();
    RecordList loadSales();

    // ---- Saves ----------------------------------------------------------------------------------
    // Merged with what was stored since the list was loaded, written; not numbered.
    QCoro::Task<SaveResult> saveList(QString key, RecordList& list);
    // Numbered with the key's series (when it has one) first, then saveList. Numbers given stay in
    // memory even when the write fails.
    QCoro::Task<SaveResult> saveNumbered(QString key, RecordList& list);
    // Products numbered and written, then the queued stock moves appended to the move log (a failed
    // flush keeps them queued and is not a failure of the save), then the lots when they changed.
    QCoro::Task<SaveResult> saveInventory(RecordList& products);
    QCoro::Task<SaveResult> saveCustomers(RecordList& list);
    QCoro::Task<SaveResult> saveSuppliers(RecordList& list);
    QCoro::Task<SaveResult> saveSales(RecordList& list);
    QCoro::Task<SaveResult> savePurchases(RecordList& list);
    QCoro::Task<SaveResult> saveExpenses(RecordList& list);
    QCoro::Task<SaveResult> saveEmployees(RecordList& list);
    QCoro::Task<SaveResult> saveQuotes(RecordList& list);

    // Several lists of the main database, each numbered with its series, written in one transaction
    // with the conflict check and the validator (over the stored lists of `validationKeys`).
    QCoro::Task<SaveResult> saveTogether(std::vector<std::pair<QString, RecordList*>> lists,
                                         LocalDb::Validator validate = {}, QStringList validationKeys = {},
                                         std::vector<std::string> validationFields = {});
    // Some of "customers", "suppliers", "sales", "purchases" saved together with the account-name
    // check. Any other name throws std::invalid_argument before anything is numbered or written.
    QCoro::Task<SaveResult> saveDebtLists(std::vector<std::pair<QString, RecordList*>> lists);
    // The storage key of a debt list name; empty for any other name.
    static QString debtListKey(const QString& name);

    // ---- Shop information --------------------------------------------------------------------------
    TextMap loadMap();
    // loadMap, then the logo kept in step with its synced image (a local copy, written once per
    // new image; the map rewritten on this device only).
    TextMap loadShopInfo();
    SaveResult saveMap(TextMap& map);
    // The logo file pushed as the synced image first, then saveMap.
    SaveResult saveShopInfo(TextMap& map);
    // The map's logo path when the file it names really lies inside the documents folder, else "".
    // A path from the books is never read (nor pushed) anywhere else.
    QString trustedLogoPath(const QString& path) const;

    // ---- Products in place ------------------------------------------------------------------------
    // Refills `products` from storage (unless storage is empty while the list is not) and re-bases it;
    // reloads the lots when they hold no unsaved change.
    void syncInventoryInPlace(RecordList& products);

    // ---- Counters: the stored double text ("13.0") -------------------------------------------------
    double loadDouble(const QString& key);
    void saveDouble(const QString& key, double value);
    // The counter cut to a whole number plus one, stored back as a double; 1 when absent, unreadable,
    // not finite, negative or beyond exact doubles. Throws what the store throws on the write.
    qint64 nextInvoiceSerial();
    qint64 nextQuoteSerial();

private:
    qint64 nextSerial(const QString& key);
    QCoro::Task<void> number(const QString& key, RecordList& list);

    LocalStore& store_;
    DocNumbering& numbering_;
    stock::StockBatchStore& lots_;
    stock::StockLedger& ledger_;
};

// `path` when the file it names really lies inside `documentsDir` (links and ".." resolved), else "".
QString trustedLogoPath(const QString& documentsDir, const QString& path);

// Replaces the contents of a list the screens share by a list just loaded, keeping the shared object:
// its merge base becomes the text just read (LocalDb::markSynced of the new contents when the load
// carried none), so its next save merges against what was read.
void refillInPlace(RecordList& shared, RecordList&& loaded);

// A store failure as a save result (StateError: refused, anything else: not written).
SaveResult failedSave(const std::exception& error, QStringList keys);

}  // namespace kavlo::shop
