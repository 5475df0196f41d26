// The institution's invoices list over 50,000 documents of 10 lines (the busy institution's size):
// the rows built from the stored maps (one worker's share of the first load: the load splits the
// list in parts of 4,000 built side by side), and a search keystroke over the built rows (run on a
// worker by the screen).
#include "institution/core/inst_documents_list.h"
#include "platform/doubles/fake_clock.h"
#include "utils/time_text.h"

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

}  // namespace
