// The shop's storage: numbering right before each numbered save (never the cash movements), the
// serial counters as double texts, the product save with its stock moves and lots, the atomic debt
// save with the account-name check, failures answered as results with nothing lost, the products
// refreshed in place, and the shop logo read only from the documents folder.

#include "../services/store_fixture.h"
#include "await.h"
#include "refused_writes.h"
#include "services/invoice_image_sync.h"
#include "shop/core/kavlo_data_manager.h"
#include "stock/core/stock_services.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using kavlo::shop::KavloDataManager;
using kavlo::shop::SaveResult;
using kavlo::shop::SaveStatus;
using kavlo_test::await;
using kavlo_test::rowsOf;

namespace {

// Each test seeds raw texts with store(), runs one or more calls of the data manager, then reads
// the raw texts back with stored(), so the checks cover what was written as well as the lists in
// memory. Saves are coroutines, and saved() drives one to its end and hands back its result. The
// stock services and the data manager come from the same context, which is why lots and moves
// changed through stock are the ones a product save writes out.
class DataManagerTest : public kavlo_test::StoreTest {
protected:
    DataManagerTest() : stock(kavlo::stock::servicesOf(context)), data(KavloDataManager::of(context)) {}

    void store(const char* key, const std::string& text) { db().setString(QString::fromLatin1(key), text); }
    std::string stored(const QString& key) { return db().getString(key).value_or("<none>"); }
    std::string stored(const char* key) { return stored(QString::fromLatin1(key)); }

    // A task that does not finish counts as writeFailed with no failed keys. A test that expects
    // writeFailed must therefore check failedKeys too, or a save that hangs would pass for a
    // refused write.
    SaveResult saved(QCoro::Task<SaveResult> task) {
        std::optional<SaveResult> r = await(std::move(task));
        return r.value_or(SaveResult{SaveStatus::writeFailed, {}, QStringLiteral("did not finish")});
    }

    // A reference, so batches and moves added here land in the context's own services and not in a
    // copy.
    kavlo::stock::StockServices& stock;
    KavloDataManager data;
};

}  // namespace

TEST_F(DataManagerTest, SerialCountersAreStoredAsDoubleTexts) {
    struct Case {
        const char* stored;  // nullptr: no counter yet
        qint64 next;
        const char* after;
    };
    // The fraction is dropped before the step: 7.9 counts as 7 and gives 8. Texts that are no
    // number, a negative count and 1e300, which is beyond qint64, start the series again at 1.
    const Case cases[] = {
        {nullptr, 1, "1.0"}, {"12.0", 13, "13.0"}, {"7.9", 8, "8.0"},   {"12", 13, "13.0"},
        {"abc", 1, "1.0"},   {"", 1, "1.0"},       {"-4.0", 1, "1.0"}, {"1e300", 1, "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // The cases share one store. Without the removal, a case with no counter would read what
        // the case before it left.
        db().remove(kavlo::shop::shopkeys::kInvoiceSeq);
        if (c.stored) store("kavlo_invoice_seq", c.stored);
        EXPECT_EQ(data.nextInvoiceSerial(), c.next);
        // The counter holds the number just handed out, not the next free one: 12.0 gives 13 and
        // is stored as 13.0.
        EXPECT_EQ(stored(kavlo::shop::shopkeys::kInvoiceSeq), c.after);
    }
    // The quote counter is its own.
    EXPECT_EQ(data.nextQuoteSerial(), 1);
    // The last case above left the invoice counter at 1.0, so a shared counter would have made the
    // first quote 2 and this one 3.
    EXPECT_EQ(data.nextQuoteSerial(), 2);
    EXPECT_EQ(stored(kavlo::shop::shopkeys::kQuoteSeq), "2.0");
}

TEST_F(DataManagerTest, NumberedSavesNumberNewRecordsOldestFirstBeforeWriting) {
    // Row a already holds 7, so the series goes on at 8. By date c comes before b, though it
    // stands after it in the list: c takes 8 and b takes 9.
    RecordList sales(rowsOf(R"([{"id":"a","docNo":"SI-000007","date":"2024-01-01T10:00:00.000"},
                               {"id":"b","date":"2024-03-02T10:00:00.000"},
                               {"id":"c","date":"2024-03-01T10:00:00.000"}])"));
    // The list is passed by reference and numbered in place, so the caller's rows carry the same
    // docNo as the stored text.
    EXPECT_TRUE(saved(data.saveSales(sales)).ok());
    EXPECT_EQ(sales[1]["docNo"], "SI-000009");
    EXPECT_EQ(sales[2]["docNo"], "SI-000008");
    const std::string text = stored("kavlo_sales");
    // The match spans neighbouring members, so it also fixes the place of docNo: added after the
    // members the row already had.
    EXPECT_NE(text.find(R"("id":"b","date":"2024-03-02T10:00:00.000","docNo":"SI-000009")"), std::string::npos) << text;

    // Each list takes its own series.
    struct Case {
        QString key;
        const char* prefix;
    };
    const Case lists[] = {{"kavlo_inventory", "P-"},  {"kavlo_customers", "C-"}, {"kavlo_suppliers", "S-"},
                          {"kavlo_purchases", "PI-"}, {"kavlo_expenses", "EXP-"}, {"kavlo_employees", "EMP-"},
                          {"kavlo_quotes", "QT-"}};
    for (const Case& c : lists) {
        SCOPED_TRACE(c.key.toStdString());
        // The same unnumbered row goes under every key. Each series starts at 000001, whatever
        // numbers the lists before it took.
        RecordList list(rowsOf(R"([{"name":"x","date":"2024-03-01T10:00:00.000"}])"));
        EXPECT_TRUE(saved(data.saveNumbered(c.key, list)).ok());
        EXPECT_EQ(list[0]["docNo"], std::string(c.prefix) + "000001");
        EXPECT_NE(stored(c.key).find(std::string(c.prefix) + "000001"), std::string::npos);
    }
}

TEST_F(DataManagerTest, CashMovementsAreNeverNumbered) {
    // The row has a date and no docNo, just like the rows numbered above, so only the key can keep
    // it unnumbered. Both ways of saving are tried, and the exact text shows that no member was
    // added.
    RecordList cash(rowsOf(R"([{"type":"in","amount":50,"date":"2024-03-01T10:00:00.000"}])"));
    EXPECT_TRUE(saved(data.saveNumbered(QStringLiteral("kavlo_cash_transactions"), cash)).ok());
    EXPECT_TRUE(saved(data.saveList(QStringLiteral("kavlo_cash_transactions"), cash)).ok());
    EXPECT_EQ(stored("kavlo_cash_transactions"), R"([{"type":"in","amount":50,"date":"2024-03-01T10:00:00.000"}])");
}

TEST_F(DataManagerTest, AProductSaveWritesTheProductsThenTheQueuedMovesThenTheLots) {
    RecordList products(rowsOf(R"([{"id":"p1","name":"Tea","quantity":10,"sold":0,"buyPrice":2.5}])"));
    stock.lots.load();
    ASSERT_NE(stock.lots.addBatch(QStringLiteral("Tea"), 10, 2.5, kavlo::stock::LotSource::opening), nullptr);
    // The batch of 10 covers all 3 units, so the answer has a single entry, checked at the end of
    // the test.
    const Json taken = stock.lots.consume(QStringLiteral("Tea"), 3, 2.5);
    // A sale raises sold and leaves quantity at 10, so the product and its lot agree on 7 left.
    products[0]["sold"] = 3;
    stock.ledger.record(products[0], -3, kavlo::stock::StockMoveType::sale, {}, QStringLiteral("s1"));
    // Checked before the save, so that the clean flag afterwards can only come from the lots
    // having been written.
    ASSERT_TRUE(stock.lots.dirty());

    EXPECT_TRUE(saved(data.saveInventory(products)).ok());
    EXPECT_EQ(products[0]["docNo"], "P-000001");
    EXPECT_NE(stored("kavlo_inventory").find(R"("sold":3)"), std::string::npos);
    const std::string moves = stored("kavlo_stock_moves");
    EXPECT_NE(moves.find("Tea"), std::string::npos) << moves;
    EXPECT_NE(moves.find("s1"), std::string::npos) << moves;
    EXPECT_NE(stored("kavlo_stock_batches").find(R"("consumed":3)"), std::string::npos);
    EXPECT_FALSE(stock.lots.dirty());
    EXPECT_EQ(taken.size(), 1u);
}

TEST_F(DataManagerTest, AFailedWriteIsAnsweredWithItsKeysAndLosesNothing) {
    RecordList sales(rowsOf(R"([{"id":"a","total":10,"date":"2024-03-01T10:00:00.000"}])"));
    // The store is opened while writes still go through, so the refusal meets the save and not the
    // opening.
    db().open();
    kavlo_test::refuseWrites(db());
    const SaveResult failed = saved(data.saveSales(sales));
    EXPECT_EQ(failed.status, SaveStatus::writeFailed);
    EXPECT_EQ(failed.failedKeys, QStringList{QStringLiteral("kavlo_sales")});
    EXPECT_EQ(stored("kavlo_sales"), "<none>");
    // The number given stays in memory; the next save writes it.
    EXPECT_EQ(sales[0]["docNo"], "SI-000001");
    kavlo_test::acceptWrites(db());
    // The row already has its docNo, so the second save keeps SI-000001 and takes no further
    // number.
    EXPECT_TRUE(saved(data.saveSales(sales)).ok());
    EXPECT_NE(stored("kavlo_sales").find("SI-000001"), std::string::npos);
}

TEST_F(DataManagerTest, TheDebtSaveRefusesAnAmbiguousNameAndWritesNothing) {
    store("kavlo_customers", R"([{"id":"c1","name":"Ali","balance":0}])");
    store("kavlo_sales", R"([{"id":"s0","docNo":"SI-000001","total":5}])");
    // Both lists are loaded rather than built by hand, so the save starts from the rows already
    // stored.
    RecordList customers = data.loadCustomers();
    RecordList sales = data.loadSales();
    const std::string customersBefore = stored("kavlo_customers");
    const std::string salesBefore = stored("kavlo_sales");
    // The name differs from "Ali" only in case and outer spaces, which is enough for the two
    // accounts to clash.
    customers.rows.push_back(Json::parse(R"({"id":"c2","name":" ali ","balance":20})"));
    sales.rows.push_back(Json::parse(R"({"id":"s1","total":20,"date":"2024-03-05T10:00:00.000"})"));

    const SaveResult refused = saved(data.saveDebtLists({{"customers", &customers}, {"sales", &sales}}));
    EXPECT_EQ(refused.status, SaveStatus::refused);
    EXPECT_EQ(refused.error, QStringLiteral("Account name already in use"));
    // Only the customers hold the clash, yet both keys are reported, because the two lists are
    // written together or not at all.
    EXPECT_EQ(refused.failedKeys, (QStringList{QStringLiteral("kavlo_customers"), QStringLiteral("kavlo_sales")}));
    EXPECT_EQ(stored("kavlo_customers"), customersBefore);
    EXPECT_EQ(stored("kavlo_sales"), salesBefore);
    EXPECT_EQ(customers.size(), 2u);  // the change stays in memory
    // Numbering runs before the name check, so the refused sale already has the number after
    // SI-000001 and keeps it for the next try.
    EXPECT_EQ(sales[1]["docNo"], "SI-000002");

    // A distinct name goes through, both lists in one transaction.
    customers[1]["name"] = "Aminata";
    EXPECT_TRUE(saved(data.saveDebtLists({{"customers", &customers}, {"sales", &sales}})).ok());
    EXPECT_NE(stored("kavlo_customers").find("Aminata"), std::string::npos);
    EXPECT_NE(stored("kavlo_sales").find("SI-000002"), std::string::npos);
}

TEST_F(DataManagerTest, TheDebtSaveTakesOnlyItsFourListNames) {
    RecordList quotes(rowsOf(R"([{"id":"q1","date":"2024-03-01T10:00:00.000"}])"));
    RecordList customers(rowsOf(R"([{"id":"c1","name":"Ali"}])"));
    // Nothing awaits the task here: the exception leaves the call itself, so a wrong list name
    // never becomes a SaveResult. Quotes can be numbered through saveNumbered, but not saved this
    // way.
    EXPECT_THROW(data.saveDebtLists({{"customers", &customers}, {"quotes", &quotes}}), std::invalid_argument);
    EXPECT_EQ(stored("kavlo_customers"), "<none>");
    EXPECT_FALSE(customers[0].contains("docNo"));  // refused before numbering
    // No lists at all is a save with nothing to do, and it succeeds.
    EXPECT_TRUE(saved(data.saveDebtLists({})).ok());
    EXPECT_EQ(stored("kavlo_customers"), "<none>");
}

TEST_F(DataManagerTest, ProductsAreRefreshedInPlaceUnlessStorageIsEmpty) {
    // An empty store never wipes products in memory, and the lots are not read again.
    RecordList products(rowsOf(R"([{"name":"Tea"}])"));
    store("kavlo_stock_batches", R"([{"id":"l1","item":"Tea","qty":4,"consumed":0,"cost":1}])");
    // No products are stored while one is in memory, so the call leaves early, before it would
    // read the lots.
    data.syncInventoryInPlace(products);
    EXPECT_EQ(products.size(), 1u);
    EXPECT_FALSE(stock.lots.loaded());

    // Both empty: still empty, based on "[]", and the lots are read.
    RecordList none;
    data.syncInventoryInPlace(none);
    EXPECT_TRUE(none.empty());
    // With a base of "[]" the list counts as read from storage, although no text is stored under
    // its key.
    EXPECT_EQ(none.base(), std::optional<std::string>("[]"));
    EXPECT_EQ(stock.lots.remainingFor(QStringLiteral("Tea")), 4);

    // Stored products replace the list's contents; lots with unsaved changes stay as they are.
    store("kavlo_inventory", R"([{"name":"Tea","quantity":9},{"name":"Rice"}])");
    // The new batch is unsaved, and the stored lots hold only Tea. Reading them again during the
    // refresh would lose the 2 of Rice checked below.
    ASSERT_NE(stock.lots.addBatch(QStringLiteral("Rice"), 2, 1, kavlo::stock::LotSource::opening), nullptr);
    RecordList* same = &products;
    data.syncInventoryInPlace(products);
    EXPECT_EQ(same, &products);
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products[0]["quantity"], 9);
    // The base is the stored text itself, the state that a later save compares its own changes
    // against.
    EXPECT_EQ(products.base(), std::optional<std::string>(R"([{"name":"Tea","quantity":9},{"name":"Rice"}])"));
    EXPECT_EQ(stock.lots.remainingFor(QStringLiteral("Rice")), 2);
}

TEST_F(DataManagerTest, UnreadableListsLoadEmptyAndAreNotWrittenOver) {
    store("kavlo_sales", "{not json");
    EXPECT_TRUE(data.loadSales().empty());
    // Nothing is stored for the customers. The load still finishes with an empty list, and it adds
    // nothing to the texts kept aside.
    const std::optional<RecordList> async = await(data.loadListAsync(QStringLiteral("kavlo_customers")));
    ASSERT_TRUE(async.has_value());
    EXPECT_TRUE(async->empty());
    // The unreadable text is kept whole and only once, so its content can still be recovered.
    EXPECT_EQ(kavlo_test::keptAsideTexts(db()), std::vector<std::string>{"{not json"});
}

TEST_F(DataManagerTest, AnAsyncLoadCarriesItsBaseSoTheNextSaveMerges) {
    store("kavlo_sales", R"([{"id":"a","total":1},{"id":"b","total":2}])");
    std::optional<RecordList> sales = await(data.loadListAsync(QStringLiteral("kavlo_sales")));
    ASSERT_TRUE(sales.has_value());
    ASSERT_EQ(sales->size(), 2u);
    // Another writer adds a row meanwhile; our edit of "a" keeps theirs.
    RecordList other = data.loadSales();
    other.rows.push_back(Json::parse(R"({"id":"c","total":3})"));
    // This save moves the stored text on to a, b and c, while the first list still has a base of a
    // and b.
    ASSERT_TRUE(saved(data.saveList(QStringLiteral("kavlo_sales"), other)).ok());
    (*sales)[0]["total"] = 10;
    ASSERT_TRUE(saved(data.saveList(QStringLiteral("kavlo_sales"), *sales)).ok());
    // Merged against the base: a changed here from 1 to 10, b is the same on both sides, and c is
    // in neither the base nor this list, so it counts as added elsewhere and not as deleted here.
    EXPECT_EQ(stored("kavlo_sales"), R"([{"id":"a","total":10},{"id":"b","total":2},{"id":"c","total":3}])");
}

TEST_F(DataManagerTest, TheLogoIsPushedOnlyFromTheDocumentsFolder) {
    const QString documents = context.store.environment().documentsDir;
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString inside = documents + QStringLiteral("/shop_logo_1.png");
    const QString outside = tempDir.path() + QStringLiteral("/secret.txt");
    for (const QString& path : {inside, outside}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("image bytes");
    }
    // A link inside the folder that points outside is outside.
    const QString link = documents + QStringLiteral("/shop_logo_link.png");
    // The second argument names the link to create, the first what it points to.
    ASSERT_TRUE(QFile::link(outside, link));

    EXPECT_EQ(data.trustedLogoPath(inside), inside);
    EXPECT_EQ(data.trustedLogoPath(outside), QString());
    // The link's own path lies in the folder, so comparing the start of the path is not enough:
    // the link has to be followed first.
    EXPECT_EQ(data.trustedLogoPath(link), QString());
    // This text also starts with the documents folder, and only resolving the ".." shows that it
    // leaves it.
    EXPECT_EQ(data.trustedLogoPath(documents + QStringLiteral("/../secret.txt")), QString());
    // A file that does not exist is refused too, even under a path in the folder.
    EXPECT_EQ(data.trustedLogoPath(documents + QStringLiteral("/missing.png")), QString());

    // A path from outside, as another device could have written it: its file is never pushed.
    store("kavlo_shopinfo", json::dump(Json{{"name", "Shop"}, {"logo", outside.toStdString()}}));
    TextMap info = data.loadShopInfo();
    // Loading the shop info is also what pushes an older logo, so the check comes right after the
    // load and again after the save.
    EXPECT_EQ(stored(kavlo::shop::shopkeys::kShopLogo), "<none>");
    EXPECT_TRUE(data.saveShopInfo(info).ok());
    // A missing key and an empty text both pass here; what matters is that no image content was
    // stored.
    EXPECT_EQ(db().getString(kavlo::shop::shopkeys::kShopLogo).value_or(""), "");

    // An older install's logo inside the folder: pushed once, the synced copy named in the map.
    db().remove(kavlo::shop::shopkeys::kShopLogo);
    store("kavlo_shopinfo", json::dump(Json{{"name", "Shop"}, {"logo", inside.toStdString()}}));
    info = data.loadShopInfo();
    // The image travels as base64 text under its own key, apart from the shop info.
    EXPECT_EQ(stored(kavlo::shop::shopkeys::kShopLogo), QByteArray("image bytes").toBase64().toStdString());
    const QString copy = info.valueOr(QStringLiteral("logo"));
    EXPECT_TRUE(copy.startsWith(documents + QStringLiteral("/shop_logo_synced_"))) << copy.toStdString();
    EXPECT_TRUE(QFile::exists(copy));
    // The load also writes the shop info back, so the stored map names the synced copy and not the
    // old path.
    EXPECT_NE(stored("kavlo_shopinfo").find("shop_logo_synced_"), std::string::npos);
}
