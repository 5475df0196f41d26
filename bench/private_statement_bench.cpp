// The deal statement of a private account: the PDF and the CSV of 250, 500 and 1,000 entries (half
// receipts, half payments), with the fitted complexity, which should read linear in the entries.
#include "documents/core/private_statement.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kavlo::institution;

PrivateDeal benchDealOf(int entries) {
    PrivateDeal deal;
    deal.id = QStringLiteral("d1");
    deal.docNo = QStringLiteral("PD-000001");
    deal.title = QStringLiteral("Ciment CPJ 45");
    deal.productName = QStringLiteral("Ciment");
    deal.unit = QStringLiteral("sac");
    deal.requestedQty = entries * 2.0;
    deal.unitPrice = 125.5;
    deal.createdAt = QStringLiteral("2026-01-01T08:00:00.000");
    for (int i = 0; i < entries; ++i) {
        DealEntry e;
        e.id = QString::number(i);
        e.type = i % 2 ? QStringLiteral("pay") : QStringLiteral("receive");
        e.date = QStringLiteral("2026-02-%1T10:00:00.000").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        e.qty = i % 2 ? 0 : 3;
        e.amount = i % 2 ? 250.75 : 0;
        e.method = i % 2 ? QStringLiteral("Bankily") : QString();
        e.notes = i % 3 ? QStringLiteral("lot %1").arg(i) : QStringLiteral("\u062f\u0641\u0639\u0629 %1").arg(i);
        deal.entries.push_back(e);
    }
    return deal;
}

PrivateAccount benchAccount() {
    PrivateAccount a;
    a.id = QStringLiteral("a1");
    a.docNo = QStringLiteral("PA-000001");
    a.name = QStringLiteral("Ali Traders");
    a.phone = QStringLiteral("22 33 44 55");
    return a;
}

void BM_DealStatementPdf(benchmark::State& state) {
    const PrivateDeal deal = benchDealOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(dealStatementPdf(benchAccount(), QStringLiteral("MRU"), deal, QStringLiteral("ar"), {}, QDate(2026, 3, 1)));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DealStatementPdf)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

void BM_DealStatementCsv(benchmark::State& state) {
    const PrivateDeal deal = benchDealOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(dealStatementCsv(benchAccount(), QStringLiteral("MRU"), deal, QStringLiteral("fr"), QDate(2026, 3, 1)));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DealStatementCsv)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime()->Complexity();

}  // namespace
