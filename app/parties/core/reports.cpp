/*
 * Computes the sales report for a period and repairs sale lines whose cost was zero. A period
 * becomes a pair of text keys, and each record's date is brought to the same form, so choosing
 * records is a plain text comparison. computeReport walks the lists once the bounds are made, and
 * ReportView keeps its last result until the version or the bounds change. The repair and its undo
 * are the only writers: each changes the sales in one commit, and the repair leaves a "costWas"
 * mark on a line for the undo to find.
 */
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

double finite(const Json& o, std::string_view key) {
    const double v = json::number(o, key);
    return std::isfinite(v) ? v : 0.0;
}

// Only a stored false switches tracking off. A line with no flag, or with one that is not a
// boolean, counts as tracked.
bool tracked(const Json& line) {
    const Json* t = json::field(line, "tracked");
    return !(t && t->is_boolean() && !t->get<bool>());
}

// The view points into the record's own string, so it must not outlive the record or a change of
// that field.
std::string_view textView(const Json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

bool isTrashed(const Json& record) { return textView(record, "status") == "trashed"; }

// The bounds as keys, made once per walk.
struct Keys {
    explicit Keys(const PeriodBounds& b) : filters(b.filters()), start(b.start.toStdString()), end(b.end.toStdString()) {}
    bool filters;
    std::string start;
    std::string end;
};

// The start belongs to the period and the end does not, so adjoining periods never count a record
// twice. An empty end leaves the period open. A record without a readable date passes only when
// nothing is filtered.
bool inBounds(const Json& record, const Keys& bounds) {
    if (!bounds.filters) return true;
    const auto d = record.find("date");
    if (d == record.end() || !d->is_string()) return false;
    const std::string at = sortableDateKey(d->get_ref<const std::string&>());
    if (at.empty() || at < bounds.start) return false;
    return bounds.end.empty() || at < bounds.end;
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

// Brings a date text to one fixed-width local form, so that text order is time order: "2024-03-05
// 14:30" becomes "2024-03-05T14:30:00.000000". A text that does not fit gives an empty key, which
// callers treat as no date.
std::string sortableDateKey(std::string_view raw) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!raw.empty() && blank(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && blank(raw.back())) raw.remove_suffix(1);
    const std::string_view t = raw;
    // The length is checked first, so a short text fails here instead of being read past its end.
    const auto digits = [&t](std::size_t from, std::size_t count) {
        if (from + count > t.size()) return false;
        for (std::size_t i = from; i < from + count; ++i)
            if (t[i] < '0' || t[i] > '9') return false;
        return true;
    };
    if (t.size() < 10 || !digits(0, 4) || t[4] != '-' || !digits(5, 2) || t[7] != '-' || !digits(8, 2)) return {};
    // Besides a closing Z, an offset such as +02:00 counts as a zone: a sign six places from the
    // end and a colon three from the end. In "2024-03-05T14:30+02:00" these are at 16 and 19.
    const bool zoned = t.back() == 'Z' || t.back() == 'z' ||
                       (t.size() > 16 && (t[t.size() - 6] == '+' || t[t.size() - 6] == '-') && t[t.size() - 3] == ':');
    if (zoned) {
        const std::optional<timetext::Instant> at = timetext::parseIso(QString::fromUtf8(t.data(), qsizetype(t.size())));
        // A zoned moment is turned into local time and passed through again to get the fixed
        // width. This relies on localIso writing no zone, or the call would repeat itself.
        return at ? sortableDateKey(timetext::localIso(*at).toStdString()) : std::string();
    }
    const auto number = [&t](std::size_t from, std::size_t count) {
        int n = 0;
        for (std::size_t i = from; i < from + count; ++i) n = n * 10 + (t[i] - '0');
        return n;
    };
    // The digits may be well formed and still name no day: 2023-02-30 is turned away here.
    if (!QDate::isValid(number(0, 4), number(5, 2), number(8, 2))) return {};
    static constexpr std::string_view kMidnight = "00:00:00.000000";
    std::string key(t.substr(0, 10));
    key += 'T';
    // A date alone stands for the start of its day, so it falls inside a period that begins at
    // that midnight.
    if (t.size() == 10) return key += kMidnight, key;
    if (t[10] != 'T' && t[10] != ' ') return {};
    const std::string_view rest = t.substr(11);
    // HH:mm, then optional :ss and .fraction (at most 6 digits count).
    if (rest.size() < 5 || !digits(11, 2) || rest[2] != ':' || !digits(14, 2)) return {};
    // Seconds must be complete if begun: "14:30:5" is turned away, while "14:30" and "14:30:05"
    // pass.
    if (rest.size() > 5 && (rest.size() < 8 || rest[5] != ':' || !digits(17, 2))) return {};
    if (rest.size() > 8 && (rest[8] != '.' || !digits(20, rest.size() - 9))) return {};
    // Fraction digits after the sixth are cut off, and what is missing is filled from the midnight
    // text: "14:30:05.12" takes its last four zeros and becomes "14:30:05.120000".
    const std::string_view given = rest.substr(0, kMidnight.size());
    key += given;
    key += kMidnight.substr(given.size());
    return key;
}

QString sortableDate(const QString& text) { return QString::fromStdString(sortableDateKey(text.toStdString())); }

// The bounds go through sortableDate, the same form as the record keys; otherwise the text
// comparison in inBounds would not hold. Only a custom range sets an end, so the other periods run
// on without one.
PeriodBounds periodBounds(ReportPeriod period, const QDateTime& nowLocal, const std::optional<DayRange>& custom) {
    const QDate today = nowLocal.date();
    const auto text = [](const QDateTime& dt) { return sortableDate(timetext::localIso(dt)); };
    const auto midnight = [](const QDate& d) { return QDateTime(d, QTime(0, 0)); };
    PeriodBounds b;
    switch (period) {
    case ReportPeriod::daily: b.start = text(midnight(today)); break;
    // 518,400 seconds are six days of 86,400, so together with today the week has seven days: on
    // the 10th it starts on the 4th.
    case ReportPeriod::weekly: b.start = text(midnight(today).addSecs(-518'400)); break;
    case ReportPeriod::monthly: b.start = text(midnight(QDate(today.year(), today.month(), 1))); break;
    case ReportPeriod::yearly: b.start = text(midnight(QDate(today.year(), 1, 1))); break;
    case ReportPeriod::all: break;
    case ReportPeriod::custom:
        if (custom) {
            b.start = text(midnight(custom->first));
            // The end is the midnight after the last day because it is exclusive: for the 3rd to
            // the 5th it is the 6th at 00:00, and the whole of the 5th counts.
            b.end = text(midnight(custom->last.addDays(1)));
        }
        break;
    }
    return b;
}

// The sales loop gathers the sum of totals (b), the unpaid part (u) and the gross profit (g). The
// returns then give their value (rt) and the money paid back (rf), and the figures are put
// together from these at the end. A null list counts as empty.
ReportFigures computeReport(const ReportLists& lists, const PeriodBounds& period) {
    ReportFigures f;
    const Keys bounds(period);
    static const std::vector<Json> none;
    const std::vector<Json>& sales = lists.sales ? *lists.sales : none;
    const std::vector<Json>& expenses = lists.expenses ? *lists.expenses : none;
    const std::vector<Json>& products = lists.products ? *lists.products : none;
    const std::vector<Json>& returns = lists.returns ? *lists.returns : none;

    std::unordered_map<std::string, double> buy;
    std::unordered_map<std::string, double> sell;
    for (const Json& p : products) {
        const std::string name(textView(p, "name"));
        // Prices are found by product name, and a later product of the same name replaces the
        // earlier one. Deleted products still give their prices, because old sales may name them,
        // but they are left out of the count.
        buy[name] = finite(p, "buyPrice");
        sell[name] = finite(p, "sellPrice");
        if (textView(p, "status") != "deleted") ++f.products;
    }
    const auto priceIn = [](const std::unordered_map<std::string, double>& prices, const std::string& name) {
        const auto it = prices.find(name);
        return it == prices.end() ? 0.0 : it->second;
    };
    static const std::string kNoName;

    double b = 0, u = 0, g = 0;
    for (const Json& sale : sales) {
        if (isTrashed(sale) || !inBounds(sale, bounds)) continue;
        ++f.invoices;
        const double total = finite(sale, "total");
        b += total;
        // A sale without the field counts as paid, so it adds nothing to the unpaid sum.
        const std::string_view status = sale.contains("paymentStatus") ? textView(sale, "paymentStatus") : std::string_view("paid");
        // With any status other than debt or paid, only the rest is open: a total of 100 with 30
        // paid adds 70.
        if (status == "debt") u += total;
        else if (status != "paid") u += total - finite(sale, "paidAmount");
        const auto items = sale.find("items");
        if (items == sale.end() || !items->is_array()) continue;
        for (const Json& line : *items) {
            if (!line.is_object()) continue;
            const auto n = line.find("name");
            const std::string& name = n != line.end() && n->is_string() ? n->get_ref<const std::string&>() : kNoName;
            const double qty = double(json::whole(line, "qty"));
            const std::optional<double> price0 = json::numberOpt(line, "price");
            const double price = price0 && std::isfinite(*price0) ? *price0 : priceIn(sell, name);
            const std::optional<double> cost0 = json::numberOpt(line, "cost");
            const bool isTracked = tracked(line);
            const double buyPrice = priceIn(buy, name);
            // A stored cost wins, even when it is 0. Without one a tracked line takes the
            // product's buy price and an untracked one costs nothing. Sold at 15 with a buy price
            // of 10, three pieces of a tracked line without a cost add 15 to the profit.
            const double cost = cost0 && std::isfinite(*cost0) ? *cost0 : (isTracked ? buyPrice : 0.0);
            g += (price - cost) * qty;
            // Here the whole price has gone into the profit for want of a cost, so the amount is
            // reported separately.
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
        // Only the sales the returns name are indexed, by their id as text.
        QHash<QString, const Json*> byId;
        for (const Json& r : returns) {
            const QString invoice = json::textForm(r, "invoiceId");
            // The empty slots mark which sales are wanted; the next loop fills them. A slot that
            // stays null means the return has no active sale, and the return is then left out.
            if (!invoice.isEmpty()) byId.insert(invoice, nullptr);
        }
        // The period is not checked here, because a return of this period may belong to a sale
        // made before it. If two sales share an id, the first one is kept.
        for (const Json& sale : sales) {
            if (isTrashed(sale)) continue;
            const QString key = json::idOf(sale);
            if (key.isEmpty()) continue;
            const auto at = byId.find(key);
            if (at != byId.end() && !at.value()) at.value() = &sale;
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
            // Several returns may name one sale, but the sale is handed to the refund calculation
            // only once.
            if (!taken.contains(invoice)) {
                taken.insert(invoice, true);
                theirSales.push_back(*sale);
            }
        }
        const std::vector<double> refunds = payments::SellerReturns::refunds(periodReturns, theirSales, {});
        for (std::size_t i = 0; i < periodReturns.size(); ++i) {
            const Json& r = periodReturns[i];
            rt += finite(r, "total");
            // Refunds are matched to returns by position, so periodReturns must keep its order; a
            // missing refund counts 0.
            rf += i < refunds.size() ? refunds[i] : 0.0;
            // The profit the return takes back: its lines at the cost of the sold line of that name.
            const Json* sale = byId.value(json::textForm(r, "invoiceId"), nullptr);
            const Json* items = json::field(r, "items");
            if (!items || !items->is_array()) continue;
            for (const Json& line : *items) {
                if (!line.is_object()) continue;
                const QString name = json::text(line, "name");
                // The buy price stands in when the sale has no line of that name. Otherwise the
                // first sold line with the name decides, by the same cost rule as in the sales
                // loop, so that a return takes back what the sale had added.
                double cost = priceIn(buy, name.toStdString());
                if (const Json* sold = sale ? json::field(*sale, "items") : nullptr; sold && sold->is_array())
                    for (const Json& s : *sold)
                        if (s.is_object() && json::text(s, "name") == name) {
                            const std::optional<double> c = json::numberOpt(s, "cost");
                            cost = c && std::isfinite(*c) ? *c : (tracked(s) ? priceIn(buy, name.toStdString()) : 0.0);
                            break;
                        }
                // Two pieces returned at 15 with a cost of 10 take 10 off the profit.
                g -= (finite(line, "price") - cost) * finite(line, "qty");
            }
        }
    }
    // The returned value that was not paid back in money lowers the debt instead. With 70 unpaid,
    // 50 returned and 20 refunded, 30 comes off and 40 stays owed. The debt never falls below
    // zero.
    const double d = std::max(u - (rt - rf), 0.0);
    f.totalSales = b - rt;
    // Continuing that example with sales of 300: 250 is left after returns, and less the 40 owed
    // that makes 210 paid.
    f.totalPaid = b - rt - d;
    f.debts = d;
    f.returns = rt;
    f.profits = g;
    f.netProfit = g - f.expenses;
    return f;
}

// The flags are given by position, so reordering the members of ReportMask would change what each
// role gets. An employee, or a value outside the enum, gets the default mask.
ReportMask reportMask(UserRole role) {
    switch (role) {
    case UserRole::owner: return {true, true, true};
    case UserRole::supervisor: return {false, true, false};
    case UserRole::employee: return {};
    }
    return {};
}

// The lists themselves are not compared, so the version must change whenever one of them does, or
// old figures come back. The reference leads to the kept result, which the next recomputation
// overwrites.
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

// The one test shared by the count and the repair, so both agree on which lines qualify. A line
// without a cost counts as zero here, unlike in the report's zeroLines, which need a stored 0. A
// product without a positive buy price has nothing to offer as a replacement.
bool isZeroCost(const Json& line, const std::unordered_map<QString, double>& prices, double* buy = nullptr) {
    if (!line.is_object() || !tracked(line)) return false;
    const std::optional<double> cost = json::numberOpt(line, "cost");
    if (cost.value_or(0.0) != 0) return false;
    const auto price = prices.find(json::text(line, "name"));
    if (price == prices.end() || !(price->second > 0)) return false;
    if (buy) *buy = price->second;
    return true;
}

// The change holding `n` repaired (or restored) lines: dropped when there are none, else stored.
Result<std::size_t, RepairError> lineCountSaved(books::BooksChange& change, std::size_t n, const char* what) {
    // With no line changed there is nothing to store, so the change is dropped and 0 is a success,
    // not an error.
    if (n == 0) {
        change.drop();
        return std::size_t(0);
    }
    try {
        change.commit();
    } catch (const std::exception& e) {
        qCWarning(kavloStore) << "zero-cost" << what << "not saved:" << e.what();
        return fail(RepairError::failed);
    }
    return n;
}

}  // namespace

// Covers all sales whatever their period or status, as the repair does, so the number matches what
// the repair would change on the same data.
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
        // Sales are looked at through the read-only view first, and only one with a line to repair
        // is opened for writing.
        if (std::none_of(items->begin(), items->end(), [&](const Json& l) { return isZeroCost(l, prices); })) continue;
        Json& sale = sales.rows[i];
        for (Json& line : sale["items"]) {
            double buy = 0;
            if (!isZeroCost(line, prices, &buy)) continue;
            const auto cost = line.find("cost");
            // The former value is kept beside the new one. Null records that the line had no cost
            // at all, which the undo must tell apart from a stored 0.
            line["costWas"] = cost == line.end() ? Json(nullptr) : *cost;
            // The new cost is above 0, so a second run passes the line by and does not overwrite
            // its "costWas".
            line["cost"] = buy;
            ++n;
        }
    }
    return lineCountSaved(change, n, "repair");
}

// Goes by the "costWas" mark alone and needs no price list, so it still works after products have
// changed price or gone.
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
            // Copied, because the line is changed and its mark erased below. A null brings back
            // the missing field; any other value replaces whatever cost the line holds now.
            const Json was = line["costWas"];
            if (was.is_null()) line.erase("cost");
            else line["cost"] = was;
            // Without the mark the line no longer counts as repaired, so a second undo leaves it
            // alone and a later repair can take it up again.
            line.erase("costWas");
            ++n;
        }
    }
    return lineCountSaved(change, n, "undo");
}

}  // namespace kavlo::parties
