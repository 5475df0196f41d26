// The stock lot store: lot order, consumption, new lots and their labels, giving units back,
// reconciliation with the products' numbers, edits that follow the product, and reading what a
// peer stored.

#include "lot_fixture.h"
#include "store/list_store.h"
#include "stock/core/stock_expiry.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

using namespace kavlo_test;
using kavlo::stock::ExpiryStockException;
using kavlo::stock::LotSource;
using kavlo::stock::StockBatchStore;
using kavlo::stock::StockExpiryShortage;

namespace {

// ---- Consumption ----------------------------------------------------------------------------------

struct Taken {
    std::string id;  // empty: units beyond the lots, taken from a lot made for them
    int qty;
    // Gives EXPECT_EQ a way to compare whole vectors of expected and actual takings, so a
    // difference in order, lot or quantity fails the case.
    bool operator==(const Taken&) const = default;
};

// GoogleTest finds this operator when it prints a failed comparison, so a mismatch reads "jan:3"
// or "beyond:4" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Taken& t) { return out << (t.id.empty() ? "beyond" : t.id) << ":" << t.qty; }

// One row of the consumption table. The values in a StoredLot row are id, item, qty, consumed,
// cost and date, then optionally expiry, source and label, so {"part", "Rice", 5, 4, 1.0, jan}
// holds 5 units of which 4 are gone.
struct ConsumeCase {
    const char* what;
    std::vector<StoredLot> lots;
    int ask;
    // Passed on to consume(). When true, lots go by earliest expiry, and expired lots and lots
    // without an expiry are passed over. When false, the arrival date alone decides and the expiry
    // is ignored.
    bool trackExpiry;
    // In the order in which the units are taken, which can differ from the stored order that
    // consumedAfter follows.
    std::vector<Taken> taken;
    std::vector<int> consumedAfter;  // per lot, in stored order
};

// Called once to size the parameter range and again inside each test, so it has to return the same
// number of rows in the same order every time. The day() expiries are built anew on each call.
std::vector<ConsumeCase> consumeCases() {
    const std::string jan = "2024-01-10T09:00:00.000", feb = "2024-02-10T09:00:00.000",
                      mar = "2024-03-01T09:00:00.000";
    // Two rows traced. Asking 10 of mar (4 units) and jan (3 units): jan is older and gives 3, mar
    // gives 4, and the last 3 are beyond the lots; consumedAfter is {4, 3} because mar is stored
    // first. In the zone row, 10:00 at +05:00 is 05:00 UTC, an hour before 06:00Z, so "east" goes
    // first although its text sorts after the other. The last row shows that names match after
    // trimming but with their case kept: "  Rice " is Rice and "rice" is not.
    return {
        {"zero units take nothing", {{"a", "Rice", 3, 0, 2.0, jan}}, 0, false, {}, {0}},
        {"a product without lots takes all at the fallback cost, from a lot made for them", {}, 4, false, {{"", 4}}, {}},
        {"first in first out by date, then the fallback",
         {{"mar", "Rice", 4, 0, 2.0, mar}, {"jan", "Rice", 3, 0, 1.0, jan}},
         10,
         false,
         {{"jan", 3}, {"mar", 4}, {"", 3}},
         {4, 3}},
        {"an undated lot goes before every dated one",
         {{"jan", "Rice", 2, 0, 1.0, jan}, {"undated", "Rice", 2, 0, 1.0, ""}},
         3,
         false,
         {{"undated", 2}, {"jan", 1}},
         {1, 2}},
        {"an unreadable date counts as the earliest",
         {{"jan", "Rice", 2, 0, 1.0, jan}, {"junk", "Rice", 2, 0, 1.0, "soon"}},
         1,
         false,
         {{"junk", 1}},
         {0, 1}},
        {"dates with zones are compared as instants, not as texts",
         {{"utc", "Rice", 1, 0, 1.0, "2024-01-10T06:00:00.000Z"}, {"east", "Rice", 1, 0, 1.0, "2024-01-10T10:00:00.000+05:00"}},
         1,
         false,
         {{"east", 1}},
         {0, 1}},
        {"without the expiry rule expired lots are sold like any other",
         {{"old", "Rice", 2, 0, 1.0, jan, day(-30)}, {"new", "Rice", 2, 0, 1.0, feb, day(30)}},
         3,
         false,
         {{"old", 2}, {"new", 1}},
         {2, 1}},
        {"the lot expiring today is sold, the one expired yesterday never",
         {{"yesterday", "Rice", 5, 0, 1.0, jan, day(-1)}, {"today", "Rice", 5, 0, 1.0, feb, day(0)}},
         3,
         true,
         {{"today", 3}},
         {0, 3}},
        {"earliest expiry first whatever the arrival",
         {{"far", "Rice", 2, 0, 1.0, jan, day(20)}, {"near", "Rice", 2, 0, 1.0, mar, day(2)}},
         3,
         true,
         {{"near", 2}, {"far", 1}},
         {1, 2}},
        {"equal expiry dates keep their stored order",
         {{"first", "Rice", 2, 0, 1.0, mar, day(5)}, {"second", "Rice", 2, 0, 1.0, jan, day(5)}},
         3,
         true,
         {{"first", 2}, {"second", 1}},
         {2, 1}},
        {"undated lots are passed over under the expiry rule",
         {{"undated", "Rice", 5, 0, 1.0, jan}, {"dated", "Rice", 3, 0, 1.0, feb, day(9)}},
         3,
         true,
         {{"dated", 3}},
         {0, 3}},
        {"only the open part of a lot is taken",
         {{"part", "Rice", 5, 4, 1.0, jan}, {"full", "Rice", 5, 0, 1.0, feb}},
         3,
         false,
         {{"part", 1}, {"full", 2}},
         {5, 2}},
        {"lots of other products and of the name with blanks around it",
         {{"other", "Flour", 5, 0, 1.0, jan}, {"padded", "  Rice ", 5, 0, 1.0, feb}, {"case", "rice", 5, 0, 1.0, jan}},
         2,
         false,
         {{"padded", 2}},
         {0, 2, 0}},
    };
}

// The parameter is an index into consumeCases(), not the case itself, so adding a row extends the
// suite without further changes.
class ConsumeTest : public StockTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ConsumeTest, TakesUnitsInLotOrder) {
    // Has to be a copy: consumeCases() returns a temporary vector, and a reference to one of its
    // elements would dangle after this statement.
    const ConsumeCase c = consumeCases()[GetParam()];
    SCOPED_TRACE(c.what);
    storeLots(c.lots);
    const Json allocations = lots.consume(QStringLiteral("Rice"), c.ask, 9.5, c.trackExpiry);
    // Ids of the case's own lots. An allocation with another id must come from a lot that
    // consume() made during the call, and since that id is generated it is recorded as empty to
    // match the table.
    std::set<std::string> stored;
    for (const StoredLot& lot : c.lots) stored.insert(lot.id);
    std::vector<Taken> taken;
    for (const Json& a : allocations) {
        const std::string id = a["id"].get<std::string>();
        if (stored.count(id)) {
            taken.push_back({id, a["qty"].get<int>()});
            continue;
        }
        // Units beyond the open lots: every unit taken is in some lot's "consumed", here a lot
        // that holds none of its own, at the fallback cost.
        taken.push_back({"", a["qty"].get<int>()});
        // The made lot takes the label after the stored ones: two stored lots give LOT-003, none
        // gives LOT-001. The fixed "LOT-00" prefix holds as long as a row that runs beyond its
        // lots has at most eight of them.
        EXPECT_EQ(json::dump(a), R"({"id":")" + id + R"(","lot":"LOT-00)" + std::to_string(c.lots.size() + 1) +
                                     R"(","qty":)" + std::to_string(a["qty"].get<int>()) + R"(,"cost":9.5})");
        const Json& made = lotWithId(id);
        EXPECT_EQ(made["item"], "Rice");
        EXPECT_EQ(made["qty"], 0);
        // Qty 0 with consumed equal to the units taken: the lot records units owed, not stock that
        // was ever there.
        EXPECT_EQ(made["consumed"], a["qty"]);
        EXPECT_EQ(made["source"], "adjust");
    }
    EXPECT_EQ(taken, c.taken);
    for (std::size_t i = 0; i < c.lots.size(); ++i) EXPECT_EQ(consumedOf(c.lots[i].id), c.consumedAfter[i]) << c.lots[i].id;
    // Asking for zero units must not mark the store as changed, while a consumption that takes
    // something must.
    EXPECT_EQ(lots.dirty(), !c.taken.empty());
}

// The range excludes its end, so the indices run from 0 to the last row.
INSTANTIATE_TEST_SUITE_P(Cases, ConsumeTest, ::testing::Range<std::size_t>(0, consumeCases().size()));

// A product sold before its lots arrived (they were made on another device, and its products came
// in an earlier pull): the units are taken from a lot made for them, so the lots' "consumed" add up
// to what was sold; once the lots are here the product's figures are theirs, and its next
// consumption moves those units onto them.
TEST_F(StockTest, UnitsSoldBeforeTheLotsArrivedAreTakenFromALotMadeForThemAndSettledOnceTheyAreHere) {
    lots.load();
    const Json first = lots.consume(QStringLiteral("Rice"), 2, 3.0);
    ASSERT_EQ(first.size(), 1u);
    const std::string made = first[0]["id"].get<std::string>();
    EXPECT_EQ(json::dump(first), R"([{"id":")" + made + R"(","lot":"LOT-001","qty":2,"cost":3.0}])");
    EXPECT_EQ(lotWithId(made)["qty"], 0);
    EXPECT_EQ(consumedOf(made), 2);
    // The made lot stands at 0 - 2, yet the product reads 0: without an open lot to count the
    // shortage against, the figure stops at zero and does not turn negative.
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 0);
    // More units beyond the lots at that cost come off the same lot; at another cost, off another.
    EXPECT_EQ(lots.consume(QStringLiteral("Rice"), 1, 3.0)[0]["id"], made);
    EXPECT_EQ(consumedOf(made), 3);
    const Json dearer = lots.consume(QStringLiteral("Rice"), 1, 4.0);
    EXPECT_NE(dearer[0]["id"], made);
    EXPECT_EQ(dearer[0]["lot"], "LOT-002");
    // Gives the dearer unit back, so that just the 3 units at cost 3.0 are still owed when the
    // other lot arrives. The 7 and the 4 expected below rest on this.
    lots.restoreAlloc(QStringLiteral("Rice"), &dearer, 1);
    // The stored text is read next and extended by hand, so the changes held in memory have to be
    // written first.
    lots.save();

    // The other device's opening lot arrives.
    std::vector<Json> stored = rowsOf(storedLots());
    // The second argument is the new lot's position, 2, which is why it appears as LOT-003 below.
    stored.push_back(lotJson({"x", "Rice", 10, 0, 2.0, "2024-01-01"}, stored.size()));
    storeLotsText(textOf(stored));
    // 10 units in x less the 3 owed by the made lot. The value is reckoned at x's cost of 2.0, not
    // at the 3.0 the units were sold at, because what is left on hand belongs to x.
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 7);
    EXPECT_DOUBLE_EQ(lots.valueFor(QStringLiteral("Rice")), 7 * 2.0);

    // The next sale takes its unit from x, and the 3 units move there: the figures stay.
    const Json next = lots.consume(QStringLiteral("Rice"), 1, 3.0);
    // The sale's own allocation lists its one unit from x and leaves out the 3 units moved at the
    // same time; x then stands at 1 + 3 = 4 consumed and the made lot at 0.
    EXPECT_EQ(json::dump(next), R"([{"id":"x","lot":"LOT-003","qty":1,"cost":2.0}])");
    EXPECT_EQ(consumedOf("x"), 4);
    EXPECT_EQ(consumedOf(made), 0);
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 6);
    EXPECT_DOUBLE_EQ(lots.valueFor(QStringLiteral("Rice")), 6 * 2.0);
    // The first sale given back: its lot holds none of its units now, so they come back off x.
    lots.restoreAlloc(QStringLiteral("Rice"), &first, 2);
    // 4 - 2. The allocation still names the made lot, but that lot has nothing left to give back,
    // so both units pass to another lot of the product that gave some.
    EXPECT_EQ(consumedOf("x"), 2);
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 8);
}

// One lot's last units sold on two tills at once: the lot gave more than it held. The excess
// counts against the other open lots, and the next consumption moves it there, in lot order.
TEST_F(StockTest, ALotThatGaveMoreThanItHeldIsSettledOnTheOpenLotsInLotOrder) {
    storeLots({{"over", "Rice", 5, 8, 1.0, "2024-01-01"}, {"late", "Rice", 4, 0, 3.0, "2024-03-01"},
               {"early", "Rice", 2, 0, 2.0, "2024-02-01"}});
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 3);
    // The excess is 8 - 5 = 3. By date it uses up both units of early and one of late, which
    // leaves 3 of late at cost 3.0. Reading the figures moves nothing between the lots yet.
    EXPECT_DOUBLE_EQ(lots.valueFor(QStringLiteral("Rice")), 3 * 3.0);
    // The new sale is served before the excess is settled: it gets a unit of early at 2.0, then
    // the 3 excess units take early's other unit and 2 of late. This gives 5, 2 and 2 consumed,
    // and 2 units remain.
    EXPECT_EQ(json::dump(lots.consume(QStringLiteral("Rice"), 1, 9.0)), R"([{"id":"early","lot":"LOT-003","qty":1,"cost":2.0}])");
    EXPECT_EQ(consumedOf("over"), 5);
    EXPECT_EQ(consumedOf("early"), 2);
    EXPECT_EQ(consumedOf("late"), 2);
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 2);
    EXPECT_TRUE(lots.dirty());
}

TEST_F(StockTest, AnAllocationCarriesTheLotsIdLabelBatchExpiryQtyAndCost) {
    // The second lot has neither id, label, consumed nor cost. It must still be usable: the
    // missing cost reads as 0, the missing count as nothing taken, and its allocation carries null
    // for id and lot.
    storeLotsText(R"([{"id":"B1_0","lot":"LOT-004","item":"Rice","qty":5,"consumed":0,"cost":4,"date":"2024-01-01",)"
                  R"("source":"purchase","expiry":"2024-04-01","batchNumber":"K-9"},)"
                  R"({"item":"Rice","qty":2,"date":"2024-02-01"}])");
    const Json allocations = lots.consume(QStringLiteral("Rice"), 6, 1.25);
    // The two lots hold 7 units and cover the 6 asked, so the fallback cost of 1.25 appears
    // nowhere. Batch number and expiry are written just for the lot that has them.
    EXPECT_EQ(json::dump(allocations),
              R"([{"id":"B1_0","lot":"LOT-004","batchNumber":"K-9","expiry":"2024-04-01","qty":5,"cost":4.0},)"
              R"({"id":null,"lot":null,"qty":1,"cost":0.0}])");
    // 5 units at 4.0 plus 1 at 0.0.
    EXPECT_DOUBLE_EQ(StockBatchStore::cogsOf(&allocations), 20.0);
    // The lot's own fields keep their order and kinds; only "consumed" changed.
    EXPECT_EQ(json::dump(lots.batches()[0]),
              R"({"id":"B1_0","lot":"LOT-004","item":"Rice","qty":5,"consumed":5,"cost":4,"date":"2024-01-01",)"
              R"("source":"purchase","expiry":"2024-04-01","batchNumber":"K-9"})");
    // The lot had no "consumed" key, so it is added after the existing ones, and the missing id,
    // label and cost are not filled in.
    EXPECT_EQ(json::dump(lots.batches()[1]), R"({"item":"Rice","qty":2,"date":"2024-02-01","consumed":1})");
}

// Under the expiry rule a shortage is refused with an exception, whereas without the rule the
// missing units would come from a lot made for them. The check has to precede the first write, or
// today's 2 units would already be taken when it throws.
TEST_F(StockTest, AnExpiryShortageThrowsBeforeAnyLotChanges) {
    storeLots({{"yesterday", "Rice", 5, 0, 1.0, "2024-01-01T00:00:00.000", day(-1)},
               {"today", "Rice", 2, 0, 1.0, "2024-02-01T00:00:00.000", day(0)},
               {"undated", "Rice", 4, 1, 1.0, "2024-02-01T00:00:00.000"}});
    const std::string before = json::dump(Json(lots.batches()));
    try {
        lots.consume(QStringLiteral("Rice"), 3, 1.0, true);
        ADD_FAILURE() << "no exception";
    } catch (const ExpiryStockException& e) {
        // The 2 are the units of the lot expiring today and the 5 those of the lot expired
        // yesterday. The undated lot's 3 open units are added to neither figure.
        EXPECT_EQ(e.shortage(), (StockExpiryShortage{QStringLiteral("Rice"), 2, 5, 3}));
        EXPECT_STREQ(e.what(), "expiry_stock_unavailable:Rice");
    }
    EXPECT_EQ(json::dump(Json(lots.batches())), before);
    EXPECT_FALSE(lots.dirty());
    // Two units are there: the same call for them answers from the lot expiring today.
    EXPECT_FALSE(lots.expiryShortage(QStringLiteral("Rice"), 2).has_value());
    EXPECT_FALSE(lots.expiryShortage(QStringLiteral("Rice"), 0).has_value());
}

// ---- Reading -------------------------------------------------------------------------------------

TEST_F(StockTest, SumsOfOpenUnitsAndValue) {
    storeLots({{"a", "Rice", 5, 2, 2.0, "2024-01-01"}, {"b", "Rice", 4, 0, 3.5, "2024-02-01"},
               {"c", "Rice", 3, 7, 9.0, "2024-02-01"}, {"d", "Flour", 8, 0, 1.0, "2024-02-01"}});
    // c gave 4 units beyond its own 3: they count against the open lots in lot order (3 of a's,
    // 1 of b's), so the figures are what the lots hold once the next consumption settles them.
    EXPECT_EQ(lots.remainingFor(QStringLiteral(" Rice ")), 3);
    // a holds 3 open units and b holds 4. The 4 excess units of c use up a and one of b, so b's
    // cost of 3.5 alone remains in both the value and the average.
    EXPECT_DOUBLE_EQ(lots.valueFor(QStringLiteral("Rice")), 3 * 3.5);
    EXPECT_DOUBLE_EQ(lots.avgCostFor(QStringLiteral("Rice")), 3.5);
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Flour")), 8);
    // A product without lots averages 0.0; the division by zero units must not be carried out.
    EXPECT_DOUBLE_EQ(lots.avgCostFor(QStringLiteral("Sugar")), 0.0);
    std::vector<std::string> open;
    // The list goes by each lot's own numbers: a is still open here with 3 units, although the
    // sums above already set c's excess against it. c itself is left out, having given more than
    // it held.
    for (const Json* lot : lots.forItem(QStringLiteral("Rice"), true)) open.push_back(lot->value("id", ""));
    EXPECT_EQ(open, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(lots.forItem(QStringLiteral("Rice")).size(), 3u);
    EXPECT_TRUE(lots.forItem(QStringLiteral("  ")).empty());
}

// A peer's row can hold any JSON kind in any field. Reading must fall back to zero, cut fractions
// off each number before subtracting, and leave the stored value alone unless the field is
// written.
TEST_F(StockTest, NumbersAPeerStoredAsTextsOrNullCountAsZeroAndNothingThrows) {
    storeLotsText(R"([{"id":"t","item":"Rice","qty":"5","consumed":null,"cost":"2.5","date":"2024-01-01"},)"
                  R"({"id":"d","item":"Rice","qty":4.9,"consumed":1.5,"cost":null,"date":"2024-01-02"},)"
                  R"({"id":"n","item":null,"qty":3},{"id":"x","item":7,"qty":2}])");
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 3);  // "5" is no number; 4.9 - 1.5 reads 4 - 1
    EXPECT_DOUBLE_EQ(lots.valueFor(QStringLiteral("Rice")), 0.0);
    EXPECT_EQ(lots.remainingFor(QStringLiteral("7")), 2);  // an item is read by its text form
    EXPECT_TRUE(lots.forItem(QString()).empty());          // a lot without item names no product
    const Json taken = lots.consume(QStringLiteral("Rice"), 2, 1.0);
    EXPECT_EQ(json::dump(taken), R"([{"id":"d","lot":null,"qty":2,"cost":0.0}])");
    // The stored 1.5 reads as 1, and the 2 units taken make it 3: a write replaces the fraction
    // with a whole number.
    EXPECT_EQ(consumedOf("d"), 3);
    EXPECT_EQ(lotWithId("t").value("qty", Json()), "5");  // what was not touched stays as stored
}

TEST_F(StockTest, AListThatIsNotJsonReadsAsNoLotIsKeptAsideAndTheLotsWorkOn) {
    std::vector<std::string> kept;
    // Three ways to be unreadable: no JSON at all, JSON that is not a list, and a list whose
    // entries are not objects.
    for (const std::string& text : {std::string("not json"), std::string(R"({"a":1})"), std::string("[1,2]")}) {
        SCOPED_TRACE(text);
        storeLotsText(text);
        // An unreadable list still counts as loaded, so that new lots can be added and saved over
        // it.
        EXPECT_TRUE(lots.loaded());
        EXPECT_TRUE(lots.batches().empty());
        const Json* lot = lots.addBatch(QStringLiteral("Rice"), 3, 1.0, LotSource::purchase);
        ASSERT_NE(lot, nullptr);
        // Copied before save(), so the later comparison does not rely on the returned pointer
        // staying valid.
        const std::string id = (*lot)["id"];
        lots.save();
        EXPECT_FALSE(lots.dirty());
        const Json stored = *json::parse(storedLots());
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]["id"], id);
        // The list of kept texts grows by one per round. It shows that each unreadable text is
        // kept once, in order, and that a later one does not push out an earlier one.
        kept.push_back(text);
        EXPECT_EQ(kavlo_test::keptAsideTexts(db()), kept);
    }
}

// ---- New lots ------------------------------------------------------------------------------------

TEST_F(StockTest, ANewLotIsWrittenInTheStoredKeyOrderAndKinds) {
    lots.load();
    // The id is built from the clock's microseconds, so the test reads the same clock the store
    // uses.
    const qint64 micros = clock.now().microsSinceEpoch;
    // The braces hold batch number, expiry, date and reference, in that order. An empty date takes
    // the clock's time, and the integer cost 4 is stored as 4.0.
    const Json* first = lots.addBatch(QStringLiteral("  Rice "), 12, 4, LotSource::purchase,
                                      {QStringLiteral("  K-1 "), QStringLiteral("2025-01-31"), {}, QStringLiteral("Acme")});
    ASSERT_NE(first, nullptr);
    const std::string id0 = "B" + std::to_string(micros) + "_0";
    EXPECT_EQ(json::dump(*first), R"({"id":")" + id0 + R"(","lot":"LOT-001","item":"Rice","qty":12,"consumed":0,)"
                                      R"("cost":4.0,"date":"2024-03-05T14:07:09.120","source":"purchase","ref":"Acme",)"
                                      R"("expiry":"2025-01-31","batchNumber":"K-1"})");
    // Made with the same microsecond count as the first lot, so the suffix _1 is what keeps the
    // ids distinct. The blank batch number, the empty expiry and the empty reference leave their
    // keys out instead of storing empty texts.
    const Json* second =
        lots.addBatch(QStringLiteral("Rice"), 1, 2.5, LotSource::adjust, {QStringLiteral("  "), {}, QStringLiteral("2024-01-01"), {}});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(json::dump(*second), R"({"id":"B)" + std::to_string(micros) + R"(_1","lot":"LOT-002","item":"Rice",)"
                                       R"("qty":1,"consumed":0,"cost":2.5,"date":"2024-01-01","source":"adjust"})");
    EXPECT_TRUE(lots.dirty());
    lots.save();
    EXPECT_FALSE(lots.dirty());
    // What is saved is the list as held in memory, key order included.
    EXPECT_EQ(storedLots(), json::dump(Json(lots.batches())));
}

TEST_F(StockTest, BlankNamesAndQuantitiesBelowOneMakeNoLot) {
    lots.load();
    EXPECT_EQ(lots.addBatch(QStringLiteral("   "), 5, 1.0, LotSource::purchase), nullptr);
    EXPECT_EQ(lots.addBatch(QStringLiteral("Rice"), 0, 1.0, LotSource::purchase), nullptr);
    EXPECT_EQ(lots.addBatch(QStringLiteral("Rice"), -3, 1.0, LotSource::purchase), nullptr);
    EXPECT_TRUE(lots.batches().empty());
    EXPECT_FALSE(lots.dirty());
    // Reconciling goes through the same rule: a blank name makes no lot even with units to add.
    EXPECT_FALSE(lots.reconcileItem(QStringLiteral(" "), 5, 1.0));
    EXPECT_TRUE(lots.batches().empty());
}

struct LabelCase {
    const char* what;
    std::vector<std::string> labels;  // of the product's existing lots
    const char* next;
};

TEST_F(StockTest, TheNextLabelFollowsTheHighestNumberOfTheProduct) {
    // The number is the highest found plus one, padded to three digits at least: 7 gives LOT-008
    // and 999 gives LOT-1000. Numbers are compared as numbers, so LOT-020 stored after LOT-1000
    // does not win. A label without trailing digits, or with too many to fit, is passed over.
    const std::vector<LabelCase> cases{
        {"first lot", {}, "LOT-001"},
        {"after LOT-007 and a label without digits", {"LOT-007", "OPENING"}, "LOT-008"},
        {"after LOT-999", {"LOT-999"}, "LOT-1000"},
        {"after LOT-1000", {"LOT-1000", "LOT-020"}, "LOT-1001"},
        {"digits only at the end count", {"7-LOT"}, "LOT-001"},
        {"a number too long for an integer counts as none", {"LOT-99999999999999999999", "LOT-004"}, "LOT-005"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<StoredLot> stored;
        // These lots are exhausted (1 of 1 consumed) and still count, so a label is not given out
        // again once its lot is sold.
        for (std::size_t i = 0; i < c.labels.size(); ++i)
            stored.push_back({"l" + std::to_string(i), "Rice", 1, 1, 1.0, "2024-01-01", "", "purchase", c.labels[i]});
        // Labels are numbered per product: Flour's LOT-500 must not push Rice to LOT-501.
        stored.push_back({"other", "Flour", 1, 0, 1.0, "2024-01-01", "", "purchase", "LOT-500"});
        storeLots(stored);
        const Json* lot = lots.addBatch(QStringLiteral("Rice"), 1, 1.0, LotSource::purchase);
        ASSERT_NE(lot, nullptr);
        EXPECT_EQ((*lot)["lot"], c.next);
    }
}

// ---- Giving units back -----------------------------------------------------------------------------

TEST_F(StockTest, RestoringASalesAllocationsGivesEachLotBackWhatWasTaken) {
    storeLots({{"a", "Rice", 3, 0, 1.0, "2024-01-01"}, {"b", "Rice", 4, 0, 2.0, "2024-02-01"},
               {"c", "Rice", 5, 0, 3.0, "2024-03-01"}});
    const std::string before = json::dump(Json(lots.batches()));
    // Takes 3 from a and 3 from b. The later sale takes b's last unit and 1 of c, which leaves 3,
    // 4 and 1 consumed.
    const Json allocations = lots.consume(QStringLiteral("Rice"), 6, 7.0);
    lots.consume(QStringLiteral("Rice"), 2, 7.0);  // a later sale takes from b and c
    EXPECT_EQ(consumedOf("a"), 3);
    EXPECT_EQ(consumedOf("b"), 4);
    EXPECT_EQ(consumedOf("c"), 1);
    lots.restoreAlloc(QStringLiteral("Rice"), &allocations, 6);
    EXPECT_EQ(consumedOf("a"), 0);
    EXPECT_EQ(consumedOf("b"), 1);  // the later sale's unit stays taken
    EXPECT_EQ(consumedOf("c"), 1);
    // Without allocations the units go back newest lot first: one to c, one to b. That undoes the
    // later sale, and the text matches the one taken at the start.
    lots.restore(QStringLiteral("Rice"), 2);
    EXPECT_EQ(json::dump(Json(lots.batches())), before);
}

TEST_F(StockTest, UnitsWhoseLotIsGoneGoBackToTheLatestLotsThatGaveUnits) {
    storeLots({{"a", "Rice", 3, 3, 1.0, "2024-01-01"}, {"b", "Rice", 4, 2, 2.0, "2024-02-01"},
               {"c", "Rice", 5, 0, 3.0, "2024-03-01"}});
    // The entry that is no object and the one with quantity 0 contribute nothing; the others add
    // up to the 6 units given back: 2 + 1 + 1 + 2.
    const Json allocations = parseJson(
        R"([{"id":"gone","lot":"LOT-009","qty":2,"cost":1.0},"junk",{"lot":"LOT-001","qty":1},{"id":"a","qty":0},)"
        R"({"id":"a","qty":1,"cost":1.0},{"qty":2,"cost":7.0}])");
    lots.restoreAlloc(QStringLiteral("Rice"), &allocations, 6);
    // a gets its own unit; the 2 of the removed lot, the entry without id and the 2 beyond the lots
    // (5 units) go back newest first: c has none taken, b gives back 2, a the other 2; 1 is dropped.
    EXPECT_EQ(consumedOf("a"), 0);
    EXPECT_EQ(consumedOf("b"), 0);
    EXPECT_EQ(consumedOf("c"), 0);
    EXPECT_TRUE(lots.dirty());
}

TEST_F(StockTest, RestoreFindsALotByIdAfterItsProductWasRenamed) {
    storeLots({{"a", "Rice", 3, 0, 1.0, "2024-01-01"}});
    const Json allocations = lots.consume(QStringLiteral("Rice"), 2, 1.0);
    lots.renameItem(QStringLiteral("Rice"), QStringLiteral("Basmati"));
    // The call still says Rice, as the recorded sale would, though no lot carries that name any
    // more. The id in the allocation is enough to find the lot.
    lots.restoreAlloc(QStringLiteral("Rice"), &allocations, 2);
    EXPECT_EQ(consumedOf("a"), 0);
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Basmati")), 3);
}

TEST_F(StockTest, NothingToGiveBackChangesNothing) {
    storeLots({{"a", "Rice", 3, 1, 1.0, "2024-01-01"}});
    lots.restore(QStringLiteral("Rice"), 0);
    lots.restore(QStringLiteral("Rice"), -2);
    lots.restoreAlloc(QStringLiteral("Rice"), nullptr, 0);
    // An object where a list of allocations is expected must be tolerated just like a null
    // pointer.
    const Json notAList = Json::object();
    lots.restoreAlloc(QStringLiteral("Rice"), &notAList, 0);
    EXPECT_EQ(consumedOf("a"), 1);
    EXPECT_FALSE(lots.dirty());
}

// ---- Reconciliation ------------------------------------------------------------------------------

TEST_F(StockTest, ReconcilingAProductAddsOrTakesTheDifference) {
    storeLots({{"done", "Exhausted", 4, 4, 1.0, "2024-01-01"},
               {"r1", "Rice", 3, 0, 1.0, "2024-01-01"}, {"r2", "Rice", 3, 0, 1.0, "2024-02-01"}});
    // No lot at all: an opening lot dated at the start of 2000.
    ASSERT_TRUE(lots.reconcileItem(QStringLiteral("New"), 5, 2.0, QStringLiteral("K"), QStringLiteral("2025-01-01")));
    // A reference into the store's list, so it is read before the next call that can add a lot.
    const Json& opening = lots.batches().back();
    EXPECT_EQ(opening["source"], "opening");
    EXPECT_EQ(opening["date"], "2000-01-01T00:00:00.000Z");
    EXPECT_EQ(opening["qty"], 5);
    EXPECT_EQ(opening["batchNumber"], "K");
    EXPECT_EQ(opening["expiry"], "2025-01-01");
    // Only exhausted lots: an adjust lot dated now.
    ASSERT_TRUE(lots.reconcileItem(QStringLiteral("Exhausted"), 2, 3.0));
    EXPECT_EQ(lots.batches().back()["source"], "adjust");
    EXPECT_EQ(lots.batches().back()["date"], "2024-03-05T14:07:09.120");
    // The exhausted lot was LOT-001, so the new one continues the product's numbering.
    EXPECT_EQ(lots.batches().back()["lot"], "LOT-002");
    // Equal: nothing.
    EXPECT_FALSE(lots.reconcileItem(QStringLiteral("Rice"), 6, 1.0));
    // Fewer: the oldest units go.
    ASSERT_TRUE(lots.reconcileItem(QStringLiteral("Rice"), 4, 1.0));
    EXPECT_EQ(consumedOf("r1"), 2);
    EXPECT_EQ(consumedOf("r2"), 0);
    // A negative target empties the open lots.
    ASSERT_TRUE(lots.reconcileItem(QStringLiteral("Rice"), -3, 1.0));
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 0);
    // Three stored lots plus the opening and the adjust lot. Taking units away adds no lot, and
    // the target of -3 is treated as 0 and does not leave 3 units owed.
    EXPECT_EQ(lots.batches().size(), 5u);
}

TEST_F(StockTest, ReconcileAllBringsEveryProductToQuantityLessSold) {
    storeLots({{"r1", "Rice", 10, 0, 1.0, "2024-01-01"}});
    // Rice is to have 10 - 4 = 6. Flour has no lot and gets one of 3 units at its buyPrice. The
    // entries that are deleted, blank, nameless or no object are skipped, and Salt's quantity is a
    // text, which counts as 0, so no lot is made for it.
    const std::vector<Json> products = rowsOf(
        R"([{"name":"Rice","quantity":10,"sold":4},{"name":" Flour ","quantity":3,"buyPrice":2.5},)"
        R"({"name":"Gone","quantity":9,"status":"deleted"},{"name":"  ","quantity":9},{"quantity":9},"junk",)"
        R"({"name":"Salt","quantity":"9","sold":null}])");
    // value() needs an object, so an entry such as "junk" has to be passed over before this is
    // asked.
    const auto deleted = [](const Json& p) { return p.value("status", "") == "deleted"; };
    EXPECT_TRUE(lots.reconcileAll(products, deleted));
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 6);
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Flour")), 3);
    EXPECT_DOUBLE_EQ(lots.avgCostFor(QStringLiteral("Flour")), 2.5);
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Gone")), 0);
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Salt")), 0);
    EXPECT_EQ(lots.batches().size(), 2u);
    EXPECT_FALSE(lots.reconcileAll(products, deleted));  // a second pass finds nothing to do
}

// A change of a product moves its lots by what it moved on hand, whatever the lots hold: here they
// hold 6 open units of Rice while the product may say otherwise (another device's sale of it stored
// in the products before its lots are, or stock sold beyond the lots).
TEST_F(StockTest, FollowingAProductsOnHandMovesTheLotsByItsMoveAlone) {
    struct Case {
        const char* what;
        qint64 before, after;
        bool changed;
        qint64 remaining;      // Rice's open units after
        std::size_t lotCount;  // lots of every product after
    };
    // On hand below zero counts as zero on both sides, and the difference is what moves. From -2
    // to 1 adds 1 unit (6 + 1 = 7), from -2 to -5 moves nothing, and from 4 to -1 takes 4 (6 - 4 =
    // 2). Added units come as a new lot, which is why the count rises to 3 in those rows.
    const std::vector<Case> cases{
        {"untouched, the lots lagging a sale the product holds", 3, 3, false, 6, 2},
        {"2 counted away", 3, 1, true, 4, 2},
        {"4 counted in", 3, 7, true, 10, 3},
        {"oversold to -2, counted back to 1", -2, 1, true, 7, 3},
        {"oversold further", -2, -5, false, 6, 2},
        {"sold out from 4 and beyond", 4, -1, true, 2, 2},
    };
    for (const Case& c : cases) {
        // The lots are stored afresh for each case, so every row starts from 6 open units.
        storeLots({{"r1", "Rice", 3, 0, 1.0, "2024-01-01"}, {"r2", "Rice", 3, 0, 1.0, "2024-02-01"}});
        EXPECT_EQ(lots.followOnHand(QStringLiteral("Rice"), c.before, c.after, 2.0), c.changed) << c.what;
        EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), c.remaining) << c.what;
        EXPECT_EQ(lots.batches().size(), c.lotCount) << c.what;
        if (c.lotCount == 3) EXPECT_EQ(lots.batches().back()["source"], "adjust") << c.what;
    }
    // A product without a lot gets its units as an opening lot, with the batch number and expiry given.
    ASSERT_TRUE(lots.followOnHand(QStringLiteral("Tea"), 0, 5, 2.0, QStringLiteral("K"), QStringLiteral("2025-01-01")));
    const Json& opening = lots.batches().back();
    EXPECT_EQ(opening["source"], "opening");
    EXPECT_EQ(opening["date"], "2000-01-01T00:00:00.000Z");
    EXPECT_EQ(opening["qty"], 5);
    EXPECT_EQ(opening["batchNumber"], "K");
    EXPECT_EQ(opening["expiry"], "2025-01-01");
    EXPECT_FALSE(lots.followOnHand(QStringLiteral(" "), 0, 5, 2.0));
}

// ---- Edits that follow the product ------------------------------------------------------------------

TEST_F(StockTest, RepricingChangesOnlyOpenOpeningAndAdjustLots) {
    // One lot for each reason to keep or change a cost: p was purchased, o is partly used but
    // open, a is untouched, x is exhausted, and "same" already has the new cost.
    storeLots({{"p", "Rice", 5, 0, 1.0, "2024-01-01", "", "purchase"},
               {"o", "Rice", 5, 1, 1.0, "2024-01-01", "", "opening"},
               {"a", "Rice", 5, 0, 1.0, "2024-01-01", "", "adjust"},
               {"x", "Rice", 5, 5, 1.0, "2024-01-01", "", "adjust"},
               {"same", "Rice", 5, 0, 3.0, "2024-01-01", "", "adjust"},
               {"beans", "Beans", 5, 0, 1.0, "2024-01-01", "", "purchase"}});
    // Comes before the Rice call, because the store must still be unchanged for the check on
    // dirty() to mean anything. Beans has a purchase lot alone, so there is nothing to reprice.
    EXPECT_FALSE(lots.repriceManual(QStringLiteral("Beans"), 3.0));
    EXPECT_FALSE(lots.dirty());
    EXPECT_TRUE(lots.repriceManual(QStringLiteral("Rice"), 3.0));
    EXPECT_EQ(lotWithId("p")["cost"], 1.0);
    EXPECT_EQ(lotWithId("o")["cost"], 3.0);
    EXPECT_EQ(lotWithId("a")["cost"], 3.0);
    EXPECT_EQ(lotWithId("x")["cost"], 1.0);
    EXPECT_TRUE(lots.dirty());
}

TEST_F(StockTest, RenamingMovesEveryLotOfTheProductAndNothingElse) {
    storeLots({{"a", "Rice", 5, 0, 1.0, "2024-02-01"}, {"b", "Basmati", 2, 0, 1.0, "2024-01-01"},
               {"c", " Rice", 1, 0, 1.0, "2024-03-01"}});
    // Four renames that change nothing: the same name once trimmed, a blank old name, a blank new
    // name, and a product without lots. They share one store, so a single wrong write would show
    // in each later round too.
    for (const auto& [from, to] : std::vector<std::pair<QString, QString>>{
             {"Rice", " Rice "}, {"", "Basmati"}, {"Rice", "  "}, {"Sugar", "Salt"}}) {
        lots.renameItem(from, to);
        EXPECT_FALSE(lots.dirty()) << from.toStdString() << " -> " << to.toStdString();
    }
    lots.renameItem(QStringLiteral(" Rice"), QStringLiteral(" Basmati "));
    EXPECT_TRUE(lots.dirty());
    EXPECT_EQ(lotWithId("a")["item"], "Basmati");
    EXPECT_EQ(lotWithId("c")["item"], "Basmati");
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Rice")), 0);
    std::vector<std::string> order;
    for (const Json* lot : lots.forItem(QStringLiteral("Basmati"))) order.push_back(lot->value("id", ""));
    // The renamed lots join the one already under Basmati and are sorted by date among them: b
    // from January, a from February, c from March, although a is stored first.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(StockTest, RemovingAProductDropsItsLotsOnly) {
    storeLots({{"a", "Rice", 5, 0, 1.0, "2024-02-01"}, {"b", "Flour", 2, 0, 1.0, "2024-01-01"},
               {"c", " Rice ", 1, 1, 1.0, "2024-03-01"}});
    lots.removeItem(QStringLiteral("  "));
    lots.removeItem(QStringLiteral("Sugar"));
    EXPECT_FALSE(lots.dirty());
    // Matching is by trimmed name on both sides, so "Rice " also drops the lot stored as " Rice ",
    // and an exhausted lot goes with the open one.
    lots.removeItem(QStringLiteral("Rice "));
    EXPECT_TRUE(lots.dirty());
    ASSERT_EQ(lots.batches().size(), 1u);
    EXPECT_EQ(lots.batches()[0]["id"], "b");
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Flour")), 2);
    // Flour's lot moved from the second place in the list to the first. Consuming by name checks
    // that the store still finds it there.
    const Json taken = lots.consume(QStringLiteral("Flour"), 1, 1.0);
    EXPECT_EQ(taken[0]["id"], "b");
}

TEST_F(StockTest, RemovingSeveralProductsAtOnceDropsTheirLotsOnly) {
    storeLots({{"a", "Rice", 5, 0, 1.0, "2024-02-01"}, {"b", "Flour", 2, 0, 1.0, "2024-01-01"},
               {"c", " Rice ", 1, 1, 1.0, "2024-03-01"}, {"d", "Salt", 3, 0, 1.0, "2024-01-05"}});
    lots.removeItems({QStringLiteral("  "), QStringLiteral("Sugar")});
    EXPECT_FALSE(lots.dirty());
    // An unknown name among the others does no harm: Sugar has no lots, and Rice and Salt are
    // removed all the same.
    lots.removeItems({QStringLiteral("Rice "), QStringLiteral("Sugar"), QStringLiteral("Salt")});
    EXPECT_TRUE(lots.dirty());
    ASSERT_EQ(lots.batches().size(), 1u);
    EXPECT_EQ(lots.batches()[0]["id"], "b");
    EXPECT_EQ(lots.remainingFor(QStringLiteral("Salt")), 0);
    EXPECT_EQ(lots.consume(QStringLiteral("Flour"), 1, 1.0)[0]["id"], "b");
}

TEST_F(StockTest, UpdatingAnExpiryNormalisesTheDateAndRefusesWhatIsNoChange) {
    storeLots({{"a", "Rice", 5, 0, 1.0, "2024-02-01", "2024-05-01"}});
    struct Case {
        const char* id;
        const char* value;
        bool changed;
        const char* expiry;
    };
    // In order: a day that does not exist, a text that is no date, an unknown lot id, the same day
    // with a time attached, and a new day with a time. The time is cut off before comparing, so
    // the fourth is no change and the fifth is stored as 2024-06-09. It has to come last, since
    // dirty() stays true after it.
    for (const Case& c : std::vector<Case>{{"a", "2024-02-30", false, "2024-05-01"},
                                           {"a", "soon", false, "2024-05-01"},
                                           {"missing", "2024-06-01", false, "2024-05-01"},
                                           {"a", "2024-05-01T10:00:00", false, "2024-05-01"},
                                           {"a", "2024-06-09 08:00", true, "2024-06-09"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(lots.updateExpiry(QString::fromLatin1(c.id), QString::fromLatin1(c.value)), c.changed);
        EXPECT_EQ(lotWithId("a")["expiry"], c.expiry);
        EXPECT_EQ(lots.dirty(), c.changed);
    }
}

}  // namespace
