// The books layer: storage keys, record views, list repositories and changes of several lists.

#include "books/books.h"
#include "books/books_change.h"
#include "books/list_repository.h"
#include "books/low_stock.h"
#include "books/map_repository.h"
#include "books/records.h"
#include "books/storage_keys.h"
#include "storage/local_db.h"
#include "store/store_error.h"
#include "utils/off_thread.h"
#include "await.h"
#include "log_capture.h"
#include "refused_writes.h"
#include "wait.h"
#include "../services/store_fixture.h"

#include <QSignalSpy>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kavlo_test;
using namespace kavlo::books;

namespace {

QStringList keysOf(const QSignalSpy& spy, int i) { return spy.at(i).at(0).toStringList(); }

// A store per test, with no key left over in the process-wide remote-change set.
class BooksTest : public StoreTest {
protected:
    BooksTest() { context.store.remoteChange().consume(context.store.remoteChange().keys()); }
    ~BooksTest() override { context.store.remoteChange().consume(context.store.remoteChange().keys()); }

    std::string stored(StorageKey key) { return context.store.of(key).getString(key.name()).value_or(std::string()); }
    void store(StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
};

}  // namespace

// ---- Storage keys --------------------------------------------------------------------------------

TEST(StorageKeysTest, NameTheDatabaseAndTheStoredKey) {
    EXPECT_EQ(keys::inventory.databaseName(), QStringLiteral("kavlo"));
    EXPECT_EQ(keys::inventory.name(), QStringLiteral("kavlo_inventory"));
    EXPECT_EQ(keys::staffAccounts.name(), QStringLiteral("kavlo_app_users"));
    EXPECT_EQ(keys::orgInfo.databaseName(), QStringLiteral("institution"));
    EXPECT_EQ(keys::instEmployees.name(), QStringLiteral("employees"));
    EXPECT_EQ(keys::legacyInstEmployees.databaseName(), QStringLiteral("kavlo"));
    EXPECT_TRUE(keys::sales == (StorageKey{"kavlo", "kavlo_sales"}));
    EXPECT_FALSE(keys::expenses == keys::instExpenses);  // "kavlo_expenses" and the institution's "expenses"
}

TEST_F(BooksTest, AKeyReachesTheStoreOfItsDatabase) {
    store(keys::orgInfo, R"({"name":"Org"})");
    EXPECT_EQ(context.store.named(QStringLiteral("institution")).getString(QStringLiteral("org_info")).value_or(""),
              R"({"name":"Org"})");
    EXPECT_FALSE(db().getString(QStringLiteral("org_info")).has_value());
}

// ---- Record views --------------------------------------------------------------------------------

TEST(RecordViewTest, AnEditKeepsKeyOrderNumberKindsAndUnknownFields) {
    Json record = parseJson(
        R"({"id":7,"shop":{"n":4,"x":4.0},"name":"Old","qty":4,"ratio":4.0,"cashBox":"true","password":"p","zz":null})");
    StaffAccountRecord account(record);
    EXPECT_EQ(account.id(), QStringLiteral("7"));
    account.setName(QStringLiteral("New"));
    account.setCashBox(true);
    account.setRole(QStringLiteral("supervisor"));  // absent: goes after the existing fields
    EXPECT_EQ(json::dump(record),
              R"({"id":7,"shop":{"n":4,"x":4.0},"name":"New","qty":4,"ratio":4.0,"cashBox":true,"password":"p","zz":null,"role":"supervisor"})");
}

TEST(RecordViewTest, ReadingGivesDefaultsForMissingFieldsAndOtherKinds) {
    const Json empty = Json::object();
    const ProductRecord none(empty);
    EXPECT_EQ(none.name(), QString());
    EXPECT_EQ(none.quantity(), 0.0);
    EXPECT_EQ(none.sold(), 0.0);
    EXPECT_FALSE(none.lowStockThreshold().has_value());
    EXPECT_FALSE(none.isDeleted());

    const Json odd = parseJson(R"({"name":"Tea","quantity":"9","sold":2.5,"lowStockThreshold":"3","status":"deleted"})");
    const ProductRecord product(odd);
    EXPECT_EQ(product.name(), QStringLiteral("Tea"));
    EXPECT_EQ(product.quantity(), 0.0);
    EXPECT_EQ(product.remaining(), -2.5);
    EXPECT_FALSE(product.lowStockThreshold().has_value());
    EXPECT_TRUE(product.isDeleted());

    const Json row = parseJson(R"({"status":"trashed","date":"2024-03-05","total":12,"customerName":"Ali"})");
    const SaleRecord sale(row);
    EXPECT_TRUE(sale.isTrashed());
    EXPECT_EQ(sale.date(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(sale.total(), 12.0);
    EXPECT_EQ(sale.customerName(), QStringLiteral("Ali"));
    EXPECT_FALSE(SaleRecord(empty).isTrashed());
    EXPECT_EQ(SaleRecord(empty).total(), 0.0);
}

TEST(RecordViewTest, ANumberedRecordReadsItsNumberLabelDateAndAmountInTheirOrder) {
    struct Case {
        const char* record;
        const char* docNo;
        std::optional<const char*> label;
        std::optional<const char*> date;
        std::optional<double> amount;
    };
    const Case cases[] = {
        {R"({})", "", std::nullopt, std::nullopt, std::nullopt},
        {R"({"docNo":12,"name":"  ","title":" Land ","date":"","issueDate":"2024-01-02","amount":"7","cost":3})", "",
         "Land", "2024-01-02", 3.0},
        {R"({"docNo":"SI-000001","note":"n","invoiceName":"Inv","createdAt":" 2024 ","total":1500.5,"amount":2})",
         "SI-000001", "Inv", " 2024 ", 1500.5},
        {R"({"docNo":"C-000004","clientName":"Ministry","customerName":"Aicha","startDate":"s","salary":0})", "C-000004",
         "Aicha", "s", 0.0},
    };
    for (const Case& c : cases) {
        const Json row = parseJson(c.record);
        const NumberedRecord record(row);
        EXPECT_EQ(record.docNo(), QString::fromLatin1(c.docNo)) << c.record;
        EXPECT_EQ(record.label(), c.label ? std::optional<QString>(QString::fromLatin1(*c.label)) : std::nullopt) << c.record;
        EXPECT_EQ(record.date(), c.date ? std::optional<QString>(QString::fromLatin1(*c.date)) : std::nullopt) << c.record;
        EXPECT_EQ(record.amount(), c.amount) << c.record;
    }
}

TEST_F(BooksTest, AMapRepositoryReadsTheProfileAsStoredNowInItsOwnDatabase) {
    const MapRepository shop = context.books->map(keys::shopInfo);
    const MapRepository org = context.books->map(keys::orgInfo);
    EXPECT_EQ(shop.load().size(), 0u);  // nothing stored yet
    store(keys::shopInfo, R"({"name":"Boutique Nour","logo":"/img/nour.png","phone":"22 33"})");
    store(keys::orgInfo, R"({"name":"Clinic"})");
    const TextMap shopInfo = shop.load();
    EXPECT_EQ(ProfileView(shopInfo).name(), QStringLiteral("Boutique Nour"));
    EXPECT_EQ(ProfileView(shopInfo).logoPath(), QStringLiteral("/img/nour.png"));
    const TextMap orgInfo = org.load();
    EXPECT_EQ(ProfileView(orgInfo).name(), QStringLiteral("Clinic"));
    EXPECT_EQ(ProfileView(orgInfo).logoPath(), QString());
    store(keys::shopInfo, R"({"name":"Nour 2"})");  // another writer: the next read sees it
    EXPECT_EQ(ProfileView(shop.load()).name(), QStringLiteral("Nour 2"));
}

// A text read on workers is the one a read now gives: a map as stored, a list with its journal
// applied and without the engine's bookkeeping, nothing for a key that holds nothing.
TEST_F(BooksTest, ATextReadOnWorkersIsTheTextReadNow) {
    store(keys::orgInfo, R"({"name":"Clinic","lots":[1,2]})");
    store(keys::sales, R"([{"id":"s1","total":10},{"id":"s0","total":1}])");
    BooksChange change(*context.books);
    change.list(keys::sales).rows[0]["total"] = 12;
    change.commit();
    // The engine's own text carries its bookkeeping of the merge; readers never see it.
    const std::optional<std::string> engine = context.store.of(keys::sales).lists().text(keys::sales.name());
    ASSERT_NE(engine.value_or("").find(R"("_sync")"), std::string::npos);
    struct Case {
        StorageKey key;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {keys::orgInfo, R"({"name":"Clinic","lots":[1,2]})"},
        {keys::sales, context.books->text(keys::sales)},
        {keys::instExpiry, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<std::optional<std::string>> read = await(context.books->textAsync(c.key));
        ASSERT_TRUE(read) << c.key.name().toStdString();
        EXPECT_EQ(*read, c.expected) << c.key.name().toStdString();
    }
    const std::string sales = context.books->text(keys::sales).value_or("");
    EXPECT_NE(sales.find(R"("total":12)"), std::string::npos);
    EXPECT_EQ(sales.find(R"("_)"), std::string::npos) << sales;
}

TEST(StorageKeysTest, TheNumberedListsAreTheShopsThenTheInstitutions) {
    std::size_t firstInstitution = kNumberedLists.size();
    for (std::size_t i = 0; i < kNumberedLists.size(); ++i) {
        if (kNumberedLists[i].databaseName() == institutionDatabase() && firstInstitution == kNumberedLists.size()) firstInstitution = i;
        if (i >= firstInstitution) EXPECT_EQ(kNumberedLists[i].databaseName(), institutionDatabase()) << i;
        else EXPECT_EQ(kNumberedLists[i].databaseName(), mainDatabase()) << i;
    }
    EXPECT_EQ(firstInstitution, 9u);
    EXPECT_TRUE(kNumberedLists.front() == keys::sales);
    EXPECT_TRUE(kNumberedLists.back() == keys::privateDeals);
}

// ---- The low-stock rule and the alert ---------------------------------------------------------------

struct LowStockCase {
    const char* product;
    bool onDashboard;
    std::optional<qint64> alertRemaining;
};

class LowStockTest : public ::testing::TestWithParam<LowStockCase> {};

TEST_P(LowStockTest, EachRuleAsItsScreenAsksForIt) {
    const LowStockCase c = GetParam();
    const Json record = parseJson(c.product);
    const ProductRecord product(record);
    EXPECT_EQ(isLowStock(product), c.onDashboard) << c.product;
    EXPECT_EQ(lowStockAlertRemaining(product.quantity(), product.sold(), product.lowStockThreshold()), c.alertRemaining)
        << c.product;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LowStockTest,
    ::testing::Values(
        // No threshold: never low on the dashboard; the alert uses 5.
        LowStockCase{R"({"quantity":10,"sold":7})", false, 3},
        LowStockCase{R"({"quantity":10,"sold":4})", false, std::nullopt},
        // Nothing left: low on the dashboard when a threshold is set; no alert.
        LowStockCase{R"({"quantity":10,"sold":10,"lowStockThreshold":5})", true, std::nullopt},
        LowStockCase{R"({"quantity":0,"sold":0})", false, std::nullopt},
        // At and over the threshold.
        LowStockCase{R"({"quantity":10,"sold":5.0,"lowStockThreshold":5})", true, 5},
        LowStockCase{R"({"quantity":10,"sold":4,"lowStockThreshold":5})", false, std::nullopt},
        // Both count whole units on hand: 3.9 - 0.2 is 3 - 0; the alert also cuts the threshold.
        LowStockCase{R"({"quantity":3.9,"sold":0.2,"lowStockThreshold":3.5})", true, 3},
        LowStockCase{R"({"quantity":2.5,"sold":0,"lowStockThreshold":2.5})", true, 2},
        // A threshold of 0 turns both off; a deleted product only leaves the dashboard.
        LowStockCase{R"({"quantity":1,"sold":0,"lowStockThreshold":0})", false, std::nullopt},
        LowStockCase{R"({"quantity":2,"sold":0,"lowStockThreshold":5,"status":"deleted"})", false, 2}));

// ---- Repositories ------------------------------------------------------------------------------

TEST_F(BooksTest, AWriteFromTheServerIsAnnouncedAndReloaded) {
    store(keys::sales, R"([{"id":"s1","total":5}])");
    Books books{context.store};
    ListRepository& sales = books.list(keys::sales);
    EXPECT_EQ(&books.list(keys::sales), &sales);  // one repository per list
    ASSERT_EQ(sales.list().size(), 1u);
    QSignalSpy salesSpy(&sales, &ListRepository::changed);
    QSignalSpy booksSpy(&books, &Books::changed);

    db().setStringFromServer(QStringLiteral("kavlo_sales"), R"([{"id":"s1","total":5},{"id":"s2","total":7.5}])",
                             QStringLiteral("2024-03-05T15:00:00.000Z"));
    ASSERT_EQ(salesSpy.count(), 1);
    EXPECT_EQ(keysOf(salesSpy, 0), QStringList{QStringLiteral("kavlo_sales")});
    EXPECT_EQ(booksSpy.count(), 1);
    EXPECT_EQ(sales.list().size(), 2u);

    // Another key from the server, and the same key name in another database, leave the list alone.
    db().setStringFromServer(QStringLiteral("kavlo_customers"), "[]", QStringLiteral("2024-03-05T15:01:00.000Z"));
    context.store.named(QStringLiteral("institution"))
        .setStringFromServer(QStringLiteral("kavlo_sales"), "[]", QStringLiteral("2024-03-05T15:02:00.000Z"));
    EXPECT_EQ(salesSpy.count(), 1);
    EXPECT_EQ(sales.list().size(), 2u);
}

TEST_F(BooksTest, AServerWriteSeenWhileTheStoreIsUnreadableKeepsTheListAndIsLogged) {
    store(keys::sales, R"([{"id":"s1","total":5}])");
    Books books{context.store};
    ListRepository& sales = books.list(keys::sales);
    ASSERT_EQ(sales.list().size(), 1u);
    QSignalSpy spy(&sales, &ListRepository::changed);
    LocalDb::Environment broken = LocalDb::Environment::of(context, &clock);
    broken.supportDir = tempDir.path() + QStringLiteral("/missing/folder");
    context.store.setUp(broken);
    const QStringList lines = kavlo_test::logged([&] { context.store.remoteChange().raise(QStringLiteral("kavlo_sales")); });
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("kavlo.store: reading the time of kavlo_sales after a server write failed: ")))
        << lines[0].toStdString();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(sales.list().size(), 1u);  // the kept list stays until the store can be read again
}

// ---- Changes of several lists --------------------------------------------------------------------

class BooksChangeTest : public BooksTest {
protected:
    BooksChangeTest() {
        store(keys::sales, R"([{"id":"s1","total":10}])");
        store(keys::inventory, R"([{"id":"p1","name":"Tea","quantity":10,"sold":2}])");
    }
    Books books{context.store};

    // The change the commits below write: a sale added, its product's "sold" raised.
    void sellOneMore(BooksChange& change) {
        change.list(keys::sales).rows.push_back(parseJson(R"({"id":"s2","total":4})"));
        change.list(keys::inventory)[0]["sold"] = 3;
    }
    // Both lists stored as the change left them and told once, together.
    void expectSoldOneMore(const QSignalSpy& booksSpy) {
        EXPECT_EQ(stored(keys::sales), R"([{"id":"s1","total":10},{"id":"s2","total":4}])");
        EXPECT_EQ(stored(keys::inventory), R"([{"id":"p1","name":"Tea","quantity":10,"sold":3}])");
        ASSERT_EQ(booksSpy.count(), 1);
        EXPECT_EQ(keysOf(booksSpy, 0), both);
    }
    const QStringList both{QStringLiteral("kavlo_sales"), QStringLiteral("kavlo_inventory")};
};

TEST_F(BooksChangeTest, CommitsSeveralListsAtOnceWithOneNotification) {
    QSignalSpy booksSpy(&books, &Books::changed);
    QSignalSpy salesSpy(&books.list(keys::sales), &ListRepository::changed);
    QSignalSpy stockSpy(&books.list(keys::inventory), &ListRepository::changed);

    BooksChange change(books);
    sellOneMore(change);
    EXPECT_EQ(&change.list(keys::sales), &change.list(keys::sales));
    EXPECT_EQ(booksSpy.count(), 0);
    change.commit();

    EXPECT_TRUE(change.committed());
    expectSoldOneMore(booksSpy);
    ASSERT_EQ(salesSpy.count(), 1);
    EXPECT_EQ(keysOf(salesSpy, 0), both);
    EXPECT_EQ(stockSpy.count(), 1);
    EXPECT_EQ(books.list(keys::inventory).list()[0]["sold"], 3);
    EXPECT_THROW(change.commit(), std::logic_error);
}

// A read on the workers that began before a change and ends after its commit is older than the
// kept list: it is dropped, so the record just stored stays in the list a screen reads.
TEST_F(BooksChangeTest, AReadThatBeganBeforeACommitDoesNotTakeItBack) {
    ListRepository& sales = books.list(keys::sales);
    auto reading = sales.load();  // starts on the workers: the list was never read
    {
        BooksChange change(books);
        change.list(keys::sales).rows.push_back(parseJson(R"({"id":"s2","total":4})"));
        change.commit();
    }
    ASSERT_TRUE(awaitDone(std::move(reading)));
    ASSERT_EQ(sales.current().rows.size(), 2u);
    EXPECT_EQ(sales.current().rows[1]["id"], "s2");
}

TEST_F(BooksChangeTest, ARefusedCommitWritesNothing) {
    const std::string sales = stored(keys::sales);
    const std::string stock = stored(keys::inventory);
    QSignalSpy booksSpy(&books, &Books::changed);

    {  // The validator refuses.
        BooksChange change(books);
        change.list(keys::sales).rows.push_back(parseJson(R"({"id":"s2","total":4})"));
        change.list(keys::inventory)[0]["sold"] = 3;
        change.validateWith([](const LocalDb::ListsByKey&, const LocalDb::ListsByKey&) {
            throw StateError("stock would go below zero");
        }, {QStringLiteral("kavlo_inventory")});
        EXPECT_THROW(change.commit(), StateError);
        EXPECT_FALSE(change.committed());
    }
    EXPECT_EQ(stored(keys::sales), sales);
    EXPECT_EQ(stored(keys::inventory), stock);

    {  // Another writer changed the same product since the list was taken.
        BooksChange change(books);
        change.list(keys::sales).rows.push_back(parseJson(R"({"id":"s2","total":4})"));
        change.list(keys::inventory)[0]["sold"] = 3;
        store(keys::inventory, R"([{"id":"p1","name":"Tea","quantity":10,"sold":5}])");
        EXPECT_THROW(change.commit(), StateError);
    }
    EXPECT_EQ(stored(keys::sales), sales);
    EXPECT_EQ(stored(keys::inventory), R"([{"id":"p1","name":"Tea","quantity":10,"sold":5}])");
    EXPECT_EQ(booksSpy.count(), 0);
    EXPECT_EQ(books.list(keys::sales).list().size(), 1u);
}

TEST_F(BooksChangeTest, ADiscardedChangeWritesNothing) {
    const std::string sales = stored(keys::sales);
    QSignalSpy booksSpy(&books, &Books::changed);
    {
        BooksChange change(books);
        change.list(keys::sales).rows.clear();
        change.list(keys::inventory)[0]["name"] = "Green tea";
    }
    EXPECT_EQ(stored(keys::sales), sales);
    EXPECT_EQ(stored(keys::inventory), R"([{"id":"p1","name":"Tea","quantity":10,"sold":2}])");
    EXPECT_EQ(books.list(keys::sales).list().size(), 1u);
    EXPECT_EQ(books.list(keys::inventory).list()[0]["name"], "Tea");
    EXPECT_EQ(booksSpy.count(), 0);
}

// The awaited commit: the rows' stored forms here, the transaction on a worker, the lists re-based
// and everything told here once it is done, as a commit on this thread.
TEST_F(BooksChangeTest, AnAwaitedCommitWritesOnAWorkerAndTellsOnceAsACommitHere) {
    QCoreApplication::processEvents();  // the fixture's own writes are told first
    QSignalSpy booksSpy(&books, &Books::changed);
    QSignalSpy salesSpy(&books.list(keys::sales), &ListRepository::changed);
    BooksChange change(books);
    sellOneMore(change);
    auto writing = change.commitAsync();
    EXPECT_EQ(booksSpy.count(), 0);  // nothing told before the worker is done
    EXPECT_FALSE(change.committed());
    ASSERT_TRUE(awaitDone(std::move(writing)));

    EXPECT_TRUE(change.committed());
    expectSoldOneMore(booksSpy);
    EXPECT_EQ(salesSpy.count(), 1);
    // Re-based on what it wrote: the kept list is the stored one, not read again.
    LocalDb& db = context.store.of(keys::sales);
    EXPECT_TRUE(db.unchangedSinceRead(keys::sales.name(), books.list(keys::sales).current()));
    EXPECT_TRUE(db.unchangedSinceRead(keys::inventory.name(), books.list(keys::inventory).current()));
}

// A list edited while the worker writes it keeps that edit; when the edit reached a stored row
// (its place or its text), the list keeps the base it had too. Either way the next save writes the
// edit, merged with what the awaited commit stored, each row once.
struct EditWhileWritten {
    const char* name;
    void (*edit)(RecordList& sales);
    bool rebased;  // on what the awaited commit wrote
    const char* stored;  // after the next save
};

class EditWhileWrittenTest : public BooksChangeTest, public ::testing::WithParamInterface<EditWhileWritten> {};

TEST_P(EditWhileWrittenTest, IsKeptAndWrittenByTheNextSave) {
    const EditWhileWritten& c = GetParam();
    store(keys::sales, R"([{"id":"s1","total":10},{"id":"s0","total":1}])");
    ListRepository& sales = books.list(keys::sales);
    ASSERT_TRUE(awaitDone(sales.load()));
    BooksChange change(books);
    change.list(keys::sales).rows.push_back(parseJson(R"({"id":"s2","total":4})"));
    auto writing = change.commitAsync();
    if (c.edit) c.edit(sales.working());
    ASSERT_TRUE(awaitDone(std::move(writing)));
    EXPECT_EQ(stored(keys::sales), R"([{"id":"s1","total":10},{"id":"s0","total":1},{"id":"s2","total":4}])");
    LocalDb& db = context.store.of(keys::sales);
    EXPECT_EQ(db.unchangedSinceRead(keys::sales.name(), sales.current()), c.rebased);

    BooksChange next(books);
    next.list(keys::sales);
    next.commit();
    EXPECT_EQ(stored(keys::sales), c.stored);
    EXPECT_EQ(json::dump(Json(sales.current().rows.view())), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    BooksChange, EditWhileWrittenTest,
    ::testing::Values(
        EditWhileWritten{"nothing", nullptr, true,
                         R"([{"id":"s1","total":10},{"id":"s0","total":1},{"id":"s2","total":4}])"},
        EditWhileWritten{"a row added", [](RecordList& l) { l.rows.push_back(parseJson(R"({"id":"s3","total":7})")); }, false,
                         R"([{"id":"s1","total":10},{"id":"s0","total":1},{"id":"s2","total":4},{"id":"s3","total":7}])"},
        EditWhileWritten{"a stored row edited", [](RecordList& l) { l.rows[0]["total"] = 11; }, false,
                         R"([{"id":"s1","total":11},{"id":"s0","total":1},{"id":"s2","total":4}])"},
        EditWhileWritten{"a stored row removed", [](RecordList& l) { l.rows.erase(1); }, false,
                         R"([{"id":"s1","total":10},{"id":"s2","total":4}])"},
        EditWhileWritten{"the written row edited", [](RecordList& l) { l.rows[2]["total"] = 5; }, true,
                         R"([{"id":"s1","total":10},{"id":"s0","total":1},{"id":"s2","total":5}])"}),
    [](const ::testing::TestParamInfo<EditWhileWritten>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

// The rows a write takes to its worker are those of the list when the write begins: an edit made
// while the worker writes (to a row the write adds or changes, or to one it keeps) is not in the
// stored text. The list is re-based on what was written unless the edit reached a stored row, and
// its next save writes the edit either way.
TEST_F(BooksChangeTest, AListWrittenOnAWorkerIsStoredAsItStoodWhenTheWriteBegan) {
    const struct {
        const char* name;
        void (*edit)(RecordList& sales);
        bool rebased;
        const char* next;  // stored by the next save
    } cases[] = {
        {"nothing", nullptr, true, R"([{"id":"s1","total":11},{"id":"s0","total":1},{"id":"s2","total":4}])"},
        {"the added row edited", [](RecordList& l) { l.rows[2]["total"] = 5; }, true,
         R"([{"id":"s1","total":11},{"id":"s0","total":1},{"id":"s2","total":5}])"},
        {"the changed row edited", [](RecordList& l) { l.rows[0]["total"] = 12; }, true,
         R"([{"id":"s1","total":12},{"id":"s0","total":1},{"id":"s2","total":4}])"},
        {"a kept row edited", [](RecordList& l) { l.rows[1]["total"] = 2; }, false,
         R"([{"id":"s1","total":11},{"id":"s0","total":2},{"id":"s2","total":4}])"},
        {"a kept row removed", [](RecordList& l) { l.rows.erase(1); }, false,
         R"([{"id":"s1","total":11},{"id":"s2","total":4}])"},
    };
    for (const auto& c : cases) {
        store(keys::sales, R"([{"id":"s1","total":10},{"id":"s0","total":1}])");
        LocalDb& db = context.store.of(keys::sales);
        RecordList sales = db.loadList(keys::sales.name());
        ASSERT_TRUE(sales.knownRows()) << c.name;
        sales.rows[0]["total"] = 11;
        sales.rows.push_back(parseJson(R"({"id":"s2","total":4})"));
        auto writing = db.saveListsAtomicallyAsync({{keys::sales.name(), &sales}});
        if (c.edit) c.edit(sales);
        const std::optional<LocalDb::HeldListsWritten> written = await(std::move(writing));
        ASSERT_TRUE(written) << c.name;
        EXPECT_EQ(stored(keys::sales), R"([{"id":"s1","total":11},{"id":"s0","total":1},{"id":"s2","total":4}])") << c.name;
        EXPECT_EQ(written->written, QStringList{keys::sales.name()}) << c.name;
        ASSERT_EQ(written->leftOnOldBase.size(), 1u) << c.name;
        EXPECT_EQ(written->leftOnOldBase[0], !c.rebased) << c.name;

        db.saveListsAtomically({{keys::sales.name(), &sales}});
        EXPECT_EQ(stored(keys::sales), c.next) << c.name;
    }
}

// Rows no longer tracked against their base give no way to see an edit made while a worker
// writes: such a change is written here, at once, as a commit on this thread.
TEST_F(BooksChangeTest, AnAwaitedCommitOfUntrackedRowsIsWrittenAtOnce) {
    BooksChange change(books);
    change.list(keys::sales).rows.mutate().push_back(parseJson(R"({"id":"s2","total":4})"));
    auto writing = change.commitAsync();
    EXPECT_EQ(stored(keys::sales), R"([{"id":"s1","total":10},{"id":"s2","total":4}])");
    ASSERT_TRUE(awaitDone(std::move(writing)));
    EXPECT_TRUE(change.committed());
    EXPECT_TRUE(context.store.of(keys::sales).unchangedSinceRead(keys::sales.name(), books.list(keys::sales).current()));
}

QCoro::Task<bool> refusedAwaited(BooksChange& change) {
    try {
        co_await change.commitAsync();
    } catch (const StateError&) {
        co_return true;
    }
    co_return false;
}

TEST_F(BooksChangeTest, ARefusedAwaitedCommitWritesNothingAndGivesTheListsBack) {
    const std::string sales = stored(keys::sales);
    QCoreApplication::processEvents();  // the fixture's own writes are told first
    QSignalSpy booksSpy(&books, &Books::changed);
    BooksChange change(books);
    change.list(keys::sales).rows.push_back(parseJson(R"({"id":"s2","total":4})"));
    change.list(keys::inventory)[0]["sold"] = 3;
    change.validateWith([](const LocalDb::ListsByKey&, const LocalDb::ListsByKey&) {
        throw StateError("stock would go below zero");
    }, {QStringLiteral("kavlo_inventory")});
    const std::optional<bool> refused = await(refusedAwaited(change));
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(*refused);
    EXPECT_FALSE(change.committed());
    EXPECT_FALSE(change.open());
    EXPECT_EQ(stored(keys::sales), sales);
    EXPECT_EQ(books.list(keys::sales).list().size(), 1u);
    EXPECT_EQ(books.list(keys::inventory).list()[0]["sold"], 2);
    EXPECT_EQ(booksSpy.count(), 0);
}

TEST_F(BooksChangeTest, AChangeStaysInOneDatabase) {
    BooksChange change(books);
    change.list(keys::sales);
    EXPECT_THROW(change.list(keys::contracts), std::invalid_argument);
}

// ---- Numbers, serials and texts inside a change ----------------------------------------------------

class NumberedChangeTest : public BooksTest {
protected:
    DocNumbering numbering{context.store};
    Books books{context.store, &numbering};
};

TEST_F(NumberedChangeTest, NewRecordsAreNumberedOldestFirstAndTheCountersCommitWithThem) {
    store(keys::sales, R"([{"id":"a","docNo":"SI-000007","date":"2024-01-01T10:00:00.000"}])");
    QSignalSpy booksSpy(&books, &Books::changed);
    BooksChange change(books);
    RecordList& sales = change.list(keys::sales);
    sales.rows.push_back(parseJson(R"({"id":"b","date":"2024-03-02T10:00:00.000"})"));
    sales.rows.push_back(parseJson(R"({"id":"c","date":"2024-03-01T10:00:00.000"})"));
    // Each list takes its own series.
    change.list(keys::customers).rows.push_back(parseJson(R"({"id":"k","name":"Ali"})"));
    change.commit();

    EXPECT_EQ(sales[1]["docNo"], "SI-000009");
    EXPECT_EQ(sales[2]["docNo"], "SI-000008");
    const std::string text = stored(keys::sales);
    EXPECT_NE(text.find(R"("id":"b","date":"2024-03-02T10:00:00.000","docNo":"SI-000009")"), std::string::npos) << text;
    EXPECT_EQ(stored(keys::customers), R"([{"id":"k","name":"Ali","docNo":"C-000001"}])");
    EXPECT_EQ(stored(keys::docCounters), R"({"SI":9,"C":1})");
    // One notification, with the counters among the keys.
    ASSERT_EQ(booksSpy.count(), 1);
    EXPECT_EQ(keysOf(booksSpy, 0), (QStringList{QStringLiteral("kavlo_sales"), QStringLiteral("kavlo_customers"),
                                                QStringLiteral("kavlo_doc_counters")}));
}

// The stored rows' numbers are read from their texts (the sales are not parsed for it): a stored
// row without a number is found there and numbered with the new ones, oldest first.
// Either read at the numbering or ahead of it on a worker, when the list was loaded.
TEST_F(NumberedChangeTest, StoredRowsWithoutANumberAreFoundInTheirTexts) {
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "read at the numbering");
        store(keys::sales, R"([{"id":"a","docNo":"SI-000007","date":"2024-01-01T10:00:00.000"},)"
                           R"({"id":"z","date":"2023-12-31T10:00:00.000"},{"id":"y","docNo":"","date":"2024-01-02T10:00:00.000"}])");
        store(keys::docCounters, "{}");
        Books fresh{context.store, &numbering};
        if (ahead) {
            ASSERT_TRUE(kavlo_test::awaitDone(fresh.list(keys::sales).load()));
            offthread::workPool()->waitForDone();
        }
        BooksChange change(fresh);
        RecordList& sales = change.list(keys::sales);
        sales.rows.push_back(parseJson(R"({"id":"b","date":"2024-03-02T10:00:00.000"})"));
        change.commit();
        EXPECT_EQ(stored(keys::sales), R"([{"id":"a","docNo":"SI-000007","date":"2024-01-01T10:00:00.000"},)"
                                       R"({"id":"z","date":"2023-12-31T10:00:00.000","docNo":"SI-000008"},)"
                                       R"({"id":"y","docNo":"SI-000009","date":"2024-01-02T10:00:00.000"},)"
                                       R"({"id":"b","date":"2024-03-02T10:00:00.000","docNo":"SI-000010"}])");
        EXPECT_EQ(stored(keys::docCounters), R"({"SI":10})");
    }
}

TEST_F(NumberedChangeTest, AFailedCommitKeepsNeitherNumbersNorCounters) {
    store(keys::docCounters, R"({"SI":4})");
    store(keys::sales, "[]");
    {
        BooksChange change(books);
        change.list(keys::sales).rows.push_back(parseJson(R"({"id":"b","date":"2024-03-02T10:00:00.000"})"));
        change.useSerial(keys::invoiceSerial, 5);
        change.validateWith([](const LocalDb::ListsByKey&, const LocalDb::ListsByKey&) { throw StateError("refused"); },
                            {QStringLiteral("kavlo_sales")});
        EXPECT_THROW(change.commit(), StateError);
        EXPECT_FALSE(change.open());
    }
    EXPECT_EQ(stored(keys::docCounters), R"({"SI":4})");
    EXPECT_EQ(stored(keys::sales), "[]");
    EXPECT_EQ(stored(keys::invoiceSerial), "");
    EXPECT_TRUE(books.list(keys::sales).list().empty());  // the row it added is gone from memory

    // Numbers are given at the commit: a counter raised while the change was open (a pull) counts.
    BooksChange change(books);
    change.list(keys::sales).rows.push_back(parseJson(R"({"id":"b","date":"2024-03-02T10:00:00.000"})"));
    store(keys::docCounters, R"({"SI":9})");
    change.commit();
    EXPECT_EQ(books.list(keys::sales).list()[0]["docNo"], "SI-000010");
    EXPECT_EQ(stored(keys::docCounters), R"({"SI":10})");
}

// The numbers a saved list holds are remembered with the image it was written as, so a later save
// reads only the rows changed since. Each case lowers the stored counters first: only the list's
// own numbers then keep a number from being given twice.
class RememberedNumbersTest : public NumberedChangeTest {
protected:
    QString addSale(const char* id, const char* date, const char* docNo = nullptr) {
        BooksChange change(books);
        RecordList& sales = change.list(keys::sales);
        Json row = {{"id", id}, {"date", date}};
        if (docNo) row["docNo"] = docNo;
        sales.rows.insert(0, std::move(row));
        change.commit();
        return numberOf(id);
    }
    QString numberOf(const char* id) {
        for (const Json& row : books.list(keys::sales).list().rows)
            if (json::text(row, "id") == QLatin1String(id)) return json::text(row, "docNo");
        return QStringLiteral("(none)");
    }
    void lowerCounters() { store(keys::docCounters, R"({"SI":1})"); }
};

TEST_F(RememberedNumbersTest, SavesInARowNumberPastNewAndEditedRows) {
    store(keys::sales, R"([{"id":"a","docNo":"SI-000003","date":"2024-01-01T10:00:00.000"},)"
                       R"({"id":"b","docNo":"SI-000001","date":"2024-01-02T10:00:00.000"}])");
    EXPECT_EQ(addSale("c", "2024-02-01T10:00:00.000"), "SI-000004");
    lowerCounters();
    EXPECT_EQ(addSale("d", "2024-02-02T10:00:00.000"), "SI-000005");  // the number the last save gave counts
    {
        // A number typed higher on a stored row, in the same change as a new row.
        BooksChange change(books);
        RecordList& sales = change.list(keys::sales);
        for (std::size_t i = 0; i < sales.size(); ++i)
            if (json::text(std::as_const(sales)[i], "id") == QLatin1String("b")) sales[i]["docNo"] = "si 40";
        sales.rows.push_back(parseJson(R"({"id":"e","date":"2024-02-03T10:00:00.000"})"));
        change.commit();
    }
    EXPECT_EQ(numberOf("e"), "SI-000041");
    lowerCounters();
    EXPECT_EQ(addSale("f", "2024-02-04T10:00:00.000"), "SI-000042");
    // A row given its number by the caller is not numbered again, and its number counts next time.
    lowerCounters();
    EXPECT_EQ(addSale("g", "2024-02-05T10:00:00.000", "SI-000077"), "SI-000077");
    lowerCounters();
    EXPECT_EQ(addSale("h", "2024-02-06T10:00:00.000"), "SI-000078");
    EXPECT_EQ(stored(keys::docCounters), R"({"SI":78})");
}

TEST_F(RememberedNumbersTest, APulledListIsReadWholeAgain) {
    store(keys::sales, R"([{"id":"a","docNo":"SI-000002","date":"2024-01-01T10:00:00.000"}])");
    EXPECT_EQ(addSale("b", "2024-02-01T10:00:00.000"), "SI-000003");
    // The other till's sales arrive: a higher number, and a row an older version left unnumbered.
    db().setStringFromServer(keys::sales.name(),
                             R"([{"id":"x","docNo":"SI-000090","date":"2024-01-05T10:00:00.000"},)"
                             R"({"id":"y","date":"2024-01-06T10:00:00.000"},)"
                             R"({"id":"b","docNo":"SI-000003","date":"2024-02-01T10:00:00.000"}])",
                             QStringLiteral("2024-03-05T15:00:00.000Z"));
    lowerCounters();
    EXPECT_EQ(addSale("c", "2024-03-01T10:00:00.000"), "SI-000092");
    EXPECT_EQ(numberOf("y"), "SI-000091");  // older, so numbered first
    lowerCounters();
    EXPECT_EQ(addSale("d", "2024-03-02T10:00:00.000"), "SI-000093");
}

TEST_F(RememberedNumbersTest, AHigherNumberMergedInBySaveCountsAtTheNextSave) {
    store(keys::sales, R"([{"id":"a","docNo":"SI-000002","date":"2024-01-01T10:00:00.000"}])");
    EXPECT_EQ(addSale("b", "2024-02-01T10:00:00.000"), "SI-000003");
    {
        BooksChange change(books);
        RecordList& sales = change.list(keys::sales);
        sales.rows.insert(0, parseJson(R"({"id":"c","date":"2024-02-02T10:00:00.000"})"));
        // Another writer of this device stores a sale numbered 60 meanwhile, counters untouched.
        RecordList other = db().loadList(keys::sales.name());
        other.rows.push_back(parseJson(R"({"id":"w","docNo":"SI-000060","date":"2024-01-09T10:00:00.000"})"));
        db().saveList(keys::sales.name(), other);
        change.commit();
        ASSERT_TRUE(sales.mergedOnLastSave());
    }
    EXPECT_EQ(numberOf("c"), "SI-000004");
    EXPECT_EQ(numberOf("w"), "SI-000060");
    lowerCounters();
    EXPECT_EQ(addSale("d", "2024-02-03T10:00:00.000"), "SI-000061");
}

TEST_F(NumberedChangeTest, SerialCountersAreReadAndStoredAsDoubleTexts) {
    struct Case {
        const char* stored;  // nullptr: no counter yet
        qint64 next;
        const char* after;
    };
    const Case cases[] = {
        {nullptr, 1, "1.0"}, {"12.0", 13, "13.0"}, {"7.9", 8, "8.0"},   {"12", 13, "13.0"},
        {"abc", 1, "1.0"},   {"", 1, "1.0"},       {"-4.0", 1, "1.0"}, {"1e300", 1, "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        db().remove(keys::invoiceSerial.name());
        if (c.stored) store(keys::invoiceSerial, c.stored);
        BooksChange change(books);
        EXPECT_EQ(change.takeSerial(keys::invoiceSerial), c.next);
        EXPECT_EQ(change.takeSerial(keys::invoiceSerial), c.next);  // one serial per change
        change.commit();
        EXPECT_EQ(stored(keys::invoiceSerial), c.after);
    }
    // The quote counter is its own; a serial taken earlier never lowers what is stored since.
    BooksChange first(books);
    EXPECT_EQ(first.takeSerial(keys::quoteSerial), 1);
    BooksChange second(books);
    EXPECT_EQ(second.takeSerial(keys::quoteSerial), 1);
    store(keys::quoteSerial, "3.0");
    second.commit();
    EXPECT_EQ(stored(keys::quoteSerial), "3.0");
}

TEST_F(NumberedChangeTest, AListKeptElsewhereIsWrittenInTheSameTransactionAndToldTheOutcome) {
    store(keys::stockBatches, R"([{"id":"l1","item":"Tea","qty":5,"consumed":0}])");
    RecordList lots = db().loadList(keys::stockBatches.name());
    lots[0]["consumed"] = 2;
    std::vector<bool> told;
    {
        BooksChange change(books);
        change.list(keys::sales).rows.push_back(parseJson(R"({"id":"s1"})"));
        change.include(keys::stockBatches, lots, [&told](bool committed) { told.push_back(committed); });
        EXPECT_THROW(change.include(keys::stockBatches, lots), std::invalid_argument);
        change.commit();
    }
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_EQ(stored(keys::stockBatches), R"([{"id":"l1","item":"Tea","qty":5,"consumed":2}])");
    {
        BooksChange change(books);
        change.include(keys::stockBatches, lots, [&told](bool committed) { told.push_back(committed); });
    }
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

// ---- One signal for every write -----------------------------------------------------------------

TEST_F(BooksTest, EveryWriteLocalOrPulledReachesTheBooksOnceAndTheListIsReadAgain) {
    store(keys::customers, R"([{"id":"a","name":"Ali"}])");
    Books books{context.store};
    ListRepository& customers = books.list(keys::customers);
    ASSERT_EQ(customers.list().size(), 1u);
    QSignalSpy spy(&books, &Books::changed);

    // A service writing the store itself, two keys in one transaction: told once, on the next turn.
    RecordList written = db().loadList(keys::customers.name());
    written.rows.push_back(parseJson(R"({"id":"b","name":"Bea"})"));
    RecordList cash(rowsOf(R"([{"type":"in","amount":5}])"));
    db().saveListsAtomically({{keys::customers.name(), &written}, {keys::cashTransactions.name(), &cash}});
    EXPECT_TRUE(customers.stale());
    EXPECT_EQ(spy.count(), 0);
    kavlo_test::settle();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(keysOf(spy, 0), (QStringList{QStringLiteral("kavlo_customers"), QStringLiteral("kavlo_cash_transactions")}));
    EXPECT_EQ(customers.list().size(), 2u);
    EXPECT_FALSE(customers.stale());

    // A pull: told at once.
    db().setStringFromServer(keys::customers.name(), R"([{"id":"a","name":"Ali"}])", QStringLiteral("2024-03-05T15:00:00.000Z"));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(keysOf(spy, 1), QStringList{QStringLiteral("kavlo_customers")});
    EXPECT_EQ(customers.list().size(), 1u);

    // Its own change: told once, at once, and not read again.
    BooksChange change(books);
    change.list(keys::customers).rows.push_back(parseJson(R"({"id":"c","name":"Chems"})"));
    change.commit();
    EXPECT_EQ(spy.count(), 3);
    EXPECT_FALSE(customers.stale());
    kavlo_test::settle();
    EXPECT_EQ(spy.count(), 3);
}

// A pull's merge written on a worker while a change of the same list is written: whether it is
// told before the change comes back or after, the list is read again at its next use.
TEST_F(BooksTest, APullWrittenBesideAChangeLeavesTheListToBeReadAgain) {
    for (const bool toldAfter : {false, true}) {
        SCOPED_TRACE(toldAfter ? "the pull told after the change came back" : "the pull told before");
        store(keys::customers, R"([{"id":"a","name":"Ali"}])");
        Books books{context.store};
        ListRepository& customers = books.list(keys::customers);
        ASSERT_EQ(customers.list().size(), 1u);

        const std::string pulled = R"([{"id":"a","name":"Ali"},{"id":"p","name":"Pulled"}])";
        bool written = false;
        const int listener = context.store.addWriteListener([&](const LocalWrite& w) {
            if (written || w.key != keys::customers.name()) return;
            written = true;
            db().lists().putText(keys::customers.name(), pulled, QStringLiteral("2030-01-01T00:00:00.000Z"), false);
            if (!toldAfter) context.store.remoteChange().raise(keys::customers.name());
        });
        BooksChange change(books);
        change.list(keys::customers).rows.push_back(parseJson(R"({"id":"c","name":"Chems"})"));
        change.commit();
        context.store.removeListener(listener);
        ASSERT_TRUE(written);
        if (toldAfter) context.store.remoteChange().raise(keys::customers.name());

        EXPECT_TRUE(customers.stale());
        EXPECT_EQ(customers.list().size(), 2u);
        EXPECT_EQ(json::text(customers.list().rows.view()[1], "name"), QStringLiteral("Pulled"));
        context.store.remoteChange().consume(context.store.remoteChange().keys());
    }
}

TEST_F(BooksTest, ARepositoryLoadsOnWorkersAndOnlyWhenItMust) {
    store(keys::sales, R"([{"id":"s1"}])");
    Books books{context.store};
    ListRepository& sales = books.list(keys::sales);
    const RecordList* kept = &sales.current();
    EXPECT_FALSE(sales.loaded());
    ASSERT_TRUE(kavlo_test::awaitDone(sales.load()));
    EXPECT_TRUE(sales.loaded());
    EXPECT_EQ(&sales.current(), kept);  // the same object, refilled
    EXPECT_EQ(sales.current().size(), 1u);
    store(keys::sales, R"([{"id":"s1"},{"id":"s2"}])");
    EXPECT_TRUE(sales.stale());
    ASSERT_TRUE(kavlo_test::awaitDone(sales.load()));
    EXPECT_EQ(sales.current().size(), 2u);
    EXPECT_FALSE(sales.stale());

    // A list never written: read once on the workers, not again where it is next asked for.
    ListRepository& moves = books.list(keys::stockMoves);
    ASSERT_TRUE(kavlo_test::awaitDone(moves.load()));
    EXPECT_TRUE(moves.loaded());
    EXPECT_FALSE(moves.stale());
    EXPECT_EQ(moves.current().size(), 0u);
}

// A list read again after a pull takes its unchanged rows over from the kept list (the same record
// objects, not parsed again) and reads the changed, new and moved rows from the new text; a kept row
// touched meanwhile is read from the new text too.
TEST_F(BooksTest, AListReadAgainKeepsItsUnchangedRecordsAndReadsTheRest) {
    store(keys::sales, R"([{"id":"s1","lines":[1]},{"id":"s2","lines":[2]},{"id":"s3","lines":[3]},{"id":"s4","lines":[4]}])");
    Books books{context.store};
    ListRepository& sales = books.list(keys::sales);
    ASSERT_TRUE(kavlo_test::awaitDone(sales.load()));
    const auto linesOf = [&](std::size_t i) { return &sales.current()[i].at("lines"); };
    const Json* s1 = linesOf(0);
    const Json* s3 = linesOf(2);
    // Touched here without a save: its kept record is not the stored one any more.
    sales.working()[3]["note"] = "typed";

    db().setStringFromServer(keys::sales.name(),
                             R"([{"id":"s0","lines":[0]},{"id":"s1","lines":[1]},{"id":"s3","lines":[3]},)"
                             R"({"id":"s2","lines":[2,2]},{"id":"s4","lines":[4]}])",
                             QStringLiteral("2024-03-05T15:00:00.000Z"));
    ASSERT_TRUE(sales.stale());
    ASSERT_TRUE(kavlo_test::awaitDone(sales.load()));
    // The new, the changed and the touched row are left to be read from the new text when reached
    // (the sales are parsed row by row).
    EXPECT_EQ(sales.current().rows.unreadCount(), 3u);
    ASSERT_EQ(sales.current().encode(), stored(keys::sales));
    EXPECT_EQ(linesOf(1), s1);  // unchanged, moved over after a row came in front of it
    EXPECT_EQ(linesOf(2), s3);  // unchanged, moved over though its neighbour changed
    EXPECT_EQ(sales.current()[3].at("lines"), parseJson("[2,2]"));
    EXPECT_EQ(sales.current()[4].at("lines"), parseJson("[4]"));  // touched here: read from the new text
    EXPECT_FALSE(sales.current()[4].contains("note"));
    EXPECT_FALSE(sales.stale());

    // The list so read saves as any other: one row changed, the rest as stored.
    BooksChange change(books);
    change.list(keys::sales)[0]["lines"] = parseJson("[0,0]");
    change.commit();
    EXPECT_EQ(stored(keys::sales), R"([{"id":"s0","lines":[0,0]},{"id":"s1","lines":[1]},{"id":"s3","lines":[3]},)"
                                   R"({"id":"s2","lines":[2,2]},{"id":"s4","lines":[4]}])");
}

// A list an earlier version wrote (a row in kv_blobs the journal never knew) read on the workers is
// as stored, not stale: left stale, every screen would read it again on the UI thread. A write
// through the store after the read still makes it stale.
TEST_F(BooksTest, AListAnEarlierVersionWroteIsNotStaleOnceRead) {
    store(keys::customers, "[]");  // the file exists
    {
        SQLite::Database raw(db().filePath().toStdString(), SQLite::OPEN_READWRITE);
        raw.exec("INSERT OR REPLACE INTO kv_blobs VALUES ('kavlo_sales', '[{\"id\":\"s1\"}]', '2023-01-01T00:00:00.000')");
    }
    Books books{context.store};
    ListRepository& sales = books.list(keys::sales);
    ASSERT_TRUE(kavlo_test::awaitDone(sales.load()));
    EXPECT_EQ(sales.current().size(), 1u);
    EXPECT_FALSE(sales.stale());
    store(keys::sales, R"([{"id":"s1"},{"id":"s2"}])");
    EXPECT_TRUE(sales.stale());
    ASSERT_TRUE(kavlo_test::awaitDone(sales.load()));
    EXPECT_EQ(sales.current().size(), 2u);
    EXPECT_FALSE(sales.stale());
}
