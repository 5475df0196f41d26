// Customers, cash box and reports on a shop of 100,000 sales (two lines each), 5,000 customers with
// their entries, and a year of purchases, expenses and cash movements: a report over the year
// (worked out, and asked again under the same data version and period), the cash box's history up
// to its first painted rows, and the customers list with its days late (worked out, and kept).
#include "parties/core/cash_history.h"
#include "parties/core/party_rules.h"
#include "parties/core/reports.h"
#include "parties/ui/money_screens.h"
#include "shop_generator.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kavlo::parties;

struct PartiesShop {
    bench::PaymentsShop trade;
    std::vector<Json> products;
    std::vector<Json> returns;
};

const PartiesShop& shop() {
    static const PartiesShop s = [] {
        PartiesShop p;
        p.trade = bench::paymentsShop();
        p.products = bench::makeShop(bench::ShopShape{}).products;
        // Two lines a sale, one of them without a stored cost; a return for one sale in 200.
        for (std::size_t i = 0; i < p.trade.sales.size(); ++i) {
            Json& sale = p.trade.sales[i];
            const double total = sale["total"].get<double>();
            sale["items"] = Json::array({Json{{"name", bench::productName(int(i % 20000))}, {"qty", 1}, {"price", total / 2}, {"cost", total / 4}},
                                         Json{{"name", bench::productName(int((i * 7) % 20000))}, {"qty", 1.5}, {"price", total / 3}}});
            if (i % 200 == 0)
                p.returns.push_back(Json{{"id", "r_" + std::to_string(i)}, {"invoiceId", sale["id"]}, {"date", sale["date"]},
                                         {"total", total / 2}, {"cashRefund", total / 4}, {"items", Json::array({sale["items"][0]})}});
        }
        return p;
    }();
    return s;
}

ReportLists lists() {
    const PartiesShop& s = shop();
    return ReportLists{&s.trade.sales, &s.trade.expenses, &s.products, &s.returns};
}

const PeriodBounds& year() {
    static const PeriodBounds b = periodBounds(ReportPeriod::yearly, QDateTime(QDate(2024, 12, 31), QTime(18, 0)), std::nullopt);
    return b;
}

void BM_ReportYear(benchmark::State& state) {
    const ReportLists l = lists();
    for (auto _ : state) benchmark::DoNotOptimize(computeReport(l, year()));
}
BENCHMARK(BM_ReportYear)->Unit(benchmark::kMillisecond)->UseRealTime();

// A redraw under the same data version and period.
void BM_ReportRedraw(benchmark::State& state) {
    const ReportLists l = lists();
    ReportView view;
    view.figures(l, 1, year());
    for (auto _ : state) benchmark::DoNotOptimize(view.figures(l, 1, year()));
}
BENCHMARK(BM_ReportRedraw)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The history's rows, sorted, and the words of the first 40 rows the table paints.
void BM_CashHistoryFirstRows(benchmark::State& state) {
    const PartiesShop& s = shop();
    MoneyInputs in;
    in.language = QStringLiteral("fr");
    in.currency = QStringLiteral("MRU");
    in.cash = [&s]() -> const std::vector<Json>& { return s.trade.movements; };
    in.sales = [&s]() -> const std::vector<Json>& { return s.trade.sales; };
    in.expenses = [&s]() -> const std::vector<Json>& { return s.trade.expenses; };
    in.purchases = [&s]() -> const std::vector<Json>& { return s.trade.purchases; };
    in.customers = [&s]() -> const std::vector<Json>& { return s.trade.customers; };
    in.suppliers = [&s]() -> const std::vector<Json>& { return s.trade.suppliers; };
    const CashLists l{&s.trade.movements, &s.trade.sales, &s.trade.expenses, &s.trade.purchases, &s.trade.customers, &s.trade.suppliers};
    std::size_t rows = 0;
    for (auto _ : state) {
        CashHistoryModel model(in, s.trade.banks);
        model.setRows(cashHistory(l, std::nullopt));
        rows = std::size_t(model.rowCount());
        for (int r = 0; r < 40 && r < model.rowCount(); ++r)
            for (int c = 0; c < CashHistoryModel::count; ++c) benchmark::DoNotOptimize(model.data(model.index(r, c), Qt::DisplayRole));
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_CashHistoryFirstRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The customers list after a change of the books (days late, last payments, figures).
void BM_CustomersListNewVersion(benchmark::State& state) {
    const PartiesShop& s = shop();
    PartiesView view(false);
    quint64 version = 0;
    const timetext::Instant now = *timetext::parseIso(QStringLiteral("2024-12-31T18:00:00"));
    for (auto _ : state) {
        view.update(s.trade.customers, ++version, now);
        benchmark::DoNotOptimize(view.filtered(s.trade.customers, {}, PartyFilter::all));
    }
}
BENCHMARK(BM_CustomersListNewVersion)->Unit(benchmark::kMillisecond)->UseRealTime();

// A keystroke in the search: the kept rows filtered again.
void BM_CustomersListSearch(benchmark::State& state) {
    const PartiesShop& s = shop();
    PartiesView view(false);
    const timetext::Instant now = *timetext::parseIso(QStringLiteral("2024-12-31T18:00:00"));
    view.update(s.trade.customers, 1, now);
    for (auto _ : state) {
        view.update(s.trade.customers, 1, now);
        benchmark::DoNotOptimize(view.filtered(s.trade.customers, QStringLiteral("Customer 42"), PartyFilter::overdue));
    }
}
BENCHMARK(BM_CustomersListSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
