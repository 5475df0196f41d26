// A change read and edited away from the window and written on a worker: one transaction with the
// same refusals as a change committed on the window's thread, one announcement, the repositories
// brought up to date.

#include "books/books.h"
#include "books/books_change.h"
#include "books/list_repository.h"
#include "books/prepared_change.h"
#include "books/storage_keys.h"
#include "storage/local_db.h"
#include "store/store_error.h"
#include "await.h"
#include "../services/store_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kavlo_test;
using namespace kavlo::books;

namespace {

class PreparedChangeTest : public StoreTest {
protected:
    PreparedChangeTest() {
        context.store.remoteChange().consume(context.store.remoteChange().keys());
        store(keys::sales, R"([{"id":"s1","total":10}])");
        store(keys::inventory, R"([{"id":"p1","name":"Tea","quantity":10,"sold":2}])");
        kavlo_test::settle();  // the books hear these writes on the next turn
    }
    ~PreparedChangeTest() override { context.store.remoteChange().consume(context.store.remoteChange().keys()); }

    std::string stored(StorageKey key) { return context.store.of(key).getString(key.name()).value_or(std::string()); }
    void store(StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    RecordList read(StorageKey key) { return *kavlo_test::await(books.readAsync(key)); }

    // The commit's outcome: "" when written, else the kind of what it threw.
    std::string commit(PreparedChange& change) {
        auto run = [](PreparedChange& c) -> QCoro::Task<std::string> {
            std::string outcome;
            try {
                co_await c.commit();
            } catch (const StateError& e) {
                outcome = std::string("refused: ") + e.what();
            } catch (const std::exception& e) {
                outcome = std::string("failed: ") + e.what();
            }
            co_return outcome;
        };
        return kavlo_test::await(run(change)).value_or("did not end");
    }

    Books books{context.store};
};

}  // namespace

TEST_F(PreparedChangeTest, WritesItsListsAndTextsInOneGoAndTheRepositoriesTakeTheRowsWritten) {
    ListRepository& sales = books.list(keys::sales);
    ASSERT_EQ(sales.list().size(), 1u);
    const RecordList* kept = &sales.current();
    QSignalSpy booksSpy(&books, &Books::changed);
    QSignalSpy salesSpy(&sales, &ListRepository::changed);

    PreparedChange change(books);
    RecordList newSales = read(keys::sales);
    newSales.rows.push_back(parseJson(R"({"id":"s2","total":4})"));
    RecordList stock = read(keys::inventory);
    stock[0]["sold"] = 3;
    change.add(keys::sales, std::move(newSales));
    change.add(keys::inventory, std::move(stock));
    change.putText(keys::docCounters, [](const std::optional<std::string>& was) -> std::optional<std::string> {
        return was ? std::nullopt : std::optional<std::string>(R"({"SI":2})");
    });
    EXPECT_THROW(change.add(keys::sales, RecordList()), std::invalid_argument);
    EXPECT_THROW(change.putText(keys::contracts, {}), std::invalid_argument);  // another database

    EXPECT_EQ(commit(change), "");
    EXPECT_TRUE(change.committed());
    EXPECT_EQ(stored(keys::sales), R"([{"id":"s1","total":10},{"id":"s2","total":4}])");
    EXPECT_EQ(stored(keys::inventory), R"([{"id":"p1","name":"Tea","quantity":10,"sold":3}])");
    EXPECT_EQ(stored(keys::docCounters), R"({"SI":2})");
    const QStringList all{QStringLiteral("kavlo_sales"), QStringLiteral("kavlo_inventory"), QStringLiteral("kavlo_doc_counters")};
    ASSERT_EQ(booksSpy.count(), 1);
    EXPECT_EQ(booksSpy.at(0).at(0).toStringList(), all);
    ASSERT_EQ(salesSpy.count(), 1);
    // The kept list is the same object, holding the rows written, and needs no read.
    EXPECT_EQ(&sales.current(), kept);
    EXPECT_FALSE(sales.stale());
    ASSERT_EQ(sales.current().size(), 2u);
    EXPECT_EQ(sales.current()[1]["id"], "s2");
    EXPECT_TRUE(context.store.of(keys::sales).unchangedSinceRead(keys::sales.name(), sales.current()));
    // Heard as its own write: nothing is told again on the next turn, and the write is marked to push.
    kavlo_test::settle();
    EXPECT_EQ(booksSpy.count(), 1);
    EXPECT_TRUE(db().lists().pendingTime(keys::sales.name()).has_value());
    EXPECT_EQ(commit(change), "failed: the change was committed already");
}

// Nothing is written when the validator, a text step or the store refuses, and the books are told
// nothing; the error reaches the caller as it was thrown.
TEST_F(PreparedChangeTest, ARefusedOrFailedCommitWritesNothing) {
    const std::string sales = stored(keys::sales);
    const std::string stock = stored(keys::inventory);
    QSignalSpy booksSpy(&books, &Books::changed);
    const auto prepared = [this](PreparedChange& change) {
        RecordList newSales = read(keys::sales);
        newSales.rows.push_back(parseJson(R"({"id":"s2","total":4})"));
        RecordList newStock = read(keys::inventory);
        newStock[0]["sold"] = 3;
        change.add(keys::sales, std::move(newSales));
        change.add(keys::inventory, std::move(newStock));
    };
    {
        PreparedChange change(books);
        prepared(change);
        change.validateWith([](const ListsByKey& before, const ListsByKey& after) {
            if (after.at(QStringLiteral("kavlo_inventory"))[0]["sold"] != before.at(QStringLiteral("kavlo_inventory"))[0]["sold"])
                throw StateError("stock would go below zero");
        }, {QStringLiteral("kavlo_inventory")});
        EXPECT_EQ(commit(change), "refused: stock would go below zero");
        EXPECT_FALSE(change.committed());
    }
    {
        PreparedChange change(books);
        prepared(change);
        change.putText(keys::docCounters, [](const std::optional<std::string>&) -> std::optional<std::string> {
            throw std::runtime_error("a counter moved");
        });
        EXPECT_EQ(commit(change), "failed: a counter moved");
    }
    EXPECT_EQ(stored(keys::sales), sales);
    EXPECT_EQ(stored(keys::inventory), stock);
    {
        // Another writer changed the same product after the lists were read.
        PreparedChange change(books);
        prepared(change);
        store(keys::inventory, R"([{"id":"p1","name":"Tea","quantity":10,"sold":5}])");
        booksSpy.clear();
        kavlo_test::settle();
        booksSpy.clear();
        EXPECT_EQ(commit(change), "refused: Record changed on another device");
    }
    EXPECT_EQ(stored(keys::sales), sales);
    EXPECT_EQ(stored(keys::inventory), R"([{"id":"p1","name":"Tea","quantity":10,"sold":5}])");
    kavlo_test::settle();
    EXPECT_EQ(booksSpy.count(), 0);
    EXPECT_FALSE(stored(keys::docCounters).size() > 0);
}

// A sale saved on the window's thread after the lists were read is kept: the write merges it, and
// the repository holds both rows afterwards.
TEST_F(PreparedChangeTest, ARecordSavedMeanwhileIsMergedNotLost) {
    ListRepository& sales = books.list(keys::sales);
    PreparedChange change(books);
    RecordList prepared = read(keys::sales);
    prepared.rows.push_back(parseJson(R"({"id":"imported","total":7})"));
    change.add(keys::sales, std::move(prepared));
    {
        BooksChange sale(books);
        sale.list(keys::sales).rows.push_back(parseJson(R"({"id":"till","total":3})"));
        sale.commit();
    }
    EXPECT_EQ(commit(change), "");
    const std::string text = stored(keys::sales);
    EXPECT_NE(text.find(R"("id":"till")"), std::string::npos);
    EXPECT_NE(text.find(R"("id":"imported")"), std::string::npos);
    EXPECT_FALSE(sales.stale());
    ASSERT_EQ(sales.list().size(), 3u);
    QStringList ids;
    for (const Json& row : sales.list()) ids << json::text(row, "id");
    EXPECT_TRUE(ids.contains(QStringLiteral("till")) && ids.contains(QStringLiteral("imported")));
}

// The window's thread goes on writing other lists while the worker writes; a repository written
// after the prepared lists were handed over reads the store again instead of taking older rows.
TEST_F(PreparedChangeTest, TheWindowWritesMeanwhileAndNoRepositoryTakesRowsOlderThanTheStore) {
    ListRepository& stock = books.list(keys::inventory);
    ASSERT_EQ(stock.list().size(), 1u);
    PreparedChange change(books);
    RecordList prepared = read(keys::inventory);
    prepared[0]["sold"] = 4;
    change.add(keys::inventory, std::move(prepared));
    auto run = [](PreparedChange& c, Books& b) -> QCoro::Task<> {
        auto committing = c.commit();
        // Written on the window's thread while the worker may still be writing: another list,
        // which the store's lock orders after or before the worker's transaction.
        BooksChange sale(b);
        sale.list(keys::sales).rows.push_back(parseJson(R"({"id":"s9","total":1})"));
        sale.commit();
        co_await committing;
    };
    ASSERT_TRUE(kavlo_test::awaitDone(run(change, books)));
    EXPECT_EQ(stored(keys::inventory), R"([{"id":"p1","name":"Tea","quantity":10,"sold":4}])");
    EXPECT_NE(stored(keys::sales).find(R"("id":"s9")"), std::string::npos);
    EXPECT_EQ(stock.list()[0]["sold"], 4);

    // A write over the key between the worker's end and the hand-over: the repository reads again.
    PreparedChange later(books);
    RecordList again = read(keys::inventory);
    again[0]["sold"] = 6;
    later.add(keys::inventory, std::move(again));
    // Either order may come: the other write first (the commit is refused), or the commit first.
    auto racing = [](PreparedChange& c) -> QCoro::Task<> {
        try {
            auto committing = c.commit();
            co_await committing;
        } catch (const StateError&) {
        }
    };
    auto task = racing(later);
    // Stored by another writer before the commit's continuation runs on this thread.
    store(keys::inventory, R"([{"id":"p1","name":"Tea","quantity":10,"sold":8}])");
    ASSERT_TRUE(kavlo_test::awaitDone(std::move(task)));
    EXPECT_EQ(json::number(parseJson(stored(keys::inventory))[0], "sold"), 8);
    EXPECT_EQ(stock.list()[0]["sold"], 8);
}

// The books may go while the worker writes (the program or a test closing): the commit ends
// without reaching them or the lists' holders, and what the worker wrote stays written.
TEST_F(PreparedChangeTest, ACommitWhoseBooksWentMeanwhileEndsWithoutReachingThem) {
    auto gone = std::make_unique<Books>(context.store);
    bool taken = false;
    PreparedChange change(*gone);
    RecordList sales = read(keys::sales);
    sales.rows.push_back(parseJson(R"({"id":"s2","total":4})"));
    change.add(keys::sales, std::move(sales), [&taken](RecordList&) { return taken = true; });
    auto writing = change.commit();
    gone.reset();
    EXPECT_TRUE(kavlo_test::awaitDone(std::move(writing)));
    EXPECT_FALSE(taken);
    EXPECT_EQ(stored(keys::sales), R"([{"id":"s1","total":10},{"id":"s2","total":4}])");
}
