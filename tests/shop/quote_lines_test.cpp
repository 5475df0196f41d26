// The quote editor's lines without a window: the product search, the add sheet (no stock refusal,
// the price checked before the quantity, a line of the product grown in its own unit), quantities
// and prices per unit, the retail/wholesale switch, the over-stock warning, stored lines read back,
// and the fingerprint of what the user can change.

#include "shop/core/quote_lines.h"

#include <gtest/gtest.h>

namespace {

using kavlo::shop::AddSheetWords;
using kavlo::shop::QuoteAddSheet;
using kavlo::shop::QuoteDraft;
using kavlo::shop::QuoteLines;

// Checks the quote lines as plain Json, with neither a window nor a database. Products and lines
// are parsed from short texts; an add sheet is opened on a product and the current lines, given a
// unit and a price, and then writes into those lines. The edits that follow work on a line in its
// own unit, so a line of boxes keeps its count of boxes, its count of base units and its total in
// step. A sheet sees the lines as they are when it opens, which is why a second add needs a new
// sheet.
Json j(const char* text) { return Json::parse(text); }

const AddSheetWords kWords{QStringLiteral("pièce"), QStringLiteral("Détail"), QStringLiteral("Gros")};

// Bottles at 5 (wholesale 4), boxes of 12 at 55 (wholesale 50); 20 bottles on hand.
Json milk() {
    // On hand is 20 because the sold 6.9 counts as 6: 26 - 6 = 20. Rounding it to 7 would give 19
    // and break the over-stock check.
    return j(R"({"name":"Milk","code":"MK-778","sellPrice":5,"sellPrice2":4,"quantity":26,"sold":6.9,"unit":"bottle",
                 "packs":[{"name":"box","factor":12,"price":55,"wholesale":50}]})");
}

TEST(QuoteSearch, FindsByNameOrCodeSkipsTheTrashAndStopsAtTwenty) {
    std::vector<Json> products{milk(), j(R"({"name":"Old milk","status":"deleted"})"), j(R"({"name":"Salt","barcode":"6111"})"),
                               j(R"({"name":"Tea","code":"T1","barcode":"6111"})")};
    struct Case {
        const char* query;
        std::vector<std::size_t> found;
    };
    // The results are positions in the full product list, deleted products included. A blank query
    // finds nothing rather than everything. "6111" finds Salt but not Tea, though both have that
    // barcode: Tea has a code, and the code is searched in place of the barcode.
    const Case cases[] = {{"", {}}, {"   ", {}}, {"MILK", {0}}, {"778", {0}}, {"6111", {2}}, {"t1", {3}}, {"nothing", {}}};
    for (const Case& c : cases) EXPECT_EQ(QuoteLines::results(products, QString::fromUtf8(c.query)), c.found) << c.query;
    std::vector<Json> many(30, j(R"({"name":"Rice"})"));
    EXPECT_EQ(QuoteLines::results(many, QStringLiteral("ri")).size(), QuoteLines::kMaxResults);
}

TEST(QuoteAddSheet, OpensWhateverTheStockAndAddsAboveIt) {
    std::vector<Json> lines;
    Json empty = j(R"({"name":"Rice","sellPrice":20,"quantity":0,"sold":3})");
    QuoteAddSheet sheet(empty, lines, false, kWords);
    // 0 in stock less 3 sold gives -3; the amount is not cut off at zero.
    EXPECT_EQ(sheet.available(), -3);
    EXPECT_EQ(sheet.units().size(), 1u);
    EXPECT_EQ(sheet.availableText(kWords.piece), QStringLiteral("-3 pièce"));
    ASSERT_EQ(sheet.add(lines, QStringLiteral("4"), sheet.priceText()), QuoteAddSheet::Problem::none);
    ASSERT_EQ(lines.size(), 1u);
    // A line in the base unit carries no unit, unitQty, unitPrice or factor keys; those belong to
    // pack lines.
    EXPECT_EQ(json::dump(lines[0]), R"({"name":"Rice","qty":4,"price":20.0,"total":80.0})");
    // The answer is the amount on hand, not the excess: 4 asked against -3 gives -3.
    EXPECT_EQ(QuoteLines::overStock(lines[0], {empty}), -3);
}

TEST(QuoteAddSheet, ChecksThePriceBeforeTheQuantityAndKeepsTheSheetOpen) {
    struct Case {
        const char* price;  // typed; nullptr: a price chip's
        const char* qty;
        QuoteAddSheet::Problem problem;
        double used;
    };
    // "abc" with "x" is wrong twice and must report the price. A price of 0 is accepted while a
    // quantity of 0 is not, and "1e999" is refused because it is too large for a double.
    const Case cases[] = {
        {nullptr, "2", QuoteAddSheet::Problem::none, 5},
        {"12,5", "2", QuoteAddSheet::Problem::none, 12.5},
        {"0", "1", QuoteAddSheet::Problem::none, 0},
        {"-1", "2", QuoteAddSheet::Problem::priceInvalid, 0},
        {"1e999", "2", QuoteAddSheet::Problem::priceInvalid, 0},
        {"abc", "x", QuoteAddSheet::Problem::priceInvalid, 0},
        {nullptr, "", QuoteAddSheet::Problem::quantityInvalid, 0},
        {nullptr, "0", QuoteAddSheet::Problem::quantityInvalid, 0},
        {nullptr, "1.5", QuoteAddSheet::Problem::quantityInvalid, 0},
    };
    for (const Case& c : cases) {
        std::vector<Json> lines;
        QuoteAddSheet sheet(milk(), lines, false, kWords);
        // Starts as the text of the sheet's own price, 5 for a bottle. typePrice is called just
        // for typed cases, so the others test the price chip.
        QString priceText = sheet.priceText();
        if (c.price) {
            priceText = QString::fromUtf8(c.price);
            sheet.typePrice(priceText);
        }
        EXPECT_EQ(sheet.add(lines, QString::fromUtf8(c.qty), priceText), c.problem) << c.price << " " << c.qty;
        if (c.problem != QuoteAddSheet::Problem::none) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["price"].get<double>(), c.used);
    }
}

TEST(QuoteAddSheet, AnExistingLineKeepsItsUnitAndGrowsAtTheNewPrice) {
    std::vector<Json> lines;
    QuoteAddSheet first(milk(), lines, false, kWords);
    first.chooseUnit(1);  // boxes of 12
    EXPECT_EQ(first.priceText(), QStringLiteral("55.00"));
    ASSERT_EQ(first.add(lines, QStringLiteral("3"), first.priceText()), QuoteAddSheet::Problem::none);
    // 3 boxes x 12 = 36 bottles, and the bottle price is 55 / 12. The total is 3 x 55 = 165, taken
    // from the box price so that the long fraction cannot disturb it.
    EXPECT_EQ(json::dump(lines[0]),
              R"({"name":"Milk","qty":36,"price":4.583333333333333,"total":165.0,"unit":"box","unitQty":3,"unitPrice":55.0,"factor":12})");
    // 36 bottles asked, 20 on hand: warned, never refused.
    EXPECT_EQ(QuoteLines::overStock(lines[0], {milk()}), 20);

    QuoteAddSheet again(milk(), lines, false, kWords);
    EXPECT_EQ(again.lockedFactor(), 12);
    EXPECT_EQ(again.selectedUnit().factor, 12);
    again.chooseUnit(0);  // inert: the unit stays boxes
    EXPECT_EQ(again.selectedUnit().factor, 12);
    again.choosePrice(1);  // the boxes' wholesale price
    ASSERT_EQ(again.add(lines, QStringLiteral("2"), again.priceText()), QuoteAddSheet::Problem::none);
    ASSERT_EQ(lines.size(), 1u);
    // 3 + 2 = 5 boxes, or 60 bottles. The new price applies to the whole line: 5 x 50 = 250, not
    // 165 + 100 = 265.
    EXPECT_EQ(lines[0]["unitQty"], 5);
    EXPECT_EQ(lines[0]["qty"], 60);
    EXPECT_EQ(lines[0]["total"].get<double>(), 250);
}

TEST(QuoteLinesEdit, QuantityAndPriceGoByTheLinesOwnUnit) {
    const Json pack = j(R"({"name":"Milk","qty":24,"price":4.5,"total":108,"unit":"box","unitQty":2,"unitPrice":54,"factor":12})");
    const Json base = j(R"({"name":"Tea","qty":2,"price":3,"total":6,"tracked":false})");
    // The 3 means boxes: 36 bottles, and 3 x 54 = 162. On the base line below, -4 is raised to 1
    // and the total becomes 1 x 3.
    EXPECT_EQ(QuoteLines::withQty(pack, 3)->at("qty"), 36);
    EXPECT_EQ(QuoteLines::withQty(pack, 3)->at("total").get<double>(), 162);
    EXPECT_EQ(QuoteLines::withQty(base, 0)->at("qty"), 1);  // never below one
    EXPECT_EQ(QuoteLines::withQty(base, -4)->at("total").get<double>(), 3);
    EXPECT_EQ(QuoteLines::withQty(base, 5)->at("tracked"), false);
    EXPECT_EQ(QuoteLines::withPrice(pack, 60)->at("total").get<double>(), 120);
    EXPECT_EQ(QuoteLines::withPrice(base, 0)->at("total").get<double>(), 0);
    EXPECT_FALSE(QuoteLines::withPrice(base, -1));
    // 1e300 x 1e12 passes the largest double, so no line comes back and the caller keeps the old
    // one.
    EXPECT_FALSE(QuoteLines::withQty(j(R"({"name":"X","qty":1,"price":1e300})"), 1000000000000));

    struct Case {
        const char* text;
        std::optional<double> price;
        std::optional<qint64> qty;
    };
    // A text can be a good price and still no quantity: "12,5" is not whole and "0" is below one.
    // Surrounding blanks are ignored for both.
    const Case cases[] = {{"12,5", 12.5, std::nullopt}, {"0", 0.0, std::nullopt}, {"-1", std::nullopt, std::nullopt},
                          {"1e999", std::nullopt, std::nullopt}, {"Infinity", std::nullopt, std::nullopt},
                          {" 7 ", 7.0, 7}, {"abc", std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteLines::readPrice(QString::fromUtf8(c.text)), c.price) << c.text;
        EXPECT_EQ(QuoteLines::readQty(QString::fromUtf8(c.text)), c.qty) << c.text;
    }
}

TEST(QuoteLinesEdit, TheWholesaleSwitchRepricesStockLinesOnly) {
    const std::vector<Json> products{milk(), j(R"({"name":"Rice","sellPrice":20,"sellPrice2":18})")};
    std::vector<Json> lines{
        j(R"({"name":"Milk","qty":24,"price":4,"total":96,"unit":"box","unitQty":2,"unitPrice":48,"factor":12})"),
        j(R"({"name":"Rice","qty":3,"price":99,"total":297})"),  // a price typed by hand
        j(R"({"name":"Tea","qty":2,"price":3,"total":6,"tracked":false})"),
        j(R"({"name":"Gone","qty":1,"price":7,"total":7})"),
    };
    // The boxes take the pack's own wholesale price, 2 x 50 = 100, not twelve times the bottle's
    // 4. Tea is untracked and Gone matches no product, so both keep their prices.
    QuoteLines::setWholesale(lines, products, true);
    EXPECT_EQ(lines[0]["unitPrice"].get<double>(), 50);
    EXPECT_EQ(lines[0]["total"].get<double>(), 100);
    EXPECT_EQ(lines[1]["price"].get<double>(), 18);
    EXPECT_EQ(lines[2]["price"].get<double>(), 3);
    EXPECT_EQ(lines[3]["price"].get<double>(), 7);
    QuoteLines::setWholesale(lines, products, false);
    EXPECT_EQ(lines[0]["unitPrice"].get<double>(), 55);
    EXPECT_EQ(lines[1]["price"].get<double>(), 20);  // the list price, not the one typed earlier
    // Back at retail: 2 x 55 = 110 and 3 x 20 = 60, plus the untouched 6 and 7.
    EXPECT_EQ(QuoteLines::total(lines), 110 + 60 + 6 + 7);
}

TEST(QuoteLinesStored, ReadsStoredLinesAndTellsChangesApart) {
    const Json quote = j(R"({"items":[{"name":"Rice","qty":"3","price":"20","total":60},{"name":"Salt"},"not a line",7],
                             "invoiceName":"Hotel"})");
    // Texts are read as numbers, a missing quantity becomes 1 and a missing price 0. The string
    // and the 7 are no line objects and are dropped, which leaves two of four.
    const std::vector<Json> lines = QuoteLines::startLines(quote);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["qty"], 3);
    EXPECT_EQ(lines[0]["price"].get<double>(), 20);
    EXPECT_EQ(lines[1]["qty"], 1);
    EXPECT_EQ(lines[1]["price"].get<double>(), 0);
    EXPECT_TRUE(QuoteLines::startLines(j(R"({"items":"none"})")).empty());

    QuoteDraft d;
    d.invoiceName = QStringLiteral("Hotel");
    // Taken once as the starting state. Blanks around a name must not count as a change, while a
    // new date or quantity must.
    const QString start = QuoteLines::fingerprint(d, lines);
    QuoteDraft blanks = d;
    blanks.invoiceName = QStringLiteral("  Hotel ");
    EXPECT_EQ(QuoteLines::fingerprint(blanks, lines), start);
    QuoteDraft dated = d;
    dated.validUntil = QStringLiteral("2024-05-01");
    EXPECT_NE(QuoteLines::fingerprint(dated, lines), start);
    std::vector<Json> more = lines;
    more[0]["total"] = 61;  // the total takes no part
    EXPECT_EQ(QuoteLines::fingerprint(d, more), start);
    more[0]["qty"] = 4;
    EXPECT_NE(QuoteLines::fingerprint(d, more), start);
}

}  // namespace
