// A change numbered on this thread and written on a worker: when another writer gives numbers of
// a series the change numbered before its transaction runs (an import's prepared change, a pull's
// renumbering), the numbers it holds may be that writer's, so the change is refused and writes
// nothing; the next save numbers past both. A counter of another series moving is no reason.
#include "books/books.h"
#include "books/books_change.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "store/store_error.h"
#include "await.h"
#include "held_workers.h"
#include "../services/store_fixture.h"

#include <gtest/gtest.h>

using kavlo::books::Books;
using kavlo_test::parseJson;
using kavlo::books::BooksChange;
namespace keys = kavlo::books::keys;

namespace {

class CountersMovedTest : public kavlo_test::StoreTest {
protected:
    std::string stored(kavlo::books::StorageKey key) { return db().getString(key.name()).value_or(""); }

    DocNumbering numbering{context.store};
    Books books{context.store, &numbering};
};

QCoro::Task<std::string> outcomeOf(BooksChange& change) {
    try {
        co_await change.commitAsync();
    } catch (const StateError& e) {
        co_return e.refusal() == StateRefusal::changedElsewhere ? "refused" : "refused otherwise";
    }
    co_return "written";
}

TEST_F(CountersMovedTest, AChangeWhoseSeriesGaveNumbersBeforeItsTransactionIsRefused) {
    struct Case {
        const char* meanwhile;  // the counters another writer stores before the transaction; nullptr: none
        const char* outcome;
        const char* sales;     // stored afterwards
        const char* counters;  // stored afterwards
    };
    for (const Case& c : {
             Case{nullptr, "written", R"([{"id":"b","docNo":"SI-000001"}])", R"({"SI":1})"},
             Case{R"({"SI":1})", "refused", "[]", R"({"SI":1})"},
             Case{R"({"PI":7})", "written", R"([{"id":"b","docNo":"SI-000001"}])", R"({"PI":7,"SI":1})"},
         }) {
        SCOPED_TRACE(c.meanwhile ? c.meanwhile : "nothing meanwhile");
        db().setString(keys::sales.name(), "[]");
        db().setString(keys::docCounters.name(), "{}");
        ASSERT_TRUE(kavlo_test::awaitDone(books.list(keys::sales).load()));  // tracked: written on a worker

        std::optional<std::string> outcome;
        {
            kavlo_test::HeldWorkers held;
            BooksChange change(books);
            change.list(keys::sales).rows.push_back(parseJson(R"({"id":"b"})"));
            auto writing = outcomeOf(change);  // numbered SI-000001 here; the transaction waits for a worker
            if (c.meanwhile) db().setString(keys::docCounters.name(), c.meanwhile);
            held.let();
            outcome = kavlo_test::await(std::move(writing));
        }
        EXPECT_EQ(outcome, std::optional<std::string>(c.outcome));
        EXPECT_EQ(stored(keys::sales), c.sales);
        EXPECT_EQ(stored(keys::docCounters), c.counters);

        // Saved again, the sale is numbered past what the other writer gave.
        if (std::string(c.outcome) == "refused") {
            BooksChange again(books);
            again.list(keys::sales).rows.push_back(parseJson(R"({"id":"b"})"));
            again.commit();
            EXPECT_EQ(stored(keys::sales), R"([{"id":"b","docNo":"SI-000002"}])");
        }
    }
}

}  // namespace
