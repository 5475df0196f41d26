// A change of the institution's lists numbers from the counters of the main database, which its
// transaction cannot hold: the counters are stored first, in a write of their own, then the lists.
// Both writes run on a worker, never on the calling thread, and a failed write of the lists leaves
// a gap in the numbers, never a number given twice. The same for a change committed from the
// window (BooksChange::commitAsync) and for a long job's prepared change (PreparedChange).

#include "books/books.h"
#include "books/books_change.h"
#include "books/doc_numbering.h"
#include "books/prepared_change.h"
#include "books/storage_keys.h"
#include "store/store_error.h"
#include "await.h"
#include "held_workers.h"
#include "log_capture.h"
#include "wait.h"
#include "../services/store_fixture.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <functional>

namespace {

using kavlo::books::Books;
using kavlo::books::BooksChange;
using kavlo::books::PreparedChange;
using kavlo_test::parseJson;
namespace keys = kavlo::books::keys;

enum class Writer { fromTheWindow, prepared };

std::string nameOf(Writer writer) { return writer == Writer::fromTheWindow ? "BooksChange" : "PreparedChange"; }

class CountersFirstTest : public kavlo_test::StoreTest {
protected:
    CountersFirstTest() { QLoggingCategory::setFilterRules(QStringLiteral("kavlo.store.debug=true")); }
    ~CountersFirstTest() override { QLoggingCategory::setFilterRules(QString()); }

    std::string stored(kavlo::books::StorageKey key) { return context.store.of(key).getString(key.name()).value_or(""); }
    void store(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }

    // Adds an employee without a number and commits with `writer`; `lastStep`, when given, is a text
    // step of the lists' transaction (on the institution database). "" when written, else "refused".
    QCoro::Task<std::string> addEmployee(Writer writer, std::string name,
                                         std::function<std::optional<std::string>(const std::optional<std::string>&)> lastStep) {
        Json row = Json::object();
        row["name"] = name;
        try {
            if (writer == Writer::fromTheWindow) {
                BooksChange change(books);
                change.list(keys::instEmployees).rows.push_back(std::move(row));
                if (lastStep) change.putText(keys::orgInfo, lastStep);
                co_await change.commitAsync();
            } else {
                RecordList employees = co_await books.readAsync(keys::instEmployees);
                employees.rows.push_back(std::move(row));
                PreparedChange change(books);
                change.add(keys::instEmployees, std::move(employees));
                if (lastStep) change.putText(keys::orgInfo, lastStep);
                co_await change.commit();
            }
        } catch (const StateError&) {
            co_return "refused";
        }
        co_return "";
    }

    DocNumbering numbering{context.store};
    Books books{context.store, &numbering};
};

TEST_F(CountersFirstTest, TheCountersAndTheListsAreWrittenOnWorkersNeverByTheCallingThread) {
    for (const Writer writer : {Writer::fromTheWindow, Writer::prepared}) {
        SCOPED_TRACE(nameOf(writer));
        store(keys::docCounters, R"({"SI":4})");
        store(keys::instEmployees, "[]");
        ASSERT_TRUE(kavlo_test::awaitDone(books.list(keys::instEmployees).load()));
        kavlo_test::settle();

        std::optional<std::string> outcome;
        const QStringList lines = kavlo_test::logged([&] {
            kavlo_test::HeldWorkers held;
            auto writing = addEmployee(writer, "Awa", {});
            // Every turn the window has while the workers are held: nothing may be stored by it.
            kavlo_test::settle();
            EXPECT_EQ(stored(keys::docCounters), R"({"SI":4})");
            EXPECT_EQ(stored(keys::instEmployees), "[]");
            held.let();
            outcome = kavlo_test::await(std::move(writing));
        });
        ASSERT_EQ(outcome, std::optional<std::string>(""));
        EXPECT_EQ(lines.filter(QStringLiteral("written on the calling thread")), QStringList());
        EXPECT_EQ(stored(keys::docCounters), R"({"SI":4,"EMP":1})");
        EXPECT_EQ(parseJson(stored(keys::instEmployees))[0]["docNo"], "EMP-000001");
        store(keys::docCounters, "{}");
    }
}

TEST_F(CountersFirstTest, AFailedWriteOfTheListsLeavesAGapNeverANumberTwice) {
    const auto refuse = [](const std::optional<std::string>&) -> std::optional<std::string> {
        throw StateError(StateRefusal::changedElsewhere, "the profile changed meanwhile");
    };
    for (const Writer writer : {Writer::fromTheWindow, Writer::prepared}) {
        SCOPED_TRACE(nameOf(writer));
        store(keys::docCounters, "{}");
        store(keys::instEmployees, R"([{"name":"Awa","docNo":"EMP-000001"}])");
        ASSERT_TRUE(kavlo_test::awaitDone(books.list(keys::instEmployees).load()));
        kavlo_test::settle();

        // The lists' transaction fails after the counters were stored: number 2 was given and is gone.
        EXPECT_EQ(kavlo_test::await(addEmployee(writer, "Binta", refuse)), std::optional<std::string>("refused"));
        EXPECT_EQ(stored(keys::docCounters), R"({"EMP":2})");
        EXPECT_EQ(stored(keys::instEmployees), R"([{"name":"Awa","docNo":"EMP-000001"}])");

        // Saved again, the row takes the next number, past the one the failed write gave.
        EXPECT_EQ(kavlo_test::await(addEmployee(writer, "Binta", {})), std::optional<std::string>(""));
        EXPECT_EQ(stored(keys::docCounters), R"({"EMP":3})");
        const Json employees = parseJson(stored(keys::instEmployees));
        ASSERT_EQ(employees.size(), 2u);
        EXPECT_EQ(employees[1]["name"], "Binta");
        EXPECT_EQ(employees[1]["docNo"], "EMP-000003");
    }
}

}  // namespace
