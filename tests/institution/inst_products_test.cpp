// The institution's products from its inventory: the side table beside them, the sheet's checks in
// their order, a save that writes the product, its dated lots and its side entry in one change, the
// trash, catalogue memberships, and what the list shows (figures, stock state, expiry line, search,
// the expiry report, the item picker's reading).

#include "institution/core/inst_inventory_view.h"
#include "institution/core/inst_product_meta.h"
#include "institution/core/inst_products.h"
#include "books/books.h"
#include "stock/core/catalog_book.h"
#include "books/storage_keys.h"
#include "storage/local_store.h"

#include "../services/store_fixture.h"
#include "awaited.h"

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
using kavlo_test::awaited;
using kavlo::Result;
namespace keys = kavlo::books::keys;

// ---- The side table ---------------------------------------------------------------------------

TEST(InstProductMetaTest, EntriesAreReadSetAndWrittenWithEmptyOnesDropped) {
    struct Case {
        const char* what;
        const char* stored;
        std::function<void(InstProductMeta&)> change;
        const char* written;
    };
    // Each expected text is the whole table after the change, so the order of keys and the removal
    // of empty entries are checked together. Clearing the only value of an entry removes the
    // entry, while clearing one of two removes just that key.
    const std::vector<Case> cases{
        {"a shelf cleared leaves an empty entry, dropped", R"({"A":{"shelfId":"s1"}})",
         [](InstProductMeta& m) { m.setShelf("A", QString()); }, "{}"},
        {"no carton size makes no entry", "{}", [](InstProductMeta& m) { m.setCartonSize("A", std::nullopt); }, "{}"},
        {"a carton size made", "{}", [](InstProductMeta& m) { m.setCartonSize("A", 12); }, R"({"A":{"cartonSize":12}})"},
        {"catalogues distinct, first seen first", "{}",
         [](InstProductMeta& m) { m.setCatalogs("A", {"a", "b", "a", ""}); }, R"({"A":{"catalogs":["a","b"]}})"},
        {"no catalogues removes the key", R"({"A":{"catalogs":["a"],"shelfId":"s"}})",
         [](InstProductMeta& m) { m.setCatalogs("A", {}); }, R"({"A":{"shelfId":"s"}})"},
        {"an entry of another shape is carried and refuses a change", R"({"A":[1,2],"B":{"shelfId":"s"}})",
         [](InstProductMeta& m) {
             // An entry that is a list cannot take a key, so every setter returns false, even one
             // that would only remove something. The entry beside it can still be changed, and the
             // list is written back as it was.
             EXPECT_FALSE(m.setShelf("A", QStringLiteral("s2")));
             EXPECT_FALSE(m.setCatalogs("A", {"x"}));
             EXPECT_FALSE(m.setCartonSize("A", std::nullopt));
             m.setShelf("B", QStringLiteral("s3"));
         },
         R"({"A":[1,2],"B":{"shelfId":"s3"}})"},
    };
    for (const Case& c : cases) {
        // A table is built from its stored text, changed in memory, and turned back into text by
        // text(). The "-" used below is no valid result of that, so a missing text fails the
        // comparison.
        InstProductMeta meta{std::string(c.stored)};
        c.change(meta);
        EXPECT_EQ(meta.text().value_or("-"), c.written) << c.what;
    }
}

TEST(InstProductMetaTest, ReadersAndDecorate) {
    // Each entry strains one reader: a number among the catalogues, carton sizes of 1, 2.5 and
    // 6.0, catalogues that are a text instead of a list, and an entry that is not an object.
    const InstProductMeta meta{std::string(
        R"({"A":{"shelfId":"s1","catalogs":["c1",7],"cartonSize":12},"B":{"cartonSize":1},"C":{"cartonSize":2.5},)"
        R"("D":{"catalogs":"c1","cartonSize":6.0},"E":"odd"})")};
    struct Case {
        const char* id;
        std::optional<QString> shelf;
        std::optional<qint64> carton;
        QStringList catalogs;
    };
    // A number in the list is read as its text, "7". A carton size counts only when it is whole
    // and above 1, so 6.0 gives 6 while 1 and 2.5 give none. Catalogues that are not a list read
    // as empty, and an unknown id reads like an entry without values.
    const std::vector<Case> cases{
        {"A", QStringLiteral("s1"), 12, {"c1", "7"}}, {"B", {}, {}, {}}, {"C", {}, {}, {}},
        {"D", {}, 6, {}},  {"E", {}, {}, {}},  {"Z", {}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meta.shelfIdOf(c.id), c.shelf) << c.id;
        EXPECT_EQ(meta.cartonSizeOf(c.id), c.carton) << c.id;
        EXPECT_EQ(meta.catalogsOf(c.id), c.catalogs) << c.id;
    }
    // The side table's shelf and catalogues replace the product's own in their places. The
    // catalogues are copied as stored, so 7 stays a number here although catalogsOf reads it as
    // text, and the carton size is not added to the product.
    const Json product = kavlo_test::parseJson(R"({"id":"A","name":"Apples","shelfId":"old","catalogs":["x"]})");
    EXPECT_EQ(json::dump(meta.decorate(product)), R"({"id":"A","name":"Apples","shelfId":"s1","catalogs":["c1",7]})");
    // This entry has no shelf and its catalogues are not a list, so there is nothing to lay over
    // the product. It comes back unchanged, with its own shelf.
    const Json other = kavlo_test::parseJson(R"({"id":"D","name":"Dates","shelfId":"kept"})");
    EXPECT_EQ(json::dump(meta.decorate(other)), R"({"id":"D","name":"Dates","shelfId":"kept"})");
    // A stored text that is not an object reads empty and is never written over.
    for (const char* text : {"[1]", "nonsense", "12"}) {
        InstProductMeta unreadable{std::string(text)};
        EXPECT_TRUE(unreadable.unreadable()) << text;
        // The change is attempted on purpose. Even afterwards text() gives nothing, so a caller
        // has no text with which it could replace the one it could not read.
        unreadable.setShelf("A", QStringLiteral("s"));
        EXPECT_FALSE(unreadable.text()) << text;
    }
    // Nothing stored yet is a different state from an unreadable text: it counts as an empty table
    // and can be written.
    EXPECT_EQ(InstProductMeta(std::nullopt).text().value_or("-"), "{}");
}

// ---- The sheet's checks -------------------------------------------------------------------------

ProductForm validForm() {
    ProductForm f;
    f.name = QStringLiteral("Milk");
    f.unit = QStringLiteral("bottle");
    f.buyPrice = QStringLiteral("10");
    f.sellPrice = QStringLiteral("12");
    f.counted = 5;
    return f;
}

// Sets only the id and the name. The duplicate check needs both: the name to compare, and the id
// to leave the edited product itself out.
InstProduct liveProduct(const char* id, const char* name) {
    InstProduct p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromUtf8(name);
    return p;
}

TEST(InstProductChecksTest, TheFirstFailingCheckInTheirOrderRefuses) {
    const std::vector<InstProduct> live{liveProduct("M", "Milk"), liveProduct("B", "Bread")};
    struct Case {
        const char* what;
        std::function<void(ProductForm&)> change;
        ProductCheck expected;
    };
    // Only the first problem is reported, so a blank name hides the missing price in the second
    // case. Names match without regard to case or outer blanks. For tracked products a date is
    // needed only when the count rises: 2 counted to 5 needs one, 9 lowered to 5 does not. The
    // last case adds nothing, 5 against 5, and fails on the date given for the old stock.
    const std::vector<Case> cases{
        {"valid", [](ProductForm& f) { f.name = QStringLiteral("Tea"); }, ProductCheck::ok},
        {"blank name before everything", [](ProductForm& f) { f.name = QStringLiteral("  "); f.buyPrice.clear(); }, ProductCheck::nameRequired},
        {"buy empty", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.buyPrice.clear(); }, ProductCheck::buyPriceRequired},
        {"buy 1e999", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.buyPrice = QStringLiteral("1e999"); }, ProductCheck::buyPriceRequired},
        {"buy -1", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.buyPrice = QStringLiteral("-1"); }, ProductCheck::buyPriceRequired},
        {"sell equals buy", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.sellPrice = QStringLiteral("10"); }, ProductCheck::sellEqualsBuy},
        {"sell below buy", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.sellPrice = QStringLiteral("9"); }, ProductCheck::sellBelowBuy},
        {"another's name, other case and blanks", [](ProductForm& f) { f.name = QStringLiteral("  BREAD "); }, ProductCheck::duplicateName},
        {"own name in capitals", [](ProductForm& f) { f.id = QStringLiteral("M"); f.name = QStringLiteral("MILK"); }, ProductCheck::ok},
        {"new product with a stored name", [](ProductForm&) {}, ProductCheck::duplicateName},
        {"carton of 1", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.cartonMode = true; f.cartonSize = QStringLiteral("1"); }, ProductCheck::cartonSize},
        {"carton -1", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.cartonMode = true; f.cartonSize = QStringLiteral("-1"); }, ProductCheck::cartonSize},
        {"carton 1e999", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.cartonMode = true; f.cartonSize = QStringLiteral("1e999"); }, ProductCheck::cartonSize},
        {"carton 12,5", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.cartonMode = true; f.cartonSize = QStringLiteral("12,5"); }, ProductCheck::cartonSize},
        {"carton 12", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.cartonMode = true; f.cartonSize = QStringLiteral("12"); }, ProductCheck::ok},
        {"carton size ignored without carton mode", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.cartonSize = QStringLiteral("1"); }, ProductCheck::ok},
        {"no total", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.counted.reset(); }, ProductCheck::quantityInvalid},
        {"negative total", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.counted = -1; }, ProductCheck::quantityInvalid},
        {"tracked, stock added, no date", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.tracked = true; f.startingQty = 2; }, ProductCheck::expiryDateRequired},
        {"tracked, stock added, a date that is none", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.tracked = true; f.addedExpiry = QStringLiteral("2024-02-30"); }, ProductCheck::expiryDateInvalid},
        {"tracked, stock added, dated", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.tracked = true; f.addedExpiry = QStringLiteral("2025-01-01"); }, ProductCheck::ok},
        {"tracked, stock lowered, no date", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.tracked = true; f.startingQty = 9; }, ProductCheck::ok},
        {"tracked new product at 0", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.tracked = true; f.counted = 0; }, ProductCheck::ok},
        {"old stock's date unreadable", [](ProductForm& f) { f.name = QStringLiteral("Tea"); f.tracked = true; f.startingQty = 5; f.undatedQty = 5; f.undatedExpiry = QStringLiteral("soon"); }, ProductCheck::expiryDateInvalid},
    };
    for (const Case& c : cases) {
        // Each case starts from a new form, so a change made by one cannot decide the outcome of
        // the next.
        ProductForm f = validForm();
        c.change(f);
        EXPECT_EQ(checkProductForm(f, live), c.expected) << c.what;
    }
}

// ---- Saves over a store -------------------------------------------------------------------------

class InstProductsTest : public kavlo_test::StoreTest {
protected:
    // Shares the books and the clock with the base fixture, so saves made through it write to the
    // same store that the helpers below read.
    DocBooks in{*context.books, clock};

    // Plants raw text past the books, so lists, lots and side tables can hold shapes that a save
    // would not produce.
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    // Gives "-" for a key that was never written. No JSON list or object has that text, so it
    // cannot be taken for stored content.
    std::string storedText(kavlo::books::StorageKey key) { return context.store.of(key).getString(key.name()).value_or("-"); }
    // Use it only for a key that holds text. The "-" given for a missing one does not parse, and
    // the result is dereferenced without a check.
    Json stored(kavlo::books::StorageKey key) { return *json::parse(storedText(key)); }
    Json product(const char* id) {
        for (const Json& p : stored(keys::instProducts))
            if (p["id"] == id) return p;
        return Json();
    }
    // The lots of a product as "expiry:remaining[:lotNo]", in stored order.
    QStringList lotsOf(const char* id) {
        QStringList out;
        // The parsed value is kept in a variable because the loop runs over a part of it. Looping
        // directly over stored(...)["lots"] would leave a reference into a temporary that is
        // already gone.
        const Json all = stored(keys::instExpiry);
        for (const Json& lot : all["lots"]) {
            if (lot["productId"] != id) continue;
            // What remains is the lot's quantity less what was consumed. A lot of 6 with 4
            // consumed shows as "2024-05-01:2", and a lot used up still shows, with 0.
            QString text = json::text(lot, "expiry") + ':' + QString::number(lot["qty"].get<double>() - lot["consumed"].get<double>());
            if (lot.contains("lotNo")) text += ':' + json::text(lot, "lotNo");
            out << text;
        }
        return out;
    }
    Result<InstProduct, ProductRefusal> save(ProductForm form, std::optional<QString> actor = std::nullopt) {
        return awaited(saveProduct(in, std::move(form), std::move(actor)));
    }
    // Replaces the product list and the lots, and leaves the side table as it is. The quantity and
    // the lots are set independently, so a product of 4 with no lots gives stock without a date.
    // std::to_string writes 10 as 10.000000, which is still valid JSON.
    void milk(double qty, const char* lots) {
        put(keys::instProducts, R"([{"id":"M","docNo":"P-000001","name":"Milk","unit":"bottle","buyPrice":10.0,"sellPrice":12.0,"qty":)" +
                                    std::to_string(qty) + R"(,"status":"active"}])");
        put(keys::instExpiry, std::string(R"({"tracked":{"M":true},"lots":[)") + lots + R"(],"allocs":{}})");
    }
    // The starting quantity is what the count is measured against: the save acts on the difference
    // between the two. Equal values move no stock.
    ProductForm milkForm(double counted, double starting) {
        ProductForm f = validForm();
        f.id = QStringLiteral("M");
        f.tracked = true;
        f.counted = counted;
        f.startingQty = starting;
        return f;
    }
};

TEST_F(InstProductsTest, ANewProductIsStoredNumberedWithItsSideEntry) {
    put(keys::instCatalogs, "[]");
    ProductForm f = validForm();
    // The blanks around the name and the code must be gone from the stored record below, which
    // holds "Tea" and "611".
    f.name = QStringLiteral("  Tea ");
    f.code = QStringLiteral(" 611 ");
    f.minQty = QStringLiteral("3");
    f.cartonMode = true;
    f.cartonSize = QStringLiteral("12");
    f.counted = 30;
    f.shelfId = QStringLiteral("shelf_1");
    f.catalogsShown = true;
    f.liveCatalogIds = {QStringLiteral("c1")};
    f.selectedCatalogs = {QStringLiteral("c1")};
    const Result<InstProduct, ProductRefusal> saved = save(f);
    ASSERT_TRUE(saved);
    // The id is the clock's time in microseconds written as text. It can be predicted here because
    // the test never moves the clock.
    EXPECT_EQ(saved->id, QString::number(clock.now().microsSinceEpoch));
    EXPECT_TRUE(saved->docNo.startsWith(QStringLiteral("P-")));
    // The record's own writer gives the map; the numbering of the change adds "docNo" to it.
    Json p = product(saved->id.toStdString().c_str());
    EXPECT_EQ(p["docNo"], saved->docNo.toStdString());
    p.erase("docNo");
    // The whole text is compared, so the order of keys counts as well. The prices and the lowest
    // stock were typed as texts and are stored as floats, "3" as 3.0, and the category and notes
    // that were not given are written empty.
    EXPECT_EQ(json::dump(p), R"({"id":")" + saved->id.toStdString() +
                                 R"(","name":"Tea","code":"611","category":"","unit":"bottle","buyPrice":10.0,"sellPrice":12.0,)"
                                 R"("qty":30.0,"minQty":3.0,"notes":"","status":"active","createdAt":"2024-03-05T14:07:09.120"})");
    // The shelf, the carton size and the catalogues go only into the side table. The product's own
    // record, compared above, has none of them.
    EXPECT_EQ(json::dump(stored(keys::instProductMeta)[saved->id.toStdString()]),
              R"({"shelfId":"shelf_1","cartonSize":12,"catalogs":["c1"]})");
    // Untracked: the lots are not written.
    EXPECT_EQ(storedText(keys::instExpiry), "-");
}

TEST_F(InstProductsTest, TheCountMovesTheDatedLots) {
    struct Case {
        const char* what;
        double starting;
        const char* lots;
        std::function<void(ProductForm&)> form;
        QStringList expected;
    };
    // The first stored lot expires after the second. Trimming in stored order and trimming by
    // expiry therefore give different results, and the cases can tell them apart.
    const char* twoLots = R"({"id":"L1","productId":"M","qty":4.0,"consumed":0.0,"expiry":"2024-06-01"},)"
                          R"({"id":"L2","productId":"M","qty":6.0,"consumed":0.0,"expiry":"2024-05-01"})";
    // Counting 10 up to 15 adds a lot of 5 at the end, its lot number trimmed to "B7". Counting
    // down to 6 takes 4 from the May lot, leaving 2, and does not touch the June lot. In the third
    // case the 4 old units get a lot with their own date before the 2 added ones get theirs.
    // Emptied lots stay in the list with 0 remaining.
    const std::vector<Case> cases{
        {"10 counted to 15 with a date: a lot of 5", 10, twoLots,
         [](ProductForm& f) { f.counted = 15; f.addedExpiry = QStringLiteral("2025-01-02"); f.lotNo = QStringLiteral(" B7 "); },
         {"2024-06-01:4", "2024-05-01:6", "2025-01-02:5:B7"}},
        {"10 counted down to 6: earliest expiry trimmed first", 10, twoLots, [](ProductForm& f) { f.counted = 6; },
         {"2024-06-01:4", "2024-05-01:2"}},
        {"4 without a lot, an old batch's date, then 2 added", 4, "",
         [](ProductForm& f) {
             f.counted = 6;
             f.undatedQty = 4;
             f.undatedExpiry = QStringLiteral("2024-08-01");
             f.addedExpiry = QStringLiteral("2024-09-01");
         },
         {"2024-08-01:4", "2024-09-01:2"}},
        {"counted to 0: every lot trimmed", 10, twoLots, [](ProductForm& f) { f.counted = 0; }, {"2024-06-01:0", "2024-05-01:0"}},
    };
    for (const Case& c : cases) {
        milk(c.starting, c.lots);
        // Begins with a count equal to the starting stock; each case then sets its own count, and
        // the difference is what the lots have to follow.
        ProductForm f = milkForm(c.starting, c.starting);
        c.form(f);
        // An empty actor name is still an actor, so the product must carry a modifiedBy key
        // holding an empty text.
        const Result<InstProduct, ProductRefusal> saved = save(f, QString());
        ASSERT_TRUE(saved) << c.what;
        EXPECT_EQ(lotsOf("M"), c.expected) << c.what;
        EXPECT_EQ(product("M")["qty"], *f.counted) << c.what;
        EXPECT_EQ(product("M")["modifiedBy"], "") << c.what;
        EXPECT_EQ(product("M")["docNo"], "P-000001") << c.what;
    }
}

TEST_F(InstProductsTest, ARefusedSaveWritesNothing) {
    const char* lot = R"({"id":"L1","productId":"M","qty":10.0,"consumed":0.0,"expiry":"2024-06-01"})";
    struct Case {
        const char* what;
        const char* meta;
        std::function<void(ProductForm&)> form;
        ProductCheck check;
        DocError error;
    };
    // The first two are refused by the checks of the form. The last two have a valid form, check
    // ok, and are refused because the side table, or this product's entry in it, cannot be read.
    // The final case changes nothing in the form, so the entry's shape alone is enough to refuse
    // it.
    const std::vector<Case> cases{
        {"stock added without its date", "{}", [](ProductForm& f) { f.counted = 15; }, ProductCheck::expiryDateRequired, DocError::failed},
        {"a count that gives no total", "{}", [](ProductForm& f) { f.counted.reset(); }, ProductCheck::quantityInvalid, DocError::failed},
        {"a side table that is not an object", "[1]", [](ProductForm& f) { f.shelfId = QStringLiteral("s"); }, ProductCheck::ok,
         DocError::unreadableStored},
        {"the product's side entry of another shape", R"({"M":"x"})", [](ProductForm&) {}, ProductCheck::ok, DocError::unreadableStored},
    };
    for (const Case& c : cases) {
        milk(10, lot);
        put(keys::instProductMeta, c.meta);
        // The three texts are joined so that one comparison covers them all. A refusal that came
        // after one part was already written would show as a difference.
        const std::string before = storedText(keys::instProducts) + storedText(keys::instExpiry) + storedText(keys::instProductMeta);
        ProductForm f = milkForm(10, 10);
        // The new name makes every case a real change to the product. Without it, a product
        // written despite the refusal could come out looking the same.
        f.name = QStringLiteral("Fresh milk");
        c.form(f);
        const Result<InstProduct, ProductRefusal> saved = save(f, QStringLiteral("Sara"));
        ASSERT_FALSE(saved) << c.what;
        EXPECT_EQ(saved.error().check, c.check) << c.what;
        // The store's error is compared only when the form itself passed. For a failed check the
        // check is what counts.
        if (c.check == ProductCheck::ok) EXPECT_EQ(saved.error().error, c.error) << c.what;
        EXPECT_EQ(storedText(keys::instProducts) + storedText(keys::instExpiry) + storedText(keys::instProductMeta), before) << c.what;
    }
    // A stored product this version cannot read is never written over by an edit.
    put(keys::instProducts, R"([{"id":"M","name":"Milk","qty":"ten"}])");
    // The edited id exists, but its row has a text as quantity. The save must report that instead
    // of treating the product as missing and adding a new row.
    const Result<InstProduct, ProductRefusal> over = save(milkForm(10, 10));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().error, DocError::unreadableStored);
    EXPECT_EQ(storedText(keys::instProducts), R"([{"id":"M","name":"Milk","qty":"ten"}])");
}

TEST_F(InstProductsTest, CataloguesOfDeletedCataloguesStayAndChosenOnesFollow) {
    milk(10, "");
    // "gone" is not among the live catalogues given to the form, so the form cannot say whether it
    // was chosen, and it must survive the save. "c1" is live and not selected, so it is removed,
    // and "c2" is added after what was kept.
    put(keys::instProductMeta, R"({"M":{"catalogs":["gone","c1"],"shelfId":"s1","cartonSize":6}})");
    ProductForm f = milkForm(10, 10);
    f.tracked = false;
    f.catalogsShown = true;
    f.liveCatalogIds = {QStringLiteral("c1"), QStringLiteral("c2")};
    f.selectedCatalogs = {QStringLiteral("c2")};
    ASSERT_TRUE(save(f));
    // Carton mode off and no shelf chosen: both removed from the entry.
    EXPECT_EQ(json::dump(stored(keys::instProductMeta)), R"({"M":{"catalogs":["gone","c2"]}})");

    // "N" has no product in the list, and an entry is made for it all the same: membership is
    // written by id alone. For "M" the catalogue is added at the end of those it already has.
    ASSERT_TRUE(awaited(setCatalogMembership(in, {QStringLiteral("M"), QStringLiteral("N")}, QStringLiteral("c1"), true)));
    EXPECT_EQ(json::dump(stored(keys::instProductMeta)), R"({"M":{"catalogs":["gone","c2","c1"]},"N":{"catalogs":["c1"]}})");
    ASSERT_TRUE(awaited(setCatalogMembership(in, {QStringLiteral("N")}, QStringLiteral("c1"), false)));
    // Out of its only catalogue: the key goes, and the empty entry with it.
    EXPECT_EQ(json::dump(stored(keys::instProductMeta)), R"({"M":{"catalogs":["gone","c2","c1"]}})");
}

TEST_F(InstProductsTest, ADeletedProductLeavesTheListAndKeepsItsLotsAndSideEntry) {
    milk(10, R"({"id":"L1","productId":"M","qty":10.0,"consumed":0.0,"expiry":"2024-06-01"})");
    put(keys::instProductMeta, R"({"M":{"shelfId":"s1"}})");
    // Both texts are taken before the deletion, since deleting changes only the product's own
    // record. The view below is built from these same texts.
    const std::string lots = storedText(keys::instExpiry);
    const std::string meta = storedText(keys::instProductMeta);
    ASSERT_TRUE(awaited(deleteProduct(in, QStringLiteral("M"), QStringLiteral("owner"))));
    const Json p = product("M");
    EXPECT_EQ(p["status"], "deleted");
    EXPECT_EQ(p["deletedBy"], "owner");
    EXPECT_EQ(p["deletedAt"], "2024-03-05T14:07:09.120");
    EXPECT_EQ(storedText(keys::instExpiry), lots);
    EXPECT_EQ(storedText(keys::instProductMeta), meta);
    // The lots and the side entry still name the product, but rows come from the product list
    // alone. Their presence must not bring the deleted product back or count it in the figures.
    const InventoryView view = readInventory(stored(keys::instProducts).get<std::vector<Json>>(), lots, meta, {}, QDate(2024, 3, 5), clock);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.figures.products, 0);

    // An unknown id writes nothing; editing the deleted one makes it active again.
    const std::string before = storedText(keys::instProducts);
    // Deleting an unknown id succeeds without a change, so the caller does not have to look first
    // whether the product exists.
    ASSERT_TRUE(awaited(deleteProduct(in, QStringLiteral("nobody"), QStringLiteral("owner"))));
    EXPECT_EQ(storedText(keys::instProducts), before);
    // The form is an ordinary edit that says nothing about the status. Saving it is what turns
    // "deleted" back into "active", and the save is stamped with its own actor.
    ProductForm f = milkForm(10, 10);
    f.tracked = false;
    ASSERT_TRUE(save(f, QStringLiteral("Sara")));
    EXPECT_EQ(product("M")["status"], "active");
    EXPECT_EQ(product("M")["modifiedBy"], "Sara");
}

// ---- What the list shows ------------------------------------------------------------------------

TEST(InstInventoryViewTest, StockStateAndQuantities) {
    struct Case {
        double qty;
        double minQty;
        StockState state;
        const char* row;
        const char* expiry;
    };
    // Zero and below is out of stock, whatever the minimum. Stock equal to the minimum is already
    // low: 5 of 5 is low, 6 of 5 is not. A row shows at most one decimal, 2.34 as 2.3, while the
    // expiry text shows two, 5.5 as 5.50. Whole numbers have no decimals in either.
    const std::vector<Case> cases{
        {0, 0, StockState::out, "0", "0"},      {-2, 5, StockState::out, "-2", "-2"},  {5, 5, StockState::low, "5", "5"},
        {5.5, 0, StockState::ok, "5.5", "5.50"}, {2.34, 0, StockState::ok, "2.3", "2.34"}, {6, 5, StockState::ok, "6", "6"},
    };
    for (const Case& c : cases) {
        InstProduct p;
        p.qty = c.qty;
        p.minQty = c.minQty;
        EXPECT_EQ(stockStateOf(p), c.state) << c.qty;
        EXPECT_EQ(rowQuantity(c.qty), c.row) << c.qty;
        EXPECT_EQ(expiryQuantity(c.qty), c.expiry) << c.qty;
    }
}

TEST(InstInventoryViewTest, ExpiryLineOfTrackedProductsInStock) {
    // A fixed day takes the place of the real date, so the day counts in the table stay true
    // whenever the test runs.
    const QDate today(2024, 3, 5);
    struct Case {
        const char* what;
        bool tracked;
        double qty;
        const char* expiry;  // a lot of 4 with this date; null: none
        ExpiryLine::Kind kind;
        ExpiryLine::Tone tone;
        qint64 days;
        double undated;
    };
    // Amber reaches from today to 30 days ahead: 2024-04-04 is 26 days to the end of March plus 4.
    // One day more is grey, and a date already past is red with a negative count. The lot holds 4,
    // so a stock of 6.34 leaves 2.34 without a date. Tracked stock without any lot is unknown, and
    // a stock of 0 shows no line.
    const std::vector<Case> cases{
        {"untracked", false, 10, "2024-03-06", ExpiryLine::Kind::none, ExpiryLine::Tone::amber, 0, 0},
        {"tracked at 0", true, 0, "2024-03-06", ExpiryLine::Kind::none, ExpiryLine::Tone::amber, 0, 0},
        {"no lot", true, 10, nullptr, ExpiryLine::Kind::unknown, ExpiryLine::Tone::amber, 0, 0},
        {"in 30 days", true, 4, "2024-04-04", ExpiryLine::Kind::dated, ExpiryLine::Tone::amber, 30, 0},
        {"in 31 days", true, 4, "2024-04-05", ExpiryLine::Kind::dated, ExpiryLine::Tone::grey, 31, 0},
        {"yesterday", true, 4, "2024-03-04", ExpiryLine::Kind::dated, ExpiryLine::Tone::red, -1, 0},
        {"today, with undated stock", true, 6.34, "2024-03-05", ExpiryLine::Kind::dated, ExpiryLine::Tone::amber, 0, 2.34},
    };
    for (const Case& c : cases) {
        std::string text = std::string(R"({"tracked":{"P":)") + (c.tracked ? "true" : "false") + R"(},"lots":[)";
        if (c.expiry) text += std::string(R"({"id":"L","productId":"P","qty":4.0,"consumed":0.0,"expiry":")") + c.expiry + "\"}";
        text += R"(],"allocs":{}})";
        // The lots are parsed for the same day that is passed to expiryLineOf below. With two
        // different days the open lots and the day counts would not refer to the same moment.
        const InstLots lots(text, today);
        InstProduct p;
        p.id = QStringLiteral("P");
        p.qty = c.qty;
        const ExpiryLine line = expiryLineOf(p, lots.index(), today);
        EXPECT_EQ(line.kind, c.kind) << c.what;
        // Only a dated line has a tone, a day count and a date to compare, so those columns are
        // not checked for the other kinds.
        if (line.kind != ExpiryLine::Kind::dated) continue;
        EXPECT_EQ(line.tone, c.tone) << c.what;
        EXPECT_EQ(line.days, c.days) << c.what;
        EXPECT_NEAR(line.undated, c.undated, 1e-9) << c.what;
        EXPECT_EQ(line.date, QString::fromLatin1(c.expiry)) << c.what;
    }
}

TEST(InstInventoryViewTest, RowsFiguresFilterReportAndPickerItem) {
    FakeClock clock;
    // The stored order is neither by name nor by id. Sorting has to ignore case as well: by plain
    // character codes "bread" would come after "Milk". One row is deleted and one has a text as
    // quantity.
    const std::vector<Json> rows = kavlo_test::rowsOf(
        R"([{"id":"B","docNo":"P-000002","name":"bread","code":"200","buyPrice":1.0,"sellPrice":1.5,"qty":10.0,"status":"active"},)"
        R"({"id":"A","docNo":"P-000001","name":"Apples","code":"100","buyPrice":2.0,"sellPrice":3.0,"qty":4.0,"status":"active"},)"
        R"({"id":"X","name":"Gone","buyPrice":5.0,"sellPrice":9.0,"qty":100.0,"status":"deleted"},)"
        R"({"id":"Q","name":"Bad","qty":"many"},)"
        R"({"id":"M","name":"Milk","buyPrice":4.0,"sellPrice":5.0,"qty":7.0,"status":"active"}])");
    const std::string lots = R"({"tracked":{"M":true},"lots":[{"id":"L","productId":"M","qty":5.0,"consumed":0.0,"expiry":"2024-04-01","lotNo":"N1"}],"allocs":{}})";
    const std::string meta = R"({"A":{"catalogs":["c1","gone"],"shelfId":"s1"},"B":{"catalogs":["gone"],"shelfId":"s9"}})";
    const std::vector<Json> shelves = kavlo_test::rowsOf(R"([{"id":"s1","name":"Front"},{"id":"s9","name":"Old","status":"deleted"}])");
    const InventoryView view = readInventory(rows, lots, meta, shelves, QDate(2024, 3, 5), clock);

    QStringList names;
    for (const InventoryRow& r : view.rows) names << r.product.name;
    EXPECT_EQ(names, QStringList({"Apples", "bread", "Milk"}));
    // The row that cannot be read is counted apart, so the list can lack it without hiding that it
    // exists. The deleted row is in neither count.
    EXPECT_EQ(view.unreadable, 1);
    EXPECT_EQ(view.figures.products, 3);
    // The sums run over the three listed products: 15 + 12 + 35 = 62 to sell and 10 + 8 + 28 = 46
    // to buy, which leaves a profit of 16. The 100 deleted units would change all three.
    EXPECT_DOUBLE_EQ(view.figures.sellValue, 1.5 * 10 + 3 * 4 + 5 * 7);
    EXPECT_DOUBLE_EQ(view.figures.buyValue, 1 * 10 + 2 * 4 + 4 * 7);
    EXPECT_DOUBLE_EQ(view.figures.profit, 0.5 * 10 + 1 * 4 + 1 * 7);
    EXPECT_EQ(view.rows[0].shelfName, QStringLiteral("Front"));
    EXPECT_FALSE(view.rows[1].shelfName);  // its shelf was deleted

    const QSet<QString> live{QStringLiteral("c1")};
    struct Filter {
        const char* catalog;
        const char* query;
        std::vector<std::size_t> expected;
    };
    // The expected numbers are indexes into the sorted rows. "*" takes every row and "-" those in
    // no live catalogue. Bread is only in "gone", which is not live, so it counts as being in
    // none, and asking for "gone" itself finds nothing. The search covers name, code and document
    // number, and a blank one filters nothing.
    const std::vector<Filter> filters{
        {"*", "", {0, 1, 2}}, {"-", "", {1, 2}},         {"c1", "", {0}},     {"gone", "", {}},
        {"*", "BREAD", {1}},  {"*", "P-000001", {0}},    {"-", "100", {}},    {"*", "  ", {0, 1, 2}},
    };
    // The same answers from the maps themselves and from the search's texts made for them.
    InventoryView indexedView = view;
    const InventoryView& indexed = indexedView;
    indexedView.search = indexInventory(indexedView.maps);
    // Each map needs its own search text at the same index, as a shifted index would let a query
    // match one row and return another.
    ASSERT_EQ(indexed.search.size(), indexed.maps.size());
    for (const InventoryView* v : {&view, &indexed})
        for (const Filter& f : filters)
            EXPECT_EQ(filterInventory(*v, f.catalog, live, f.query), f.expected)
                << f.catalog << " / " << f.query << (v == &indexed ? " (indexed)" : "");

    std::vector<InstProduct> products;
    for (const InventoryRow& r : view.rows) products.push_back(r.product);
    const InstLots parsed(lots, QDate(2024, 3, 5));
    // Only Milk is tracked, and its stock of 7 splits into a lot of 5 and 2 without a date, which
    // come last. Valued at the buying price of 4 they give 20 and 8. The last argument decides
    // whether values are given at all: with false every row has none.
    const std::vector<ExpiryReportRow> owner = expiryReportRows(products, parsed, true);
    ASSERT_EQ(owner.size(), 2u);
    EXPECT_EQ(owner[0].batch, "N1");
    EXPECT_EQ(owner[0].date, QDate(2024, 4, 1));
    EXPECT_EQ(owner[0].qty, 5);
    EXPECT_EQ(owner[0].value, 20);
    EXPECT_FALSE(owner[1].date);
    EXPECT_EQ(owner[1].qty, 2);
    EXPECT_EQ(owner[1].value, 8);
    for (const ExpiryReportRow& r : expiryReportRows(products, parsed, false)) EXPECT_FALSE(r.value) << r.name.toStdString();

    // The picker reads an item's stock and code under the shop's names.
    const Json item = pickerItem(view.maps[0]);
    EXPECT_EQ(kavlo::stock::pickerRemaining(item), 4);
    EXPECT_TRUE(kavlo::stock::pickerShows(item, QStringLiteral("100")));
    EXPECT_FALSE(kavlo::stock::pickerShows(item, QStringLiteral("200")));
}

// The lots of some products indexed alone are theirs as the whole index holds them (earliest expiry
// first, only lots with something remaining), and hold nothing of the others.
TEST(InstInventoryViewTest, TheLotsOfSomeProductsIndexedAloneAreThoseOfTheWholeIndex) {
    // Product "a" has its lots stored out of date order, and the one with the earliest date is
    // used up: 3 of 3 consumed. Product "c" has a lot but is not tracked.
    const InstLots lots(
        R"({"tracked":{"a":true,"b":true,"c":false},"lots":[)"
        R"({"id":"a2","productId":"a","qty":2.0,"consumed":0.0,"expiry":"2024-06-01"},)"
        R"({"id":"b1","productId":"b","qty":2.0,"consumed":0.0,"expiry":"2024-01-01"},)"
        R"({"id":"a1","productId":"a","qty":3.0,"consumed":1.0,"expiry":"2024-02-01"},)"
        R"({"id":"a0","productId":"a","qty":3.0,"consumed":3.0,"expiry":"2023-01-01"},)"
        R"({"id":"c1","productId":"c","qty":1.0,"consumed":0.0,"expiry":"2024-03-01"}]})",
        QDate(2024, 3, 5));
    const InstLots::Index whole = lots.index();
    // "gone" has neither lots nor a tracking mark. Asking for it must not create an empty entry,
    // so the index below still holds two products.
    const InstLots::Index some = lots.index(QSet<QString>{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("gone")});
    // Tracking and open lots are kept apart: "c" is marked false and is missing here, yet its lot
    // is still indexed.
    EXPECT_EQ(some.tracked, QSet<QString>{QStringLiteral("a")});
    ASSERT_EQ(some.open.size(), 2);
    for (const QString& id : {QStringLiteral("a"), QStringLiteral("c")}) EXPECT_EQ(some.open.value(id), whole.open.value(id)) << id.toStdString();
    // Of three stored lots two have something remaining. "a1" comes first by its February date
    // although "a2" is stored before it.
    ASSERT_EQ(some.open.value(QStringLiteral("a")).size(), 2u);
    EXPECT_EQ(json::textForm(*some.open.value(QStringLiteral("a")).front(), "id"), QStringLiteral("a1"));
    EXPECT_FALSE(some.open.contains(QStringLiteral("b")));
}

// The first rows of a list are the whole list's first rows, shaped alike, with the whole list's
// figures: equal names (in any case) keep their stored order, unreadable and deleted rows never count.
TEST(InstInventoryViewTest, FirstRowsAreTheWholeListsHead) {
    FakeClock clock;
    // "milk" and "Milk" are equal without regard to case, so "m2" comes before "M1" only because
    // it is stored first. The unreadable and the deleted row stand between the others and must not
    // use up a place among the first rows.
    const std::vector<Json> rows = kavlo_test::rowsOf(
        R"([{"id":"m2","name":"milk","buyPrice":1.0,"sellPrice":2.0,"qty":3.0,"status":"active"},)"
        R"({"id":"Q","name":"Bad","qty":"many"},)"
        R"({"id":"z","name":"Zest","buyPrice":1.0,"sellPrice":4.0,"qty":1.0,"status":"active"},)"
        R"({"id":"X","name":"Apricot","buyPrice":5.0,"sellPrice":9.0,"qty":100.0,"status":"deleted"},)"
        R"({"id":"a","name":"apples","buyPrice":2.0,"sellPrice":3.0,"qty":0.0,"status":"active"},)"
        R"({"id":"M1","name":"Milk","buyPrice":4.0,"sellPrice":5.0,"qty":7.0,"status":"active"}])");
    // M1's earliest lot stored after a later one; z's lots are outside a head of one or two rows.
    const std::string lotsText =
        R"({"tracked":{"M1":true,"z":true},"lots":[)"
        R"({"id":"L2","productId":"M1","qty":1.0,"consumed":0.0,"expiry":"2024-05-01"},)"
        R"({"id":"Z","productId":"z","qty":1.0,"consumed":0.0,"expiry":"2024-03-20"},)"
        R"({"id":"L","productId":"M1","qty":5.0,"consumed":0.0,"expiry":"2024-04-01"}],"allocs":{}})";
    const std::string meta = R"({"M1":{"shelfId":"s1","catalogs":["c1"]},"z":{"shelfId":"s1"}})";
    const std::vector<Json> shelves = kavlo_test::rowsOf(R"([{"id":"s1","name":"Front"}])");
    const QDate today(2024, 3, 5);
    const InstLots lots(lotsText, today);
    const InventoryView whole = readInventory(rows, lots, meta, shelves, today, clock);
    QStringList ids;
    for (const InventoryRow& r : whole.rows) ids << r.product.id;
    ASSERT_EQ(ids, QStringList({"a", "m2", "M1", "z"}));

    const InstLots::Index index = lots.index();
    // The sizes cover no rows, a part of the list, exactly its 4 rows and more than there are. The
    // figures have to be the same for each of them.
    for (const std::size_t upTo : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(4), std::size_t(50)})
    for (const InstLots::Index* given : {&index, static_cast<const InstLots::Index*>(nullptr)}) {
        SCOPED_TRACE(given ? "the lots' whole index" : "the lots of the rows shown");
        const InventoryView head = readInventory(rows, lots, given, meta, shelves, today, clock, upTo);
        const std::size_t n = std::min<std::size_t>(upTo, 4);
        ASSERT_EQ(head.rows.size(), n) << upTo;
        ASSERT_EQ(head.maps.size(), n) << upTo;
        // A view counts as whole when it holds all four rows. That includes a limit of exactly 4,
        // where nothing was cut off, as well as one of 50.
        EXPECT_EQ(wholeInventory(head), n == 4) << upTo;
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(head.rows[i].product.id, whole.rows[i].product.id) << upTo << " row " << i;
            EXPECT_EQ(head.rows[i].state, whole.rows[i].state) << upTo << " row " << i;
            EXPECT_EQ(head.rows[i].expiry.date, whole.rows[i].expiry.date) << upTo << " row " << i;
            EXPECT_EQ(head.rows[i].expiry.undated, whole.rows[i].expiry.undated) << upTo << " row " << i;
            EXPECT_EQ(head.rows[i].shelfName, whole.rows[i].shelfName) << upTo << " row " << i;
            // Row and map at one index must belong to the same product, since the picker and the
            // search use the maps by the row's place.
            EXPECT_EQ(head.maps[i], whole.maps[i]) << upTo << " row " << i;
        }
        EXPECT_EQ(head.figures.products, 4) << upTo;
        // The sums cover all four products even when no row is shown: 6 + 4 + 35 = 45 to sell and
        // 3 + 1 + 28 = 32 to buy. The apples have a quantity of 0 and add nothing.
        EXPECT_DOUBLE_EQ(head.figures.sellValue, 2 * 3 + 4 * 1 + 5 * 7) << upTo;
        EXPECT_DOUBLE_EQ(head.figures.buyValue, 1 * 3 + 1 * 1 + 4 * 7) << upTo;
        EXPECT_EQ(head.unreadable, 1) << upTo;
    }
    // What the first rows show of the lots and the shelves.
    EXPECT_EQ(whole.rows[2].expiry.date, QStringLiteral("2024-04-01"));
    EXPECT_EQ(whole.rows[2].expiry.undated, 1);  // 7 in stock, 6 of it dated
    EXPECT_EQ(whole.rows[3].expiry.date, QStringLiteral("2024-03-20"));
    EXPECT_EQ(whole.rows[2].shelfName, QStringLiteral("Front"));
    // The apples are first in the list with a stock of 0: being out of stock does not take a
    // product out of the list or change its place.
    EXPECT_EQ(whole.rows[0].state, StockState::out);
}

}  // namespace
