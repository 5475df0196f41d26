// The institution's printed documents: an A4 institution invoice of 20 and of 300 lines (several
// pages) and a commercial invoice of the same lines, each beside a bare QPdfWriter page drawing the
// same texts with drawText in the same run (no layout, no shaping beyond Qt's own, no blocks); and
// the longest stall of the UI thread while the document is built on a worker; and what the calling
// thread spends while a commercial invoice's old credit and product codes are gathered (on workers,
// in the write lane) over 50,000 documents; and the one-time stock baseline over 50,000 older
// invoices: its whole time and the window's longest stall while it reads, works out and writes them.
#include "books/books.h"
#include "books/storage_keys.h"
#include "documents/core/institution_documents.h"
#include "documents/core/institution_pdf.h"
#include "documents/core/pdf_kit.h"
#include "institution/core/inst_documents.h"
#include "inst_bench_store.h"
#include "ui_stall.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>

namespace {

using namespace kavlo::documents;
using kavlo::institution::InstDocLine;
using kavlo::institution::InstDocument;

InstDocument invoiceOf(int lines, bool productsOnly) {
    InstDocument d;
    d.id = QStringLiteral("doc-1");
    d.docNo = QStringLiteral("SI-000042");
    d.serial = QStringLiteral("FAC-2024-0012");
    d.clientName = QStringLiteral("Sidi Ahmed");
    d.clientPhone = QStringLiteral("+222 22 33 44 55");
    d.issueDate = QStringLiteral("2024-03-07T09:05:11.000");
    d.taxRate = 19;
    for (int i = 0; i < lines; ++i) {
        InstDocLine line;
        line.kind = productsOnly || i % 2 ? QStringLiteral("product") : QStringLiteral("service");
        line.productId = QStringLiteral("P%1").arg(i % 10);
        line.description = i % 2 ? QStringLiteral("Câble réseau %1").arg(i) : QStringLiteral("\u062a\u0631\u0643\u064a\u0628 \u0627\u0644\u0634\u0628\u0643\u0629 %1").arg(i);
        line.unit = QStringLiteral("m");
        line.qty = 3;
        line.unitPrice = 12.5;
        d.lines.push_back(line);
    }
    return d;
}

InstitutionDocumentInputs inputsOf(int lines, bool productsOnly) {
    InstitutionDocumentInputs in;
    in.currency = QStringLiteral("MRU");
    in.document = invoiceOf(lines, productsOnly);
    in.language = QStringLiteral("ar");
    in.orgInfo.set(QStringLiteral("name"), QStringLiteral("\u0645\u0624\u0633\u0633\u0629 \u0627\u0644\u0623\u0645\u0644 Al Amal SARL"));
    in.orgInfo.set(QStringLiteral("nif"), QStringLiteral("30012345"));
    in.orgInfo.set(QStringLiteral("phone"), QStringLiteral("+222 45 25 00 00"));
    in.stamp = PayeStampMode::both;
    in.paymentNumbers = {{QStringLiteral("Bankily"), QStringLiteral("22 33 44 55"), QStringLiteral("bankily")}};
    in.now = QDateTime::currentDateTime();
    in.productCodes = {{QStringLiteral("P1"), QStringLiteral("REF-001")}};
    return in;
}

// The same line texts drawn one under the other on bare A4 pages, a new page when full.
QByteArray barePage(const InstitutionDocumentInputs& in) {
    const pdf::Theme theme = pdf::theme();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(720);
    writer.setPageSize(QPageSize(QSizeF(595.28, 841.89), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter p(&writer);
    p.scale(10, 10);
    QFont f = theme.regular;
    f.setPointSizeF(1.0);  // 10 pt at the writer's 10 units per point
    p.setFont(f);
    double y = 40;
    int number = 0;
    for (const InstDocLine& line : in.document.lines) {
        if (y > 841.89 - 40) {
            writer.newPage();
            y = 40;
        }
        p.drawText(QPointF(30, y), QString::number(++number) + QStringLiteral("  ") + line.description +
                                       QStringLiteral("  m  3  12.50 MRU  37.50 MRU"));
        y += 20;
    }
    p.end();
    return buffer.data();
}

void BM_InstitutionInvoiceA4(benchmark::State& state) {
    const InstitutionDocumentInputs in = inputsOf(int(state.range(0)), false);
    for (auto _ : state) benchmark::DoNotOptimize(buildInstitutionDocumentPdf(in));
}
BENCHMARK(BM_InstitutionInvoiceA4)->Arg(20)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CommercialInvoiceA4(benchmark::State& state) {
    const InstitutionDocumentInputs in = inputsOf(int(state.range(0)), true);
    for (auto _ : state) benchmark::DoNotOptimize(buildCommercialInvoicePdf(in));
}
BENCHMARK(BM_CommercialInvoiceA4)->Arg(20)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InstitutionInvoiceA4Bare(benchmark::State& state) {
    const InstitutionDocumentInputs in = inputsOf(int(state.range(0)), false);
    for (auto _ : state) benchmark::DoNotOptimize(barePage(in));
}
BENCHMARK(BM_InstitutionInvoiceA4Bare)->Arg(20)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the screens ask for it: inputs resolved on the UI thread, the page drawn on a worker.
void BM_InstitutionBuildPdfForStall(benchmark::State& state) {
    const InstitutionDocumentInputs in = inputsOf(int(state.range(0)), false);
    double worst = 0;
    for (auto _ : state) {
        auto [result, stall] = bench::awaitMeasured(
            InstitutionDocuments::buildPdfFor(DocumentEnvironment{}, in.document, in.orgInfo, QString(), in.currency, in.language));
        benchmark::DoNotOptimize(result);
        worst = std::max(worst, stall);
    }
    state.counters["ui_stall_ms"] = worst;
}
BENCHMARK(BM_InstitutionBuildPdfForStall)->Arg(20)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The facts of a commercial invoice over a busy institution's books: the old credit scans every
// stored document, the product codes every product, on workers in the write lane. Counted: the
// longest stall of the calling thread and its busiest stretch (its own CPU time) while they are
// gathered; the time is the whole gathering.
void BM_CommercialInputsOverDocuments(benchmark::State& state) {
    const int count = int(state.range(0));
    bench::InstBenchStore fixture;
    LocalStore& store = fixture.store;
    std::vector<Json> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        InstDocument d = invoiceOf(3, true);
        d.id = QStringLiteral("doc-%1").arg(i);
        d.clientPhone = QStringLiteral("+222 %1").arg(i % 500);
        rows.push_back(d.toMap());
    }
    std::vector<Json> products;
    for (int i = 0; i < 1000; ++i)
        products.push_back(Json{{"id", "P" + std::to_string(i)}, {"name", "Product " + std::to_string(i)},
                                {"code", "REF-" + std::to_string(i)}, {"status", "active"}});
    fixture.put(kavlo::books::keys::instDocuments, rows);
    fixture.put(kavlo::books::keys::instProducts, products);
    {
        kavlo::books::Books books{store};
        const InstitutionDocumentInputs in = inputsOf(20, true);
        double worst = 0;
        double busiest = 0;
        for (auto _ : state) {
            auto [facts, stall] = bench::awaitMeasured(kavlo::institution::commercialFacts(books, in.document));
            benchmark::DoNotOptimize(facts);
            worst = std::max(worst, stall);
            busiest = std::max(busiest, bench::lastBusyMs());
        }
        state.counters["ui_stall_ms"] = worst;
        state.counters["ui_busy_ms"] = busiest;
    }
}
BENCHMARK(BM_CommercialInputsOverDocuments)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The baseline of a busy institution whose invoices hold no stock yet: each iteration stores the
// documents afresh, without the mark, and times the baseline from the window (reads, the work over
// every invoice, the one change written), with the window's longest stall.
void BM_StockBaselineOverDocuments(benchmark::State& state) {
    namespace keys = kavlo::books::keys;
    const int count = int(state.range(0));
    bench::InstBenchStore fixture;
    FakeClock& clock = fixture.clock;
    LocalStore& store = fixture.store;
    std::vector<Json> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        InstDocument d = invoiceOf(3, true);
        d.id = QStringLiteral("doc-%1").arg(i);
        d.docNo = QStringLiteral("SI-%1").arg(i + 1, 6, 10, QLatin1Char('0'));
        // One in ten a sale of the cash desk, whose stock is only recorded.
        if (i % 10 == 0) d.sellerId = QStringLiteral("seller-1");
        rows.push_back(d.toMap());
    }
    std::vector<Json> products;
    for (int i = 0; i < 10; ++i)
        products.push_back(Json{{"id", "P" + std::to_string(i)}, {"name", "Product " + std::to_string(i)},
                                {"qty", 1e9}, {"status", "active"}});
    const std::string documentsText = RecordList::encodeRows(rows);
    const std::string productsText = RecordList::encodeRows(products);
    rows.clear();
    double worst = 0;
    double busiest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.putText(keys::instDocuments, documentsText);
        fixture.putText(keys::instProducts, productsText);
        fixture.putText(keys::instStockBaseline, "");
        auto books = std::make_unique<kavlo::books::Books>(store);
        state.ResumeTiming();
        auto [result, stall] = bench::awaitMeasured(kavlo::institution::ensureStockBaseline({*books, clock}));
        if (!result) state.SkipWithError("the baseline was not written");
        worst = std::max(worst, stall);
        busiest = std::max(busiest, bench::lastBusyMs());
        state.PauseTiming();
        books.reset();
        state.ResumeTiming();
    }
    state.counters["ui_stall_ms"] = worst;
    state.counters["ui_busy_ms"] = busiest;
}
BENCHMARK(BM_StockBaselineOverDocuments)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The first official serial of a session over a busy institution's books: the documents not reached
// yet are parsed and walked for the serials they hold before the number is taken. Counted: the
// longest stall of the calling thread and its busiest stretch; the time is the whole giving.
void BM_FirstSerialOverDocuments(benchmark::State& state) {
    const int count = int(state.range(0));
    bench::InstBenchStore fixture;
    FakeClock& clock = fixture.clock;
    LocalStore& store = fixture.store;
    std::vector<Json> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        InstDocument d = invoiceOf(10, true);
        d.id = QStringLiteral("doc-%1").arg(i);
        d.serial = i % 2 ? QStringLiteral("2024-%1").arg(i) : QString();
        rows.push_back(d.toMap());
    }
    fixture.put(kavlo::books::keys::instDocuments, rows);
    double worst = 0;
    double busiest = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Fresh books each round with the documents read as a screen reads them, not parsed yet (as
        // after a start).
        auto books = std::make_unique<kavlo::books::Books>(store);
        bench::awaitMeasured([](kavlo::books::Books& b) -> QCoro::Task<bool> {
            co_await kavlo::institution::loadDocuments(b);
            co_return true;
        }(*books));
        InstDocument document = invoiceOf(3, true);
        document.id = QStringLiteral("new-%1").arg(n++);
        document.serial.clear();
        state.ResumeTiming();
        auto [serial, stall] = bench::awaitMeasured(kavlo::institution::assignSerial({*books, clock}, document));
        benchmark::DoNotOptimize(serial);
        worst = std::max(worst, stall);
        busiest = std::max(busiest, bench::lastBusyMs());
        state.PauseTiming();
        books.reset();
        state.ResumeTiming();
    }
    state.counters["ui_stall_ms"] = worst;
    state.counters["ui_busy_ms"] = busiest;
}
BENCHMARK(BM_FirstSerialOverDocuments)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
