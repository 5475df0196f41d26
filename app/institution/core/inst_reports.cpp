/*
 * Works out the institution's report figures for one month or one year. Data passes through three
 * stages: readReportStore parses the stored documents, products and deal expenses on a worker,
 * reportIndex reduces them and the dashboard lists to pairs of a month number and an amount, and
 * reportFigures adds up the pairs whose month lies in the period. Another period therefore costs
 * sums and no date parsing. The index refers to expenses by their position, so reportFigures must
 * be given the same lists the index was built from.
 */
#include "institution/core/inst_reports.h"

#include "books/books.h"
#include "books/storage_keys.h"
#include "institution/core/inst_format.h"
#include "utils/off_thread.h"

#include <algorithm>
#include <memory>
#include <numeric>

namespace kavlo::institution {

namespace {

QDate firstOfMonth(const QDate& day) { return QDate(day.year(), day.month(), 1); }

// Transfers between two of the institution's accounts count once on each side.
bool isCashIn(const QString& type) { return type == QLatin1String("deposit") || type == QLatin1String("transfer_in"); }
// A type that passes neither test, this one or isCashIn, is left out of both cash sums.
bool isCashOut(const QString& type) { return type == QLatin1String("withdraw") || type == QLatin1String("transfer_out"); }

}  // namespace

// Goes through the month number, so a single date and an indexed entry are judged by the same
// rule.
bool ReportPeriod::contains(const std::optional<QDateTime>& at) const { return containsMonth(monthOf(at)); }

// Counting the months from 0 lets / 12 and % 12 take the number apart again: March 2025 is 2025 *
// 12 + 2 = 24302, which gives back year 2025 and remainder 2.
int ReportPeriod::monthOf(const std::optional<QDateTime>& at) {
    if (!at || !at->date().isValid()) return -1;
    return at->date().year() * 12 + at->date().month() - 1;
}

bool ReportPeriod::containsMonth(int month) const {
    // The -1 must leave before the division: -1 / 12 is 0 in C++, and an invalid anchor's year is
    // 0 too, so an entry without a date would match it.
    if (month < 0) return false;
    const int year = month / 12;
    if (year != anchor.year()) return false;
    // The remainder runs from 0 to 11 while QDate counts months from 1, hence the - 1.
    return kind == ReportPeriodKind::year || month % 12 == anchor.month() - 1;
}

bool ReportPeriod::containsText(const QString& isoText) const { return contains(instDateTime(isoText)); }

QString ReportPeriod::label() const {
    if (kind == ReportPeriodKind::year) return QString::number(anchor.year());
    return QStringLiteral("%1-%2").arg(anchor.year()).arg(anchor.month(), 2, 10, QLatin1Char('0'));
}

ReportPeriod ReportPeriod::shifted(int step, const QDate& today) const {
    ReportPeriod next = *this;
    // Starting from the first of the month keeps the day from being cut to fit a shorter month: 31
    // March one step back gives 1 February, not 28 February.
    next.anchor = kind == ReportPeriodKind::year ? firstOfMonth(anchor).addYears(step) : firstOfMonth(anchor).addMonths(step);
    if (step > 0) {
        const bool pastToday = kind == ReportPeriodKind::year
                                   ? next.anchor.year() > today.year()
                                   : firstOfMonth(next.anchor) > firstOfMonth(today);
        // The whole period comes back as it was, its anchor day included, so comparing with ==
        // shows the caller that nothing moved.
        if (pastToday) return *this;
    }
    return next;
}

std::optional<InstSalesSummary> InstSalesSummary::ofOne(const InstDocument& doc, const QHash<QString, double>& buyPrices) {
    if (!doc.isInvoice() || doc.status == QLatin1String("cancelled") || doc.isTrashed()) return std::nullopt;
    const double collected = doc.paidTotal();
    // None rather than a pair of zeros, so an unpaid invoice puts no entry in the index.
    if (collected <= 0) return std::nullopt;
    const double total = doc.subtotal() + doc.taxAmount();
    // The cost follows the money in: with a total of 200, 50 collected and goods that cost 60, the
    // share is 0.25 and the cost counted is 15. The clamp stops an overpaid invoice from counting
    // more than its full cost.
    const double share = total > 0 ? std::clamp(collected / total, 0.0, 1.0) : 0.0;
    double cost = 0;
    for (const InstDocLine& line : doc.lines)
        if (line.isProduct() && line.productId) cost += line.qty * buyPrices.value(*line.productId, 0.0);
    return InstSalesSummary{collected, cost * share};
}

InstSalesSummary InstSalesSummary::of(const std::vector<InstDocument>& invoices, const QHash<QString, double>& buyPrices,
                                      const std::function<bool(const std::optional<QString>&)>& inPeriod) {
    InstSalesSummary out;
    for (const InstDocument& doc : invoices) {
        // The issue date is a plain text that converts to the optional here, so an empty date
        // reaches the predicate as a present, empty text and not as none.
        if (!inPeriod(doc.issueDate)) continue;
        if (const std::optional<InstSalesSummary> one = ofOne(doc, buyPrices)) {
            out.sales += one->sales;
            out.cogs += one->cogs;
        }
    }
    return out;
}

ReportIndex reportIndex(const DashboardLists& lists, const ReportStore* store) {
    ReportIndex index;
    const auto monthOfText = [](const Json& record, const char* key) {
        return ReportPeriod::monthOf(instDateTime(json::text(record, key)));
    };
    for (const Json& contract : lists.contracts) {
        const Json* instalments = json::field(contract, "invoices");
        if (!instalments || !instalments->is_array()) continue;
        for (const Json& entry : *instalments)
            if (entry.is_object() && json::boolean(entry, "paid"))
                index.instalments.push_back({monthOfText(entry, "date"), json::number(entry, "amount")});
    }
    if (store) {
        for (const InstDocument& doc : store->invoices) {
            // Sales and cost get one entry each, both under the invoice's issue month, whatever
            // the dates of its payments.
            const std::optional<InstSalesSummary> one = InstSalesSummary::ofOne(doc, store->buyPrices);
            if (!one) continue;
            const int month = ReportPeriod::monthOf(instDateTime(doc.issueDate));
            index.sales.push_back({month, one->sales});
            index.cogs.push_back({month, one->cogs});
        }
        for (const ContractExpense& deal : store->dealExpenses)
            index.deals.push_back({ReportPeriod::monthOf(deal.expenseDate), deal.amount});
    }
    index.expenses.reserve(lists.expenses.size());
    // An expense without a usable date is pushed too, with month -1: skipping it would shift the
    // positions by which reportFigures finds the texts again.
    for (const Json& expense : lists.expenses) index.expenses.push_back({monthOfText(expense, "date"), json::number(expense, "amount")});
    for (const Json& bank : lists.banks) {
        const Json* entries = json::field(bank, "transactions");
        if (!entries || !entries->is_array()) continue;
        for (const Json& entry : *entries) {
            if (!entry.is_object()) continue;
            const QString type = json::text(entry, "type");
            if (isCashIn(type)) index.cashIn.push_back({monthOfText(entry, "date"), json::number(entry, "amount")});
            else if (isCashOut(type)) index.cashOut.push_back({monthOfText(entry, "date"), json::number(entry, "amount")});
        }
    }
    index.salaries = payrollOf(lists.employees);
    return index;
}

ReportFigures reportFigures(const DashboardLists& lists, const ReportStore* store, const ReportPeriod& period) {
    // Builds an index for this one call. For several periods over the same data, build it once and
    // use the overload below.
    return reportFigures(reportIndex(lists, store), lists, period);
}

ReportFigures reportFigures(const ReportIndex& index, const DashboardLists& lists, const ReportPeriod& period) {
    const auto sum = [&period](const std::vector<ReportIndex::Dated>& dated) {
        double out = 0;
        for (const ReportIndex::Dated& d : dated)
            if (period.containsMonth(d.month)) out += d.amount;
        return out;
    };
    ReportFigures f;
    f.contractRevenue = sum(index.instalments);
    f.sales = sum(index.sales);
    f.cogs = sum(index.cogs);
    f.dealExpenses = sum(index.deals);
    f.revenue = f.contractRevenue + f.sales;

    // Positions are collected rather than rows, so titles and categories are read only for the few
    // expenses shown.
    std::vector<std::size_t> inside;
    for (std::size_t i = 0; i < index.expenses.size(); ++i) {
        if (!period.containsMonth(index.expenses[i].month)) continue;
        f.expenses += index.expenses[i].amount;
        inside.push_back(i);
    }
    // The same monthly payroll is used whatever period is asked: salaries of 1000 give 1000 for a
    // month and 12000 for a year, a past or unfinished one included.
    f.payroll = index.salaries * (period.kind == ReportPeriodKind::year ? 12 : 1);
    // The cash sums below take no part in the net.
    f.net = f.revenue - f.expenses - f.payroll - f.dealExpenses - f.cogs;
    f.cashIn = sum(index.cashIn);
    f.cashOut = sum(index.cashOut);

    // The largest first; equal amounts keep their order in the list.
    const std::size_t shown = std::min(ReportFigures::kTop, inside.size());
    const auto amountOf = [&index](std::size_t i) { return index.expenses[i].amount; };
    // Only the first `shown` positions are put in order, which is all the rows need. partial_sort
    // is not stable, so the comparison itself settles ties by position: amounts 50, 80, 50 come
    // out as positions 1, 0, 2.
    std::partial_sort(inside.begin(), inside.begin() + static_cast<std::ptrdiff_t>(shown), inside.end(),
                      [&amountOf](std::size_t a, std::size_t b) { return amountOf(a) != amountOf(b) ? amountOf(a) > amountOf(b) : a < b; });
    for (std::size_t i = 0; i < shown; ++i) {
        const Json& expense = lists.expenses[inside[i]];
        ReportExpense row;
        row.title = json::text(expense, "title");
        row.category = json::text(expense, "category");
        if (row.category.isEmpty()) row.category = QStringLiteral("other");
        row.amount = amountOf(inside[i]);
        f.top.push_back(std::move(row));
    }
    return f;
}

QCoro::Task<ReportStore> readReportStore(books::Books& books, const Clock& clock) {
    // The three reads start together, so the books are asked only here, before the first wait: a
    // screen that goes meanwhile leaves nothing behind that still reaches for them.
    QCoro::Task<RecordList> readingDocuments = books.readAsync(books::keys::instDocuments);
    QCoro::Task<RecordList> readingProducts = books.readAsync(books::keys::instProducts);
    QCoro::Task<RecordList> readingDeals = books.readAsync(books::keys::instContractExpenses);
    auto documents = std::make_shared<RecordList>(co_await std::move(readingDocuments));
    auto products = std::make_shared<RecordList>(co_await std::move(readingProducts));
    auto deals = std::make_shared<RecordList>(co_await std::move(readingDeals));
    // The worker reads the clock through this pointer, so the clock must outlive the task.
    const Clock* at = &clock;
    co_return co_await offthread::run([documents, products, deals, at]() mutable {
        ReportStore store;
        for (const Json& map : documents->rows.view()) {
            std::optional<InstDocument> doc = InstDocument::fromMap(map, *at);
            // Cancelled invoices are kept here, since ofOne leaves them out later. A map that
            // cannot be read is skipped.
            if (doc && doc->isInvoice() && !doc->isTrashed()) store.invoices.push_back(std::move(*doc));
        }
        // Every stored product, deleted ones too: an invoice's line keeps the cost of what it sold.
        for (const Json& map : products->rows.view()) {
            // The first product read under an id sets its price; a later one with the same id
            // changes nothing.
            if (std::optional<InstProduct> product = InstProduct::fromMap(map, *at); product && !store.buyPrices.contains(product->id))
                store.buyPrices.insert(product->id, product->buyPrice);
        }
        for (const Json& map : deals->rows.view())
            if (std::optional<ContractExpense> deal = ContractExpense::fromMap(map, *at)) store.dealExpenses.push_back(std::move(*deal));
        // The lists read go here, on the worker, not on the window.
        documents.reset();
        products.reset();
        deals.reset();
        return store;
    });
}

}  // namespace kavlo::institution
