// Which series numbers which list, and the rules every change of the books keeps by itself: the
// rows of the lists it holds are numbered at the commit, and a change that holds the customers or
// the suppliers is checked for the account names, without the caller asking for either.

#include "books/books.h"
#include "books/books_change.h"
#include "books/numbered_lists.h"
#include "books/prepared_change.h"
#include "books/storage_keys.h"
#include "books/doc_numbering.h"
#include "store/store_error.h"
#include "await.h"
#include "../services/store_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kavlo_test;
using namespace kavlo::books;

namespace {

class NumberedListsTest : public StoreTest {
protected:
    std::string stored(StorageKey key) { return db().getString(key.name()).value_or(std::string()); }
    void store(StorageKey key, const std::string& text) { db().setString(key.name(), text); }

    DocNumbering numbering{context.store};
    Books books{context.store, &numbering};
};

}  // namespace

TEST(NumberedListsTableTest, EachListHasTheSeriesItsRowsAreNumberedIn) {
    struct Case {
        StorageKey key;
        const char* prefix;  // nullptr: the list carries no numbers
    };
    const Case cases[] = {
        {keys::sales, "SI"},         {keys::inventory, "P"},     {keys::purchases, "PI"},
        {keys::quotes, "QT"},        {keys::customers, "C"},     {keys::suppliers, "S"},
        {keys::expenses, "EXP"},     {keys::sellerReturns, "SR"}, {keys::stockMoves, "IA"},
        {keys::stockBatches, nullptr}, {keys::cashTransactions, nullptr}, {keys::instSellerReturns, "SR"},
        {keys::importBatches, nullptr},
        // The institution's lists: their numbers come from the same counters as the shop's.
        {keys::instDocuments, "SI"},  {keys::instProducts, "P"},  {keys::instEmployees, "EMP"},
        {keys::instExpenses, "EXP"},  {keys::contracts, "CTR"},   {keys::banks, "BA"},
        {keys::assets, "AST"},        {keys::instExpiry, nullptr}, {keys::orgInfo, nullptr},
        {keys::privateAccounts, "PA"}, {keys::privateDeals, "PD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.key);
        const DocSeries* series = seriesOf(c.key);
        EXPECT_EQ(series ? series->prefix.toStdString() : std::string("(none)"), c.prefix ? c.prefix : "(none)");
        EXPECT_EQ(numberingOf(c.key).has_value(), c.prefix != nullptr);
    }
    EXPECT_EQ(numberedLists().size(), 19u);
    // An institution document is numbered as a quote or as an invoice by its type.
    const std::optional<ListNumbering> documents = numberingOf(keys::instDocuments);
    ASSERT_TRUE(documents && documents->seriesOf);
    EXPECT_EQ(documents->seriesOf(Json{{"docType", "quote"}})->prefix, QStringLiteral("QT"));
    EXPECT_EQ(documents->seriesOf(Json{{"docType", "invoice"}})->prefix, QStringLiteral("SI"));
    EXPECT_EQ(documents->seriesOf(Json::object())->prefix, QStringLiteral("SI"));
    EXPECT_EQ(prefixesOf(keys::instDocuments), (QStringList{QStringLiteral("SI"), QStringLiteral("QT")}));
}

TEST(NumberedListsTableTest, OnlyTheCountsAmongTheStockMovesTakeANumber) {
    const std::optional<ListNumbering> moves = numberingOf(keys::stockMoves);
    ASSERT_TRUE(moves && moves->seriesOf);
    EXPECT_EQ(moves->series, nullptr);
    const Json count{{"type", "adjust"}, {"delta", 3}};
    const Json sale{{"type", "sale"}, {"delta", -1}};
    ASSERT_NE(moves->seriesOf(count), nullptr);
    EXPECT_EQ(moves->seriesOf(count)->prefix, QStringLiteral("IA"));
    EXPECT_EQ(moves->seriesOf(sale), nullptr);
    EXPECT_EQ(moves->seriesOf(Json::object()), nullptr);
}

// No caller says which list is numbered how: the change numbers every list of the table it holds,
// each in its own series, and leaves the others alone.
TEST_F(NumberedListsTest, AChangeNumbersTheListsItWasHandedWithoutBeingTold) {
    store(keys::docCounters, R"({"QT":4})");
    store(keys::quotes, R"([{"id":"q1","docNo":"QT-000004","date":"2024-01-01T10:00:00.000"}])");
    BooksChange change(books);
    change.list(keys::quotes).rows.push_back(parseJson(R"({"id":"q2","date":"2024-03-01T10:00:00.000"})"));
    change.list(keys::expenses).rows.push_back(parseJson(R"({"id":"e1","date":"2024-03-01T10:00:00.000"})"));
    change.list(keys::stockMoves).rows.push_back(parseJson(R"({"ts":"2024-03-01T10:00:00.000","type":"sale","delta":-1})"));
    change.list(keys::stockMoves).rows.push_back(parseJson(R"({"ts":"2024-03-01T11:00:00.000","type":"adjust","delta":2})"));
    change.list(keys::cashTransactions).rows.push_back(parseJson(R"({"id":"t1","amount":5})"));
    change.commit();

    EXPECT_EQ(stored(keys::quotes), R"([{"id":"q1","docNo":"QT-000004","date":"2024-01-01T10:00:00.000"},)"
                                    R"({"id":"q2","date":"2024-03-01T10:00:00.000","docNo":"QT-000005"}])");
    EXPECT_EQ(stored(keys::expenses), R"([{"id":"e1","date":"2024-03-01T10:00:00.000","docNo":"EXP-000001"}])");
    EXPECT_EQ(stored(keys::stockMoves), R"([{"ts":"2024-03-01T10:00:00.000","type":"sale","delta":-1},)"
                                        R"({"ts":"2024-03-01T11:00:00.000","type":"adjust","delta":2,"docNo":"IA-000001"}])");
    EXPECT_EQ(stored(keys::cashTransactions), R"([{"id":"t1","amount":5}])");  // not a numbered list
    EXPECT_EQ(stored(keys::docCounters), R"({"QT":5,"EXP":1,"IA":1})");
}

// A change prepared on a worker follows the same table: its rows are numbered when it is written,
// past the counters as they are then.
TEST_F(NumberedListsTest, APreparedChangeNumbersItsListsAgainstTheCountersOfItsCommit) {
    store(keys::customers, R"([{"id":"c1","name":"Atlas","docNo":"C-000002"}])");
    RecordList customers = *kavlo_test::await(books.readAsync(keys::customers));
    customers.rows.push_back(parseJson(R"({"id":"c2","name":"Bis"})"));
    store(keys::docCounters, R"({"C":9})");  // another document numbered after the read
    PreparedChange change(books);
    change.add(keys::customers, std::move(customers));
    ASSERT_TRUE(kavlo_test::awaitDone(change.commit()));
    EXPECT_EQ(stored(keys::customers), R"([{"id":"c1","name":"Atlas","docNo":"C-000002"},{"id":"c2","name":"Bis","docNo":"C-000010"}])");
    EXPECT_EQ(stored(keys::docCounters), R"({"C":10})");
    EXPECT_TRUE(change.keys().contains(keys::docCounters.name()));
}

// A prepared change numbers through the books' numbering, as a change does: the numbers of the list
// it wrote are known with the image written, so the next change reads only the rows it changed and
// a number of that list still counts once its row is gone. The counters are lowered first: only the
// list's numbers then keep a number from being given twice.
TEST_F(NumberedListsTest, ThePreparedChangesNumbersAreKnownToTheNextChange) {
    store(keys::sales, R"([{"id":"a","docNo":"SI-000005","date":"2024-01-01T10:00:00.000"}])");
    store(keys::docCounters, R"({"SI":5})");
    ASSERT_EQ(books.list(keys::sales).list().size(), 1u);
    RecordList sales = *kavlo_test::await(books.readAsync(keys::sales));
    sales.rows.push_back(parseJson(R"({"id":"b","date":"2024-02-01T10:00:00.000"})"));
    PreparedChange prepared(books);
    prepared.add(keys::sales, std::move(sales));
    ASSERT_TRUE(kavlo_test::awaitDone(prepared.commit()));
    ASSERT_EQ(books.list(keys::sales).current().size(), 2u);
    EXPECT_EQ(books.list(keys::sales).current()[1]["docNo"], "SI-000006");

    store(keys::docCounters, R"({"SI":1})");
    BooksChange change(books);
    RecordList& kept = change.list(keys::sales);
    kept.rows.erase(1);
    kept.rows.push_back(parseJson(R"({"id":"c","date":"2024-03-01T10:00:00.000"})"));
    change.commit();
    EXPECT_EQ(stored(keys::sales), R"([{"id":"a","docNo":"SI-000005","date":"2024-01-01T10:00:00.000"},)"
                                   R"({"id":"c","date":"2024-03-01T10:00:00.000","docNo":"SI-000007"}])");
}

// A change written on a worker whose sales were read again on the window (their image's numbers not
// read ahead) numbers its new sale past every number of that image, the one of the sale it removed
// included, and parses none of the rows it did not touch: the image's numbers are read from its
// texts on a worker, not every row on the window.
TEST_F(NumberedListsTest, AChangeOnAWorkerNumbersPastTheImageWithoutParsingItsRows) {
    std::string text = "[";
    for (int i = 1; i <= 300; ++i) {
        const int number = i == 150 ? 500 : i;  // the highest number, held by the row removed below
        text += (i > 1 ? "," : "") + QStringLiteral(R"({"id":"s%1","docNo":"SI-%2","date":"2024-01-01T10:00:00.000"})")
                                         .arg(i)
                                         .arg(number, 6, 10, QLatin1Char('0'))
                                         .toStdString();
    }
    store(keys::sales, text + "]");
    store(keys::docCounters, R"({"SI":10})");
    BooksChange change(books);
    RecordList& kept = change.list(keys::sales);
    ASSERT_EQ(kept.rows.size(), 300u);
    ASSERT_EQ(kept.rows.unreadCount(), 300u);
    kept.rows.erase(149);
    kept.rows.push_back(parseJson(R"({"id":"new","date":"2024-03-01T10:00:00.000"})"));
    ASSERT_TRUE(kavlo_test::awaitDone(change.commitAsync()));

    const RecordList& written = books.list(keys::sales).current();
    ASSERT_EQ(written.rows.size(), 300u);
    EXPECT_EQ(written.rows.unreadCount(), 299u) << "rows the change did not touch were parsed";
    EXPECT_EQ(written[299]["docNo"], "SI-000501");
    EXPECT_EQ(stored(keys::docCounters), R"({"SI":501})");
}

// The account names are checked whenever the customers or the suppliers are in a change, with or
// without a check of the caller's own (which then runs too).
TEST_F(NumberedListsTest, AChangeOfThePartiesChecksTheAccountNamesByItself) {
    struct Case {
        const char* what;
        bool callerCheck;  // the caller adds a check that passes
        bool prepared;     // a PreparedChange, else a BooksChange
    };
    const Case cases[] = {{"a change", false, false},
                          {"a change with a check of its own", true, false},
                          {"a prepared change", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store(keys::suppliers, R"([{"id":"u1","name":"Atlas"}])");
        store(keys::customers, "[]");
        books.list(keys::customers).reload();
        books.list(keys::suppliers).reload();
        bool ownCheckRan = false;
        const ListValidator own = [&ownCheckRan](const ListsByKey&, const ListsByKey&) { ownCheckRan = true; };
        const Json clash = parseJson(R"({"id":"c1","name":" ATLAS "})");
        std::string outcome;
        if (c.prepared) {
            RecordList customers = *kavlo_test::await(books.readAsync(keys::customers));
            customers.rows.push_back(clash);
            PreparedChange change(books);
            change.add(keys::customers, std::move(customers));
            auto run = [](PreparedChange& change) -> QCoro::Task<std::string> {
                try {
                    co_await change.commit();
                } catch (const StateError& e) {
                    co_return e.what();
                }
                co_return "written";
            };
            outcome = kavlo_test::await(run(change)).value_or("did not end");
        } else {
            BooksChange change(books);
            change.list(keys::customers).rows.push_back(clash);
            if (c.callerCheck) change.validateWith(own, {keys::sales.name()});
            try {
                change.commit();
                outcome = "written";
            } catch (const StateError& e) {
                EXPECT_EQ(e.refusal(), StateRefusal::accountNameInUse);
                outcome = e.what();
            }
        }
        EXPECT_EQ(outcome, "Account name already in use");
        EXPECT_EQ(stored(keys::customers), "[]");
        EXPECT_FALSE(ownCheckRan);  // the names are checked first

        // A name of its own goes through, and the caller's check runs.
        BooksChange change(books);
        change.list(keys::customers).rows.push_back(parseJson(R"({"id":"c2","name":"Bis"})"));
        if (c.callerCheck) change.validateWith(own, {keys::sales.name()});
        change.commit();
        EXPECT_EQ(ownCheckRan, c.callerCheck);
        EXPECT_NE(stored(keys::customers).find("Bis"), std::string::npos);
    }
}

// A pull brings the sales another device made into a long list: one holds the number of a sale
// made here, which the settling of the pull renumbers (the list is written with that row changed
// and nothing numbered), one has no number yet. The next sale numbers that one and its own past
// every number the list holds, and leaves as texts the rows it did not change.
TEST_F(NumberedListsTest, AfterAPullTheNextSaleNumbersThePulledUnnumberedRowAndParsesNoOther) {
    const int rows = 3000;
    std::string text = "[";
    for (int i = 1; i <= rows; ++i) {
        if (i > 1) text += ',';
        text += R"({"id":"s)" + std::to_string(i) + R"(","docNo":"SI-)" + std::to_string(100000 + i) +
                R"(","date":"2024-01-01T10:00:00.000"})";
    }
    store(keys::sales, text + "]");
    store(keys::docCounters, R"({"SI":103000})");
    const auto base = std::make_shared<const std::string>(stored(keys::sales));
    ASSERT_TRUE(kavlo_test::awaitDone(books.list(keys::sales).load()));
    {
        BooksChange change(books);
        change.list(keys::sales).rows.push_back(parseJson(R"({"id":"mine1","date":"2024-02-01T10:00:00.000"})"));
        change.commit();
    }
    ASSERT_NE(stored(keys::sales).find(R"("id":"mine1","date":"2024-02-01T10:00:00.000","docNo":"SI-103001")"), std::string::npos);
    const auto pulled = std::make_shared<const std::string>(
        R"([{"id":"peer1","docNo":"SI-103001","date":"2024-01-31T10:00:00.000"},)"
        R"({"id":"peer2","date":"2024-02-03T10:00:00.000"},)" +
        base->substr(1));
    ASSERT_TRUE(kavlo_test::await(db().lists().mergePulled(keys::sales.name(), base, pulled)));
    context.store.remoteChange().raise(keys::sales.name());  // as a pull tells it
    ASSERT_EQ(kavlo_test::await(numbering.settlePulled(keys::sales.databaseName(), keys::sales.name(), pulled)),
              std::optional<int>(1));
    ASSERT_TRUE(kavlo_test::awaitDone(books.list(keys::sales).load()));

    BooksChange change(books);
    RecordList& kept = change.list(keys::sales);
    const std::size_t unreadBefore = kept.rows.unreadCount();
    EXPECT_GE(unreadBefore, static_cast<std::size_t>(rows)) << "the list was read again, its rows as texts";
    kept.rows.push_back(parseJson(R"({"id":"mine2","date":"2024-02-04T10:00:00.000"})"));
    change.commit();
    EXPECT_GE(kept.rows.unreadCount() + 5, unreadBefore) << "the numbering parsed rows it did not change";

    std::map<std::string, std::string> numberOf;
    const RecordList& after = books.list(keys::sales).current();
    for (std::size_t i = 0; i < after.size(); ++i)
        numberOf[json::text(after[i], "id").toStdString()] = json::text(after[i], "docNo").toStdString();
    EXPECT_EQ(numberOf.size(), static_cast<std::size_t>(rows) + 4);
    EXPECT_EQ(numberOf["peer1"], "SI-103001");
    EXPECT_EQ(numberOf["mine1"], "SI-103002");
    EXPECT_EQ(numberOf["peer2"], "SI-103003");
    EXPECT_EQ(numberOf["mine2"], "SI-103004");
}
