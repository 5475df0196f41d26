// The last number a counter gives out: every number a device makes reads back as itself, a counter
// at the last number refuses the next one (document numbers and serials alike), and a number past
// it, in a list being numbered or in a pulled list, neither raises a counter nor keeps the later
// numbers from being counted and checked.
#include "await.h"
#include "books/books.h"
#include "books/books_change.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

using kavlo_test::parseJson;
using kavlo_test::rowsOf;
using kavlo_test::StoreTest;
namespace keys = kavlo::books::keys;

namespace {

constexpr qint64 kLastGiven = DocNumbering::kLastNumber;

const DocSeries& salesSeries() { return DocSeriesRegistry::series("sales_invoice"); }

TEST(DocNumberLimitTest, EveryNumberADeviceMakesReadsBackAsItself) {
    for (const DocSeries& series : DocSeriesRegistry::all()) {
        for (const qint64 n : {qint64(1), qint64(999999), qint64(1000000), kLastGiven - 1, kLastGiven}) {
            const QString made = series.format(n);
            const ParsedDocNo expected{series.prefix, n};
            EXPECT_EQ(DocNumbering::parse(made), expected) << made.toStdString();
            EXPECT_EQ(DocNumbering::parseUtf8(made.toStdString()), expected) << made.toStdString();
            EXPECT_TRUE(DocNumbering::counts(n));
        }
    }
    EXPECT_EQ(DocNumbering::nextAfter(kLastGiven - 1, "SI"), kLastGiven);
    EXPECT_THROW(DocNumbering::nextAfter(kLastGiven, "SI"), NumbersUsedUp);
    EXPECT_FALSE(DocNumbering::counts(kLastGiven + 1));
    EXPECT_FALSE(DocNumbering::counts(-1));
}

TEST(DocNumberLimitTest, StoredCountersPastTheLastNumberReadAsNone) {
    struct Case {
        const char* stored;
        const char* read;
    };
    for (const Case& c : {
             Case{R"({"SI":999999999})", R"({"SI":999999999})"},
             Case{R"({"SI":1000000000})", "{}"},
             Case{R"({"SI":1000000000012})", "{}"},
             Case{R"({"SI":18446744073709551615})", "{}"},
             Case{R"({"SI":-3})", "{}"},
             Case{R"({"SI":999999999.5})", R"({"SI":999999999})"},
             Case{R"({"SI":1e300})", "{}"},
             Case{R"({"SI":"1000000000000"})", "{}"},
             Case{R"({"SI":"41","PI":1000000000,"P":7})", R"({"SI":41,"P":7})"},
         }) {
        EXPECT_EQ(json::dump(DocNumbering::countersOf(std::string(c.stored))), c.read) << c.stored;
    }
    // The serial counters read the same way.
    struct Serial {
        const char* stored;
        qint64 read;
    };
    for (const Serial& c : {Serial{"999999999.0", kLastGiven}, Serial{"1000000000.0", 0}, Serial{"1e12", 0}, Serial{"12.0", 12}})
        EXPECT_EQ(kavlo::books::serialOf(std::string(c.stored)), c.read) << c.stored;
}

class DocNumberLimitsTest : public StoreTest {
protected:
    Json counters() { return parseJson(db().getString(DocNumbering::kCountersKey).value_or("{}")); }
    std::string countersText() { return db().getString(DocNumbering::kCountersKey).value_or(""); }

    // Numbers the rows as a list saved on its own is; "refused" when the series is used up.
    std::string stamp(std::vector<Json>& rows) {
        auto task = [](DocNumbering& numbering, std::vector<Json>& rows) -> QCoro::Task<std::string> {
            try {
                co_await numbering.stampMaps(rows, &salesSeries());
            } catch (const NumbersUsedUp&) {
                co_return "refused";
            }
            co_return "numbered";
        };
        return kavlo_test::await(task(*context.docNumbering, rows)).value_or("not done");
    }

    std::optional<int> settle(const std::string& pulled) {
        return kavlo_test::await(context.docNumbering->settlePulled(
            keys::sales.databaseName(), keys::sales.name(), std::make_shared<const std::string>(pulled)));
    }

    std::vector<std::string> storedNumbers() {
        std::vector<std::string> out;
        for (const Json& r : db().loadList(keys::sales.name()).rows) out.push_back(json::text(r, "docNo", "-").toStdString());
        return out;
    }
};

// A number of the list counts up to the last number; any number past it (read or not) is left out,
// and the rows without a number are numbered past the others.
TEST_F(DocNumberLimitsTest, NumbersOfTheListPastTheLastNumberRaiseNoCounter) {
    struct Case {
        const char* held;
        const char* given;  // the new row's number, or "refused"
        qint64 counter;
    };
    for (const Case& c : {
             Case{"SI-999999998", "SI-999999999", kLastGiven},
             Case{"SI-999999999", "refused", kLastGiven},
             Case{"SI-1000000000", "SI-000042", 42},
             Case{"SI-999999999999", "SI-000042", 42},
             Case{"SI-1000000000000", "SI-000042", 42},
             Case{"SI-99999999999999999999", "SI-000042", 42},
         }) {
        SCOPED_TRACE(c.held);
        db().setString(DocNumbering::kCountersKey, "{}");
        auto rows = rowsOf(std::string(R"([{"docNo":")") + c.held + R"("},{"docNo":"SI-000041"},{"id":"n"}])");
        const std::string outcome = stamp(rows);
        if (std::string(c.given) == "refused") {
            EXPECT_EQ(outcome, "refused");
            EXPECT_FALSE(json::hasText(rows[2], "docNo"));
            EXPECT_EQ(countersText(), "{}");  // nothing written
        } else {
            EXPECT_EQ(outcome, "numbered");
            EXPECT_EQ(json::text(rows[2], "docNo"), c.given);
            EXPECT_EQ(counters()["SI"], c.counter);
        }
    }
}

// A counter stored past the last number (an earlier release counted a far number) reads as none:
// the list's own numbers raise it again, and numbering goes on readably.
TEST_F(DocNumberLimitsTest, ACounterStoredPastTheLastNumberIsRaisedAgainFromTheList) {
    db().setString(DocNumbering::kCountersKey, R"({"SI":1000000000012,"PI":4})");
    auto rows = rowsOf(R"([{"docNo":"SI-1000000000012"},{"docNo":"SI-999999999999"},{"docNo":"SI-000041"},{"id":"n"}])");
    EXPECT_EQ(stamp(rows), "numbered");
    EXPECT_EQ(json::text(rows[3], "docNo"), "SI-000042");
    EXPECT_EQ(countersText(), R"({"PI":4,"SI":42})");
}

// A sale's change at a used-up counter is refused whole: neither the sale nor a counter is written.
TEST_F(DocNumberLimitsTest, AChangeAtAUsedUpCounterWritesNothing) {
    struct Case {
        const char* what;
        kavlo::books::StorageKey key;
        const char* stored;
    };
    for (const Case& c : {Case{"document number", keys::docCounters, R"({"SI":999999999})"},
                          Case{"serial", keys::invoiceSerial, "999999999.0"}}) {
        SCOPED_TRACE(c.what);
        db().setString(keys::sales.name(), "[]");
        db().setString(DocNumbering::kCountersKey, "{}");
        db().remove(keys::invoiceSerial.name());
        db().setString(c.key.name(), c.stored);
        kavlo::books::Books books(context.store, context.docNumbering.get());
        EXPECT_THROW(
            {
                kavlo::books::BooksChange change(books);
                const qint64 serial = change.takeSerial(keys::invoiceSerial);
                Json sale = Json::object();
                sale["id"] = "s1";
                sale["invoiceSerial"] = serial;
                change.list(keys::sales).rows.push_back(std::move(sale));
                change.commit();
            },
            NumbersUsedUp);
        EXPECT_EQ(db().getString(keys::sales.name()), "[]");
        EXPECT_EQ(db().getString(c.key.name()), c.stored);
    }
}

// A pulled number counts up to the last number. Past it, it raises nothing, and a later pulled
// number is counted and checked as before: the local sale holding it moves.
TEST_F(DocNumberLimitsTest, APulledNumberPastTheLastOneNeitherRaisesNorStopsTheLaterChecks) {
    struct Case {
        const char* pulled;
        const char* counters;         // after the settling
        const char* localAfterFirst;  // the local sale "a" holding SI-000005, which the pull's "y" holds too
    };
    for (const Case& c : {
             Case{"SI-999999998", R"({"SI":999999999})", "SI-999999999"},
             Case{"SI-1000000000", R"({"SI":6})", "SI-000006"},
             Case{"SI-999999999999", R"({"SI":6})", "SI-000006"},
             Case{"SI-1000000000000", R"({"SI":6})", "SI-000006"},
             Case{"SI-99999999999999999999", R"({"SI":6})", "SI-000006"},
         }) {
        SCOPED_TRACE(c.pulled);
        db().setString(DocNumbering::kCountersKey, R"({"SI":5})");
        db().setString(keys::sales.name(), "[]");
        RecordList local(rowsOf(R"([{"id":"a","docNo":"SI-000005","date":"2024-03-01"}])"));
        db().saveList(keys::sales.name(), local);
        const std::string first = std::string(R"([{"id":"x","docNo":")") + c.pulled + R"("},{"id":"y","docNo":"SI-000005"}])";
        EXPECT_EQ(settle(first), 1);
        EXPECT_EQ(countersText(), c.counters);
        EXPECT_EQ(storedNumbers(), (std::vector<std::string>{c.localAfterFirst}));

        // The next pull holds the moved sale and a later number another local sale holds.
        RecordList more = db().loadList(keys::sales.name());
        more.rows.push_back(parseJson(R"({"id":"b","docNo":"SI-000007","date":"2024-03-02"})"));
        db().saveList(keys::sales.name(), more);
        const std::string second = first.substr(0, first.size() - 1) + R"(,{"id":"z","docNo":"SI-000007"}])";
        if (counters()["SI"] == kLastGiven) {
            // The series is used up: the clash cannot be given a new number, and nothing is written.
            const auto refused = [](DocNumbering& n, std::string text) -> QCoro::Task<bool> {
                try {
                    co_await n.settlePulled(keys::sales.databaseName(), keys::sales.name(),
                                            std::make_shared<const std::string>(std::move(text)));
                } catch (const NumbersUsedUp&) {
                    co_return true;
                }
                co_return false;
            };
            EXPECT_EQ(kavlo_test::await(refused(*context.docNumbering, second)), std::optional<bool>(true));
            EXPECT_EQ(storedNumbers(), (std::vector<std::string>{c.localAfterFirst, "SI-000007"}));
            continue;
        }
        EXPECT_EQ(settle(second), 1);
        EXPECT_EQ(storedNumbers(), (std::vector<std::string>{c.localAfterFirst, "SI-000008"}));
        EXPECT_EQ(countersText(), R"({"SI":8})");
    }
}

// A pulled number at the last one uses the series up: the counter goes there, and the next
// number asked for is refused rather than given unreadable or twice.
TEST_F(DocNumberLimitsTest, APulledNumberAtTheLastOneUsesTheSeriesUp) {
    for (const bool clash : {false, true}) {
        SCOPED_TRACE(clash ? "a local sale holds a pulled number" : "no clash");
        db().setString(DocNumbering::kCountersKey, R"({"SI":5})");
        db().setString(keys::sales.name(), "[]");
        RecordList local(rowsOf(clash ? R"([{"id":"a","docNo":"SI-000005"}])" : "[]"));
        db().saveList(keys::sales.name(), local);
        const auto pulled = std::make_shared<const std::string>(R"([{"id":"x","docNo":"SI-999999999"},{"id":"y","docNo":"SI-000005"}])");
        const auto outcome = [](DocNumbering& n, std::shared_ptr<const std::string> text) -> QCoro::Task<std::string> {
            try {
                const int moved = co_await n.settlePulled(keys::sales.databaseName(), keys::sales.name(), std::move(text));
                co_return std::to_string(moved);
            } catch (const NumbersUsedUp&) {
                co_return "refused";
            }
        };
        // The clash cannot be given a new number; the raise is written all the same.
        EXPECT_EQ(kavlo_test::await(outcome(*context.docNumbering, pulled)), std::optional<std::string>(clash ? "refused" : "0"));
        EXPECT_EQ(countersText(), R"({"SI":999999999})");
        EXPECT_EQ(storedNumbers(), clash ? std::vector<std::string>{"SI-000005"} : std::vector<std::string>{});
        auto rows = rowsOf(R"([{"id":"n"}])");
        EXPECT_EQ(stamp(rows), "refused");
        EXPECT_FALSE(json::hasText(rows[0], "docNo"));
    }
}

}  // namespace
