// Two tills of one shop in this process against the stand-in: the invoice serial (the number a
// sale's invoice prints) is raised by the sales a pull brings, as the document numbers are, and a
// sale made here with a serial a pulled sale of another id holds takes the next one before it is
// pushed. Sales made while both tills are online, or offline and then brought together, end with
// one serial each, the same on both tills and the server. Products, which the sheet stores
// without an id, are told apart by the merge's own key of them and end with a number each too.
#include "books/books.h"
#include "books/books_change.h"
#include "books/doc_numbering.h"
#include "books/sale_record_format.h"
#include "books/storage_keys.h"
#include "store/row_sync.h"
#include "store/store_error.h"
#include "sync_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace kavlo_test;
namespace bk = kavlo::books::keys;
using kavlo::books::Books;
using kavlo::books::BooksChange;

namespace {

const QString kSalesKey = bk::sales.name();

class PulledSerialsTest : public SyncTest {
protected:
    struct Till {
        Device* device = nullptr;
        std::unique_ptr<DocNumbering> numbering;
        std::unique_ptr<Books> books;
    };

    void SetUp() override {
        SyncTest::SetUp();
        if (HasFatalFailure()) return;
        tills[0].device = &a;
        tills[1].device = &b;
        for (Till& t : tills) {
            t.numbering = std::make_unique<DocNumbering>(t.device->store());
            t.books = std::make_unique<Books>(t.device->store(), t.numbering.get());
            DocNumbering* numbering = t.numbering.get();
            t.device->sync().setPulledListHook(
                [numbering](QString db, QString key, SyncOutbox::SharedText pulled, std::shared_ptr<void> ahead) -> QCoro::Task<> {
                    co_await numbering->settlePulled(std::move(db), std::move(key), std::move(pulled),
                                                     std::static_pointer_cast<DocNumbering::PulledRead>(std::move(ahead)));
                });
        }
        ASSERT_TRUE(pull(a));
        ASSERT_TRUE(pull(b));
    }

    void TearDown() override {
        for (Till& t : tills) {
            t.device->sync().setPulledListHook({});
            t.books.reset();
            t.numbering.reset();
        }
        SyncTest::TearDown();
    }

    // The serial taken as the sale editor takes it (read first, nothing written), then the sale
    // written with it in one change, numbered there. A refusal by the stored data is answered.
    static std::optional<StateRefusal> sellWith(Till& t, const std::string& id, qint64 serial) {
        t.device->clock.advanceMs(1000);
        kavlo::books::SaleFields f;
        f.id = QString::fromStdString(id);
        f.items = {Json::parse(R"({"name":"Tea","qty":1,"price":5.0,"total":5.0})")};
        f.total = 5;
        f.now = timetext::localIso(t.device->clock.now());
        f.invoiceName = QString::fromStdString(id);
        f.paymentStatus = QStringLiteral("paid");
        f.paidAmount = 5;
        f.invoiceSerial = serial;
        try {
            BooksChange change(*t.books);
            change.list(bk::sales).rows.insert(std::size_t{0}, kavlo::books::SaleRecordFormat::newSale(f));
            change.claimSerial(bk::invoiceSerial, serial);
            change.commit();
        } catch (const StateError& e) {
            return e.refusal();
        }
        return std::nullopt;
    }
    // The device's pending changes pushed now.
    void flush(Device& d) {
        settle();
        EXPECT_TRUE(awaitDone(d.sync().flushPending()));
        settle();
    }
    static qint64 takeSerial(Till& t) {
        BooksChange peek(*t.books);
        return peek.takeSerial(bk::invoiceSerial);
    }
    void sell(int till, const std::string& id) {
        ASSERT_EQ(sellWith(tills[till], id, takeSerial(tills[till])), std::nullopt) << id;
    }

    // Each sale's serial and number, by id.
    std::map<std::string, std::pair<qint64, std::string>> salesOf(const std::string& text) {
        std::map<std::string, std::pair<qint64, std::string>> out;
        for (const Json& sale : rowsOf(text))
            out[json::text(sale, "id").toStdString()] = {kavlo::books::SaleRecordFormat::serialOf(sale).value_or(0),
                                                         json::text(sale, "docNo").toStdString()};
        return out;
    }
    std::map<std::string, std::pair<qint64, std::string>> salesOn(Device& d) {
        return salesOf(textOn(d, kSalesKey).value_or("[]"));
    }
    // The own key ("k" of its bookkeeping) of the device's stored sale `id`, "" when none.
    std::string ownKeyOn(Device& d, const std::string& id) {
        for (const Json& sale : rowsOf(textOn(d, kSalesKey).value_or("[]")))
            if (json::text(sale, "id").toStdString() == id) return store::rowSyncKey(sale);
        return {};
    }
    // A product as the sheet stores it (no id), numbered by the change that writes it.
    static void makeProduct(Till& t, const std::string& name) {
        t.device->clock.advanceMs(1000);
        Json row = Json::object();
        row["name"] = name;
        row["createdAt"] = timetext::localIso(t.device->clock.now()).toStdString();
        BooksChange change(*t.books);
        change.list(bk::inventory).rows.push_back(std::move(row));
        change.commit();
    }
    // Each product's name and number, in order of name, and the own key of each by name.
    using Products = std::vector<std::pair<std::string, std::string>>;
    static Products productsOf(const std::string& text) {
        Products out;
        for (const Json& p : rowsOf(text)) out.emplace_back(json::text(p, "name").toStdString(), json::text(p, "docNo").toStdString());
        std::sort(out.begin(), out.end());
        return out;
    }
    Products productsOn(Device& d) { return productsOf(textOn(d, bk::inventory.name()).value_or("[]")); }
    std::map<std::string, std::string> productKeysOn(Device& d) {
        std::map<std::string, std::string> out;
        for (const Json& p : rowsOf(textOn(d, bk::inventory.name()).value_or("[]")))
            out[json::text(p, "name").toStdString()] = store::rowSyncKey(p);
        return out;
    }
    static std::vector<Json> rowsOf(const std::string& text) {
        const Json list = *json::parse(text);
        return std::vector<Json>(list.begin(), list.end());
    }

    // Both tills and the server hold the same sales, each with a serial and a number of its own.
    void expectOneSerialEach(std::size_t count) {
        const auto onA = salesOn(a);
        EXPECT_EQ(onA.size(), count);
        EXPECT_EQ(onA, salesOn(b));
        EXPECT_EQ(onA, salesOf(onServer(kSalesKey).value_or("[]")));
        std::set<qint64> serials;
        std::set<std::string> numbers;
        for (const auto& [id, held] : onA) {
            EXPECT_GE(held.first, 1) << id;
            EXPECT_TRUE(serials.insert(held.first).second) << id << " holds serial " << held.first << " twice";
            EXPECT_TRUE(numbers.insert(held.second).second) << id << " holds number " << held.second << " twice";
        }
        // Each till's next serial follows every serial given.
        for (Till& t : tills) EXPECT_EQ(takeSerial(t), static_cast<qint64>(*serials.rbegin()) + 1);
    }

    Till tills[2];
};

// A till's serial counter follows the sales it pulls, not only the other till's counter text: a
// sales list pushed without it (an earlier release's, an import) raises it all the same.
TEST_F(PulledSerialsTest, APulledSaleRaisesTheSerialCounter) {
    write(a, kSalesKey, R"([{"id":"s1","invoiceSerial":7,"docNo":"SI-000003"},{"id":"s2","invoiceSerial":"12"},)"
                     R"({"id":"s3","invoiceSerial":1000000000000}])");
    ASSERT_TRUE(pull(b));
    // The serial far past the last number a counter gives is no serial any till made: it raises nothing.
    EXPECT_EQ(takeSerial(tills[1]), 13);
    EXPECT_EQ(textOn(b, bk::invoiceSerial.name()), std::optional<std::string>("12.0"));
}

// Both tills online sell before either pushed: the first push keeps its serial and number, the
// other till's sale takes the next ones when its pull brings the first, before its own push.
TEST_F(PulledSerialsTest, TwoOnlineTillsNeverGiveOneSerialToTwoSales) {
    // B's pushes wait until A's sale is on the server.
    b.sync().client().setBaseUrl(refusedAddress());
    sell(0, "a1");
    flush(a);
    ASSERT_TRUE(onServer(kSalesKey).has_value());
    sell(1, "b1");
    EXPECT_EQ(salesOn(a)["a1"].first, 1);
    EXPECT_EQ(salesOn(b)["b1"].first, 1);
    b.sync().init(syncBase());
    ASSERT_TRUE(pull(b));
    EXPECT_EQ(salesOn(b)["b1"], (std::pair<qint64, std::string>{2, "SI-000002"}));
    ASSERT_TRUE(pull(a));
    expectOneSerialEach(2);
}

// The sale the settling gives a new number and serial is the same record: it keeps its id and its
// own key, no removal of it is noted beside the sales, and the other till holds it once, under
// that key.
TEST_F(PulledSerialsTest, ARenumberedSaleStaysOneRecordOnBothTills) {
    b.sync().client().setBaseUrl(refusedAddress());
    sell(0, "a1");
    flush(a);
    sell(1, "b1");
    const std::string ownKey = ownKeyOn(b, "b1");
    ASSERT_FALSE(ownKey.empty());
    b.sync().init(syncBase());
    ASSERT_TRUE(pull(b));
    EXPECT_EQ(salesOn(b)["b1"], (std::pair<qint64, std::string>{2, "SI-000002"}));
    EXPECT_EQ(ownKeyOn(b, "b1"), ownKey);
    const std::string removed = textOn(b, QString::fromStdString(store::tombstoneKey(kSalesKey.toStdString()))).value_or("[]");
    EXPECT_EQ(removed.find("b1"), std::string::npos) << removed;
    flush(b);
    ASSERT_TRUE(pull(a));
    expectOneSerialEach(2);
    EXPECT_EQ(ownKeyOn(a, "b1"), ownKey);
}

// Tills apart each give the next serials; brought together, the till that pushes second moves its
// sales after every pulled serial, oldest first.
TEST_F(PulledSerialsTest, OfflineTillsBroughtTogetherEndWithOneSerialEach) {
    sell(0, "a0");
    flush(a);
    ASSERT_TRUE(pull(b));
    a.sync().client().setBaseUrl(refusedAddress());
    b.sync().client().setBaseUrl(refusedAddress());
    for (int i = 1; i <= 3; ++i) {
        sell(0, "a" + std::to_string(i));
        sell(1, "b" + std::to_string(i));
    }
    EXPECT_EQ(salesOn(b)["b1"].first, 2);
    a.sync().init(syncBase());
    ASSERT_TRUE(pull(a));
    b.sync().init(syncBase());
    ASSERT_TRUE(pull(b));
    ASSERT_TRUE(pull(a));
    expectOneSerialEach(7);
    const auto sales = salesOn(a);
    EXPECT_EQ(sales.at("a3").first, 4);
    EXPECT_EQ(sales.at("b1").first, 5);
    EXPECT_EQ(sales.at("b3").first, 7);
}

// Two tills apart each make a product in the sheet (no id), both numbered "P-000001". Brought
// together, the till that pushes second gives its product the next number before its push: both
// tills and the server end with two products of two numbers, each under the own key its till gave
// it, and the next product of either till follows both.
TEST_F(PulledSerialsTest, TwoProductsMadeApartWithOneNumberEndWithTwo) {
    a.sync().client().setBaseUrl(refusedAddress());
    b.sync().client().setBaseUrl(refusedAddress());
    makeProduct(tills[0], "Rice");
    makeProduct(tills[1], "Tea");
    EXPECT_EQ(productsOn(a), (Products{{"Rice", "P-000001"}}));
    EXPECT_EQ(productsOn(b), (Products{{"Tea", "P-000001"}}));
    const std::string riceKey = productKeysOn(a)["Rice"], teaKey = productKeysOn(b)["Tea"];
    ASSERT_FALSE(riceKey.empty());
    ASSERT_FALSE(teaKey.empty());

    a.sync().init(syncBase());
    ASSERT_TRUE(pull(a));
    flush(a);
    b.sync().init(syncBase());
    ASSERT_TRUE(pull(b));
    flush(b);
    ASSERT_TRUE(pull(a));

    const Products expected{{"Rice", "P-000001"}, {"Tea", "P-000002"}};
    EXPECT_EQ(productsOn(a), expected);
    EXPECT_EQ(productsOn(b), expected);
    EXPECT_EQ(productsOf(onServer(bk::inventory.name()).value_or("[]")), expected);
    const std::map<std::string, std::string> keys{{"Rice", riceKey}, {"Tea", teaKey}};
    EXPECT_EQ(productKeysOn(a), keys);
    EXPECT_EQ(productKeysOn(b), keys);
    EXPECT_EQ(textOn(a, bk::inventory.name()), textOn(b, bk::inventory.name()));

    makeProduct(tills[0], "Oil");
    makeProduct(tills[1], "Salt");
    EXPECT_EQ(productsOn(a), (Products{{"Oil", "P-000003"}, {"Rice", "P-000001"}, {"Tea", "P-000002"}}));
    EXPECT_EQ(productsOn(b), (Products{{"Rice", "P-000001"}, {"Salt", "P-000003"}, {"Tea", "P-000002"}}));
}

// A pull that raises the counter between the serial's reading and the sale's write (the editor
// reads the products in between) refuses the write: nothing is stored, and the next save takes a
// serial past the pulled one.
TEST_F(PulledSerialsTest, ASerialAPullGaveMeanwhileRefusesTheWrite) {
    const qint64 taken = takeSerial(tills[1]);
    sell(0, "a1");
    flush(a);
    ASSERT_TRUE(pull(b));
    EXPECT_EQ(sellWith(tills[1], "b1", taken), std::optional<StateRefusal>(StateRefusal::changedElsewhere));
    EXPECT_EQ(salesOn(b).count("b1"), 0u);
    sell(1, "b1");
    settle();
    ASSERT_TRUE(pull(a));
    expectOneSerialEach(2);
}

// Against a server that keeps the last text it is sent: a till whose pull was answered before the
// other till's sales landed pushes its serial counter right after (the serial of a sale that did
// not go through, kept), and the server then holds a counter below the serials the other till
// gave. That till's pull keeps its own counter and sends it again: its next sale takes the serial
// after its last, never one it gave.
class PulledSerialsLastWriteTest : public PulledSerialsTest {
protected:
    standin::SyncOptions serverOptions() const override { return standin::SyncOptions{.lastWriteWins = true}; }
};

TEST_F(PulledSerialsLastWriteTest, AnOlderCounterOnTheServerNeverTakesASerialBack) {
    const QString counter = bk::invoiceSerial.name();
    sell(0, "a1");
    sell(0, "a2");
    flush(a);
    b.sync().client().setBaseUrl(refusedAddress());
    write(b, counter, "1.0");
    b.sync().init(syncBase());
    scriptReply(200, R"({"success":true,"blobs":[]})", 1, QStringLiteral("/api/sync/pull"));
    ASSERT_TRUE(pull(b));
    ASSERT_EQ(onServer(counter), std::optional<std::string>("1.0"));

    ASSERT_TRUE(pull(a));
    EXPECT_EQ(textOn(a, counter), std::optional<std::string>("2.0"));
    sell(0, "a3");
    flush(a);
    const auto sales = salesOf(onServer(kSalesKey).value_or("[]"));
    std::set<qint64> serials;
    for (const auto& [id, held] : sales) serials.insert(held.first);
    EXPECT_EQ(serials, (std::set<qint64>{1, 2, 3}));
    EXPECT_EQ(onServer(counter), std::optional<std::string>("3.0"));
}

}  // namespace
