#include "shop/core/merchant_state.h"

#include "books/storage_keys.h"
#include "models/app_state.h"
#include "models/audit.h"
#include "services/local_store.h"
#include "services/remote_change.h"
#include "shop/core/merchant_tiles.h"
#include "payments/core/payment_boxes.h"
#include "shop/core/payment_numbers.h"
#include "state/desktop_selection.h"
#include "stock/core/stock_batches.h"
#include "utils/log.h"

#include <QGuiApplication>
#include <QPointer>

#include <array>

namespace kavlo::shop {

namespace keys = kavlo::books::keys;

namespace {

struct SaveKey {
    const char* name;
    const books::StorageKey* key;
};
// In the order screens list them; "shop" is the shop information map.
const std::array<SaveKey, 10> kSaveKeys{{
    {"inventory", &keys::inventory},
    {"customers", &keys::customers},
    {"suppliers", &keys::suppliers},
    {"sales", &keys::sales},
    {"purchases", &keys::purchases},
    {"expenses", &keys::expenses},
    {"employees", &keys::shopEmployees},
    {"cash", &keys::cashTransactions},
    {"quotes", &keys::quotes},
    {"shop", &keys::shopInfo},
}};

const QString kStaffAccounts = keys::staffAccounts.name();

}  // namespace

const QStringList& MerchantShopState::saveKeys() {
    static const QStringList names = [] {
        QStringList out;
        for (const SaveKey& k : kSaveKeys) out << QString::fromLatin1(k.name);
        return out;
    }();
    return names;
}

QString MerchantShopState::storageKeyOf(const QString& saveKey) {
    for (const SaveKey& k : kSaveKeys) {
        if (saveKey == QLatin1String(k.name)) return k.key->name();
    }
    return {};
}

const QSet<QString>& MerchantShopState::moduleKeys() {
    static const QSet<QString> set{
        keys::inventory.name(), keys::customers.name(),   keys::suppliers.name(),        keys::sales.name(),
        keys::purchases.name(), keys::expenses.name(),    keys::shopEmployees.name(),    keys::cashTransactions.name(),
        keys::quotes.name(),    keys::shopInfo.name(),    keys::stockBatches.name(),     keys::bankAccounts.name(),
        keys::sellerReturns.name(), shopkeys::kBookAccounts, keys::catalogs.name(),
    };
    return set;
}

MerchantShopState::MerchantShopState(KavloDataManager data, Options options, QObject* parent)
    : QObject(parent), data_(std::move(data)), options_(std::move(options)) {
    for (const char* key : {"name", "phone", "address", "logo", "whatsapp"}) shopInfo.set(QString::fromLatin1(key), {});
    remoteConnection_ = connect(&data_.store().remoteChange(), &RemoteChange::changed, this, [this] { onRemoteChange(); });
    // A tab change and the return to the foreground run a reload that waited.
    connect(&desktopActiveModule(), &ObservableText::changed, this, [this] { applyPendingReload(true); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive) applyPendingReload(true);
        });
    }
}

MerchantShopState::~MerchantShopState() { disconnect(remoteConnection_); }

RecordList* MerchantShopState::listOf(const QString& saveKey) {
    static const QString names[] = {"inventory", "customers", "suppliers", "sales",  "purchases",
                                    "expenses",  "employees", "cash",      "quotes"};
    RecordList* lists[] = {&products, &customers, &suppliers, &sales, &purchases, &expenses, &employees, &cashMovements, &quotes};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (saveKey == names[i]) return lists[i];
    }
    return nullptr;
}

void MerchantShopState::bump() {
    ++version_;
    cash_.reset();
}

// ---- Load -----------------------------------------------------------------------------------------------

QCoro::Task<bool> MerchantShopState::loadAll() {
    QPointer<MerchantShopState> self(this);
    KavloDataManager data = data_;
    std::array<RecordList, 9> read;  // in the order of listOf's save keys
    TextMap info;
    RecordList returns;
    QString error;
    try {
        read[0] = co_await data.loadListAsync(keys::inventory.name());
        if (!self) co_return false;
        stock::StockBatchStore& lots = data.lots();
        lots.load(false);
        const bool reconcile = !options_.lotsMayReconcile || options_.lotsMayReconcile();
        if (reconcile && lots.reconcileAll(read[0].rows, [](const Json& p) { return Audit::isDeleted(p); })) {
            try {
                lots.save();
            } catch (const std::exception& e) {
                // The lots stay dirty in memory; the next product save writes them.
                qCWarning(kavloStore).noquote() << "saving the reconciled lots failed:" << e.what();
            }
        }
        const books::StorageKey* rest[] = {&keys::customers, &keys::suppliers, &keys::sales,  &keys::purchases,
                                           &keys::expenses,  &keys::shopEmployees, &keys::cashTransactions, &keys::quotes};
        for (std::size_t i = 0; i < std::size(rest); ++i) {
            read[i + 1] = co_await data.loadListAsync(rest[i]->name());
            if (!self) co_return false;
        }
        info = data.loadShopInfo();
        PaymentNumbers::load(data.store());
        returns = co_await data.loadListAsync(keys::sellerReturns.name());
        if (!self) co_return false;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self) co_return false;
    if (!error.isEmpty()) {
        qCWarning(kavloStore).noquote() << "loading the shop failed:" << error;
        if (loading_) {
            loadFailed_ = true;
            loadError_ = error;
            emit loadStateChanged();
        }
        co_return false;
    }

    // One step: every shared list refilled, except those holding changes not written yet.
    static const QString names[] = {"inventory", "customers", "suppliers", "sales",  "purchases",
                                    "expenses",  "employees", "cash",      "quotes"};
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (dirty_.contains(names[i])) continue;
        refillInPlace(*listOf(names[i]), std::move(read[i]));
    }
    refillInPlace(sellerReturns, std::move(returns));
    if (!dirty_.contains(QStringLiteral("shop"))) {
        TextMap fresh;
        for (const char* key : {"name", "phone", "address", "logo", "whatsapp"}) fresh.set(QString::fromLatin1(key), {});
        for (auto it = info.entries.begin(); it != info.entries.end(); ++it) {
            fresh.entries[it.key()] = it.value();
        }
        shopInfo.entries = std::move(fresh.entries);
    }
    const bool first = loading_;
    loading_ = false;
    loadFailed_ = false;
    loadError_.clear();
    bump();
    if (first) emit loadStateChanged();
    emit changed();
    co_return true;
}

namespace {
QCoro::Task<> runLoad(QPointer<MerchantShopState> state) {
    if (!state) co_return;
    co_await state->loadAll();
}
}  // namespace

void MerchantShopState::start() {
    if (!loading_ || loadRunning_) return;
    loadRunning_ = true;
    QPointer<MerchantShopState> self(this);
    auto finished = [](QPointer<MerchantShopState> s) -> QCoro::Task<> {
        if (!s) co_return;
        co_await s->loadAll();
        if (s) s->loadRunning_ = false;
    };
    finished(self);
}

void MerchantShopState::retryLoad() {
    if (!loading_) return;
    loadFailed_ = false;
    emit loadStateChanged();
    start();
}

// ---- Saves ------------------------------------------------------------------------------------------------

void MerchantShopState::touch() {
    bump();
    emit changed();
}

void MerchantShopState::markDirty(const QStringList& keys) {
    for (const QString& k : keys) {
        if (saveKeys().contains(k)) dirty_.insert(k);
    }
}

std::function<void()> MerchantShopState::updateKeys(QStringList keys) {
    QPointer<MerchantShopState> self(this);
    return [self, keys] {
        if (!self) return;
        self->touch();
        self->saveKeys(keys);
    };
}

void MerchantShopState::markClean(const QStringList& keys) {
    for (const QString& k : keys) dirty_.remove(k);
}

QCoro::Task<SaveResult> MerchantShopState::saveOne(QString saveKey) {
    KavloDataManager data = data_;
    if (saveKey == QLatin1String("inventory")) co_return co_await data.saveInventory(products);
    if (saveKey == QLatin1String("cash")) co_return co_await data.saveList(keys::cashTransactions.name(), cashMovements);
    if (saveKey == QLatin1String("shop")) co_return data.saveShopInfo(shopInfo);
    co_return co_await data.saveNumbered(storageKeyOf(saveKey), *listOf(saveKey));
}

QCoro::Task<SaveResult> MerchantShopState::saveKeys(QStringList keys) {
    QPointer<MerchantShopState> self(this);
    QStringList known;
    for (const QString& k : keys) {
        if (saveKeys().contains(k) && !known.contains(k)) known << k;
    }
    for (qsizetype i = 0; i < known.size(); ++i) {
        SaveResult result = co_await saveOne(known[i]);
        if (!self) co_return result;
        if (!result.ok()) {
            // This key and the ones after it stay dirty; a retry writes them.
            for (qsizetype j = i; j < known.size(); ++j) dirty_.insert(known[j]);
            bump();
            emit saveFailed(result);
            emit changed();
            co_return result;
        }
        dirty_.remove(known[i]);
    }
    bump();
    emit changed();
    co_return SaveResult::success();
}

QCoro::Task<SaveResult> MerchantShopState::retryDirty() {
    QStringList keys;
    for (const QString& k : saveKeys()) {
        if (dirty_.contains(k)) keys << k;
    }
    co_return co_await saveKeys(keys);
}

QCoro::Task<SaveResult> MerchantShopState::saveDebtChanges(QStringList names) {
    QPointer<MerchantShopState> self(this);
    std::vector<std::pair<QString, RecordList*>> lists;
    for (const QString& name : names) lists.emplace_back(name, listOf(name));
    KavloDataManager data = data_;
    SaveResult result;
    try {
        auto task = data.saveDebtLists(std::move(lists));
        result = co_await std::move(task);
    } catch (const std::invalid_argument& e) {
        result = failedSave(e, names);
        result.status = SaveStatus::refused;
    }
    if (!self) co_return result;
    if (result.ok()) {
        for (const QString& n : names) dirty_.remove(n);
        bump();
        emit changed();
        co_return result;
    }
    if (result.status == SaveStatus::refused) {
        // Nothing was written: what is stored replaces the refused changes.
        for (const QString& n : names) dirty_.remove(n);
        co_await loadAll();
        if (!self) co_return result;
    } else {
        markDirty(names);
        bump();
        emit changed();
    }
    emit saveFailed(result);
    co_return result;
}

// ---- Remote changes ---------------------------------------------------------------------------------------

void MerchantShopState::onRemoteChange() {
    RemoteChange& remote = data_.store().remoteChange();
    if (remote.keys().contains(kStaffAccounts) && options_.appState) options_.appState->refreshSupervisorCashBoxGrant();
    QSet<QString> ours = remote.keys() & moduleKeys();
    if (ours.isEmpty()) return;
    // Taken out only once every listener of this notification has seen them.
    QPointer<RemoteChange> from(&remote);
    QMetaObject::invokeMethod(
        this,
        [from, ours] {
            if (from) from->consume(ours);
        },
        Qt::QueuedConnection);
    reloadPending_ = true;
    applyPendingReload(false);
}

int MerchantShopState::addOnTopCheck(std::function<bool()> check) {
    const int id = nextCheck_++;
    onTopChecks_[id] = std::move(check);
    return id;
}

void MerchantShopState::removeOnTopCheck(int id) { onTopChecks_.erase(id); }

bool MerchantShopState::onTop() const {
    for (const auto& [id, check] : onTopChecks_) {
        if (check && check()) return true;
    }
    return false;
}

void MerchantShopState::applyPendingReload(bool force) {
    if (!reloadPending_ || loading_) return;
    if (!force && !onTop()) return;
    reloadPending_ = false;
    runReload();
}

void MerchantShopState::runReload() { runLoad(QPointer<MerchantShopState>(this)); }

double MerchantShopState::cashBalance() const {
    if (cash_ && cash_->first == version_) return cash_->second;
    const std::vector<Json> active = activeSales(sales.rows);
    const std::vector<payments::BankAccount> noBanks;
    payments::BoxSources sources;
    sources.sales = &active;
    sources.banks = &noBanks;
    sources.customers = &customers.rows.view();
    sources.expenses = &expenses.rows.view();
    sources.purchases = &purchases.rows.view();
    sources.suppliers = &suppliers.rows.view();
    sources.cashMovements = &cashMovements.rows.view();
    const double total = payments::PaymentBoxes::total(payments::PaymentBoxes::balances(sources));
    cash_ = std::make_pair(version_, total);
    return total;
}

}  // namespace kavlo::shop
