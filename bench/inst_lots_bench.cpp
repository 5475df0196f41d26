// The dated lots of a busy institution (50,000 lots, 20,000 documents' allocations) as their
// bookkeeping costs them: a write that used one lot, beside the same write's reading and making of
// the text; its stamping in the write's transaction (on the writer's worker); and a pull's merge of
// another device's text that used another lot, from no base (on the pull's worker).
#include "books/storage_keys.h"
#include "institution/core/inst_lots.h"
#include "platform/doubles/fake_clock.h"
#include "store/object_rows.h"
#include "sync/sync_merge.h"

#include <benchmark/benchmark.h>

namespace {

const std::string kLotsBenchKey(kavlo::books::keys::instExpiry.key);

// 50,000 lots over 20,000 products, and 20,000 documents that each took from one lot, first written
// on device "aaaa0001".
const std::string& busyLots() {
    static const std::string text = [] {
        Json root = Json::object();
        root["tracked"] = Json::object();
        root["lots"] = Json::array();
        root["allocs"] = Json::object();
        for (int p = 0; p < 20000; ++p) root["tracked"]["P" + std::to_string(p)] = p % 3 == 0;
        for (int i = 0; i < 50000; ++i) {
            Json lot = Json::object();
            lot["id"] = "lot-" + std::to_string(i);
            lot["productId"] = "P" + std::to_string(i % 20000);
            lot["qty"] = 40.0;
            lot["consumed"] = double(i % 7);
            lot["expiry"] = "2025-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-15";
            lot["createdAt"] = "2024-03-01T10:00:00.000";
            root["lots"].push_back(std::move(lot));
        }
        for (int d = 0; d < 20000; ++d)
            root["allocs"]["doc-" + std::to_string(d)] = Json::array({Json{{"lot", "lot-" + std::to_string(d)}, {"qty", 1.0}}});
        return *store::stampObject(json::dump(root), std::nullopt, store::Replica{"aaaa0001", 1},
                                   store::fieldRulesFor(kLotsBenchKey));
    }();
    return text;
}

std::string usedOne(const std::string& stored, const QString& product, const QString& document, const store::Replica& device) {
    kavlo::institution::InstLots lots(stored, QDate(2024, 3, 1));
    lots.consume(product, document, 2);
    return *store::stampObject(*lots.text(), stored, device, store::fieldRulesFor(kLotsBenchKey));
}

// What a write of the lots cost before any bookkeeping: read, one use, the text made again.
void BM_InstLotsWriteRead(benchmark::State& state) {
    const std::string& stored = busyLots();
    for (auto _ : state) {
        kavlo::institution::InstLots lots(stored, QDate(2024, 3, 1));
        lots.consume(QStringLiteral("P7"), QStringLiteral("doc-new"), 2);
        std::optional<std::string> text = lots.text();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_InstLotsWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_InstLotsWriteStamped(benchmark::State& state) {
    const std::string& stored = busyLots();
    kavlo::institution::InstLots lots(stored, QDate(2024, 3, 1));
    lots.consume(QStringLiteral("P7"), QStringLiteral("doc-new"), 2);
    const std::string written = *lots.text();
    for (auto _ : state) {
        std::optional<std::string> text = store::stampObject(written, stored, store::Replica{"aaaa0001", 2},
                                                             store::fieldRulesFor(kLotsBenchKey));
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = double(written.size());
}
BENCHMARK(BM_InstLotsWriteStamped)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_InstLotsPulledMergedFromNoBase(benchmark::State& state) {
    const std::string& shared = busyLots();
    const std::string mine = usedOne(shared, QStringLiteral("P7"), QStringLiteral("doc-a"), store::Replica{"aaaa0001", 2});
    const std::string theirs = usedOne(shared, QStringLiteral("P9"), QStringLiteral("doc-b"), store::Replica{"bbbb0002", 1});
    for (auto _ : state) {
        std::string merged = SyncMerge::merge(kLotsBenchKey, std::nullopt, mine, theirs);
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_InstLotsPulledMergedFromNoBase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
