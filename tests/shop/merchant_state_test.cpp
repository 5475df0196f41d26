// The shop module's shared state: one load refilling the same list objects, a failed first load
// retried, saves awaited with failures kept dirty and retried, refusals read again from storage,
// and reloads after a pull that wait while the module is not on top.

#include "../services/store_fixture.h"
#include "await.h"
#include "refused_writes.h"
#include "services/local_store.h"
#include "services/remote_change.h"
#include "shop/core/merchant_state.h"
#include "state/desktop_selection.h"
#include "wait.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using kavlo::shop::KavloDataManager;
using kavlo::shop::MerchantShopState;
using kavlo::shop::SaveResult;
using kavlo::shop::SaveStatus;
using kavlo_test::await;

namespace {

class MerchantStateTest : public kavlo_test::StoreTest {
protected:
    MerchantStateTest() { resetDesktopModuleSelection(); }
    ~MerchantStateTest() override { state.reset(); }

    MerchantShopState& make() {
        state = std::make_unique<MerchantShopState>(KavloDataManager::of(context), MerchantShopState::Options{});
        state->addOnTopCheck([this] { return onTop; });
        return *state;
    }
    bool load() { return await(state->loadAll()).value_or(false); }
    void store(const char* key, const std::string& text) { db().setString(QString::fromLatin1(key), text); }
    void pull(const char* key, const std::string& text) {
        db().setStringFromServer(QString::fromLatin1(key), text, QStringLiteral("2024-03-05T15:00:00.000"));
    }
    std::string stored(const char* key) { return db().getString(QString::fromLatin1(key)).value_or("<none>"); }
    SaveResult saved(QCoro::Task<SaveResult> task) {
        return await(std::move(task)).value_or(SaveResult{SaveStatus::writeFailed, {}, QStringLiteral("hung")});
    }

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
    RecordList* products = &s.products;
    QSignalSpy loaded(&s, &MerchantShopState::loadStateChanged);
    EXPECT_TRUE(s.loading());
    ASSERT_TRUE(load());
    EXPECT_FALSE(s.loading());
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(products, &s.products);
    ASSERT_EQ(s.products.size(), 1u);
    EXPECT_EQ(s.sales[0]["id"], "s1");
    EXPECT_TRUE(s.cashMovements.empty());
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
    EXPECT_TRUE(s.loading());
    EXPECT_TRUE(s.loadFailed());
    EXPECT_FALSE(s.loadError().isEmpty());

    ASSERT_TRUE(QDir(file).removeRecursively());
    store("kavlo_sales", R"([{"id":"s1"}])");
    s.retryLoad();
    EXPECT_FALSE(s.loadFailed());
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !s.loading(); }));
    EXPECT_EQ(s.sales.size(), 1u);
}

TEST_F(MerchantStateTest, AFailedSaveStaysDirtyInMemoryAndTheRetryWritesIt) {
    store("kavlo_sales", R"([{"id":"s1","docNo":"SI-000001","total":10}])");
    MerchantShopState& s = make();
    ASSERT_TRUE(load());
    s.sales[0]["total"] = 25;
    s.touch();

    kavlo_test::refuseWrites(db());
    QSignalSpy failures(&s, &MerchantShopState::saveFailed);
    const SaveResult failed = saved(s.saveKeys({QStringLiteral("sales"), QStringLiteral("customers")}));
    EXPECT_EQ(failed.status, SaveStatus::writeFailed);
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(s.dirtyKeys(), (QSet<QString>{QStringLiteral("sales"), QStringLiteral("customers")}));

    // Nothing reads the dirty list back over the change.
    ASSERT_TRUE(load());
    EXPECT_EQ(s.sales[0]["total"], 25);

    kavlo_test::acceptWrites(db());
    EXPECT_TRUE(saved(s.retryDirty()).ok());
    EXPECT_TRUE(s.dirtyKeys().isEmpty());
    EXPECT_NE(stored("kavlo_sales").find(R"("total":25)"), std::string::npos);
}

TEST_F(MerchantStateTest, TheSaveCallbackRedrawsAtOnceAndWritesItsKeys) {
    MerchantShopState& s = make();
    ASSERT_TRUE(load());
    QSignalSpy changes(&s, &MerchantShopState::changed);
    const std::function<void()> save = s.updateKeys({QStringLiteral("expenses")});
    s.expenses.rows.push_back(Json{{"id", "e1"}, {"amount", 4}, {"date", "2024-03-05T10:00:00.000"}});
    save();
    EXPECT_GE(changes.count(), 1);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return stored("kavlo_expenses") != "<none>"; }));
    EXPECT_NE(stored("kavlo_expenses").find("EXP-000001"), std::string::npos);
}

TEST_F(MerchantStateTest, SaveKeysGoInOrderAndSkipUnknownOnes) {
    MerchantShopState& s = make();
    ASSERT_TRUE(load());
    s.shopInfo.set(QStringLiteral("name"), QStringLiteral(" Dukan "));
    s.sales.rows.push_back(Json{{"id", "s1"}, {"date", "2024-03-05T10:00:00.000"}});
    s.cashMovements.rows.push_back(Json{{"type", "in"}, {"amount", 5}});
    EXPECT_TRUE(saved(s.saveKeys({QStringLiteral("shop"), QStringLiteral("employee"), QStringLiteral("sales"),
                                  QStringLiteral("cash")}))
                    .ok());
    EXPECT_NE(stored("kavlo_shopinfo").find(R"("name":" Dukan ")"), std::string::npos);
    EXPECT_NE(stored("kavlo_sales").find("SI-000001"), std::string::npos);
    EXPECT_EQ(stored("kavlo_cash_transactions"), R"([{"type":"in","amount":5}])");
    EXPECT_EQ(stored("kavlo_employees"), "<none>");
}

TEST_F(MerchantStateTest, ARefusedDebtSaveReadsTheStoredListsAgain) {
    store("kavlo_customers", R"([{"id":"c1","name":"Ali"}])");
    MerchantShopState& s = make();
    ASSERT_TRUE(load());
    s.customers.rows.push_back(Json{{"id", "c2"}, {"name", "ALI"}});
    QSignalSpy failures(&s, &MerchantShopState::saveFailed);
    const SaveResult refused = saved(s.saveDebtChanges({QStringLiteral("customers")}));
    EXPECT_EQ(refused.status, SaveStatus::refused);
    EXPECT_EQ(refused.error, QStringLiteral("Account name already in use"));
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(s.customers.size(), 1u);  // what is stored came back
    EXPECT_TRUE(s.dirtyKeys().isEmpty());
    EXPECT_EQ(stored("kavlo_customers"), R"([{"id":"c1","name":"Ali"}])");
}

TEST_F(MerchantStateTest, APullReloadsAtOnceOnTopAndTheKeysReachLaterListeners) {
    MerchantShopState& s = make();
    ASSERT_TRUE(load());
    // A screen listening after the root still finds the keys of the same notification.
    QSet<QString> seenByScreen;
    RemoteChange& remote = context.store.remoteChange();
    QObject::connect(&remote, &RemoteChange::changed, &s, [&] { seenByScreen = remote.keys(); });

    pull("kavlo_sales", R"([{"id":"s9","total":3}])");
    EXPECT_TRUE(seenByScreen.contains(QStringLiteral("kavlo_sales")));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return s.sales.size() == 1; }));
    EXPECT_FALSE(s.reloadPending());
    kavlo_test::settle();
    EXPECT_FALSE(remote.keys().contains(QStringLiteral("kavlo_sales")));

    // The catalogues are a module key too; keys of others stay for them.
    pull("kavlo_catalogs", "[]");
    pull("kavlo_notes_elsewhere", "[]");
    kavlo_test::settle();
    EXPECT_FALSE(remote.keys().contains(QStringLiteral("kavlo_catalogs")));
    EXPECT_TRUE(remote.keys().contains(QStringLiteral("kavlo_notes_elsewhere")));
}

TEST_F(MerchantStateTest, APullWaitsWhileTheModuleIsNotOnTop) {
    MerchantShopState& s = make();
    ASSERT_TRUE(load());
    onTop = false;
    pull("kavlo_sales", R"([{"id":"s9"}])");
    kavlo_test::settle();
    EXPECT_TRUE(s.reloadPending());
    EXPECT_TRUE(s.sales.empty());
    // A later pull still finds it covered.
    pull("kavlo_customers", R"([{"id":"c1","name":"Ali"}])");
    EXPECT_TRUE(s.reloadPending());
    // A tab change runs it.
    desktopActiveModule().setValue(QStringLiteral("sales"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return s.sales.size() == 1 && s.customers.size() == 1; }));
    EXPECT_FALSE(s.reloadPending());
}

TEST_F(MerchantStateTest, APullDuringTheFirstLoadStaysPendingAndTheStaffKeyDoesNotReload) {
    MerchantShopState& s = make();
    pull("kavlo_sales", R"([{"id":"s9"}])");
    EXPECT_TRUE(s.reloadPending());
    ASSERT_TRUE(load());
    EXPECT_TRUE(s.reloadPending());
    s.applyPendingReload();
    EXPECT_FALSE(s.reloadPending());

    pull("kavlo_app_users", "[]");
    EXPECT_FALSE(s.reloadPending());
    kavlo_test::settle();
    EXPECT_TRUE(context.store.remoteChange().keys().contains(QStringLiteral("kavlo_app_users")));
}
