// The desktop dashboard's figures worked out on workers from the stored rows, read only in the
// members they use: the same figures as the full computation over every parsed list on a small
// book that has every kind of row the figures read; the shop's state shows them before its lists
// are loaded and works them out again after a write of this device and after a pull.

#include "../services/store_fixture.h"
#include "await.h"
#include "books/books.h"
#include "books/books_change.h"
#include "books/projected_read.h"
#include "models/audit.h"
#include "payments/core/payment_boxes.h"
#include "shop/core/dashboard_figures.h"
#include "shop/core/merchant_state.h"
#include "shop/ui/shop_dashboard.h"
#include "state/desktop_selection.h"
#include "stock/core/stock_services.h"
#include "store/row_text.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>

using kavlo::shop::DashboardFigures;
using kavlo::shop::MerchantDashboardDesktop;
using kavlo::shop::MerchantShopState;
using kavlo_test::await;
namespace bk = kavlo::books::keys;
namespace pay = kavlo::payments;

namespace {

// A day of a small shop, 2024-03-05 (the fixture's clock), with what each figure reads: sales of
// today and other days, trashed, zoned and undated ones, sales paid in part, on credit and by
// payment entries; a cash-desk return with its credit; party payments into boxes; a box-tracked
// expense and purchase; movements and a transfer; products low, deleted, without a threshold.
const char* const kSales = R"([
 {"id":"s1","docNo":"SI-1","date":"2024-03-05T09:10:00.000","total":120,"paymentMethod":"cash","customerName":"Amina","items":[{"name":"Tea","qty":2,"price":60}]},
 {"id":"s2","docNo":"SI-2","date":"2024-03-05T11:00:00.000","total":80,"paymentMethod":"bankily","paymentStatus":"partial","paidAmount":30,"invoiceName":"Counter"},
 {"id":"s3","docNo":"SI-3","date":"2024-03-04T17:00:00.000","total":55,"paymentMethod":"cash","paymentStatus":"debt","customerId":"c1"},
 {"id":"s4","docNo":"SI-4","date":"2024-03-05T12:30:00.000","total":999,"status":"trashed","paymentMethod":"cash"},
 {"id":"s5","docNo":"SI-5","date":"2024-03-05T13:00:00.000Z","total":40,"paymentMethod":"sedad","customerName":"Zeyd"},
 {"id":"s6","docNo":"SI-6","date":"2024-03-05T08:00:00.000","total":70,"payments":[{"method":"cash","amount":50,"date":"2024-03-05T08:00:00.000"},{"method":"bankily","amount":20},{"method":"cash","amount":5,"priorPartyReceipt":true}]},
 {"id":"s7","docNo":"SI-7","total":15,"paymentMethod":"cash"},
 {"id":"s8","docNo":"SI-8","date":"not a date","total":9,"paymentMethod":"cash"},
 {"id":"s9","docNo":"SI-9","date":"2024-02-01 10:00","total":33,"paymentMethod":"cash","customerName":"Old"},
 {"id":"s10","docNo":"SI-10","date":"2024-03-05T14:00:00.000","total":"12","paymentMethod":"cash"}
])";
const char* const kProducts = R"([
 {"name":"Tea","quantity":10,"sold":8,"lowStockThreshold":3,"buyPrice":2},
 {"name":"Rice","quantity":50,"sold":1,"lowStockThreshold":5},
 {"name":"Sugar","quantity":4,"sold":4,"lowStockThreshold":2},
 {"name":"Salt","quantity":1,"sold":0},
 {"name":"Gone","quantity":0,"sold":0,"lowStockThreshold":9,"status":"deleted"},
 {"name":"Milk","quantity":3,"sold":1,"lowStockThreshold":"4"},
 {"name":"Oil","quantity":6,"sold":0,"lowStockThreshold":6}
])";
const char* const kCustomers = R"([
 {"id":"c1","name":"Amina","transactions":[{"amount":-25,"box":"cash","note":"payment","date":"2024-03-05T10:00:00.000"},{"kind":"seller_return_credit","returnId":"r1","amount":-10}]}
])";
const char* const kSuppliers = R"([
 {"id":"p1","name":"Grossiste","transactions":[{"amount":40,"box":"bankily"}]}
])";
const char* const kExpenses = R"([
 {"id":"e1","amount":12,"boxTracked":true,"paymentMethod":"cash"},
 {"id":"e2","amount":99,"boxTracked":false},
 {"id":"e3","amount":7,"boxTracked":true,"status":"trashed"}
])";
const char* const kPurchases = R"([
 {"id":"b1","total":30,"boxTracked":true,"status":"received","paymentMethod":"sedad"},
 {"id":"b2","total":60,"boxTracked":true,"status":"received","onCredit":true}
])";
const char* const kCash = R"([
 {"type":"in","amount":100,"box":"cash"},
 {"type":"out","amount":15},
 {"type":"transfer","amount":20,"fromBox":"cash","toBox":"bankily"}
])";
const char* const kReturns = R"([
 {"id":"r1","invoiceId":"s1","total":30,"date":"2024-03-05T15:00:00.000"}
])";

class DashboardFiguresTest : public kavlo_test::StoreTest {
protected:
    DashboardFiguresTest() { resetDesktopModuleSelection(); }
    ~DashboardFiguresTest() override { state.reset(); }

    void store(kavlo::books::StorageKey key, const std::string& text) { db().setString(key.name(), text); }
    void storeShop() {
        store(bk::sales, kSales);
        store(bk::inventory, kProducts);
        store(bk::customers, kCustomers);
        store(bk::suppliers, kSuppliers);
        store(bk::expenses, kExpenses);
        store(bk::purchases, kPurchases);
        store(bk::cashTransactions, kCash);
        store(bk::sellerReturns, kReturns);
    }
    QDateTime now() const { return clock.nowLocal(); }

    MerchantShopState& make() {
        MerchantShopState::Options options;
        options.clock = &clock;
        state = std::make_unique<MerchantShopState>(*context.books, kavlo_test::stockOf(context).lots, options);
        state->addOnTopCheck([] { return true; });
        return *state;
    }
    bool figuresSettled() const { return state->figures() && !state->figuresPending(); }

    std::unique_ptr<MerchantShopState> state;
};

std::vector<std::string> idsOf(const std::vector<Json>& rows) {
    std::vector<std::string> ids;
    for (const Json& row : rows) ids.push_back(json::text(row, "id").toStdString());
    return ids;
}

}  // namespace

TEST_F(DashboardFiguresTest, FiguresFromTheStoredRowsEqualTheFullComputationOverEveryList) {
    storeShop();
    // The full computation, as the dashboard made it over the parsed lists.
    const std::vector<Json> sales = kavlo_test::rowsOf(kSales);
    const std::vector<Json> products = kavlo_test::rowsOf(kProducts);
    const std::vector<Json> customers = kavlo_test::rowsOf(kCustomers), suppliers = kavlo_test::rowsOf(kSuppliers),
                            expenses = kavlo_test::rowsOf(kExpenses), purchases = kavlo_test::rowsOf(kPurchases),
                            cash = kavlo_test::rowsOf(kCash), returns = kavlo_test::rowsOf(kReturns);
    const std::vector<pay::BankAccount> noBanks;
    pay::BoxSources sources;
    sources.sales = &sales;
    sources.salesHoldTrashed = true;
    sources.banks = &noBanks;
    sources.customers = &customers;
    sources.suppliers = &suppliers;
    sources.expenses = &expenses;
    sources.purchases = &purchases;
    sources.cashMovements = &cash;
    sources.sellerReturns = &returns;
    const double fullCash = pay::PaymentBoxes::total(pay::PaymentBoxes::balances(sources));
    const double fullToday = MerchantDashboardDesktop::todaySales(sales, now());
    const std::vector<Json> fullRecent = MerchantDashboardDesktop::recentInvoices(sales);

    const std::optional<DashboardFigures> figures = await(kavlo::shop::dashboardFiguresFromStore(*context.books, now()));
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->day, QDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(figures->todaySales, fullToday);
    EXPECT_DOUBLE_EQ(figures->cashBalance, fullCash);
    EXPECT_EQ(figures->lowStockCount, MerchantDashboardDesktop::lowStockCount(products));
    EXPECT_GE(figures->lowStockCount, 3);  // Tea, Sugar, Oil at least
    std::vector<QString> firstLow;
    for (const Json& p : products)
        if (MerchantDashboardDesktop::isLowStock(p) && firstLow.size() < 3) firstLow.push_back(json::text(p, "name"));
    std::vector<QString> shownLow;
    for (const Json& p : figures->lowStock) shownLow.push_back(json::text(p, "name"));
    EXPECT_EQ(shownLow, firstLow);
    EXPECT_EQ(idsOf(figures->recentSales), idsOf(fullRecent));
    // What the invoice rows show is in the rows read.
    for (std::size_t i = 0; i < fullRecent.size(); ++i) {
        for (const char* shown : {"date", "total", "customerName", "invoiceName", "status"})
            EXPECT_EQ(json::text(figures->recentSales[i], shown), json::text(fullRecent[i], shown)) << i << shown;
    }

    // The same figures from the full rows: the members read are all the rules read.
    kavlo::shop::DashboardLists lists{&products, &sales, &customers, &suppliers, &expenses, &purchases, &cash, &returns};
    const DashboardFigures full = kavlo::shop::dashboardFigures(lists, now());
    EXPECT_DOUBLE_EQ(full.todaySales, figures->todaySales);
    EXPECT_DOUBLE_EQ(full.cashBalance, figures->cashBalance);
    EXPECT_EQ(idsOf(full.recentSales), idsOf(figures->recentSales));
    // Not a trivial book: money went into and out of several boxes, and today's trashed sale is out.
    EXPECT_GT(figures->cashBalance, 100);
    EXPECT_LT(figures->todaySales, 999);
}

TEST_F(DashboardFiguresTest, AnUnreadableSalesTextFailsTheFiguresAndIsNotSetAside) {
    store(bk::sales, "[1, 2]");
    auto failed = [this]() -> QCoro::Task<bool> {
        try {
            co_await kavlo::shop::dashboardFiguresFromStore(*context.books, now());
        } catch (const std::exception&) {
            co_return true;
        }
        co_return false;
    };
    EXPECT_EQ(await(failed()), std::optional<bool>(true));
    EXPECT_TRUE(kavlo_test::keptAsideTexts(db()).empty());  // the list's own read keeps it aside
}

TEST_F(DashboardFiguresTest, TheStateShowsFiguresBeforeItsListsAndWorksThemOutAgainAfterAWriteAndAPull) {
    storeShop();
    MerchantShopState& s = make();
    std::optional<bool> loadingAtFirstFigures;
    QObject::connect(&s, &MerchantShopState::figuresChanged, &s, [&] {
        if (!loadingAtFirstFigures) loadingAtFirstFigures = s.loading();
    });
    s.start();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return figuresSettled(); }));
    // The figures come first, the lists still loading.
    EXPECT_EQ(loadingAtFirstFigures, std::optional<bool>(true));
    const double before = s.figures()->todaySales;
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !s.loading(); }));

    {  // A sale of this device, committed through the books.
        kavlo::books::BooksChange change(*context.books);
        change.list(bk::sales).rows.push_back(
            Json{{"id", "s11"}, {"date", "2024-03-05T14:05:00.000"}, {"total", 25}, {"paymentMethod", "cash"}});
        change.commit();
    }
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return figuresSettled() && s.figures()->todaySales == before + 25; }));
    EXPECT_EQ(idsOf(s.figures()->recentSales).front(), "s11");

    // A pull replaces the sales: only the newest one is left, from another device.
    db().setStringFromServer(bk::sales.name(),
                             R"([{"id":"x1","date":"2024-03-05T14:06:00.000","total":7,"paymentMethod":"cash"}])",
                             QStringLiteral("2024-03-05T14:06:30.000"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return figuresSettled() && s.figures()->todaySales == 7; }));
    EXPECT_EQ(idsOf(s.figures()->recentSales), std::vector<std::string>{"x1"});
}

namespace {

// The followed figures against the whole pass over the same stored lists: the same in every figure,
// the money in the boxes to its last bits aside (followed, it is a sum taken in another order).
void expectSameFigures(const DashboardFigures& followed, const DashboardFigures& whole) {
    EXPECT_EQ(followed.day, whole.day);
    EXPECT_EQ(followed.todaySales, whole.todaySales);  // summed in list order on both sides
    EXPECT_NEAR(followed.cashBalance, whole.cashBalance, 1e-9);
    EXPECT_EQ(followed.lowStockCount, whole.lowStockCount);
    EXPECT_EQ(followed.lowStock, whole.lowStock);
    EXPECT_EQ(followed.recentSales, whole.recentSales);
}

}  // namespace

// Each write of the lists, followed from the rows it took out and put in, gives the figures the
// whole pass gives over the lists as stored after it; a list written whole, or a return on a sale
// the figures did not keep, is not followed (the lists are walked again).
TEST_F(DashboardFiguresTest, FollowedFiguresEqualTheWholePassAfterEachWrite) {
    using kavlo::books::BooksChange;
    using kavlo::shop::DashboardList;
    using kavlo::shop::DashboardTally;
    storeShop();
    kavlo::books::Books& books = *context.books;
    const auto wholePass = [&] {
        std::array<std::vector<Json>, kavlo::shop::kDashboardLists> rows;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto list = static_cast<DashboardList>(i);
            std::vector<std::string> members;
            if (list == DashboardList::sales) members = kavlo::shop::dashboardSaleMembers();
            if (list == DashboardList::products) members = kavlo::shop::dashboardProductMembers();
            rows[i] = await(kavlo::books::readStoredAsync(books, kavlo::shop::dashboardKey(list), members))->rows;
        }
        const kavlo::shop::DashboardLists lists{&rows[0], &rows[1], &rows[2], &rows[3], &rows[4], &rows[5], &rows[6], &rows[7]};
        return kavlo::shop::dashboardFigures(lists, now());
    };
    kavlo::books::Books::RowPlace place = books.rowLogEnd();
    std::shared_ptr<DashboardTally> tally = *await(kavlo::shop::dashboardTallyFromStore(books, now()));
    expectSameFigures(tally->figures(), wholePass());

    const auto change = [&books](kavlo::books::StorageKey key, const std::function<void(RecordList&)>& edit) {
        BooksChange c(books);
        edit(c.list(key));
        c.commit();
    };
    const auto at = [](const RecordList& list, const char* id) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (json::idOf(list[i]) == QLatin1String(id)) return i;
        throw std::logic_error(std::string("no row ") + id);
    };
    const auto nameAt = [](const RecordList& list, const char* name) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (json::text(list[i], "name") == QLatin1String(name)) return i;
        throw std::logic_error(std::string("no product ") + name);
    };
    // What another device added to the sales, merged in as a pull merges a list.
    const auto pullAdding = [&] {
        // As the server hands it: the engine's own text, the rows' bookkeeping in it.
        const std::string stored = *db().lists().text(bk::sales.name());
        std::vector<Json> theirs = kavlo_test::rowsOf(stored);
        theirs.insert(theirs.begin(), Json{{"id", "t1"}, {"date", "2024-03-05T13:59:00.000"}, {"total", 10.05}, {"paymentMethod", "sedad"}});
        theirs.push_back(Json{{"id", "t2"}, {"date", "2024-03-05T13:59:00.000"}, {"total", 3.3}, {"paymentMethod", "cash"}});
        const auto merged = await(db().lists().mergePulled(bk::sales.name(), stored, RecordList::encodeRows(theirs)));
        ASSERT_TRUE(merged && merged->written);
    };

    struct Case {
        const char* what;
        std::function<void()> write;
        bool followed;
    };
    const std::vector<Case> cases{
        {"a sale of today, paid in part",
         [&] {
             change(bk::sales, [](RecordList& sales) {
                 sales.rows.insert(0, Json{{"id", "n1"}, {"date", "2024-03-05T14:07:00.000"}, {"total", 40.1},
                                           {"paymentMethod", "cash"}, {"paymentStatus", "partial"}, {"paidAmount", 12.35}});
             });
         },
         true},
        {"a sale of another day, amid the list",
         [&] {
             change(bk::sales, [](RecordList& sales) {
                 sales.rows.insert(4, Json{{"id", "n2"}, {"date", "2024-03-01T08:00:00.000"}, {"total", 0.3}, {"paymentMethod", "bankily"}});
             });
         },
         true},
        {"an edit that changes a total", [&] { change(bk::sales, [&](RecordList& sales) { sales[at(sales, "s1")]["total"] = 99.9; }); }, true},
        {"a sale to the trash",
         [&] { change(bk::sales, [&](RecordList& sales) { Audit::stampDeleted(sales[at(sales, "s2")], QStringLiteral("owner")); }); },
         true},
        {"the sale back from the trash", [&] { change(bk::sales, [&](RecordList& sales) { Audit::restore(sales[at(sales, "s2")]); }); }, true},
        {"a sale deleted for good", [&] { change(bk::sales, [&](RecordList& sales) { sales.rows.erase(at(sales, "s3")); }); }, true},
        {"a cash movement",
         [&] {
             change(bk::cashTransactions,
                    [](RecordList& cash) { cash.rows.push_back(Json{{"type", "out"}, {"amount", 7.7}, {"box", "bankily"}}); });
         },
         true},
        {"a customer's payment into a box",
         [&] {
             change(bk::customers, [](RecordList& customers) {
                 customers[0]["transactions"].push_back(Json{{"amount", -10.1}, {"box", "sedad"}, {"kind", "payment"}});
             });
         },
         true},
        {"a product going below its threshold", [&] { change(bk::inventory, [&](RecordList& p) { p[nameAt(p, "Rice")]["sold"] = 46; }); }, true},
        {"the product back above it", [&] { change(bk::inventory, [&](RecordList& p) { p[nameAt(p, "Rice")]["quantity"] = 100; }); }, true},
        {"a return on a sale a return was made on before",
         [&] {
             change(bk::sellerReturns, [](RecordList& returns) {
                 returns.rows.insert(0, Json{{"id", "r2"}, {"invoiceId", "s1"}, {"total", 20}, {"date", "2024-03-05T15:30:00.000"}});
             });
         },
         true},
        {"a return on another sale",
         [&] {
             change(bk::sellerReturns, [](RecordList& returns) {
                 returns.rows.insert(0, Json{{"id", "r3"}, {"invoiceId", "s6"}, {"total", 5}, {"date", "2024-03-05T15:40:00.000"}});
             });
         },
         false},
        {"the sale of that return edited", [&] { change(bk::sales, [&](RecordList& sales) { sales[at(sales, "s6")]["payments"][0]["amount"] = 45; }); }, true},
        {"a pull that adds rows", pullAdding, true},
        {"a pull that replaces the list",
         [&] {
             db().setStringFromServer(bk::sales.name(),
                                      R"([{"id":"x1","date":"2024-03-05T14:06:00.000","total":7,"paymentMethod":"cash"}])",
                                      QStringLiteral("2024-03-05T14:06:30.000"));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DashboardFigures before = wholePass();
        c.write();
        const kavlo::books::Books::RowPlace upTo = books.rowLogEnd();
        std::vector<DashboardTally::Write> writes;
        bool whole = false;
        for (std::size_t i = 0; i < kavlo::shop::kDashboardLists; ++i) {
            const auto list = static_cast<DashboardList>(i);
            kavlo::books::Books::RowsWritten written = books.rowsWritten(kavlo::shop::dashboardKey(list), place, upTo);
            whole = whole || written.whole;
            for (const auto& w : written.changes) writes.push_back({list, w});
        }
        place = upTo;
        EXPECT_EQ(whole, std::string(c.what) == "a pull that replaces the list");
        EXPECT_FALSE(writes.empty() && !whole);
        const bool followed = !whole && tally->follow(writes, now());
        EXPECT_EQ(followed, c.followed);
        if (!followed) tally = *await(kavlo::shop::dashboardTallyFromStore(books, now()));
        const DashboardFigures after = wholePass();
        EXPECT_NE(after, before);  // every write moved a figure
        expectSameFigures(tally->figures(), after);
    }
}

// The shop's state follows a write of this device and a pulled merge without walking the lists again;
// it walks them on a new day (today's sales are counted again) and after a list was written whole.
TEST_F(DashboardFiguresTest, TheStateFollowsWritesAndWalksTheListsOnANewDayOrAfterAListWrittenWhole) {
    storeShop();
    MerchantShopState& s = make();
    s.start();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return figuresSettled() && !s.loading(); }));
    EXPECT_EQ(s.figuresWalks(), 1);
    const double today = s.figures()->todaySales;

    {  // A sale of this device.
        kavlo::books::BooksChange change(*context.books);
        change.list(bk::sales).rows.insert(
            0, Json{{"id", "n1"}, {"date", "2024-03-05T14:07:00.000"}, {"total", 25}, {"paymentMethod", "cash"}});
        change.commit();
    }
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return figuresSettled() && s.figures()->todaySales == today + 25; }));
    EXPECT_EQ(idsOf(s.figures()->recentSales).front(), "n1");
    EXPECT_EQ(s.figuresWalks(), 1);

    {  // Another device's sale, merged in by a pull.
        // As the server hands it: the engine's own text, the rows' bookkeeping in it.
        const std::string stored = *db().lists().text(bk::sales.name());
        std::vector<Json> theirs = kavlo_test::rowsOf(stored);
        theirs.insert(theirs.begin(), Json{{"id", "t1"}, {"date", "2024-03-05T14:07:05.000"}, {"total", 5}, {"paymentMethod", "cash"}});
        ASSERT_TRUE(await(db().lists().mergePulled(bk::sales.name(), stored, RecordList::encodeRows(theirs))));
        context.store.remoteChange().raise(bk::sales.name());
    }
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return figuresSettled() && s.figures()->todaySales == today + 30; }));
    EXPECT_EQ(idsOf(s.figures()->recentSales).front(), "t1");
    EXPECT_EQ(s.figuresWalks(), 1);

    // Past midnight: the next sale is the new day's only one.
    clock.set(*timetext::parseIso(QStringLiteral("2024-03-06T00:00:05.000")));
    {
        kavlo::books::BooksChange change(*context.books);
        change.list(bk::sales).rows.insert(
            0, Json{{"id", "n2"}, {"date", "2024-03-06T00:00:04.000"}, {"total", 4}, {"paymentMethod", "cash"}});
        change.commit();
    }
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return figuresSettled() && s.figures()->day == QDate(2024, 3, 6); }));
    EXPECT_EQ(s.figures()->todaySales, 4);
    EXPECT_EQ(s.figuresWalks(), 2);

    db().setStringFromServer(bk::sales.name(), R"([{"id":"x1","date":"2024-03-06T00:00:01.000","total":7,"paymentMethod":"cash"}])",
                             QStringLiteral("2024-03-06T00:00:06.000"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return figuresSettled() && s.figures()->todaySales == 7; }));
    EXPECT_EQ(s.figuresWalks(), 3);
}

// The rows cut to their members read the same as the store's own projection, whatever the texts
// hold: escapes, quotes and brackets inside texts, nested values, members absent or null, members
// named again inside what follows the last of them.
TEST(ProjectedRows, TheCutRowsEqualTheStoresProjection) {
    const std::vector<std::string> members{"id", "total", "payments", "note"};
    const std::vector<std::string> rows{
        R"({"id":"a","items":[{"name":"x"}],"total":12.5})",
        R"({"id":"b\"}{,[","note":"a \\ b \u00e9 ]}","payments":[{"method":"cash","amount":3}],"total":-1})",
        R"({"items":{"deep":[[1,2],{"id":"not me"}]},"note":null})",
        R"({})",
        R"({"total":1e+30,"id":7,"other":"}","payments":[]})",
        R"({"note":"n","payments":[],"total":2,"id":"c","items":[{"id":"x","total":9}],"note2":"}"})",
    };
    const std::vector<std::string_view> views(rows.begin(), rows.end());
    const std::vector<Json> cut = kavlo::books::projectRows(views, members);
    ASSERT_EQ(cut.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(json::dump(cut[i]), json::dump(store::projectedRow(rows[i], members))) << rows[i];
    EXPECT_EQ(json::text(cut[1], "note"), QStringLiteral("a \\ b \u00e9 ]}"));
    EXPECT_FALSE(cut[2].contains("id"));
}
