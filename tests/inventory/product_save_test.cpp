// The product sheet's save: its checks on what was typed, the unique name and barcode rules over
// the products as stored now, the recount, and the lots and moves that follow.

#include "inventory_fixture.h"
#include "inventory/core/product_save.h"
#include "stock/core/shelf_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <new>

using namespace kavlo_test;
using namespace kavlo::inventory;
namespace keys = kavlo::books::keys;

namespace {

// The valid starting point of the tests: prices are text, as typed, and selling at 6 over buying
// at 4 passes every price rule. A test changes one field of it, so a refusal can come only from
// that field.
ProductForm tea() {
    ProductForm f;
    f.name = QStringLiteral("Tea");
    f.buyPrice = QStringLiteral("4");
    f.sellPrice = QStringLiteral("6");
    return f;
}

// Calls checkProductForm on its own, with no stored products at hand, so only rules that can be
// judged from the typed form and the count are covered. The uniqueness rules need the stored list
// and are tested through saveProduct.
TEST(ProductFormCheckTest, RefusesWhatCannotBeStored) {
    struct Case {
        const char* what;
        ProductForm form;
        // Empty stands for a typed count that is not a whole number. That differs from a count of
        // 0, which is accepted further down.
        std::optional<qint64> counted;
        const char* key;
    };
    // Applies one change to a fresh copy of the valid form, so no case inherits the change of
    // another.
    auto with = [](auto change) {
        ProductForm f = tea();
        change(f);
        return f;
    };
    // Each case breaks one rule and names the message expected for it. Against the buy price of 4,
    // a sell price of 4 gets price_equal_error and 3 gets price_error, so the two must stay apart.
    // The Infinity and nan rows hold that a price must be a finite number, not just text that some
    // parsers take as one.
    const std::vector<Case> cases{
        {"blank name", with([](ProductForm& f) { f.name = QStringLiteral("  "); }), 1, "product_name_required"},
        {"1,5 as a count", tea(), std::nullopt, "qty_whole_error"},
        {"pack without name", with([](ProductForm& f) { f.packs = {{"", "", "5", ""}}; }), 1, "pack_name_error"},
        {"pack factor 1", with([](ProductForm& f) { f.packs = {{"Box", "1", "", ""}}; }), 1, "pack_factor_error"},
        {"buy price 0", with([](ProductForm& f) { f.buyPrice = QStringLiteral("0"); }), 1, "buy_price_required"},
        {"buy Infinity", with([](ProductForm& f) { f.buyPrice = QStringLiteral("Infinity"); }), 1, "buy_price_required"},
        {"sell equal", with([](ProductForm& f) { f.sellPrice = QStringLiteral("4"); }), 1, "price_equal_error"},
        {"sell below", with([](ProductForm& f) { f.sellPrice = QStringLiteral("3"); }), 1, "price_error"},
        {"wholesale nan", with([](ProductForm& f) { f.sellPrice2 = QStringLiteral("nan"); }), 1, "price_error"},
    };
    for (const Case& c : cases) {
        const ProductFormCheck check = checkProductForm(c.form, c.counted, QStringLiteral("piece"));
        EXPECT_FALSE(check.ok) << c.what;
        EXPECT_EQ(check.message.key, QString::fromLatin1(c.key)) << c.what;
    }
    // The accepted form also shows the clean-up: the pack name loses its outer spaces, and the
    // decimal comma in "60,5" is read as 60.5. The count passed is 0, which is valid stock.
    ProductForm packs = with([](ProductForm& f) { f.packs = {{"", "", "", ""}, {" Carton ", "12", "60,5", ""}}; });
    const ProductFormCheck ok = checkProductForm(packs, 0, QStringLiteral("piece"));
    ASSERT_TRUE(ok.ok);
    ASSERT_EQ(ok.packs.size(), 1u);  // the wholly empty row is ignored
    EXPECT_EQ(ok.packs[0].name, "Carton");
    EXPECT_EQ(ok.packs[0].price, 60.5);
}

class ProductSaveTest : public InventoryTest {
protected:
    // Waits for the asynchronous save to finish and unwraps its result, so the tests below can
    // read the books straight after the call.
    ProductSaveResult save(ProductSaveRequest request) { return *await(saveProduct(services, std::move(request))); }
    // Builds a request for a product already stored: storedName finds the row, and the form
    // carries the same name, so nothing is renamed unless a test changes it. counted is the count
    // sent with the save, initial the one the sheet opened with, and typed tells whether the user
    // entered it, which matters when the two are equal. Prices are those of tea(), 4 and 6.
    static ProductSaveRequest editing(const char* storedName, qint64 counted, qint64 initial, bool typed) {
        ProductSaveRequest r;
        r.form = tea();
        r.form.name = QString::fromLatin1(storedName);
        r.storedName = QString::fromLatin1(storedName);
        r.counted = counted;
        r.initialCount = initial;
        r.countTyped = typed;
        return r;
    }
};

TEST_F(ProductSaveTest, ANewProductGetsItsNumberAnOpeningLotAndACreateMove) {
    // Rice holds P-000003, so the next number given out must be P-000004.
    store(keys::inventory, R"([{"name":"Rice","quantity":1,"sold":0,"docNo":"P-000003"}])");
    ProductSaveRequest r;
    r.form = tea();
    r.form.barcode = QStringLiteral(" 6111 ");
    r.counted = 10;
    const ProductSaveResult result = save(r);
    ASSERT_EQ(result.outcome, InventoryOutcome::done) << result.message.key.toStdString();
    const std::vector<Json> rows = products();
    ASSERT_EQ(rows.size(), 2u);
    // Compares the whole text, so key order and number types count too: prices are written as 4.0
    // and 6.0, quantities as integers. The barcode is stored without its typed spaces, and the
    // prices left blank get no key at all.
    EXPECT_EQ(json::dump(rows[1]),
              R"({"name":"Tea","trackExpiry":false,"barcode":"6111","buyPrice":4.0,"sellPrice":6.0,"quantity":10,"sold":0,"docNo":"P-000004"})");
    // Only the new product gets a lot, holding its full count of 10 and a fixed early date instead
    // of the time of the save. Rice has 1 in stock, but this save makes no lot for it.
    ASSERT_EQ(lots.batches().size(), 1u);
    EXPECT_EQ(lots.batches()[0]["source"], "opening");
    EXPECT_EQ(lots.batches()[0]["date"], "2000-01-01T00:00:00.000Z");
    EXPECT_EQ(lots.batches()[0]["qty"], 10);
    ASSERT_EQ(moves().size(), 1u);
    EXPECT_EQ(moves()[0]["type"], "create");
}

// A save keeps services of its own: the caller's copy (a screen's, unwound when the screen closes
// during the wait) may go while the save still reads the books.
TEST_F(ProductSaveTest, ASaveRunsOnWhenTheCallersServicesGoDuringTheWait) {
    store(keys::inventory, R"([{"name":"Rice","quantity":1,"sold":0}])");
    // Raw storage, so the test itself decides when the object's life ends and can still write over
    // its bytes afterwards. It must be aligned for InventoryServices, because the object is built
    // in place in it.
    alignas(InventoryServices) std::array<std::byte, sizeof(InventoryServices)> callers;
    auto* caller = new (callers.data()) InventoryServices(services);
    ProductSaveRequest r;
    r.form = tea();
    r.counted = 3;
    auto saving = saveProduct(*caller, r);
    ASSERT_FALSE(saving.isReady());  // it waits for the lists read on workers
    // The destructor has to be called by hand for an object made with placement new, and before
    // the fill: run after it, it would work on overwritten members.
    caller->~InventoryServices();
    callers.fill(std::byte{0xA5});  // nothing of the caller's copy can be read any more
    const std::optional<ProductSaveResult> result = await(std::move(saving));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, InventoryOutcome::done);
    ASSERT_EQ(products().size(), 2u);
    EXPECT_EQ(products()[1]["name"], "Tea");
}

// Names are compared without outer spaces and letter case, and trashed rows count as well as live
// ones. The stored " Sugar " therefore blocks "sugar", and its barcode 222 blocks a new product
// called Mint.
TEST_F(ProductSaveTest, NamesAndBarcodesStayUniqueTheTrashIncluded) {
    store(keys::inventory, R"([{"name":"Tea","quantity":5,"sold":0,"barcode":"111"},)"
                           R"({"name":" Sugar ","status":"trashed","barcode":"222"}])");
    const std::string before = everything();
    struct Case {
        const char* name;
        const char* barcode;
        const char* stored;
        InventoryOutcome outcome;
    };
    // An empty stored name means a new product. The last case is a rename instead: Tea exists and
    // may not take the name of the trashed Sugar.
    for (const Case& c : {Case{"sugar", "", "", InventoryOutcome::refused}, Case{"TEA ", "", "", InventoryOutcome::refused},
                          Case{"Mint", "222", "", InventoryOutcome::refused}, Case{"Sugar", "", "Tea", InventoryOutcome::refused}}) {
        ProductSaveRequest r;
        r.form = tea();
        r.form.name = QString::fromLatin1(c.name);
        r.form.barcode = QString::fromLatin1(c.barcode);
        r.storedName = QString::fromLatin1(c.stored);
        r.counted = 5;
        r.initialCount = 5;
        const ProductSaveResult result = save(r);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.message.key, "duplicate_item") << c.name;
    }
    // Four refused saves must leave the stored data exactly as it was before the first.
    EXPECT_EQ(everything(), before);
    // A product may change the case of its own name, and keep its own barcode.
    ProductSaveRequest own = editing("Tea", 5, 5, false);
    // Only the form's name changes; storedName stays "Tea" and still finds the row. The row being
    // edited must be left out of the duplicate search, or it would clash with itself on both name
    // and barcode.
    own.form.name = QStringLiteral("tea");
    own.form.barcode = QStringLiteral("111");
    ASSERT_EQ(save(own).outcome, InventoryOutcome::done);
    EXPECT_EQ(products()[0]["name"], "tea");
}

// On hand is quantity less sold. A recount leaves sold alone and writes quantity as the count plus
// sold, so that on hand equals the count, and the move logs the difference.
TEST_F(ProductSaveTest, ARecountWritesQuantityNeverSold) {
    struct Case {
        const char* what;
        const char* stored;  // quantity, sold as stored after the reload
        qint64 counted, initial;
        bool typed;
        qint64 quantity, delta;  // written, and the move (0: none)
    };
    // On hand is 8 in the first two cases. Untouched, the count of 10 is not applied and quantity
    // stays 10. Typed, quantity becomes 10 + 2 = 12 and the move is 10 - 8 = 2. In the last case
    // on hand is 2 - 5 = -3, so a count of 0 is applied even though nobody typed it: quantity 0 +
    // 5 = 5, move 0 - (-3) = 3.
    const std::vector<Case> cases{
        // Another device sold 2 while the sheet was open; the untouched count keeps that.
        {"untouched", R"([{"name":"Tea","quantity":10,"sold":2,"buyPrice":4}])", 10, 10, false, 10, 0},
        // The same count typed again: it is the truth now.
        {"typed", R"([{"name":"Tea","quantity":10,"sold":2,"buyPrice":4}])", 10, 10, true, 12, 2},
        // A negative figure is replaced by the count.
        {"negative", R"([{"name":"Tea","quantity":2,"sold":5.0,"buyPrice":4}])", 0, 0, false, 5, 3},
    };
    for (const Case& c : cases) {
        store(keys::inventory, c.stored);
        // The log is emptied for each case, so the size checked below counts only the moves of
        // this save.
        db().setString(keys::stockMoves.name(), "[]");
        const ProductSaveResult r = save(editing("Tea", c.counted, c.initial, c.typed));
        ASSERT_EQ(r.outcome, InventoryOutcome::done) << c.what;
        const Json row = products()[0];
        EXPECT_EQ(row["quantity"], c.quantity) << c.what;
        // Read as whole numbers on both sides, because the last case stores sold as 5.0.
        EXPECT_EQ(json::whole(row, "sold"), json::whole(parseJson(c.stored)[0], "sold")) << c.what;
        const std::vector<Json> log = moves();
        if (c.delta == 0) {
            EXPECT_TRUE(log.empty()) << c.what;
        } else {
            ASSERT_EQ(log.size(), 1u) << c.what;
            EXPECT_EQ(log[0]["delta"], c.delta) << c.what;
            EXPECT_EQ(log[0]["type"], "adjust") << c.what;
        }
    }
}

// The lots move by what the save moved on hand, never to the product's figure: here the products
// hold another device's sale of 3 that the lots held here do not yet (the two lists reach a device
// apart), so the lots show 10 open units for 7 on hand. Once that device's lots arrive, 3 less.
TEST_F(ProductSaveTest, TheLotsMoveByTheCountsMoveNotToTheProductsFigure) {
    struct Case {
        const char* what;
        qint64 counted;
        bool typed;
        qint64 open;  // Tea's open units in the lots after the save
    };
    // The products show 7 on hand and the lots 10 open. A count of 5 is a move of -2, so the lots
    // go to 8; setting them to the count would give 5 and take the other device's sale off twice
    // once its lots arrive. A count of 9 moves them up by 2 to 12.
    const std::vector<Case> cases{
        {"a price change, the count untouched", 7, false, 10},
        {"2 counted away", 5, true, 8},
        {"2 counted in", 9, true, 12},
    };
    for (const Case& c : cases) {
        store(keys::inventory, R"([{"name":"Tea","quantity":10,"sold":3,"buyPrice":4,"sellPrice":6}])");
        storeLots({{"o", "Tea", 10, 0, 4.0, "2024-01-01", {}, "opening"}});
        ProductSaveRequest r = editing("Tea", c.counted, 7, c.typed);
        // The stored sell price is 6, so even the case with the untouched count has a change to
        // save.
        r.form.sellPrice = QStringLiteral("7");
        ASSERT_EQ(save(r).outcome, InventoryOutcome::done) << c.what;
        EXPECT_EQ(lots.remainingFor(QStringLiteral("Tea")), c.open) << c.what;
        // The products' own figure does land on the count: for 5 counted, quantity becomes 8 with
        // sold still 3.
        EXPECT_EQ(json::whole(products()[0], "quantity") - json::whole(products()[0], "sold"), c.counted) << c.what;
    }
}

TEST_F(ProductSaveTest, ACountBeyond64BitsAndAddedStockWithoutExpiryAreRefused) {
    store(keys::inventory, R"([{"name":"Tea","quantity":9223372036854775807,"sold":9223372036854775000,"trackExpiry":true}])");
    const std::string before = everything();
    // On hand is 807 here. A count of 9000 needs a quantity of 9000 + 9223372036854775000, which
    // is past the largest 64-bit value of 9223372036854775807, so the save is refused instead of
    // wrapping round.
    EXPECT_EQ(save(editing("Tea", 9000, 807, true)).message.key, "stock_count_error");
    store(keys::inventory, R"([{"name":"Tea","quantity":5,"sold":0,"trackExpiry":true,"buyPrice":4}])");
    ProductSaveRequest up = editing("Tea", 8, 5, true);
    up.trackExpiry = true;
    // Going from 5 to 8 adds 3 units to a product that tracks expiry, and the request gives no
    // date for them.
    EXPECT_EQ(save(up).message.key, "expiry_missing_inline");
    up.counted = 3;  // less stock needs no date
    EXPECT_EQ(save(up).outcome, InventoryOutcome::done);
    (void)before;
}

TEST_F(ProductSaveTest, ABuyPriceChangeRepricesOnlyManualLots) {
    store(keys::inventory, R"([{"name":"Tea","quantity":10,"sold":0,"buyPrice":4,"sellPrice":6}])");
    // Two lots of one product that differ in source: the opening lot follows the new buy price
    // from 4 to 5, while the purchase lot keeps the 3.5 it was bought at. The count is left at 10,
    // so any change in the lots comes from the price alone.
    storeLots({{"o", "Tea", 5, 0, 4.0, "2024-01-01", {}, "opening"}, {"p", "Tea", 5, 0, 3.5, "2024-02-01", {}, "purchase"}});
    ProductSaveRequest r = editing("Tea", 10, 10, false);
    r.form.buyPrice = QStringLiteral("5");
    r.form.sellPrice = QStringLiteral("7");
    ASSERT_EQ(save(r).outcome, InventoryOutcome::done);
    EXPECT_EQ(lotWithId("o")["cost"], 5.0);
    EXPECT_EQ(lotWithId("p")["cost"], 3.5);
}

TEST(ProductImageTest, OnlyABareFileNameInTheDocumentsFolderIsShown) {
    QTemporaryDir docs;
    // The file must really exist, because a well-formed name with no file behind it, such as
    // missing.jpg below, also gives an empty result.
    QFile file(QDir(docs.path()).filePath(QStringLiteral("product_img_1.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto image = [&](const char* stored) {
        Json p = Json::object();
        p["imagePath"] = stored;
        return productImageFile(p, docs.path());
    };
    EXPECT_EQ(image("product_img_1.jpg"), file.fileName());
    // Absolute paths, parent steps, network shares and drive letters are refused in both slash
    // styles. Two of them end in the name of the existing file, so the path must not simply be cut
    // down to its last part and then shown.
    for (const char* bad : {"/etc/passwd", "..\\..\\secret.jpg", "../product_img_1.jpg", "\\\\server\\share\\a.jpg",
                            "C:/x/product_img_1.jpg", "missing.jpg", ""})
        EXPECT_TRUE(image(bad).isEmpty()) << bad;
    // The way in is different from the way out: a full path is reduced to its bare file name for
    // storing, which is the form productImageFile accepts.
    EXPECT_EQ(storedImageName(QStringLiteral("/home/u/Documents/product_img_1.jpg")), "product_img_1.jpg");
}

}  // namespace

namespace {

TEST_F(ProductSaveTest, CatalogueMembershipFindsProductsAgainAndSkipsTheGone) {
    // The three rows cover a product already in another catalogue, one with no catalogs key, and
    // one already in c1.
    store(keys::inventory, R"([{"id":"t","name":"Green tea","catalogs":["c9"]},{"name":"Rice"},{"name":"Salt","catalogs":["c1"]}])");
    // "Tea" was renamed on another device: found by its id; "Sugar" is nowhere: skipped.
    const std::vector<ProductKey> picked{{"t", "Tea"}, {"", " Rice "}, {"", "Sugar"}};
    EXPECT_EQ(*await(setCatalogMembership(services, picked, QStringLiteral("c1"), true)), InventoryOutcome::done);
    // The new catalogue is added behind the existing c9, not put in its place.
    EXPECT_EQ(json::dump(products()[0]["catalogs"]), R"(["c9","c1"])");
    EXPECT_EQ(json::dump(products()[1]["catalogs"]), R"(["c1"])");
    const std::string before = everything();
    // Already in it: nothing to write.
    EXPECT_EQ(*await(setCatalogMembership(services, {{"", "Salt"}}, QStringLiteral("c1"), true)), InventoryOutcome::ignored);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(*await(setCatalogMembership(services, {{"", "Salt"}}, QStringLiteral("c1"), false)), InventoryOutcome::done);
    // Leaving the last catalogue removes the key altogether, so no empty list stays behind.
    EXPECT_FALSE(products()[2].contains("catalogs"));
}

TEST_F(ProductSaveTest, OldShelfTextsMoveToShelvesOfThatName) {
    store(keys::shelves, R"([{"id":"s9","name":"Back room","createdAt":"2024-01-01T00:00:00"}])");
    // Tea and Rice name the same shelf apart from spaces and letter case, Salt names one that
    // already exists, Oil has a shelf id beside its text, and Sugar has neither.
    store(keys::inventory, R"([{"name":"Tea","shelfLocation":"  Shelf 3 "},{"name":"Rice","shelfLocation":"shelf 3"},)"
                           R"({"name":"Salt","shelfLocation":"back ROOM"},{"name":"Oil","shelfId":"removed","shelfLocation":"Shelf 7"},)"
                           R"({"name":"Sugar"}])");
    ASSERT_TRUE(awaitDone(context.books->list(keys::inventory).load()));  // the list as the screen has it
    kavlo::stock::ShelfStores stores(*context.books);
    EXPECT_EQ(*await(moveLegacyShelves(services, stores.merchant())), InventoryOutcome::done);
    const std::vector<Json> shelves = stored(keys::shelves);
    // One new shelf for Tea and Rice together, beside the existing Back room. It takes the trimmed
    // spelling of the first row that names it.
    ASSERT_EQ(shelves.size(), 2u);
    EXPECT_EQ(shelves[1]["name"], "Shelf 3");
    const std::vector<Json> rows = products();
    EXPECT_EQ(rows[0]["shelfId"], shelves[1]["id"]);
    EXPECT_EQ(rows[1]["shelfId"], shelves[1]["id"]);  // the same shelf, letter case aside
    EXPECT_EQ(rows[2]["shelfId"], "s9");
    // The text goes once the id is set. That lets the second run below find nothing to do,
    // although Oil still has its text.
    EXPECT_FALSE(rows[0].contains("shelfLocation"));
    EXPECT_EQ(rows[3]["shelfLocation"], "Shelf 7");  // a shelf id, even of a removed shelf, keeps its text
    EXPECT_FALSE(rows[4].contains("shelfId"));
    // Nothing left to move.
    EXPECT_EQ(*await(moveLegacyShelves(services, stores.merchant())), InventoryOutcome::ignored);
}

TEST_F(ProductSaveTest, AProductMadeFromAnOrderIsBareTracksExpiryAndIsLogged) {
    store(keys::inventory, R"([{"name":"sugar","status":"deleted","quantity":4,"sold":0}])");
    OrderProductForm form{QStringLiteral("  Sugar "), QStringLiteral("2"), QStringLiteral("3"), {}, {}, QStringLiteral("x")};
    // A name of the list, the trash included, takes the line; nothing is written.
    OrderProductResult existing = *await(addProductFromOrder(services, form));
    EXPECT_TRUE(existing.existed);
    // The stored spelling comes back, not the typed "Sugar", so the caller can use the name the
    // list knows.
    EXPECT_EQ(existing.name, "sugar");
    EXPECT_EQ(products().size(), 1u);
    form.name = QStringLiteral("Flour");
    form.sellPrice = QStringLiteral("2");
    EXPECT_EQ(await(addProductFromOrder(services, form))->message.key, "price_equal_error");
    form.sellPrice = QStringLiteral("3");
    const OrderProductResult made = *await(addProductFromOrder(services, form));
    ASSERT_EQ(made.outcome, InventoryOutcome::done);
    EXPECT_FALSE(made.existed);
    // Unlike the sheet's save above, this one turns expiry tracking on and writes the blank second
    // and third prices as 0.0. It starts with no stock.
    EXPECT_EQ(json::dump(products().back()),
              R"({"name":"Flour","trackExpiry":true,"buyPrice":2.0,"sellPrice":3.0,"sellPrice2":0.0,"sellPrice3":0.0,"quantity":0,"sold":0,"docNo":"P-000002"})");  // the trashed row was numbered first
    ASSERT_EQ(moves().size(), 1u);
    EXPECT_EQ(moves()[0]["type"], "create");
    // The creation is logged even though no stock moved, and with a quantity of 0 there is no
    // opening lot either.
    EXPECT_EQ(moves()[0]["delta"], 0);
    EXPECT_EQ(moves()[0]["ref"], "purchases");
    EXPECT_TRUE(lots.batches().empty());
    form.name = QStringLiteral("  ");
    // A blank name is passed over as ignored, whereas the product sheet's check answers it with an
    // error message.
    EXPECT_EQ(await(addProductFromOrder(services, form))->outcome, InventoryOutcome::ignored);
}

}  // namespace
