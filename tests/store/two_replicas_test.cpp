// Two store files (two devices) exchanging their texts through a server that keeps the last text
// of each key it is sent and checks nothing: each device pushes what it holds and merges what it
// pulls as the sync does (a key with a local change from its base, one without from its stored
// rows), the list's tombstones beside it. Whatever order the pushes land in, the devices end with
// the same rows and nothing of either is lost.
#include "await.h"
#include "store/list_store.h"
#include "store/row_sync.h"
#include "store/row_text.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

// Named: the tests of a folder are compiled together.
namespace two_replicas {

using store::ListStore;
using store::StoredList;

const QString kInventory = QStringLiteral("kavlo_inventory");
const QString kSales = QStringLiteral("kavlo_sales");
const QString kExpenses = QStringLiteral("kavlo_expenses");
const QString kCustomers = QStringLiteral("kavlo_customers");
const QString kMoves = QStringLiteral("kavlo_stock_moves");

// The server: the last text pushed under each key.
using Server = std::map<QString, std::string>;

struct Device {
    explicit Device(std::unique_ptr<ListStore> s) : store(std::move(s)) {}
    std::unique_ptr<ListStore> store;
    std::map<QString, std::string> base;  // the last text of each key exchanged with the server

    QString gone(const QString& key) const { return QString::fromStdString(store::tombstoneKey(key.toStdString())); }
    bool pending(const QString& key) { return store->pendingTime(key).has_value(); }

    // Sends what the key (and its tombstones) hold here when they hold a change.
    void push(Server& server, const QString& key) {
        for (const QString& k : {gone(key), key}) {
            if (!pending(k)) continue;
            const ListStore::PushText text = *kavlo_test::await(store->textForPush(k));
            server[k] = text.text;
            base[k] = text.text;
            store->clearPending(k, text.updatedAt);
        }
    }
    // Takes what the server holds of the key: its tombstones first, then the list.
    void pull(const Server& server, const QString& key) {
        for (const QString& k : {gone(key), key}) {
            const auto it = server.find(k);
            if (it == server.end()) continue;
            const bool mine = pending(k);
            const auto b = base.find(k);
            std::optional<std::string> from;
            if (mine && b != base.end()) from = b->second;
            auto shared = from ? store::sharedText(std::string(*from)) : nullptr;
            const auto outcome = kavlo_test::await(store->mergePulled(k, shared, store::sharedText(std::string(it->second)),
                                                                      std::nullopt, nullptr, !mine));
            ASSERT_TRUE(outcome) << k.toStdString();
            base[k] = it->second;
        }
    }
    std::vector<Json> rows(const QString& key) { return store->load(key).rows(); }
    void edit(const QString& key, const std::function<void(StoredList&)>& change) {
        StoredList list = store->load(key);
        change(list);
        store->save(list);
    }
};

class TwoReplicas : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Server server;
    Device a = Device(open("a.db")), b = Device(open("b.db"));

    std::unique_ptr<ListStore> open(const char* name) {
        return std::make_unique<ListStore>(QDir(dir.path()).filePath(QString::fromLatin1(name)));
    }
    // A makes the list and both devices hold it, nothing pending.
    void start(const QString& key, const std::vector<Json>& rows) {
        a.edit(key, [&](StoredList& list) {
            for (const Json& row : rows) list.append(row);
        });
        a.push(server, key);
        b.pull(server, key);
        ASSERT_FALSE(b.pending(key));
    }
    // Both push and pull until neither holds anything the server lacks.
    void settle(const QString& key) {
        for (int round = 0; round < 4; ++round) {
            a.push(server, key);
            b.pull(server, key);
            b.push(server, key);
            a.pull(server, key);
        }
        EXPECT_FALSE(a.pending(key));
        EXPECT_FALSE(b.pending(key));
        EXPECT_EQ(*a.store->text(key), server[key]);
        EXPECT_EQ(*b.store->text(key), server[key]);
    }
    static int countOf(const std::vector<Json>& rows, const char* field, const std::string& value) {
        int n = 0;
        for (const Json& row : rows) n += json::text(row, field).toStdString() == value ? 1 : 0;
        return n;
    }
};

TEST_F(TwoReplicas, TwoTillsSellingOneUnitBeforeEitherPushesEndAtTwoWhicheverPushLandsLast) {
    // A product as the product sheet makes it (no id), and one with neither id nor number.
    const std::vector<Json> products{Json{{"docNo", "P-000001"}, {"name", "tea"}, {"quantity", 10}, {"sold", 0}},
                                     Json{{"name", "loose sugar"}, {"quantity", 5}, {"sold", 0}}};
    for (const bool bLast : {true, false}) {
        SCOPED_TRACE(bLast ? "B's push lands last" : "A's push lands last");
        server.clear();
        a = Device(open(bLast ? "a1.db" : "a2.db"));
        b = Device(open(bLast ? "b1.db" : "b2.db"));
        start(kInventory, products);
        for (Device* d : {&a, &b})
            d->edit(kInventory, [](StoredList& list) {
                for (std::size_t i = 0; i < list.size(); ++i) list.edit(i)["sold"] = list.edit(i)["sold"].get<int>() + 1;
            });
        // Each push left before the other's reached the server: the later one replaces the earlier.
        Device& first = bLast ? a : b;
        Device& last = bLast ? b : a;
        first.push(server, kInventory);
        last.push(server, kInventory);
        settle(kInventory);
        for (Device* d : {&a, &b}) {
            const std::vector<Json> rows = d->rows(kInventory);
            ASSERT_EQ(rows.size(), 2u);
            for (const Json& row : rows) EXPECT_EQ(row["sold"], 2) << json::dump(row);
        }
    }
}

TEST_F(TwoReplicas, ASaleAnotherPushDroppedComesBack) {
    start(kSales, {Json{{"id", "s0"}, {"total", 1.0}}});
    a.edit(kSales, [](StoredList& list) { list.append(Json{{"id", "a1"}, {"total", 5.0}}); });
    a.push(server, kSales);  // taken: A's key is no longer pending
    b.edit(kSales, [](StoredList& list) { list.append(Json{{"id", "b1"}, {"total", 7.0}}); });
    b.push(server, kSales);  // never saw A's sale, and the server keeps it
    a.pull(server, kSales);
    EXPECT_TRUE(a.pending(kSales)) << "A's sale is missing on the server: A sends it again";
    settle(kSales);
    for (Device* d : {&a, &b}) {
        const std::vector<Json> rows = d->rows(kSales);
        EXPECT_EQ(rows.size(), 3u);
        EXPECT_EQ(countOf(rows, "id", "a1"), 1);
        EXPECT_EQ(countOf(rows, "id", "b1"), 1);
    }
}

TEST_F(TwoReplicas, ARemovalStaysARemovalAndAnEditMadeMeanwhileWins) {
    start(kExpenses, {Json{{"docNo", "EXP-1"}, {"amount", 5.0}}, Json{{"docNo", "EXP-2"}, {"amount", 6.0}},
                      Json{{"docNo", "EXP-3"}, {"amount", 7.0}}});
    // A removes EXP-1 and EXP-2; B, which never saw those removals, edits EXP-2 and EXP-3 and its
    // push lands last, its text still holding both.
    a.edit(kExpenses, [](StoredList& list) {
        list.erase(1);
        list.erase(0);
    });
    a.push(server, kExpenses);
    b.edit(kExpenses, [](StoredList& list) {
        list.edit(1)["amount"] = 16.0;
        list.edit(2)["amount"] = 17.0;
    });
    b.push(server, kExpenses);
    settle(kExpenses);
    for (Device* d : {&a, &b}) {
        const std::vector<Json> rows = d->rows(kExpenses);
        EXPECT_EQ(countOf(rows, "docNo", "EXP-1"), 0) << "removed, and nobody changed it since";
        ASSERT_EQ(countOf(rows, "docNo", "EXP-2"), 1) << "changed where its removal was never seen";
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0]["amount"], 16.0);
        EXPECT_EQ(rows[1]["amount"], 17.0);
    }
}

TEST_F(TwoReplicas, EntriesMadeOnBothSidesAreAllKeptAndTheBalanceIsTheirSum) {
    start(kCustomers, {Json{{"id", "c1"}, {"balance", 0.0}, {"transactions", Json::array()}}});
    const auto entry = [](double amount, const char* note) {
        return [amount, note](StoredList& list) {
            Json& customer = list.edit(0);
            customer["transactions"].push_back(Json{{"amount", amount}, {"note", note}});
            customer["balance"] = customer["balance"].get<double>() + amount;
        };
    };
    a.edit(kCustomers, entry(10.0, "a"));
    b.edit(kCustomers, entry(-4.0, "b"));
    b.edit(kCustomers, entry(1.5, "b2"));
    a.push(server, kCustomers);
    b.push(server, kCustomers);
    a.edit(kCustomers, entry(2.0, "a2"));  // while the server held B's text
    settle(kCustomers);
    for (Device* d : {&a, &b}) {
        const Json customer = d->rows(kCustomers)[0];
        EXPECT_EQ(customer["transactions"].size(), 4u) << json::dump(customer);
        EXPECT_DOUBLE_EQ(customer["balance"].get<double>(), 9.5);
    }
}

// A sale on credit edited on one till (its debt entry raised) while the other takes a payment
// against it (the entry lowered), before either pushes: the entry keeps both moves, and the
// balance its entries.
TEST_F(TwoReplicas, ASalesDebtEntryMovedOnBothSidesKeepsBothMoves) {
    start(kCustomers, {Json{{"id", "c1"},
                            {"balance", 17.0},
                            {"transactions", Json::array({Json{{"amount", 2.0}, {"note", "by hand"}},
                                                          Json{{"amount", 15.0}, {"invoiceId", "s1"}}})}}});
    const auto move = [](double by) {
        return [by](StoredList& list) {
            Json& customer = list.edit(0);
            Json& debt = customer["transactions"][1];
            debt["amount"] = debt["amount"].get<double>() + by;
            customer["balance"] = customer["balance"].get<double>() + by;
        };
    };
    a.edit(kCustomers, move(5.0));   // the sale edited: 20 owed
    b.edit(kCustomers, move(-3.0));  // a payment of 3
    b.push(server, kCustomers);
    a.pull(server, kCustomers);
    a.push(server, kCustomers);
    settle(kCustomers);
    for (Device* d : {&a, &b}) {
        const Json customer = d->rows(kCustomers)[0];
        EXPECT_DOUBLE_EQ(customer["transactions"][1]["amount"].get<double>(), 17.0) << json::dump(customer);
        EXPECT_DOUBLE_EQ(customer["balance"].get<double>(), 19.0);
    }
}

TEST_F(TwoReplicas, ACappedLogKeepsTheNewestMovesOfBothSides) {
    const std::size_t kept = store::fieldRulesFor(kMoves.toStdString()).keepNewest;
    ASSERT_GT(kept, 0u);
    std::vector<Json> moves;
    for (std::size_t i = 0; i + 1 < kept; ++i) moves.push_back(Json{{"ts", std::to_string(i)}, {"delta", 1}});
    start(kMoves, moves);
    // Each till appends two moves and cuts its log to the newest it keeps.
    const auto append = [kept](const char* who) {
        return [kept, who](StoredList& list) {
            for (int k = 0; k < 2; ++k) list.append(Json{{"ts", std::string(who) + std::to_string(k)}, {"delta", -1}});
            while (list.size() > kept) list.erase(0);
        };
    };
    a.edit(kMoves, append("a"));
    b.edit(kMoves, append("b"));
    EXPECT_FALSE(a.pending(QString::fromStdString(store::tombstoneKey(kMoves.toStdString())))) << "a trim removes nothing";
    a.push(server, kMoves);
    b.push(server, kMoves);
    settle(kMoves);
    for (Device* d : {&a, &b}) {
        const std::vector<Json> rows = d->rows(kMoves);
        ASSERT_EQ(rows.size(), kept);
        for (const char* ts : {"a0", "a1", "b0", "b1"}) EXPECT_EQ(countOf(rows, "ts", ts), 1) << ts;
        EXPECT_EQ(countOf(rows, "ts", "0"), 0) << "the oldest moves make room";
    }
}

}  // namespace two_replicas
