// The lot store's index by item name against a plain scan of every lot: random changes of every
// kind (add, consume, give back, rename, remove, reconcile, expiry edits, saves that merge a peer's
// lots, forced loads, clears), and after each one every answer that reads the index is compared.

#include "../support/await.h"
#include "lot_fixture.h"
#include "stock/core/stock_expiry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace kavlo_test;
using kavlo::stock::ExpiryStockException;
using kavlo::stock::LotSource;
using kavlo::stock::StockBatchRecord;
using kavlo::stock::StockBatchStore;
using kavlo::stock::StockExpiry;

namespace {

// "Rice" and " Rice " trim to the same key, so one product is reached under two spellings, while
// the last name trims to nothing and must have no lots.
const std::vector<QString> kNames{QStringLiteral("Rice"), QStringLiteral(" Rice "), QStringLiteral("Flour"),
                                  QStringLiteral("Salt"), QStringLiteral("Tea"), QStringLiteral("  ")};

// The product's lots in lot order, found by walking every lot.
std::vector<const Json*> scanFor(const StockBatchStore& store, const QString& name, bool openOnly, bool trackExpiry) {
    // The pointers lead into the store's own list, so the result holds only until the next change
    // to the lots.
    std::vector<const Json*> out;
    const QString key = name.trimmed();
    if (key.isEmpty()) return out;
    for (const Json& lot : store.batches())
        if (StockBatchRecord(lot).item() == key && (!openOnly || StockBatchStore::remainingOf(lot) >= 1)) out.push_back(&lot);
    // A date that is missing or doesn't parse counts as 0, the epoch, so such a lot sorts before
    // the lots dated after 1970.
    const auto dateOf = [](const Json* lot) {
        const auto t = timetext::parseIso(json::text(*lot, "date"));
        return t ? t->microsSinceEpoch : 0;
    };
    // Ties must keep list order, because the caller compares this result with forItem element by
    // element.
    std::stable_sort(out.begin(), out.end(), [&](const Json* a, const Json* b) {
        // With expiry tracked, dated lots come first, soonest expiry ahead. Two lots with the same
        // expiry stay in list order whatever their dates; the date decides only between two lots
        // without a readable expiry.
        if (trackExpiry) {
            const auto ea = StockExpiry::parseDate(a->value("expiry", Json()));
            const auto eb = StockExpiry::parseDate(b->value("expiry", Json()));
            if (ea && eb) return *ea < *eb;
            if (ea || eb) return bool(ea);
        }
        return dateOf(a) < dateOf(b);
    });
    return out;
}

class LotIndexTest : public StockTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void compareWithScan(const std::string& step) {
        for (const QString& name : kNames) {
            SCOPED_TRACE(step + " / '" + name.toStdString() + "'");
            qint64 remaining = 0;
            double value = 0;
            // For example, a lot of 3 with 5 consumed adds an excess of 2. Against open lots with
            // 1 and 4 left, the loop below takes 1 from the first and 1 from the second, leaving
            // 3, and lowers the value by each lot's own cost.
            qint64 excess = 0;  // units lots gave beyond their own: against the open lots in lot order
            for (const Json* lot : scanFor(lots, name, false, false)) {
                remaining += StockBatchStore::remainingOf(*lot);
                value += double(StockBatchStore::remainingOf(*lot)) * StockBatchStore::costOf(*lot);
                excess += std::max<qint64>(0, StockBatchStore::consumedOf(*lot) - StockBatchStore::qtyOf(*lot));
            }
            for (const Json* lot : scanFor(lots, name, true, false)) {
                const qint64 units = std::min(excess, StockBatchStore::remainingOf(*lot));
                remaining -= units;
                value -= double(units) * StockBatchStore::costOf(*lot);
                excess -= units;
            }
            ASSERT_EQ(lots.remainingFor(name), remaining);
            ASSERT_DOUBLE_EQ(lots.valueFor(name), value);
            ASSERT_EQ(lots.hasLots(name), !scanFor(lots, name, false, false).empty());
            // These vectors hold pointers, so equality means the very same rows in the same order;
            // an index still pointing at rows that have moved fails even if the contents match.
            for (const bool openOnly : {false, true})
                for (const bool track : {false, true}) ASSERT_EQ(lots.forItem(name, openOnly, track), scanFor(lots, name, openOnly, track));
        }
    }
};

TEST_P(LotIndexTest, EveryAnswerMatchesAPlainScanAfterRandomChanges) {
    std::mt19937 rng(GetParam());
    // Gives 0 to n - 1. n must not be 0, since n - 1 would wrap around, so callers check a list
    // that can be empty first.
    const auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const std::vector<std::string> dates{"2024-01-01T08:00:00.000", "2024-02-01", "", "soon", "2023-12-31T23:00:00.000Z"};
    const std::vector<std::string> expiries{"", day(-1), day(0), day(5), day(40), "junk"};
    std::vector<std::pair<QString, Json>> sales;  // allocations kept to give back
    int peerLots = 0;
    std::size_t mostLots = 0;
    lots.load();
    for (int step = 0; step < 300; ++step) {
        const QString name = kNames[pick(kNames.size())];
        const auto op = pick(12);
        switch (op) {
        case 0:
        case 1:
            lots.addBatch(name, qint64(pick(6)), double(pick(5)), LotSource(pick(3)),
                          {QString(), QString::fromStdString(expiries[pick(expiries.size())]),
                           QString::fromStdString(dates[pick(dates.size())]), QString()});
            break;
        case 2:
        case 3:
            // A refused sale leaves no allocation to give back, but the comparison after the
            // switch still runs on the lots as the refusal left them.
            try {
                sales.emplace_back(name, lots.consume(name, qint64(pick(8)), 1.5, pick(2) == 1));
            } catch (const ExpiryStockException&) {
            }
            break;
        case 4:
            if (!sales.empty()) {
                const std::size_t i = pick(sales.size());
                // The units are drawn apart from what the sale took, so a return can be smaller or
                // larger than its allocation. Erasing the entry afterwards means no allocation is
                // given back twice.
                lots.restoreAlloc(sales[i].first, &sales[i].second, qint64(pick(8)));
                sales.erase(sales.begin() + std::ptrdiff_t(i));
            }
            break;
        case 5: lots.restore(name, qint64(pick(5))); break;
        case 6: lots.renameItem(name, kNames[pick(kNames.size())]); break;
        case 7:
            if (pick(4) == 0) lots.removeItem(name);
            break;
        // Targets run from -2 to 9. The cast comes before the subtraction because pick returns an
        // unsigned number, which would wrap below zero.
        case 8: lots.reconcileItem(name, qint64(pick(12)) - 2, 2.0); break;
        case 9:
            if (!lots.batches().empty())
                lots.updateExpiry(json::text(lots.batches()[pick(lots.batches().size())], "id"),
                                  QString::fromStdString(expiries[pick(expiries.size())]));
            break;
        case 10: {
            // Another device stores a lot, then this one saves: the merge refills the list.
            std::vector<Json> stored = rowsOf(storedLots().empty() ? "[]" : storedLots());
            stored.push_back(lotJson({"peer" + std::to_string(peerLots++), name.trimmed().toStdString(), 3, 0, 1.0,
                                      dates[pick(dates.size())], expiries[pick(expiries.size())]},
                                     stored.size()));
            db().setStringFromServer(kLotsKey.name(), textOf(stored), QStringLiteral("2024-03-05T14:00:00.000"));
            // A save without changes writes nothing, so this lot makes the store dirty and the
            // save has to meet the peer's lot.
            lots.addBatch(QStringLiteral("Tea"), 1, 1.0, LotSource::adjust);
            lots.save();
            break;
        }
        case 11:
            // The save comes first because a forced load replaces the lots in memory with the
            // stored ones.
            if (pick(3) == 0) {
                lots.save();
                lots.load(true);
            } else if (pick(6) == 0) {
                // Unsaved changes are dropped here, so the list goes back to what was last stored.
                lots.clear();
                // Odd seeds read the lots as the program does: kept as texts, indexed from them.
                if (GetParam() % 2 == 1) {
                    ASSERT_TRUE(awaitDone(lots.loadAsync()));
                } else {
                    lots.load();
                }
                // Kept allocations may name lots that were never saved and went with the clear.
                sales.clear();
            }
            break;
        }
        mostLots = std::max(mostLots, lots.batches().size());
        compareWithScan("step " + std::to_string(step) + " op " + std::to_string(op));
        // A failed ASSERT in compareWithScan leaves only that helper, so the test has to stop
        // itself at the first step that differs.
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(peerLots, 0);
    EXPECT_GT(mostLots, 10u);  // the run grew a real list, not a handful of lots
}

// Seeds 1 and 7 are odd and reload through loadAsync after a clear; 2024 is even and uses the
// plain load, so both ways are covered.
INSTANTIATE_TEST_SUITE_P(Seeds, LotIndexTest, ::testing::Values(1u, 7u, 2024u));

}  // namespace
