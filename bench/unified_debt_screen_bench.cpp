// The unified debt screen over the shop generator's books (100,000 sales, 5,000 customers with
// about 20 entries each, a year of purchases): its first build, a search keystroke and a side
// toggle from the kept figures, and one payment applied and saved through the store end to end.
#include "books/books.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "debt/core/debt_actions.h"
#include "debt/ui/unified_debt_screen.h"
#include "platform/doubles/platform_doubles.h"
#include "shop_generator.h"
#include "storage/local_db.h"
#include "sync/device_services.h"
#include "sync/sync_outbox.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using kavlo::debt::DebtBookView;
using kavlo::debt::UnifiedDebtScreen;

bench::PaymentsShop& shop() {
    static bench::PaymentsShop s = bench::paymentsShop();
    return s;
}

struct ScreenRig {
    MemoryPreferences prefs;
    quint64 version = 1;
    UnifiedDebtScreen::Inputs inputs() {
        UnifiedDebtScreen::Inputs in;
        in.lang = QStringLiteral("fr");
        in.currency = QStringLiteral("MRU");
        bench::PaymentsShop* s = &shop();
        in.lists = [s] { return DebtBookView::Lists{&s->customers, &s->suppliers, &s->sales, &s->purchases}; };
        in.version = [this] { return version; };
        in.preferences = &prefs;
        return in;
    }
};

void settle() { QApplication::processEvents(); }

// A new screen (the figures worked out from the lists), laid out and shown at 1280 x 800.
void BM_DebtScreenFirstBuild(benchmark::State& state) {
    ScreenRig rig;
    for (auto _ : state) {
        ++rig.version;
        UnifiedDebtScreen screen(rig.inputs());
        screen.resize(1280, 800);
        screen.show();
        settle();
        benchmark::DoNotOptimize(screen.table());
    }
}
BENCHMARK(BM_DebtScreenFirstBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DebtScreenSearchKeystroke(benchmark::State& state) {
    ScreenRig rig;
    UnifiedDebtScreen screen(rig.inputs());
    screen.resize(1280, 800);
    screen.show();
    settle();
    int n = 0;
    for (auto _ : state) {
        screen.setQuery(n++ % 2 ? QStringLiteral("SI-00012") : QStringLiteral("SI-0001"));
        settle();
    }
}
BENCHMARK(BM_DebtScreenSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DebtScreenSideToggle(benchmark::State& state) {
    ScreenRig rig;
    UnifiedDebtScreen screen(rig.inputs());
    screen.resize(1280, 800);
    screen.show();
    settle();
    screen.showSide(true);  // both sides worked out once
    settle();
    for (auto _ : state) {
        screen.showSide(!screen.isSupplier());
        settle();
    }
}
BENCHMARK(BM_DebtScreenSideToggle)->Unit(benchmark::kMillisecond)->UseRealTime();

// One payment of 1 on a customer with a balance: found again, spread, saved in one transaction
// with the name check and the stored balance read again.
void BM_DebtPaymentSaved(benchmark::State& state) {
    QTemporaryDir dir;
    DeviceServices device;
    LocalDb::Environment env;
    env.supportDir = dir.path();
    env.documentsDir = dir.path();
    device.store.setUp(env);
    {
        RecordList customers(shop().customers);
        RecordList sales(shop().sales);
        device.store.mainDb().saveList(QStringLiteral("kavlo_customers"), customers);
        device.store.mainDb().saveList(QStringLiteral("kavlo_sales"), sales);
    }
    DocNumbering numbering(device.store);
    kavlo::books::Books books(device.store, &numbering);
    const std::vector<Json>& customers = books.list(kavlo::books::keys::customers).list().rows.view();
    books.list(kavlo::books::keys::sales).list();
    std::size_t who = 0;
    while (who < customers.size() && kavlo::debt::UnifiedDebt::balance(customers[who]) < 1000) ++who;
    const QString key = kavlo::debt::recordKey(customers[who]);
    for (auto _ : state) {
        kavlo::debt::DebtPayment p;
        p.partyKey = key;
        p.seenBalance = kavlo::debt::UnifiedDebt::balance(books.list(kavlo::books::keys::customers).list().rows.view()[who]);
        p.amount = 1;
        p.box = QStringLiteral("cash");
        p.date = QDateTime(QDate(2025, 6, 1), QTime(12, 0));
        const auto done = kavlo::debt::recordDebtPayment(books, p);
        if (!done) state.SkipWithError("payment refused");
    }
    device.store.setUp({});
    device.outbox.clear();
}
BENCHMARK(BM_DebtPaymentSaved)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

namespace {

// The first search of a new screen: the open invoices' search texts and due words are made then.
void BM_DebtScreenFirstSearch(benchmark::State& state) {
    ScreenRig rig;
    for (auto _ : state) {
        state.PauseTiming();
        ++rig.version;
        UnifiedDebtScreen screen(rig.inputs());
        screen.resize(1280, 800);
        screen.show();
        settle();
        state.ResumeTiming();
        screen.setQuery(QStringLiteral("SI-0001"));
        settle();
    }
}
BENCHMARK(BM_DebtScreenFirstSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
