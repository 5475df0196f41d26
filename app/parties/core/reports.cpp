#include "parties/core/reports.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/storage_keys.h"
#include "models/audit.h"
#include "payments/core/seller_returns.h"
#include "utils/log.h"
#include "utils/time_text.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace kavlo::parties {

namespace keys = books::keys;

namespace {

bool digitsAt(const QString& s, qsizetype from, qsizetype count) {
    if (from + count > s.size()) return false;
    for (qsizetype i = from; i < from + count; ++i)
        if (!s[i].isDigit() || s[i].unicode() > 127) return false;
    return true;
}

bool hasZone(const QString& t) {
    if (t.endsWith(QLatin1Char('Z')) || t.endsWith(QLatin1Char('z'))) return true;
    // "+hh:mm" or "-hh:mm" after the time.
    return t.size() > 16 && (t[t.size() - 6] == QLatin1Char('+') || t[t.size() - 6] == QLatin1Char('-')) &&
           t[t.size() - 3] == QLatin1Char(':');
}

double finite(const Json& o, std::string_view key) {
    const double v = json::number(o, key);
    return std::isfinite(v) ? v : 0.0;
}

bool tracked(const Json& line) {
    const Json* t = json::field(line, "tracked");
    return !(t && t->is_boolean() && !t->get<bool>());
}

bool isTrashed(const Json& record) { return Audit::statusOf(record) == QLatin1String("trashed"); }

bool inBounds(const Json& record, const PeriodBounds& bounds) {
    if (!bounds.filters()) return true;
    const QString at = sortableDate(json::text(record, "date"));
    if (at.isEmpty() || at < bounds.start) return false;
    return bounds.end.isEmpty() || at < bounds.end;
}

}  // namespace

const std::vector<ReportPeriod>& reportPeriods() {
    static const std::vector<ReportPeriod> all{ReportPeriod::daily,  ReportPeriod::weekly, ReportPeriod::monthly,
                                               ReportPeriod::yearly, ReportPeriod::all,    ReportPeriod::custom};
    return all;
}

QString periodKey(ReportPeriod period) {
    switch (period) {
    case ReportPeriod::daily: return QStringLiteral("daily");
    case ReportPeriod::weekly: return QStringLiteral("weekly");
    case ReportPeriod::monthly: return QStringLiteral("monthly");
    case ReportPeriod::yearly: return QStringLiteral("yearly");
    case ReportPeriod::all: return QStringLiteral("all");
    case ReportPeriod::custom: return QStringLiteral("custom");
    }
    return QStringLiteral("all");
}

QString sortableDate(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() < 10 || !digitsAt(t, 0, 4) || t[4] != QLatin1Char('-') || !digitsAt(t, 5, 2) || t[7] != QLatin1Char('-') ||
        !digitsAt(t, 8, 2))
        return {};
    if (hasZone(t)) {
        const std::optional<timetext::Instant> at = timetext::parseIso(t);
        return at ? sortableDate(timetext::localIso(*at)) : QString();
    }
    if (!QDate(t.left(4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt()).isValid()) return {};
    static const QString kMidnight = QStringLiteral("00:00:00.000000");
    QString time = kMidnight;
    if (t.size() > 10) {
        if (t[10] != QLatin1Char('T') && t[10] != QLatin1Char(' ')) return {};
        const QString rest = t.mid(11);
        // HH:mm, then optional :ss and .fraction (at most 6 digits count).
        if (!digitsAt(rest, 0, 2) || rest.size() < 5 || rest[2] != QLatin1Char(':') || !digitsAt(rest, 3, 2)) return {};
        if (rest.size() > 5 && (rest[5] != QLatin1Char(':') || !digitsAt(rest, 6, 2))) return {};
        if (rest.size() > 8 && (rest[8] != QLatin1Char('.') || !digitsAt(rest, 9, rest.size() - 9))) return {};
        const QString given = rest.left(kMidnight.size());
        time = given + kMidnight.mid(given.size());
    }
    return t.left(10) + QLatin1Char('T') + time;
}

PeriodBounds periodBounds(ReportPeriod period, const QDateTime& nowLocal, const std::optional<DayRange>& custom) {
    const QDate today = nowLocal.date();
    const auto text = [](const QDateTime& dt) { return sortableDate(timetext::localIso(dt)); };
    const auto midnight = [](const QDate& d) { return QDateTime(d, QTime(0, 0)); };
    PeriodBounds b;
    switch (period) {
    case ReportPeriod::daily: b.start = text(midnight(today)); break;
    case ReportPeriod::weekly: b.start = text(midnight(today).addSecs(-518'400)); break;
    case ReportPeriod::monthly: b.start = text(midnight(QDate(today.year(), today.month(), 1))); break;
    case ReportPeriod::yearly: b.start = text(midnight(QDate(today.year(), 1, 1))); break;
    case ReportPeriod::all: break;
    case ReportPeriod::custom:
        if (custom) {
            b.start = text(midnight(custom->first));
            b.end = text(midnight(custom->last.addDays(1)));
        }
        break;
    }
    return b;
}

ReportFigures computeReport(const ReportLists& lists, const PeriodBounds& bounds) {
    ReportFigures f;
    static const std::vector<Json> none;
    const std::vector<Json>& sales = lists.sales ? *lists.sales : none;
    const std::vector<Json>& expenses = lists.expenses ? *lists.expenses : none;
    const std::vector<Json>& products = lists.products ? *lists.products : none;
    const std::vector<Json>& returns = lists.returns ? *lists.returns : none;

    QHash<QString, double> buy;
    QHash<QString, double> sell;
    for (const Json& p : products) {
        const QString name = json::text(p, "name");
        buy.insert(name, finite(p, "buyPrice"));
        sell.insert(name, finite(p, "sellPrice"));
        if (!Audit::isDeleted(p)) ++f.products;
    }

    double b = 0, u = 0, g = 0;
    for (const Json& sale : sales) {
        if (isTrashed(sale) || !inBounds(sale, bounds)) continue;
        ++f.invoices;
        const double total = finite(sale, "total");
        b += total;
        const QString status = json::text(sale, "paymentStatus", QStringLiteral("paid"));
        if (status == QLatin1String("debt")) u += total;
        else if (status != QLatin1String("paid")) u += total - finite(sale, "paidAmount");
        const Json* items = json::field(sale, "items");
        if (!items || !items->is_array()) continue;
        for (const Json& line : *items) {
            if (!line.is_object()) continue;
            const QString name = json::text(line, "name");
            const double qty = double(json::whole(line, "qty"));
            const std::optional<double> price0 = json::numberOpt(line, "price");
            const double price = price0 && std::isfinite(*price0) ? *price0 : sell.value(name, 0.0);
            const std::optional<double> cost0 = json::numberOpt(line, "cost");
            const bool isTracked = tracked(line);
            const double buyPrice = buy.value(name, 0.0);
            const double cost = cost0 && std::isfinite(*cost0) ? *cost0 : (isTracked ? buyPrice : 0.0);
            g += (price - cost) * qty;
            if (!cost0 && !isTracked) {
                ++f.freeLines;
                f.freeAmount += price * qty;
            }
            // Only a stored cost of 0 is a line the repair would change in the period: a line without
            // "cost" is already counted at the buy price above.
            if (isTracked && cost0 && *cost0 == 0 && buyPrice > 0) {
                ++f.zeroLines;
                f.zeroAmount += buyPrice * qty;
            }
        }
    }
    for (const Json& e : expenses)
        if (inBounds(e, bounds)) f.expenses += finite(e, "amount");

    // Returns of the period whose sale is active, matched through an index by sale id.
    double rt = 0, rf = 0;
    if (!returns.empty()) {
        QHash<QString, const Json*> byId;
        for (const Json& sale : sales)
            if (!isTrashed(sale)) {
                const QString id = json::textForm(sale, "id");
                if (!id.isEmpty() && !byId.contains(id)) byId.insert(id, &sale);
            }
        std::vector<Json> periodReturns;
        std::vector<Json> theirSales;
        QHash<QString, bool> taken;
        for (const Json& r : returns) {
            if (!inBounds(r, bounds)) continue;
            const QString invoice = json::textForm(r, "invoiceId");
            const Json* sale = invoice.isEmpty() ? nullptr : byId.value(invoice, nullptr);
            if (!sale) continue;
            periodReturns.push_back(r);
            if (!taken.contains(invoice)) {
                taken.insert(invoice, true);
                theirSales.push_back(*sale);
            }
        }
        const std::vector<double> refunds = payments::SellerReturns::refunds(periodReturns, theirSales, {});
        for (std::size_t i = 0; i < periodReturns.size(); ++i) {
            const Json& r = periodReturns[i];
            rt += finite(r, "total");
            rf += i < refunds.size() ? refunds[i] : 0.0;
            // The profit the return takes back: its lines at the cost of the sold line of that name.
            const Json* sale = byId.value(json::textForm(r, "invoiceId"));
            const Json* items = json::field(r, "items");
            if (!items || !items->is_array()) continue;
            for (const Json& line : *items) {
                if (!line.is_object()) continue;
                const QString name = json::text(line, "name");
                double cost = buy.value(name, 0.0);
                if (const Json* sold = sale ? json::field(*sale, "items") : nullptr; sold && sold->is_array())
                    for (const Json& s : *sold)
                        if (s.is_object() && json::text(s, "name") == name) {
                            const std::optional<double> c = json::numberOpt(s, "cost");
                            cost = c && std::isfinite(*c) ? *c : (tracked(s) ? buy.value(name, 0.0) : 0.0);
                            break;
                        }
                g -= (finite(line, "price") - cost) * finite(line, "qty");
            }
        }
    }
    const double d = std::max(u - (rt - rf), 0.0);
    f.totalSales = b - rt;
    f.totalPaid = b - rt - d;
    f.debts = d;
    f.returns = rt;
    f.profits = g;
    f.netProfit = g - f.expenses;
    return f;
}

ReportMask reportMask(UserRole role) {
    switch (role) {
    case UserRole::owner: return {true, true, true};
    case UserRole::supervisor: return {false, true, false};
    case UserRole::employee: return {};
    }
    return {};
}

const ReportFigures& ReportView::figures(const ReportLists& lists, quint64 version, const PeriodBounds& bounds) {
    if (!valid_ || version_ != version || bounds_.start != bounds.start || bounds_.end != bounds.end) {
        figures_ = computeReport(lists, bounds);
        valid_ = true;
        version_ = version;
        bounds_ = bounds;
        ++computations_;
    }
    return figures_;
}

// ---- Zero-cost repair --------------------------------------------------------------------------------

std::unordered_map<QString, double> buyPrices(const std::vector<Json>& products) {
    std::unordered_map<QString, double> prices;
    for (const Json& p : products) prices[json::text(p, "name")] = finite(p, "buyPrice");
    return prices;
}

namespace {

bool isZeroCost(const Json& line, const std::unordered_map<QString, double>& prices, double* buy = nullptr) {
    if (!line.is_object() || !tracked(line)) return false;
    const std::optional<double> cost = json::numberOpt(line, "cost");
    if (cost.value_or(0.0) != 0) return false;
    const auto price = prices.find(json::text(line, "name"));
    if (price == prices.end() || !(price->second > 0)) return false;
    if (buy) *buy = price->second;
    return true;
}

}  // namespace

std::size_t zeroCostCount(const std::vector<Json>& sales, const std::vector<Json>& products) {
    const auto prices = buyPrices(products);
    std::size_t n = 0;
    for (const Json& sale : sales)
        if (const Json* items = json::field(sale, "items"); items && items->is_array())
            for (const Json& line : *items)
                if (isZeroCost(line, prices)) ++n;
    return n;
}

Result<std::size_t, RepairError> fixZeroCost(books::Books& books, const std::vector<Json>& products) {
    const auto prices = buyPrices(products);
    books::BooksChange change(books);
    RecordList& sales = change.list(keys::sales);
    std::size_t n = 0;
    for (std::size_t i = 0; i < sales.rows.size(); ++i) {
        const Json* items = json::field(sales.rows.view()[i], "items");
        if (!items || !items->is_array()) continue;
        if (std::none_of(items->begin(), items->end(), [&](const Json& l) { return isZeroCost(l, prices); })) continue;
        Json& sale = sales.rows[i];
        for (Json& line : sale["items"]) {
            double buy = 0;
            if (!isZeroCost(line, prices, &buy)) continue;
            const auto cost = line.find("cost");
            line["costWas"] = cost == line.end() ? Json(nullptr) : *cost;
            line["cost"] = buy;
            ++n;
        }
    }
    if (n == 0) {
        change.drop();
        return std::size_t(0);
    }
    try {
        change.commit();
    } catch (const std::exception& e) {
        qCWarning(kavloStore) << "zero-cost repair not saved:" << e.what();
        return fail(RepairError::failed);
    }
    return n;
}

Result<std::size_t, RepairError> undoZeroCost(books::Books& books) {
    books::BooksChange change(books);
    RecordList& sales = change.list(keys::sales);
    std::size_t n = 0;
    const auto repaired = [](const Json& l) { return l.is_object() && l.contains("costWas"); };
    for (std::size_t i = 0; i < sales.rows.size(); ++i) {
        const Json* items = json::field(sales.rows.view()[i], "items");
        if (!items || !items->is_array() || std::none_of(items->begin(), items->end(), repaired)) continue;
        for (Json& line : sales.rows[i]["items"]) {
            if (!repaired(line)) continue;
            const Json was = line["costWas"];
            if (was.is_null()) line.erase("cost");
            else line["cost"] = was;
            line.erase("costWas");
            ++n;
        }
    }
    if (n == 0) {
        change.drop();
        return std::size_t(0);
    }
    try {
        change.commit();
    } catch (const std::exception& e) {
        qCWarning(kavloStore) << "zero-cost undo not saved:" << e.what();
        return fail(RepairError::failed);
    }
    return n;
}

}  // namespace kavlo::parties
