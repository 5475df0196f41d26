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
bool isCashOut(const QString& type) { return type == QLatin1String("withdraw") || type == QLatin1String("transfer_out"); }

}  // namespace

bool ReportPeriod::contains(const std::optional<QDateTime>& at) const {
    if (!at) return false;
    const QDate day = at->date();
    if (day.year() != anchor.year()) return false;
    return kind == ReportPeriodKind::year || day.month() == anchor.month();
}

bool ReportPeriod::containsText(const QString& isoText) const { return contains(instDateTime(isoText)); }

QString ReportPeriod::label() const {
    if (kind == ReportPeriodKind::year) return QString::number(anchor.year());
    return QStringLiteral("%1-%2").arg(anchor.year()).arg(anchor.month(), 2, 10, QLatin1Char('0'));
}

ReportPeriod ReportPeriod::shifted(int step, const QDate& today) const {
    ReportPeriod next = *this;
    next.anchor = kind == ReportPeriodKind::year ? firstOfMonth(anchor).addYears(step) : firstOfMonth(anchor).addMonths(step);
    if (step > 0) {
        const bool pastToday = kind == ReportPeriodKind::year
                                   ? next.anchor.year() > today.year()
                                   : firstOfMonth(next.anchor) > firstOfMonth(today);
        if (pastToday) return *this;
    }
    return next;
}

InstSalesSummary InstSalesSummary::of(const std::vector<InstDocument>& invoices, const QHash<QString, double>& buyPrices,
                                      const std::function<bool(const std::optional<QString>&)>& inPeriod) {
    InstSalesSummary out;
    for (const InstDocument& doc : invoices) {
        if (!doc.isInvoice() || doc.status == QLatin1String("cancelled") || doc.isTrashed()) continue;
        if (!inPeriod(doc.issueDate)) continue;
        const double collected = doc.paidTotal();
        if (collected <= 0) continue;
        const double total = doc.subtotal() + doc.taxAmount();
        const double share = total > 0 ? std::clamp(collected / total, 0.0, 1.0) : 0.0;
        double cost = 0;
        for (const InstDocLine& line : doc.lines)
            if (line.isProduct() && line.productId) cost += line.qty * buyPrices.value(*line.productId, 0.0);
        out.sales += collected;
        out.cogs += cost * share;
    }
    return out;
}

ReportFigures reportFigures(const DashboardLists& lists, const ReportStore* store, const ReportPeriod& period) {
    ReportFigures f;
    for (const Json& contract : lists.contracts) {
        const Json* instalments = json::field(contract, "invoices");
        if (!instalments || !instalments->is_array()) continue;
        for (const Json& entry : *instalments)
            if (entry.is_object() && json::boolean(entry, "paid") && period.containsText(json::text(entry, "date")))
                f.contractRevenue += json::number(entry, "amount");
    }
    if (store) {
        const InstSalesSummary summary = InstSalesSummary::of(
            store->invoices, store->buyPrices,
            [&period](const std::optional<QString>& date) { return date && period.containsText(*date); });
        f.sales = summary.sales;
        f.cogs = summary.cogs;
        for (const ContractExpense& deal : store->dealExpenses)
            if (period.contains(deal.expenseDate)) f.dealExpenses += deal.amount;
    }
    f.revenue = f.contractRevenue + f.sales;

    std::vector<std::size_t> inside;
    for (std::size_t i = 0; i < lists.expenses.size(); ++i) {
        if (!period.containsText(json::text(lists.expenses[i], "date"))) continue;
        f.expenses += json::number(lists.expenses[i], "amount");
        inside.push_back(i);
    }
    f.payroll = payrollOf(lists.employees) * (period.kind == ReportPeriodKind::year ? 12 : 1);
    f.net = f.revenue - f.expenses - f.payroll - f.dealExpenses - f.cogs;

    for (const Json& bank : lists.banks) {
        const Json* entries = json::field(bank, "transactions");
        if (!entries || !entries->is_array()) continue;
        for (const Json& entry : *entries) {
            if (!entry.is_object() || !period.containsText(json::text(entry, "date"))) continue;
            const QString type = json::text(entry, "type");
            if (isCashIn(type)) f.cashIn += json::number(entry, "amount");
            else if (isCashOut(type)) f.cashOut += json::number(entry, "amount");
        }
    }

    // The largest first; equal amounts keep their order in the list.
    const std::size_t shown = std::min(ReportFigures::kTop, inside.size());
    std::vector<double> amounts(lists.expenses.size(), 0.0);
    for (std::size_t i : inside) amounts[i] = json::number(lists.expenses[i], "amount");
    std::partial_sort(inside.begin(), inside.begin() + static_cast<std::ptrdiff_t>(shown), inside.end(),
                      [&amounts](std::size_t a, std::size_t b) { return amounts[a] != amounts[b] ? amounts[a] > amounts[b] : a < b; });
    for (std::size_t i = 0; i < shown; ++i) {
        const Json& expense = lists.expenses[inside[i]];
        ReportExpense row;
        row.title = json::text(expense, "title");
        row.category = json::text(expense, "category");
        if (row.category.isEmpty()) row.category = QStringLiteral("other");
        row.amount = amounts[inside[i]];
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
    const Clock* at = &clock;
    co_return co_await offthread::run([documents, products, deals, at]() mutable {
        ReportStore store;
        for (const Json& map : documents->rows.view()) {
            std::optional<InstDocument> doc = InstDocument::fromMap(map, *at);
            if (doc && doc->isInvoice() && !doc->isTrashed()) store.invoices.push_back(std::move(*doc));
        }
        // Every stored product, deleted ones too: an invoice's line keeps the cost of what it sold.
        for (const Json& map : products->rows.view()) {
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
