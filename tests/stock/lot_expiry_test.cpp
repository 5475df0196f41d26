// The expiry date recorded for a lot that has none: what the change answers and stores, and the
// undated units of a product that tracks expiry, refused by a sale until their lot is dated, then sold.

#include "../cashdesk/cashdesk_fixture.h"
#include "refused_writes.h"
#include "stock/core/lot_expiry.h"

#include <gtest/gtest.h>

using namespace kavlo_test;
using kavlo::stock::LotExpiryOutcome;
using kavlo::stock::recordLotExpiry;

namespace {

class LotExpiryTest : public CashDeskTest {
protected:
    void SetUp() override {
        products(R"([{"name":"Milk","quantity":3,"sold":0,"trackExpiry":true,"buyPrice":1}])");
        put(bk::stockBatches,
            R"([{"id":"old","lot":"LOT-001","item":"Milk","qty":3,"consumed":0,"cost":1,"date":"2023-11-02T08:00:00.000","source":"opening"},)"
            R"({"id":"dated","lot":"LOT-002","item":"Milk","qty":0,"consumed":0,"cost":1,"date":"2024-01-01T08:00:00.000","source":"adjust","expiry":"2024-09-30"}])");
        stock.lots.load(true);
    }
    Json storedLot(const std::string& id) {
        for (const Json& lot : stored(bk::stockBatches))
            if (lot.value("id", Json()) == id) return lot;
        ADD_FAILURE() << "no stored lot " << id;
        return {};
    }
    LotExpiryOutcome recordOn(const QString& id, const QDate& day) {
        return recordLotExpiry(*context.books, stock.lots, stock.ledger, id, day);
    }
};

TEST_F(LotExpiryTest, AnUndatedLotTakesTheDateAndNothingElseChanges) {
    struct Case {
        const char* what;
        QString id;
        QDate day;
        LotExpiryOutcome outcome;
        Json oldExpiry;    // what the undated lot stores after
        Json datedExpiry;  // what the dated lot stores after
    };
    const Case cases[] = {
        {"a date for the undated lot", "old", QDate(2024, 6, 1), LotExpiryOutcome::recorded, "2024-06-01", "2024-09-30"},
        {"a lot dated already keeps its date", "dated", QDate(2024, 6, 1), LotExpiryOutcome::dated, nullptr, "2024-09-30"},
        {"a lot that is gone", "nobody", QDate(2024, 6, 1), LotExpiryOutcome::gone, nullptr, "2024-09-30"},
        {"no date", "old", QDate(), LotExpiryOutcome::invalid, nullptr, "2024-09-30"},
    };
    for (const Case& c : cases) {
        SetUp();
        const std::string before = db().getString(bk::stockBatches.name()).value_or("");
        EXPECT_EQ(recordOn(c.id, c.day), c.outcome) << c.what;
        EXPECT_EQ(storedLot("old").value("expiry", Json()), c.oldExpiry) << c.what;
        EXPECT_EQ(storedLot("dated").value("expiry", Json()), c.datedExpiry) << c.what;
        if (c.outcome != LotExpiryOutcome::recorded)
            EXPECT_EQ(db().getString(bk::stockBatches.name()).value_or(""), before) << c.what << ": nothing written";
        EXPECT_FALSE(stock.lots.dirty()) << c.what;
    }
    // The stored lot keeps its other fields and its place.
    const std::vector<Json> lots = stored(bk::stockBatches);
    ASSERT_EQ(lots.size(), 2u);
    EXPECT_EQ(lots[0]["id"], "old");
    EXPECT_EQ(lots[0]["source"], "opening");
    EXPECT_EQ(lots[0]["qty"], 3);
}

TEST_F(LotExpiryTest, AFailedWriteLeavesTheLotUndatedAndTheSameCallThenStoresIt) {
    const std::string before = db().getString(bk::stockBatches.name()).value_or("");
    refuseWrites(db());
    EXPECT_EQ(recordOn("old", QDate(2024, 6, 1)), LotExpiryOutcome::failed);
    EXPECT_EQ(db().getString(bk::stockBatches.name()).value_or(""), before);
    // The lots in memory are as stored: the sale path does not meet a date the disk does not hold.
    const Json* lot = stock.lots.lotWithId(QStringLiteral("old"));
    ASSERT_NE(lot, nullptr);
    EXPECT_FALSE(lot->contains("expiry"));
    EXPECT_FALSE(stock.lots.dirty());
    acceptWrites(db());
    EXPECT_EQ(recordOn("old", QDate(2024, 6, 1)), LotExpiryOutcome::recorded);
    EXPECT_EQ(storedLot("old")["expiry"], "2024-06-01");
}

// Units of a product that tracks expiry are sold from its dated lots only: the old lot's three
// units are refused until their date is recorded, then a sale takes them from that lot.
TEST_F(LotExpiryTest, TheUnitsOfAnUndatedLotSellOnceItsDateIsRecorded) {
    const auto refused = record(sale({line("Milk", 2, 4)}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, cd::SaleRefusal::Kind::insufficientStock);
    EXPECT_EQ(refused.error().items, QStringList{"Milk (expiry: 0/2)"});
    EXPECT_TRUE(stored(bk::sales).empty());

    ASSERT_EQ(recordOn("old", QDate(2024, 6, 1)), LotExpiryOutcome::recorded);

    ASSERT_TRUE(record(sale({line("Milk", 2, 4)})));
    const std::vector<Json> sales = stored(bk::sales);
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(storedLot("old")["consumed"], 2);
    EXPECT_EQ(storedLot("old")["expiry"], "2024-06-01");
    EXPECT_EQ(stored(bk::inventory)[0]["sold"], 2);
}

}  // namespace
