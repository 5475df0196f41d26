// The printed documents: an A4 invoice of 20 and of 300 lines (several pages) and an 80 mm receipt
// of 50 lines, each beside a bare QPdfWriter page drawing the same texts with drawText in the same
// run (no layout, no shaping beyond Qt's own, no blocks); and the longest stall of the UI thread
// while the program's service builds an invoice on a worker.
#include "documents/core/pdf_kit.h"
#include "documents/core/shop_documents.h"
#include "documents/core/shop_pdf.h"
#include "ui_stall.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>

namespace {

using namespace kavlo::documents;

Json saleOf(int lines) {
    Json sale = Json::parse(R"({"docNo":"SI-000012","invoiceName":"Ali Traders","invoiceSerial":12,
        "date":"2024-03-07T09:05:11.000","total":1250.0,"paymentStatus":"partial","paidAmount":400.0,
        "customerName":"Ali Traders","customerPhone":"+222 36 12 34 56","items":[]})");
    for (int i = 0; i < lines; ++i) {
        sale["items"].push_back(Json{{"name", i % 2 ? "Huile d'olive " + std::to_string(i) : "\u0623\u0631\u0632 \u0628\u0633\u0645\u062a\u064a " + std::to_string(i)},
                                     {"qty", 3}, {"price", 12.5}, {"total", 37.5}, {"unit", "kg"}});
    }
    return sale;
}

ShopDocumentInputs inputsOf(int lines) {
    ShopDocumentInputs in;
    in.currency = QStringLiteral("MRU");
    in.record = saleOf(lines);
    in.language = QStringLiteral("ar");
    in.shop.set(QStringLiteral("name"), QStringLiteral("Boutique Nour"));
    in.shop.set(QStringLiteral("phone"), QStringLiteral("+222 36 12 34 56"));
    in.stamp = PayeStampMode::both;
    in.paymentNumbers = {{QStringLiteral("Bankily"), QStringLiteral("22 33 44 55"), QStringLiteral("bankily")}};
    in.now = QDateTime::currentDateTime();
    return in;
}

// The same line texts drawn one under the other on bare pages of that size, new page when full.
QByteArray barePage(const ShopDocumentInputs& in, QSizeF size, double lineHeight) {
    const pdf::Theme theme = pdf::theme();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(720);
    writer.setPageSize(QPageSize(size, QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter p(&writer);
    p.scale(10, 10);
    QFont f = theme.regular;
    f.setPointSizeF(1.1);  // 11 pt at the writer's 10 units per point
    p.setFont(f);
    double y = 40;
    for (const Json& item : in.record["items"]) {
        if (y > size.height() - 40) {
            writer.newPage();
            y = 40;
        }
        const QString row = QString::fromStdString(item["name"].get<std::string>()) + QStringLiteral("  12.50  3 kg  37.50");
        p.drawText(QPointF(28, y), row);
        y += lineHeight;
    }
    p.end();
    return buffer.data();
}

void BM_InvoiceA4(benchmark::State& state) {
    const ShopDocumentInputs in = inputsOf(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(buildShopInvoicePdf(in));
}
BENCHMARK(BM_InvoiceA4)->Arg(20)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InvoiceA4Bare(benchmark::State& state) {
    const ShopDocumentInputs in = inputsOf(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(barePage(in, QSizeF(595.28, 841.89), 20));
}
BENCHMARK(BM_InvoiceA4Bare)->Arg(20)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Receipt80(benchmark::State& state) {
    const ShopDocumentInputs in = inputsOf(50);
    for (auto _ : state) benchmark::DoNotOptimize(buildRollReceiptPdf(in, 80));
}
BENCHMARK(BM_Receipt80)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Receipt80Bare(benchmark::State& state) {
    const ShopDocumentInputs in = inputsOf(50);
    for (auto _ : state) benchmark::DoNotOptimize(barePage(in, QSizeF(226.77, 2000), 28));
}
BENCHMARK(BM_Receipt80Bare)->Unit(benchmark::kMillisecond)->UseRealTime();

// The service as the screens call it: inputs read on the UI thread, the page drawn on a worker.
void BM_InvoiceServiceStall(benchmark::State& state) {
    const ShopDocumentInputs in = inputsOf(int(state.range(0)));
    double worst = 0;
    for (auto _ : state) {
        auto [bytes, stall] = bench::awaitMeasured(ShopDocuments::invoice(DocumentEnvironment{}, in.currency, in.record, in.language, in.shop));
        benchmark::DoNotOptimize(bytes);
        worst = std::max(worst, stall);
    }
    state.counters["ui_stall_ms"] = worst;
}
BENCHMARK(BM_InvoiceServiceStall)->Arg(20)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
