// Pushes that could erase another device's work: the whole-book pushes (after a sign-in, before a
// logout), what the server answers as taken, a staff grant's pushes, and one change that must
// reach the other devices whole.

#include "account/session_end.h"
#include "sync_fixture.h"

namespace kavlo_test {
namespace {

const QString kSales = QStringLiteral("kavlo_sales");
const QString kStock = QStringLiteral("kavlo_inventory");

using Ids = std::set<std::string>;

// ---- Whole-book pushes merge first ----------------------------------------------------------------

struct WholePushCase {
    const char* name;
    std::function<bool(SyncTest&)> push;  // device B's whole-book push; true when it reports success
};

std::vector<WholePushCase> wholePushCases() {
    return {
        {"initial push after a sign-in",
         [](SyncTest& t) {
             EXPECT_TRUE(awaitDone(t.b.sync().initialPushWhenNeeded()));
             return t.b.prefs.getBool(ServerSyncService::initialPushDoneKey).value_or(false);
         }},
        {"logout push",
         [](SyncTest& t) {
             const auto upload = await(session_end::syncBeforeLogout(t.b.sync()));
             return upload && upload->ok;
         }},
    };
}

class WholePush : public SyncTest, public ::testing::WithParamInterface<int> {};

TEST_P(WholePush, ADeviceStartedAfterTheOtherSoldKeepsTheSaleOnBoth) {
    const WholePushCase c = wholePushCases()[GetParam()];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));
    addRecord(a, kSales, "s1");
    ASSERT_TRUE(pull(b));
    ASSERT_EQ(idsOf(b, kSales), (Ids{"s1"}));

    // B's copy of the sales was never exchanged as such (books restored, an outbox lost), and B
    // last pulled after A's sale below was made by A's clock: only a full pull brings it.
    b.outbox().clear();
    b.sync().setPulledOnce(false);
    a.clock.advanceMs(130'000);
    addRecord(a, kSales, "s2");
    addRecord(a, kStock, "m1");
    b.clock.advanceMs(260'000);
    b.prefs.setString(ServerSyncService::lastSyncKey, QStringLiteral("2100-01-01T00:00:00.000Z"));
    b.clock.advanceMs(1000);
    b.db().setString(QStringLiteral("kavlo_customers"), R"([{"id":"c-b"}])");  // B's own, pending

    EXPECT_TRUE(c.push(*this));
    settle();
    EXPECT_EQ(idsOf(b, kSales), (Ids{"s1", "s2"}));
    EXPECT_EQ(idsOf(b, kStock), (Ids{"m1"}));
    ASSERT_TRUE(pull(a));
    EXPECT_EQ(idsOf(a, kSales), (Ids{"s1", "s2"}));
    EXPECT_EQ(idsOf(a, QStringLiteral("kavlo_customers")), (Ids{"c-b"}));
    EXPECT_EQ(onServer(kSales), textOn(a, kSales));
}

TEST_P(WholePush, NothingIsSentWhenThePullBeforeItFails) {
    const WholePushCase c = wholePushCases()[GetParam()];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pull(a));
    addRecord(a, kSales, "s1");
    b.clock.advanceMs(5000);
    b.db().setString(kSales, R"([{"id":"b1"}])");  // B has not pulled: kept in the outbox
    const int pushes = static_cast<int>(standin::sync::pushSizes(*standin, workspace).size());

    scriptReply(500, "{}", 1000, QStringLiteral("/api/sync/pull"));
    EXPECT_FALSE(c.push(*this));
    settle();
    EXPECT_EQ(static_cast<int>(standin::sync::pushSizes(*standin, workspace).size()), pushes);
    EXPECT_EQ(onServer(kSales), textOn(a, kSales));
    EXPECT_TRUE(isPending(b, kSales));

    // Once the server answers, B's sale is merged with A's and both stay.
    standin->clearFaults();
    ASSERT_TRUE(pull(b));
    ASSERT_TRUE(pull(a));
    EXPECT_EQ(idsOf(a, kSales), (Ids{"s1", "b1"}));
    EXPECT_EQ(idsOf(b, kSales), (Ids{"s1", "b1"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, WholePush, ::testing::Range(0, 2));

// ---- What the server answers as taken, it holds ---------------------------------------------------

TEST_F(SyncTest, APushTheServerCannotStoreIsRejectedAndStaysPending) {
    ASSERT_TRUE(pull(a));
    standin::sync::failStoring(*standin, workspace, "kavlo", kSales);
    a.clock.advanceMs(1000);
    RecordList sales = a.db().loadList(kSales);
    sales.rows.push_back(Json{{"id", "s1"}});
    RecordList stock = a.db().loadList(kStock);
    stock.rows.push_back(Json{{"id", "m1"}});
    a.db().saveListsAtomically({{kSales, &sales}, {kStock, &stock}});
    settle();

    EXPECT_FALSE(onServer(kSales));
    EXPECT_TRUE(isPending(a, kSales));
    EXPECT_TRUE(a.sync().rejectedKeys().contains("kavlo/kavlo_sales"));
    // The other list of the push is stored and taken.
    EXPECT_TRUE(onServer(kStock));
    EXPECT_FALSE(isPending(a, kStock));
}

TEST_F(SyncTest, ALaterPushStampedEarlierByItsDeviceIsStoredNotDropped) {
    ASSERT_TRUE(pull(a));
    addRecord(a, kSales, "s1");
    // A's merged text was stamped just after B's time, ahead of A's own clock; A's next sale is
    // stamped by A's clock, earlier than that.
    a.clock.advanceMs(-3'600'000);
    addRecord(a, kSales, "s2");
    EXPECT_FALSE(isPending(a, kSales));
    EXPECT_EQ(onServer(kSales), textOn(a, kSales));
}

// ---- A staff grant stays in its place --------------------------------------------------------------

TEST_F(SyncTest, AStaffGrantNeitherErasesNorRewritesTheOwnersBooks) {
    ASSERT_TRUE(pull(a));
    write(a, kSales, R"([{"id":"s1"},{"id":"s2"},{"id":"s3"}])");
    write(a, QStringLiteral("kavlo_app_users"), R"([{"id":"u1","role":"seller","password":"x"}])");
    write(a, QStringLiteral("kavlo_shopinfo"), R"({"name":"Shop"})");
    standin::account::addStaffPassword(*standin, workspace, QStringLiteral("seller-pw"));
    // B becomes the seller's device: the staff grant replaces the owner's.
    const auto login = await(b.api().staffLogin(b.id, QStringLiteral("seller-pw"), workspace));
    ASSERT_TRUE(login && *login);
    ASSERT_TRUE(pull(b));
    ASSERT_EQ(idsOf(b, kSales), (Ids{"s1", "s2", "s3"}));

    struct Case {
        const char* name;
        QString key;
        std::string text;
        bool dated2030 = false;
    };
    const std::vector<Case> cases = {
        {"an emptied list", kSales, "[]"},
        {"a list that drops a sale", kSales, R"([{"id":"s1"},{"id":"s2"}])"},
        {"a supervisor added to the staff", QStringLiteral("kavlo_app_users"),
         R"([{"id":"u1","role":"seller","password":"x"},{"id":"u2","role":"supervisor","password":"y"}])"},
        {"the workspace's settings", QStringLiteral("kavlo_shopinfo"), R"({"name":"Mine"})"},
        {"a list dated 2030", kSales, R"([{"id":"s1"},{"id":"s2"},{"id":"s3"},{"id":"s9"}])", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = onServer(c.key);
        const auto ownerCopy = textOn(a, c.key);
        if (c.dated2030) b.clock.set(*timetext::parseIso(QStringLiteral("2030-01-01T00:00:00.000")));
        write(b, c.key, c.text);
        EXPECT_TRUE(isPending(b, c.key));
        EXPECT_TRUE(b.sync().rejectedKeys().contains(QStringLiteral("kavlo/") + c.key));
        EXPECT_EQ(onServer(c.key), before);
        ASSERT_TRUE(pull(a));
        EXPECT_EQ(textOn(a, c.key), ownerCopy);
    }

    // What the cash desk does write is taken: a new sale beside the others.
    b.clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T15:00:00.000")));
    b.db().setString(kSales, R"([{"id":"s1"},{"id":"s2"},{"id":"s3"},{"id":"s4"}])");
    settle();
    EXPECT_FALSE(isPending(b, kSales));
    ASSERT_TRUE(pull(a));
    EXPECT_EQ(idsOf(a, kSales), (Ids{"s1", "s2", "s3", "s4"}));
}

// ---- One change, one push -------------------------------------------------------------------------

TEST_F(SyncTest, APullBetweenWritesNeverSeesASaleWithoutItsStock) {
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));
    const auto suffixes = [](const Ids& ids) {
        Ids out;
        for (const std::string& id : ids) out.insert(id.substr(1));
        return out;
    };
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        a.clock.advanceMs(1000);
        RecordList sales = a.db().loadList(kSales);
        sales.rows.push_back(Json{{"id", "s" + std::to_string(i)}});
        RecordList stock = a.db().loadList(kStock);
        stock.rows.push_back(Json{{"id", "m" + std::to_string(i)}});
        a.db().saveListsAtomically({{kSales, &sales}, {kStock, &stock}});
        // B pulls while A's push is on its way (not settled): each sale comes with its stock.
        const auto pulled = await(b.sync().pullAndMerge());
        ASSERT_TRUE(pulled && *pulled);
        EXPECT_EQ(suffixes(idsOf(b, kSales)), suffixes(idsOf(b, kStock)));
    }
    settle();
    ASSERT_TRUE(pull(b));
    EXPECT_EQ(idsOf(b, kSales).size(), 6u);
    EXPECT_EQ(suffixes(idsOf(b, kSales)), suffixes(idsOf(b, kStock)));
    for (int size : standin::sync::pushSizes(*standin, workspace)) EXPECT_EQ(size, 2) << "a change split over pushes";
}

struct BatchCase {
    const char* name;
    std::vector<const char*> times;  // pending times, oldest first
    std::size_t cap;
    std::vector<std::pair<std::size_t, std::size_t>> batches;
};

TEST(FlushChangeBatches, EndOnlyBetweenChanges) {
    const std::vector<BatchCase> cases{
        {"nothing", {}, 3, {}},
        {"single keys fill the cap", {"1", "2", "3", "4"}, 3, {{0, 3}, {3, 1}}},
        {"a change that would cross the cap starts the next batch", {"1", "2", "3", "3"}, 3, {{0, 2}, {2, 2}}},
        {"a change of the cap exactly", {"1", "1", "1", "2"}, 3, {{0, 3}, {3, 1}}},
        {"a change above the cap goes alone, whole", {"1", "2", "2", "2", "2", "3"}, 3, {{0, 1}, {1, 4}, {5, 1}}},
        {"a change above the cap first", {"1", "1", "1", "1", "2"}, 3, {{0, 4}, {4, 1}}},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QString> times;
        for (const char* t : c.times) times.push_back(QString::fromLatin1(t));
        EXPECT_EQ(ServerSyncService::changeBatches(times, c.cap), c.batches);
    }
}

TEST_F(SyncTest, AFlushOfManyKeysNeverSplitsOneChange) {
    // Before the first pull nothing is pushed: 39 keys written one by one, then a sale with its
    // stock in one change, then one key more.
    for (int i = 0; i < 39; ++i) write(a, QStringLiteral("k%1").arg(i), "[" + std::to_string(i) + "]");
    a.clock.advanceMs(1000);
    RecordList sales = a.db().loadList(kSales);
    sales.rows.push_back(Json{{"id", "s1"}});
    RecordList stock = a.db().loadList(kStock);
    stock.rows.push_back(Json{{"id", "p1"}, {"sold", 1}});
    a.db().saveListsAtomically({{kSales, &sales}, {kStock, &stock}});
    write(a, QStringLiteral("last"), "[1]");
    ASSERT_EQ(pendingOn(a).size(), 42u);

    ASSERT_TRUE(pull(a));  // the flush after it sends everything
    EXPECT_TRUE(pendingOn(a).empty());
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace), (QList<int>{39, 3}));
    EXPECT_EQ(onServer(kSales), textOn(a, kSales));
    EXPECT_EQ(onServer(kStock), textOn(a, kStock));
}

}  // namespace
}  // namespace kavlo_test
