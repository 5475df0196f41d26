// The shop module's state over the books: one load refilling the same list objects, a failed first
// load retried, changes committed through the books redrawing at once, writes made elsewhere read
// again, a refused change given back, the shop information saved, and reloads after a pull that
// wait while the module is not on top.

#include "../services/store_fixture.h"
#include "await.h"
#include "books/books.h"
#include "books/books_change.h"
#include "books/party_names.h"
#include "debt/core/unified_debt.h"
#include "refused_writes.h"
#include "shop/core/merchant_state.h"
#include "state/desktop_selection.h"
#include "stock/core/stock_services.h"
#include "store/store_error.h"
#include "wait.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using kavlo::shop::MerchantShopState;
using kavlo_test::await;
namespace bk = kavlo::books::keys;

namespace {

// Tests build the state with make(), run load() and then drive it through the store, the books or
// a pull. The helpers write raw text under a key, so a test decides exactly what the state will
// find there.
class MerchantStateTest : public kavlo_test::StoreTest {
protected:
    // The selected tab is kept outside the fixture and one test sets it to "sales". Without this
    // reset the value would carry over to tests run later in the same process.
    MerchantStateTest() { resetDesktopModuleSelection(); }
    // The state was built over the books and lots of the base class's context, so it has to go
    // while that context is still alive.
    ~MerchantStateTest() override { state.reset(); }

    // A second call would destroy the first state and leave the reference returned for it
    // dangling, so a test calls this once.
    MerchantShopState& make() {
        state = std::make_unique<MerchantShopState>(*context.books, kavlo_test::stockOf(context).lots,
                                                    MerchantShopState::Options{});
        // The check captures this and reads onTop when it is asked, so a test can flip the flag
        // after the state is built.
        state->addOnTopCheck([this] { return onTop; });
        return *state;
    }
    // An await that comes back without a value counts as a failed load.
    bool load() { return await(state->loadAll()).value_or(false); }
    void store(const char* key, const std::string& text) { db().setString(QString::fromLatin1(key), text); }
    // Writes through the server's entry point with a fixed stamp, unlike store(), which makes a
    // local write.
    void pull(const char* key, const std::string& text) {
        db().setStringFromServer(QString::fromLatin1(key), text, QStringLiteral("2024-03-05T15:00:00.000"));
    }
    // The marker keeps a missing key apart from one stored as empty text.
    std::string stored(const char* key) { return db().getString(QString::fromLatin1(key)).value_or("<none>"); }

    std::unique_ptr<MerchantShopState> state;
    bool onTop = true;
};

}  // namespace

TEST_F(MerchantStateTest, TheLoadRefillsTheSameListObjectsInOneStep) {
    store("kavlo_inventory", R"([{"name":"Tea","quantity":4,"sold":1}])");
    store("kavlo_sales", R"([{"id":"s1","total":10}])");
    store("kavlo_cash_transactions", "[1, 2]");  // not records: read as the store reads them
    store("kavlo_shopinfo", R"({"name":"Dukan","extra":"kept"})");
    MerchantShopState& s = make();
    // The address is taken before the load, so the comparison after it can tell a refilled list
    // from a replaced one.
    const RecordList* products = &s.products();
    QSignalSpy loaded(&s, &MerchantShopState::loadStateChanged);
    EXPECT_TRUE(s.loading());
    ASSERT_TRUE(load());
    EXPECT_FALSE(s.loading());
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(products, &s.products());
    ASSERT_EQ(s.products().size(), 1u);
    EXPECT_EQ(s.sales()[0]["id"], "s1");
    EXPECT_TRUE(s.cashMovements().empty());
    // Only name and extra were stored: the known fields come first, filled with blanks where
    // missing, and the unknown one is kept after them.
    EXPECT_EQ(json::dump(s.shopInfo.entries), R"({"name":"Dukan","phone":"","address":"","logo":"","whatsapp":"","extra":"kept"})");
    // The lots were brought in step with the products (no sync identity).
    EXPECT_NE(stored("kavlo_stock_batches").find(R"("item":"Tea")"), std::string::npos);
    // What could not be read is kept aside, never written over.
    EXPECT_EQ(kavlo_test::keptAsideTexts(db()), std::vector<std::string>{"[1, 2]"});
}

TEST_F(MerchantStateTest, AFailedFirstLoadIsReportedAndRetried) {
    // The main database cannot be opened: a folder stands where its file goes.
    const QString file = context.store.mainDb().filePath();
    ASSERT_TRUE(QDir().mkpath(file));
    MerchantShopState& s = make();
    EXPECT_FALSE(load());
    // A failed first load leaves loading() true as well, so loadFailed() is what tells a failure
    // from a load still under way.
    EXPECT_TRUE(s.loading());
    EXPECT_TRUE(s.loadFailed());
    EXPECT_FALSE(s.loadError().isEmpty());

    // The folder has to go before the row is stored, since the database file needs that path.
    ASSERT_TRUE(QDir(file).removeRecursively());
    store("kavlo_sales", R"([{"id":"s1"}])");
    // The failure is cleared within this call, while the lists arrive later; that is why only the
    // second check waits.
    s.retryLoad();
    EXPECT_FALSE(s.loadFailed());
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !s.loading(); }));
    EXPECT_EQ(s.sales().size(), 1u);
}

TEST_F(MerchantStateTest, AChangeThroughTheBooksRedrawsAtOnceWithoutReadingAgain) {
    store("kavlo_sales", R"([{"id":"s1","docNo":"SI-000001","total":10}])");
    MerchantShopState& s = make();
    ASSERT_TRUE(load());
    const quint64 before = s.version();
    // Attached after the load, so the count below holds nothing but what the commit sends.
    QSignalSpy changes(&s, &MerchantShopState::changed);
    {
        kavlo::books::BooksChange change(*context.books);
        // The row carries no docNo; the commit numbers it, and as the first expense it becomes
        // EXP-000001.
        change.list(bk::expenses).rows.push_back(Json{{"id", "e1"}, {"amount", 4}, {"date", "2024-03-05T10:00:00.000"}});
        change.commit();
    }
    // Nothing is awaited after the commit, so the signal must have been sent before commit()
    // returned.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_GT(s.version(), before);
    ASSERT_EQ(s.expenses().size(), 1u);
    EXPECT_EQ(s.expenses()[0]["docNo"], "EXP-000001");
    EXPECT_NE(stored("kavlo_expenses").find("EXP-000001"), std::string::npos);
}

TEST_F(MerchantStateTest, AWriteMadeAroundTheBooksIsReadAgain) {
    MerchantShopState& s = make();
    ASSERT_TRUE(load());
    store("kavlo_cash_transactions", R"([{"type":"in","amount":5}])");  // a service writing the store itself
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return s.cashMovements().size() == 1; }));
    EXPECT_FALSE(s.reloadPending());
}

TEST_F(MerchantStateTest, ARefusedChangeGivesTheListsBackAsStored) {
    store("kavlo_customers", R"([{"id":"c1","name":"Ali"}])");
    MerchantShopState& s = make();
    ASSERT_TRUE(load());
    kavlo::books::BooksChange change(*context.books);
    // "ALI" differs from the stored "Ali" only in case, which is enough for the name check to
    // refuse it.
    change.list(bk::customers).rows.push_back(Json{{"id", "c2"}, {"name", "ALI"}});
    change.validateWith(&kavlo::books::PartyNames::validate, {bk::customers.name(), bk::suppliers.name()});
    EXPECT_THROW(change.commit(), StateError);
    EXPECT_EQ(s.customers().size(), 1u);  // what is stored came back
    EXPECT_EQ(stored("kavlo_customers"), R"([{"id":"c1","name":"Ali"}])");
}

TEST_F(MerchantStateTest, TheShopInformationIsSavedAndAFailureIsTold) {
    MerchantShopState& s = make();
    ASSERT_TRUE(load());
    // The spaces around the name are deliberate: the text is saved as typed, not trimmed.
    s.shopInfo.set(QStringLiteral("name"), QStringLiteral(" Dukan "));
    EXPECT_TRUE(s.saveShopInfo().ok());
    EXPECT_NE(stored("kavlo_shopinfo").find(R"("name":" Dukan ")"), std::string::npos);

    kavlo_test::refuseWrites(db());
    QSignalSpy failures(&s, &MerchantShopState::saveFailed);
    s.shopInfo.set(QStringLiteral("name"), QStringLiteral("Other"));
    const kavlo::books::WriteResult failed = s.saveShopInfo();
    ASSERT_FALSE(failed.ok());
    // The failure reaches the caller as a result, not an exception, and is also signalled once
    // through saveFailed.
    EXPECT_EQ(failed.error(), kavlo::books::WriteError::failed);
    EXPECT_EQ(failures.count(), 1);
    kavlo_test::acceptWrites(db());
    EXPECT_NE(stored("kavlo_shopinfo").find(R"("name":" Dukan ")"), std::string::npos);
}

TEST_F(MerchantStateTest, APullReloadsAtOnceOnTop) {
    MerchantShopState& s = make();
    ASSERT_TRUE(load());
    pull("kavlo_sales", R"([{"id":"s9","total":3}])");
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return s.sales().size() == 1; }));
    EXPECT_FALSE(s.reloadPending());
}

TEST_F(MerchantStateTest, APullWaitsWhileTheModuleIsNotOnTop) {
    MerchantShopState& s = make();
    ASSERT_TRUE(load());
    // Has to be set before the pull, or the reload would run at once as in the test above.
    onTop = false;
    pull("kavlo_sales", R"([{"id":"s9"}])");
    // Gives queued work time to run, so the empty list below means the reload was held back and
    // not merely late.
    kavlo_test::settle();
    EXPECT_TRUE(s.reloadPending());
    EXPECT_TRUE(s.sales().empty());
    // A later pull still finds it covered.
    pull("kavlo_customers", R"([{"id":"c1","name":"Ali"}])");
    kavlo_test::settle();
    EXPECT_TRUE(s.reloadPending());
    // A tab change runs it.
    desktopActiveModule().setValue(QStringLiteral("sales"));
    // onTop is still false here: the tab change alone sets the reload off, and that one run brings
    // in both pulled lists.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return s.sales().size() == 1 && s.customers().size() == 1; }));
    EXPECT_FALSE(s.reloadPending());
}

TEST_F(MerchantStateTest, APullDuringTheFirstLoadStaysPendingAndTheStaffKeyDoesNotReload) {
    MerchantShopState& s = make();
    pull("kavlo_sales", R"([{"id":"s9"}])");
    kavlo_test::settle();
    EXPECT_TRUE(s.reloadPending());
    ASSERT_TRUE(load());
    // Finishing the first load does not clear the mark; the pending reload has to be applied on
    // its own.
    EXPECT_TRUE(s.reloadPending());
    s.applyPendingReload();
    EXPECT_FALSE(s.reloadPending());

    pull("kavlo_app_users", "[]");
    kavlo_test::settle();
    EXPECT_FALSE(s.reloadPending());
}
