// The notification checks over a large shop: 20,000 products (2 % low, 10 % tracking expiry with
// one lot each) and 5,000 customers with four dated entries each (5 % overdue).
//
// - NotificationPassSteady: one whole pass as the 900 s timer runs it once every alert of the day
//   is already marked (lists loaded from SQLite, every check, nothing stored; no device id, so no
//   poll).
// - NotificationChecksInMemory: low stock, shop expiry and customer overdue over lists already in
//   memory (the rule work alone).
// - NotificationPassFirst: the first pass of a day, storing every alert (about 1,850 rows and marks).

#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/preferences.h"
#include "services/kavlo_notification_service.h"
#include "sync/device_services.h"
#include "storage/local_db.h"
#include "sync/sync_outbox.h"
#include "utils/clock.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

namespace nc = notification_checks;

constexpr int kProducts = 20'000;
constexpr int kCustomers = 5'000;

struct Shop {
    std::vector<Json> products;
    std::vector<Json> lots;
    std::vector<Json> customers;
};

Shop makeShop(const QDate& today, timetext::Instant now) {
    Shop shop;
    shop.products.reserve(kProducts);
    for (int i = 0; i < kProducts; ++i) {
        Json p{{"id", "p" + std::to_string(i)}, {"name", "Product " + std::to_string(i)}, {"quantity", 100}, {"sold", i % 50 == 0 ? 97 : 40}};
        if (i % 10 == 0) {
            p["trackExpiry"] = true;
            shop.lots.push_back(Json{{"id", "lot" + std::to_string(i)},
                                     {"item", p["name"]},
                                     {"qty", 10},
                                     {"consumed", 2},
                                     {"expiry", timetext::isoDate(today.addDays(i % 200 - 20)).toStdString()}});
        }
        shop.products.push_back(std::move(p));
    }
    auto daysAgo = [now](int days) {
        return timetext::localIso(timetext::Instant{now.microsSinceEpoch - qint64(days) * 86'400'000'000}).toStdString();
    };
    shop.customers.reserve(kCustomers);
    for (int i = 0; i < kCustomers; ++i) {
        const bool overdue = i % 20 == 0;
        Json tx = Json::array();
        tx.push_back({{"amount", 500}, {"date", daysAgo(overdue ? 90 : 20)}});
        tx.push_back({{"amount", -100}, {"date", daysAgo(overdue ? 60 : 10)}});
        tx.push_back({{"amount", 200}, {"date", daysAgo(overdue ? 50 : 8)}});
        tx.push_back({{"amount", -100}, {"date", daysAgo(overdue ? 45 : 5)}});
        shop.customers.push_back(
            Json{{"name", "Customer " + std::to_string(i)}, {"phone", "22200000"}, {"balance", 500}, {"transactions", std::move(tx)}});
    }
    return shop;
}

// A store in a temporary folder with the shop saved in it, and the service pointed at it.
class Fixture {
public:
    Fixture() {
        clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120")));
        LocalDb::Environment env;
        env.supportDir = dir.path();
        env.documentsDir = dir.path();
        env.preferences = &prefs;
        env.clock = &clock;
        device.store.setUp(env);
        device.outbox.clear();
        prefs.setString(QStringLiteral("language"), QStringLiteral("fr"));
        shop = makeShop(clock.nowLocal().date(), clock.now());
        LocalDb& db = device.store.mainDb();
        db.setString(QStringLiteral("kavlo_inventory"), RecordList::encodeRows(shop.products));
        db.setString(QStringLiteral("kavlo_stock_batches"), RecordList::encodeRows(shop.lots));
        db.setString(QStringLiteral("kavlo_customers"), RecordList::encodeRows(shop.customers));
        notifications.setUp({&prefs, &clock, QString()});
    }
    ~Fixture() {
        notifications.setUp({});
        device.store.setUp({});
        device.outbox.clear();
    }

    void pass() {
        bool done = false;
        QEventLoop loop;
        auto run = [this](bool& d, QEventLoop& l) -> QCoro::Task<> {
            co_await notifications.runChecks();
            d = true;
            l.quit();
        };
        run(done, loop);
        if (!done) loop.exec();
    }

    QTemporaryDir dir;
    MemoryPreferences prefs;
    FakeClock clock;
    Shop shop;
    DeviceServices device;
    KavloNotificationService notifications{device.store, device.auth};
};

void NotificationPassSteady(benchmark::State& state) {
    Fixture f;
    f.pass();  // marks every alert of the day
    for (auto _ : state) f.pass();
    state.counters["alerts_stored"] = static_cast<double>(f.notifications.unreadCount().value());
}
BENCHMARK(NotificationPassSteady)->Unit(benchmark::kMillisecond);

void NotificationChecksInMemory(benchmark::State& state) {
    FakeClock clock;
    clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120")));
    const Shop shop = makeShop(clock.nowLocal().date(), clock.now());
    const nc::CheckTime time = nc::CheckTime::at(clock.now(), QStringLiteral("fr"));
    const std::vector<int> thresholds = nc::cleanThresholds({});
    std::size_t alerts = 0;
    const nc::Sink sink = [&alerts](const nc::Alert&) { ++alerts; };
    for (auto _ : state) {
        alerts = 0;
        nc::lowStock(shop.products, time, sink);
        nc::shopExpiry(shop.products, shop.lots, thresholds, time, sink);
        nc::customerOverdue(shop.customers, time, sink);
        benchmark::DoNotOptimize(alerts);
    }
    state.counters["alerts"] = static_cast<double>(alerts);
}
BENCHMARK(NotificationChecksInMemory)->Unit(benchmark::kMillisecond);

void NotificationPassFirst(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fixture>();
        state.ResumeTiming();
        f->pass();
        state.PauseTiming();
        state.counters["alerts_stored"] = static_cast<double>(f->notifications.unreadCount().value());
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(NotificationPassFirst)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
