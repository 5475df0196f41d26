// Shelves: the list in memory per database, creating, renaming and deleting softly, a product's
// shelf by id or by its old location text, and the stored lists.

#include "stock/core/shelf_store.h"

#include "books/storage_keys.h"
#include "storage/local_store.h"
#include "store/store_error.h"
#include "../services/store_fixture.h"

#include "store/list_store.h"

#include <gtest/gtest.h>

using kavlo::stock::ProductStorageLocation;
using kavlo::stock::ShelfStore;
using kavlo::stock::ShelfStores;
using namespace kavlo_test;
namespace keys = kavlo::books::keys;

namespace {

Json j(const char* text) { return Json::parse(text); }

class ShelvesTest : public StoreTest {
protected:
    // A key with nothing stored reads as an empty text, so a search in it finds nothing instead of
    // failing.
    std::string stored(kavlo::books::StorageKey key) { return context.store.of(key).getString(key.name()).value_or(std::string()); }
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }

    // Loads the shop's shelves from a stored text.
    ShelfStore& shopWith(const char* text) {
        put(keys::shelves, text);
        stores.merchant().load(true);
        return stores.merchant();
    }

    // Takes the fixture's clock, which makes ids and time stamps predictable.
    ShelfStores stores{*context.books, &clock};
};

QString idOf(const Json& shelf) { return json::text(shelf, "id"); }

}  // namespace

// Follows one list through create, refusal, deletion and reuse of a name. "  Rack  A " loses its
// outer blanks but is stored with both inner ones, while the comparison ignores case and counts a
// run of blanks or a tab as one blank, so "rack a" is taken.
TEST_F(ShelvesTest, CreateTrimsStampsAndRefusesANameTakenUnderAnotherCaseOrSpacing) {
    ShelfStore& shop = stores.merchant();
    EXPECT_FALSE(shop.loaded());
    shop.load();
    EXPECT_TRUE(shop.loaded());
    const auto rack = shop.create(QStringLiteral("  Rack  A "));
    ASSERT_TRUE(rack);
    // The id is built from the clock's microseconds; the whole text is compared, so the order of
    // the fields counts too.
    EXPECT_EQ(json::dump(*rack), "{\"id\":\"shelf_" + std::to_string(clock.now().microsSinceEpoch) +
                                     R"(","name":"Rack  A","createdAt":"2024-03-05T14:07:09.120"})");
    for (const char* taken : {"rack a", "RACK  A", " rack\ta ", "", "   "}) EXPECT_FALSE(shop.create(QString::fromLatin1(taken))) << taken;
    // The clock stands still: a second shelf still gets an id of its own.
    const auto back = shop.create(QStringLiteral("Back room"));
    ASSERT_TRUE(back);
    EXPECT_NE(idOf(*back), idOf(*rack));
    EXPECT_EQ(shop.shelves().size(), 2u);
    EXPECT_EQ(shop.byName(QStringLiteral("   ")), nullptr);
    // The answer points at the row in the list itself, not at a copy, hence the comparison of
    // addresses.
    EXPECT_EQ(shop.byName(QStringLiteral("BACK ROOM")), &shop.shelves()[1]);

    // A deleted shelf does not hold its name.
    ASSERT_TRUE(shop.remove(idOf(*rack), {}));
    const auto again = shop.create(QStringLiteral("rack a"));
    ASSERT_TRUE(again);
    EXPECT_NE(idOf(*again), idOf(*rack));
    // Deletion marks the row and leaves it in place: the deleted "Rack  A", "Back room" and the
    // new "rack a" make three.
    EXPECT_EQ(shop.shelves().size(), 3u);
}

TEST_F(ShelvesTest, RenameRefusesBlankAndOtherShelvesNamesButAcceptsItsOwn) {
    ShelfStore& shop = shopWith(R"([{"id":"s1","name":"Rack A"},{"id":"s2","name":"Rack B"},{"id":"s3","name":"Old","status":"deleted"}])");
    struct Case {
        const char* name;
        bool renamed;
        const char* after;
    };
    // The cases run in order on the same shelf, so each starts from the name the one before left:
    // "RACK A" becomes "Rack A", then "old".
    const Case cases[] = {
        {"", false, "Rack A"},       {"  ", false, "Rack A"},         {"rack b", false, "Rack A"},
        {"RACK A", true, "RACK A"},  {" Rack A ", true, "Rack A"},    {"old", true, "old"},  // a deleted shelf's name is free
    };
    for (const Case& c : cases) {
        // Cleared before each case, so that a stamp found afterwards comes from this rename; a
        // refused one must leave none.
        shop.shelves()[0].erase("modifiedAt");
        EXPECT_EQ(shop.rename(shop.shelves()[0], QString::fromLatin1(c.name)), c.renamed) << c.name;
        EXPECT_EQ(json::text(shop.shelves()[0], "name"), QString::fromLatin1(c.after)) << c.name;
        EXPECT_EQ(shop.shelves()[0].contains("modifiedAt"), c.renamed) << c.name;
    }
}

TEST_F(ShelvesTest, AProductsShelfByIdThenByItsOldLocationText) {
    ShelfStore& shop = shopWith(R"([{"id":"s1","name":"Rack A"},{"id":"s2","name":"Fridge","status":"deleted"},
                                    {"id":7,"name":"Numbered"}])");
    struct Case {
        const char* product;
        std::optional<QString> id;
        std::optional<QString> shown;
    };
    // A live shelf found by id wins. Otherwise the location text is matched by name to a live
    // shelf, and failing that it is shown as it stands: "Garage" has a text to show but no id.
    const Case cases[] = {
        {R"({"shelfId":"s1"})", "s1", "Rack A"},
        {R"({"shelfId":"s2","shelfLocation":" rack a "})", "s1", "Rack A"},  // deleted shelf, live location name
        {R"({"shelfId":"s2"})", std::nullopt, std::nullopt},
        {R"({"shelfId":"s2","shelfLocation":"Garage"})", std::nullopt, "Garage"},
        {R"({"shelfLocation":"  "})", std::nullopt, std::nullopt},
        {R"({"shelfId":7})", "7", "Numbered"},  // an id compared in its text form
        {R"({"shelfId":""})", std::nullopt, std::nullopt},
        {R"({})", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shop.idOf(j(c.product)), c.id) << c.product;
        EXPECT_EQ(shop.of(j(c.product)), c.shown) << c.product;
    }
}

TEST_F(ShelvesTest, WriteRemovesTheOldLocationAndKeepsOnlyALiveShelf) {
    ShelfStore& shop = shopWith(R"([{"id":"s1","name":"Rack A"},{"id":"s2","name":"Fridge","status":"deleted"}])");
    struct Case {
        std::optional<QString> id;
        const char* after;
    };
    const Case cases[] = {
        {QStringLiteral("s1"), R"({"name":"Tea","shelfId":"s1","price":2})"},
        {QStringLiteral("s2"), R"({"name":"Tea","price":2})"},
        {std::nullopt, R"({"name":"Tea","price":2})"},
        {QStringLiteral("nope"), R"({"name":"Tea","price":2})"},
    };
    for (const Case& c : cases) {
        // Starts with both an unknown id and an old location, so each case shows what is cleared.
        // The dumps are compared as text: "s1" must take the place of "s9", before the price.
        Json product = j(R"({"name":"Tea","shelfId":"s9","shelfLocation":"Rack A","price":2})");
        shop.write(product, c.id);
        EXPECT_EQ(json::dump(product), c.after);
    }
}

TEST_F(ShelvesTest, DeleteOnlyWhileNoLiveProductIsOnTheShelf) {
    ShelfStore& shop = shopWith(R"([{"id":"s1","name":"Rack A"},{"id":"s2","name":"Rack B"}])");
    // Tea is live on s1, while s2 holds just a deleted product, so the counts are 1 and 0. With
    // the other list, "rack b" counts for s2 through its name.
    const std::vector<Json> byId = rowsOf(R"([{"name":"Tea","shelfId":"s1"},{"name":"Old","shelfId":"s2","status":"deleted"}])");
    const std::vector<Json> byText = rowsOf(R"([{"name":"Salt","shelfLocation":"rack b"}])");
    EXPECT_EQ(shop.assignedCount(QStringLiteral("s1"), byId), 1);
    EXPECT_EQ(shop.assignedCount(QStringLiteral("s2"), byId), 0);
    EXPECT_EQ(shop.assignedCount(QStringLiteral("s2"), byText), 1);

    EXPECT_FALSE(shop.remove(QStringLiteral("s1"), byId));  // a live product uses it by id
    EXPECT_FALSE(shop.remove(QStringLiteral("s2"), byText));  // ... by its old location text
    // A refused removal must leave the row unmarked.
    EXPECT_FALSE(shop.shelves()[0].contains("status"));
    EXPECT_FALSE(shop.remove(QStringLiteral("nope"), {}));
    EXPECT_FALSE(shop.remove(QString(), {}));
    // The same shelf was refused against the other product list; the answer depends on the
    // products passed in.
    ASSERT_TRUE(shop.remove(QStringLiteral("s2"), byId));  // only a deleted product points to it
    EXPECT_EQ(json::text(shop.shelves()[1], "status"), QStringLiteral("deleted"));
    EXPECT_EQ(json::text(shop.shelves()[1], "modifiedAt"), QStringLiteral("2024-03-05T14:07:09.120"));
    EXPECT_FALSE(shop.remove(QStringLiteral("s2"), byId));  // already gone
    // The deleted product keeps its shelf id, which no longer resolves.
    EXPECT_EQ(shop.of(byId[1]), std::nullopt);
    // Both rows are still there, one of them marked deleted.
    EXPECT_EQ(shop.shelves().size(), 2u);
}

TEST_F(ShelvesTest, LiveShelvesByNameKeyAndOneListPerDatabase) {
    // The status "trashed" does not hide a shelf here, so "Back" is listed while "Cold" is left
    // out.
    ShelfStore& shop = shopWith(R"([{"id":"a","name":"b rack"},{"id":"b","name":"A Rack"},{"id":"c","name":"Cold","status":"deleted"},
                                    {"id":"d","name":"Back","status":"trashed"}])");
    QStringList names;
    for (const Json& s : shop.live()) names << json::text(s, "name");
    // By the keys' character codes: "b rack" comes before "back" (a blank before a letter).
    EXPECT_EQ(names, (QStringList{"A Rack", "b rack", "Back"}));

    // Stored before the institution's first load, which therefore reads it without being forced.
    put(keys::instShelves, R"([{"id":"i1","name":"Archive"}])");
    ShelfStore& inst = stores.institution();
    EXPECT_EQ(inst.load().size(), 1u);
    ASSERT_TRUE(inst.create(QStringLiteral("Store room")));
    // A created shelf is in memory until saved, so the stored texts are compared after this.
    inst.save();
    EXPECT_NE(stored(keys::instShelves).find("Store room"), std::string::npos);
    EXPECT_EQ(stored(keys::shelves).find("Store room"), std::string::npos);
}

TEST_F(ShelvesTest, TheListObjectStaysAndAForcedLoadIsSeenByEveryHolder) {
    ShelfStore& shop = shopWith(R"([{"id":"s1","name":"Rack A"}])");
    // Holders keep this address, so a reload must refill the same list object rather than replace
    // it. The stored text grows to two rows, but the plain load still gives one and the forced
    // load gives two.
    const RecordList* held = &shop.shelves();
    put(keys::shelves, R"([{"id":"s1","name":"Rack A"},{"id":"s2","name":"Rack B"}])");
    EXPECT_EQ(shop.load().size(), 1u);  // loaded already: no read
    EXPECT_EQ(&shop.load(true), held);
    EXPECT_EQ(held->size(), 2u);

    // Built on the same stores, it resolves "s2" from the list reloaded above and hands out that
    // very list.
    ProductStorageLocation location(stores);
    EXPECT_EQ(location.of(j(R"({"shelfId":"s2"})")), QStringLiteral("Rack B"));
    EXPECT_EQ(&location.load(), held);
}

TEST_F(ShelvesTest, SaveMergesWithAnotherDevicesShelvesAndAWipeEmptiesTheList) {
    ShelfStore& shop = shopWith(R"([{"id":"s1","name":"Rack A"}])");
    ASSERT_TRUE(shop.create(QStringLiteral("Rack B")));
    // Another device stored a shelf meanwhile.
    put(keys::shelves, R"([{"id":"s1","name":"Rack A"},{"id":"s9","name":"Door"}])");
    // Memory holds Rack A and Rack B, the stored text Rack A and Door. The save must keep both
    // additions instead of overwriting the stored list with the one in memory.
    shop.save();
    const std::string text = stored(keys::shelves);
    EXPECT_NE(text.find("Door"), std::string::npos) << text;
    EXPECT_NE(text.find("Rack B"), std::string::npos) << text;

    // The shelf store is not told directly, yet it must drop its rows and count as unloaded again.
    context.store.wipeAllDatabases();
    EXPECT_FALSE(shop.loaded());
    EXPECT_TRUE(shop.shelves().empty());
}

TEST_F(ShelvesTest, AStoredTextThatIsNotAListReadsEmptyIsKeptAsideAndTheShelvesWorkOn) {
    std::vector<std::string> texts;
    // Broken syntax, an object instead of a list, and a list with one entry that is not an object.
    // The last is refused whole: its valid shelf "A" is not read either.
    for (const char* text : {"{broken", R"({"id":"s1"})", R"([{"id":"s1","name":"A"},"x"])"}) {
        ShelfStore& shop = shopWith(text);
        EXPECT_TRUE(shop.shelves().empty()) << text;
        ASSERT_TRUE(shop.create(QStringLiteral("Rack"))) << text;
        // Saving replaces the unreadable text under the key, so the original can be found
        // afterwards just among the texts kept aside.
        shop.save();
        EXPECT_NE(stored(keys::shelves).find("Rack"), std::string::npos) << text;
        texts.push_back(text);
    }
    // All three originals must be there unchanged, in the order they were met.
    EXPECT_EQ(kavlo_test::keptAsideTexts(context.store.mainDb()), texts);
}
