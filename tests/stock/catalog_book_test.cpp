// Catalogues: creating, deleting and finding them by name key, a product's catalogue ids, the
// filter, and the stored lists of the shop and the institution.

#include "stock/core/catalog_book.h"

#include "books/storage_keys.h"
#include "storage/local_store.h"
#include "store/store_error.h"
#include "../services/store_fixture.h"

#include "store/list_store.h"

#include <gtest/gtest.h>

#include <limits>

using kavlo::stock::CatalogBook;
using namespace kavlo_test;
namespace keys = kavlo::books::keys;

namespace {

Json j(const char* text) { return Json::parse(text); }
std::vector<Json> rows(const char* text) { return rowsOf(text); }

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
QStringList names(const std::vector<Json>& list) {
    QStringList out;
    for (const Json& c : list) out << json::text(c, "name");
    return out;
}

class CatalogStoreTest : public StoreTest {
protected:
    // Reads the raw text past the catalogue code, so a test sees exactly what was saved. A key
    // that is absent gives an empty text.
    std::string stored(kavlo::books::StorageKey key) { return context.store.of(key).getString(key.name()).value_or(std::string()); }
    // Writes raw text, which lets a test store content that saving would not produce.
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
};

}  // namespace

TEST(CatalogBookTest, NamesAreUniqueAmongLiveCataloguesByTheirKey) {
    // A fixed start makes the stamped times predictable: each advance of 1000 ms below moves them
    // by one second.
    FakeClock clock(*timetext::parseIso(QStringLiteral("2024-06-01T09:30:00.000")));
    std::vector<Json> list;
    // A successful call returns the new record and also appends it to the list, which is why
    // list[0] can be examined below. A refused name gives an empty result.
    const auto drinks = CatalogBook::create(list, QStringLiteral("  Cold   Drinks "), &clock);
    ASSERT_TRUE(drinks);
    EXPECT_EQ(json::text(*drinks, "name"), QStringLiteral("Cold   Drinks"));  // trimmed, inner blanks kept
    EXPECT_EQ(json::text(*drinks, "createdAt"), QStringLiteral("2024-06-01T09:30:00.000"));
    const QString id = json::text(*drinks, "id");
    // The id begins with the creation time in microseconds and an underscore.
    EXPECT_TRUE(id.startsWith(QString::number(clock.now().microsSinceEpoch) + QLatin1Char('_'))) << id.toStdString();
    // The keys in the order a new record receives them.
    EXPECT_EQ(std::vector<std::string>({"name", "createdAt", "id"}),
              (std::vector<std::string>{list[0].begin().key(), std::next(list[0].begin()).key(), std::next(list[0].begin(), 2).key()}));

    struct Case {
        const char* name;
        bool created;
    };
    // Names are compared by a key that ignores case and treats a run of blanks as one: "\tcold \n
    // drinks " and "Cold   Drinks" both come down to cold drinks. A name with nothing but blanks
    // has no key and is refused. "Cold Drink" lacks the last letter and is a different name, so it
    // makes the second record.
    const Case cases[] = {
        {"cold drinks", false},     {"COLD DRINKS", false}, {"\tcold \n drinks ", false},
        {"", false},                {"   ", false},         {"Cold Drink", true},
    };
    for (const Case& c : cases) EXPECT_EQ(CatalogBook::create(list, QString::fromLatin1(c.name), &clock).has_value(), c.created) << c.name;
    ASSERT_EQ(list.size(), 2u);

    // A deleted catalogue does not hold its name: the same name makes a new catalogue with a new id.
    clock.advanceMs(1000);
    // Removing only marks the record and stamps the time. It stays in the list at its place, which
    // is why the list has three entries after the next creation.
    CatalogBook::remove(list[0], &clock);
    EXPECT_EQ(json::text(list[0], "status"), QStringLiteral("deleted"));
    EXPECT_EQ(json::text(list[0], "modifiedAt"), QStringLiteral("2024-06-01T09:30:01.000"));
    const auto again = CatalogBook::create(list, QStringLiteral("cold drinks"), &clock);
    ASSERT_TRUE(again);
    EXPECT_NE(json::text(*again, "id"), id);
    EXPECT_EQ(list.size(), 3u);
    // The first record has the same key but is deleted, so the search has to pass over it and
    // return the third.
    EXPECT_EQ(CatalogBook::byName(list, QStringLiteral("COLD  drinks")), &list[2]);

    // A rename as the inventory screens make it: the name trimmed in place and the time stamped.
    clock.advanceMs(1000);
    CatalogBook::rename(list[1], QStringLiteral("  Juices "), &clock);
    // Position 1 is directly after the opening brace: the name was changed where it stood and not
    // moved to the end, so the stored order of the keys stays the same.
    EXPECT_EQ(json::dump(list[1]).find(R"("name":"Juices","createdAt")"), 1u);
    EXPECT_EQ(json::text(list[1], "modifiedAt"), QStringLiteral("2024-06-01T09:30:02.000"));
}

// What the inventory screens ask of their list: whether a name is taken (a rename passing its own
// id) and which live catalogue is open.
TEST(CatalogBookTest, TakenNamesAndTheOpenCatalogueAreLiveOnes) {
    const std::vector<Json> list = rows(R"([{"id":"c1","name":"Drinks"},{"id":2,"name":"Old","status":"deleted"},{"id":"c3","name":"Tea"}])");
    struct Case {
        const char* name;
        const char* except;
        bool taken;
    };
    // The middle argument is the id to leave out. "DRINKS" with c1 is that catalogue's own name in
    // another case, so renaming it is allowed; with c3 the same name belongs to another catalogue
    // and is taken. "old" is free because its only holder is deleted.
    const Case cases[] = {
        {" drinks ", "", true}, {"DRINKS", "c1", false}, {"drinks", "c3", true}, {"old", "", false}, {"Juice", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CatalogBook::nameTaken(list, QString::fromLatin1(c.name), QString::fromLatin1(c.except)), c.taken) << c.name << " / " << c.except;
    // The result points into the list that was passed, so it is valid only as long as that list is
    // not changed.
    EXPECT_EQ(CatalogBook::liveById(list, QStringLiteral("c3")), &list[2]);
    EXPECT_EQ(CatalogBook::liveById(list, QStringLiteral("2")), nullptr);  // deleted
    // "*" is the filter value for all products, not an id, so no catalogue is open then.
    EXPECT_EQ(CatalogBook::liveById(list, QStringLiteral("*")), nullptr);
}

TEST(CatalogBookTest, LiveCataloguesInPlainCharacterOrder) {
    const std::vector<Json> list = rows(R"([
        {"name":"banana","id":"1"},
        {"name":"Zinc","id":"2"},
        {"name":"apple","id":"3","status":"deleted"},
        {"name":"Apple","id":"4","status":"trashed"},
        {"name":"cherry","id":5},
        {"name":"Bread","id":"6","status":"active"}])");
    // Upper case before lower case, no folding; "trashed" is live, only "deleted" is not.
    EXPECT_EQ(names(CatalogBook::live(list)), (QStringList{"Apple", "Bread", "Zinc", "banana", "cherry"}));
    // The number 5 becomes the text "5", so ids of both kinds can be compared in one set.
    EXPECT_EQ(CatalogBook::liveIdSet(list), (QSet<QString>{"1", "2", "4", "5", "6"}));
    // Two records share this key. The deleted one comes first and is skipped, and the trashed one
    // is returned because it still counts as live.
    EXPECT_EQ(CatalogBook::byName(list, QStringLiteral("APPLE")), &list[3]);
    EXPECT_EQ(CatalogBook::byName(list, QStringLiteral("durian")), nullptr);
}

TEST(CatalogBookTest, ProductIdsAreReadLooselyAndWrittenDistinct) {
    Json product = j(R"({"name":"Tea","catalogs":["a","","a",7,null,"b"],"price":1})");
    // Reading skips the empty text, the number and the null but keeps the repeated "a". Repeats
    // are dropped only on writing, as the next step shows.
    EXPECT_EQ(CatalogBook::idsOf(product), (QStringList{"a", "a", "b"}));
    CatalogBook::setIds(product, CatalogBook::idsOf(product));
    EXPECT_EQ(json::dump(product), R"({"name":"Tea","catalogs":["a","b"],"price":1})");  // in place, once each

    CatalogBook::addTo(product, QStringLiteral("c"));
    // The product already has "a", so this adds nothing, while "c" was appended at the end.
    CatalogBook::addTo(product, QStringLiteral("a"));
    EXPECT_EQ(CatalogBook::idsOf(product), (QStringList{"a", "b", "c"}));
    CatalogBook::removeFrom(product, QStringLiteral("a"));
    CatalogBook::removeFrom(product, QStringLiteral("b"));
    CatalogBook::removeFrom(product, QStringLiteral("c"));
    EXPECT_FALSE(product.contains("catalogs"));  // no catalogue: the key goes

    // Anything but a list counts as no catalogues, even a plain text that would be a valid id.
    for (const char* noIds : {R"({})", R"({"catalogs":"a"})", R"({"catalogs":{"a":1}})", R"({"catalogs":null})"})
        EXPECT_TRUE(CatalogBook::idsOf(j(noIds)).isEmpty()) << noIds;
    // Ids outside the given live set are dropped, here "x", so a product may go on naming a
    // deleted catalogue without appearing in it.
    EXPECT_EQ(CatalogBook::liveIdsOf(j(R"({"catalogs":["a","x","b"]})"), {"a", "b", "c"}), (QSet<QString>{"a", "b"}));
}

TEST(CatalogBookTest, FilterPassesProductsByTheirLiveCatalogues) {
    // "gone" is left out on purpose: it stands for a deleted catalogue that products still name.
    const QSet<QString> live{"drinks", "snacks"};
    struct Case {
        const char* product;
        const char* filter;
        bool passes;
    };
    // "*" passes all products and "-" those without a live catalogue; other values are taken as an
    // id. The two "gone" rows belong together: such a product appears under "-", so it can still
    // be found although its own catalogue's filter shows nothing. In the last row the ids are a
    // text instead of a list, so the product has none.
    const Case cases[] = {
        {R"({})", "*", true},
        {R"({"catalogs":["drinks"]})", "*", true},
        {R"({})", "-", true},
        {R"({"catalogs":[]})", "-", true},
        {R"({"catalogs":["gone"]})", "-", true},  // its only catalogue was deleted
        {R"({"catalogs":["drinks"]})", "-", false},
        {R"({"catalogs":["drinks","snacks"]})", "snacks", true},
        {R"({"catalogs":["drinks"]})", "snacks", false},
        {R"({"catalogs":["gone"]})", "gone", false},  // a deleted catalogue's id passes nothing
        {R"({"catalogs":"drinks"})", "drinks", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CatalogBook::matches(j(c.product), QString::fromLatin1(c.filter), live), c.passes) << c.product << " " << c.filter;
}

TEST(CatalogBookTest, IndexOfItemByIdThenByNamePreferringALiveProduct) {
    // The second and third rows share a name once the blanks are trimmed. The deleted one comes
    // first, so taking the first match would give the wrong product.
    const std::vector<Json> items = rows(R"([
        {"id":"p1","name":"Tea"},
        {"name":" Sugar ","status":"deleted"},
        {"name":"Sugar"},
        {"name":"Salt","status":"deleted"},
        {"id":"p5","name":"Rice"}])");
    struct Case {
        const char* item;
        int index;
    };
    // An id that is found decides alone, even when the name differs. Otherwise the name is
    // compared, and a deleted product is taken only when no live one has it; -1 means neither
    // matched. The empty id in the last row counts as no id, so that item is found by its name.
    const Case cases[] = {
        {R"({"id":"p1","name":"Green tea"})", 0},  // renamed: found by its id
        {R"({"id":"p9","name":"Rice"})", 4},       // an unknown id falls back to the name
        {R"({"name":"Sugar "})", 2},               // the live one of two
        {R"({"name":"Salt"})", 3},                 // only a deleted one
        {R"({"name":"Pepper"})", -1},
        {R"({"id":"","name":"Tea"})", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(kavlo::stock::indexOfItem(items, j(c.item)), c.index) << c.item;
}

TEST(CatalogBookTest, PickerFilterAndRemaining) {
    const Json item = j(R"({"name":"Green Tea","barcode":"ABC-123","quantity":10.9,"sold":3.2})");
    struct Case {
        const char* typed;
        bool shows;
    };
    // The typed text is trimmed, and an empty one shows the product. The name is matched without
    // regard to case, but the barcode exactly, which is why "ABC" matches and "abc" does not.
    const Case cases[] = {{"", true},   {"  ", true}, {"tea", true},  {" GREEN ", true},
                          {"ABC", true}, {"abc", false}, {"123", true}, {"coffee", false}};
    for (const Case& c : cases) EXPECT_EQ(kavlo::stock::pickerShows(item, QString::fromLatin1(c.typed)), c.shows) << c.typed;
    EXPECT_FALSE(kavlo::stock::pickerShows(j(R"({"name":"Tea"})"), QStringLiteral("1")));  // no barcode
    // The remainder is a whole number without rounding up: 10.9 less 3.2 is 7.7 and gives 7.
    EXPECT_EQ(kavlo::stock::pickerRemaining(item), 7);
    // A quantity stored as text is not converted but counts as 0, and so does the null.
    EXPECT_EQ(kavlo::stock::pickerRemaining(j(R"({"quantity":"12","sold":null})")), 0);
    // The difference is far below what 64 bits can hold. It has to be limited before the
    // conversion, because converting a double that is out of range is undefined in C++.
    EXPECT_EQ(kavlo::stock::pickerRemaining(j(R"({"quantity":-1e300,"sold":1e300})")), std::numeric_limits<qint64>::min());
}

TEST_F(CatalogStoreTest, SaveGivesIdsAndKeepsEachOwnersList) {
    RecordList shop = CatalogBook::load(*context.books);
    EXPECT_TRUE(shop.empty());
    // The record list hands out its rows for changing through mutate(), and creation appends to
    // them directly.
    ASSERT_TRUE(CatalogBook::create(shop.rows.mutate(), QStringLiteral("Drinks"), &clock));
    // These two records have no usable id, one an empty text and the other a number. Saving must
    // give both a text id, which the loop after the reload checks.
    shop.rows.push_back(j(R"({"name":"Imported","id":""})"));
    shop.rows.push_back(j(R"({"name":"Numbered","id":12})"));
    CatalogBook::save(*context.books, shop, false, &clock);
    RecordList again = CatalogBook::load(*context.books);
    ASSERT_EQ(again.size(), 3u);
    for (const Json& c : again) EXPECT_TRUE(json::hasText(c, "id")) << json::dump(c);
    EXPECT_EQ(json::text(again[0], "name"), QStringLiteral("Drinks"));

    // The flag selects the institution's list. It starts empty although the shop's was just saved,
    // so the two do not share a key.
    RecordList inst = CatalogBook::load(*context.books, true);
    EXPECT_TRUE(inst.empty());
    ASSERT_TRUE(CatalogBook::create(inst.rows.mutate(), QStringLiteral("Forms"), &clock));
    CatalogBook::save(*context.books, inst, true, &clock);
    EXPECT_NE(stored(keys::instCatalogs).find("Forms"), std::string::npos);
    EXPECT_EQ(stored(keys::catalogs).find("Forms"), std::string::npos);
    EXPECT_EQ(CatalogBook::load(*context.books, true).size(), 1u);
}

TEST_F(CatalogStoreTest, AStoredTextThatIsNotAListIsKeptAsideAndTheCataloguesWorkOn) {
    std::vector<std::string> texts;
    // Four kinds of bad content: no JSON, an object instead of a list, a list with one entry that
    // is not an object, and a list holding only null. In the third case the good entry is not used
    // either, because one bad entry makes the whole text unreadable.
    for (const char* text : {"not json", R"({"name":"x"})", R"([{"name":"a"},5])", R"([null])"}) {
        put(keys::catalogs, text);
        RecordList list = CatalogBook::load(*context.books);
        EXPECT_TRUE(list.empty()) << text;
        // Creating and saving must work straight after the bad text, and this save replaces it
        // under its key. The text must therefore have been put aside before that.
        ASSERT_TRUE(CatalogBook::create(list.rows.mutate(), QStringLiteral("Drinks"), &clock));
        CatalogBook::save(*context.books, list, false, &clock);
        EXPECT_EQ(CatalogBook::load(*context.books).size(), 1u) << text;
        texts.push_back(text);
    }
    // Compares the texts exactly and in order, so each was kept once and unchanged.
    EXPECT_EQ(kavlo_test::keptAsideTexts(context.store.mainDb()), texts);
}

TEST_F(CatalogStoreTest, PeersFieldsOfOtherKindsAreReadWithDefaultsAndKept) {
    // The first record has a number as its name and as its id, the second a null name. Neither is
    // a reason to reject the list, unlike an entry that is not an object.
    put(keys::catalogs, R"([{"name":7,"id":3,"createdAt":null,"note":"kept"},{"name":null,"status":"deleted","id":"d"}])");
    RecordList list = CatalogBook::load(*context.books);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(CatalogBook::liveIdSet(list.rows), (QSet<QString>{"3"}));
    EXPECT_EQ(CatalogBook::byName(list.rows, QStringLiteral("7")), &list[0]);  // a number name in its text form
    ASSERT_TRUE(CatalogBook::create(list.rows.mutate(), QStringLiteral("Tea"), &clock));
    CatalogBook::save(*context.books, list, false, &clock);
    // The peer's record keeps its fields where they were; its id, not a text, became a text id.
    const std::string text = stored(keys::catalogs);
    // The name must still be the number 7: reading it as a text may not change the stored value.
    // The quotation mark after the id shows that this one did become a text.
    EXPECT_NE(text.find(R"({"name":7,"id":")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(","createdAt":null,"note":"kept"})"), std::string::npos) << text;
    // This record already had a text id, so saving leaves it exactly as it was, its null name
    // included.
    EXPECT_NE(text.find(R"({"name":null,"status":"deleted","id":"d"})"), std::string::npos) << text;
}

TEST(CatalogBookTest, CountsInOneWalkAgreeWithTheFilter) {
    // Products with every shape of "catalogs": none, empty, live, deleted, repeated, not texts.
    const QStringList ids{"a", "b", "c", "gone", ""};
    std::vector<Json> products;
    unsigned seed = 7;
    // A small generator with a fixed seed makes the same products on each run, so a failure can be
    // repeated. The unsigned arithmetic wraps by definition, and the shift takes the upper bits,
    // which vary better than the lowest ones.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < 400; ++i) {
        Json p = Json::object();
        p["name"] = "P" + std::to_string(i);
        const unsigned shape = next() % 6;
        // Shape 0 has no "catalogs" key at all. Further down, shape 4 stores a text instead of the
        // list and shape 5 adds a number to it; the others keep the list as drawn.
        if (shape == 0) {
            products.push_back(p);
            continue;
        }
        Json list = Json::array();
        // Zero to three ids, drawn with repetition. A product may therefore name the same
        // catalogue twice and must still be counted once for it.
        const unsigned n = next() % 4;
        for (unsigned k = 0; k < n; ++k) list.push_back(ids[static_cast<int>(next() % 5)].toStdString());
        if (shape == 5) list.push_back(3);
        p["catalogs"] = shape == 4 ? Json("a") : list;
        products.push_back(p);
    }
    const QSet<QString> live{"a", "b", "c"};
    const kavlo::stock::CatalogCounts counts = CatalogBook::counts(products, live);
    // The expected number comes from asking the filter about the products one by one, so counting
    // in a single walk has to follow the same rules. "gone" and "x" are not live and must give 0
    // here, as the filter does.
    for (const char* filter : {"*", "-", "a", "b", "c", "gone", "x"}) {
        int expected = 0;
        for (const Json& p : products)
            if (CatalogBook::matches(p, QString::fromLatin1(filter), live)) ++expected;
        EXPECT_EQ(counts.of(QString::fromLatin1(filter)), expected) << filter;
    }
    // The total includes the products without catalogues and those whose "catalogs" is not a list.
    EXPECT_EQ(counts.all, 400);
}
