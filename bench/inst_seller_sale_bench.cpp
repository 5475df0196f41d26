// A cash-desk sale of a busy institution (20,000 products, 2,000 of them tracking their expiry dates
// with two lots each, 50,000 documents of 10 lines): the sale recorded through the institution's data
// source (its serial, then its invoice with the stock it takes in one change), and the seller home's
// reload (the day's totals, the cashier's 30 invoices, the customers). What counts is the calling
// thread's share, since it is the window's: the longest stall of its event loop while the work runs
// (ui_stall_ms, the first sale's apart: it reads the lists first) and its busiest gap (ui_busy_ms).
// The lookups are measured after one unmeasured call (see BM_InstDeskHomeReloadUiStall).
#include "books/books.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "cashdesk/core/seller_data_source.h"
#include "institution/core/inst_seller_data_source.h"
#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "storage/local_db.h"
#include "storage/local_store.h"
#include "storage/record_list.h"
#include "ui_stall.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

namespace keys = kavlo::books::keys;
namespace cd = kavlo::cashdesk;
using kavlo::institution::InstitutionSellerDataSource;

// Together these counts spread the sales evenly. Document i names products i * 10 to i * 10 + 9,
// wrapped at the product count, so the 500,000 document lines name each of the 20,000 products 25
// times. A change to one count changes that share.
constexpr int kDeskProducts = 20'000;
constexpr int kDeskTracked = 2'000;  // the first products track their dates
constexpr int kDeskDocuments = 50'000;

std::vector<Json> deskProductRows() {
    std::vector<Json> out;
    out.reserve(kDeskProducts);
    for (int i = 0; i < kDeskProducts; ++i)
        out.push_back(Json{{"id", "P" + std::to_string(i)}, {"docNo", "P-" + std::to_string(i + 1)},
                           {"name", "Product " + std::to_string(i)}, {"code", "REF-" + std::to_string(i)},
                           {"category", ""}, {"unit", "piece"}, {"buyPrice", 8.0}, {"sellPrice", 12.5},
                           {"qty", 1'000'000.0}, {"minQty", 5.0}, {"notes", ""}, {"status", "active"}});
    return out;
}

// Each tracked product gets two lots of 500,000, which add up to the 1,000,000 its product row
// holds, so a change to either quantity needs the other. The ids are the first ones, P0 to P1999,
// the same range from which a sale's first line is drawn.
std::string deskLotsText() {
    Json tracked = Json::object();
    Json lots = Json::array();
    for (int i = 0; i < kDeskTracked; ++i) {
        const std::string id = "P" + std::to_string(i);
        tracked[id] = true;
        lots.push_back(Json{{"id", "L" + std::to_string(i) + "a"}, {"productId", id}, {"qty", 500'000.0}, {"consumed", 0.0},
                            {"expiry", "2030-01-01"}, {"createdAt", "2024-01-01T00:00:00"}});
        lots.push_back(Json{{"id", "L" + std::to_string(i) + "b"}, {"productId", id}, {"qty", 500'000.0}, {"consumed", 0.0},
                            {"expiry", "2031-01-01"}, {"createdAt", "2024-01-01T00:00:00"}});
    }
    return json::dump(Json{{"tracked", tracked}, {"lots", lots}, {"allocs", Json::object()}});
}

std::vector<Json> deskDocumentRows() {
    std::vector<Json> out;
    out.reserve(kDeskDocuments);
    for (int i = 0; i < kDeskDocuments; ++i) {
        Json d = Json::object();
        d["id"] = "d" + std::to_string(i);
        d["docNo"] = QStringLiteral("SI-%1").arg(i + 1, 6, 10, QLatin1Char('0')).toStdString();
        d["docType"] = "invoice";
        // The width of 4 is a minimum: the serials run from 2024-0001 to 2024-50000, the last ones
        // with five digits.
        d["serial"] = QStringLiteral("2024-%1").arg(i + 1, 4, 10, QLatin1Char('0')).toStdString();
        d["status"] = "sent";
        d["clientName"] = "Client " + std::to_string(i % 700);
        d["clientPhone"] = "";
        d["projectName"] = "";
        // The day stays between 1 and 28, so it exists in every month. For i = 40 the month is 1 +
        // 4 and the day 1 + 12, which gives 2024-05-13.
        d["issueDate"] = QStringLiteral("2024-%1-%2T10:00:00").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0')).toStdString();
        Json lines = Json::array();
        Json applied = Json::object();
        for (int l = 0; l < 10; ++l) {
            // The ten products of one document are always distinct, which lets the applied stock
            // below be set and not summed. Document 2001 starts at 20010, which wraps to P10, and
            // ends at P19.
            const std::string product = "P" + std::to_string((i * 10 + l) % kDeskProducts);
            lines.push_back(Json{{"kind", "product"}, {"description", "Product"}, {"productId", product}, {"qty", 2.0},
                                 {"unit", "piece"}, {"unitPrice", 12.5}});
            applied[product] = 2.0;
        }
        d["lines"] = lines;
        d["taxRate"] = 0.0;
        d["paymentMode"] = "full";
        // The one payment covers the whole invoice: 10 lines of 2 at 12.5 make 250, with no tax.
        // It has to change with the lines.
        d["payments"] = Json::array({Json{{"id", "p"}, {"label", "x"}, {"amount", 250.0}, {"paidDate", "2024-02-01"}, {"note", ""}}});
        d["notes"] = "";
        // One document in four, 12,500 in all, belongs to the cashier whose totals and invoices
        // the reload asks for; the others carry no seller.
        if (i % 4 == 0) {
            d["sellerId"] = "s1";
            d["seller"] = "Sara";
            d["payMethod"] = "cash";
        }
        d["stockApplied"] = applied;
        d["createdAt"] = "2024-01-01T00:00:00";
        out.push_back(std::move(d));
    }
    return out;
}

// One device with the busy institution in its folder.
struct BusyDeskInstitution {
    BusyDeskInstitution() {
        // The clock is set before the store receives it, and its year is the one in the generated
        // serials.
        clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120")));
        LocalDb::Environment env;
        env.supportDir = dir.path();
        env.documentsDir = dir.path();
        env.preferences = &prefs;
        env.clock = &clock;
        store.setUp(env);
        // The lists go straight into the store, before the numbering, the books and the desk are
        // made over it, so that these find them in place.
        const auto write = [this](kavlo::books::StorageKey key, const std::string& text) { store.of(key).setString(key.name(), text); };
        write(keys::instProducts, RecordList::encodeRows(deskProductRows()));
        write(keys::instDocuments, RecordList::encodeRows(deskDocumentRows()));
        write(keys::instExpiry, deskLotsText());
        write(keys::instStockBaseline, "1");
        // The next serial follows the last generated one, 2024-50000. It must move with the number
        // of documents.
        write(keys::orgInfo, R"({"name":"Busy clinic","nextSerial":"50001"})");
        numbering = std::make_unique<DocNumbering>(store);
        books = std::make_unique<kavlo::books::Books>(store, numbering.get());
        desk = std::make_unique<InstitutionSellerDataSource>(*books, clock);
    }
    // Taken down in the reverse order of making, since the desk was made from the books, and the
    // books from the numbering. The store is then set up with an empty environment while the clock
    // and the preferences its old one points to still exist.
    ~BusyDeskInstitution() {
        desk.reset();
        books.reset();
        numbering.reset();
        store.setUp({});
    }

    // Members are destroyed from the last to the first, so the folder, declared first, is removed
    // only after the store is gone.
    QTemporaryDir dir;
    MemoryPreferences prefs;
    FakeClock clock;
    LocalStore store;
    std::unique_ptr<DocNumbering> numbering;
    std::unique_ptr<kavlo::books::Books> books;
    std::unique_ptr<InstitutionSellerDataSource> desk;
};

// Sale n takes one product that tracks its dates and one that does not: n = 7 gives P7 and P2007.
// The two ranges never meet, so no sale names a product twice. Its total is 2 * 12.5 * 2 + 30 =
// 80.
cd::SaleRequest aDeskSale(int n) {
    cd::SaleRequest sale;
    for (const int product : {n % kDeskTracked, kDeskTracked + n % (kDeskProducts - kDeskTracked)}) {
        cd::SellerSaleLine line;
        line.key = QStringLiteral("P%1").arg(product);
        line.name = QStringLiteral("Product %1").arg(product);
        line.qty = 2;
        line.price = 12.5;
        sale.lines.push_back(line);
    }
    cd::SellerSaleLine service;
    service.name = QStringLiteral("Delivery");
    service.qty = 1;
    service.price = 30;
    service.tracked = false;
    sale.lines.push_back(service);
    sale.customerName = QStringLiteral("Client 7");
    sale.sellerId = QStringLiteral("s1");
    sale.sellerName = QStringLiteral("Sara");
    return sale;
}

void BM_InstDeskSaleUiStall(benchmark::State& state) {
    BusyDeskInstitution busy;
    double first = -1;
    double worst = 0;
    double busiest = 0;
    int n = 0;
    for (auto _ : state) {
        // Each sale has a time of its own, the first at 14:07:09.121.
        busy.clock.advanceMs(1);
        auto [result, stall] = bench::awaitMeasured(busy.desk->recordSale(aDeskSale(n)));
        if (!result) state.SkipWithError("the sale was refused");
        // A negative value means no sale has been timed yet, so only the first iteration lands
        // here and the other seven make the worst stall.
        if (first < 0) first = stall;
        else worst = std::max(worst, stall);
        // Read right after the awaited sale, before another measure can replace it. Unlike the
        // worst stall, this figure includes the first sale.
        busiest = std::max(busiest, bench::lastBusyMs());
        ++n;
    }
    state.counters["first_sale_ui_stall_ms"] = first;
    state.counters["ui_stall_ms"] = worst;
    state.counters["ui_busy_ms"] = busiest;
}
BENCHMARK(BM_InstDeskSaleUiStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// What the seller home reads after a sale: the day's totals, the cashier's invoices, the customers.
QCoro::Task<int> deskHomeReload(cd::SellerDataSource& desk, QDateTime today) {
    // The three reads run one after another, each begun once the one before has ended, so the
    // reload lasts as long as their sum.
    const cd::SellerDayTotals day = co_await desk.totalsForSeller(QStringLiteral("s1"), today);
    const std::vector<cd::SellerInvoiceLite> recent = co_await desk.recentSellerInvoices(QStringLiteral("s1"));
    const std::vector<cd::SellerCustomerLite> people = co_await desk.customers();
    co_return day.count + int(recent.size()) + int(people.size());
}

void BM_InstDeskHomeReloadUiStall(benchmark::State& state) {
    BusyDeskInstitution busy;
    // Midnight of the day the fixture's clock stands on; the two dates must be changed together.
    const QDateTime today(QDate(2024, 3, 5), QTime(0, 0));
    // Once before the measure: the allocator's first large free after the set-up (which built and
    // dropped the generated lists on this thread) consolidates everything the set-up left.
    benchmark::DoNotOptimize(bench::awaitMeasured(deskHomeReload(*busy.desk, today)).first);
    double worst = 0;
    double busiest = 0;
    for (auto _ : state) {
        auto [count, stall] = bench::awaitMeasured(deskHomeReload(*busy.desk, today));
        benchmark::DoNotOptimize(count);
        worst = std::max(worst, stall);
        busiest = std::max(busiest, bench::lastBusyMs());
    }
    state.counters["ui_stall_ms"] = worst;
    state.counters["ui_busy_ms"] = busiest;
}
BENCHMARK(BM_InstDeskHomeReloadUiStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_InstDeskSearchUiStall(benchmark::State& state) {
    BusyDeskInstitution busy;
    // The unmeasured call searches another text than the measured ones. Letter case aside, 11,111
    // generated names begin with "product 1", and 1,111 with "product 19": 19, 190 to 199, 1900 to
    // 1999 and 19000 to 19999.
    benchmark::DoNotOptimize(bench::awaitMeasured(busy.desk->searchProducts(QStringLiteral("product 1"))).first.size());
    double worst = 0;
    for (auto _ : state) {
        auto [found, stall] = bench::awaitMeasured(busy.desk->searchProducts(QStringLiteral("product 19")));
        benchmark::DoNotOptimize(found.size());
        worst = std::max(worst, stall);
    }
    state.counters["ui_stall_ms"] = worst;
}
BENCHMARK(BM_InstDeskSearchUiStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
