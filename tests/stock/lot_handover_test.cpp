// The lots changed away from the window: a working copy of the lot store, changed where a worker
// would change it, written by a prepared change, and taken back by the window's store with its index
// when nothing else happened to the lots; otherwise the window's store keeps its own lots and
// nothing is lost.

#include "lot_fixture.h"

#include "await.h"
#include "books/books.h"
#include "books/prepared_change.h"
#include "stock/core/stock_batches.h"

#include <gtest/gtest.h>

#include <QSet>

#include <memory>

using namespace kavlo_test;
using kavlo::stock::LotSource;
using kavlo::stock::StockBatchStore;

namespace {

class LotHandoverTest : public StockTest {
protected:
    LotHandoverTest() {
        storeLots({{"a", "Rice", 10, 0, 1.0, "2024-01-01T00:00:00.000"}, {"b", "Tea", 5, 0, 2.0, "2024-01-02T00:00:00.000"}});
    }

    // A copy over the lots as stored, with Rice brought down to 4 and Salt up to 3 (a new lot).
    std::unique_ptr<StockBatchStore> changedCopy() {
        RecordList read = *kavlo_test::await(context.books->readAsync(kLotsKey));
        std::unique_ptr<StockBatchStore> copy = lots.workingCopy(std::move(read), clock.now(), 2);
        copy->index();
        EXPECT_TRUE(copy->reconcileItem(QStringLiteral("Rice"), 4, 1.0));
        EXPECT_TRUE(copy->reconcileItem(QStringLiteral("Salt"), 3, 0.5));
        return copy;
    }

    // Writes the copy's lots; whether the window's store took them.
    bool write(StockBatchStore& copy) {
        bool taken = false;
        kavlo::books::PreparedChange change(*context.books);
        change.add(kLotsKey, copy.handOver(), [&](RecordList& written) { return taken = lots.takeWritten(written, copy); });
        EXPECT_TRUE(kavlo_test::awaitDone(change.commit()));
        return taken;
    }

    QSet<std::string> storedIdsSet() {
        QSet<std::string> ids;
        for (const Json& lot : rowsOf(storedLots())) ids.insert(lot.value("id", ""));
        return ids;
    }
};

}  // namespace

TEST_F(LotHandoverTest, TheWrittenLotsComeBackWithTheirIndex) {
    std::unique_ptr<StockBatchStore> copy = changedCopy();
    const Json* handed = copy->batches().data();
    ASSERT_TRUE(write(*copy));

    // Stored as changed, and held as stored: the very rows written, nothing to save.
    EXPECT_EQ(consumedOf("a"), 6);
    EXPECT_EQ(rowsOf(storedLots()), lots.batches());
    EXPECT_EQ(lots.batches().data(), handed);
    EXPECT_FALSE(lots.dirty());
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 4);
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Tea")), 5);
    // The new lot has the copy's time and an opening lot's date.
    const std::vector<const Json*> salt = lots.forItem(QStringLiteral("Salt"));
    ASSERT_EQ(salt.size(), 1u);
    EXPECT_EQ((*salt[0])["source"], "opening");
    EXPECT_EQ((*salt[0])["qty"], 3);

    // The index goes on serving the window's changes, and the next ids are not the copy's (the
    // clock stands still: the same microsecond).
    const Json* more = lots.addBatch(QStringLiteral("Salt"), 2, 0.5, LotSource::purchase);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ((*more)["lot"], "LOT-002");
    EXPECT_NE((*more)["id"], (*salt[0])["id"]);
    lots.save();
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Salt")), 5);
    EXPECT_EQ(storedIdsSet().size(), 4);
}

// The window's store keeps its own lots when it holds a change not saved yet, or when another
// writer stored lots after the copy was read (the write merged them in): the lots written stay
// stored, and the window's store gets them at its next save or use.
TEST_F(LotHandoverTest, TheLotsAreNotTakenOverAChangeOrAnotherWritersLots) {
    const struct {
        const char* name;
        bool unsavedHere;
    } cases[] = {{"a change not saved here", true}, {"lots another writer stored", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeLots({{"a", "Rice", 10, 0, 1.0, "2024-01-01T00:00:00.000"}, {"b", "Tea", 5, 0, 2.0, "2024-01-02T00:00:00.000"}});
        std::unique_ptr<StockBatchStore> copy = changedCopy();
        std::string madeMeanwhile;
        if (c.unsavedHere) {
            madeMeanwhile = (*lots.addBatch(QStringLiteral("Oil"), 7, 3.0, LotSource::purchase))["id"];
        } else {
            StockBatchStore other(*context.books);
            other.load();
            madeMeanwhile = (*other.addBatch(QStringLiteral("Oil"), 7, 3.0, LotSource::purchase))["id"];
            other.save();
        }
        EXPECT_FALSE(write(*copy));
        EXPECT_EQ(consumedOf("a"), 0);  // the window's store still holds its own lots
        EXPECT_EQ(lots.dirty(), c.unsavedHere);
        if (c.unsavedHere) lots.save();
        else lots.load(true);
        // Stored and held: the copy's change and the lot made meanwhile.
        EXPECT_TRUE(storedIdsSet().contains(madeMeanwhile));
        EXPECT_EQ(storedIdsSet().size(), 4);
        EXPECT_EQ(rowsOf(storedLots()), lots.batches());
        EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 4);
        EXPECT_EQ(lots.remainingFor(QStringLiteral("Salt")), 3);
        EXPECT_EQ(lots.remainingFor(QStringLiteral("Oil")), 7);
        EXPECT_FALSE(lots.dirty());
    }
}
