// A till's own push meeting its own pull: the server may hold what the push sent before the push's
// answer is back, and a pull made meanwhile brings that text back. It is not another till's
// change: a counter the push moved must count once, on the till, on the other till and on the
// server.

#include "sync_fixture.h"

namespace kavlo_test {
namespace {

const QString kInventory = QStringLiteral("kavlo_inventory");

class OwnPush : public SyncTest {
public:
    void SetUp() override {
        SyncTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(pull(a));
        RecordList inventory;
        Json p = Json::object();
        p["id"] = "p1";
        p["quantity"] = 10;
        p["sold"] = 0;
        inventory.rows.push_back(std::move(p));
        a.clock.advanceMs(1000);
        a.db().saveList(kInventory, inventory);
        settle();
        ASSERT_TRUE(pull(b));
    }

    // The product's "sold" raised by `qty` on the till, the push it starts left on its way.
    void sell(Device& d, qint64 qty) {
        d.clock.advanceMs(1000);
        RecordList inventory = d.db().loadList(kInventory);
        Json& row = inventory.rows[0];
        row["sold"] = row["sold"].get<qint64>() + qty;
        d.db().saveList(kInventory, inventory);
    }

    // The next `count` requests to `path` are answered `ms` late, worked out when they arrive: a
    // push is stored at once, and pulls that both tills start at once both see the server as it
    // was, however busy the machine.
    void slowRequests(const char* path, int count, int ms) {
        standin::Fault slow;
        slow.pathPrefix = QString::fromLatin1(path);
        slow.count = count;
        slow.delayMs = ms;
        standin->scriptFault(slow);
    }
    void slowPushes(int count, int ms) { slowRequests("/api/sync/push", count, ms); }

    static std::optional<qint64> soldIn(const std::optional<std::string>& text) {
        if (!text) return std::nullopt;
        const auto rows = json::parse(*text);
        if (!rows || !rows->is_array() || rows->empty()) return std::nullopt;
        return (*rows)[0].value("sold", qint64{-1});
    }

    std::optional<qint64> soldOn(Device& d) { return soldIn(textOn(d, kInventory)); }
    std::optional<qint64> soldOnServer() { return soldIn(onServer(kInventory)); }

    // Both tills exchange everything they hold.
    void exchange() {
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(pull(a));
            ASSERT_TRUE(pull(b));
        }
        settle();
        EXPECT_TRUE(pendingOn(a).empty());
        EXPECT_TRUE(pendingOn(b).empty());
    }
};

TEST_F(OwnPush, APullThatMeetsItsUnansweredPushCountsItsCountersOnce) {
    slowPushes(1, 400);
    sell(a, 2);
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return soldOnServer() == 2; }));
    ASSERT_GT(a.sync().busy(), 0) << "the push was answered before the pull";
    EXPECT_TRUE(await(a.sync().pullAndMerge()).value_or(false));
    settle();
    exchange();
    EXPECT_EQ(soldOn(a), 2);
    EXPECT_EQ(soldOn(b), 2);
    EXPECT_EQ(soldOnServer(), 2);
}

// A sale made after the push left, then the pull that meets the push: the later sale is the
// till's own change beyond the server's text, and both sales count once.
TEST_F(OwnPush, ASaleAfterThePushLeftCountsOnceBesideIt) {
    slowPushes(1, 400);
    sell(a, 2);
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return soldOnServer() == 2; }));
    sell(a, 1);
    EXPECT_TRUE(await(a.sync().pullAndMerge()).value_or(false));
    settle();
    exchange();
    EXPECT_EQ(soldOn(a), 3);
    EXPECT_EQ(soldOn(b), 3);
    EXPECT_EQ(soldOnServer(), 3);
}

// The other till's sale of the same product reached the server before our push did: our pull
// on the way takes it and both count.
TEST_F(OwnPush, AnotherTillsSaleThatLandedFirstCountsBesideOurs) {
    sell(b, 1);
    settle();
    slowPushes(1, 400);
    // A's push of its sale pulls first (taking B's), then waits for its answer.
    sell(a, 2);
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return soldOnServer() == 3; }));
    EXPECT_TRUE(await(a.sync().pullAndMerge()).value_or(false));
    settle();
    exchange();
    EXPECT_EQ(soldOn(a), 3);
    EXPECT_EQ(soldOn(b), 3);
    EXPECT_EQ(soldOnServer(), 3);
}

// Two pushes of one list from one till: the change's push of a sale still unanswered when a flush
// sends the list again with a later sale. Whatever order the answers come back in, the till's base
// is the text the server holds, and the other till's sale made over it counts once too.
TEST_F(OwnPush, ASecondPushOfTheListWhileTheFirstIsUnansweredLosesAndDoublesNothing) {
    slowPushes(1, 400);
    sell(a, 1);
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return soldOnServer() == 1; }));
    sell(a, 2);
    EXPECT_TRUE(awaitDone(a.sync().flushPending()));
    settle();
    ASSERT_TRUE(pull(b));
    sell(b, 4);
    settle();
    exchange();
    EXPECT_EQ(soldOn(a), 7);
    EXPECT_EQ(soldOn(b), 7);
    EXPECT_EQ(soldOnServer(), 7);
}

// Both tills sell the product while each one's push is on its way: both pushes were merged from
// the same server text, and whichever arrives second would drop the first one's sale. The
// server refuses it (it names a text the server no longer holds); that till pulls, merges and
// pushes again, and both sales count everywhere.
TEST_F(OwnPush, BothTillsPushingOneRowAtOnceKeepBothSales) {
    const int before = static_cast<int>(standin::sync::pushSizes(*standin, workspace).size());
    slowRequests("/api/sync/pull", 2, 400);  // each push pulls first: both merge from the same server text
    slowPushes(2, 200);
    sell(a, 2);
    sell(b, 3);
    settle();
    EXPECT_GE(static_cast<int>(standin::sync::pushSizes(*standin, workspace).size()) - before, 3)
        << "one of the two pushes is refused and sent again";
    exchange();
    EXPECT_EQ(soldOn(a), 5);
    EXPECT_EQ(soldOn(b), 5);
    EXPECT_EQ(soldOnServer(), 5);
    EXPECT_TRUE(a.sync().rejectedKeys().isEmpty()) << "a refusal to send again is no refusal to report";
    EXPECT_TRUE(b.sync().rejectedKeys().isEmpty());
}

// The same through the flush: both tills sold while offline and flush at once.
TEST_F(OwnPush, TwoFlushesOfOneRowAtOnceKeepBothSales) {
    a.sync().setPulledOnce(false);  // the sales wait in the outbox
    b.sync().setPulledOnce(false);
    sell(a, 1);
    sell(b, 4);
    settle();
    ASSERT_TRUE(isPending(a, kInventory));
    ASSERT_TRUE(isPending(b, kInventory));
    a.sync().setPulledOnce(true);
    b.sync().setPulledOnce(true);
    auto flushA = a.sync().flushPending();
    auto flushB = b.sync().flushPending();
    EXPECT_TRUE(awaitDone(std::move(flushA)));
    EXPECT_TRUE(awaitDone(std::move(flushB)));
    settle();
    exchange();
    EXPECT_EQ(soldOn(a), 5);
    EXPECT_EQ(soldOn(b), 5);
    EXPECT_EQ(soldOnServer(), 5);
}

}  // namespace
}  // namespace kavlo_test
