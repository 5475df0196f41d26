// The stock lots and moves of a large shop (bench/shop_generator.h: 20,000 products, 50,000 or
// 100,000 lots, 10 % tracking expiry, 5 % out of step with their lots).
//
// - StockReconcileAll: the reconciliation the shop runs at each module load, over lots read from
//   SQLite; the out-of-step products get their adjust lots or lose units (the lots are read again,
//   untimed, before each pass).
// - StockReconcileAllInStep: the same pass once everything is in step (nothing to change).
// - StockConsumeRestore: a sale of 20 units of the product with the most lots taken from its lots
//   and given back.
// - StockLedgerFlushFullLog: 20 queued moves flushed into a stored log of 5000 (read, append, cut,
//   number the adjustments, write).
// - StockExpiryGroups: every open dated lot of the tracked products placed in its alert stage, as
//   the expiry report groups them.

#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "books/books.h"
#include "books/doc_numbering.h"
#include "storage/local_db.h"
#include "storage/local_store.h"
#include "account/session_actor.h"
#include "shop_generator.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_expiry.h"
#include "stock/core/stock_ledger.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>

namespace {

using kavlo::stock::StockBatchStore;

const QString kLots = QStringLiteral("kavlo_stock_batches");
const QString kMoves = QStringLiteral("kavlo_stock_moves");

// The shops, made once per shape for the process.
const bench::Shop& shopOf(int products, int lots) {
    static std::map<std::pair<int, int>, bench::Shop> made;
    auto& shop = made[{products, lots}];
    if (shop.products.empty()) {
        bench::ShopShape shape;
        shape.products = products;
        shape.lots = lots;
        shop = bench::makeShop(shape);
    }
    return shop;
}

struct Fixture {
    explicit Fixture(const bench::Shop& shop) {
        clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120")));
        LocalDb::Environment env;
        env.supportDir = dir.path();
        env.documentsDir = dir.path();
        env.preferences = &prefs;
        env.clock = &clock;
        store.setUp(env);
        store.mainDb().setString(kLots, RecordList::encodeRows(shop.lots));
        lots.load();
    }
    ~Fixture() { store.setUp({}); }

    QTemporaryDir dir;
    MemoryPreferences prefs;
    FakeClock clock;
    LocalStore store;
    kavlo::books::Books books{store};
    StockBatchStore lots{books};
};

bool isDeleted(const Json& product) { return json::text(product, "status") == QLatin1String("deleted"); }

void StockReconcileAll(benchmark::State& state) {
    const bench::Shop& shop = shopOf(int(state.range(0)), int(state.range(1)));
    Fixture f(shop);
    std::size_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.lots.load(true);
        const std::size_t before = f.lots.batches().size();
        state.ResumeTiming();
        benchmark::DoNotOptimize(f.lots.reconcileAll(shop.products, isDeleted));
        added = f.lots.batches().size() - before;
    }
    state.counters["lots_added"] = double(added);
}
BENCHMARK(StockReconcileAll)->Args({20'000, 50'000})->Args({20'000, 100'000})->Unit(benchmark::kMillisecond);

void StockReconcileAllInStep(benchmark::State& state) {
    const bench::Shop& shop = shopOf(int(state.range(0)), int(state.range(1)));
    Fixture f(shop);
    f.lots.reconcileAll(shop.products, isDeleted);
    for (auto _ : state) {
        const bool changed = f.lots.reconcileAll(shop.products, isDeleted);
        if (changed) state.SkipWithError("a second pass changed lots");
    }
}
BENCHMARK(StockReconcileAllInStep)->Args({20'000, 50'000})->Args({20'000, 100'000})->Unit(benchmark::kMillisecond);

void StockConsumeRestore(benchmark::State& state) {
    const bench::Shop& shop = shopOf(20'000, int(state.range(0)));
    Fixture f(shop);
    // The product with the most lots.
    QString busiest;
    std::size_t most = 0;
    for (const Json& product : shop.products) {
        const QString name = json::text(product, "name");
        const std::size_t n = f.lots.forItem(name).size();
        if (n > most) {
            most = n;
            busiest = name;
        }
    }
    for (auto _ : state) {
        const Json taken = f.lots.consume(busiest, 20, 1.0);
        f.lots.restoreAlloc(busiest, &taken, 20);
    }
    state.counters["product_lots"] = double(most);
}
BENCHMARK(StockConsumeRestore)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void StockLedgerFlushFullLog(benchmark::State& state) {
    const bench::Shop& shop = shopOf(20'000, 50'000);
    Fixture f(shop);
    DocNumbering numbering(f.store);
    SessionActor actor;
    kavlo::books::Books books(f.store, &numbering);
    kavlo::stock::StockLedger ledger(books, actor);
    std::vector<Json> old;
    for (int i = 0; i < 5000; ++i)
        old.push_back(Json{{"ts", "2024-01-01T00:00:00.000"}, {"name", bench::productName(i)}, {"type", i % 7 ? "sale" : "adjust"},
                           {"delta", -1}, {"qty", 40}, {"sold", 12}, {"left", 28}});
    f.store.mainDb().setString(kMoves, RecordList::encodeRows(old));
    // Number the stored adjustments once, so each pass numbers only its new ones.
    ledger.record(shop.products[0], 1, kavlo::stock::StockMoveType::adjust);
    const auto flush = [&ledger] {
        QEventLoop loop;
        bool done = false;
        auto run = [](kavlo::stock::StockLedger& l, bool& d, QEventLoop& e) -> QCoro::Task<> {
            co_await l.flush();
            d = true;
            e.quit();
        };
        run(ledger, done, loop);
        if (!done) loop.exec();
    };
    flush();
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i)
            ledger.record(shop.products[std::size_t(i)], i % 5 ? -1 : 2,
                          i % 5 ? kavlo::stock::StockMoveType::sale : kavlo::stock::StockMoveType::adjust);
        flush();
        if (!ledger.pending().empty()) state.SkipWithError("the flush kept its moves");
    }
}
BENCHMARK(StockLedgerFlushFullLog)->Unit(benchmark::kMillisecond);

void StockExpiryGroups(benchmark::State& state) {
    const bench::Shop& shop = shopOf(20'000, int(state.range(0)));
    Fixture f(shop);
    const QDate today = f.clock.nowLocal().date();
    const std::vector<int> periods = kavlo::stock::ExpiryAlerts::defaults();
    std::map<QString, std::size_t> groups;
    for (auto _ : state) {
        groups.clear();
        for (const Json& product : shop.products) {
            if (!kavlo::stock::StockExpiry::isTracked(&product)) continue;
            for (const Json* lot : f.lots.forItem(json::text(product, "name"), true, true)) {
                const auto days = kavlo::stock::StockExpiry::daysUntil(lot->value("expiry", Json()), today);
                const auto stage = days ? kavlo::stock::ExpiryAlerts::stageOf(*days, periods) : std::nullopt;
                ++groups[stage.value_or(QStringLiteral("none"))];
            }
        }
        benchmark::DoNotOptimize(groups);
    }
    std::size_t rows = 0;
    for (const auto& [stage, n] : groups) rows += n;
    state.counters["rows"] = double(rows);
}
BENCHMARK(StockExpiryGroups)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
