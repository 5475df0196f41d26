// The institution's import at its size: a 10,000-row products sheet (half the rows name products
// of the institution, updated; half are new) read from its CSV bytes, dry-run and imported into an
// institution of 10,000 products and 20,000 invoices, and the batch undone; each with the UI
// thread's longest stall while the run went on the workers ("stall_ms"), and the progress the
// screen shows checked to have counted every row.
#include "books/books.h"
#include "books/books_change.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "import/core/inst_import_engine.h"
#include "import/core/sheet_plan.h"
#include "import/core/table_reader.h"
#include "institution/core/inst_records.h"
#include "storage/local_db.h"
#include "storage/record_list.h"
#include "sync/device_services.h"
#include "ui_stall.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace kavlo::import;
namespace keys = kavlo::books::keys;

// The undo expects exactly half of these rows to be new, so keep the number even and no greater
// than the 10,000 products InstitutionDevice stores, or odd rows would name products it lacks.
constexpr int kRows = 10'000;

// Odd rows carry a stored product's name and even rows a new one; the price stays 5 above the
// cost. Row 1 reads Product 1;6100000000001;11;16;1.
QByteArray instProductCsv() {
    QByteArray out = "Name;Barcode;Cost;Price;Quantity\n";
    for (int i = 0; i < kRows; ++i) {
        const QByteArray name = i % 2 ? "Product " + QByteArray::number(i) : "New product " + QByteArray::number(i);
        out += name + ";" + QByteArray::number(6100000000000LL + i) + ";" + QByteArray::number(10 + i % 90) + ";" +
               QByteArray::number(15 + i % 90) + ";" + QByteArray::number(i % 40) + "\n";
    }
    return out;
}

// An institution of 10,000 products and 20,000 invoices (a fifth of them still owed on).
struct InstitutionDevice {
    // The order of these members matters: numbering and books are built on device's store, and
    // destruction runs backwards, so the folder is removed after the store using it is gone.
    QTemporaryDir dir;
    DeviceServices device;
    DocNumbering numbering{device.store};
    kavlo::books::Books books{device.store, &numbering};

    InstitutionDevice() {
        LocalDb::Environment env;
        env.supportDir = dir.path();
        env.documentsDir = dir.path();
        device.store.setUp(env);
        std::vector<Json> products, documents;
        for (int i = 0; i < 10'000; ++i) {
            kavlo::institution::InstProduct p;
            p.id = QStringLiteral("P%1").arg(i);
            p.docNo = QStringLiteral("PRD-%1").arg(i + 1, 6, 10, QLatin1Char('0'));
            // The same text as the sheet's odd rows. No barcode is set here, so the name is what
            // ties a row to its stored product.
            p.name = QStringLiteral("Product %1").arg(i);
            p.buyPrice = 10;
            p.sellPrice = 15;
            p.qty = 30;
            products.push_back(p.toMap());
        }
        for (int i = 0; i < 20'000; ++i) {
            kavlo::institution::InstDocument d;
            d.id = QStringLiteral("D%1").arg(i);
            d.docNo = QStringLiteral("SI-%1").arg(i + 1, 6, 10, QLatin1Char('0'));
            d.status = QStringLiteral("sent");
            d.clientName = QStringLiteral("Client %1").arg(i % 2'000);
            d.issueDate = QStringLiteral("2025-01-%1T10:00:00.000").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            kavlo::institution::InstDocLine line;
            line.description = QStringLiteral("Service %1").arg(i % 50);
            line.unitPrice = 100;
            d.lines.push_back(line);
            if (i % 5) d.payments.push_back({QStringLiteral("pay%1").arg(i), QStringLiteral("cash"), 100, {}, d.issueDate, {}});
            documents.push_back(d.toMap());
        }
        // One handle writes both lists, which relies on the documents key living in the same
        // database as the products key.
        LocalDb& db = device.store.of(keys::instProducts);
        RecordList productList(products), documentList(documents);
        db.saveList(keys::instProducts.name(), productList);
        db.saveList(keys::instDocuments.name(), documentList);
        // The counters past the stored numbers, as the first save of each list leaves them.
        kavlo::books::BooksChange change(books);
        change.list(keys::instProducts);
        change.list(keys::instDocuments);
        change.commit();
    }
};

// The bytes are made once, while each call reads and detects them afresh. A failed read gives an
// empty list, which the callers notice through their row counts.
std::vector<SheetPlan> instPlans() {
    static const QByteArray bytes = instProductCsv();
    std::vector<SheetPlan> plans;
    auto sheets = TableReader::read(QStringLiteral("products.csv"), bytes);
    if (!sheets) return plans;
    for (ImportSheet& sheet : *sheets) plans.push_back(ImportDetect::detect(std::make_shared<const ImportSheet>(std::move(sheet)), QStringLiteral("products.csv")));
    // Sets the kind outright, so the run does not hang on what detection made of the columns.
    for (SheetPlan& plan : plans) plan.setKind(ImportKind::products);
    return plans;
}

ImportTexts instTexts() {
    return ImportTexts{QStringLiteral("Imported"), QStringLiteral("en"), [](const QString& key) { return key; }};
}

// Shared by the dry run and the real import. Each iteration gets a new device, since an import
// changes the books and a second one over them would find the new products already there; the
// plans are only read and serve all iterations.
void instRun(benchmark::State& state, bool dryRun) {
    const std::vector<SheetPlan> plans = instPlans();
    double stall = 0, busy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<InstitutionDevice>();
        auto progress = std::make_shared<ImportProgress>();
        state.ResumeTiming();
        auto [result, longest] = bench::awaitMeasured(InstImportEngine::apply(InstImportServices{device->books, nullptr}, plans, instTexts(),
                                                                              QStringLiteral("commercial"), {ExistingMode::update, ExistingMode::skip},
                                                                              dryRun, QStringLiteral("bench"), progress));
        stall = std::max(stall, longest);
        busy = std::max(busy, bench::lastBusyMs());
        // An empty result is caught before it is read. Otherwise the 5,000 new and 5,000 known
        // products must add up to all rows, in a dry run too, so a skipped row fails the case.
        if (!result || result->of(ImportKind::products).added + result->of(ImportKind::products).updated != kRows)
            state.SkipWithError("the import failed");
        if (progress->done.load() != std::size_t(kRows) || progress->total.load() != std::size_t(kRows))
            state.SkipWithError("the progress did not count every row");
        // Tearing the device down, with its folder, stays out of the time. The timer has to run
        // again before the loop turns, because the next iteration opens with PauseTiming.
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
    state.counters["stall_ms"] = stall;
    state.counters["stall_busy_ms"] = busy;
}

void BM_InstImportDryRun(benchmark::State& state) { instRun(state, true); }
// The count is fixed because the library would choose one from the timed part only, blind to the
// building of 30,000 records around each iteration.
BENCHMARK(BM_InstImportDryRun)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_InstImportApply(benchmark::State& state) { instRun(state, false); }
BENCHMARK(BM_InstImportApply)->Iterations(2)->Unit(benchmark::kMillisecond);

// The import that makes the batch runs while the timer is paused, so only the undo is measured, on
// books that have had exactly one import.
void BM_InstImportUndo(benchmark::State& state) {
    const std::vector<SheetPlan> plans = instPlans();
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<InstitutionDevice>();
        const InstImportServices services{device->books, nullptr};
        auto [imported, importStall] = bench::awaitMeasured(InstImportEngine::apply(
            services, plans, instTexts(), QStringLiteral("commercial"), {ExistingMode::update, ExistingMode::skip}, false, QStringLiteral("bench")));
        if (!imported) state.SkipWithError("the import failed");
        const QString batch = imported ? imported->batchId : QString();
        state.ResumeTiming();
        auto [undone, longest] = bench::awaitMeasured(InstImportEngine::undo(services, batch));
        stall = std::max(stall, longest);
        // Only the 5,000 products the import made may count as removed, not the 5,000 it updated.
        if (!undone || undone->removed != kRows / 2) state.SkipWithError("the undo failed");
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
    state.counters["stall_ms"] = stall;
}
BENCHMARK(BM_InstImportUndo)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
