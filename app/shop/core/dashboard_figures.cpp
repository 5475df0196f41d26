#include "shop/core/dashboard_figures.h"

#include "books/books.h"
#include "books/day_sales.h"
#include "books/low_stock.h"
#include "books/projected_read.h"
#include "books/records.h"
#include "books/storage_keys.h"
#include "models/audit.h"
#include "payments/core/party_payments.h"
#include "payments/core/payment_boxes.h"
#include "payments/core/seller_returns.h"
#include "utils/freed_memory.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/time_text.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <memory>
#include <utility>

namespace kavlo::shop {

namespace keys = kavlo::books::keys;

namespace {

const std::vector<Json>& orEmpty(const std::vector<Json>* list) {
    static const std::vector<Json> none;
    return list ? *list : none;
}

bool digitsAt(const QString& text, qsizetype from, qsizetype count) {
    for (qsizetype i = from; i < from + count; ++i) {
        if (i >= text.size() || !text[i].isDigit()) return false;
    }
    return true;
}

// True when the text ends with a zone: "Z" or "+hh:mm" / "-hhmm" after a time.
bool hasZone(const QString& t) {
    if (t.size() <= 10) return false;
    if (t.endsWith(u'Z') || t.endsWith(u'z')) return true;
    for (const qsizetype width : {6, 5}) {
        const qsizetype at = t.size() - width;
        if (at <= 10 || (t[at] != u'+' && t[at] != u'-')) continue;
        if (width == 6 ? (digitsAt(t, at + 1, 2) && t[at + 3] == u':' && digitsAt(t, at + 4, 2)) : digitsAt(t, at + 1, 4)) return true;
    }
    return false;
}

// The date of a zone-less "yyyy-MM-dd[(T| )HH:mm...]" read as written, without asking the system's
// time zone (a dashboard reads every sale of the year: one zone lookup each cost seconds).
std::optional<QDate> plainDate(const QString& t) {
    if (t.size() < 10 || !digitsAt(t, 0, 4) || t[4] != u'-' || !digitsAt(t, 5, 2) || t[7] != u'-' || !digitsAt(t, 8, 2))
        return std::nullopt;
    if (t.size() > 10) {
        // "HH:mm", then ":ss", then "." and a fraction, as the stored texts have them.
        const bool clock = t.size() >= 16 && (t[10] == u'T' || t[10] == u' ') && digitsAt(t, 11, 2) && t[13] == u':' &&
                           digitsAt(t, 14, 2) && t.mid(11, 2).toInt() < 24 && t.mid(14, 2).toInt() < 60;
        if (!clock) return std::nullopt;
        qsizetype at = 16;
        if (at < t.size()) {
            if (t[at] != u':' || !digitsAt(t, at + 1, 2) || t.mid(at + 1, 2).toInt() > 59) return std::nullopt;
            at += 3;
        }
        if (at < t.size()) {
            if (t[at] != u'.' || at + 1 >= t.size() || !digitsAt(t, at + 1, t.size() - at - 1)) return std::nullopt;
        }
    }
    const QDate date(t.mid(0, 4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt());
    if (!date.isValid()) return std::nullopt;
    return date;
}

// What the boxes' balances read of the lists (no bank accounts: the dashboard shows their sum).
payments::BoxSources boxSourcesOf(const DashboardLists& lists) {
    static const std::vector<payments::BankAccount> noBanks;
    payments::BoxSources sources;
    sources.sales = lists.sales;
    sources.salesHoldTrashed = true;
    sources.banks = &noBanks;
    sources.customers = lists.customers;
    sources.expenses = lists.expenses;
    sources.purchases = lists.purchases;
    sources.suppliers = lists.suppliers;
    sources.cashMovements = lists.cashMovements;
    sources.sellerReturns = lists.sellerReturns;
    return sources;
}


// Today's sales count a sale of `day` outside the trash with a finite total: its total.
std::optional<double> todayAmountOf(const Json& record, const QDate& day) {
    const books::SaleRecord sale(record);
    if (sale.isTrashed()) return std::nullopt;
    if (saleDay(sale.date()) != day) return std::nullopt;
    const double total = sale.total();
    if (!std::isfinite(total)) return std::nullopt;
    return total;
}

// A sale's time among the newest (sortableTime of its date, empty when undated); nothing for a
// sale in the trash, which is never among them.
std::optional<QString> newestTimeOf(const Json& sale) {
    if (books::SaleRecord(sale).isTrashed()) return std::nullopt;
    return sortableTime(json::text(sale, "date"));
}

// What one row of a list moves into the boxes in all (out of them below 0), by the boxes' rules;
// a sale in the trash moves nothing, as the boxes leave it out.
double movedBy(DashboardList list, const Json& row) {
    double sum = 0;
    const auto in = [&sum](const QString&, double amount) { sum += amount; };
    switch (list) {
    case DashboardList::sales:
        if (!Audit::isTrashed(row)) payments::PaymentBoxes::saleMoves(row, in);
        break;
    case DashboardList::cashMovements:
        payments::PaymentBoxes::movementMoves(row, in);
        break;
    case DashboardList::expenses:
        payments::PaymentBoxes::expenseMoves(row, in);
        break;
    case DashboardList::purchases:
        payments::PaymentBoxes::purchaseMoves(row, in);
        break;
    case DashboardList::customers:
        payments::PartyPayments::forEachBoxPayment(row, in);
        break;
    case DashboardList::suppliers:
        payments::PartyPayments::forEachBoxPayment(row, [&sum](const QString&, double amount) { sum -= amount; });
        break;
    case DashboardList::products:
    case DashboardList::sellerReturns:
        break;
    }
    return sum;
}

// Rows kept by their place in a list, in list order.
template <typename Row>
void placeIn(std::vector<Row>& rows, Row row) {
    const auto at = std::lower_bound(rows.begin(), rows.end(), row.place, [](const Row& r, std::size_t p) { return r.place < p; });
    rows.insert(at, std::move(row));
}

// After a write: the rows it took out are dropped, the others take their new places (the write kept
// their order).
template <typename Row>
void followPlaces(std::vector<Row>& rows, const books::Books::RowsChange& change) {
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&change](Row& row) {
                                  const std::int64_t to = change.placeOf(row.place);
                                  if (to < 0) return true;
                                  row.place = static_cast<std::size_t>(to);
                                  return false;
                              }),
               rows.end());
}

// The texts of a write's rows, parsed as the whole pass reads the list: the sales and the products
// in the members the figures read, the other lists whole.
std::vector<Json> rowsOf(DashboardList list, const std::vector<books::Books::RowsChange::Row>& rows) {
    std::vector<std::string_view> texts;
    texts.reserve(rows.size());
    for (const books::Books::RowsChange::Row& row : rows) texts.push_back(row.text);
    if (list == DashboardList::sales) return books::projectRows(texts, dashboardSaleMembers());
    if (list == DashboardList::products) return books::projectRows(texts, dashboardProductMembers());
    return books::wholeRows(texts);
}

}  // namespace

std::optional<QDate> writtenDate(const QString& text) {
    const QString trimmed = text.trimmed();
    // A zone-less text that parses is the local time as written: its date is the written one.
    if (!hasZone(trimmed)) return plainDate(trimmed);
    const auto instant = timetext::parseIso(trimmed);
    if (!instant) return std::nullopt;
    // With a zone the value is a UTC one (an offset moves it to UTC).
    return instant->toUtc().date();
}

std::optional<QDate> saleDay(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!hasZone(trimmed)) {
        if (const std::optional<QDate> written = plainDate(trimmed)) return written;
    }
    return books::localDayOf(trimmed);
}

QString sortableTime(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!hasZone(trimmed)) {
        if (!writtenDate(trimmed)) return {};
        QString t = trimmed;
        if (t.size() > 10) t[10] = u'T';
        return t;
    }
    const auto instant = timetext::parseIso(trimmed);
    return instant ? timetext::localIso(*instant) : QString();
}

// ---- The newest sales -----------------------------------------------------------------------------

namespace {
// Whether a sale at `place` with `time` comes before `entry` in the dashboard's order of its kind.
bool comesBefore(const QString& time, std::size_t place, const DashboardTally::NewestSales::Entry& entry) {
    if (time.isEmpty()) return place < entry.place;
    return time > entry.time || (time == entry.time && place < entry.place);
}
}  // namespace

void DashboardTally::NewestSales::offer(QString time, std::size_t place, Json row) {
    const bool isDated = !time.isEmpty();
    std::vector<Entry>& kept = isDated ? dated : undated;
    std::size_t& beyond = isDated ? datedBeyond : undatedBeyond;
    // Kept when it comes before the last kept, or when every sale of its kind is kept and there is
    // room; otherwise only counted (its order among the others is not known).
    const bool room = kept.size() < capacity && beyond == 0;
    if (!room && (kept.empty() || !comesBefore(time, place, kept.back()))) {
        ++beyond;
        return;
    }
    const auto at = std::find_if(kept.begin(), kept.end(), [&](const Entry& e) { return comesBefore(time, place, e); });
    kept.insert(at, Entry{std::move(time), place, std::move(row)});
    if (kept.size() > capacity) {
        kept.pop_back();
        ++beyond;
    }
}

bool DashboardTally::NewestSales::forget(std::size_t place, const std::optional<QString>& time) {
    if (!time) return true;  // in the trash: neither kept nor counted
    std::vector<Entry>& kept = time->isEmpty() ? undated : dated;
    std::size_t& beyond = time->isEmpty() ? undatedBeyond : datedBeyond;
    const auto it = std::find_if(kept.begin(), kept.end(), [place](const Entry& e) { return e.place == place; });
    if (it != kept.end()) {
        kept.erase(it);
        return true;
    }
    if (beyond == 0) return false;
    --beyond;
    return true;
}

std::optional<std::vector<const DashboardTally::NewestSales::Entry*>> DashboardTally::NewestSales::first(std::size_t count) const {
    std::vector<const Entry*> out;
    const std::size_t datedShown = std::min(count, dated.size() + datedBeyond);
    if (dated.size() < datedShown) return std::nullopt;
    for (std::size_t i = 0; i < datedShown; ++i) out.push_back(&dated[i]);
    if (out.size() < count) {
        // Every dated sale is shown: the undated ones follow, in list order.
        const std::size_t undatedShown = std::min(count - out.size(), undated.size() + undatedBeyond);
        if (undated.size() < undatedShown) return std::nullopt;
        for (std::size_t i = 0; i < undatedShown; ++i) out.push_back(&undated[i]);
    }
    return out;
}

std::vector<std::size_t> recentSaleIndexes(const std::vector<Json>& sales, std::size_t count) {
    DashboardTally::NewestSales newest;
    newest.capacity = count;
    for (std::size_t i = 0; i < sales.size(); ++i)
        if (std::optional<QString> time = newestTimeOf(sales[i])) newest.offer(std::move(*time), i);
    std::vector<std::size_t> out;
    // Every sale is offered: the kept ones tell the first `count`.
    for (const DashboardTally::NewestSales::Entry* entry : newest.first(count).value_or(std::vector<const DashboardTally::NewestSales::Entry*>{}))
        out.push_back(entry->place);
    return out;
}

const std::vector<std::string>& dashboardSaleMembers() {
    // Today's total and the recent rows (status, date, total, the names shown), the boxes' money
    // (how it was paid, its payment entries) and the cash desk's refunds (the sale's id and customer).
    static const std::vector<std::string> members{
        "id",           "status",        "date",          "total",      "customerName", "customerId",
        "invoiceName",  "paymentMethod", "paymentStatus", "paidAmount", "payments",
    };
    return members;
}

const std::vector<std::string>& dashboardProductMembers() {
    static const std::vector<std::string> members{"name", "status", "quantity", "sold", "lowStockThreshold"};
    return members;
}

// ---- The tally ----------------------------------------------------------------------------------------

books::StorageKey dashboardKey(DashboardList list) {
    switch (list) {
    case DashboardList::products: return keys::inventory;
    case DashboardList::sales: return keys::sales;
    case DashboardList::customers: return keys::customers;
    case DashboardList::suppliers: return keys::suppliers;
    case DashboardList::expenses: return keys::expenses;
    case DashboardList::purchases: return keys::purchases;
    case DashboardList::cashMovements: return keys::cashTransactions;
    case DashboardList::sellerReturns: return keys::sellerReturns;
    }
    return keys::sales;
}

DashboardTally DashboardTally::over(const DashboardLists& lists, const QDateTime& now) {
    DashboardTally t;
    t.day_ = now.date();
    const std::vector<Json>& sales = orEmpty(lists.sales);
    // Three walks of every sale, each on a thread of its own (they only read): the newest sales,
    // the boxes' money (below) and today's total here.
    auto newest = std::async(std::launch::async, [&sales] {
        NewestSales kept;
        for (std::size_t i = 0; i < sales.size(); ++i)
            if (std::optional<QString> time = newestTimeOf(sales[i])) kept.offer(std::move(*time), i);
        for (NewestSales::Entry& e : kept.dated) e.row = sales[e.place];
        for (NewestSales::Entry& e : kept.undated) e.row = sales[e.place];
        return kept;
    });
    const payments::BoxSources sources = boxSourcesOf(lists);
    auto boxes = std::async(std::launch::async, [&sources] {
        return payments::PaymentBoxes::total(payments::PaymentBoxes::balances(sources));
    });
    for (std::size_t i = 0; i < sales.size(); ++i)
        if (const std::optional<double> amount = todayAmountOf(sales[i], t.day_)) t.today_.push_back({i, *amount});

    const std::vector<Json>& products = orEmpty(lists.products);
    for (std::size_t i = 0; i < products.size(); ++i)
        if (books::isLowStock(books::ProductRecord(products[i]))) t.low_.push_back({i, products[i]});

    // What the cash desk's refunds read: the returns, the sales they name, the customers' credits.
    t.returns_ = orEmpty(lists.sellerReturns);
    for (const Json& r : t.returns_)
        if (const QString id = json::text(r, "invoiceId"); !id.isEmpty()) t.returnSales_[id];
    if (!t.returnSales_.empty()) {
        for (std::size_t i = 0; i < sales.size(); ++i)
            if (const auto it = t.returnSales_.find(json::idOf(sales[i])); it != t.returnSales_.end()) it->second.push_back({i, sales[i]});
    }
    const std::vector<Json>& customers = orEmpty(lists.customers);
    for (std::size_t i = 0; i < customers.size(); ++i)
        if (payments::SellerReturns::holdsReturnCredit(customers[i])) t.credits_.push_back({i, customers[i]});
    t.refunds_ = t.refundsOut();

    t.sizes = {products.size(), sales.size(), customers.size(), orEmpty(lists.suppliers).size(),
               orEmpty(lists.expenses).size(), orEmpty(lists.purchases).size(), orEmpty(lists.cashMovements).size(),
               t.returns_.size()};
    t.newest_ = newest.get();
    t.cash_ = boxes.get();
    t.refresh();
    return t;
}

double DashboardTally::refundsOut() const {
    if (returns_.empty()) return 0;
    // The refunds read the sales outside the trash (the first of an id is the one a return names)
    // and the customers' credits: those kept, in list order, give what every sale and customer give.
    std::vector<const Placed*> active;
    for (const auto& [id, placed] : returnSales_)
        for (const Placed& p : placed)
            if (!Audit::isTrashed(p.row)) active.push_back(&p);
    std::sort(active.begin(), active.end(), [](const Placed* a, const Placed* b) { return a->place < b->place; });
    std::vector<Json> sales;
    sales.reserve(active.size());
    for (const Placed* p : active) sales.push_back(p->row);
    std::vector<Json> customers;
    customers.reserve(credits_.size());
    for (const Placed& p : credits_) customers.push_back(p.row);
    double out = 0;
    for (const double refund : payments::SellerReturns::refunds(returns_, sales, customers))
        if (refund > 0) out += refund;
    return out;
}

bool DashboardTally::refresh() {
    const std::optional<std::vector<const NewestSales::Entry*>> newest = newest_.first(DashboardFigures::kRecent);
    if (!newest) return false;
    DashboardFigures out;
    out.day = day_;
    // In list order, as the whole pass adds them.
    for (const Amount& sale : today_) out.todaySales += sale.amount;
    out.cashBalance = cash_;
    out.lowStockCount = static_cast<int>(low_.size());
    for (std::size_t i = 0; i < low_.size() && i < DashboardFigures::kLowShown; ++i) out.lowStock.push_back(low_[i].row);
    for (const NewestSales::Entry* entry : *newest) out.recentSales.push_back(entry->row);
    figures_ = std::move(out);
    return true;
}

bool DashboardTally::follow(const std::vector<Write>& writes, const QDateTime& now) {
    // A new day counts today's sales again, over every sale.
    if (now.date() != day_) return false;
    bool refundsMoved = false;
    for (const Write& write : writes) {
        const auto i = static_cast<std::size_t>(write.list);
        const books::Books::RowsChange& change = *write.change;
        if (change.toVersion <= versions[i]) continue;  // the list was read with it
        if (change.fromVersion != versions[i] || change.fromRows != sizes[i] || !change.keepsOrder()) return false;
        if (!followRows(write.list, change, refundsMoved)) return false;
        versions[i] = change.toVersion;
        sizes[i] = change.toRows;
    }
    if (refundsMoved) {
        const double refunds = refundsOut();
        cash_ += refunds_ - refunds;
        refunds_ = refunds;
    }
    return refresh();
}

bool DashboardTally::followRows(DashboardList list, const books::Books::RowsChange& change, bool& refundsMoved) {
    const std::vector<Json> gone = rowsOf(list, change.gone);
    const std::vector<Json> put = rowsOf(list, change.put);
    for (const Json& row : gone) cash_ -= movedBy(list, row);
    for (const Json& row : put) cash_ += movedBy(list, row);
    switch (list) {
    case DashboardList::sales: {
        for (std::size_t k = 0; k < gone.size(); ++k) {
            if (!newest_.forget(change.gone[k].index, newestTimeOf(gone[k]))) return false;
            if (returnSales_.contains(json::idOf(gone[k]))) refundsMoved = true;
        }
        followPlaces(today_, change);
        followPlaces(newest_.dated, change);
        followPlaces(newest_.undated, change);
        for (auto& [id, placed] : returnSales_) followPlaces(placed, change);
        for (std::size_t k = 0; k < put.size(); ++k) {
            const std::size_t place = change.put[k].index;
            if (const std::optional<double> amount = todayAmountOf(put[k], day_)) placeIn(today_, Amount{place, *amount});
            if (std::optional<QString> time = newestTimeOf(put[k])) newest_.offer(std::move(*time), place, put[k]);
            if (const auto it = returnSales_.find(json::idOf(put[k])); it != returnSales_.end()) {
                placeIn(it->second, Placed{place, put[k]});
                refundsMoved = true;
            }
        }
        return true;
    }
    case DashboardList::products:
        followPlaces(low_, change);
        for (std::size_t k = 0; k < put.size(); ++k)
            if (books::isLowStock(books::ProductRecord(put[k]))) placeIn(low_, Placed{change.put[k].index, put[k]});
        return true;
    case DashboardList::customers:
        for (const Json& row : gone) refundsMoved = refundsMoved || payments::SellerReturns::holdsReturnCredit(row);
        followPlaces(credits_, change);
        for (std::size_t k = 0; k < put.size(); ++k) {
            if (!payments::SellerReturns::holdsReturnCredit(put[k])) continue;
            placeIn(credits_, Placed{change.put[k].index, put[k]});
            refundsMoved = true;
        }
        return true;
    case DashboardList::sellerReturns: {
        // Few and read in their order: the list is rebuilt, each kept return at its new place.
        std::vector<Json> next(change.toRows);
        for (std::size_t r = 0; r < returns_.size(); ++r)
            if (const std::int64_t to = change.placeOf(r); to >= 0) next[static_cast<std::size_t>(to)] = std::move(returns_[r]);
        for (std::size_t k = 0; k < put.size(); ++k) next[change.put[k].index] = put[k];
        returns_ = std::move(next);
        refundsMoved = true;
        // A return made on a sale the tally did not keep: only a walk of the sales finds it.
        for (const Json& r : returns_)
            if (const QString id = json::text(r, "invoiceId"); !id.isEmpty() && !returnSales_.contains(id)) return false;
        return true;
    }
    case DashboardList::suppliers:
    case DashboardList::expenses:
    case DashboardList::purchases:
    case DashboardList::cashMovements:
        return true;
    }
    return true;
}

DashboardFigures dashboardFigures(const DashboardLists& lists, const QDateTime& now) {
    return DashboardTally::over(lists, now).figures();
}

// ---- From the store -------------------------------------------------------------------------------------

QCoro::Task<std::shared_ptr<DashboardTally>> dashboardTallyFromStore(const books::Books& books, QDateTime now) {
    QElapsedTimer took;
    took.start();
    // Every list is asked for at once, each with the version it is read at; the big two only in
    // the members the figures read.
    std::vector<QCoro::Task<books::StoredRows>> reads;
    for (std::size_t i = 0; i < kDashboardLists; ++i) {
        const auto list = static_cast<DashboardList>(i);
        std::vector<std::string> members;
        if (list == DashboardList::sales) members = dashboardSaleMembers();
        if (list == DashboardList::products) members = dashboardProductMembers();
        reads.push_back(books::readStoredAsync(books, dashboardKey(list), std::move(members)));
    }
    auto read = std::make_shared<std::array<books::StoredRows, kDashboardLists>>();
    // Each read is awaited even when one failed (none is left running unawaited), then the first
    // failure is thrown.
    std::exception_ptr failed;
    for (std::size_t i = 0; i < kDashboardLists; ++i) {
        try {
            (*read)[i] = co_await reads[i];
        } catch (...) {
            if (!failed) failed = std::current_exception();
        }
    }
    if (failed) std::rethrow_exception(failed);
    qCDebug(kavloStore).noquote() << "the dashboard's lists read in" << took.elapsed() << "ms";
    // The reads are moved to the worker, never left in this frame: the last of them let go here
    // would free 100,000 sales' members on the window (100-400 ms held as the figures came in).
    co_return co_await offthread::run([read = std::move(read), now]() mutable {
        const auto rows = [&read](DashboardList list) { return &(*read)[static_cast<std::size_t>(list)].rows; };
        DashboardLists from;
        from.products = rows(DashboardList::products);
        from.sales = rows(DashboardList::sales);
        from.customers = rows(DashboardList::customers);
        from.suppliers = rows(DashboardList::suppliers);
        from.expenses = rows(DashboardList::expenses);
        from.purchases = rows(DashboardList::purchases);
        from.cashMovements = rows(DashboardList::cashMovements);
        from.sellerReturns = rows(DashboardList::sellerReturns);
        auto tally = std::make_shared<DashboardTally>(DashboardTally::over(from, now));
        for (std::size_t i = 0; i < kDashboardLists; ++i) tally->versions[i] = (*read)[i].version;
        // The lists are let go, and their memory handed back, on another worker once the figures
        // are out: 100,000 records take a while to free, and the dashboard need not wait for it.
        offthread::workPool()->start([read = std::move(read)]() mutable {
            read.reset();
            memory::giveBackFreed();
        });
        return tally;
    });
}

QCoro::Task<DashboardFigures> dashboardFiguresFromStore(const books::Books& books, QDateTime now) {
    auto making = dashboardTallyFromStore(books, now);
    const std::shared_ptr<DashboardTally> tally = co_await making;
    co_return tally->figures();
}

}  // namespace kavlo::shop
