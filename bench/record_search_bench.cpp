// Filtering a list screen on one keystroke: RecordSearch::matches over 50,000 sales-like records.

#include "search/record_search.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <vector>

namespace {

std::vector<Json> makeRecords(int count) {
    // Records in Arabic script too (data, not texts of the program: escaped, so that the program's
    // sources keep their Arabic letters in the text table only).
    static const char* names[] = {"White rice", "Sugar 1kg", "Tea green", "Huile d'olive", "\u0633\u0643\u0631 \u0623\u0628\u064A\u0636",
                                  "\u0637\u062D\u064A\u0646", "Milk"};
    static const char* customers[] = {"Mohamed Salem", "Aicha", "Sidi Ahmed", "\u0645\u062D\u0645\u062F", "Fatimetou", "Brahim"};
    QRandomGenerator rng(42);
    std::vector<Json> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        Json r = Json::object();
        r["id"] = std::to_string(1700000000000000LL + i) + "_abc";
        r["docNo"] = QStringLiteral("SI-%1").arg(i + 1, 6, 10, QLatin1Char('0')).toStdString();
        r["customerName"] = customers[rng.bounded(6)];
        r["phone"] = std::to_string(22000000 + rng.bounded(9999999));
        r["date"] = "2024-03-05T14:07:09.120";
        r["createdAt"] = "2024-03-05T14:07:09.120";
        r["status"] = "active";
        r["paymentStatus"] = i % 3 ? "paid" : "partial";
        r["total"] = 100.0 + rng.bounded(100000) / 10.0;
        r["note"] = names[rng.bounded(7)];
        Json items = Json::array();
        for (int k = 0; k < 3; ++k) items.push_back({{"name", names[rng.bounded(7)]}, {"qty", 2}, {"price", 12.5}});
        r["items"] = std::move(items);
        rows.push_back(std::move(r));
    }
    return rows;
}

const std::vector<Json>& records() {
    static const std::vector<Json> rows = makeRecords(50000);
    return rows;
}

int filter(const std::vector<Json>& rows, const QString& query) {
    int hits = 0;
    for (const auto& r : rows) hits += RecordSearch::matches(r, query) ? 1 : 0;
    return hits;
}

// Typing "rice 50" one key at a time, texts already cached (the steady state of a screen).
void BM_RecordSearchKeystrokeWarm(benchmark::State& state) {
    const auto& rows = records();
    const QString typed = QStringLiteral("rice 50");
    filter(rows, typed);
    qsizetype n = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter(rows, typed.left(n)));
        n = n % typed.size() + 1;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_RecordSearchKeystrokeWarm)->Unit(benchmark::kMillisecond);

// A number typed into the search: the document-number test runs for every record.
void BM_RecordSearchDocNumberWarm(benchmark::State& state) {
    const auto& rows = records();
    filter(rows, QStringLiteral("x"));
    for (auto _ : state) benchmark::DoNotOptimize(filter(rows, QStringLiteral("si 4521")));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_RecordSearchDocNumberWarm)->Unit(benchmark::kMillisecond);

// The first keystroke after the list was loaded: every text is built.
void BM_RecordSearchKeystrokeCold(benchmark::State& state) {
    const auto& rows = records();
    for (auto _ : state) {
        state.PauseTiming();
        RecordSearch::clearCache();
        state.ResumeTiming();
        benchmark::DoNotOptimize(filter(rows, QStringLiteral("rice")));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_RecordSearchKeystrokeCold)->Unit(benchmark::kMillisecond);

// The same work without the cache: the haystack built for every record on every keystroke.
void BM_RecordSearchUncachedHaystack(benchmark::State& state) {
    const auto& rows = records();
    const QString word = QStringLiteral("rice");
    for (auto _ : state) {
        int hits = 0;
        for (const auto& r : rows) hits += RecordSearch::haystack(r).contains(word) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_RecordSearchUncachedHaystack)->Unit(benchmark::kMillisecond);

}  // namespace
