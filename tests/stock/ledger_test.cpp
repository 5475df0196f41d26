// The stock ledger: what a move records, the queue and its flush into the stored log (the newest
// 5000 kept, adjustments numbered, failed flushes kept in order), reading the log back, and the
// moves screen's search.

#include "await.h"
#include "lot_fixture.h"
#include "refused_writes.h"
#include "books/doc_numbering.h"
#include "storage/local_store.h"
#include "log_capture.h"
#include "account/session_actor.h"
#include "stock/core/stock_ledger.h"
#include "stock/ui/stock_screens.h"

#include <gtest/gtest.h>

using namespace kavlo_test;
using kavlo::stock::StockLedger;
using kavlo::stock::StockMoveType;

namespace {

// Drives the stock ledger through its two stages: record puts a move in the pending queue, and
// flush appends the queue to the stored log. Numbering of adjustments and trimming to the size
// limit show up in the log after a flush. The tests read the log straight from the store, so they
// see what was really written and not what the ledger remembers. The search at the end needs
// neither a ledger nor a store and works on a plain list of moves.
class LedgerTest : public StoreTest {
protected:
    static constexpr auto kKey = kavlo::books::keys::stockMoves;

    StockLedger ledger{*context.books, *context.actor};

    // A key that was never written reads as an empty list, so an empty result covers both cases.
    std::vector<Json> stored() { return rowsOf(db().getString(kKey.name()).value_or("[]")); }
    // A failed ASSERT here leaves only this helper; the test that called it goes on.
    void flush() { ASSERT_TRUE(awaitDone(ledger.flush())); }
    static Json product(const std::string& name, int quantity, int sold) {
        return Json{{"name", name}, {"quantity", quantity}, {"sold", sold}};
    }
    static std::vector<std::string> namesOf(const std::vector<Json>& moves) {
        std::vector<std::string> names;
        for (const Json& move : moves) names.push_back(move.value("name", ""));
        return names;
    }
};

TEST_F(LedgerTest, AMoveRecordsTheProductAsItIsNowInTheStoredKeyOrder) {
    // The product is passed as it stands after the change: left is 10 - 4 = 6, and the delta of -2
    // is not applied again. The note comes before the ref in the call but after it in the stored
    // move.
    ledger.record(product("Rice", 10, 4), -2, StockMoveType::sale, QStringLiteral("LOT-001 @ 2.5"), QStringLiteral("42"));
    // A quantity stored as text counts as 0 and a sold of 2.7 is cut to 2, so left is -2; it is
    // not raised to zero. The ref and note that were not given leave no keys behind.
    ledger.record(parseJson(R"({"name":"Salt","quantity":"9","sold":2.7})"), 3, StockMoveType::purchaseReceive);
    ledger.record(parseJson(R"({"quantity":1})"), 1, StockMoveType::purchaseEdit);
    ASSERT_EQ(ledger.pending().size(), 3u);
    // Comparing the dumped text, not the parsed values, also pins the order of the keys.
    EXPECT_EQ(json::dump(ledger.pending()[0]),
              R"({"ts":"2024-03-05T14:07:09.120","name":"Rice","type":"sale","delta":-2,"qty":10,"sold":4,"left":6,)"
              R"("ref":"42","note":"LOT-001 @ 2.5"})");
    EXPECT_EQ(json::dump(ledger.pending()[1]),
              R"({"ts":"2024-03-05T14:07:09.120","name":"Salt","type":"purchaseReceive","delta":3,"qty":0,"sold":2,"left":-2})");
    EXPECT_EQ(json::dump(ledger.pending()[2]),
              R"({"ts":"2024-03-05T14:07:09.120","name":"","type":"purchaseEdit","delta":1,"qty":1,"sold":0,"left":1})");
    EXPECT_TRUE(stored().empty());  // nothing is written before a flush
}

TEST_F(LedgerTest, ADeltaOfZeroIsRecordedOnlyForACreatedProduct) {
    // Lists the other move types, so a new type that may record a zero delta needs a decision
    // here.
    for (const StockMoveType type : {StockMoveType::sale, StockMoveType::saleEdit, StockMoveType::saleRevert,
                                     StockMoveType::quote, StockMoveType::purchaseReceive, StockMoveType::purchaseEdit,
                                     StockMoveType::adjust})
        ledger.record(product("Rice", 1, 0), 0, type);
    EXPECT_TRUE(ledger.pending().empty());
    ledger.record(product("Rice", 0, 0), 0, StockMoveType::create);
    ASSERT_EQ(ledger.pending().size(), 1u);
    EXPECT_EQ(ledger.pending()[0]["type"], "create");
    EXPECT_EQ(ledger.pending()[0]["delta"], 0);
}

TEST_F(LedgerTest, AStaffMembersMoveCarriesTheirNameAndTheOwnersDoesNot) {
    ledger.record(product("Rice", 5, 1), -1, StockMoveType::sale);
    // The actor is changed after the ledger was built, so the ledger has to read it at each record
    // and not keep a copy from its construction.
    context.actor->staffId = QStringLiteral("u_7");
    context.actor->staffName = QStringLiteral("Sara");
    ledger.record(product("Rice", 5, 2), -1, StockMoveType::sale);
    EXPECT_FALSE(ledger.pending()[0].contains("by"));
    // The move keeps the staff member's name, not the id.
    EXPECT_EQ(ledger.pending()[1]["by"], "Sara");
}

TEST_F(LedgerTest, MoveTypesHaveTheirStoredNamesAndTextKeys) {
    struct Case {
        StockMoveType type;
        const char* name;
        const char* key;
    };
    // The names are what the log stores. Renaming one would leave moves already written with a
    // type that moveTypeFromName no longer finds.
    for (const Case& c : std::vector<Case>{{StockMoveType::sale, "sale", "move_sale"},
                                           {StockMoveType::saleEdit, "saleEdit", "move_sale_edit"},
                                           {StockMoveType::saleRevert, "saleRevert", "move_sale_revert"},
                                           {StockMoveType::quote, "quote", "move_quote"},
                                           {StockMoveType::purchaseReceive, "purchaseReceive", "move_purchase_receive"},
                                           {StockMoveType::purchaseEdit, "purchaseEdit", "move_purchase_edit"},
                                           {StockMoveType::create, "create", "move_create"},
                                           {StockMoveType::adjust, "adjust", "move_adjust"}}) {
        EXPECT_EQ(kavlo::stock::moveTypeName(c.type), QLatin1String(c.name));
        EXPECT_EQ(kavlo::stock::moveTypeTextKey(c.type), QLatin1String(c.key));
        EXPECT_EQ(kavlo::stock::moveTypeFromName(QLatin1String(c.name)), c.type);
    }
    // The match is case-sensitive, and an unknown name gives no value instead of a default type.
    EXPECT_FALSE(kavlo::stock::moveTypeFromName(QStringLiteral("Sale")).has_value());
}

TEST_F(LedgerTest, AFlushAppendsToTheStoredLogAndKeepsTheNewest5000) {
    std::vector<Json> old;
    // 4998 stored moves and 5 new ones make 5003, so the 3 oldest have to go.
    for (int i = 0; i < 4998; ++i)
        old.push_back(Json{{"ts", "2024-01-01T00:00:00.000"}, {"name", "old" + std::to_string(i)}, {"type", "sale"},
                           {"delta", -1}, {"qty", 1}, {"sold", 1}, {"left", 0}});
    db().setString(kKey.name(), textOf(old));
    for (int i = 0; i < 5; ++i) ledger.record(product("new" + std::to_string(i), 5, i), -1, StockMoveType::sale);
    flush();
    const std::vector<Json> log = stored();
    ASSERT_EQ(log.size(), 5000u);
    EXPECT_EQ(log.front()["name"], "old3");  // old0 .. old2 went
    // With old3 at index 0, old4997 lands at 4994 and the five new moves fill 4995 to 4999.
    EXPECT_EQ(log[4994]["name"], "old4997");
    EXPECT_EQ(log.back()["name"], "new4");
    EXPECT_TRUE(ledger.pending().empty());
    EXPECT_FALSE(ledger.flushing());
}

TEST_F(LedgerTest, OnlyAdjustmentsGetANumberFromTheFirstOfTheSeries) {
    ledger.record(product("A", 5, 0), 2, StockMoveType::adjust);
    ledger.record(product("B", 5, 0), -1, StockMoveType::sale);
    ledger.record(product("C", 5, 0), 0, StockMoveType::create);
    ledger.record(product("D", 5, 0), -3, StockMoveType::adjust);
    flush();
    std::vector<std::string> numbers;
    for (const Json& move : stored()) numbers.push_back(move.value("docNo", "-"));
    // The sale and the created product use up no number, so the second adjustment gets 2 and not
    // 4.
    EXPECT_EQ(numbers, (std::vector<std::string>{"IA-000001", "-", "-", "IA-000002"}));
    // docNo is added as the last key, after the fields written by record.
    EXPECT_EQ(json::dump(stored()[0]), R"({"ts":"2024-03-05T14:07:09.120","name":"A","type":"adjust","delta":2,"qty":5,)"
                                       R"("sold":0,"left":5,"docNo":"IA-000001"})");
    ledger.record(product("E", 5, 0), 1, StockMoveType::adjust);
    flush();
    // The series goes on across flushes instead of starting again with each queue.
    EXPECT_EQ(stored().back()["docNo"], "IA-000003");
    EXPECT_EQ(stored()[0]["docNo"], "IA-000001");  // numbered moves keep their number
}

TEST_F(LedgerTest, ANumberAlreadyStoredOnAnyMoveIsNeverGivenAgain) {
    // The highest number sits on a sale, and the stored adjustment has none yet.
    db().setString(kKey.name(), R"([{"name":"peer","type":"sale","delta":-1,"docNo":"IA-000009"},)"
                                R"({"ts":"2024-01-01T00:00:00.000","name":"old","type":"adjust","delta":1}])");
    ledger.record(product("A", 5, 0), 2, StockMoveType::adjust);
    flush();
    std::vector<std::string> numbers;
    for (const Json& move : stored()) numbers.push_back(move.value("docNo", "-"));
    // Numbering goes on from 9 even though a sale holds it. The flush also numbers the old stored
    // adjustment, and does so before the queued one because it stands earlier in the log.
    EXPECT_EQ(numbers, (std::vector<std::string>{"IA-000009", "IA-000010", "IA-000011"}));
    EXPECT_EQ(json::dump(stored()[1]), R"({"ts":"2024-01-01T00:00:00.000","name":"old","type":"adjust","delta":1,"docNo":"IA-000010"})");
}

TEST_F(LedgerTest, AFailedFlushKeepsItsMovesAheadOfNewerOnes) {
    db().setString(kKey.name(), R"([{"name":"before"}])");
    kavlo_test::refuseWrites(db());  // the write of the log will fail
    ledger.record(product("first", 1, 0), -1, StockMoveType::sale);
    ledger.record(product("second", 1, 0), -1, StockMoveType::sale);
    QStringList logged;
    // The flush still completes when the write is refused. The caller gets no error; the failure
    // shows only in the log output and in the moves left pending.
    logged = kavlo_test::logged([&] { flush(); });
    EXPECT_EQ(namesOf(ledger.pending()), (std::vector<std::string>{"first", "second"}));
    // The refused write leaves the earlier log as it was, so a retry appends to intact data.
    EXPECT_EQ(db().getString(kKey.name()), R"([{"name":"before"}])");
    EXPECT_FALSE(logged.filter(QStringLiteral("kavlo.stock")).isEmpty());
    EXPECT_FALSE(ledger.flushing());

    // Recorded before the retry, so it must queue up behind the two moves that were put back.
    ledger.record(product("third", 1, 0), -1, StockMoveType::sale);
    kavlo_test::acceptWrites(db());
    flush();
    EXPECT_EQ(namesOf(stored()), (std::vector<std::string>{"before", "first", "second", "third"}));
    EXPECT_TRUE(ledger.pending().empty());
}

TEST_F(LedgerTest, MovesRecordedWhileAFlushRunsWaitForTheNextFlush) {
    ledger.record(product("first", 1, 0), -1, StockMoveType::sale);
    // Lets the listener act on the first log write only; without it the second flush below would
    // record another move. It also proves afterwards that the listener ran.
    bool nested = false;
    const int listener = context.store.addWriteListener([&](const LocalWrite& write) {
        // The store reports writes to other keys too, and only the one to the log matters here.
        if (write.key != kKey.name() || nested) return;
        nested = true;
        // While the log is being written: a new move, and a flush that must not start again.
        EXPECT_TRUE(ledger.flushing());
        ledger.record(product("during", 1, 0), -1, StockMoveType::sale);
        // A QCoro task starts running when it is called, so this second flush has already had its
        // chance to take the queue by the next line.
        QCoro::Task<> again = ledger.flush();
        // "first" is no longer pending at this point: a flush empties the queue before it writes,
        // which is what keeps new moves apart from those being written.
        EXPECT_EQ(namesOf(ledger.pending()), std::vector<std::string>{"during"});
    });
    flush();
    // The listener refers to locals of this test, so it must be removed before they go out of
    // scope.
    context.store.removeListener(listener);
    ASSERT_TRUE(nested);
    EXPECT_EQ(namesOf(stored()), std::vector<std::string>{"first"});
    EXPECT_EQ(namesOf(ledger.pending()), std::vector<std::string>{"during"});
    flush();
    EXPECT_EQ(namesOf(stored()), (std::vector<std::string>{"first", "during"}));
}

TEST_F(LedgerTest, LoadAnswersTheStoredMovesNewestFirst) {
    EXPECT_TRUE(ledger.load().empty());
    db().setString(kKey.name(), "not a list");
    // Stored text that cannot be read as a list gives no moves and does not throw.
    EXPECT_TRUE(ledger.load().empty());
    db().setString(kKey.name(), R"([{"name":"a"},{"name":"b"},{"name":"c"}])");
    // The log is stored oldest first, and load turns the order round.
    EXPECT_EQ(namesOf(ledger.load()), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(LedgerSearch, FindsMovesByFieldsTypeLabelReferenceAndAdjustmentNumber) {
    // The last entry is a text, not an object, and must be skipped by every query, the blank ones
    // included.
    const std::vector<Json> moves = rowsOf(
        R"([{"name":"Rice","type":"quote","ref":"q-77","delta":-2,"left":8},)"
        R"({"name":"Oil","type":"sale","ref":"1042","delta":-1,"left":3},)"
        R"({"name":"Salt","type":"adjust","docNo":"IA-000012","delta":5,"left":5},)"
        R"({"name":"Tea","type":"shelved","delta":1,"left":1},)"
        R"("not a move"])");
    struct Case {
        QString query;
        std::vector<std::string> names;
    };
    // Labels are searched in the language passed in, here French. "ia 12" finds IA-000012 without
    // its dash or zeros. "rice vente" finds nothing because the words match different moves: Rice
    // is a quote, and the sale is Oil.
    const std::vector<Case> cases{
        {QStringLiteral(""), {"Rice", "Oil", "Salt", "Tea"}},
        {QStringLiteral("  "), {"Rice", "Oil", "Salt", "Tea"}},
        {QStringLiteral("devis converti"), {"Rice"}},  // the French type label
        {QStringLiteral("1042"), {"Oil"}},             // the sale's serial as the reference
        {QStringLiteral("ia 12"), {"Salt"}},           // an adjustment number as typed
        {QStringLiteral("shelved"), {"Tea"}},          // a type outside the table, as stored
        {QStringLiteral("rice vente"), {}},            // every word must be found
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        // The results are pointers into moves, so that list must outlive them; they come in the
        // list's own order.
        for (const Json* m : kavlo::stock::matchingMoves(moves, c.query, QStringLiteral("fr"))) names.push_back(m->value("name", ""));
        EXPECT_EQ(names, c.names) << c.query.toStdString();
    }
}

}  // namespace
