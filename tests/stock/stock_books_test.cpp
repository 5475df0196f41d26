// The stock module writes through the books: a write the store refuses leaves every stock list as
// stored (the lots, the move log and the document counters, the shelves, the catalogues, the
// remembered free lines), the books' own log as it was read and each change kept for the next
// try; once the store takes writes again, each write is stored and told at once through the books'
// one signal.

#include "await.h"
#include "lot_fixture.h"
#include "refused_writes.h"
#include "books/books.h"
#include "books/doc_numbering.h"
#include "storage/local_store.h"
#include "account/session_actor.h"
#include "stock/core/catalog_book.h"
#include "stock/core/free_items_book.h"
#include "stock/core/shelf_store.h"
#include "stock/core/stock_ledger.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <map>

using namespace kavlo_test;
using kavlo::books::StorageKey;
using kavlo::stock::CatalogBook;
using kavlo::stock::FreeItemsBook;
using kavlo::stock::ShelfStores;
using kavlo::stock::StockLedger;
using kavlo::stock::StockMoveType;
namespace keys = kavlo::books::keys;

namespace {

class StockBooksTest : public StockTest {
protected:
    StockLedger ledger{*context.books, *context.actor};
    ShelfStores shelves{*context.books, &clock};

    std::string stored(StorageKey key) { return context.store.of(key).getString(key.name()).value_or(std::string()); }
    // Every text the stock module writes, by key.
    std::map<std::string, std::string> stockTexts() {
        std::map<std::string, std::string> texts;
        for (const StorageKey key : {keys::stockBatches, keys::stockMoves, keys::docCounters, keys::shelves, keys::catalogs,
                                     keys::freeItems})
            texts[key.key] = stored(key);
        return texts;
    }
};

TEST_F(StockBooksTest, AWriteTheStoreRefusesLeavesTheStockListsAsStoredAndTheChangeForTheNextWrite) {
    storeLots({{"a", "Rice", 10, 2}});
    db().setString(keys::stockMoves.name(),
                   R"([{"ts":"2024-03-01T09:00:00.000","name":"Rice","type":"adjust","delta":10,"qty":10,"sold":0,)"
                   R"("left":10,"docNo":"IA-000001"}])");
    db().setString(keys::docCounters.name(), R"({"IA":1})");
    db().setString(keys::shelves.name(), R"([{"id":"shelf_1","name":"Front","createdAt":"2024-03-01T09:00:00.000"}])");
    db().setString(keys::catalogs.name(), R"([{"name":"Drinks","createdAt":"2024-03-01T09:00:00.000","id":"c1"}])");
    db().setString(keys::freeItems.name(), R"([{"name":"Delivery","uses":1,"id":"f1","price":5}])");
    const std::map<std::string, std::string> before = stockTexts();
    const RecordList& log = context.books->list(keys::stockMoves).list();
    ASSERT_EQ(log.size(), 1u);
    shelves.merchant().load();
    ASSERT_EQ(context.books->list(keys::shelves).list().size(), 1u);
    RecordList catalogs = CatalogBook::load(*context.books);
    QCoreApplication::processEvents();  // the signals of the writes above are told
    QSignalSpy told(context.books.get(), &kavlo::books::Books::changed);

    refuseWrites(db());  // every write of the main database fails, as on a full disk
    lots.consume(QStringLiteral("Rice"), 3, 1.0);
    EXPECT_ANY_THROW(lots.save());
    ledger.record(Json{{"name", "Rice"}, {"quantity", 7}, {"sold", 0}}, -3, StockMoveType::adjust);
    ASSERT_TRUE(awaitDone(ledger.flush()));  // a failed flush is logged, not thrown
    ASSERT_TRUE(shelves.merchant().create(QStringLiteral("Back room")));
    EXPECT_ANY_THROW(shelves.merchant().save());
    ASSERT_TRUE(CatalogBook::create(catalogs.rows.mutate(), QStringLiteral("Tea"), &clock));
    EXPECT_ANY_THROW(CatalogBook::save(*context.books, catalogs, false, &clock));
    EXPECT_ANY_THROW(FreeItemsBook::rememberLines(*context.books, {Json{{"name", "Wrapping"}, {"price", 2}, {"tracked", false}}}, &clock));

    EXPECT_EQ(stockTexts(), before);
    EXPECT_EQ(context.books->list(keys::stockMoves).list().size(), 1u);  // the books' log is as it was read
    QCoreApplication::processEvents();
    EXPECT_EQ(told.count(), 0);
    EXPECT_TRUE(lots.dirty());
    EXPECT_EQ(consumedOf("a"), 5);  // the changes wait in memory for the next write
    EXPECT_EQ(ledger.pending().size(), 1u);
    EXPECT_EQ(shelves.merchant().live().size(), 2u);

    acceptWrites(db());
    lots.save();
    EXPECT_FALSE(lots.dirty());
    EXPECT_EQ(rowsOf(stored(keys::stockBatches)).at(0).value("consumed", 0), 5);
    ASSERT_EQ(told.count(), 1);  // told at once, not at the next turn of the event loop
    EXPECT_EQ(told.at(0).at(0).toStringList(), QStringList{keys::stockBatches.name()});

    ASSERT_TRUE(awaitDone(ledger.flush()));
    EXPECT_TRUE(ledger.pending().empty());
    const std::vector<Json> moves = rowsOf(stored(keys::stockMoves));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].value("docNo", ""), "IA-000002");  // numbered and counted in the same write
    EXPECT_EQ(stored(keys::docCounters), R"({"IA":2})");
    EXPECT_EQ(context.books->list(keys::stockMoves).list().size(), 2u);

    shelves.merchant().save();
    EXPECT_EQ(rowsOf(stored(keys::shelves)).size(), 2u);
    EXPECT_EQ(context.books->list(keys::shelves).list().size(), 2u);  // the books' own list reads it again
}

}  // namespace
