// The add sheet's choices without a window: opening, price options, units, the typed price rule
// and the line that adding writes.

#include "shop/core/add_sheet.h"

#include <gtest/gtest.h>

namespace {

using kavlo::shop::AddSheet;
using kavlo::shop::AddSheetWords;
using kavlo::shop::PriceOption;
using kavlo::shop::StockWarning;

Json j(const char* text) { return Json::parse(text); }

// In order: the display name for a base unit without one, then the labels of a pack's retail and
// wholesale prices. The base unit's own retail and third prices are labelled "1" and "3" instead.
const AddSheetWords kWords{QStringLiteral("pièce"), QStringLiteral("Détail"), QStringLiteral("Gros")};

// Bottles at 5 (wholesale 4, third price 4.5), boxes of 12 at 55 (wholesale 50), crates of 24.
Json milk() {
    // The bottle is the base unit in which stock and quantities are counted. The box has its own
    // two prices, while the crate has none, so the tests can tell a stored pack price from a
    // derived one.
    return j(R"({"name":"Milk","sellPrice":5,"sellPrice2":4,"sellPrice3":4.5,"unit":"bottle",
                 "packs":[{"name":"box","factor":12,"price":55,"wholesale":50},{"name":"crate","factor":24}]})");
}

// For tests where the sheet must open: the optional is dereferenced right after the check, so a
// case that expects a warning calls AddSheet::open itself.
AddSheet openOn(const Json& product, qint64 available, const std::vector<Json>& lines = {}, bool wholesale = false) {
    AddSheet::Opening o = AddSheet::open(product, available, lines, wholesale, kWords);
    EXPECT_TRUE(o.sheet.has_value());
    return *o.sheet;
}

// An option is offered only when its price differs from those before it. With 5, 4 and 4 the third
// price repeats the wholesale one and is dropped, leaving "1" and "Gros". A wholesale price of 0
// or a third price stored as text adds no option.
TEST(AddSheetOptions, OffersTheDistinctListPrices) {
    struct Case {
        const char* name;
        Json product;
        std::vector<PriceOption> base;
    };
    const Case cases[] = {
        {"retail only", j(R"({"name":"A","sellPrice":5})"), {{"1", 5, false}}},
        {"wholesale missing or 0 equals retail", j(R"({"name":"A","sellPrice":5,"sellPrice2":0})"), {{"1", 5, false}}},
        {"all three", milk(), {{"1", 5, false}, {"Gros", 4, true}, {"3", 4.5, false}}},
        {"third equal to retail", j(R"({"name":"A","sellPrice":5,"sellPrice2":4,"sellPrice3":5})"),
         {{"1", 5, false}, {"Gros", 4, true}}},
        {"third equal to wholesale", j(R"({"name":"A","sellPrice":5,"sellPrice2":4,"sellPrice3":4})"),
         {{"1", 5, false}, {"Gros", 4, true}}},
        {"third stored as text", j(R"({"name":"A","sellPrice":5,"sellPrice3":"7"})"), {{"1", 5, false}}},
    };
    for (const Case& c : cases) {
        const auto units = kavlo::stock::ProductUnits::units(c.product, kWords.piece);
        EXPECT_EQ(AddSheet::optionsFor(c.product, units.front(), kWords), c.base) << c.name;
    }
    // Units come base first, then the packs in stored order: bottle, box, crate. Packs offer at
    // most retail and wholesale here; the base unit's third price of 4.5 has no counterpart. For
    // the crate this means 24 x 5 = 120 and 24 x 4 = 96.
    const auto units = kavlo::stock::ProductUnits::units(milk(), kWords.piece);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(AddSheet::optionsFor(milk(), units[1], kWords),
              (std::vector<PriceOption>{{"Détail", 55, false}, {"Gros", 50, true}}));
    // A crate has no price of its own: 24 x the base prices.
    EXPECT_EQ(AddSheet::optionsFor(milk(), units[2], kWords),
              (std::vector<PriceOption>{{"Détail", 120, false}, {"Gros", 96, true}}));
}

// Option 1 is "Gros" for the milk. A product with only a retail price has no such option, so
// wholesale mode falls back to option 0 and its price of 5.
TEST(AddSheetOptions, WholesaleModeDefaultsToTheWholesalePrice) {
    EXPECT_EQ(openOn(milk(), 50, {}, true).selectedOption(), 1);
    EXPECT_EQ(openOn(milk(), 50, {}, false).selectedOption(), 0);
    const AddSheet plain = openOn(j(R"({"name":"A","sellPrice":5})"), 5, {}, true);
    EXPECT_EQ(plain.selectedOption(), 0);
    EXPECT_DOUBLE_EQ(plain.price(), 5.0);
    EXPECT_EQ(plain.priceText(), QStringLiteral("5.00"));
}

// There are two ways to have nothing left. With no stock at all the warning says 0 and the search
// stays. When the invoice already holds all 7, the warning names the stock of 7, not the remainder
// of 0, and the search is to be cleared.
TEST(AddSheetOpening, WarnsInsteadOfOpeningWithoutStock) {
    const AddSheet::Opening none = AddSheet::open(milk(), 0, {}, false, kWords);
    EXPECT_FALSE(none.sheet);
    EXPECT_EQ(none.warning, (StockWarning{"Milk", 0}));
    EXPECT_FALSE(none.clearSearch);

    const std::vector<Json> all{j(R"({"name":"Milk","qty":7,"price":5.0,"total":35.0})")};
    const AddSheet::Opening full = AddSheet::open(milk(), 7, all, false, kWords);
    EXPECT_FALSE(full.sheet);
    EXPECT_EQ(full.warning, (StockWarning{"Milk", 7}));
    EXPECT_TRUE(full.clearSearch);

    // A free line of the same name holds none of the product's stock.
    const std::vector<Json> free{j(R"({"name":"Milk","qty":7,"price":5.0,"total":35.0,"tracked":false})")};
    // The free line is neither subtracted from the 7 nor taken as the product's line, so lineIndex
    // stays empty.
    const AddSheet sheet = openOn(milk(), 7, free);
    EXPECT_EQ(sheet.remaining(), 7);
    EXPECT_FALSE(sheet.lineIndex());
}

// The milk line is second, behind another product, so it must be found by name and not by
// position. Its quantity of 24 is in base units, 2 boxes of 12, which leaves 80 - 24 = 56.
TEST(AddSheetUnits, ALineInTheInvoiceLocksItsUnit) {
    const std::vector<Json> lines{
        j(R"({"name":"Tea","qty":1,"price":1.0,"total":1.0})"),
        j(R"({"name":"Milk","qty":24,"price":4.5,"total":108.0,"unit":"box","unitQty":2,"unitPrice":54.0,"factor":12,"maxQty":80})")};
    AddSheet sheet = openOn(milk(), 80, lines);
    EXPECT_EQ(sheet.lockedFactor(), 12);
    EXPECT_EQ(sheet.selectedUnit().factor, 12);
    EXPECT_EQ(sheet.remaining(), 56);
    sheet.chooseUnit(0);  // inert
    EXPECT_EQ(sheet.selectedUnit().factor, 12);

    // Works on a copy, so the original can show that a refused add changed nothing. The warning
    // again carries the full stock of 80, not the 56 remaining.
    std::vector<Json> changed = lines;
    // 5 boxes need 60 base units; 56 remain.
    const AddSheet::Added refused = sheet.add(changed, QStringLiteral("5"), sheet.priceText());
    EXPECT_EQ(refused.problem, AddSheet::Problem::notEnoughStock);
    EXPECT_EQ(refused.warning, (StockWarning{"Milk", 80}));
    EXPECT_EQ(changed, lines);

    // 2 more boxes at the list price: the whole line takes the new price, its limit stays.
    ASSERT_EQ(sheet.add(changed, QStringLiteral("2"), sheet.priceText()).problem, AddSheet::Problem::none);
    // The 2 boxes join the 2 already there: 4 x 12 = 48 base units and 4 x 55 = 220 in total. The
    // base price is 220 / 48 = 4.5833, and the earlier box price of 54 is gone.
    EXPECT_EQ(changed[1], j(R"({"name":"Milk","qty":48,"price":4.583333333333333,"total":220.0,"unit":"box",
                               "unitQty":4,"unitPrice":55.0,"factor":12,"maxQty":80})"));
}

// A typed price belongs to the unit it was typed for. Moving from bottle to box drops the 3 and,
// in wholesale mode, selects the box's wholesale price of 50.
TEST(AddSheetUnits, SwitchingTheUnitResetsThePriceToItsDefault) {
    AddSheet sheet = openOn(milk(), 50, {}, true);
    sheet.typePrice(QStringLiteral("3"));
    EXPECT_TRUE(sheet.priceTyped());
    sheet.chooseUnit(1);
    EXPECT_FALSE(sheet.priceTyped());
    EXPECT_EQ(sheet.selectedOption(), 1);
    EXPECT_DOUBLE_EQ(sheet.price(), 50.0);
    EXPECT_EQ(sheet.priceText(), QStringLiteral("50.00"));
    sheet.choosePrice(0);
    EXPECT_DOUBLE_EQ(sheet.price(), 55.0);
}

TEST(AddSheetAdding, TypedPriceAndQuantityRules) {
    struct Case {
        const char* name;
        const char* quantity;
        const char* price;  // null: not typed
        AddSheet::Problem problem;
        qint64 qty;
        double unitPrice;
    };
    // A quantity that is not a whole number counts as 1, but a readable one below 1 is refused.
    // The price 1e308 is finite by itself; twice that exceeds the range of a double, so the row is
    // refused for its total. In refused rows the last two numbers are fillers that are never
    // compared.
    const Case cases[] = {
        {"list price", "3", nullptr, AddSheet::Problem::none, 3, 5},
        {"typed price with a comma", "1", "12,5", AddSheet::Problem::none, 1, 12.5},
        {"typed price 0", "1", "0", AddSheet::Problem::none, 1, 0},
        {"empty quantity counts as one", "", nullptr, AddSheet::Problem::none, 1, 5},
        {"unreadable quantity counts as one", "2.5", nullptr, AddSheet::Problem::none, 1, 5},
        {"quantity 0 does nothing", "0", nullptr, AddSheet::Problem::quantityBelowOne, 0, 0},
        {"negative quantity does nothing", "-2", nullptr, AddSheet::Problem::quantityBelowOne, 0, 0},
        {"negative price", "1", "-1", AddSheet::Problem::priceInvalid, 0, 0},
        {"price Infinity", "1", "Infinity", AddSheet::Problem::priceInvalid, 0, 0},
        {"price that is no number", "1", "abc", AddSheet::Problem::priceInvalid, 0, 0},
        {"cleared price", "1", "", AddSheet::Problem::priceInvalid, 0, 0},
        {"price so large the total is not finite", "2", "1e308", AddSheet::Problem::priceInvalid, 0, 0},
        {"above the stock", "11", nullptr, AddSheet::Problem::notEnoughStock, 0, 0},
    };
    for (const Case& c : cases) {
        AddSheet sheet = openOn(milk(), 10);
        QString priceText = sheet.priceText();
        // A null price leaves the sheet on its list price, while an empty string means a typed
        // price that was then cleared. The two must stay distinct, since the first is accepted and
        // the second refused.
        if (c.price) {
            priceText = QString::fromUtf8(c.price);
            // Typed key by key, as a person does; an empty text was typed and then cleared.
            if (priceText.isEmpty()) sheet.typePrice(QStringLiteral("5"));
            // Sends each prefix in turn: "12,5" arrives as "1", "12", "12," and "12,5". For an
            // empty text the loop starts at 0 and runs once, sending the empty string after the
            // "5" above.
            for (int i = priceText.isEmpty() ? 0 : 1; i <= priceText.size(); ++i) sheet.typePrice(priceText.left(i));
        }
        std::vector<Json> lines;
        const AddSheet::Added added = sheet.add(lines, QString::fromUtf8(c.quantity), priceText);
        EXPECT_EQ(added.problem, c.problem) << c.name;
        // A refused add must not leave a partial line behind. The continue also keeps the checks
        // below from reading lines[0] of an empty list.
        if (c.problem != AddSheet::Problem::none) {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0]["qty"].get<qint64>(), c.qty) << c.name;
        EXPECT_DOUBLE_EQ(lines[0]["price"].get<double>(), c.unitPrice) << c.name;
        // The line records the stock the sheet was opened with, 10, and not what is left after
        // adding.
        EXPECT_EQ(lines[0]["maxQty"].get<qint64>(), 10) << c.name;
        EXPECT_FALSE(lines[0].contains("tracked")) << c.name;
        EXPECT_EQ(lines[0]["unit"], "bottle") << c.name;
    }
}

// Quantity and price are stored per base unit even for a pack: 2 boxes become a quantity of 24, a
// total of 110 and a price of 110 / 24 = 4.5833. The pack's own figures stand beside them in
// unitQty, unitPrice and factor.
TEST(AddSheetAdding, APackLineCarriesItsPackFields) {
    AddSheet sheet = openOn(milk(), 30);
    sheet.chooseUnit(1);
    std::vector<Json> lines;
    ASSERT_EQ(sheet.add(lines, QStringLiteral("2"), sheet.priceText()).problem, AddSheet::Problem::none);
    EXPECT_EQ(lines[0], j(R"({"name":"Milk","maxQty":30,"qty":24,"price":4.583333333333333,"total":110.0,
                             "unit":"box","unitQty":2,"unitPrice":55.0,"factor":12})"));
    // The fallback name of the base unit is for display only.
    const AddSheet unnamed = openOn(j(R"({"name":"A","sellPrice":5})"), 5);
    EXPECT_EQ(unnamed.units().front().name, QStringLiteral("pièce"));
    std::vector<Json> plain;
    // The sheet is const here: add writes its result to the caller's lines and leaves the sheet
    // itself unchanged.
    unnamed.add(plain, QStringLiteral("1"), unnamed.priceText());
    EXPECT_FALSE(plain[0].contains("unit"));
}

}  // namespace
