// The institution's invoices list over 50,000 documents of 10 lines (the busy institution's size):
// the rows built from the stored maps (one worker's share of the first load: the load splits the
// list in parts of 4,000 built side by side), and a search keystroke over the built rows (run on a
// worker by the screen); and the whole load from the store as the screen runs it: the time to the
// newest part's rows, the time to the whole list, and the longest stall of the calling thread.
#include "books/books.h"
#include "books/storage_keys.h"
#include "institution/core/inst_documents_list.h"
#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "storage/local_db.h"
#include "storage/local_store.h"
#include "storage/record_list.h"
#include "ui_stall.h"
#include "utils/time_text.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace kavlo::institution;

const std::vector<Json>& documents() {
    static const std::vector<Json> rows = [] {
        std::vector<Json> out;
        out.reserve(50000);
        for (int i = 0; i < 50000; ++i) {
            Json d = Json::object();
            d["id"] = "d" + std::to_string(i);
            d["docNo"] = QStringLiteral("SI-%1").arg(i + 1, 6, 10, QLatin1Char('0')).toStdString();
            d["docType"] = i % 10 == 0 ? "quote" : "invoice";
            d["serial"] = i % 3 == 0 ? QStringLiteral("2025-%1").arg(i, 4, 10, QLatin1Char('0')).toStdString() : "";
            d["status"] = "sent";
            d["clientName"] = "Client " + std::to_string(i % 700);
            d["clientPhone"] = "";
            d["projectName"] = i % 5 == 0 ? "Project " + std::to_string(i % 90) : "";
            d["issueDate"] = QStringLiteral("2025-%1-%2T10:00:00").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0')).toStdString();
            Json lines = Json::array();
            for (int l = 0; l < 10; ++l)
                lines.push_back(Json{{"kind", "product"}, {"description", "Item " + std::to_string(l)}, {"productId", "p" + std::to_string(l)},
                                     {"qty", 2.0}, {"unit", "piece"}, {"unitPrice", 12.5}});
            d["lines"] = lines;
            d["taxRate"] = 19.0;
            d["paymentMode"] = "full";
            d["payments"] = i % 2 ? Json::array({Json{{"id", "p"}, {"label", "x"}, {"amount", 100.0}, {"paidDate", "2025-02-01"}, {"note", ""}}})
                                  : Json::array();
            d["notes"] = "";
            out.push_back(std::move(d));
        }
        return out;
    }();
    return rows;
}

FakeClock& clock() {
    static FakeClock c;
    return c;
}

void BM_InstInvoicesListingOfAPart(benchmark::State& state) {
    const std::span<const Json> part = std::span<const Json>(documents()).subspan(0, 4000);
    for (auto _ : state) {
        const DocumentListing listing = documentListing(part, QStringLiteral("invoice"), clock());
        benchmark::DoNotOptimize(listing.total);
    }
}
BENCHMARK(BM_InstInvoicesListingOfAPart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InstInvoicesListingWhole(benchmark::State& state) {
    for (auto _ : state) {
        const DocumentListing listing = documentListing(documents(), QStringLiteral("invoice"), clock());
        benchmark::DoNotOptimize(listing.total);
    }
}
BENCHMARK(BM_InstInvoicesListingWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_InstInvoicesSearchKeystroke(benchmark::State& state) {
    const DocumentListing listing = documentListing(documents(), QStringLiteral("invoice"), clock());
    int n = 0;
    for (auto _ : state) {
        const auto rows = matchingDocumentRows(listing, n++ % 2 ? QStringLiteral("client 12") : QStringLiteral("client 1"));
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_InstInvoicesSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// The invoices list of 50,000 stored documents loaded as the screen loads it. Counted: the time to
// the first part's rows handed over (the whole load's time when the list comes whole only), the
// longest stall of the calling thread and its busiest stretch; the time is the whole load.
void BM_InstInvoicesListLoad(benchmark::State& state) {
    QTemporaryDir dir;
    MemoryPreferences prefs;
    LocalDb::Environment env;
    env.supportDir = dir.path();
    env.documentsDir = dir.path();
    env.preferences = &prefs;
    env.clock = &clock();
    LocalStore store;
    store.setUp(env);
    store.of(kavlo::books::keys::instDocuments).setString(kavlo::books::keys::instDocuments.name(), RecordList::encodeRows(documents()));
    {
        kavlo::books::Books books{store};
        double firstWorst = 0;
        double stallWorst = 0;
        double busiest = 0;
        for (auto _ : state) {
            QElapsedTimer timer;
            timer.start();
            double first = -1;
            auto loading = loadDocumentListing(books, QStringLiteral("invoice"), clock(),
                                               [&](std::shared_ptr<const DocumentListing>) { first = double(timer.nsecsElapsed()) / 1e6; });
            auto [listing, stall] = bench::awaitMeasured(std::move(loading));
            if (first < 0) first = double(timer.nsecsElapsed()) / 1e6;
            benchmark::DoNotOptimize(listing->total);
            firstWorst = std::max(firstWorst, first);
            stallWorst = std::max(stallWorst, stall);
            busiest = std::max(busiest, bench::lastBusyMs());
        }
        state.counters["first_rows_ms"] = firstWorst;
        state.counters["ui_stall_ms"] = stallWorst;
        state.counters["ui_busy_ms"] = busiest;
    }
    store.setUp({});
}
BENCHMARK(BM_InstInvoicesListLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
