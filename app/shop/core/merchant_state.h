#pragma once
// The shop module's data in memory while the module is shown: one list object per shop list and
// one shop information map, made once and never replaced. Loads refill them in place, so a screen
// that was handed one keeps seeing the current data; screens change record maps in place and then
// call a save callback naming what to save.
//
// Saves are awaited and answered: a write failure keeps the change in memory and leaves its keys
// dirty (a retry writes them; no reload refills a dirty list, the next save merges it); a refusal
// by the data (a record changed on another device, an ambiguous account name) wrote nothing, so the
// lists are read again from storage.
//
// Remote changes: when a pull (or an import) writes one of the module's keys, a reload is pending;
// it runs at once when a root of the module is on top, otherwise when the application comes back
// to the foreground or a workspace tab changes. The module's keys are taken out of the store's set
// only after every listener of that notification ran, so the screens find their keys too.
//
// One state per signed-in book: the shop module makes it for the store and hands it to every root
// of the section (shop_module.cpp).

#include "debt/core/unified_debt.h"
#include "payments/core/payment_boxes.h"
#include "services/record_list.h"
#include "shop/core/kavlo_data_manager.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

class AppState;

namespace kavlo::shop {

class MerchantShopState : public QObject {
    Q_OBJECT
public:
    // The save keys screens name, in the table's order.
    static const QStringList& saveKeys();
    // The storage key a save key writes ("inventory" -> "kavlo_inventory"); empty for an unknown key.
    static QString storageKeyOf(const QString& saveKey);
    // The 15 storage keys whose remote change makes the module reload.
    static const QSet<QString>& moduleKeys();

    struct Options {
        AppState* appState = nullptr;  // the grant refresh on a pull of the staff accounts; may be null
        // Whether a load may bring the lots in step with the products: not while a synced device
        // still waits for its first pull of the run (the products may be stale). Always when empty.
        std::function<bool()> lotsMayReconcile;
    };
    MerchantShopState(KavloDataManager data, Options options, QObject* parent = nullptr);
    ~MerchantShopState() override;

    KavloDataManager& data() { return data_; }

    // ---- The shared lists (never replaced) -------------------------------------------------------
    RecordList products, customers, suppliers, sales, purchases, expenses, employees, cashMovements, quotes;
    TextMap shopInfo;
    // The cash desk's returns as last loaded.
    RecordList sellerReturns;
    // The shared list of a save key ("cash" -> cashMovements); null for "shop" and unknown keys.
    RecordList* listOf(const QString& saveKey);

    // ---- Load -------------------------------------------------------------------------------------
    // True until the first load succeeded; never set again.
    bool loading() const { return loading_; }
    // The first load failed (its error in loadError); a retry runs it again.
    bool loadFailed() const { return loadFailed_; }
    QString loadError() const { return loadError_; }
    // Reads every list and the shop information (each list on workers), then refills the shared
    // lists in one step; a failed read changes nothing. Lists with unsaved changes are not refilled.
    QCoro::Task<bool> loadAll();
    // Starts the first load unless it ran or runs.
    void start();
    // A new try after a failed first load.
    void retryLoad();

    // ---- Saves ------------------------------------------------------------------------------------
    // A screen changed the shared maps: roots redraw at once.
    void touch();
    // The save callback handed to a screen: redraws the roots at once, then saves the keys (awaited
    // inside; a failure shows through saveFailed and leaves the keys dirty).
    std::function<void()> updateKeys(QStringList keys);
    // Saves the named save keys one after another (unknown keys skipped); the first failure ends
    // the call and leaves that key and the rest dirty.
    QCoro::Task<SaveResult> saveKeys(QStringList keys);
    // Writes every dirty key again.
    QCoro::Task<SaveResult> retryDirty();
    // Some of "customers", "suppliers", "sales", "purchases" in one transaction with the account-name
    // check. On a refusal by the data everything is read again (the refused changes replaced by what
    // is stored); on a write failure the lists stay dirty in memory.
    QCoro::Task<SaveResult> saveDebtChanges(QStringList names);
    const QSet<QString>& dirtyKeys() const { return dirty_; }
    // Marks save keys whose lists a caller changed and saved elsewhere as failed (kept, retried).
    void markDirty(const QStringList& saveKeys);
    // Save keys whose lists a caller has just written itself (the sale commit's one transaction).
    void markClean(const QStringList& saveKeys);

    // ---- Remote changes -----------------------------------------------------------------------------
    bool reloadPending() const { return reloadPending_; }
    // Who is on top: each shown root registers a check; the module is on top when one of them says so.
    int addOnTopCheck(std::function<bool()> check);
    void removeOnTopCheck(int id);
    bool onTop() const;
    // Runs a pending reload when allowed: never while the first load has not finished; unless
    // forced, only when the module is on top.
    void applyPendingReload(bool force = false);

    // Raised at every refill, change and save, for the caches keyed by a data version.
    quint64 version() const { return version_; }
    // The money in all payment boxes, over the sales not in the trash.
    double cashBalance() const;

    // The last box balances and debt entries worked out over these lists, asked with version():
    // they belong to this state, so another book's screens keep their own.
    payments::BoxBalanceCache boxBalanceCache;
    debt::DebtEntryCache debtEntryCache;

signals:
    // The lists changed (a load, a save's merge, a screen's change): roots redraw.
    void changed();
    // The first load finished or failed.
    void loadStateChanged();
    // A save failed (written nothing of `result.failedKeys`); roots offer a retry.
    void saveFailed(const kavlo::shop::SaveResult& result);

private:
    void onRemoteChange();
    void bump();
    QCoro::Task<SaveResult> saveOne(QString saveKey);
    void runReload();

    KavloDataManager data_;
    Options options_;
    mutable std::optional<std::pair<quint64, double>> cash_;
    bool loading_ = true;
    bool loadFailed_ = false;
    bool loadRunning_ = false;
    QString loadError_;
    bool reloadPending_ = false;
    QSet<QString> dirty_;
    quint64 version_ = 1;
    int nextCheck_ = 1;
    std::map<int, std::function<bool()>> onTopChecks_;
    QMetaObject::Connection remoteConnection_;
};

}  // namespace kavlo::shop
