// The sync against the stand-in on loopback: a pull that merges a shop-sized sales list changed on
// both sides, one outbox flush of 40 keys, and what naming a push's base costs.
#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "books/doc_numbering.h"
#include "sales_generator.h"
#include "net/http_client.h"
#include "sync/device_services.h"
#include "storage/record_list.h"
#include "storage/text_shape.h"
#include "store/row_text.h"
#include "sync/server_sync_service.h"
#include "net/sync_auth.h"
#include "sync/sync_outbox.h"
#include "standin_account.h"
#include "standin_google.h"
#include "standin_server.h"
#include "standin_sync.h"
#include "ui_stall.h"
#include "utils/json_read.h"
#include "utils/json_util.h"
#include "utils/clock.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

const QString kWorkspace = QStringLiteral("KVL-0B0B-1C1C");
const QString kSales = QStringLiteral("kavlo_sales");

// Runs the event loop until the task ends.
template <typename T>
T finish(QCoro::Task<T> task) {
    std::optional<T> out;
    QEventLoop loop;
    auto body = [](QCoro::Task<T> t, std::optional<T>& result, QEventLoop& l) -> QCoro::Task<> {
        result = co_await std::move(t);
        l.quit();
    };
    body(std::move(task), out, loop);
    if (!out) loop.exec();
    return *out;
}

void finishVoid(QCoro::Task<> task) {
    bool done = false;
    QEventLoop loop;
    auto body = [](QCoro::Task<> t, bool& d, QEventLoop& l) -> QCoro::Task<> {
        co_await std::move(t);
        d = true;
        l.quit();
    };
    body(std::move(task), done, loop);
    if (!done) loop.exec();
}

void settle(const ServerSyncService& sync) {
    while (sync.busy() > 0) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// The stand-in on 127.0.0.1 with an owner's grant for the workspace, and one device's store.
struct SyncFixture {
    QTemporaryDir dir;
    // The stand-in runs on a thread of its own when a benchmark measures the UI thread's stalls
    // (serving 146 MB on the UI thread would count as the program's stall).
    QThread serverThread;
    std::unique_ptr<QObject> serverHome;
    std::unique_ptr<standin::Server> server;
    MemoryPreferences prefs;
    MemorySecureStorage secure;
    FakeClock clock{*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120"))};
    std::unique_ptr<DeviceServices> device = std::make_unique<DeviceServices>();

    // Runs `work` where the stand-in lives and waits for it.
    template <typename F>
    void onServer(F work) {
        if (!serverHome) {
            work();
            return;
        }
        QMetaObject::invokeMethod(serverHome.get(), work, Qt::BlockingQueuedConnection);
    }

    explicit SyncFixture(bool serverOnItsOwnThread = false) {
        if (serverOnItsOwnThread) {
            serverHome = std::make_unique<QObject>();
            serverHome->moveToThread(&serverThread);
            serverThread.start();
        }
        onServer([this] {
            server = std::make_unique<standin::Server>(dir.filePath(QStringLiteral("standin.db")));
            standin::registerAccountRoutes(*server);
            standin::registerGoogleRoutes(*server);
            standin::registerSyncRoutes(*server);
            server->listenLocal(0);
        });
        QString token;
        const QString email = QStringLiteral("bench@example.com");
        onServer([&] { token = standin::google::issueIdToken(*server, email); });
        device->api.init(server->baseUrl() + QStringLiteral("/api"));
        device->api.initAuth();
        device->sync.init(server->baseUrl() + QStringLiteral("/api/sync"));
        device->sync.initAuth();
        finishVoid(device->auth.loadGrant(secure, prefs));
        finish(device->api.googleLink(QStringLiteral("device-B"), email, token, kWorkspace));

        LocalDb::Environment env;
        env.supportDir = dir.path();
        env.documentsDir = dir.path();
        env.preferences = &prefs;
        env.clock = &clock;
        device->store.setUp(env);
        device->outbox.clear();
        device->sync.setIdentity(kWorkspace, QStringLiteral("device-B"));
        device->sync.setPulledOnce(true);
        device->outbox.setMeta(QStringLiteral("2024-03-05T14:07:09.120"));
    }
    ~SyncFixture() {
        settle(device->sync);
        device.reset();
        onServer([this] { server.reset(); });
        serverThread.quit();
        serverThread.wait();
    }

    // The text another device pushed, sent straight through this device's client with its own
    // grant (the stand-in binds grants to devices and keeps no sender with a blob).
    void pushAs(const QString& device, const QString& key, const std::string& data, const QString& time) {
        Json body = Json::object();
        body["workspace_id"] = kWorkspace.toStdString();
        body["device_id"] = device.toStdString();
        Json blob = Json::object();
        blob["db_name"] = "kavlo";
        blob["key"] = key.toStdString();
        blob["data"] = data;
        blob["updated_at"] = time.toStdString();
        body["blobs"] = Json::array({blob});
        finish(this->device->sync.client().postJson(QStringLiteral("/push"), std::move(body)));
    }
};

// The machine's own floor, measured as the stalls are: the longest gap of the 10 ms timer while
// the UI thread waits on nothing for a second.
double idleFloorMs() {
    bench::StallMeter meter;
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    return meter.longestMs();
}

// Rows [from, from + count) of the list with their total changed.
std::vector<Json> changed(std::vector<Json> rows, int from, int count, double delta) {
    for (int i = from; i < from + count; ++i) rows[static_cast<std::size_t>(i)]["total"] = rows[static_cast<std::size_t>(i)]["total"].get<double>() + delta;
    return rows;
}

// The stand-in runs on a thread of its own, so the UI thread's CPU and stall are the program's
// alone (serving the 146 MB reply is the server's work).
// With arg 1 as the program pulls: the other device also wrote 100 new sales, which come first,
// and the pulled list's numbers are settled (read while the list merges) before the pull ends.
void BM_PullAndMergeSalesList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool asTheProgram = state.range(1) != 0;
    SyncFixture fx(true);
    const std::vector<Json> withNew = bench::salesList(count + 100);
    const std::vector<Json> base(withNew.begin(), withNew.begin() + count);
    const std::string baseText = RecordList::encodeRows(base);
    // The other device changed 100 rows at the start of the list, this one 100 rows at its end.
    std::vector<Json> remoteRows = changed(base, 0, 100, 1.0);
    if (asTheProgram) remoteRows.insert(remoteRows.begin(), withNew.begin() + count, withNew.end());
    const std::string remoteText = RecordList::encodeRows(remoteRows);
    DocNumbering numbering(fx.device->store);
    if (asTheProgram) {
        fx.device->sync.setPulledListHook([&numbering](QString db, QString key, SyncOutbox::SharedText pulled,
                                                       std::shared_ptr<void> ahead) -> QCoro::Task<> {
            co_await numbering.settlePulled(std::move(db), std::move(key), std::move(pulled),
                                            std::static_pointer_cast<DocNumbering::PulledRead>(std::move(ahead)));
        });
        fx.device->sync.setPulledListAhead([](const QString& db, const QString& key, const SyncOutbox::SharedText& pulled) {
            return std::static_pointer_cast<void>(DocNumbering::readPulledAhead(db, key, pulled));
        });
    }
    const std::string localText = RecordList::encodeRows(changed(base, count - 100, 100, 2.0));
    fx.pushAs(QStringLiteral("device-B"), kSales, remoteText, QStringLiteral("2024-03-05T14:07:10.000"));
    // The merged text the flush offers is refused, so every round pulls the same text.
    fx.onServer([&] { standin::sync::rejectBlob(*fx.server, kWorkspace, QStringLiteral("kavlo"), kSales); });

    std::size_t mergedBytes = 0;
    double stall = 0, idle = 0, busy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fx.clock.advanceMs(1000);
        fx.device->sync.setPulledOnce(false);  // the write's own push stays home: the pull below merges it
        fx.device->store.mainDb().setString(kSales, localText);  // pending
        fx.device->sync.setPulledOnce(true);
        fx.device->outbox.setBase(QStringLiteral("kavlo"), kSales, baseText);
        fx.prefs.remove(QString::fromLatin1(ServerSyncService::lastSyncKey));
        // Base writes run on the outbox's worker: the set-up's (and the last round's) end here.
        fx.device->outbox.settleBases();
        idle = std::max(idle, idleFloorMs());
        state.ResumeTiming();

        bench::StallMeter meter;
        const bool ok = finish(fx.device->sync.pullAndMerge());
        stall = std::max(stall, meter.longestMs());
        busy = std::max(busy, meter.longestBusyMs());

        state.PauseTiming();
        settle(fx.device->sync);  // the flush after the pull
        mergedBytes = fx.device->store.mainDb().getString(kSales)->size();
        if (!ok) state.SkipWithError("the pull failed");
        state.ResumeTiming();
    }
    fx.device->sync.setPulledListHook({});
    fx.device->sync.setPulledListAhead({});
    state.counters["list_mb"] = static_cast<double>(mergedBytes) / 1e6;
    state.counters["stall_ms"] = stall;
    state.counters["stall_busy_ms"] = busy;
    state.counters["idle_stall_ms"] = idle;
}
BENCHMARK(BM_PullAndMergeSalesList)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// A flush of the 146 MB sales list with 100 rows changed here, the server's text unchanged since
// the last pull (arg 0) or changed meanwhile by another device in 100 other rows (arg 1), which the
// flush's pull merges first. The stand-in runs on its own thread; stall_ms is the UI thread's
// longest stall during the flush, stall_busy_ms the most CPU time it spent between two ticks
// (its own share of a stall; the rest is waiting for a core on a loaded machine).
void BM_FlushSalesList(benchmark::State& state) {
    const bool serverChanged = state.range(1) != 0;
    const int count = static_cast<int>(state.range(0));
    SyncFixture fx(true);
    const std::vector<Json> base = bench::salesList(count);
    const std::string baseText = RecordList::encodeRows(base);
    const std::string remoteText = RecordList::encodeRows(changed(base, 0, 100, 1.0));
    const std::string localText = RecordList::encodeRows(changed(base, count - 100, 100, 2.0));
    double stall = 0, idle = 0, busy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fx.clock.advanceMs(1000);
        fx.pushAs(QStringLiteral("device-B"), kSales, baseText, QStringLiteral("2024-03-05T14:00:00.000"));
        ServerSyncService& sync = fx.device->sync;
        fx.device->store.mainDb().setStringFromServer(kSales, baseText, QStringLiteral("2024-03-05T14:00:00.000"));
        fx.device->outbox.markSynced(QStringLiteral("kavlo"), kSales, baseText);
        settle(sync);
        finish(sync.pullAndMerge());  // this device is up to date with the server
        settle(sync);
        if (serverChanged) fx.pushAs(QStringLiteral("device-B"), kSales, remoteText, QStringLiteral("2024-03-05T14:07:05.000"));
        sync.setPulledOnce(false);  // the write's own push stays home: the flush below sends it
        fx.device->store.mainDb().setString(kSales, localText);
        sync.setPulledOnce(true);
        fx.device->outbox.settleBases();
        idle = std::max(idle, idleFloorMs());
        state.ResumeTiming();

        bench::StallMeter meter;
        finishVoid(sync.flushPending());
        stall = std::max(stall, meter.longestMs());
        busy = std::max(busy, meter.longestBusyMs());

        state.PauseTiming();
        settle(sync);
        if (!fx.device->outbox.pending().empty()) state.SkipWithError("the list was left pending");
        state.ResumeTiming();
    }
    state.counters["stall_ms"] = stall;
    state.counters["stall_busy_ms"] = busy;
    state.counters["idle_stall_ms"] = idle;
}
BENCHMARK(BM_FlushSalesList)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// What a push pays to name its base: the digest of the sales list's base, read on the outbox's
// worker (kept beside the base since it was written, so the text is neither read nor hashed).
// base_mb is the base's size; digest_write_ms what writing the base with its digest took.
void BM_NameBaseOfSalesList(benchmark::State& state) {
    SyncFixture fx;
    const std::string baseText = RecordList::encodeRows(bench::salesList(static_cast<int>(state.range(0))));
    const auto written = std::chrono::steady_clock::now();
    fx.device->outbox.setBase(QStringLiteral("kavlo"), kSales, baseText);
    fx.device->outbox.settleBases();
    const auto writeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - written).count();
    for (auto _ : state) {
        const auto digests = finish(fx.device->outbox.baseDigestsAsync({{QStringLiteral("kavlo"), kSales}}));
        if (digests.size() != 1) state.SkipWithError("the base was not named");
    }
    state.counters["base_mb"] = static_cast<double>(baseText.size()) / 1e6;
    state.counters["digest_write_ms"] = writeMs;
}
BENCHMARK(BM_NameBaseOfSalesList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Flush40Keys(benchmark::State& state) {
    const int recordsPerKey = static_cast<int>(state.range(0));
    SyncFixture fx;
    std::vector<std::pair<QString, QString>> keys;
    fx.device->sync.setPulledOnce(false);  // the set-up's writes are not pushed one by one
    for (int k = 0; k < 40; ++k) {
        const QString key = QStringLiteral("list_%1").arg(k);
        fx.clock.advanceMs(10);
        fx.device->store.mainDb().setString(key, RecordList::encodeRows(bench::salesList(recordsPerKey, 100 + k)));
        keys.emplace_back(key, *fx.device->store.mainDb().getUpdatedAt(key));
    }
    fx.device->sync.setPulledOnce(true);
    int requests = 0;
    const QList<int> before = standin::sync::pushSizes(*fx.server, kWorkspace);
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& [key, time] : keys) fx.device->outbox.markPending(QStringLiteral("kavlo"), key, time);
        state.ResumeTiming();

        finishVoid(fx.device->sync.flushPending());

        state.PauseTiming();
        if (!fx.device->outbox.pending().empty()) state.SkipWithError("keys were left pending");
        state.ResumeTiming();
    }
    requests = static_cast<int>(standin::sync::pushSizes(*fx.server, kWorkspace).size() - before.size());
    state.counters["requests_per_flush"] = static_cast<double>(requests) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Flush40Keys)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Reading a pull's answer that carries the whole sales list: the text parsed into the record type,
// the list a text inside it (answer_mb is the answer's size).
void BM_ReadPullAnswer(benchmark::State& state) {
    Json blob = Json::object();
    blob["db_name"] = "kavlo";
    blob["key"] = "kavlo_sales";
    blob["data"] = RecordList::encodeRows(bench::salesList(static_cast<int>(state.range(0))));
    blob["updated_at"] = "2024-03-05T14:07:09.000";
    Json reply = Json::object();
    reply["success"] = true;
    reply["blobs"] = Json::array({blob});
    const std::string answer = reply.dump();
    blob = Json();
    reply = Json();
    // 0: the fast parser whole (its string buffer, then a copy into the record); 1: the long
    // texts read apart, each unescaped once into its string.
    const bool apart = state.range(1) != 0;
    for (auto _ : state) {
        std::optional<Json> read = apart ? json::parseWithLongTexts(answer) : json::parseInPlace(answer);
        if (!read) state.SkipWithError("the answer was not read");
        benchmark::DoNotOptimize(read);
        state.PauseTiming();
        read.reset();
        state.ResumeTiming();
    }
    state.counters["answer_mb"] = static_cast<double>(answer.size()) / 1e6;
}
BENCHMARK(BM_ReadPullAnswer)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The check of a pulled sales list against the key (100 new sales first, 100 changed), alone
// (arg 0) or split against the stored rows it mostly holds (arg 1), the split kept for the merge.
void BM_CheckPulledSalesList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool againstStored = state.range(1) != 0;
    const std::vector<Json> withNew = bench::salesList(count + 100);
    const std::vector<Json> base(withNew.begin(), withNew.begin() + count);
    const std::string storedText = RecordList::encodeRows(base);
    std::vector<Json> remoteRows = base;
    for (int i = 0; i < 100 && i < count; ++i) remoteRows[static_cast<std::size_t>(i)]["total"] = 1.5 + i;
    remoteRows.insert(remoteRows.begin(), withNew.begin() + count, withNew.end());
    const std::string pulled = RecordList::encodeRows(remoteRows);
    const store::ScannedRows stored = store::scanRows(storedText, "stored");
    for (auto _ : state) {
        std::optional<store::ScannedRows> rows;
        const bool fits = againstStored ? text_shape::fits(pulled, std::string_view("[{"), &stored.rows, &rows)
                                        : text_shape::fits(pulled, std::string_view("[{"));
        if (!fits || (againstStored && (!rows || rows->rows.size() != remoteRows.size()))) state.SkipWithError("not fitted");
        benchmark::DoNotOptimize(rows);
    }
    state.counters["list_mb"] = static_cast<double>(pulled.size()) / 1e6;
}
BENCHMARK(BM_CheckPulledSalesList)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
