#include "shop/core/dashboard_figures.h"

#include "books/books.h"
#include "books/day_sales.h"
#include "books/low_stock.h"
#include "books/projected_read.h"
#include "books/records.h"
#include "books/storage_keys.h"
#include "payments/core/payment_boxes.h"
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

std::vector<std::size_t> recentSaleIndexes(const std::vector<Json>& sales, std::size_t count) {
    // The newest `count` by written time, kept sorted while walking once (ties: list order).
    std::vector<std::pair<QString, std::size_t>> best;
    std::vector<std::size_t> undated;
    for (std::size_t i = 0; i < sales.size(); ++i) {
        if (books::SaleRecord(sales[i]).isTrashed()) continue;
        const QString key = sortableTime(json::text(sales[i], "date"));
        if (key.isEmpty()) {
            if (undated.size() < count) undated.push_back(i);
            continue;
        }
        if (best.size() == count && key <= best.back().first) continue;
        const auto at = std::upper_bound(best.begin(), best.end(), key,
                                         [](const QString& k, const std::pair<QString, std::size_t>& e) { return k > e.first; });
        best.insert(at, {key, i});
        if (best.size() > count) best.pop_back();
    }
    std::vector<std::size_t> out;
    for (const auto& entry : best) out.push_back(entry.second);
    // Sales without a readable date come after the dated ones, in list order.
    for (std::size_t i : undated) {
        if (out.size() >= count) break;
        out.push_back(i);
    }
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

DashboardFigures dashboardFigures(const DashboardLists& lists, const QDateTime& now) {
    DashboardFigures out;
    out.day = now.date();
    const std::vector<Json>& sales = orEmpty(lists.sales);
    // Three walks of every sale, each on a thread of its own (they only read): the newest sales,
    // the boxes' money (below) and today's total here.
    auto recent = std::async(std::launch::async, [&sales] { return recentSaleIndexes(sales, DashboardFigures::kRecent); });
    const payments::BoxSources sources = boxSourcesOf(lists);
    auto boxes = std::async(std::launch::async, [&sources] {
        return payments::PaymentBoxes::total(payments::PaymentBoxes::balances(sources));
    });
    for (const Json& record : sales) {
        const books::SaleRecord sale(record);
        if (sale.isTrashed()) continue;
        if (saleDay(sale.date()) != out.day) continue;
        const double total = sale.total();
        if (std::isfinite(total)) out.todaySales += total;
    }
    for (const std::size_t i : recent.get()) out.recentSales.push_back(sales[i]);

    for (const Json& product : orEmpty(lists.products)) {
        if (!books::isLowStock(books::ProductRecord(product))) continue;
        ++out.lowStockCount;
        if (out.lowStock.size() < DashboardFigures::kLowShown) out.lowStock.push_back(product);
    }

    out.cashBalance = boxes.get();
    return out;
}

QCoro::Task<DashboardFigures> dashboardFiguresFromStore(const books::Books& books, QDateTime now) {
    QElapsedTimer took;
    took.start();
    // Every list is asked for at once; the big two only in the members the figures read.
    auto sales = books::readProjectedAsync(books, keys::sales, dashboardSaleMembers());
    auto products = books::readProjectedAsync(books, keys::inventory, dashboardProductMembers());
    auto customers = books.readAsync(keys::customers);
    auto suppliers = books.readAsync(keys::suppliers);
    auto expenses = books.readAsync(keys::expenses);
    auto purchases = books.readAsync(keys::purchases);
    auto cash = books.readAsync(keys::cashTransactions);
    auto returns = books.readAsync(keys::sellerReturns);
    struct Read {
        std::vector<Json> sales, products, customers, suppliers, expenses, purchases, cash, returns;
    };
    auto read = std::make_shared<Read>();
    // Each read is awaited even when one failed (none is left running unawaited), then the first
    // failure is thrown.
    std::exception_ptr failed;
    const auto take = [&failed](std::exception_ptr e) {
        if (!failed) failed = e;
    };
    try {
        read->sales = co_await sales;
    } catch (...) {
        take(std::current_exception());
    }
    try {
        read->products = co_await products;
    } catch (...) {
        take(std::current_exception());
    }
    const std::pair<QCoro::Task<RecordList>*, std::vector<Json>*> whole[] = {
        {&customers, &read->customers}, {&suppliers, &read->suppliers}, {&expenses, &read->expenses},
        {&purchases, &read->purchases}, {&cash, &read->cash},           {&returns, &read->returns},
    };
    for (const auto& [task, into] : whole) {
        try {
            *into = (co_await *task).rows.take();
        } catch (...) {
            take(std::current_exception());
        }
    }
    if (failed) std::rethrow_exception(failed);
    qCDebug(kavloStore).noquote() << "the dashboard's lists read in" << took.elapsed() << "ms";
    // The reads are moved to the worker, never left in this frame: the last of them let go here
    // would free 100,000 sales' members on the window (100-400 ms held as the figures came in).
    co_return co_await offthread::run([read = std::move(read), now]() mutable {
        DashboardLists from;
        from.sales = &read->sales;
        from.products = &read->products;
        from.customers = &read->customers;
        from.suppliers = &read->suppliers;
        from.expenses = &read->expenses;
        from.purchases = &read->purchases;
        from.cashMovements = &read->cash;
        from.sellerReturns = &read->returns;
        DashboardFigures figures = dashboardFigures(from, now);
        // The lists are let go, and their memory handed back, on another worker once the figures
        // are out: 100,000 records take a while to free, and the dashboard need not wait for it.
        offthread::workPool()->start([read = std::move(read)]() mutable {
            read.reset();
            memory::giveBackFreed();
        });
        return figures;
    });
}

}  // namespace kavlo::shop
