// A big list is not sent whole after every change: a change that wrote a list of
// `ServerSyncService::bigListBytes` or more gathers the changes after it for `bigListInterval`,
// never leaves sooner than that after the list's last push began, and the lists of one change
// always leave in one request. The timed pull's flush keeps the wait; the manual sync, the
// logout's upload and the program's close send at once; a restart loses nothing that waited.
// Small changes go at once as ever. Time moves on the device's fake clock; the wait's timer is
// fired by hand (`pushWhenDue`) when the clock says it is due.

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

// When each push carrying a key went, in whole seconds after `t0` on the device's clock.
std::shared_ptr<std::vector<qint64>> tracePushTimes(Device& d, const QString& key, timetext::Instant t0) {
    auto times = std::make_shared<std::vector<qint64>>();
    d.sync().client().addRequestInterceptor([times, key, t0, &d](HttpRequest& r) {
        if (r.path != QLatin1String("/push")) return;
        const Json body = Json::parse(r.body.toStdString());
        for (const Json& blob : body["blobs"])
            if (QString::fromStdString(blob["key"].get<std::string>()) == key)
                times->push_back((d.clock.now().microsSinceEpoch - t0.microsSinceEpoch) / 1'000'000);
    });
    return times;
}

// A day's rhythm of changes, from a quiet spell on, and when the key they wrote went.
struct Timeline {
    const char* name;
    bool sales;                   // sales (the big list and its stock) or a small key alone
    std::vector<qint64> writes;   // seconds after the quiet spell
    std::vector<qint64> pushes;   // seconds after the quiet spell
};

std::vector<Timeline> timelines() {
    std::vector<qint64> tenSales, twoMinutes;
    for (qint64 t = 0; t <= 45; t += 5) tenSales.push_back(t);
    for (qint64 t = 0; t <= 120; t += 5) twoMinutes.push_back(t);
    return {
        {"a lone sale after a quiet spell gathers for 30 s", true, {0}, {30}},
        {"ten sales in 50 s leave in two pushes", true, tenSales, {30, 60}},
        {"while sales keep coming, one push every 30 s", true, twoMinutes, {30, 60, 90, 120, 150}},
        {"a sale after the gathered push waits for its interval", true, {0, 40}, {30, 70}},
        {"small changes go at once", false, {0, 5, 10, 40}, {0, 5, 10, 40}},
    };
}

class Rhythm : public BigListWait, public ::testing::WithParamInterface<int> {};

TEST_P(Rhythm, SendsTheKeyAtTheseTimes) {
    const Timeline c = timelines()[GetParam()];
    SCOPED_TRACE(c.name);
    passTime(60000);  // a quiet spell since the first pull's push
    const QString key = c.sales ? kBigSales : QStringLiteral("k");
    const auto times = tracePushTimes(a, key, a.clock.now());
    const qint64 end = c.writes.back() + 75;
    for (qint64 t = 0, next = 0; t <= end; ++t) {
        if (t > 0) passTime(1000);
        for (; next < static_cast<qint64>(c.writes.size()) && c.writes[next] == t; ++next) {
            if (c.sales) {
                writeSale();
                settle();
            } else {
                a.db().setString(key, "[" + std::to_string(t) + "]");
                settle();
            }
        }
    }
    EXPECT_EQ(*times, c.pushes);
    EXPECT_FALSE(waitLeft());
    EXPECT_TRUE(pendingOn(a).empty());
    EXPECT_EQ(onServer(key), textOn(a, key));
    if (c.sales) EXPECT_EQ(onServer(kBigStock), textOn(a, kBigStock)) << "a sale left without its stock";
}

INSTANTIATE_TEST_SUITE_P(Cases, Rhythm, ::testing::Range(0, 5));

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
             EXPECT_EQ(t.waitLeft(), 19) << "not due yet: it still waits";
             EXPECT_EQ(t.pushes->size(), 1u);
             t.passTime(19000);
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
             EXPECT_EQ(t.waitLeft(), 28);
             t.passTime(28000);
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
    sell(60000);  // a sale after a quiet spell: it gathers the changes after it
    EXPECT_EQ(waitLeft(), 30);
    write(a, "k", "[1]");  // a small change joins the wait
    EXPECT_EQ(waitLeft(), 29);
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

// A change that waits is marked in the outbox: a restart meanwhile (as after a crash) loses nothing,
// and the flush after the next start's first pull sends it. The first sale after a start gathers as
// every later one does: the list's size is known from the text the server last took from here.
TEST_F(BigListWait, AChangeThatWaitsSurvivesARestartAndTheFirstSaleAfterAStartGathers) {
    ASSERT_TRUE(pull(b));  // the other till takes the big sales list; it never pushed it
    int n = 0;
    const auto saleOnB = [&] {
        b.clock.advanceMs(5000);
        RecordList sales = b.db().loadList(kBigSales);
        sales.rows.push_back(saleRow(20000 + ++n));
        b.db().saveList(kBigSales, sales);
        settle();
    };
    saleOnB();
    EXPECT_FALSE(b.sync().pushWaitLeft()) << "a list this till never pushed counted as big";
    EXPECT_TRUE(pendingOn(b).empty());
    saleOnB();
    ASSERT_EQ(b.sync().pushWaitLeft(), std::chrono::seconds(30));

    restart(b);
    ASSERT_TRUE(isPending(b, kBigSales)) << "the waiting change was lost with the process";
    ASSERT_TRUE(pull(b));
    EXPECT_TRUE(pendingOn(b).empty());
    EXPECT_EQ(onServer(kBigSales), textOn(b, kBigSales));
    EXPECT_EQ(idsOf(b, kBigSales).size(), 2602u);

    restart(b);
    ASSERT_TRUE(pull(b));
    saleOnB();
    EXPECT_EQ(b.sync().pushWaitLeft(), std::chrono::seconds(30)) << "the first sale after a start went at once";
    EXPECT_TRUE(isPending(b, kBigSales));
    EXPECT_TRUE(session_end::pushWaitingBeforeQuit(b.sync(), std::chrono::seconds(20)));
    EXPECT_TRUE(pendingOn(b).empty());
    EXPECT_EQ(onServer(kBigSales), textOn(b, kBigSales));
}

// While sales keep coming, each push of the big list writes its body into the pages the last one
// used (a fresh body of a busy shop's sales is 150 MB of pages filled with zeros). The pages are
// kept only after a push that gathered the list written more than once or with a change waiting
// to follow, and go once their time is up unless a push took them.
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
    sell(0);  // a lone sale after a quiet while
    passTime(30000);
    processEventsFor(std::chrono::milliseconds(200));
    ASSERT_EQ(bodies->size(), 1u);
    EXPECT_EQ(a.sync().spareBodyBytes(), 0) << "a lone push kept its pages";

    for (int push = 0; push < 2; ++push) {
        passTime(5000);
        sell(0);
        passTime(5000);
        sell(0);  // sales keep coming
        EXPECT_EQ(waitLeft(), 25);
        passTime(25000);
        ASSERT_TRUE(kept()) << "a push that gathered a burst let its pages go";
        EXPECT_GE(a.sync().spareBodyBytes(), static_cast<qsizetype>(textOn(a, kBigSales)->size()));
    }
    ASSERT_EQ(bodies->size(), 3u);
    EXPECT_EQ((*bodies)[2], (*bodies)[1]) << "the push after a burst made its body in fresh pages";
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

    // A lone sale's push keeps them when a change was written while it was on its way.
    sellOnTheWay = true;
    passTime(30000);
    sell(0);
    passTime(30000);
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
