// The store engine on the shop-sized sales list: one committed sale against a bare SQLite
// transaction writing that sale's text, loading (speed and memory per stored byte), a merging
// pull with 100 rows changed on each side against one parse of the pulled text, and the longest
// stall of the UI thread while the list is loaded, merged, compacted or encoded for a push.
#include "proc_status.h"
#include "sales_generator.h"
#include "ui_stall.h"
#include "storage/record_list.h"
#include "store/list_store.h"
#include "store/memory_release.h"
#include "store/row_text.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
const QString kSales = QStringLiteral("kavlo_sales");

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The sales list and its text, made once per process (making 100,000 records takes seconds).
struct Sales {
    std::vector<Json> rows;
    std::string text;
};
const Sales& sales(int count) {
    static std::map<int, Sales> made;
    auto& s = made[count];
    if (s.rows.empty()) {
        s.rows = bench::salesList(count);
        s.text = RecordList::encodeRows(s.rows);
    }
    return s;
}

// A file as today's books leave it: kv_blobs holding the whole text, schema version 3.
void writeLegacyFile(const QString& path, const std::string& text) {
    QFile::remove(path);
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.execAndGet("PRAGMA journal_mode=WAL");
    db.exec("PRAGMA synchronous=FULL");
    db.exec("CREATE TABLE kv_blobs (key TEXT PRIMARY KEY, data TEXT NOT NULL, updated_at TEXT NOT NULL)");
    SQLite::Statement q(db, "INSERT INTO kv_blobs (key, data, updated_at) VALUES ('kavlo_sales', ?, '2024-03-05T14:07:09.120')");
    q.bindNoCopy(1, text);
    q.exec();
    db.exec("PRAGMA user_version = 3");
}


// The same single-record write without the engine: one row in its own transaction, same file settings.
struct BareSqlite {
    SQLite::Database db;
    explicit BareSqlite(const QString& path) : db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
        db.execAndGet("PRAGMA journal_mode=WAL");
        db.exec("PRAGMA synchronous=FULL");
        db.exec("CREATE TABLE IF NOT EXISTS sales (id TEXT PRIMARY KEY, data TEXT NOT NULL)");
    }
    void write(const std::string& id, const std::string& text) {
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement q(db, "INSERT OR REPLACE INTO sales (id, data) VALUES (?, ?)");
        q.bind(1, id);
        q.bindNoCopy(2, text);
        q.exec();
        tx.commit();
    }
};

// One sale changed or added and saved durably, against the bare write of that sale's text.
void BM_StoreCommitOneSale(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("kavlo.db"));
    writeLegacyFile(path, sales(count).text);
    store::ListStore s(path);
    store::StoredList list = s.load(kSales);
    BareSqlite bare(QDir(dir.path()).filePath(QStringLiteral("bare.db")));
    std::mt19937 rng(3);
    double bareMs = 0;
    int n = 0;
    for (auto _ : state) {
        ++n;
        std::string id;
        if (n % 2) {
            Json& sale = list.edit(static_cast<std::size_t>(n * 7919) % list.size());
            sale["note"] = "changed " + std::to_string(n);
            id = sale["id"].get<std::string>();
        } else {
            list.append(bench::saleRecord(count + n, rng));
            id = "new" + std::to_string(n);
        }
        s.save(list);
        state.PauseTiming();
        const std::string text = list.text(n % 2 ? static_cast<std::size_t>(n * 7919) % list.size() : list.size() - 1);
        const auto start = Clock::now();
        bare.write(id, text);
        bareMs += msSince(start);
        state.ResumeTiming();
    }
    state.counters["bare_ms"] = bareMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StoreCommitOneSale)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Loading the list on the calling thread from a store that has not seen it yet.
void BM_StoreLoad(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("kavlo.db"));
    const auto& text = sales(static_cast<int>(state.range(0))).text;
    writeLegacyFile(path, text);
    for (auto _ : state) {
        store::ListStore s(path);
        benchmark::DoNotOptimize(s.load(kSales));
    }
    state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_StoreLoad)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Memory held by the loaded list per stored byte, and the peak while loading. Run it on its own
// for a clean peak (--benchmark_filter=BM_StoreLoadedMemory).
void BM_StoreLoadedMemory(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("kavlo.db"));
    double bytes = 0;
    {
        const auto text = RecordList::encodeRows(bench::salesList(static_cast<int>(state.range(0))));
        bytes = static_cast<double>(text.size());
        writeLegacyFile(path, text);
    }
    for (auto _ : state) {
        malloc_trim(0);
        // The high-water mark starts again from here ("5" resets it), so the set-up's peak does not count.
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long before = procStatusKb("VmRSS:");
        const long peakBefore = procStatusKb("VmHWM:");
        store::ListStore s(path);
        auto loaded = bench::awaitMeasured(s.loadAsync(kSales));
        const long held = procStatusKb("VmRSS:");
        const long peak = procStatusKb("VmHWM:");
        benchmark::DoNotOptimize(loaded);
        state.counters["stored_MB"] = bytes / 1e6;
        state.counters["held_per_byte"] = (held - before) * 1024.0 / bytes;
        state.counters["peak_per_byte"] = (std::max(peak, peakBefore) - before) * 1024.0 / bytes;
    }
}
BENCHMARK(BM_StoreLoadedMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pulled text with 100 rows changed there, merged into the stored list with 100 other rows
// changed here; the same run parses the pulled text once with simdjson and with nlohmann.
void BM_StoreMergePulled(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Sales& base = sales(count);
    auto theirs = base.rows;
    for (int k = 0; k < 100; ++k) theirs[static_cast<std::size_t>(k * 997 + 11) % theirs.size()]["note"] = "theirs";
    const std::string pulled = RecordList::encodeRows(theirs);
    theirs.clear();
    theirs.shrink_to_fit();
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("kavlo.db"));
    double parseMs = 0, nlohmannMs = 0, stallMs = 0;
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(pulled);
    benchmark::DoNotOptimize(parser.parse(padded).error());  // its buffers are made once
    for (auto _ : state) {
        state.PauseTiming();
        writeLegacyFile(path, base.text);
        auto s = std::make_unique<store::ListStore>(path);
        {
            store::StoredList list = s->load(kSales);
            for (int k = 0; k < 100; ++k) list.edit(static_cast<std::size_t>(k * 1499 + 3) % list.size())["note"] = "mine";
            s->save(list);
        }
        auto start = Clock::now();
        benchmark::DoNotOptimize(parser.parse(padded).error());
        parseMs += msSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(json::parse(pulled));
        nlohmannMs += msSince(start);
        // The texts as the sync hands them over: shared, not copied.
        auto sharedBase = store::sharedText(base.text);
        auto sharedPulled = store::sharedText(pulled);
        state.ResumeTiming();
        auto [outcome, stall] = bench::awaitMeasured(s->mergePulled(kSales, std::move(sharedBase), std::move(sharedPulled)));
        benchmark::DoNotOptimize(outcome);
        stallMs = std::max(stallMs, stall);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["simdjson_parse_ms"] = parseMs / iterations;
    state.counters["nlohmann_parse_ms"] = nlohmannMs / iterations;
    state.counters["ui_stall_ms"] = stallMs;
}
BENCHMARK(BM_StoreMergePulled)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The longest UI stall while each heavy operation runs on its worker: loading, merging a pull,
// compacting after a save, building the text for a push after a save.
void BM_StoreUiStalls(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Sales& base = sales(count);
    auto theirs = base.rows;
    for (int k = 0; k < 100; ++k) theirs[static_cast<std::size_t>(k * 997 + 11) % theirs.size()]["note"] = "theirs";
    const std::string pulled = RecordList::encodeRows(theirs);
    theirs.clear();
    theirs.shrink_to_fit();
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("kavlo.db"));
    std::map<std::string, double> longest;
    std::map<std::string, double> wall;
    std::map<std::string, double> busy;  // the UI thread's own share of its longest stall
    auto note = [&](const char* what, double stall, Clock::time_point start) {
        longest[what] = std::max(longest[what], stall);
        busy[what] = std::max(busy[what], bench::lastBusyMs());
        wall[what] += msSince(start);
    };
    auto idle = []() -> QCoro::Task<int> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1000));
        co_return 0;
    };
    for (auto _ : state) {
        writeLegacyFile(path, base.text);
        store::ListStore s(path);
        // The machine's own floor: the longest gap while the UI thread waits on nothing at all.
        auto start = Clock::now();
        auto [nothing, idleStall] = bench::awaitMeasured(idle());
        note("idle", idleStall, start);
        benchmark::DoNotOptimize(nothing);
        start = Clock::now();
        auto [list, loadStall] = bench::awaitMeasured(s.loadAsync(kSales));
        note("load", loadStall, start);
        list.edit(5)["note"] = "mine";
        s.save(list);
        start = Clock::now();
        auto [merged, mergeStall] = bench::awaitMeasured(s.mergePulled(kSales, base.text, pulled));
        note("merge", mergeStall, start);
        start = Clock::now();
        auto [compacted, compactStall] = bench::awaitMeasured(s.compact(kSales));
        note("compact", compactStall, start);
        list = s.load(kSales);
        list.edit(9)["note"] = "again";
        s.save(list);
        start = Clock::now();
        auto [push, pushStall] = bench::awaitMeasured(s.textAsync(kSales));  // what a push reads
        note("push", pushStall, start);
        benchmark::DoNotOptimize(merged);
        benchmark::DoNotOptimize(compacted);
        benchmark::DoNotOptimize(push);
    }
    const double iterations = static_cast<double>(state.iterations());
    for (const auto& [what, ms] : longest) state.counters[what + "_stall_ms"] = ms;
    for (const auto& [what, ms] : busy) state.counters[what + "_busy_ms"] = ms;
    for (const auto& [what, ms] : wall) state.counters[what + "_wall_ms"] = ms / iterations;
}
BENCHMARK(BM_StoreUiStalls)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {
// Where a load's time goes: splitting and checking the text alone, against one simdjson parse.
void BM_StoreScanRows(benchmark::State& state) {
    const auto& text = sales(static_cast<int>(state.range(0))).text;
    for (auto _ : state) benchmark::DoNotOptimize(store::scanRows(text, "bench"));
    state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_StoreScanRows)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SimdjsonParse(benchmark::State& state) {
    const simdjson::padded_string padded(sales(static_cast<int>(state.range(0))).text);
    simdjson::dom::parser parser;
    for (auto _ : state) benchmark::DoNotOptimize(parser.parse(padded).error());
    state.SetBytesProcessed(static_cast<int64_t>(padded.size()) * state.iterations());
}
BENCHMARK(BM_SimdjsonParse)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
