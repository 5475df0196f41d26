#pragma once
// The shop module's books while the module is shown. The lists are the books' own repositories
// (books/): the same list objects for the state's life, refilled in place by each load, so a
// screen handed one keeps seeing the current data. Screens read them; every write goes through a
// books::BooksChange (a sale's commit, a payment ...), and the books tell the state through their
// one `changed` signal, whoever wrote: a change of this device, a service, a pull.
//
// After a write the state did not make, the lists it touched are read again (on workers): at once
// when a root of the module is on top, otherwise when the application comes back to the
// foreground or a workspace tab changes. Its own writes only redraw.
//
// One state per signed-in book: the shop module makes it over the context's books and hands it to
// every tab built in the shop's root, the other modules' screens shown there included
// (shop_module.cpp: shopStateFor, merchantRoot).

#include "books/books.h"
#include "books/write_error.h"
#include "debt/core/unified_debt.h"
#include "payments/core/payment_boxes.h"
#include "shop/core/dashboard_figures.h"
#include "storage/record_list.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class AppState;
class Clock;

namespace kavlo::stock {
class StockBatchStore;
}

namespace kavlo::shop {

class MerchantShopState : public QObject {
    Q_OBJECT
public:
    // The storage keys whose change makes the module read its lists again.
    static const QSet<QString>& moduleKeys();

    struct Options {
        AppState* appState = nullptr;  // the grant refresh on a change of the staff accounts; may be null
        // Whether a load may bring the lots in step with the products: not while a synced device
        // still waits for its first pull of the run (the products may be stale). Always when empty.
        std::function<bool()> lotsMayReconcile;
        // The dashboard's "today"; the system clock when none.
        const Clock* clock = nullptr;
    };
    MerchantShopState(books::Books& books, stock::StockBatchStore& lots, Options options, QObject* parent = nullptr);
    ~MerchantShopState() override;

    books::Books& books() const { return books_; }
    stock::StockBatchStore& lots() const { return lots_; }

    // ---- The shop's lists (the books' own; never read here, loadAll refreshes them) --------------
    const RecordList& products() const { return listOf(books::keys::inventory); }
    const RecordList& customers() const { return listOf(books::keys::customers); }
    const RecordList& suppliers() const { return listOf(books::keys::suppliers); }
    const RecordList& sales() const { return listOf(books::keys::sales); }
    const RecordList& purchases() const { return listOf(books::keys::purchases); }
    const RecordList& expenses() const { return listOf(books::keys::expenses); }
    const RecordList& employees() const { return listOf(books::keys::shopEmployees); }
    const RecordList& cashMovements() const { return listOf(books::keys::cashTransactions); }
    const RecordList& quotes() const { return listOf(books::keys::quotes); }
    const RecordList& sellerReturns() const { return listOf(books::keys::sellerReturns); }
    // The debt book's accounts, for its dashboard tile.
    const RecordList& bookAccounts() const { return listOf(books::keys::bookAccounts); }
    const RecordList& listOf(books::StorageKey key) const;
    // The list itself, for code whose rows a BooksChange over it then commits (the sale editor).
    RecordList& working(books::StorageKey key);

    // ---- The shop information ----------------------------------------------------------------------
    // Edited in place by the branding sheet, then saved.
    TextMap shopInfo;
    // Writes the shop information (its logo pushed as the synced image first).
    books::WriteResult saveShopInfo();
    // The map's logo path when the file really lies inside the documents folder, else "".
    QString trustedLogoPath(const QString& path) const;

    // ---- Load -------------------------------------------------------------------------------------
    // True until the first load succeeded; never set again.
    bool loading() const { return loading_; }
    // The first load failed (its error in loadError); a retry runs it again.
    bool loadFailed() const { return loadFailed_; }
    QString loadError() const { return loadError_; }
    // Reads every list not read yet or written elsewhere since (on workers) and the shop information,
    // brings the lots in step with the products, then redraws; a failed read changes nothing.
    QCoro::Task<bool> loadAll();
    // Starts the first load unless it ran or runs: the dashboard's figures first (they read only
    // what they show), then every list.
    void start();
    // A new try after a failed first load.
    void retryLoad();

    // A screen changed something shown (not stored): roots redraw at once.
    void touch();

    // ---- Screens that walk whole lists ---------------------------------------------------------------
    // The sales, the customers, the purchases and the stock lots are parsed row by row when reached
    // (a busy shop's keep their text only). A module's screen may walk the customers, the purchases
    // and the lots (names to suggest, debts, the boxes' money, expiries), and some screens every
    // sale too (`everySale`): such a
    // screen waits for walkable(), after prepareWalk() parsed them on workers (walkReady tells it).
    // A few rows left to parse do not count.
    bool walkable(bool everySale) const;
    void prepareWalk(bool everySale);

    // ---- Changes made elsewhere ----------------------------------------------------------------------
    bool reloadPending() const { return reloadPending_; }
    // Who is on top: each shown root registers a check; the module is on top when one of them says so.
    int addOnTopCheck(std::function<bool()> check);
    void removeOnTopCheck(int id);
    bool onTop() const;
    // Runs a pending reload when allowed: never while the first load has not finished; unless
    // forced, only when the module is on top.
    void applyPendingReload(bool force = false);

    // Raised at every load, change and write, for the caches keyed by a data version.
    quint64 version() const { return version_; }
    // The money in all payment boxes, over the sales not in the trash.
    double cashBalance() const;
    // What the cash boxes' balances are computed from (sales, parties' payments, expenses,
    // purchases, cash movements and the cash desk's refunds), with `banks` as the bank boxes.
    payments::BoxSources boxSources(const std::vector<payments::BankAccount>* banks) const;

    // ---- The desktop dashboard's figures ----------------------------------------------------------
    // Worked out on workers from the stored lists (dashboard_figures.h), not from the kept ones: the
    // dashboard shows them before the lists are parsed. A write of one of their lists, whoever made
    // it, is followed from the rows it took out and put in (the books' row log), on a worker; the
    // whole lists are walked again only after a list was written whole, on a new day, or when a
    // write cannot be followed. Nothing until the first computation ended (or when it failed: the
    // dashboard then waits for the lists).
    const std::optional<DashboardFigures>& figures() const { return figures_; }
    // Works them out again over the whole lists (at once, or after the computation under way);
    // `figuresChanged` follows.
    void refreshFigures();
    // Whether a computation runs or waits to run.
    bool figuresPending() const { return figuresRunning_ || figuresAgain_; }
    // How many times the figures were worked out over the whole lists (the other updates followed
    // the writes).
    int figuresWalks() const { return figuresWalks_; }

    // The last box balances and debt entries worked out over these lists, asked with version():
    // they belong to this state, so another book's screens keep their own.
    payments::BoxBalanceCache boxBalanceCache;
    debt::DebtEntryCache debtEntryCache;

signals:
    // The lists changed (a load, a write, a screen's change): roots redraw.
    void changed();
    // The first load finished or failed.
    void loadStateChanged();
    // A write of the state's own (the shop information) failed; nothing of it was stored.
    void saveFailed();
    // New dashboard figures (figures()).
    void figuresChanged();
    // The lists were parsed on workers for a screen that walks them (see prepareWalk).
    void walkReady();

private:
    void onBooksChanged(const QStringList& keys);
    QCoro::Task<> walkLists(bool everySale);
    bool preparingLists_ = false;  // the customers and the purchases
    bool preparingSales_ = false;  // and the sales
    void bump();
    void runReload();
    QCoro::Task<> computeFigures();
    QDateTime nowLocal() const;

    books::Books& books_;
    stock::StockBatchStore& lots_;
    Options options_;
    mutable std::optional<std::pair<quint64, double>> cash_;
    bool loading_ = true;
    bool loadFailed_ = false;
    bool loadRunning_ = false;
    QString loadError_;
    bool reloadPending_ = false;
    quint64 version_ = 1;
    int nextCheck_ = 1;
    std::map<int, std::function<bool()>> onTopChecks_;
    std::optional<DashboardFigures> figures_;
    bool figuresRunning_ = false;
    bool figuresAgain_ = false;
    // What the figures were worked out from, and the place in the books' row log it has followed
    // up to; only the computation under way touches it.
    std::shared_ptr<DashboardTally> tally_;
    books::Books::RowPlace tallyPlace_ = 0;
    bool figuresWhole_ = false;  // the next computation walks the whole lists
    int figuresWalks_ = 0;
    bool infoRead_ = false;
};

}  // namespace kavlo::shop
