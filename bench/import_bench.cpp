// The shop import at its sizes: a 20,000-row product sheet with quantities (its products' lots
// brought to them) and a 50,000-row sales sheet, read from their CSV bytes, detected, dry-run and
// imported into the generated book (20,000 products, 100,000 sales, 50,000 lots, 5,000 customers),
// and the batch undone. The lot store holds the book's lots beforehand, as the window's does once a
// sale was made. The import's figure carries the UI thread's longest stall ("stall_ms") while it
// ran on the event loop.
#include "import/core/import_engine.h"
#include "import/core/sheet_plan.h"
#include "import/core/table_reader.h"
#include "shop_book_device.h"
#include "ui_stall.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace kavlo::import;

// Half of the product rows name products of the book (updated), half are new.
QByteArray productCsv(int rows) {
    QByteArray out = "Name;Barcode;Cost;Price;Quantity\n";
    for (int i = 0; i < rows; ++i) {
        const std::string name = i % 2 ? bench::productName(i) : "New product " + std::to_string(i);
        out += QByteArray::fromStdString(name) + ";" + QByteArray::number(6100000000000LL + i) + ";" + QByteArray::number(10 + i % 90) + ";" +
               QByteArray::number(15 + i % 90) + ";" + QByteArray::number(i % 40) + "\n";
    }
    return out;
}

// 25,000 invoices of two lines each; a fifth on credit to one of 2,000 customers.
QByteArray salesCsv(int rows) {
    QByteArray out = "Invoice number;Date;Customer;Product;Quantity;Unit price;Amount;Paid\n";
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> product(0, 19'999), customer(0, 1'999), qty(1, 5);
    for (int i = 0; i < rows; ++i) {
        const int invoice = i / 2;
        const int q = qty(rng);
        const bool credit = invoice % 5 == 0;
        out += "INV-" + QByteArray::number(invoice) + ";" + QByteArray::number(1 + invoice % 28) + "/0" + QByteArray::number(1 + invoice % 9) +
               "/2025;" + (credit ? "Client " + QByteArray::number(customer(rng)) : QByteArray()) + ";" +
               QByteArray::fromStdString(bench::productName(product(rng))) + ";" + QByteArray::number(q) + ";12.5;" + QByteArray::number(q * 12.5) +
               ";" + (credit ? "0" : "") + "\n";
    }
    return out;
}

std::vector<SheetPlan> plansOf(const QString& name, const QByteArray& bytes) {
    std::vector<SheetPlan> plans;
    auto sheets = TableReader::read(name, bytes);
    if (!sheets) return plans;
    for (ImportSheet& sheet : *sheets) plans.push_back(ImportDetect::detect(std::make_shared<const ImportSheet>(std::move(sheet)), name));
    return plans;
}

ImportTexts texts() {
    return ImportTexts{QStringLiteral("Imported"), QStringLiteral("en"), [](const QString& key) { return key; }};
}

const QByteArray& sheetBytes(int which) {
    static const QByteArray products = productCsv(20'000);
    static const QByteArray sales = salesCsv(50'000);
    return which == 0 ? products : sales;
}
QString sheetName(int which) { return which == 0 ? QStringLiteral("products.csv") : QStringLiteral("sales.csv"); }

// Arg: 0 the product sheet, 1 the sales sheet.
void BM_ImportRead(benchmark::State& state) {
    const QByteArray& bytes = sheetBytes(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(TableReader::read(sheetName(int(state.range(0))), bytes));
}
BENCHMARK(BM_ImportRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ImportDetect(benchmark::State& state) {
    auto sheets = TableReader::read(sheetName(int(state.range(0))), sheetBytes(int(state.range(0))));
    auto sheet = std::make_shared<const ImportSheet>(std::move(sheets->front()));
    for (auto _ : state) benchmark::DoNotOptimize(ImportDetect::detect(sheet, sheetName(int(state.range(0)))));
}
BENCHMARK(BM_ImportDetect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void run(benchmark::State& state, bool dryRun) {
    const std::vector<SheetPlan> plans = plansOf(sheetName(int(state.range(0))), sheetBytes(int(state.range(0))));
    double stall = 0, busy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto book = std::make_unique<bench::ShopBookDevice>();
        book->lots.load();
        ImportServices services{book->books, book->lots, book->ledger, nullptr};
        state.ResumeTiming();
        auto [result, longest] = bench::awaitMeasured(ImportEngine::apply(services, plans, texts(), {ExistingMode::update, ExistingMode::update}, dryRun,
                                                                          QStringLiteral("bench")));
        stall = std::max(stall, longest);
        busy = std::max(busy, bench::lastBusyMs());
        if (!result) state.SkipWithError("the import failed");
        // The lots written come back to the lot store (else its next use reads them again).
        if (!dryRun && state.range(0) == 0 && (book->lots.dirty() || book->lots.batches().size() <= 50'000))
            state.SkipWithError("the lot store did not take the written lots");
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
    }
    state.counters["stall_ms"] = stall;
    // The UI thread's own CPU time in its longest gap: on a loaded machine a gap also holds the
    // time the thread waited for a core.
    state.counters["stall_busy_ms"] = busy;
}

// The undo of the batch just imported (the product sheet's batch updated 10,000 products of the
// book and made 10,000; the sales sheet's made 25,000 sales), with the UI thread's longest stall.
void BM_ImportUndo(benchmark::State& state) {
    const std::vector<SheetPlan> plans = plansOf(sheetName(int(state.range(0))), sheetBytes(int(state.range(0))));
    double stall = 0, busy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto book = std::make_unique<bench::ShopBookDevice>();
        book->lots.load();
        ImportServices services{book->books, book->lots, book->ledger, nullptr};
        auto [imported, importStall] = bench::awaitMeasured(
            ImportEngine::apply(services, plans, texts(), {ExistingMode::update, ExistingMode::update}, false, QStringLiteral("bench")));
        if (!imported) state.SkipWithError("the import failed");
        const QString batch = imported ? (*imported).batchId : QString();
        state.ResumeTiming();
        auto [undone, longest] = bench::awaitMeasured(ImportEngine::undo(services, batch));
        stall = std::max(stall, longest);
        busy = std::max(busy, bench::lastBusyMs());
        if (!undone || undone->removed == 0) state.SkipWithError("the undo failed");
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
    }
    state.counters["stall_ms"] = stall;
    // The UI thread's own CPU time in its longest gap: on a loaded machine a gap also holds the
    // time the thread waited for a core.
    state.counters["stall_busy_ms"] = busy;
}
BENCHMARK(BM_ImportUndo)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_ImportDryRun(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_ImportDryRun)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_ImportApply(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_ImportApply)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
