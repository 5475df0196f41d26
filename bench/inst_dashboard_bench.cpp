// The institution's dashboard and period report over a busy institution's lists: 500 employees,
// 20,000 expenses, 2,000 contracts of 12 instalments and 50 accounts of 200 movements, with 5,000
// invoices of 4 lines for the report's sales. Measured: the copy of the lists the workers read, in
// one go (the window takes it in slices of 4 ms, copyListsInSlices, so this is what it spreads over
// frames), the dashboard's figures and a month's and a year's report (what a worker pays).
#include "institution/core/inst_dashboard.h"
#include "institution/core/inst_reports.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using kavlo::institution::DashboardLists;
using kavlo::institution::InstDashboardFigures;
using kavlo::institution::InstDocLine;
using kavlo::institution::InstDocument;
using kavlo::institution::InstPayment;
using kavlo::institution::ReportFigures;
using kavlo::institution::ReportPeriod;
using kavlo::institution::ReportPeriodKind;
using kavlo::institution::ReportStore;

// Spreads an index over dates of 2025: the month turns every 12 and the day every 28, so no day
// passes the 28th and each text is a real date in any month. For i = 40 the month is 1 + 4 and the
// day 1 + 12, giving 2025-05-13.
QString benchDay(int i) {
    return QStringLiteral("2025-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
}

// Built on the first call and shared from then on, so callers take the reference before their
// timed loop; otherwise the first iteration would pay for the building. The data depends on the
// index alone, which gives each run the same figures to add up.
const DashboardLists& busyLists() {
    static const DashboardLists built = [] {
        DashboardLists out;
        for (int i = 0; i < 500; ++i)
            out.employees.push_back(Json{{"id", "w" + std::to_string(i)}, {"docNo", "EMP-" + std::to_string(i)}, {"name", "Employee"},
                                         {"salary", 300.0 + i}, {"paid", i % 3 == 0}, {"salaryDate", (benchDay(i) + "T09:00:00").toStdString()}});
        for (int i = 0; i < 20000; ++i)
            out.expenses.push_back(Json{{"docNo", "EXP-" + std::to_string(i)}, {"title", i % 4 ? "Fuel " + std::to_string(i) : ""},
                                        {"category", i % 2 ? "transport" : "office"}, {"amount", 10.0 + i % 700},
                                        {"date", (benchDay(i) + "T10:00:00.000").toStdString()}, {"createdAt", "2025-01-01T10:00:00.000"}});
        for (int i = 0; i < 2000; ++i) {
            Json instalments = Json::array();
            // The step of 31 moves the month by 7 of 12, so a contract's instalments land in
            // twelve different months, though not in date order: contract 0 starts with
            // 2025-01-01, then 2025-08-04. Together they make the contract's value, 12 x 250 =
            // 3000, with the even six paid.
            for (int m = 0; m < 12; ++m)
                instalments.push_back(Json{{"id", "i" + std::to_string(m)}, {"amount", 250.0}, {"paid", m % 2 == 0},
                                           {"date", benchDay(m * 31 + i).toStdString()}, {"serial", ""}, {"note", ""}});
            out.contracts.push_back(Json{{"id", "c" + std::to_string(i)}, {"title", "Contract"}, {"client", "Client"},
                                         {"startDate", "2024-01-01"}, {"endDate", benchDay(i).toStdString()}, {"value", 3000.0},
                                         {"invoices", instalments}});
        }
        for (int i = 0; i < 50; ++i) {
            Json moves = Json::array();
            // Withdrawals and deposits alternate with rising amounts, so each pair adds 1 (41 in
            // after 40 out) and the 200 movements lift an account from 1000 to 1100.
            for (int m = 0; m < 200; ++m)
                moves.push_back(Json{{"type", m % 2 ? "deposit" : "withdraw"}, {"amount", 40.0 + m}, {"date", benchDay(m + i).toStdString()},
                                     {"note", ""}});
            out.banks.push_back(Json{{"id", "b" + std::to_string(i)}, {"name", "Bank"}, {"opening", 1000.0}, {"transactions", moves}});
        }
        return out;
    }();
    return built;
}

const ReportStore& busyStore() {
    static const ReportStore built = [] {
        ReportStore out;
        for (int p = 0; p < 2000; ++p) out.buyPrices.insert(QStringLiteral("p%1").arg(p), 5.0 + p % 40);
        for (int i = 0; i < 5000; ++i) {
            InstDocument d;
            d.id = QStringLiteral("d%1").arg(i);
            d.status = QStringLiteral("sent");
            d.issueDate = benchDay(i) + QStringLiteral("T10:00:00");
            for (int l = 0; l < 4; ++l) {
                InstDocLine line;
                line.kind = QStringLiteral("product");
                // Wraps at the 2,000 priced products, so every line has its entry in buyPrices:
                // invoice 1999 sells p1999, p0, p1 and p2.
                line.productId = QStringLiteral("p%1").arg((i + l) % 2000);
                line.qty = 2;
                line.unitPrice = 30;
                d.lines.push_back(line);
            }
            InstPayment paid;
            // Half of what the four lines come to, 4 x 2 x 30 = 240.
            paid.amount = 120;
            paid.paidDate = benchDay(i);
            d.payments.push_back(paid);
            out.invoices.push_back(std::move(d));
        }
        return out;
    }();
    return built;
}

// A fixed moment within the year benchDay fills, so month and year periods both hold records and
// the figures do not depend on the day of the run.
const QDateTime kDashboardNow(QDate(2025, 6, 15), QTime(12, 0));

// The four lists copied whole.
void BM_InstDashboardListsCopy(benchmark::State& state) {
    const DashboardLists& from = busyLists();
    for (auto _ : state) {
        // The copy is dropped at the end of each iteration, so the time holds the freeing of the
        // lists as well as the copying.
        auto copy = std::make_shared<const DashboardLists>(DashboardLists{from.employees, from.expenses, from.contracts, from.banks});
        benchmark::DoNotOptimize(copy->expenses.size());
    }
}
BENCHMARK(BM_InstDashboardListsCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InstDashboardFigures(benchmark::State& state) {
    const DashboardLists& from = busyLists();
    for (auto _ : state) {
        const InstDashboardFigures f = kavlo::institution::instDashboardFigures(from, kDashboardNow);
        benchmark::DoNotOptimize(f.net);
    }
}
BENCHMARK(BM_InstDashboardFigures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InstReportFigures(benchmark::State& state) {
    // Arg 0 asks for June 2025 and 1 for the whole year, both found from the same date.
    const ReportPeriod period{state.range(0) ? ReportPeriodKind::year : ReportPeriodKind::month, kDashboardNow.date()};
    const DashboardLists& from = busyLists();
    const ReportStore& read = busyStore();
    for (auto _ : state) {
        const ReportFigures f = kavlo::institution::reportFigures(from, &read, period);
        benchmark::DoNotOptimize(f.net);
    }
    state.SetLabel(state.range(0) ? "year" : "month");
}
BENCHMARK(BM_InstReportFigures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
