#include "shop/core/merchant_state.h"

#include "books/list_repository.h"
#include "books/storage_keys.h"
#include "models/app_state.h"
#include "models/audit.h"
#include "shop/core/lots_in_step.h"
#include "shop/core/merchant_tiles.h"
#include "payments/core/payment_boxes.h"
#include "state/desktop_selection.h"
#include "stock/core/stock_batches.h"
#include "utils/clock.h"
#include "utils/freed_memory.h"
#include "utils/log.h"
#include "utils/off_thread.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

namespace kavlo::shop {

namespace keys = kavlo::books::keys;

namespace {

// The lists the module reads, in the order it reads them (the products first: the lots follow them).
const std::array<const books::StorageKey*, 11> kLists{{
    &keys::inventory, &keys::customers, &keys::suppliers, &keys::sales, &keys::purchases, &keys::expenses,
    &keys::shopEmployees, &keys::cashTransactions, &keys::quotes, &keys::sellerReturns, &keys::bookAccounts,
}};

const char* const kShopInfoKeys[] = {"name", "phone", "address", "logo", "whatsapp"};

TextMap withShopInfoKeys(const TextMap& info) {
    TextMap fresh;
    for (const char* key : kShopInfoKeys) fresh.set(QString::fromLatin1(key), {});
    for (auto it = info.entries.begin(); it != info.entries.end(); ++it) fresh.entries[it.key()] = it.value();
    return fresh;
}

}  // namespace

const QSet<QString>& MerchantShopState::moduleKeys() {
    static const QSet<QString> set{
        keys::inventory.name(), keys::customers.name(),   keys::suppliers.name(),        keys::sales.name(),
        keys::purchases.name(), keys::expenses.name(),    keys::shopEmployees.name(),    keys::cashTransactions.name(),
        keys::quotes.name(),    keys::shopInfo.name(),    keys::stockBatches.name(),     keys::bankAccounts.name(),
        keys::sellerReturns.name(), keys::bookAccounts.name(), keys::catalogs.name(),
    };
    return set;
}

MerchantShopState::MerchantShopState(books::Books& books, stock::StockBatchStore& lots, Options options, QObject* parent)
    : QObject(parent), books_(books), lots_(lots), options_(std::move(options)) {
    shopInfo = withShopInfoKeys({});
    connect(&books_, &books::Books::changed, this, [this](const QStringList& keys) { onBooksChanged(keys); });
    connect(&books_, &books::Books::wiped, this, [this] { refreshFigures(); });
    // A tab change and the return to the foreground run a reload that waited.
    connect(&desktopActiveModule(), &ObservableText::changed, this, [this] { applyPendingReload(true); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive) applyPendingReload(true);
        });
    }
}

MerchantShopState::~MerchantShopState() = default;

const RecordList& MerchantShopState::listOf(books::StorageKey key) const { return books_.list(key).current(); }

RecordList& MerchantShopState::working(books::StorageKey key) { return books_.list(key).working(); }

namespace {
// Parsing this many rows on the window takes a few milliseconds.
constexpr std::size_t kWalkableUnread = 2000;

// The lists a module's screen may walk whole that are parsed when reached.
std::vector<books::StorageKey> walkedLists(bool everySale) {
    std::vector<books::StorageKey> out;
    for (const books::StorageKey* key : kLists) {
        if (books::parsedWhenReached(*key) && (everySale || *key != keys::sales)) out.push_back(*key);
    }
    return out;
}
}  // namespace

bool MerchantShopState::walkable(bool everySale) const {
    const auto lists = walkedLists(everySale);
    return lots_.unreadCount() < kWalkableUnread &&
           std::all_of(lists.begin(), lists.end(),
                       [this](books::StorageKey key) { return listOf(key).rows.unreadCount() < kWalkableUnread; });
}

void MerchantShopState::prepareWalk(bool everySale) {
    if ((everySale ? preparingSales_ : preparingLists_) || walkable(everySale)) return;
    walkLists(everySale);
}

QCoro::Task<> MerchantShopState::walkLists(bool everySale) {
    (everySale ? preparingSales_ : preparingLists_) = true;
    QPointer<MerchantShopState> self(this);
    // Side by side: each list's rows are parsed on several workers.
    std::vector<QCoro::Task<>> parses;
    for (books::StorageKey key : walkedLists(everySale)) parses.push_back(books_.list(key).parseOnWorkers());
    parses.push_back(lots_.parseOnWorkers());  // the lots too: the stock screens walk them
    for (QCoro::Task<>& parse : parses) co_await parse;
    if (!self) co_return;
    (everySale ? preparingSales_ : preparingLists_) = false;
    emit walkReady();
}

void MerchantShopState::bump() {
    ++version_;
    cash_.reset();
}

// ---- Load -----------------------------------------------------------------------------------------------

QCoro::Task<bool> MerchantShopState::loadAll() {
    QPointer<MerchantShopState> self(this);
    books::Books& books = books_;
    TextMap info;
    QElapsedTimer took;
    took.start();
    QString error;
    try {
        // Every list is read at once, each on its own workers (the sales alone are seconds of
        // parsing). Each read is awaited even when one failed, then the first failure is told.
        books::ListRepository& products = books.list(keys::inventory);
        const bool productsFresh = products.loaded() && !products.stale();
        std::vector<QCoro::Task<>> reads;
        for (const books::StorageKey* key : kLists) reads.push_back(books.list(*key).load());
        std::exception_ptr failed;
        for (QCoro::Task<>& read : reads) {
            try {
                co_await read;
            } catch (...) {
                if (!failed) failed = std::current_exception();
            }
        }
        if (!self) co_return false;
        if (failed) std::rethrow_exception(failed);
        // The lots as stored now (a cheap check when nothing was stored since they were read),
        // brought in step with products read afresh.
        if (!lots_.dirty()) {
            co_await lots_.loadAsync(true);
            if (!self) co_return false;
        }
        if (!productsFresh && (!options_.lotsMayReconcile || options_.lotsMayReconcile())) {
            if (!lots_.dirty()) {
                // On workers, from the lists as stored; the window's lots follow once written.
                try {
                    auto reconciling = bringLotsInStepOnWorkers(books, lots_);
                    co_await reconciling;
                } catch (const std::exception& e) {
                    // Nothing was written; the next load tries again.
                    qCWarning(kavloStore).noquote() << "bringing the lots in step failed:" << e.what();
                }
                if (!self) co_return false;
            } else if (lots_.reconcileAll(products.current().rows, [](const Json& p) { return Audit::isDeleted(p); })) {
                // Lots changed here and not saved yet (a write that failed) are reconciled as they are.
                try {
                    lots_.save();
                } catch (const std::exception& e) {
                    // The lots stay dirty in memory; the next product save writes them.
                    qCWarning(kavloStore).noquote() << "saving the reconciled lots failed:" << e.what();
                }
            }
        }
        info = books.map(keys::shopInfo).loadWithLogo(books::kShopLogo);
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
    qCDebug(kavloStore).noquote() << "the shop's lists loaded in" << took.elapsed() << "ms";
    // The screens are drawn again in a turn of their own, not in the one that took the last list in
    // (a busy shop's sales matched against the records kept): the window answers between the two.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self) co_return false;
    memory::giveBackFreedOnWorker();  // what the reads parsed and let go (the lots brought in step ...)
    shopInfo = withShopInfoKeys(info);
    infoRead_ = true;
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
    auto run = [](QPointer<MerchantShopState> s) -> QCoro::Task<> {
        if (!s) co_return;
        // The dashboard's figures first: they read a small part of the big lists, so the owner sees
        // the shop while the lists are parsed for the other screens (which then find the texts read).
        if (!s->figures_ && !s->figuresPending()) co_await s->computeFigures();
        if (!s) co_return;
        co_await s->loadAll();
        if (s) s->loadRunning_ = false;
    };
    run(self);
}

// ---- The dashboard's figures ----------------------------------------------------------------------------

namespace {
// The lists the figures are worked out from.
const QSet<QString>& figureKeys() {
    static const QSet<QString> set = [] {
        QSet<QString> names;
        for (std::size_t i = 0; i < kDashboardLists; ++i) names.insert(dashboardKey(static_cast<DashboardList>(i)).name());
        return names;
    }();
    return set;
}
}  // namespace

QDateTime MerchantShopState::nowLocal() const {
    return options_.clock ? options_.clock->nowLocal() : QDateTime::currentDateTime();
}

void MerchantShopState::refreshFigures() {
    figuresWhole_ = true;
    computeFigures();
}

QCoro::Task<> MerchantShopState::computeFigures() {
    if (figuresRunning_) {
        // The computation under way may have read the lists, or taken their writes, before this
        // change: one more follows it.
        figuresAgain_ = true;
        co_return;
    }
    figuresRunning_ = true;
    QPointer<MerchantShopState> self(this);
    do {
        figuresAgain_ = false;
        const QDateTime now = nowLocal();
        std::optional<DashboardFigures> next = figures_;
        QElapsedTimer took;
        took.start();
        // A new day counts today's sales again, over every sale.
        bool walk = figuresWhole_ || !tally_ || tally_->figures().day != now.date();
        if (!walk) {
            // The writes of the lists since the tally's place, each list's in the order committed.
            const books::Books::RowPlace upTo = books_.rowLogEnd();
            std::vector<DashboardTally::Write> writes;
            for (std::size_t i = 0; i < kDashboardLists && !walk; ++i) {
                const auto list = static_cast<DashboardList>(i);
                books::Books::RowsWritten written = books_.rowsWritten(dashboardKey(list), tallyPlace_, upTo);
                walk = written.whole;
                for (auto& change : written.changes) writes.push_back({list, std::move(change)});
            }
            if (!walk) {
                tallyPlace_ = upTo;
                if (!writes.empty()) {
                    // On a worker: the rows written are parsed there. The tally is this
                    // computation's alone meanwhile.
                    const std::size_t count = writes.size();
                    auto following = offthread::run([tally = tally_, writes = std::move(writes), now] {
                        try {
                            return tally->follow(writes, now);
                        } catch (const std::exception& e) {
                            qCWarning(kavloStore).noquote() << "following a write in the dashboard's figures failed:" << e.what();
                            return false;
                        }
                    });
                    const bool followed = co_await std::move(following);
                    if (!self) co_return;
                    walk = !followed;
                    if (followed) {
                        next = tally_->figures();
                        qCDebug(kavloStore).noquote() << "the dashboard's figures followed" << count << "writes in"
                                                      << took.elapsed() << "ms";
                    }
                }
            }
        }
        if (walk) {
            figuresWhole_ = false;
            tally_.reset();
            next.reset();
            ++figuresWalks_;
            // The place is taken before the lists are read: a write committed meanwhile is followed
            // next (the tally passes over the writes its lists hold already).
            tallyPlace_ = books_.rowLogEnd();
            try {
                auto computing = dashboardTallyFromStore(books_, now);
                std::shared_ptr<DashboardTally> tally = co_await computing;
                if (!self) co_return;
                tally_ = std::move(tally);
                next = tally_->figures();
                qCDebug(kavloStore).noquote() << "the dashboard's figures worked out in" << took.elapsed() << "ms";
            } catch (const std::exception& e) {
                qCWarning(kavloStore).noquote() << "working out the dashboard's figures failed:" << e.what();
            }
        }
        if (!self) co_return;
        if (next && !infoRead_) {
            // The dashboard's top bar names the shop: its map is small, read here as stored (the
            // first load resolves a synced logo afterwards).
            try {
                shopInfo = withShopInfoKeys(books_.map(keys::shopInfo).load());
            } catch (const std::exception& e) {
                qCWarning(kavloStore).noquote() << "reading the shop information failed:" << e.what();
            }
        }
        // Failed: the dashboard works its figures out from the lists once they are loaded.
        if (next != figures_) {
            figures_ = std::move(next);
            emit figuresChanged();
        }
    } while (figuresAgain_);
    figuresRunning_ = false;
}

void MerchantShopState::retryLoad() {
    if (!loading_) return;
    loadFailed_ = false;
    emit loadStateChanged();
    start();
}

void MerchantShopState::touch() {
    bump();
    emit changed();
}

// ---- The shop information ----------------------------------------------------------------------------------

books::WriteResult MerchantShopState::saveShopInfo() {
    try {
        books::MapRepository info = books_.map(keys::shopInfo);
        info.saveWithLogo(books::kShopLogo, shopInfo);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "saving the shop information failed:" << e.what();
        emit saveFailed();
        return fail(books::writeErrorOf(e));
    }
    touch();
    return success;
}

QString MerchantShopState::trustedLogoPath(const QString& path) const {
    return books_.map(keys::shopInfo).trustedPath(path);
}

// ---- Changes made elsewhere -------------------------------------------------------------------------------

void MerchantShopState::onBooksChanged(const QStringList& keys) {
    if (keys.contains(keys::staffAccounts.name()) && options_.appState) options_.appState->refreshSupervisorCashBoxGrant();
    for (const QString& key : keys) {
        if (!figureKeys().contains(key)) continue;
        computeFigures();  // follows the write, or walks the lists when it cannot
        break;
    }
    bool ours = false;
    for (const QString& key : keys) ours = ours || moduleKeys().contains(key);
    if (!ours) return;
    if (books_.tellingOwnChange() && !loading_) {
        // A change of this device: the lists hold it already.
        bump();
        emit changed();
        return;
    }
    // Written elsewhere (during the first load a write may also land after its list was read).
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

payments::BoxSources MerchantShopState::boxSources(const std::vector<payments::BankAccount>* banks) const {
    payments::BoxSources sources;
    sources.sales = &sales().rows.view();
    sources.salesHoldTrashed = true;
    sources.banks = banks;
    sources.customers = &customers().rows.view();
    sources.expenses = &expenses().rows.view();
    sources.purchases = &purchases().rows.view();
    sources.suppliers = &suppliers().rows.view();
    sources.cashMovements = &cashMovements().rows.view();
    sources.sellerReturns = &sellerReturns().rows.view();
    return sources;
}

double MerchantShopState::cashBalance() const {
    if (cash_ && cash_->first == version_) return cash_->second;
    const std::vector<payments::BankAccount> noBanks;
    const payments::BoxSources sources = boxSources(&noBanks);
    const double total = payments::PaymentBoxes::total(payments::PaymentBoxes::balances(sources));
    cash_ = std::make_pair(version_, total);
    return total;
}

}  // namespace kavlo::shop
