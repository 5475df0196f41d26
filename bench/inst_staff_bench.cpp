// The institution's lists at a busy size, timed on the window's thread: the contracts list of 2,000
// contracts drawn (its figures, its search and its rows) and one keystroke in its search; a pay to
// one of 500 employees and a transfer between two of 50 accounts holding 50,000 movements, each
// awaited to the end of its save, with the longest stall of the window meanwhile and the most the
// window's thread itself worked between two of its ticks. The staff and account pages at the same
// size: the employees page of 500 opened, an account's page of 1,000 movements opened, and that
// page drawn again after a transfer from it, each timed until every row is there. The contracts list,
// a transfer, and the contracts, accounts and employees opened in a fresh tab beside other open tabs
// are drawn in the program's style sheet, as the window does.
#include "books/books.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "inst_bench_store.h"
#include "institution/core/inst_accounts.h"
#include "institution/core/inst_contracts.h"
#include "institution/core/inst_staff.h"
#include "institution/core/inst_staff_rows.h"
#include "institution/core/institution_state.h"
#include "institution/ui/contracts_screen.h"
#include "institution/ui/inst_accounts_screens.h"
#include "institution/ui/inst_staff_screens.h"
#include "institution/ui/institution_module.h"
#include "institution/ui/institution_screen.h"
#include "modules/module_registry.h"
#include "platform/doubles/fake_clock.h"
#include "shop_book_device.h"
#include "storage/local_db.h"
#include "sync/device_services.h"
#include "ui/kavlo_theme.h"
#include "ui_stall.h"
#include "widgets/record_search_bar.h"

#include <QApplication>

#include <algorithm>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace kavlo::institution;
using bench::awaitTask;
namespace keys = kavlo::books::keys;

std::vector<Json> benchContracts() {
    std::vector<Json> out;
    out.reserve(2000);
    for (int i = 0; i < 2000; ++i) {
        Json entries = Json::array();
        for (int e = 0; e < 6; ++e)
            entries.push_back(Json{{"amount", 250.0}, {"note", "Instalment " + std::to_string(e)}, {"paid", e % 2 == 0},
                                   {"date", "2025-0" + std::to_string(1 + e) + "-05T00:00:00.000"}});
        out.push_back(Json{{"client", "Client " + std::to_string(i % 300)},
                           {"phone", "+222 44 00 " + std::to_string(i)},
                           {"title", "Contract " + std::to_string(i)},
                           {"value", 1500.0 + i},
                           {"startDate", "2025-01-01T00:00:00.000"},
                           {"endDate", i % 4 == 0 ? "" : "2026-0" + std::to_string(1 + i % 9) + "-01T00:00:00.000"},
                           {"monthlyRecurring", false},
                           {"invoices", entries},
                           {"id", "k" + std::to_string(i)},
                           {"docNo", QStringLiteral("CTR-%1").arg(i + 1, 6, 10, QLatin1Char('0')).toStdString()}});
    }
    return out;
}

std::vector<Json> benchEmployees() {
    std::vector<Json> out;
    for (int i = 0; i < 500; ++i) {
        Json entries = Json::array();
        for (int e = 0; e < 24; ++e)
            entries.push_back(Json{{"type", e % 3 ? "pay" : "advance"}, {"amount", 300.0}, {"note", ""}, {"date", "2025-01-28T00:00:00.000"}});
        out.push_back(Json{{"name", "Employee " + std::to_string(i)}, {"position", "Clerk"}, {"phone", ""}, {"salary", 1200.0},
                           {"salaryDate", "2025-03-28T00:00:00.000"}, {"paid", false}, {"transactions", entries},
                           {"docNo", QStringLiteral("EMP-%1").arg(i + 1, 6, 10, QLatin1Char('0')).toStdString()}});
    }
    return out;
}

// 50 accounts, 1,000 movements each.
std::vector<Json> benchBanks() {
    std::vector<Json> out;
    for (int i = 0; i < 50; ++i) {
        Json moves = Json::array();
        for (int m = 0; m < 1000; ++m)
            moves.push_back(Json{{"type", m % 2 ? "deposit" : "withdraw"}, {"amount", m % 2 ? 120.0 : 20.0}, {"note", "Movement"},
                                 {"date", "2025-02-01T10:00:00.000"}});
        out.push_back(Json{{"id", std::to_string(1700000000000LL + i)}, {"name", "Account " + std::to_string(i)}, {"type", "bank"},
                           {"opening", 1000.0}, {"transactions", moves},
                           {"docNo", QStringLiteral("BA-%1").arg(i + 1, 6, 10, QLatin1Char('0')).toStdString()}});
    }
    return out;
}

// One device whose institution book holds the lists, and the module's state loaded over them.
struct InstitutionBook {
    QTemporaryDir dir;
    DeviceServices device;
    DocNumbering numbering{device.store};
    kavlo::books::Books books{device.store, &numbering};
    FakeClock clock;
    std::unique_ptr<InstitutionState> state;
    bool loaded = false;

    InstitutionBook() {
        bench::setUpInstitutionStore(device.store, dir.path());
        const auto write = [this](kavlo::books::StorageKey key, std::vector<Json> rows) {
            RecordList list(std::move(rows));
            device.store.of(key).saveList(key.name(), list);
        };
        write(keys::contracts, benchContracts());
        write(keys::instEmployees, benchEmployees());
        write(keys::banks, benchBanks());
        state = std::make_unique<InstitutionState>(books, InstitutionState::Options{});
        loaded = awaitTask(state->loadAll());
    }
};

// The program's own style sheet and palette while a benchmark runs, as the window has them: every
// widget is styled through the sheet, which costs the window's thread more than the bare style.
// What was applied before is put back after.
struct ProgramSheet {
    QString sheet = qApp->styleSheet();
    QPalette palette = QApplication::palette();
    ProgramSheet() { applyKavloTheme(KavloTheme::desktop()); }
    ~ProgramSheet() {
        qApp->setStyleSheet(sheet);
        QApplication::setPalette(palette);
    }
    ProgramSheet(const ProgramSheet&) = delete;
    ProgramSheet& operator=(const ProgramSheet&) = delete;
};

struct ContractsScreenOf {
    kavlo::modules::ModuleRegistry registry;
    kavlo::modules::ModuleServices services;
    std::unique_ptr<InstitutionScreen> screen;
    explicit ContractsScreenOf(InstitutionBook& b) {
        registerModule(registry);
        services.registry = &registry;
        services.books = &b.books;
        services.clock = &b.clock;
    }
    void make(InstitutionBook& b) {
        InstitutionScreenInputs in;
        in.state = b.state.get();
        in.services = &services;
        in.request = kavlo::modules::ModuleRequest{QStringLiteral("contracts")};
        in.body = [](InstitutionScreen& root) -> QWidget* { return new ContractsScreen(root); };
        screen = std::make_unique<InstitutionScreen>(std::move(in));
        screen->resize(1200, 800);
        screen->show();
    }
};

// The window's longest stall and the most its thread worked between two ticks while a screen
// draws the list, until every row is there and the rows drawn before are gone.
template <typename Step>
void drawnWhileMeasured(benchmark::State& state, Step step, int rows, double& worstStall, double& worstBusy, ContractsScreenOf& of) {
    bench::StallMeter meter;
    step();
    InstitutionScreen& screen = *of.screen;
    QElapsedTimer limit;
    limit.start();
    while (screen.findChild<QWidget*>(QStringLiteral("contractsRows")) &&
           static_cast<int>(screen.findChild<QWidget*>(QStringLiteral("contractsRows"))->findChildren<QWidget*>(QStringLiteral("contractRow")).size()) < rows &&
           limit.elapsed() < 20000)
        QApplication::processEvents();
    worstStall = std::max(worstStall, meter.longestMs());
    worstBusy = std::max(worstBusy, meter.longestBusyMs());
    if (limit.elapsed() >= 20000) state.SkipWithError("the rows were not drawn");
}

void BM_InstContractsListDrawn(benchmark::State& state) {
    const ProgramSheet sheet;
    InstitutionBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    ContractsScreenOf of(b);
    double worstStall = 0;
    double worstBusy = 0;
    for (auto _ : state) {
        of.screen.reset();
        QApplication::processEvents();
        drawnWhileMeasured(state, [&] { of.make(b); }, 2000, worstStall, worstBusy, of);
    }
    state.counters["ui_stall_ms"] = worstStall;
    state.counters["ui_busy_ms"] = worstBusy;
}
BENCHMARK(BM_InstContractsListDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A keystroke that finds every contract ("c") or a few ("contract 12"): the rows drawn again.
void BM_InstContractsSearchKeystroke(benchmark::State& state) {
    InstitutionBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    ContractsScreenOf of(b);
    of.make(b);
    // The list drawn whole and the module quiet: a reload would draw the page (and its bar) again.
    QElapsedTimer settling;
    settling.start();
    while ((b.state->loading() || b.state->saving() || b.state->reloadWaiting() ||
            of.screen->findChild<QWidget*>(QStringLiteral("contractsRows"))->findChildren<QWidget*>(QStringLiteral("contractRow")).size() < 2000) &&
           settling.elapsed() < 20000)
        QApplication::processEvents();
    const auto shownBar = [&]() -> RecordSearchBar* {
        for (auto* bar : of.screen->findChildren<RecordSearchBar*>(QStringLiteral("contractsSearch")))
            if (bar->isVisible()) return bar;
        return nullptr;
    };
    if (!shownBar()) return state.SkipWithError("no search bar");
    struct Typed {
        QString text;
        int rows;
    };
    std::vector<Typed> typed;
    for (const QString& text : {QStringLiteral("contract 12"), QStringLiteral("c")})
        typed.push_back({text, static_cast<int>(recordsFound(b.state->contracts().rows.view(), text).size())});
    double worstStall = 0;
    double worstBusy = 0;
    int i = 0;
    for (auto _ : state) {
        const Typed& t = typed[static_cast<std::size_t>(i++) % typed.size()];
        RecordSearchBar* bar = shownBar();
        if (!bar) return state.SkipWithError("the search bar went");
        drawnWhileMeasured(state, [&] { bar->field()->setText(t.text); }, t.rows, worstStall, worstBusy, of);
    }
    state.counters["ui_stall_ms"] = worstStall;
    state.counters["ui_busy_ms"] = worstBusy;
}
BENCHMARK(BM_InstContractsSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

void BM_InstEmployeePay(benchmark::State& state) {
    InstitutionBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    double worstStall = 0;
    double worstBusy = 0;
    int i = 0;
    for (auto _ : state) {
        const std::size_t at = static_cast<std::size_t>(i++ % 500);
        const RowRef row{at, std::as_const(b.state->employees())[at]};
        bench::StallMeter meter;
        const auto paid = awaitTask(recordEmployeeEntry(InstLists{*b.state, b.clock}, row, QStringLiteral("pay"), QStringLiteral("1200"), {}));
        worstStall = std::max(worstStall, meter.longestMs());
        worstBusy = std::max(worstBusy, meter.longestBusyMs());
        if (!paid) return state.SkipWithError("the pay was refused");
    }
    state.counters["ui_stall_ms"] = worstStall;
    state.counters["ui_busy_ms"] = worstBusy;
}
BENCHMARK(BM_InstEmployeePay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_InstAccountTransfer(benchmark::State& state) {
    InstitutionBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    double worstStall = 0;
    double worstBusy = 0;
    int i = 0;
    for (auto _ : state) {
        Movement move;
        move.accountId = QString::number(1700000000000LL + i % 50);
        move.targetId = QString::number(1700000000000LL + (i + 1) % 50);
        move.kind = QStringLiteral("transfer");
        move.amount = QStringLiteral("10");
        ++i;
        bench::StallMeter meter;
        const auto moved = awaitTask(recordMovement(InstLists{*b.state, b.clock}, move));
        worstStall = std::max(worstStall, meter.longestMs());
        worstBusy = std::max(worstBusy, meter.longestBusyMs());
        if (!moved) return state.SkipWithError("the transfer was refused");
    }
    state.counters["ui_stall_ms"] = worstStall;
    state.counters["ui_busy_ms"] = worstBusy;
}
BENCHMARK(BM_InstAccountTransfer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The rows a staff or account page holds now (those of a redraw still being dropped not counted).
// The rows shown now: those of an earlier drawing wait hidden for their deletion.
int pageRows(QWidget* page) {
    const QList<QWidget*> rows = page->findChildren<QWidget*>(QStringLiteral("instRow"));
    return static_cast<int>(std::count_if(rows.cbegin(), rows.cend(), [page](const QWidget* row) { return row->isVisibleTo(page); }));
}

StaffScreenInputs benchInputs(InstitutionBook& b) { return StaffScreenInputs{b.state.get(), &b.clock, QStringLiteral("en"), QStringLiteral("MRU")}; }

// Runs `step`, then turns the event loop until `done`: the window's longest stall and busiest gap.
template <typename Step, typename Done>
void pageWhileMeasured(benchmark::State& state, Step step, Done done, double& worstStall, double& worstBusy) {
    bench::StallMeter meter;
    step();
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 20000) QApplication::processEvents();
    worstStall = std::max(worstStall, meter.longestMs());
    worstBusy = std::max(worstBusy, meter.longestBusyMs());
    if (limit.elapsed() >= 20000) state.SkipWithError("the rows were not drawn");
}

// One page opened and drawn in full before the timing: the styles and fonts a first window of any
// kind loads are not the page's own cost.
template <class Page>
void warmedUp(InstitutionBook& b, int rows) {
    auto page = [&] {
        if constexpr (std::is_same_v<Page, InstBankDetail>) return std::make_unique<Page>(benchInputs(b), QString::number(1700000000000LL));
        else return std::make_unique<Page>(benchInputs(b));
    }();
    page->resize(1200, 800);
    page->show();
    QElapsedTimer limit;
    limit.start();
    while (pageRows(page.get()) < rows && limit.elapsed() < 20000) QApplication::processEvents();
    page.reset();
    QApplication::processEvents();
}

void BM_InstEmployeesPageOpened(benchmark::State& state) {
    InstitutionBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    warmedUp<InstEmployeesScreen>(b, 500);
    double worstStall = 0;
    double worstBusy = 0;
    for (auto _ : state) {
        std::unique_ptr<InstEmployeesScreen> page;
        pageWhileMeasured(
            state,
            [&] {
                page = std::make_unique<InstEmployeesScreen>(benchInputs(b));
                page->resize(1200, 800);
                page->show();
            },
            [&] { return pageRows(page.get()) == 500; }, worstStall, worstBusy);
        page.reset();
        QApplication::processEvents();
    }
    state.counters["ui_stall_ms"] = worstStall;
    state.counters["ui_busy_ms"] = worstBusy;
}
BENCHMARK(BM_InstEmployeesPageOpened)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

const QString kFirstAccount = QString::number(1700000000000LL);

void BM_InstAccountPageOpened(benchmark::State& state) {
    InstitutionBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    warmedUp<InstBankDetail>(b, 1000);
    double worstStall = 0;
    double worstBusy = 0;
    for (auto _ : state) {
        std::unique_ptr<InstBankDetail> page;
        pageWhileMeasured(
            state,
            [&] {
                page = std::make_unique<InstBankDetail>(benchInputs(b), kFirstAccount);
                page->resize(1200, 800);
                page->show();
            },
            [&] { return pageRows(page.get()) == 1000; }, worstStall, worstBusy);
        page.reset();
        QApplication::processEvents();
    }
    state.counters["ui_stall_ms"] = worstStall;
    state.counters["ui_busy_ms"] = worstBusy;
}
BENCHMARK(BM_InstAccountPageOpened)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Transfers out of the account whose page is open, each saved, then the page drawn again in full.
void transfersRedrawn(benchmark::State& state, InstitutionBook& b, InstBankDetail& page) {
    QElapsedTimer limit;
    limit.start();
    while (pageRows(&page) < 1000 && limit.elapsed() < 20000) QApplication::processEvents();
    double worstStall = 0;
    double worstBusy = 0;
    int rows = pageRows(&page);
    for (auto _ : state) {
        Movement move;
        move.accountId = kFirstAccount;
        move.targetId = QString::number(1700000000001LL);
        move.kind = QStringLiteral("transfer");
        move.amount = QStringLiteral("10");
        ++rows;
        bool saved = false;
        pageWhileMeasured(
            state,
            [&] {
                [](QCoro::Task<kavlo::Result<void, InstListError>> task, bool& out) -> QCoro::Task<> {
                    out = static_cast<bool>(co_await std::move(task));
                }(recordMovement(InstLists{*b.state, b.clock}, move), saved);
            },
            [&] { return saved && pageRows(&page) == rows; }, worstStall, worstBusy);
    }
    state.counters["ui_stall_ms"] = worstStall;
    state.counters["ui_busy_ms"] = worstBusy;
}

void BM_InstAccountTransferRedrawn(benchmark::State& state) {
    InstitutionBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    InstBankDetail page(benchInputs(b), kFirstAccount);
    page.resize(1200, 800);
    page.show();
    transfersRedrawn(state, b, page);
}
BENCHMARK(BM_InstAccountTransferRedrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same in the program's style sheet with two pages of the 500 employees drawn in other tabs of
// the window, as in the program after a few pages were opened: what walks the window's widgets
// grows with every tab open.
void BM_InstAccountTransferRedrawnBesideTabs(benchmark::State& state) {
    const ProgramSheet sheet;
    InstitutionBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    QWidget window;
    auto* tabs = new QStackedLayout(&window);
    window.resize(1200, 800);
    window.show();
    for (int tab = 0; tab < 2; ++tab) {
        auto* employees = new InstEmployeesScreen(benchInputs(b));
        tabs->addWidget(employees);
        tabs->setCurrentWidget(employees);
        QElapsedTimer limit;
        limit.start();
        while (pageRows(employees) < 500 && limit.elapsed() < 20000) QApplication::processEvents();
    }
    auto* page = new InstBankDetail(benchInputs(b), kFirstAccount);
    tabs->addWidget(page);
    tabs->setCurrentWidget(page);
    transfersRedrawn(state, b, *page);
}
BENCHMARK(BM_InstAccountTransferRedrawnBesideTabs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The program's window after a few pages were opened, in its style sheet: the employees (500) in
// one tab and an account's page (1,000 movements) in another, the focus in the last one. A page
// opened afresh goes into a tab of its own, as the sidebar opens it.
struct TabbedWindow {
    QWidget window;
    QStackedLayout* tabs = new QStackedLayout(&window);
    explicit TabbedWindow(InstitutionBook& b) {
        window.resize(1200, 800);
        window.show();
        QWidget* employees = open(new InstEmployeesScreen(benchInputs(b)));
        QWidget* account = open(new InstBankDetail(benchInputs(b), kFirstAccount));
        QElapsedTimer limit;
        limit.start();
        while ((pageRows(employees) < 500 || pageRows(account) < 1000) && limit.elapsed() < 20000) QApplication::processEvents();
        if (auto* search = employees->findChild<QLineEdit*>()) search->setFocus();
        QApplication::processEvents();
    }
    QWidget* open(QWidget* page) {
        tabs->addWidget(page);
        tabs->setCurrentWidget(page);
        return page;
    }
};

// The time and stalls of `make` opened in a fresh tab of `tabs` until `rows` of its rows are shown;
// the tab is closed after each.
template <typename Make, typename Rows>
void openedInFreshTabs(benchmark::State& state, TabbedWindow& tabs, Make make, Rows rowsOf, int rows) {
    double worstStall = 0;
    double worstBusy = 0;
    for (auto _ : state) {
        QPointer<QWidget> page;
        // The rows are counted every 20 ms: counting after every event would weigh on the window's
        // thread as much as what is measured.
        QElapsedTimer counted;
        counted.start();
        pageWhileMeasured(
            state, [&] { page = tabs.open(make()); },
            [&] {
                if (counted.elapsed() < 20) return false;
                counted.restart();
                return page && rowsOf(page.data()) >= rows;
            },
            worstStall, worstBusy);
        state.PauseTiming();
        delete page.data();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["ui_stall_ms"] = worstStall;
    state.counters["ui_busy_ms"] = worstBusy;
}

void BM_InstContractsOpenedBesideTabs(benchmark::State& state) {
    const ProgramSheet sheet;
    InstitutionBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    TabbedWindow tabs(b);
    ContractsScreenOf of(b);
    const auto make = [&]() -> QWidget* {
        InstitutionScreenInputs in;
        in.state = b.state.get();
        in.services = &of.services;
        in.request = kavlo::modules::ModuleRequest{QStringLiteral("contracts")};
        in.body = [](InstitutionScreen& root) -> QWidget* { return new ContractsScreen(root); };
        return new InstitutionScreen(std::move(in));
    };
    const auto rowsOf = [](QWidget* page) {
        const auto* shown = page->findChild<QWidget*>(QStringLiteral("contractsRows"));
        return shown ? static_cast<int>(shown->findChildren<QWidget*>(QStringLiteral("contractRow")).size()) : 0;
    };
    openedInFreshTabs(state, tabs, make, rowsOf, 2000);
}
BENCHMARK(BM_InstContractsOpenedBesideTabs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_InstAccountsOpenedBesideTabs(benchmark::State& state) {
    const ProgramSheet sheet;
    InstitutionBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    TabbedWindow tabs(b);
    openedInFreshTabs(state, tabs, [&] { return new InstBanksScreen(benchInputs(b)); }, pageRows, 50);
}
BENCHMARK(BM_InstAccountsOpenedBesideTabs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_InstEmployeesOpenedBesideTabs(benchmark::State& state) {
    const ProgramSheet sheet;
    InstitutionBook b;
    if (!b.loaded) return state.SkipWithError("the book could not be loaded");
    TabbedWindow tabs(b);
    openedInFreshTabs(state, tabs, [&] { return new InstEmployeesScreen(benchInputs(b)); }, pageRows, 500);
}
BENCHMARK(BM_InstEmployeesOpenedBesideTabs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
