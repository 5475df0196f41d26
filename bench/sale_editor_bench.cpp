// The sale editor on the shop's whole book (bench/shop_generator.h: 100,000 sales, 20,000 products,
// 50,000 lots, 5,000 customers): from the press of save (the payment dialog's answers given) to the
// sale shown, that is the commit with its durable write and the editor drawn again empty for the
// next sale; from a scanned code to its line drawn; and the search after a sale was written.
#include "sync/device_services.h"
#include "books/doc_numbering.h"
#include "storage/local_db.h"
#include "account/session_actor.h"
#include "sync/sync_outbox.h"
#include "shop/core/merchant_state.h"
#include "shop/core/sale_books_write.h"
#include "shop/core/sale_commit.h"
#include "shop/ui/invoice_export_service.h"
#include "shop/ui/post_save_actions.h"
#include "shop/ui/sale_editor_screen.h"
#include "shop/ui/sale_payment_dialog.h"
#include "ui/fonts.h"
#include "shop/ui/customer_name_field.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_ui_settings.h"
#include "shop_book_device.h"
#include "shop_generator.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

#include <time.h>

namespace {

using namespace kavlo::shop;

using bench::awaitTask;

struct EditorBook {
    bench::ShopBookDevice book;
    DeviceServices& device = book.device;
    DocNumbering* numbering = &book.numbering;
    SessionActor& actor = book.actor;
    kavlo::stock::StockBatchStore* lots = &book.lots;
    kavlo::stock::StockLedger* ledger = &book.ledger;
    std::unique_ptr<MerchantShopState> shop;

    EditorBook() {
        shop = std::make_unique<MerchantShopState>(book.books, book.lots, MerchantShopState::Options{});
        awaitTask(shop->loadAll());
    }
    ~EditorBook() {
        shop.reset();
        device.store.setUp({});
        device.outbox.clear();
    }

    SaleCommitSteps steps() {
        SaleCommitSteps s = storageSteps(book.books, *lots, *ledger);
        s.loadSuppliers = []() -> QCoro::Task<RecordList> { co_return RecordList(); };
        s.editorShown = [] { return true; };
        s.dialogShown = [] { return true; };
        return s;
    }
};

// The first products with stock, for three lines of a sale.
std::vector<std::size_t> stockedProducts(const std::vector<Json>& products, std::size_t count) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < products.size() && out.size() < count; ++i) {
        const qint64 left = json::truncated(products[i], "quantity").value_or(0) -
                            json::truncated(products[i], "sold").value_or(0);
        const Json* tracks = json::field(products[i], "trackExpiry");
        if (left > 10 && !(tracks && tracks->is_boolean() && tracks->get<bool>())) out.push_back(i);
    }
    return out;
}

void BM_SaleEditorSaveToShown(benchmark::State& state) {
    EditorBook book;
    SalesScreenInputs in;
    in.language = QStringLiteral("fr");
    in.currency = QStringLiteral("MRU");
    in.appCurrency = QStringLiteral("MRU");
    in.shopInfo = &book.shop->shopInfo;
    SalesScreen screen(SaleEditorOpening{book.shop->working(kavlo::books::keys::inventory), book.shop->working(kavlo::books::keys::sales), book.shop->working(kavlo::books::keys::customers), nullptr, nullptr,
                                         std::nullopt},
                       in);
    screen.resize(1280, 800);
    screen.show();
    SaleCommitServices services{.lots = *book.lots, .ledger = *book.ledger, .actor = book.actor};
    services.language = QStringLiteral("fr");
    SaleCommit commit(screen.state(), services, book.steps());
    SaleAnswers answers;
    answers.invoiceName = QStringLiteral("Bench");
    double commitMs = 0, drawMs = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t at : stockedProducts(book.shop->products().rows, 3)) screen.addToInvoice(book.shop->products().rows[at]);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const SaleCommitResult result = awaitTask(commit.run(answers));
        const auto committed = std::chrono::steady_clock::now();
        if (result.outcome != SaleCommitOutcome::saved) {
            const std::string why = result.messages.empty() ? std::string("no message") : result.messages.front().key.toStdString();
            state.SkipWithError(("the sale was not saved: " + why).c_str());
            break;
        }
        screen.redraw();
        QCoreApplication::processEvents();
        const auto shown = std::chrono::steady_clock::now();
        commitMs += std::chrono::duration<double, std::milli>(committed - start).count();
        drawMs += std::chrono::duration<double, std::milli>(shown - committed).count();
        ++runs;
    }
    // The editor's own part beside the commit's.
    state.counters["commit_ms"] = runs ? commitMs / runs : 0;
    state.counters["editor_ms"] = runs ? drawMs / runs : 0;
}
BENCHMARK(BM_SaleEditorSaveToShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

double editorThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// What the editor does on the UI thread after a sale of three products was written (the shared
// products told changed, as the shop's state tells every change), up to the results of the next
// scan's first digit: with the books' row log the three products' search keys and catalogue parts
// are made again, not the 20,000.
void BM_SaleEditorSearchAfterSale(benchmark::State& state) {
    EditorBook book;
    kavlo::books::Books& books = book.book.books;
    {
        kavlo::books::BooksChange change(books);
        RecordList& products = change.list(kavlo::books::keys::inventory);
        for (std::size_t i = 0; i < products.size(); ++i) products[i]["barcode"] = std::to_string(600000 + i);
        change.commit();
    }
    const std::vector<std::size_t> stocked = stockedProducts(book.shop->products().rows, 3);
    SalesScreenInputs in;
    in.language = QStringLiteral("fr");
    in.appCurrency = QStringLiteral("MRU");
    in.books = &books;
    SalesScreen screen(SaleEditorOpening{book.shop->working(kavlo::books::keys::inventory), book.shop->working(kavlo::books::keys::sales),
                                         book.shop->working(kavlo::books::keys::customers), nullptr, nullptr, std::nullopt},
                       in);
    screen.resize(1280, 800);
    screen.show();
    screen.setQuery(QStringLiteral("6"));
    QCoreApplication::processEvents();
    const int walksBefore = screen.productWalks();
    double cpuMs = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        screen.setQuery(QString());
        {
            kavlo::books::BooksChange change(books);
            RecordList& products = change.list(kavlo::books::keys::inventory);
            for (std::size_t at : stocked) products[at]["sold"] = json::whole(products[at], "sold") + 1;
            change.commit();
        }
        state.ResumeTiming();
        const double cpu = editorThreadCpuMs();
        screen.productsChanged();
        screen.setQuery(QStringLiteral("6"));
        QCoreApplication::processEvents();
        cpuMs += editorThreadCpuMs() - cpu;
        ++runs;
    }
    state.counters["ui_cpu_ms"] = runs ? cpuMs / runs : 0;
    state.counters["product_walks"] = screen.productWalks() - walksBefore;
}
BENCHMARK(BM_SaleEditorSearchAfterSale)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// An exporter the post-save dialog offers but the bench never presses.
class IdleExport final : public InvoiceExportService {
public:
    QCoro::Task<QByteArray> buildPdf(QString, Json, QString, TextMap) override { co_return QByteArray(); }
    QCoro::Task<> printPdf(QByteArray) override { co_return; }
    QCoro::Task<QString> savePdfToFile(QByteArray, QString) override { co_return QString(); }
    QCoro::Task<> sharePdfFile(QString, QString) override { co_return; }
};

// Runs the event loop (asleep between events, so the thread's CPU is only the work) until `done`.
template <class Done>
void runUntil(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

KavloModalHost* enteredPage(QWidget* window) {
    for (KavloModalHost* page : window->findChildren<KavloModalHost*>()) {
        if (!page->finished() && !page->closing() && page->progress() >= 1.0 && page->content() && page->content()->isVisible()) return page;
    }
    return nullptr;
}

// With KAVLO_BENCH_DIALOG_PICTURES=<folder>: pictures of the window with each dialog open, in English
// and Arabic, to compare the dialogs' look before and after a change (<lang>-payment.png,
// <lang>-post-save.png).
// An editor of the book in `window` (1280 x 800, shown) with three stocked products in its sale.
SalesScreen* editorWithThreeLines(EditorBook& book, QWidget& window, const QString& lang, TextMap* shopInfo) {
    SalesScreenInputs in;
    in.language = lang;
    in.currency = QStringLiteral("MRU");
    in.appCurrency = QStringLiteral("MRU");
    in.shopInfo = shopInfo;
    window.resize(1280, 800);
    auto* screen = new SalesScreen(SaleEditorOpening{book.shop->working(kavlo::books::keys::inventory), book.shop->working(kavlo::books::keys::sales),
                                                     book.shop->working(kavlo::books::keys::customers), nullptr, nullptr, std::nullopt},
                                   in, &window);
    screen->resize(window.size());
    window.show();
    for (std::size_t at : stockedProducts(book.shop->products().rows, 3)) screen->addToInvoice(book.shop->products().rows[at]);
    QCoreApplication::processEvents();
    return screen;
}

void pictureSaleDialogs(EditorBook& book, const QString& folder) {
    IdleExport exporter;
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
        setKavloUiSettings({lang, false});
        QWidget window;
        SalesScreen* screen = editorWithThreeLines(book, window, lang, nullptr);
        bool closed = false;
        SalePaymentDialog::Inputs payment;
        payment.editor = &screen->state();
        payment.currency = QStringLiteral("MRU");
        payment.lang = lang;
        payment.screenWidth = window.width();
        // As the editor opens it: kept from a sale before, where a name, a customer and a partial
        // payment were typed, and opened again as new.
        SalePaymentSheet sheet;
        KavloModalHost* page = nullptr;
        for (int opening = 0; opening < 2; ++opening) {
            closed = false;
            [](SalePaymentSheet& s, SalesScreen* on, SalePaymentDialog::Inputs in, bool& done) -> QCoro::Task<> {
                co_await s.show(on, std::move(in));
                done = true;
            }(sheet, screen, payment, closed);
            runUntil([&] { return (page = enteredPage(&window)) != nullptr; });
            if (opening == 0) {
                SalePaymentDialog* typed = sheet.dialog();
                typed->invoiceNameField()->setText(QStringLiteral("Typed"));
                typed->tapStatus(QStringLiteral("partial"));
                typed->customerField()->setText(QStringLiteral("Someone"));
            } else {
                kavlo::snapshotOf(&window).save(folder + u'/' + lang + QStringLiteral("-payment.png"));
            }
            page->closeNow();
            runUntil([&] { return closed; });
        }
        closed = false;
        auto after = [&]() -> QCoro::Task<> {
            co_await showPostSaveActions(screen, exporter, PostSaveActionsView::Inputs{lang, QStringLiteral("MRU"), Json::object(), TextMap()});
            closed = true;
        };
        auto afterTask = after();
        runUntil([&] { return (page = enteredPage(&window)) != nullptr; });
        kavlo::snapshotOf(&window).save(folder + u'/' + lang + QStringLiteral("-post-save.png"));
        closeKavloModal(page->content());
        runUntil([&] { return closed; });
        screen->clearInvoice();
    }
}

// The two dialogs of a sale as the editor shows them, on the UI thread's CPU, under the program's
// theme and style sheet: Ctrl+S opening the editor's payment dialog and its entrance (the dialog
// is built at the first opening, timed apart, and opened again at each sale), the window painted
// again while it is open (a caret blink, a hover), its close at once on the saved sale, then the
// post-save dialog's build, entrance and exit. The book is the editor's whole book, though none of
// this reads it.
void BM_SaleDialogsOpenAndClose(benchmark::State& state) {
    loadKavloFonts();
    EditorBook book;
    if (const QString folder = qEnvironmentVariable("KAVLO_BENCH_DIALOG_PICTURES"); !folder.isEmpty()) pictureSaleDialogs(book, folder);
    setKavloUiSettings({QStringLiteral("fr"), false});
    QWidget window;
    SalesScreen* screen = editorWithThreeLines(book, window, QStringLiteral("fr"), &book.shop->shopInfo);
    IdleExport exporter;
    // The editor's kept dialog: made at the first Ctrl+S (timed apart), opened again at each sale.
    SalePaymentSheet sheet;
    SalePaymentDialog::Inputs payment;
    payment.editor = &screen->state();
    payment.currency = QStringLiteral("MRU");
    payment.lang = QStringLiteral("fr");
    payment.screenWidth = window.width();
    bool closed = false;
    const auto openPayment = [&]() -> KavloModalHost* {
        closed = false;
        [](SalePaymentSheet& s, SalesScreen* on, SalePaymentDialog::Inputs in, bool& done) -> QCoro::Task<> {
            co_await s.show(on, std::move(in));
            done = true;
        }(sheet, screen, payment, closed);
        KavloModalHost* page = nullptr;
        runUntil([&] { return (page = enteredPage(&window)) != nullptr; });
        return page;
    };
    const double built = editorThreadCpuMs();
    openPayment()->closeNow();
    runUntil([&] { return closed; });
    QCoreApplication::processEvents();
    const double firstOpen = editorThreadCpuMs() - built;
    double paymentOpen = 0, paintOpen = 0, paymentClose = 0, postOpen = 0, postClose = 0;
    int runs = 0;
    for (auto _ : state) {
        double at = editorThreadCpuMs();
        KavloModalHost* page = openPayment();
        double now = editorThreadCpuMs();
        paymentOpen += now - at;
        at = now;
        for (int i = 0; i < 5; ++i) window.repaint();
        now = editorThreadCpuMs();
        paintOpen += (now - at) / 5;
        at = now;
        page->closeNow();
        runUntil([&] { return closed; });
        QCoreApplication::processEvents();
        now = editorThreadCpuMs();
        paymentClose += now - at;
        at = now;

        closed = false;
        auto after = [&]() -> QCoro::Task<> {
            co_await showPostSaveActions(screen, exporter, PostSaveActionsView::Inputs{QStringLiteral("fr"), QStringLiteral("MRU"), Json::object(), TextMap()});
            closed = true;
        };
        auto afterTask = after();
        runUntil([&] { return (page = enteredPage(&window)) != nullptr; });
        now = editorThreadCpuMs();
        postOpen += now - at;
        at = now;
        closeKavloModal(page->content());
        runUntil([&] { return closed; });
        QCoreApplication::processEvents();
        postClose += editorThreadCpuMs() - at;
        ++runs;
    }
    const auto mean = [runs](double total) { return runs ? total / runs : 0; };
    state.counters["payment_first_open_close_ms"] = firstOpen;
    state.counters["payment_open_ms"] = mean(paymentOpen);
    state.counters["repaint_open_ms"] = mean(paintOpen);
    state.counters["payment_close_ms"] = mean(paymentClose);
    state.counters["post_save_open_ms"] = mean(postOpen);
    state.counters["post_save_close_ms"] = mean(postClose);
    state.counters["ui_cpu_ms"] = mean(paymentOpen + paymentClose + postOpen + postClose);
}
BENCHMARK(BM_SaleDialogsOpenAndClose)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A keyboard-wedge scanner's three codes as the program gets them from the display: 13 digit keys
// and Enter each, pressed and released, sent to the editor's window with the focus in the search,
// the event loop run after each key as it runs between keys (the window painted). UI thread's CPU,
// under the program's theme and style sheet, with the products coded as the busy profile codes them
// (6111000000000 + n: a code's first digits find all 20,000).
void BM_SaleEditorScannedKeys(benchmark::State& state) {
    loadKavloFonts();
    EditorBook book;
    RecordList& products = book.shop->working(kavlo::books::keys::inventory);
    for (std::size_t i = 0; i < products.size(); ++i) products[i]["barcode"] = std::to_string(6111000000000LL + qint64(i));
    std::vector<QString> codes;
    for (std::size_t at : stockedProducts(book.shop->products().rows, 3)) codes.push_back(QString::number(6111000000000LL + qint64(at)));
    setKavloUiSettings({QStringLiteral("fr"), false});
    QWidget window;
    SalesScreen* screen = editorWithThreeLines(book, window, QStringLiteral("fr"), nullptr);
    screen->clearInvoice();
    QApplication::setActiveWindow(&window);
    screen->searchField()->lineEdit()->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    QWindow* handle = window.windowHandle();
    const auto key = [handle](int code, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(handle, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(handle, &release);
        QCoreApplication::processEvents();
    };
    double cpuMs = 0;
    int runs = 0, keys = 0;
    for (auto _ : state) {
        const double at = editorThreadCpuMs();
        for (const QString& code : codes) {
            for (const QChar digit : code) {
                key(Qt::Key_0 + digit.digitValue(), QString(digit));
                ++keys;
            }
            key(Qt::Key_Return, QStringLiteral("\r"));
            ++keys;
        }
        cpuMs += editorThreadCpuMs() - at;
        ++runs;
        state.PauseTiming();
        if (screen->state().lines.size() != codes.size()) {
            state.SkipWithError("the scans did not make their lines");
            break;
        }
        screen->clearInvoice();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["ui_cpu_ms"] = runs ? cpuMs / runs : 0;
    state.counters["ui_cpu_ms_per_key"] = keys ? cpuMs / keys : 0;
}
BENCHMARK(BM_SaleEditorScannedKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_SaleEditorScanToLine(benchmark::State& state) {
    EditorBook book;
    // Barcodes on the products, so the scan searches the whole list for the last one.
    for (std::size_t i = 0; i < book.shop->products().size(); ++i) book.shop->working(kavlo::books::keys::inventory)[i]["barcode"] = std::to_string(600000 + i);
    const std::vector<std::size_t> stocked = stockedProducts(book.shop->products().rows, book.shop->products().size());
    const QString code = QString::number(600000 + qint64(stocked.back()));
    SalesScreenInputs in;
    in.language = QStringLiteral("fr");
    in.appCurrency = QStringLiteral("MRU");
    SalesScreen screen(SaleEditorOpening{book.shop->working(kavlo::books::keys::inventory), book.shop->working(kavlo::books::keys::sales), book.shop->working(kavlo::books::keys::customers), nullptr, nullptr,
                                         std::nullopt},
                       in);
    screen.resize(1280, 800);
    screen.show();
    for (auto _ : state) {
        screen.addScannedCode(code);
        QCoreApplication::processEvents();
        state.PauseTiming();
        screen.clearInvoice();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaleEditorScanToLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
