// The catalogue filter's counts over a shop-sized product list (one walk against one walk per
// catalogue with the filter rule), and the free-line suggestions on one keystroke over a long book
// of remembered names.

#include "stock/core/catalog_book.h"
#include "stock/core/free_items_book.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

using kavlo::stock::CatalogBook;
using kavlo::stock::FreeItemsBook;

// Products in 0 to 3 of `catalogues` catalogues, a few naming deleted ones.
std::vector<Json> makeProducts(int count, int catalogues) {
    QRandomGenerator rng(7);
    std::vector<Json> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Json p = Json::object();
        p["id"] = "p" + std::to_string(i);
        p["name"] = "Product " + std::to_string(i);
        const int n = static_cast<int>(rng.bounded(4));
        if (n > 0) {
            Json ids = Json::array();
            for (int k = 0; k < n; ++k) ids.push_back("c" + std::to_string(rng.bounded(catalogues + 2)));
            p["catalogs"] = ids;
        }
        rows.push_back(std::move(p));
    }
    return rows;
}

QSet<QString> liveIds(int catalogues) {
    QSet<QString> ids;
    for (int i = 0; i < catalogues; ++i) ids.insert(QStringLiteral("c%1").arg(i));
    return ids;
}

void BM_CatalogCountsOneWalk(benchmark::State& state) {
    const int catalogues = static_cast<int>(state.range(1));
    const std::vector<Json> products = makeProducts(static_cast<int>(state.range(0)), catalogues);
    const QSet<QString> live = liveIds(catalogues);
    for (auto _ : state) benchmark::DoNotOptimize(CatalogBook::counts(products, live));
}
BENCHMARK(BM_CatalogCountsOneWalk)->Args({20000, 40})->Args({100000, 40})->Unit(benchmark::kMillisecond);

// What the counts cost when each entry of the bar walks the products with the filter rule.
void BM_CatalogCountsPerEntry(benchmark::State& state) {
    const int catalogues = static_cast<int>(state.range(1));
    const std::vector<Json> products = makeProducts(static_cast<int>(state.range(0)), catalogues);
    const QSet<QString> live = liveIds(catalogues);
    QStringList filters{QStringLiteral("*"), QStringLiteral("-")};
    for (const QString& id : live) filters << id;
    for (auto _ : state) {
        int total = 0;
        for (const QString& f : filters)
            for (const Json& p : products) total += CatalogBook::matches(p, f, live) ? 1 : 0;
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_CatalogCountsPerEntry)->Args({20000, 40})->Unit(benchmark::kMillisecond);

void BM_FreeItemSuggestions(benchmark::State& state) {
    std::vector<Json> items;
    QRandomGenerator rng(3);
    for (int i = 0; i < state.range(0); ++i) {
        Json e = Json::object();
        e["name"] = "Service " + std::to_string(i) + (i % 3 ? " repair" : " delivery");
        e["uses"] = rng.bounded(50);
        e["price"] = 10.0 + i;
        e["id"] = std::to_string(i);
        items.push_back(std::move(e));
    }
    const QString query = QStringLiteral("rep");
    for (auto _ : state) benchmark::DoNotOptimize(FreeItemsBook::suggest(items, query));
}
BENCHMARK(BM_FreeItemSuggestions)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
