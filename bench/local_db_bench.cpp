// The local store on a shop-sized sales list: a save after one change (against a bare SQLite
// write of the same text), loading, merging, numbering, and memory per stored byte.
#include "proc_status.h"
#include "sales_generator.h"
#include "storage/blob_merge.h"
#include "books/doc_numbering.h"
#include "sync/device_services.h"
#include "storage/local_db.h"
#include "storage/record_list.h"
#include "sync/sync_outbox.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

const QString kSales = QStringLiteral("kavlo_sales");

// A store in a fresh folder holding the generated list.
struct StoreFixture {
    QTemporaryDir dir;
    DeviceServices device;
    std::size_t storedBytes = 0;

    explicit StoreFixture(int count) {
        LocalDb::Environment env;
        env.supportDir = dir.path();
        env.documentsDir = dir.path();
        device.store.setUp(env);
        RecordList list(bench::salesList(count));
        device.store.mainDb().saveList(kSales, list);
        storedBytes = device.store.mainDb().getString(kSales)->size();
        device.outbox.clear();
    }
    ~StoreFixture() {
        device.store.setUp({});
        device.outbox.clear();
    }
};

// The same write without the store: one prepared INSERT OR REPLACE, same file settings.
struct BareSqlite {
    SQLite::Database db;
    explicit BareSqlite(const QString& path)
        : db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
        db.execAndGet("PRAGMA journal_mode=WAL");
        db.exec("PRAGMA synchronous=FULL");
        db.exec("CREATE TABLE IF NOT EXISTS kv_blobs (key TEXT PRIMARY KEY, data TEXT NOT NULL, updated_at TEXT NOT NULL)");
    }
    void write(const std::string& text) {
        SQLite::Statement q(db, "INSERT OR REPLACE INTO kv_blobs (key, data, updated_at) VALUES (?, ?, ?)");
        q.bind(1, "kavlo_sales");
        q.bindNoCopy(2, text);
        q.bind(3, "2024-03-05T14:07:09.120");
        q.exec();
    }
};

template <typename T>
T runTask(QCoro::Task<T> task) {
    T result{};
    auto body = [](QCoro::Task<T> t, T& out) -> QCoro::Task<> { out = co_await std::move(t); };
    body(std::move(task), result);  // the numbering never waits, so this has finished here
    return result;
}


void BM_SaveListAfterOneChange(benchmark::State& state) {
    StoreFixture store(static_cast<int>(state.range(0)));
    BareSqlite bare(QDir(store.dir.path()).filePath(QStringLiteral("bare.db")));
    RecordList list = store.device.store.mainDb().loadList(kSales);
    double bareSeconds = 0;
    int n = 0;
    for (auto _ : state) {
        ++n;
        list[static_cast<std::size_t>(n) % list.size()]["note"] = "changed " + std::to_string(n);
        store.device.store.mainDb().saveList(kSales, list);
        state.PauseTiming();
        const std::string text = list.encode();
        const auto start = std::chrono::steady_clock::now();
        bare.write(text);
        bareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        store.device.outbox.clear();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(store.storedBytes);
    state.counters["bare_write_ms"] = bareSeconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["bare_ms_total"] = benchmark::Counter(bareSeconds * 1000.0);
}
BENCHMARK(BM_SaveListAfterOneChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSqliteWrite(benchmark::State& state) {
    QTemporaryDir dir;
    BareSqlite bare(QDir(dir.path()).filePath(QStringLiteral("bare.db")));
    const std::string text = RecordList::encodeRows(bench::salesList(static_cast<int>(state.range(0))));
    for (auto _ : state) bare.write(text);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_BareSqliteWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadList(benchmark::State& state) {
    StoreFixture store(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(store.device.store.mainDb().loadList(kSales));
    state.SetBytesProcessed(static_cast<int64_t>(store.storedBytes) * state.iterations());
}
BENCHMARK(BM_LoadList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Five rows changed on each side, one added and one deleted on each side.
void BM_MergeList(benchmark::State& state) {
    const auto base = bench::salesList(static_cast<int>(state.range(0)));
    auto theirs = base;
    auto mine = base;
    for (std::size_t k = 0; k < 5; ++k) {
        theirs[k * 997 % theirs.size()]["note"] = "theirs";
        mine[(k * 1499 + 3) % mine.size()]["note"] = "mine";
    }
    std::mt19937 rng(7);
    theirs.push_back(bench::saleRecord(-1, rng));
    mine.push_back(bench::saleRecord(-2, rng));
    theirs.erase(theirs.begin() + 10);
    mine.erase(mine.begin() + 20);
    for (auto _ : state) {
        state.PauseTiming();
        auto t = theirs;
        auto m = mine;
        state.ResumeTiming();
        benchmark::DoNotOptimize(BlobMerge::mergeList(base, std::move(t), std::move(m)));
    }
}
BENCHMARK(BM_MergeList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The numbering pass over a fully numbered list plus one new row.
void BM_NumberingPass(benchmark::State& state) {
    StoreFixture store(1);
    DocNumbering numbering(store.device.store);
    auto rows = bench::salesList(static_cast<int>(state.range(0)));
    const DocSeries& si = DocSeriesRegistry::series(QStringLiteral("sales_invoice"));
    for (auto _ : state) {
        rows.back().erase("docNo");
        benchmark::DoNotOptimize(runTask(numbering.stampMaps(rows, &si)));
    }
}
BENCHMARK(BM_NumberingPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// After a pull of the sales list: the other till's text (the stored list and three sales of its
// own) read against the stored list (two sales not pushed yet), the counters raised, no clash.
// The new sales at the end (arg 0) or first (arg 1, as the sales list keeps them).
void BM_SettlePulledList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool first = state.range(1) != 0;
    StoreFixture store(1);
    std::vector<Json> rows = bench::salesList(count);
    std::mt19937 rng(11);
    std::vector<Json> theirs = rows;
    const auto add = [first](std::vector<Json>& to, Json row) {
        to.insert(first ? to.begin() : to.end(), std::move(row));
    };
    for (int k = 1; k <= 3; ++k) add(theirs, bench::saleRecord(count + k, rng));
    for (int k = 4; k <= 5; ++k) add(rows, bench::saleRecord(count + k, rng));
    RecordList local(std::move(rows));
    store.device.store.mainDb().saveList(kSales, local);
    const auto pulled = std::make_shared<const std::string>(RecordList::encodeRows(theirs));
    theirs.clear();
    DocNumbering numbering(store.device.store);
    int renumbered = 0;
    const QString db = kavlo::books::keys::sales.databaseName();
    int n = 0;
    for (auto _ : state) {
        // As after a pull's merge: the stored list has a write not folded into its whole text yet.
        state.PauseTiming();
        local[static_cast<std::size_t>(++n) % local.size()]["note"] = "merged " + std::to_string(n);
        store.device.store.mainDb().saveList(kSales, local);
        store.device.outbox.clear();
        state.ResumeTiming();
        bool done = false;
        QEventLoop loop;
        auto body = [](DocNumbering& numbering, QString db, std::shared_ptr<const std::string> text, int& out, bool& d,
                       QEventLoop& l) -> QCoro::Task<> {
            out = co_await numbering.settlePulled(std::move(db), kSales, std::move(text));
            d = true;
            l.quit();
        };
        body(numbering, db, pulled, renumbered, done, loop);
        if (!done) loop.exec();
    }
    if (renumbered != 0) state.SkipWithError("a sale was renumbered");
    state.counters["pulled_MB"] = static_cast<double>(pulled->size()) / 1e6;
}
BENCHMARK(BM_SettlePulledList)->Args({100000, 0})->Args({100000, 1})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Memory held by a loaded 100,000-record list, and the peak while loading, per stored byte.
// The peak is the process's high-water mark: run this one on its own for a clean figure
// (--benchmark_filter=BM_LoadedListMemory).
void BM_LoadedListMemory(benchmark::State& state) {
    StoreFixture store(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Hand the memory freed by the set-up back to the system, so the load cannot reuse it unseen.
        malloc_trim(0);
        const long before = procStatusKb("VmRSS:");
        const long peakBefore = procStatusKb("VmHWM:");
        RecordList list = store.device.store.mainDb().loadList(kSales);
        const long held = procStatusKb("VmRSS:");
        const long peak = procStatusKb("VmHWM:");
        benchmark::DoNotOptimize(list);
        const double bytes = static_cast<double>(store.storedBytes);
        state.counters["stored_MB"] = bytes / 1e6;
        state.counters["held_per_byte"] = (held - before) * 1024.0 / bytes;
        state.counters["peak_per_byte"] = (std::max(peak, peakBefore) - before) * 1024.0 / bytes;
    }
}
BENCHMARK(BM_LoadedListMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {
// Encoding a whole list: the part of every save that grows with the list.
void BM_EncodeList(benchmark::State& state) {
    const RecordList list(bench::salesList(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(list.encode());
}
BENCHMARK(BM_EncodeList)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
