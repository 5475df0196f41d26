// The lot store's loads and saves: the dirty flag across failed writes and changes made while a
// write runs, merges with what another device stored, and the wipe of all databases.

#include "../support/await.h"
#include "held_workers.h"
#include "lot_fixture.h"
#include "refused_writes.h"
#include "storage/local_store.h"
#include "stock/core/stock_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace kavlo_test;
using kavlo::stock::LotSource;

namespace {

std::vector<std::string> idsOf(const std::vector<Json>& rows) {
    std::vector<std::string> ids;
    for (const Json& row : rows) ids.push_back(row.value("id", ""));
    return ids;
}

std::vector<std::string> storedIds(const std::string& text) { return idsOf(rowsOf(text)); }

TEST_F(StockTest, AFailedSaveKeepsTheChangeForTheNextSave) {
    storeLotsText("[]");
    kavlo_test::refuseWrites(db());  // the write will fail, as on a full disk
    const Json* lot = lots.addBatch(QStringLiteral("Rice"), 4, 2.0, LotSource::purchase);
    ASSERT_NE(lot, nullptr);
    const std::string id = (*lot)["id"];
    EXPECT_ANY_THROW(lots.save());
    EXPECT_TRUE(lots.dirty());
    EXPECT_EQ(storedLots(), "[]");
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 4);  // the lots in memory are as they were

    kavlo_test::acceptWrites(db());  // the storage is fine again
    lots.save();
    EXPECT_FALSE(lots.dirty());
    EXPECT_EQ(storedIds(storedLots()), std::vector<std::string>{id});
}

TEST_F(StockTest, AChangeMadeWhileASaveRunsKeepsTheStoreDirty) {
    lots.load();
    lots.addBatch(QStringLiteral("Rice"), 4, 2.0, LotSource::purchase);
    bool added = false;
    const int listener = context.store.addWriteListener([&](const LocalWrite& write) {
        if (write.key != kLotsKey.name() || added) return;
        added = true;
        lots.addBatch(QStringLiteral("Flour"), 1, 1.0, LotSource::adjust);  // lands while the save is under way
    });
    lots.save();
    context.store.removeListener(listener);
    ASSERT_TRUE(added);
    EXPECT_TRUE(lots.dirty());
    EXPECT_EQ(rowsOf(storedLots()).size(), 1u);
    lots.save();
    EXPECT_FALSE(lots.dirty());
    EXPECT_EQ(storedIds(storedLots()), idsOf(lots.batches()));
    EXPECT_EQ(lots.batches().size(), 2u);
}

TEST_F(StockTest, ASaveWithoutChangesWritesNothing) {
    storeLots({{"a", "Rice", 3, 0, 1.0, "2024-01-01"}});
    db().setString(kLotsKey.name(), "[]");
    lots.save();
    EXPECT_EQ(storedLots(), "[]");
}

TEST_F(StockTest, TheFirstSaveOfARunKeepsTheLotsAnotherDeviceStoredSinceTheLoad) {
    storeLots({{"a", "Rice", 3, 0, 1.0, "2024-01-01"}});
    // A pull stores the other device's new lot after the load.
    db().setStringFromServer(kLotsKey.name(),
                             textOf({lotJson({"a", "Rice", 3, 0, 1.0, "2024-01-01"}, 0),
                                     lotJson({"peer", "Rice", 5, 0, 2.0, "2024-02-01"}, 1)}),
                             QStringLiteral("2024-03-05T14:00:00.000"));
    lots.consume(QStringLiteral("Rice"), 2, 1.0);
    const Json* mine = lots.addBatch(QStringLiteral("Flour"), 1, 1.0, LotSource::adjust);
    ASSERT_NE(mine, nullptr);
    const std::string mineId = (*mine)["id"];
    lots.save();
    const auto sorted = [](std::vector<std::string> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const std::vector<std::string> all = sorted({"a", "peer", mineId});
    EXPECT_EQ(sorted(storedIds(storedLots())), all);
    // The merged lots are the store's own now, and the index knows them.
    EXPECT_EQ(sorted(idsOf(lots.batches())), all);
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 1 + 5);
    EXPECT_EQ(consumedOf("a"), 2);
}

TEST_F(StockTest, LotsMadeBeforeTheStoredOnesWereReadAreSavedAfterThem) {
    db().setString(kLotsKey.name(), textOf({lotJson({"a", "Rice", 3, 0, 1.0, "2024-01-01"}, 0)}));
    const Json* made = lots.addBatch(QStringLiteral("Flour"), 2, 1.0, LotSource::purchase);
    ASSERT_NE(made, nullptr);
    const std::string id = (*made)["id"];
    lots.save();
    EXPECT_EQ(storedIds(storedLots()), (std::vector<std::string>{"a", id}));
    EXPECT_TRUE(lots.loaded());
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 3);
}

TEST_F(StockTest, LoadReadsOnceUnlessForcedAndLeavesTheDirtyFlag) {
    storeLots({{"a", "Rice", 3, 0, 1.0, "2024-01-01"}});
    db().setString(kLotsKey.name(), textOf({lotJson({"b", "Rice", 9, 0, 1.0, "2024-01-01"}, 0)}));
    lots.load();
    EXPECT_EQ(idsOf(lots.batches()), std::vector<std::string>{"a"});
    lots.addBatch(QStringLiteral("Flour"), 1, 1.0, LotSource::adjust);
    lots.load(true);
    EXPECT_EQ(idsOf(lots.batches()), std::vector<std::string>{"b"});
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Flour")), 0);
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 9);
    EXPECT_TRUE(lots.dirty());
}

TEST_F(StockTest, LoadAsyncReadsAndIndexesTheLotsOnWorkersAndTheNextLoadFindsThemRead) {
    db().setString(kLotsKey.name(), textOf({lotJson({"a", "Rice", 5, 2, 2.0, "2024-02-01"}, 0),
                                            lotJson({"b", "Rice", 4, 0, 1.0, "2024-01-01"}, 1),
                                            lotJson({"c", "Flour", 7, 7, 3.0, "2024-01-01"}, 2)}));
    ASSERT_TRUE(awaitDone(lots.loadAsync(true)));
    ASSERT_TRUE(lots.loaded());
    EXPECT_FALSE(lots.dirty());
    EXPECT_EQ(idsOf(lots.batches()), (std::vector<std::string>{"a", "b", "c"}));
    // The index: the lots by product in lot order, their sums, and a lot found by its id.
    std::vector<std::string> rice;
    for (const Json* lot : lots.forItem(QStringLiteral(" Rice "), true)) rice.push_back(lot->value("id", ""));
    EXPECT_EQ(rice, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 7);
    EXPECT_DOUBLE_EQ(lots.valueFor(QStringLiteral("Rice")), 10.0);
    EXPECT_TRUE(lots.hasLots(QStringLiteral("Flour")));
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Flour")), 0);
    const Json taken = lots.consume(QStringLiteral("Rice"), 5, 9.0);
    lots.restoreAlloc(QStringLiteral("Rice"), &taken, 5);
    EXPECT_EQ(consumedOf("a"), 2);
    EXPECT_EQ(consumedOf("b"), 0);

    // Nothing stored since: a sale's forced load keeps the rows read ahead instead of reading again.
    lots.clear();
    ASSERT_TRUE(awaitDone(lots.loadAsync(true)));
    const Json* readAhead = lots.batches().data();
    lots.load(true);
    EXPECT_EQ(lots.batches().data(), readAhead);
    // Stored since: the forced load reads it.
    db().setString(kLotsKey.name(), textOf({lotJson({"d", "Rice", 1, 0, 1.0, "2024-01-01"}, 0)}));
    lots.load(true);
    EXPECT_EQ(idsOf(lots.batches()), std::vector<std::string>{"d"});
}

TEST_F(StockTest, LoadAsyncKeepsTheLotsAsTextsAndParsesOnlyTheLotsASaleOrARemovalReaches) {
    std::vector<Json> stored;
    for (int i = 0; i < 30; ++i) {
        const char* item = i % 3 == 0 ? "Rice" : (i % 3 == 1 ? "Flour" : "Tea");
        stored.push_back(lotJson({"l" + std::to_string(i), item, 4, i % 2, 1.0 + i, "2024-01-" + std::to_string(10 + i / 3)},
                                 stored.size()));
    }
    db().setString(kLotsKey.name(), textOf(stored));
    ASSERT_TRUE(awaitDone(lots.loadAsync(true)));
    EXPECT_EQ(lots.unreadCount(), 30u);
    // The index, made from the texts, answers without parsing a lot.
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 10 * 4 - 5);  // lots 0, 3 ... 27: five odd ones took one
    EXPECT_DOUBLE_EQ(lots.avgCostFor(QStringLiteral("Tea")) * double(lots.remainingFor(QStringLiteral("Tea"))),
                     lots.valueFor(QStringLiteral("Tea")));
    EXPECT_TRUE(lots.hasLots(QStringLiteral(" Flour ")));
    EXPECT_EQ(lots.unreadCount(), 30u);

    // A sale of rice reaches the rice lots alone; its write changes only what it took.
    const std::vector<const Json*> rice = lots.forItem(QStringLiteral("Rice"));
    EXPECT_EQ(rice.size(), 10u);
    EXPECT_EQ(lots.unreadCount(), 20u);
    const Json taken = lots.consume(QStringLiteral("Rice"), 5, 9.0);
    ASSERT_EQ(taken.size(), 2u);  // lot 0 (4 open), then lot 3 (3 open)
    lots.save();
    EXPECT_EQ(lots.unreadCount(), 20u);
    std::vector<Json> expected = stored;
    expected[0]["consumed"] = 4;
    expected[3]["consumed"] = 2;
    EXPECT_EQ(rowsOf(storedLots()), expected);

    // A product's removal goes by the index: the other lots stay texts.
    lots.removeItem(QStringLiteral("Flour"));
    EXPECT_EQ(lots.unreadCount(), 10u);  // the tea lots
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Flour")), 0);
    lots.save();
    std::vector<Json> kept;
    for (const Json& lot : expected)
        if (lot["item"] != "Flour") kept.push_back(lot);
    EXPECT_EQ(rowsOf(storedLots()), kept);

    // Parsed on workers for a screen that walks them all: the lots reached before stay where they were.
    const Json* first = lots.forItem(QStringLiteral("Rice")).front();
    ASSERT_TRUE(awaitDone(lots.parseOnWorkers()));
    EXPECT_EQ(lots.unreadCount(), 0u);
    EXPECT_EQ(lots.forItem(QStringLiteral("Rice")).front(), first);
    EXPECT_EQ(lots.batches(), kept);
}

TEST_F(StockTest, LoadAsyncNeverReadsOverLotsChangedHere) {
    db().setString(kLotsKey.name(), textOf({lotJson({"a", "Rice", 5, 0, 1.0, "2024-01-01"}, 0)}));
    struct Case {
        const char* name;
        bool changeFirst;  // changed before the read starts, else while it runs
    };
    for (const Case& c : {Case{"dirty before the read", true}, Case{"changed while it ran", false}}) {
        SCOPED_TRACE(c.name);
        lots.clear();
        if (c.changeFirst) lots.addBatch(QStringLiteral("Flour"), 2, 1.0, LotSource::adjust);
        kavlo_test::HeldWorkers held;  // a read started is surely in flight while the lots change
        QCoro::Task<> reading = lots.loadAsync(true);
        if (!c.changeFirst) {
            ASSERT_FALSE(reading.isReady()) << "the read finished before anything could change";
            lots.addBatch(QStringLiteral("Flour"), 2, 1.0, LotSource::adjust);
        }
        held.let();
        ASSERT_TRUE(awaitDone(std::move(reading)));
        EXPECT_FALSE(lots.loaded());
        EXPECT_TRUE(lots.dirty());
        EXPECT_EQ(lots.batches().size(), 1u);
        EXPECT_EQ(lots.remainingFor(QStringLiteral("Flour")), 2);
        // The save still keeps the stored lot and adds the one made here.
        lots.save();
        EXPECT_EQ(storedIds(storedLots()).size(), 2u);
        db().setString(kLotsKey.name(), textOf({lotJson({"a", "Rice", 5, 0, 1.0, "2024-01-01"}, 0)}));
    }
}

TEST_F(StockTest, LoadAsyncOutlivedByItsReadLeavesNothingBehind) {
    db().setString(kLotsKey.name(), textOf({lotJson({"a", "Rice", 5, 0, 1.0, "2024-01-01"}, 0)}));
    std::optional<kavlo::stock::StockBatchStore> store(std::in_place, *context.books);
    kavlo_test::HeldWorkers held;  // the read is surely in flight when the store goes
    QCoro::Task<> reading = store->loadAsync(true);
    ASSERT_FALSE(reading.isReady()) << "the read finished before the store could go";
    store.reset();
    held.let();
    EXPECT_TRUE(awaitDone(std::move(reading)));
    lots.load();
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 5);
}

TEST_F(StockTest, ClearForgetsTheLotsButNotTheRunCounter) {
    lots.load();
    lots.addBatch(QStringLiteral("Rice"), 1, 1.0, LotSource::adjust);
    lots.clear();
    EXPECT_FALSE(lots.loaded());
    EXPECT_FALSE(lots.dirty());
    EXPECT_TRUE(lots.batches().empty());
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 0);
    const Json* next = lots.addBatch(QStringLiteral("Rice"), 1, 1.0, LotSource::adjust);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE((*next)["id"].get<std::string>().ends_with("_1"));
}

TEST_F(StockTest, TheContextsStockStateIsOnePerRunAndForgetsItsLotsAtTheWipe) {
    kavlo::stock::StockServices& stock = kavlo_test::stockOf(context);
    EXPECT_EQ(&kavlo_test::stockOf(context), &stock);
    EXPECT_EQ(context.stock.get(), &stock);
    db().setString(kLotsKey.name(), textOf({lotJson({"a", "Rice", 3, 0, 1.0, "2024-01-01"}, 0)}));
    stock.lots.load();
    stock.lots.addBatch(QStringLiteral("Flour"), 1, 1.0, LotSource::adjust);
    ASSERT_TRUE(stock.lots.dirty());
    context.store.wipeAllDatabases();
    EXPECT_FALSE(stock.lots.loaded());
    EXPECT_FALSE(stock.lots.dirty());
    EXPECT_TRUE(stock.lots.batches().empty());
    EXPECT_EQ(stock.lots.remainingFor(QStringLiteral("Rice")), 0);
}

}  // namespace
