// The sale editor's line changes without a window: quantities within the stock limit, typed
// prices, the barcode scan that adds one unit.

#include "shop/core/sale_lines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kavlo::shop::SaleLines;
using kavlo::shop::StockWarning;

// Feeds sale lines, written as JSON text and parsed, to the static functions of SaleLines and
// checks what they leave behind. The lines are plain objects in a vector that applyQty, applyPrice
// and addOne edit in place, so the tests compare fields or whole lines afterwards. A plain line
// counts in single units. A pack line also holds the pack count and pack price, and its base
// quantity, base price and total must stay in step with them. The scan tests share one product
// list, where productByBarcode gives a position and addOne takes the product itself.
Json j(const char* text) { return Json::parse(text); }

// A box of 12 of a product; 3 boxes at 60 a box.
Json boxLine(const char* maxQty) {
    // The figures agree with each other: 3 boxes of 12 make 36 base units, 60 a box is 5 a unit,
    // and 3 times 60 is the total of 180. Tests below rely on these relations, so one number
    // cannot change alone.
    Json line = j(R"({"name":"Milk","qty":36,"price":5.0,"total":180.0,"unit":"box","unitQty":3,"unitPrice":60.0,"factor":12})");
    // The limit is parsed, not stored as text, because applyQty treats a text limit as missing. A
    // null pointer leaves the field out.
    if (maxQty) line["maxQty"] = Json::parse(maxQty);
    return line;
}

TEST(LineQuantity, StaysWithinTheLimitInWholeUnits) {
    struct Case {
        const char* name;
        Json line;
        // Counted in the line's own unit: 4 on a plain line is four pieces, 8 on the box line is
        // eight boxes, or 96 base units.
        qint64 requested;
        qint64 qty;      // base units afterwards
        // Zero on plain lines, which also sends the case to the plain checks in the loop.
        qint64 unitQty;  // on pack lines
        // Holds the line's name and the limit in base units, also for boxes: the warning for 30
        // units of milk says 30, not 2.
        std::optional<StockWarning> warning;
    };
    const Json plain = j(R"({"name":"Tea","qty":2,"price":10.0,"total":20.0,"maxQty":5})");
    const Json free = j(R"({"name":"Delivery","qty":1,"price":100.0,"total":100.0,"tracked":false})");
    const Json unlimited = j(R"({"name":"Tea","qty":1,"price":10.0,"total":10.0})");
    const Json textLimit = j(R"({"name":"Tea","qty":1,"price":10.0,"total":10.0,"maxQty":"3"})");
    // Only whole boxes count: 30 units hold two boxes of 12, so the line goes to 24. In 10 units
    // not even one box fits, so the line keeps its 36 units although that is above the limit, and
    // only the warning tells of it.
    const Case cases[] = {
        {"within the limit", plain, 4, 4, 0, std::nullopt},
        {"exactly the limit", plain, 5, 5, 0, std::nullopt},
        {"above the limit falls back to it", plain, 6, 5, 0, StockWarning{"Tea", 5}},
        {"zero becomes one", plain, 0, 1, 0, std::nullopt},
        {"negative becomes one", plain, -7, 1, 0, std::nullopt},
        {"no limit stored counts as 999", unlimited, 1000, 999, 0, StockWarning{"Tea", 999}},
        {"a limit stored as text counts as missing", textLimit, 1000, 999, 0, StockWarning{"Tea", 999}},
        {"a free line has no limit", free, 5000, 5000, 0, std::nullopt},
        {"boxes of 12 within 30 units: two boxes", boxLine("30"), 3, 24, 2, StockWarning{"Milk", 30}},
        {"boxes of 12 within 10 units: unchanged", boxLine("10"), 1, 36, 3, StockWarning{"Milk", 10}},
        {"boxes within the limit", boxLine("100"), 8, 96, 8, std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, because applyQty edits the line in place and several cases
        // start from the same one.
        std::vector<Json> lines{c.line};
        const std::optional<StockWarning> warning = SaleLines::applyQty(lines, 0, c.requested);
        EXPECT_EQ(warning, c.warning) << c.name;
        EXPECT_EQ(lines[0]["qty"].get<qint64>(), c.qty) << c.name;
        if (c.unitQty) {
            EXPECT_EQ(lines[0]["unitQty"].get<qint64>(), c.unitQty) << c.name;
            // A pack line's total comes from the box price, so two boxes give 120, while the price
            // of a base unit stays at 5.
            EXPECT_DOUBLE_EQ(lines[0]["total"].get<double>(), 60.0 * double(c.unitQty)) << c.name;
            EXPECT_DOUBLE_EQ(lines[0]["price"].get<double>(), 5.0) << c.name;
        } else {
            // The total has to follow the corrected quantity, not the requested one: 6 asked with
            // a limit of 5 gives 5 times 10, or 50.
            EXPECT_DOUBLE_EQ(lines[0]["total"].get<double>(), double(c.qty) * lines[0]["price"].get<double>()) << c.name;
        }
    }
}

TEST(LineQuantity, AnIndexOutsideTheLinesChangesNothing) {
    std::vector<Json> lines{j(R"({"name":"Tea","qty":2,"price":10.0,"total":20.0})")};
    const std::vector<Json> before = lines;
    // Index 3 is past the single line. The call returns no warning, so a caller can't tell this
    // from a change that fitted.
    EXPECT_FALSE(SaleLines::applyQty(lines, 3, 5));
    EXPECT_EQ(lines, before);
}

TEST(LinePrice, ReadsTheDialogText) {
    struct Case {
        const char* text;
        // Empty when the text is refused, which differs from a price of 0: zero is accepted.
        std::optional<double> price;
    };
    // Spaces around the number and a decimal comma are accepted, but trailing letters are not.
    // 1e999 is too large for a double and is refused like the written infinity. The -0 case
    // compares equal to 0.0, so it shows that the text is accepted, not which sign the zero
    // carries.
    const Case cases[] = {
        {"12", 12.0},   {" 12.5 ", 12.5},   {"12,5", 12.5},          {"0", 0.0},
        {"-1", {}},     {"Infinity", {}},   {"nan", {}},             {"1e999", {}},
        {"", {}},       {"12abc", {}},      {"-0", 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(SaleLines::readPrice(QString::fromUtf8(c.text)), c.price) << c.text;
}

TEST(LinePrice, SetsTheUnitPriceOfPlainAndPackLines) {
    std::vector<Json> lines{j(R"({"name":"Tea","qty":4,"price":10.0,"total":40.0})"), boxLine("100")};
    ASSERT_TRUE(SaleLines::applyPrice(lines, 0, 2.5));
    EXPECT_DOUBLE_EQ(lines[0]["price"].get<double>(), 2.5);
    // Four units at 2.5 make 10; the quantity is kept and the total is worked out again.
    EXPECT_DOUBLE_EQ(lines[0]["total"].get<double>(), 10.0);

    // On a pack line the price is that of a box, so 60 must give a base price of 60 / 12 = 5 and a
    // total of 3 times 60, with the 36 base units untouched.
    ASSERT_TRUE(SaleLines::applyPrice(lines, 1, 60));
    EXPECT_DOUBLE_EQ(lines[1]["unitPrice"].get<double>(), 60.0);
    EXPECT_DOUBLE_EQ(lines[1]["total"].get<double>(), 180.0);
    EXPECT_DOUBLE_EQ(lines[1]["price"].get<double>(), 5.0);
    EXPECT_EQ(lines[1]["qty"].get<qint64>(), 36);

    // A price whose total would not be finite is refused and changes nothing.
    const std::vector<Json> before = lines;
    // 1e308 is itself a finite double, but three boxes at that price pass the largest double, near
    // 1.8e308. Checking only the typed price would let this through.
    EXPECT_FALSE(SaleLines::applyPrice(lines, 1, 1e308));
    EXPECT_EQ(lines, before);
}

TEST(LinePrice, DialogTextShowsAPlainDecimal) {
    // Whole prices keep one decimal place, and 0.1 below shows its short form instead of the long
    // binary expansion.
    EXPECT_EQ(SaleLines::priceFieldText(12), QStringLiteral("12.0"));
    EXPECT_EQ(SaleLines::priceFieldText(0), QStringLiteral("0.0"));
    EXPECT_EQ(SaleLines::priceFieldText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(SaleLines::priceFieldText(0.1), QStringLiteral("0.1"));
}

TEST(LineRemove, QuestionEndsWithTheQuestionMarkOfItsLanguage) {
    struct Case {
        const char* language;
        const char* deleteText;
        const char* question;
    };
    const Case cases[] = {
        {"ar", "حذف", "حذف \"Thé\"؟"},
        {"fr", "Supprimer", "Supprimer \"Thé\"?"},
        {"en", "Delete", "Delete \"Thé\"?"},
        {"de", "حذف", "حذف \"Thé\"؟"},  // another code reads Arabic
    };
    for (const Case& c : cases) {
        // The delete word and the question go through UTF-8, since reading the Arabic bytes as
        // Latin-1 would turn each byte into a character of its own. The language codes are plain
        // ASCII, so Latin-1 is enough for them.
        EXPECT_EQ(SaleLines::removeQuestion(QString::fromLatin1(c.language), QString::fromUtf8(c.deleteText), QStringLiteral("Thé")),
                  QString::fromUtf8(c.question))
            << c.language;
    }
}

// Holds the product list for the scan tests, which pick products by position: 0 is the soap, 2 is
// the milk. Insert new products at the end or those indexes shift.
class ScanTest : public ::testing::Test {
protected:
    // The last entry is a bare string, so the search has to pass over rows that are not objects.
    // Two products share the barcode 111 to show which of them wins.
    std::vector<Json> products{
        j(R"({"name":"Soap","barcode":"111","sellPrice":4})"),
        j(R"({"name":"Old soap","barcode":"222","status":"deleted","sellPrice":3})"),
        j(R"({"name":"Milk","barcode":"333","code":"444","sellPrice":5,"sellPrice2":4,"unit":"bottle",
              "packs":[{"name":"box","factor":12,"price":55}]})"),
        j(R"({"name":"Second soap","barcode":"111","sellPrice":9})"),
        "not a product",
    };
};

TEST_F(ScanTest, FindsTheFirstProductWithExactlyThatBarcode) {
    struct Case {
        const char* code;
        // A position in the product list, empty when nothing matches. Position 0 is a valid find,
        // so test the optional and not the number.
        std::optional<std::size_t> found;
    };
    const Case cases[] = {
        {"111", 0},  // the first of two
        {"222", 1},  // deleted products are not skipped
        {"333", 2},  {"444", {}},  // the product's own code is not searched
        {"Milk", {}}, {" 111", {}}, {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SaleLines::productByBarcode(products, QString::fromUtf8(c.code)), c.found) << c.code;
}

TEST_F(ScanTest, AddsOneUnitOfTheProduct) {
    std::vector<Json> lines;
    // The 30 is the stock on hand, which becomes the new line's maxQty; the last argument chooses
    // the wholesale price.
    EXPECT_FALSE(SaleLines::addOne(lines, products[2], 30, false));
    ASSERT_EQ(lines.size(), 1u);
    // The whole line is compared, so a stray field would fail here: the product's packs, codes and
    // second price must not leak into the line.
    EXPECT_EQ(lines[0], j(R"({"name":"Milk","maxQty":30,"qty":1,"price":5.0,"total":5.0,"unit":"bottle"})"));

    // The same product again in wholesale mode: the existing line grows, its price stays.
    EXPECT_FALSE(SaleLines::addOne(lines, products[2], 30, true));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["qty"].get<qint64>(), 2);

    // A new line in wholesale mode takes the wholesale list price.
    std::vector<Json> wholesale;
    SaleLines::addOne(wholesale, products[2], 30, true);
    EXPECT_DOUBLE_EQ(wholesale[0]["price"].get<double>(), 4.0);
}

TEST_F(ScanTest, ScanningAProductHeldInBoxesAddsABox) {
    std::vector<Json> lines{boxLine("100")};
    EXPECT_FALSE(SaleLines::addOne(lines, products[2], 100, false));
    // The scan raises the pack count from 3 to 4 because the line is held in boxes, and the base
    // quantity goes from 36 to 48, still within 100.
    EXPECT_EQ(lines[0]["unitQty"].get<qint64>(), 4);
    EXPECT_EQ(lines[0]["qty"].get<qint64>(), 48);
}

TEST_F(ScanTest, WarnsWhenTheStockIsAllInTheInvoice) {
    std::vector<Json> none;
    // With no stock the warning comes back and no line is created, so no empty line is left in the
    // invoice.
    EXPECT_EQ(SaleLines::addOne(none, products[0], 0, false), (StockWarning{"Soap", 0}));
    EXPECT_TRUE(none.empty());

    std::vector<Json> lines{j(R"({"name":"Soap","qty":3,"price":4.0,"total":12.0,"maxQty":3})")};
    // All 3 pieces are already on the line; a fourth would pass the stock, so the quantity stays
    // and the warning carries the 3.
    EXPECT_EQ(SaleLines::addOne(lines, products[0], 3, false), (StockWarning{"Soap", 3}));
    EXPECT_EQ(lines[0]["qty"].get<qint64>(), 3);

    // A free line of the same name is not the product's line.
    std::vector<Json> withFree{j(R"({"name":"Soap","qty":9,"price":1.0,"total":9.0,"tracked":false})")};
    // The name matches, but tracked is false, so the scan adds a second line instead of raising
    // the 9 on the free one.
    EXPECT_FALSE(SaleLines::addOne(withFree, products[0], 3, false));
    EXPECT_EQ(withFree.size(), 2u);
}

}  // namespace
