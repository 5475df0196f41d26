// A change of the books that moves stock: the lists, the lots and the queued moves are written in
// one transaction, or nothing is and every one of them is as stored: refused by the account names,
// by a stock shortage met while it was made, or by the disk. Written, it takes the moves queued
// before it with its own and numbers the counts among them.

#include "await.h"
#include "lot_fixture.h"
#include "refused_writes.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "account/session_actor.h"
#include "stock/core/stock_change.h"
#include "stock/core/stock_ledger.h"
#include "store/store_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace kavlo_test;
using kavlo::books::StorageKey;
using kavlo::stock::StockChange;
using kavlo::stock::StockLedger;
using kavlo::stock::StockMoveType;
namespace keys = kavlo::books::keys;

namespace {

class StockChangeTest : public StockTest {
protected:
    StockChangeTest() {
        db().setString(keys::inventory.name(),
                       R"([{"name":"Rice","quantity":10,"sold":0,"buyPrice":2,"docNo":"P-000001"},)"
                       R"({"name":"Milk","quantity":5,"sold":0,"buyPrice":1,"trackExpiry":true,"docNo":"P-000002"}])");
        db().setString(keys::suppliers.name(), R"([{"id":"u1","name":"Atlas","docNo":"S-000001"}])");
        db().setString(keys::customers.name(), "[]");
        db().setString(keys::sales.name(), "[]");
        db().setString(keys::stockMoves.name(), "[]");
        db().setString(keys::docCounters.name(), R"({"P":2,"S":1})");
        storeLots({{"a", "Rice", 10, 0, 2.0, "2024-01-01T00:00:00.000"},
                   {"b", "Milk", 5, 0, 1.0, "2024-01-01T00:00:00.000", day(-1)}});  // Milk's lot has expired
        for (const StorageKey key : kWatched)
            if (!(key == keys::stockBatches) && !(key == keys::docCounters)) context.books->list(key).reload();
        // A count queued before the change, by another screen.
        ledger.record(Json{{"name", "Rice"}, {"quantity", 10}, {"sold", 0}}, 1, StockMoveType::adjust);
        queuedBefore = ledger.pending();
    }

    static constexpr StorageKey kWatched[] = {keys::inventory, keys::suppliers, keys::customers, keys::sales,
                                              keys::stockMoves, keys::stockBatches, keys::docCounters};
    std::string stored(StorageKey key) { return db().getString(key.name()).value_or(std::string()); }
    std::map<std::string, std::string> storedTexts() {
        std::map<std::string, std::string> texts;
        for (const StorageKey key : kWatched) texts[key.key] = stored(key);
        return texts;
    }

    // A sale of three Rice on credit to `customer`, made in the change; with `milk`, two Milk too.
    void sell(StockChange& change, const char* customer, bool milk) {
        RecordList& products = change.list(keys::inventory);
        change.list(keys::sales).rows.insert(0, Json{{"id", "s1"}, {"date", "2024-03-05T14:07:09.120"}, {"total", 6.0}});
        change.list(keys::customers).rows.push_back(Json{{"id", "c1"}, {"name", customer}});
        products[0]["sold"] = 3;
        lots.consume(QStringLiteral("Rice"), 3, 2.0);
        ledger.record(products[0], -3, StockMoveType::sale);
        if (milk) {
            products[1]["sold"] = 2;
            lots.consume(QStringLiteral("Milk"), 2, 1.0, true);  // throws: no sellable dated Milk
        }
    }

    StockLedger ledger{*context.books, *context.actor};
    std::vector<Json> queuedBefore;
};

}  // namespace

TEST_F(StockChangeTest, AChangeThatIsNotWrittenLeavesEveryListLotAndQueuedMoveAsItWas) {
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"refused by the account names: a customer named as a supplier",
         [this] {
             StockChange change(*context.books, lots, ledger);
             sell(change, " atlas", false);
             try {
                 change.commit();
                 ADD_FAILURE() << "written";
             } catch (const StateError& e) {
                 EXPECT_EQ(e.refusal(), StateRefusal::accountNameInUse);
             }
         }},
        {"refused by a stock shortage met while the change was made",
         [this] {
             try {
                 StockChange change(*context.books, lots, ledger);
                 sell(change, "Bis", true);
                 change.commit();
                 ADD_FAILURE() << "written";
             } catch (const kavlo::stock::ExpiryStockException& e) {
                 EXPECT_EQ(e.shortage().name, QStringLiteral("Milk"));
             }
         }},
        {"a write the disk refuses, awaited",
         [this] {
             StockChange change(*context.books, lots, ledger);
             sell(change, "Bis", false);
             refuseWrites(db());
             auto written = [](StockChange& c) -> QCoro::Task<bool> {
                 try {
                     co_await c.commitAsync();
                 } catch (const std::exception&) {
                     co_return false;
                 }
                 co_return true;
             };
             EXPECT_EQ(await(written(change)), std::optional<bool>(false));
             acceptWrites(db());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::map<std::string, std::string> before = storedTexts();
        c.run();
        EXPECT_EQ(storedTexts(), before);
        // The books' lists, the lots and the queue in memory are as stored too.
        for (const StorageKey key : {keys::inventory, keys::customers, keys::sales})
            EXPECT_EQ(context.books->list(key).list().rows.view(), rowsOf(stored(key))) << key.key;
        EXPECT_FALSE(lots.dirty());
        EXPECT_EQ(consumedOf("a"), 0);
        EXPECT_EQ(ledger.pending(), queuedBefore);  // the count waits for the next write; the sale's move is gone
    }
}

TEST_F(StockChangeTest, AWrittenChangeStoresTheMovesQueuedBeforeItAndNumbersTheCounts) {
    StockChange change(*context.books, lots, ledger);
    sell(change, "Bis", false);
    change.commit();

    EXPECT_TRUE(ledger.pending().empty());
    EXPECT_FALSE(lots.dirty());
    EXPECT_EQ(rowsOf(storedLots()).at(0)["consumed"], 3);
    const std::vector<Json> moves = rowsOf(stored(keys::stockMoves));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0]["type"], "adjust");
    EXPECT_EQ(moves[0]["docNo"], "IA-000001");
    EXPECT_EQ(moves[1]["type"], "sale");
    EXPECT_FALSE(moves[1].contains("docNo"));
    // The lists are numbered by the books, the customer checked and numbered with them.
    EXPECT_EQ(rowsOf(stored(keys::sales)).at(0)["docNo"], "SI-000001");
    EXPECT_EQ(rowsOf(stored(keys::customers)).at(0)["docNo"], "C-000001");
    EXPECT_EQ(stored(keys::docCounters), R"({"P":2,"S":1,"SI":1,"C":1,"IA":1})");
}
