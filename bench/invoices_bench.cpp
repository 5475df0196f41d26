// The invoices list, the trash and the audit log over the shop generator's books (100,000 sales,
// 5,000 customers, 20,000 products): the list opened as model and view to its first painted rows,
// a search keystroke on the record-search cache, the trash's and the audit log's one pass, and what
// can be collected on one sale (the debt entries worked out).
#include "payments/core/invoice_payments.h"
#include "search/record_search.h"
#include "shop/core/document_lists.h"
#include "shop/core/invoice_actions.h"
#include "shop/ui/document_screen_parts.h"
#include "shop_generator.h"
#include "ui/kavlo_table.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace kavlo::shop;

bench::ShopBook& book() {
    static bench::ShopBook b = bench::shopBook();
    return b;
}

void settle() { QApplication::processEvents(); }

// The list as the screen makes it: the rows derived from the sales, a model whose texts are made
// when a row is painted, the table laid out and shown at 1280 x 800.
void BM_InvoicesListOpen(benchmark::State& state) {
    const std::vector<Json>& sales = book().trade.sales;
    for (auto _ : state) {
        KavloTable table;
        const QString lang = QStringLiteral("fr");
        IndexRowsModel* model = nullptr;
        model = new IndexRowsModel(
            4,
            [&sales, &model, lang](std::size_t i, int p, int c) -> QString {
                const Json& s = sales[i];
                switch (c) {
                case 0: return json::text(s, "docNo");
                case 1: return invoiceRowName(s, std::size_t(p), model->rows().size(), lang);
                case 2: return saleDayText(s, QDate(2025, 1, 1));
                default: return kavlo::payments::InvoicePayments::statusOf(s);
                }
            },
            &table);
        table.setModel(model);
        table.setColumns({{QStringLiteral("N"), 0, {}, 1, 0}, {QStringLiteral("Name"), 1, {}, 3, 0},
                          {QStringLiteral("Date"), 2, {}, 2, 0}, {QStringLiteral("Status"), 3, {}, 2, 0}});
        model->setRows(matchingRecords(sales, visibleSales(sales), QString()));
        table.resize(1280, 800);
        table.show();
        settle();
        benchmark::DoNotOptimize(table.rowRect(0));
    }
    state.counters["rows"] = double(visibleSales(sales).size());
}
BENCHMARK(BM_InvoicesListOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One keystroke: the visible sales matched against the query (the cache warmed by the first).
void BM_InvoicesSearchKeystroke(benchmark::State& state) {
    const std::vector<Json>& sales = book().trade.sales;
    const std::vector<std::size_t> visible = visibleSales(sales);
    benchmark::DoNotOptimize(matchingRecords(sales, visible, QStringLiteral("warm")));
    int n = 0;
    for (auto _ : state) {
        const auto rows = matchingRecords(sales, visible, n++ % 2 ? QStringLiteral("client 12") : QStringLiteral("client 1"));
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_InvoicesSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrashAndAuditOnePass(benchmark::State& state) {
    const std::vector<Json>& sales = book().trade.sales;
    const std::vector<Json>& products = book().stock.products;
    for (auto _ : state) {
        const TrashLists trash = trashLists(sales, products, QString(), QString());
        const std::vector<AuditEntry> log = buildAuditLog(sales, products);
        benchmark::DoNotOptimize(trash.sales.size() + log.size());
    }
}
BENCHMARK(BM_TrashAndAuditOnePass)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a row's payment action asks first: the sale's debt entry among all the customers' entries.
void BM_CollectibleOfOneSale(benchmark::State& state) {
    const std::vector<Json>& sales = book().trade.sales;
    const std::vector<Json>& customers = book().trade.customers;
    for (auto _ : state) benchmark::DoNotOptimize(collectibleOf(customers, sales, sales[sales.size() / 2]));
}
BENCHMARK(BM_CollectibleOfOneSale)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
