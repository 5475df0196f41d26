// Remembered free lines: name folding, remembering the free lines of a saved sale, suggestions,
// forgetting, and reading what a person typed into the free-line dialog.

#include "stock/core/free_items_book.h"
#include "stock/core/invoice_lines.h"

#include "books/storage_keys.h"
#include "storage/local_store.h"
#include "store/store_error.h"
#include "../services/store_fixture.h"

#include "store/list_store.h"

#include <gtest/gtest.h>

using kavlo::stock::FreeItemsBook;
using kavlo::stock::FreeLineDraft;
using kavlo::stock::FreeLineProblem;
using namespace kavlo_test;
namespace keys = kavlo::books::keys;

namespace {

// Tests FreeItemsBook and checkFreeLine on Json rows and stored text, without a window. Folding,
// suggesting and checking a draft are run on tables of input and result. The store tests pass sale
// lines to rememberLines and read the entries back through load, so each call builds on what the
// ones before it stored. The folded name links the parts: it decides which lines share an entry
// and which entries match a query.
QStringList names(const std::vector<Json>& list) {
    QStringList out;
    for (const Json& e : list) out << json::textForm(e, "name");
    return out;
}

class FreeItemsTest : public StoreTest {
protected:
    // An absent key reads as empty text, so a test can compare without unpacking an optional.
    std::string stored() { return db().getString(keys::freeItems.name()).value_or(std::string()); }
    void put(const std::string& text) { db().setString(keys::freeItems.name(), text); }
    std::vector<Json> items() { return FreeItemsBook::load(*context.books).rows; }
    // Passes the fixture's clock, so lastUsed is a time that a test can state exactly and move
    // forward.
    void remember(const char* lines) { FreeItemsBook::rememberLines(*context.books, rowsOf(lines), &clock); }
};

}  // namespace

TEST(FreeItemsFolding, FoldsCaseBlanksAndArabicLetterForms) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
    };
    // Hamza and madda forms of alef, teh marbuta against heh, alef maksura against yeh.
    const Case same[] = {
        {u"  Delivery  ", u"delivery"},
        {u"Box \t repair", u"box repair"},
        {u"\u0623\u062D\u0645\u062F", u"\u0627\u062D\u0645\u062F"},
        {u"\u0625\u0635\u0644\u0627\u062D", u"\u0627\u0635\u0644\u0627\u062D"},
        {u"\u0622\u0644\u0629", u"\u0627\u0644\u0647"},
        {u"\u062A\u0648\u0635\u064A\u0644\u0629", u"\u062A\u0648\u0635\u064A\u0644\u0647"},
        {u"\u0645\u0633\u062A\u0634\u0641\u0649", u"\u0645\u0633\u062A\u0634\u0641\u064A"},
    };
    // Both sides go through norm, so this shows only that two spellings meet, not what they fold
    // to.
    for (const Case& c : same)
        EXPECT_EQ(FreeItemsBook::norm(QString::fromUtf16(c.a)), FreeItemsBook::norm(QString::fromUtf16(c.b)))
            << QString::fromUtf16(c.a).toStdString();
    // The exact result is fixed here: outer blanks go, a run of blanks and line breaks becomes one
    // space, and capitals become small letters.
    EXPECT_EQ(FreeItemsBook::norm(QStringLiteral("  Box \n\n Repair ")), QStringLiteral("box repair"));
    EXPECT_NE(FreeItemsBook::norm(QStringLiteral("repair")), FreeItemsBook::norm(QStringLiteral("repairs")));
}

TEST(FreeItemsSuggestions, StartsWithFirstThenContainsEachByUses) {
    const std::vector<Json> items = rowsOf(R"([
        {"name":"Box repair","uses":3,"id":"1"},
        {"name":"Repair","uses":1,"id":"2"},
        {"name":"Repaint","uses":"9","id":"3"},
        {"name":"Reprint","uses":5,"id":"4"},
        {"name":"Old repair","uses":50,"id":"5","status":"deleted"},
        {"name":"Carpet","uses":2,"id":"6"},
        {"name":7,"uses":1,"id":"7"}])");
    struct Case {
        const char* query;
        QStringList expected;
    };
    // For "rep", Reprint (5), Repair (1) and Repaint (0) begin with the query and are ordered by
    // uses. Box repair only contains it, so it comes last despite its 3 uses. Old repair is left
    // out as deleted although its 50 uses are the most.
    const Case cases[] = {
        {"rep", {"Reprint", "Repair", "Repaint", "Box repair"}},  // "9" as text counts 0 uses
        {" REPAIR ", {"Repair", "Box repair"}},
        {"", {}},
        {"   ", {}},
        {"zz", {}},
        {"7", {"7"}},  // a number name is taken in its text form
        {"ARP", {"Carpet"}},  // contained, not at the start
    };
    for (const Case& c : cases) EXPECT_EQ(names(FreeItemsBook::suggest(items, QString::fromLatin1(c.query))), c.expected) << c.query;

    std::vector<Json> many;
    // Uses run from 0 to 11 and each name begins with the query, so the eight kept are 11 down to
    // 4. Cutting before sorting would keep items 0 to 7 instead.
    for (int i = 0; i < 12; ++i) many.push_back(Json{{"name", "Item " + std::to_string(i)}, {"uses", i}});
    const auto cut = FreeItemsBook::suggest(many, QStringLiteral("item"));
    ASSERT_EQ(cut.size(), 8u);
    EXPECT_EQ(json::text(cut.front(), "name"), QStringLiteral("Item 11"));
    EXPECT_EQ(json::text(cut.back(), "name"), QStringLiteral("Item 4"));
}

TEST_F(FreeItemsTest, LinesOfOneSaleWithOneFoldedNameMakeOneEntry) {
    // Only the first two lines count. Tea has no tracked flag, the next name is blank, Stock
    // carries the text "false" instead of the boolean, and the last element is no object.
    remember(R"([
        {"name":"Delivery","qty":1,"price":10.0,"total":10.0,"tracked":false},
        {"name":"  delivery ","qty":2,"price":12.5,"total":25.0,"tracked":false,"cost":4.0},
        {"name":"Tea","qty":3,"price":2.0,"total":6.0},
        {"name":"   ","qty":1,"price":1.0,"total":1.0,"tracked":false},
        {"name":"Stock","qty":1,"price":1.0,"total":1.0,"tracked":"false"},
        "not a line"])");
    const std::vector<Json> list = items();
    ASSERT_EQ(list.size(), 1u);
    const Json& e = list[0];
    EXPECT_EQ(json::text(e, "name"), QStringLiteral("Delivery"));  // as the first line wrote it
    // Uses count lines and not quantities: the two lines have quantities 1 and 2, which would add
    // up to 3.
    EXPECT_EQ(json::integer(e, "uses"), 2);
    EXPECT_DOUBLE_EQ(json::number(e, "price"), 12.5);  // the last line's
    EXPECT_DOUBLE_EQ(json::number(e, "cost"), 4.0);
    EXPECT_EQ(json::text(e, "lastUsed"), QStringLiteral("2024-03-05T14:07:09.120"));
    // The id is made when the entry is created, so the test can only ask that there is a text.
    EXPECT_TRUE(json::hasText(e, "id"));
    std::vector<std::string> keys;
    for (auto it = e.begin(); it != e.end(); ++it) keys.push_back(it.key());
    // The order of the keys is part of what is checked. There is no unit key because neither line
    // had a unit.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "uses", "price", "lastUsed", "id", "cost"}));
}

TEST_F(FreeItemsTest, LaterLinesUpdatePriceCostAndUnitOnlyWhenTheyHaveThem) {
    remember(R"([{"name":"Repair","qty":1,"price":30.0,"total":30.0,"tracked":false,"cost":10.0,"unit":"hour"}])");
    // One minute later, so lastUsed must move from 14:07:09.120 to 14:08:09.120.
    clock.advanceMs(60'000);
    // No cost, an empty unit: both stay; the name in capitals is the same entry.
    remember(R"([{"name":"REPAIR","qty":1,"price":35.0,"total":35.0,"tracked":false,"unit":""}])");
    std::vector<Json> list = items();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_DOUBLE_EQ(json::number(list[0], "price"), 35.0);
    EXPECT_DOUBLE_EQ(json::number(list[0], "cost"), 10.0);
    EXPECT_EQ(json::text(list[0], "unit"), QStringLiteral("hour"));
    EXPECT_EQ(json::integer(list[0], "uses"), 2);
    EXPECT_EQ(json::text(list[0], "lastUsed"), QStringLiteral("2024-03-05T14:08:09.120"));
    // A cost of 0 is a cost.
    remember(R"([{"name":"repair","qty":1,"price":35.0,"total":35.0,"tracked":false,"cost":0}])");
    EXPECT_DOUBLE_EQ(json::number(items()[0], "cost"), 0.0);
    // A line without a price keeps the old one; a new name without any price stores null.
    remember(R"([{"name":"Repair","qty":1,"tracked":false},{"name":"Wrap","qty":1,"tracked":false,"price":"3"}])");
    list = items();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_DOUBLE_EQ(json::number(list[0], "price"), 35.0);
    // A missing key and a stored null are different things, so the key is asserted first. The
    // price of Wrap was the text "3", which is not taken as a number.
    ASSERT_TRUE(list[1].contains("price"));
    EXPECT_TRUE(list[1]["price"].is_null());
}

TEST_F(FreeItemsTest, ArabicNamesDifferingInFoldedLettersAreOneEntry) {
    // The names form two pairs. The first differs only in its last letter, teh marbuta against
    // heh; the second differs there and in its first letter, alef with hamza against plain alef.
    const std::string a = json::dump(Json::array({Json{{"name", QString::fromUtf16(u"\u062A\u0648\u0635\u064A\u0644\u0629").toStdString()},
                                                        {"qty", 1}, {"price", 5.0}, {"total", 5.0}, {"tracked", false}},
                                                   Json{{"name", QString::fromUtf16(u"\u062A\u0648\u0635\u064A\u0644\u0647").toStdString()},
                                                        {"qty", 1}, {"price", 6.0}, {"total", 6.0}, {"tracked", false}},
                                                   Json{{"name", QString::fromUtf16(u"\u0623\u062C\u0631\u0629").toStdString()},
                                                        {"qty", 1}, {"price", 1.0}, {"total", 1.0}, {"tracked", false}},
                                                   Json{{"name", QString::fromUtf16(u"\u0627\u062C\u0631\u0647").toStdString()},
                                                        {"qty", 1}, {"price", 2.0}, {"total", 2.0}, {"tracked", false}}}));
    FreeItemsBook::rememberLines(*context.books, rowsOf(a), &clock);
    const std::vector<Json> list = items();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(json::integer(list[0], "uses"), 2);
    EXPECT_EQ(json::integer(list[1], "uses"), 2);
}

TEST_F(FreeItemsTest, NothingToRememberReadsAndWritesNothing) {
    // The unreadable text serves as a probe: writing a list would replace it, so finding it
    // unchanged shows that nothing was written. Neither line qualifies, since one lacks the
    // tracked flag and the other has a blank name.
    put("not json");
    remember(R"([{"name":"Tea","qty":1,"price":1.0,"total":1.0},{"name":" ","tracked":false}])");
    EXPECT_EQ(stored(), "not json");
}

TEST_F(FreeItemsTest, PeersEntriesWithOtherKindsAreReadWithDefaultsAndNothingIsLost) {
    // The entries hold kinds that rememberLines does not write itself: uses as text or null, a
    // number as id, an unknown note, and a deleted entry.
    put(R"([{"name":"Delivery","uses":"4","price":null,"id":12,"note":"kept"},
            {"name":"Gone","uses":9,"status":"deleted","id":"g"},
            {"name":"Fee","uses":null}])");
    remember(R"([{"name":"delivery","qty":1,"price":7.5,"total":7.5,"tracked":false},
                 {"name":"gone","qty":1,"price":1.0,"total":1.0,"tracked":false},
                 {"name":"fee","qty":1,"price":2.0,"total":2.0,"tracked":false}])");
    const std::vector<Json> list = items();
    ASSERT_EQ(list.size(), 4u);  // the deleted entry stays and a new one is made beside it
    EXPECT_EQ(json::integer(list[0], "uses"), 1);  // "4" as text reads as 0
    EXPECT_EQ(json::text(list[0], "note"), QStringLiteral("kept"));
    // The stored id was the number 12; once the entry is remembered again it has to carry a text
    // id.
    EXPECT_TRUE(json::hasText(list[0], "id"));
    EXPECT_EQ(json::text(list[1], "status"), QStringLiteral("deleted"));
    // Still 9: the line named "gone" neither revives the deleted entry nor counts on it.
    EXPECT_EQ(json::integer(list[1], "uses"), 9);
    // A null counts as 0 uses, and this line adds 1.
    EXPECT_EQ(json::integer(list[2], "uses"), 1);
    EXPECT_EQ(json::text(list[3], "name"), QStringLiteral("gone"));

    // A stored text that is not a list: kept aside, and the remembered names start again.
    put(R"([{"name":"A"},3])");
    // One element that is no map, the 3, makes the whole text unreadable, so A is not carried over
    // into the new list.
    remember(R"([{"name":"B","qty":1,"price":1.0,"total":1.0,"tracked":false}])");
    EXPECT_NE(stored().find(R"("name":"B")"), std::string::npos);
    EXPECT_EQ(stored().find(R"("name":"A")"), std::string::npos);
    ASSERT_FALSE(context.store.mainDb().lists().unreadable().empty());
    EXPECT_EQ(context.store.mainDb().lists().unreadable().back().text, R"([{"name":"A"},3])");
}

TEST_F(FreeItemsTest, RemoveTakesEveryEntryWithTheId) {
    // A and C share an id, and D has none.
    put(R"([{"name":"A","id":"x"},{"name":"B","id":"y"},{"name":"C","id":"x"},{"name":"D"}])");
    FreeItemsBook::remove(*context.books, QStringLiteral("x"));
    EXPECT_EQ(names(items()), (QStringList{"B", "D"}));
    FreeItemsBook::remove(*context.books, QString());  // an entry without id is not "" 
    EXPECT_EQ(names(items()), (QStringList{"B", "D"}));
}

TEST(FreeLineCheck, FirstFailingCheckInOrder) {
    struct Case {
        FreeLineDraft draft;
        std::optional<FreeLineProblem> problem;
        const char* line;
    };
    using P = FreeLineProblem;
    // The checks run in the order name, price, quantity, cost: the row with four bad fields
    // reports the name, and the one with quantity -2 and cost x reports the quantity. A comma is a
    // decimal mark, so 1,250.5 is no number. The price 1e308 is valid alone, but ten times it
    // overflows a double, and that counts as a price problem. A cost of 0 is written, an empty one
    // is left out, and -0 is written as 0.0.
    const Case cases[] = {
        {{"Delivery", "12,5", "2", ""}, std::nullopt, R"({"name":"Delivery","qty":2,"price":12.5,"total":25.0,"tracked":false})"},
        {{" Repair ", " 30 ", " 1 ", "10,25"}, std::nullopt,
         R"({"name":"Repair","qty":1,"price":30.0,"total":30.0,"tracked":false,"cost":10.25})"},
        {{"Fee", "0", "1", "0"}, std::nullopt, R"({"name":"Fee","qty":1,"price":0.0,"total":0.0,"tracked":false,"cost":0.0})"},
        {{"Fee", "-0", "1", ""}, std::nullopt, R"({"name":"Fee","qty":1,"price":0.0,"total":0.0,"tracked":false})"},
        {{"", "abc", "0", "-1"}, P::nameRequired, nullptr},
        {{"   ", "1", "1", ""}, P::nameRequired, nullptr},
        {{"Fee", "", "1", ""}, P::priceInvalid, nullptr},
        {{"Fee", "-5", "1", ""}, P::priceInvalid, nullptr},
        {{"Fee", "1e999", "1", ""}, P::priceInvalid, nullptr},
        {{"Fee", "Infinity", "1", ""}, P::priceInvalid, nullptr},
        {{"Fee", "nan", "1", ""}, P::priceInvalid, nullptr},
        {{"Fee", "12abc", "1", ""}, P::priceInvalid, nullptr},
        {{"Fee", "1,250.5", "1", ""}, P::priceInvalid, nullptr},
        {{"Fee", "1e308", "10", ""}, P::priceInvalid, nullptr},  // a total JSON could not hold
        {{"Fee", "5", "2.5", ""}, P::quantityInvalid, nullptr},
        {{"Fee", "5", "0", ""}, P::quantityInvalid, nullptr},
        {{"Fee", "5", "", ""}, P::quantityInvalid, nullptr},
        {{"Fee", "5", "-2", "x"}, P::quantityInvalid, nullptr},
        {{"Fee", "5", "1", "-1"}, P::costInvalid, nullptr},
        {{"Fee", "5", "1", "1e999"}, P::costInvalid, nullptr},
        {{"Fee", "5", "1", "Infinity"}, P::costInvalid, nullptr},
        {{"Fee", "5", "1", "abc"}, P::costInvalid, nullptr},
    };
    for (const Case& c : cases) {
        const auto result = kavlo::stock::checkFreeLine(c.draft);
        // Joins the four typed fields, so a failure names its row.
        const std::string what = (c.draft.name + "|" + c.draft.price + "|" + c.draft.quantity + "|" + c.draft.cost).toStdString();
        if (c.problem) {
            ASSERT_FALSE(result.ok()) << what;
            EXPECT_EQ(result.error(), *c.problem) << what;
        } else {
            ASSERT_TRUE(result.ok()) << what;
            // Comparing the dumped text also checks the order of the keys and the form of the
            // numbers, such as 2 for the quantity but 25.0 for the total.
            EXPECT_EQ(json::dump(result.value()), c.line) << what;
        }
    }
}
