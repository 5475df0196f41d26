// A big list is not sent whole after every change: a change that wrote a list of
// `ServerSyncService::bigListBytes` or more pushed less than `bigListInterval` ago waits until
// then, every change written meanwhile joins it, and the lists of one change always leave in one
// request. The timed pull's flush keeps the wait; the manual sync, the logout's upload and the
// program's close send at once. Small changes go at once as ever. Time moves on the device's fake
// clock; the wait's timer is fired by hand (`pushWhenDue`) when the clock says it is due.

#include "sync_fixture.h"

#include "account/session_end.h"

#include <algorithm>

namespace kavlo_test {
namespace {

const QString kBigSales = QStringLiteral("kavlo_sales");
const QString kBigStock = QStringLiteral("kavlo_inventory");

// The keys of each push request of a device, sorted, in the order they went.
std::shared_ptr<std::vector<QStringList>> tracePushes(ServerSyncService& sync) {
    auto pushes = std::make_shared<std::vector<QStringList>>();
    sync.client().addRequestInterceptor([pushes](HttpRequest& r) {
        if (r.path != QLatin1String("/push")) return;
        const Json body = Json::parse(r.body.toStdString());
        QStringList keys;
        for (const Json& blob : body["blobs"]) keys << QString::fromStdString(blob["key"].get<std::string>());
        keys.sort();
        pushes->push_back(keys);
    });
    return pushes;
}

Json saleRow(int n) {
    Json row = Json::object();
    row["id"] = "s" + std::to_string(n);
    row["total"] = n;
    // A busy shop's sale carries its lines, customer and payments: about 1.7 KB of text.
    row["lines"] = std::string(1700, 'x');
    return row;
}

class BigListWait : public SyncTest {
public:
    // The sales list is big (4.4 MB) and reaches the server with the first pull's flush, together
    // with the product whose stock the sales move.
    void SetUp() override {
        SyncTest::SetUp();
        if (HasFatalFailure()) return;
        RecordList sales;
        for (int i = 0; i < 2600; ++i) sales.rows.push_back(saleRow(i));
        RecordList inventory;
        Json product = Json::object();
        product["id"] = "p1";
        product["sold"] = 0;
        inventory.rows.push_back(std::move(product));
        a.clock.advanceMs(1000);
        a.db().saveListsAtomically({{kBigSales, &sales}, {kBigStock, &inventory}});
        pushes = tracePushes(a.sync());
        ASSERT_TRUE(pull(a));
        ASSERT_GE(textOn(a, kBigSales)->size(), ServerSyncService::bigListBytes);
        ASSERT_EQ(*pushes, (std::vector<QStringList>{{kBigStock, kBigSales}}));
        sold = 0;
    }

    // A sale `ms` after the last change: a row added to the sales and the product's stock moved, in
    // one transaction (one change).
    void sell(qint64 ms = 1000) {
        a.clock.advanceMs(ms);
        writeSale();
        settle();
    }

    // The sale's change alone, nothing awaited (it may be written while a push is on its way).
    void writeSale() {
        RecordList sales = a.db().loadList(kBigSales);
        sales.rows.push_back(saleRow(10000 + ++sold));
        RecordList inventory = a.db().loadList(kBigStock);
        inventory.rows[0]["sold"] = sold;
        a.db().saveListsAtomically({{kBigSales, &sales}, {kBigStock, &inventory}});
    }

    // Only the product's stock changed (another change of a list that waits).
    void editStock() {
        a.clock.advanceMs(1000);
        RecordList inventory = a.db().loadList(kBigStock);
        inventory.rows[0]["note"] = "counted";
        a.db().saveList(kBigStock, inventory);
        settle();
    }

    // The clock moves on by `ms` and the wait's timer fires.
    void passTime(qint64 ms) {
        a.clock.advanceMs(ms);
        a.sync().pushWhenDue();
        settle();
    }

    std::optional<qint64> waitLeft() {
        const auto left = a.sync().pushWaitLeft();
        return left ? std::optional<qint64>(left->count()) : std::nullopt;
    }

    int salesPushes() const {
        return static_cast<int>(std::count_if(pushes->begin(), pushes->end(), [](const QStringList& keys) { return keys.contains(kBigSales); }));
    }

    std::shared_ptr<std::vector<QStringList>> pushes;
    int sold = 0;
};

TEST_F(BigListWait, ASmallChangeGoesAtOnceBesideABigListPushedAMomentAgo) {
    write(a, "k", "[1]");
    EXPECT_EQ(*pushes, (std::vector<QStringList>{{kBigStock, kBigSales}, {"k"}}));
    EXPECT_FALSE(waitLeft());
    EXPECT_FALSE(isPending(a, "k"));
}

struct SendCase {
    const char* name;
    // Sends what waits, checking what it must leave waiting on the way.
    std::function<void(BigListWait&)> send;
};

std::vector<SendCase> sendCases() {
    return {
        {"its time comes",
         [](BigListWait& t) {
             t.passTime(10000);
             EXPECT_EQ(t.waitLeft(), 14) << "not due yet: it still waits";
             EXPECT_EQ(t.pushes->size(), 1u);
             t.passTime(14000);
         }},
        {"the timed pull's flush keeps it waiting, with a later change of one of its lists",
         [](BigListWait& t) {
             ASSERT_TRUE(t.pull(t.a));
             EXPECT_EQ(t.pushes->size(), 1u);
             // The product's stock text holds the waiting sale's change: sent alone, it would split
             // that sale from its stock.
             t.editStock();
             ASSERT_TRUE(t.pull(t.a));
             EXPECT_EQ(t.pushes->size(), 1u) << "a list of a change that waits left without the others";
             EXPECT_EQ(t.waitLeft(), 23);
             t.passTime(23000);
         }},
        {"the manual sync",
         [](BigListWait& t) { EXPECT_TRUE(await(t.a.sync().pullAndPushNow()).value_or(false)); }},
        {"the logout's upload",
         [](BigListWait& t) {
             LogoutCheck check;
             check.settle = []() -> QCoro::Task<> { co_return; };
             const auto upload = await(session_end::syncBeforeLogout(t.a.sync(), check));
             ASSERT_TRUE(upload);
             EXPECT_TRUE(upload->ok);
         }},
        {"the program's close",
         [](BigListWait& t) { EXPECT_TRUE(session_end::pushWaitingBeforeQuit(t.a.sync(), std::chrono::seconds(20))); }},
    };
}

class WhatWaits : public BigListWait, public ::testing::WithParamInterface<int> {};

TEST_P(WhatWaits, LeavesInOneRequestWithEveryChangeWrittenMeanwhile) {
    const SendCase c = sendCases()[GetParam()];
    SCOPED_TRACE(c.name);
    sell(5000);  // its sales list went 5 s ago
    EXPECT_EQ(waitLeft(), 25);
    write(a, "k", "[1]");  // a small change joins the wait
    EXPECT_EQ(waitLeft(), 24);
    EXPECT_EQ(pushes->size(), 1u) << "a change was sent while it should wait";

    c.send(*this);
    settle();
    EXPECT_EQ(*pushes, (std::vector<QStringList>{{kBigStock, kBigSales}, {"k", kBigStock, kBigSales}}));
    EXPECT_FALSE(waitLeft());
    EXPECT_TRUE(pendingOn(a).empty());
    EXPECT_EQ(onServer(kBigSales), textOn(a, kBigSales));
    EXPECT_EQ(onServer(kBigStock), textOn(a, kBigStock));
    EXPECT_EQ(onServer("k"), std::optional<std::string>("[1]"));
}

INSTANTIATE_TEST_SUITE_P(Cases, WhatWaits, ::testing::Range(0, 5));

TEST_F(BigListWait, TenSalesInFiftySecondsSendTheSalesListTwice) {
    passTime(30000);  // the first push lies 30 s back
    for (int i = 0; i < 10; ++i) {
        if (i > 0) passTime(5000);
        sell(0);
    }
    EXPECT_EQ(salesPushes(), 1 + 2) << "the first push, then at 0 s and 30 s of the ten";
    EXPECT_EQ(waitLeft(), 15) << "the sales of 30 s to 45 s wait for 60 s";
    passTime(15000);
    EXPECT_EQ(salesPushes(), 1 + 3);
    EXPECT_EQ(idsOf(a, kBigSales).size(), 2610u);
    const auto onServerRows = json::parse(*onServer(kBigSales));
    ASSERT_TRUE(onServerRows);
    EXPECT_EQ(onServerRows->size(), 2610u);
    EXPECT_TRUE(pendingOn(a).empty());
}

// While sales keep coming, each push of the big list writes its body into the pages the last one
// used (a fresh body of a busy shop's sales is 150 MB of pages filled with zeros). The pages are
// kept only after a push that waited for the list's last one or with a change waiting to follow,
// and go once their time is up unless a push took them.
TEST_F(BigListWait, APushOfChangesWritesItsBodyIntoTheLastOnesPages) {
    auto bodies = std::make_shared<std::vector<const char*>>();
    bool sellOnTheWay = false;  // a sale written while the next big push is on its way
    a.sync().client().addRequestInterceptor([this, bodies, &sellOnTheWay](HttpRequest& r) {
        if (r.path != QLatin1String("/push") || r.body.size() < (1 << 20)) return;
        bodies->push_back(r.body.constData());
        if (std::exchange(sellOnTheWay, false)) writeSale();
    });
    const auto kept = [this] { return kavlo_test::waitUntil([this] { return a.sync().spareBodyBytes() > 0; }); };
    EXPECT_EQ(a.sync().spareBodyBytes(), 0) << "the first pull's flush kept its body";
    passTime(30000);
    sell(0);
    processEventsFor(std::chrono::milliseconds(200));
    EXPECT_EQ(a.sync().spareBodyBytes(), 0) << "a lone push kept its pages";

    for (int push = 0; push < 2; ++push) {
        passTime(5000);
        sell(0);
        EXPECT_EQ(waitLeft(), 25);
        passTime(25000);
        ASSERT_TRUE(kept()) << "a push after a wait let its pages go";
        EXPECT_GE(a.sync().spareBodyBytes(), static_cast<qsizetype>(textOn(a, kBigSales)->size()));
    }
    ASSERT_EQ(bodies->size(), 3u);
    EXPECT_EQ((*bodies)[2], (*bodies)[1]) << "the push after a wait made its body in fresh pages";
    EXPECT_EQ(onServer(kBigSales), textOn(a, kBigSales));
    EXPECT_EQ(onServer(kBigStock), textOn(a, kBigStock));
    EXPECT_TRUE(pendingOn(a).empty());

    // Let go when no push took them in time.
    a.clock.advanceMs(34000);
    a.sync().dropIdleSpareBody();
    EXPECT_GT(a.sync().spareBodyBytes(), 0) << "let go before its time";
    a.clock.advanceMs(1000);
    a.sync().dropIdleSpareBody();
    EXPECT_EQ(a.sync().spareBodyBytes(), 0);

    // A push that did not wait keeps them when a change was written while it was on its way.
    sellOnTheWay = true;
    passTime(30000);
    sell(0);
    ASSERT_TRUE(kept()) << "a change waits, yet the pages went";
    passTime(30000);
    EXPECT_EQ(onServer(kBigSales), textOn(a, kBigSales));
    EXPECT_TRUE(pendingOn(a).empty());
}

// A change whose push failed stays in the outbox. The next change of one of its lists sends that
// list's text, which carries the failed change: the change's other lists go with it, in the same
// request, not minutes later with the flush.
TEST_F(BigListWait, AChangeLeftByAFailedPushLeavesWholeWithTheNextChangeOfItsLists) {
    standin::Fault down;
    down.pathPrefix = QStringLiteral("/api/sync/push");
    down.status = 503;
    down.body = R"({"success":false})";
    standin->scriptFault(down);
    a.clock.advanceMs(1000);
    RecordList customers;
    customers.rows.push_back(Json{{"id", "c1"}, {"debt", 40}});
    RecordList payments;
    payments.rows.push_back(Json{{"id", "pay1"}, {"customer", "c1"}, {"amount", 60}});
    a.db().saveListsAtomically({{"kavlo_customers", &customers}, {"kavlo_payments", &payments}});
    settle();
    ASSERT_TRUE(isPending(a, "kavlo_customers"));
    ASSERT_TRUE(isPending(a, "kavlo_payments"));
    ASSERT_EQ(pushes->size(), 2u) << "the failed push went out";

    a.clock.advanceMs(1000);
    customers.rows[0]["name"] = "Karim";
    a.db().saveList("kavlo_customers", customers);
    settle();
    ASSERT_EQ(pushes->size(), 3u);
    EXPECT_EQ(pushes->back(), (QStringList{"kavlo_customers", "kavlo_payments"}))
        << "the customer's debt left without the payment that lowered it";
    EXPECT_TRUE(pendingOn(a).empty());
    EXPECT_EQ(onServer("kavlo_payments"), textOn(a, "kavlo_payments"));
}

}  // namespace
}  // namespace kavlo_test
