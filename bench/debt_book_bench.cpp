// The debt book at 2,000 accounts of 50 entries each in three currencies: the book screen opened
// until its first rows are shown (the lists read on workers, the figures the rows sort by computed
// once), one search keystroke, and one entry added and written end to end (the keeper's change,
// the store's write, the screen's redraw).
#include "books/books.h"
#include "debtbook/core/book_keeper.h"
#include "debtbook/ui/debt_book_screen.h"
#include "navigation/navigator.h"
#include "platform/doubles/fake_clock.h"
#include "storage/local_db.h"
#include "sync/device_services.h"
#include "ui/fonts.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_ui_settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace kavlo::debtbook;

// Builds the same book for the same arguments, since every value comes from the indices. Entries
// take the three currencies in turn. For a = 1, e = 3 the currency is the unnamed one, (1 + 3) % 4
// == 0 makes the sign negative, and the amount is -(10 + (7 + 39) % 500) = -56, dated
// 2024-05-07T03:01.
std::vector<Json> makeBook(int accounts, int entries) {
    const char* currencies[] = {nullptr, "USD", "EUR"};
    std::vector<Json> rows;
    rows.reserve(static_cast<std::size_t>(accounts));
    for (int a = 0; a < accounts; ++a) {
        Json account = {{"name", "Person " + std::to_string(a)}, {"phone", "2244" + std::to_string(1000 + a)},
                        {"balance", 0.0}, {"transactions", Json::array()}, {"id", "acc_" + std::to_string(a)}};
        double sums[3] = {0, 0, 0};
        for (int e = 0; e < entries; ++e) {
            const int c = e % 3;
            const double amount = ((a + e) % 4 == 0 ? -1 : 1) * (10.0 + (a * 7 + e * 13) % 500);
            sums[c] += amount;
            char date[32];
            // Days stay within 1 to 28, so the date exists in every month.
            std::snprintf(date, sizeof date, "2024-%02d-%02dT%02d:%02d:00.000", 1 + (a + e) % 12, 1 + (a * 3 + e) % 28, e % 24, a % 60);
            Json entry = {{"id", std::to_string(a) + "_" + std::to_string(e)}, {"amount", amount}, {"note", "n"},
                          {"date", date}, {"kind", "book"}};
            // An entry in the first currency carries no "currency" key.
            if (currencies[c]) entry["currency"] = currencies[c];
            account["transactions"].push_back(std::move(entry));
        }
        // The stored totals must agree with the entries: "balance" sums those without a currency
        // key, "balances" the USD and EUR ones.
        account["balance"] = sums[0];
        account["balances"] = {{"USD", DebtBook::round6(sums[1])}, {"EUR", DebtBook::round6(sums[2])}};
        rows.push_back(std::move(account));
    }
    return rows;
}

// Members are destroyed in reverse order, so the books go before the store they were built on, and
// the temporary folder goes last.
struct BookDevice {
    QTemporaryDir dir;
    DeviceServices device;
    FakeClock clock;
    std::unique_ptr<kavlo::books::Books> books;

    BookDevice() {
        LocalDb::Environment env;
        env.supportDir = dir.path();
        env.documentsDir = dir.path();
        device.store.setUp(env);
        // A fixed time, later than every generated 2024 date.
        clock.set(*timetext::parseIso(QStringLiteral("2025-02-14T10:00:00")));
        RecordList list(makeBook(2000, 50));
        // The accounts are stored before the books are created over the store.
        device.store.mainDb().saveList(QStringLiteral("kavlo_book_accounts"), list);
        books = std::make_unique<kavlo::books::Books>(device.store);
    }
};

// Built on the first call, then shared by every benchmark in the process. The entries
// BM_DebtBookAddEntry writes therefore stay in the book for whatever runs after it.
BookDevice& device() {
    static BookDevice d;
    return d;
}

struct Shown {
    std::unique_ptr<QWidget> window;
    DebtBookScreen* screen = nullptr;
};

// The screen receives plain pointers to `books` and `clock`, so both must outlive the returned
// window.
Shown openScreen(kavlo::books::Books& books, const Clock& clock) {
    static bool fonts = false;
    if (!fonts) {
        loadKavloFonts();
        fonts = true;
    }
    setKavloUiSettings({QStringLiteral("fr"), false});
    Shown s;
    s.window = std::make_unique<QWidget>();
    s.window->resize(1100, 760);
    // A child of the window, deleted with it.
    auto* nav = new Navigator(s.window.get());
    nav->resize(s.window->size());
    DebtBookInputs in;
    in.books = &books;
    in.clock = &clock;
    in.language = QStringLiteral("fr");
    in.currencyLabel = QStringLiteral("MRU");
    s.screen = new DebtBookScreen(std::move(in));
    nav->push(s.screen);
    s.window->show();
    return s;
}

// Runs the event loop until the keeper has loaded and at least one row is shown. There is no time
// limit, so the book must have an account to show.
void waitLoaded(DebtBookScreen* screen) {
    while (!screen->keeper().loaded() || screen->shownRows().empty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// From a fresh repository (nothing read) to the first rows painted.
void BM_DebtBookOpen(benchmark::State& state) {
    BookDevice& d = device();
    for (auto _ : state) {
        state.PauseTiming();
        // New books for each round, so the lists are read again instead of being found in memory.
        auto books = std::make_unique<kavlo::books::Books>(d.device.store);
        state.ResumeTiming();
        Shown s = openScreen(*books, d.clock);
        waitLoaded(s.screen);
        // repaint() paints at once, which keeps the painting inside the measured time.
        s.window->repaint();
        state.PauseTiming();
        // The window goes first because its screen still points at these books.
        s.window.reset();
        books.reset();
        state.ResumeTiming();
    }
}
// Wall time is used because the main thread's CPU time would leave out the reading done on
// workers.
BENCHMARK(BM_DebtBookOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DebtBookSearchKeystroke(benchmark::State& state) {
    BookDevice& d = device();
    Shown s = openScreen(*d.books, d.clock);
    waitLoaded(s.screen);
    int i = 0;
    for (auto _ : state) {
        // The number changes each round, so the field always gets a different text; after "person
        // 199" it returns to "person 0".
        s.screen->searchField()->lineEdit()->setText(QStringLiteral("person %1").arg(i++ % 200));
        s.window->repaint();
    }
}
BENCHMARK(BM_DebtBookSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DebtBookAddEntry(benchmark::State& state) {
    BookDevice& d = device();
    Shown s = openScreen(*d.books, d.clock);
    waitLoaded(s.screen);
    int i = 0;
    for (auto _ : state) {
        // Goes through acc_0 to acc_1999, the ids makeBook gives, then starts over, so no single
        // account takes all the new entries.
        const auto r = s.screen->keeper().addEntry(QStringLiteral("acc_%1").arg(i++ % 2000), {}, {}, QStringLiteral("USD"),
                                                    d.clock.nowLocal(), {}, true, 12.5);
        if (!r) state.SkipWithError("the entry was not written");
        s.window->repaint();
    }
}
BENCHMARK(BM_DebtBookAddEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The parts of the opening: the three lists read from the store (on workers) ...
void BM_DebtBookReadLists(benchmark::State& state) {
    BookDevice& d = device();
    for (auto _ : state) {
        state.PauseTiming();
        auto books = std::make_unique<kavlo::books::Books>(d.device.store);
        kavlo::debtbook::BookKeeper keeper(*books, d.clock);
        state.ResumeTiming();
        bool done = false;
        // The coroutine reaches `done` and `keeper` through the lambda's captures, so the lambda
        // must live until it ends; the wait below ensures that.
        auto run = [&]() -> QCoro::Task<> {
            co_await keeper.load();
            done = true;
        };
        // The task starts running on the call and continues after the returned object is dropped;
        // `done` alone reports its end.
        run();
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        books.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DebtBookReadLists)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// ... and the figures the rows sort and filter by, computed for a new data version.
void BM_DebtBookRowFigures(benchmark::State& state) {
    BookDevice& d = device();
    // Made in memory, so entries written to the shared book by other benchmarks do not alter this
    // measure.
    std::vector<Json> accounts = makeBook(2000, 50);
    for (auto _ : state) {
        std::vector<std::optional<timetext::Instant>> last;
        last.reserve(accounts.size());
        int counted = 0;
        for (const Json& a : accounts) {
            last.push_back(kavlo::debtbook::DebtBook::lastMovement(a));
            counted += kavlo::debtbook::DebtBook::entryCount(a, std::nullopt);
        }
        // Keeps the compiler from dropping the loop, whose results are otherwise unused.
        benchmark::DoNotOptimize(counted);
        benchmark::DoNotOptimize(last);
    }
    (void)d;
}
BENCHMARK(BM_DebtBookRowFigures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
