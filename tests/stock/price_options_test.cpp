// The price options of an add sheet, asked the way each sheet asks: the sale editor's and the
// quote editor's (a stored product), the cash desk's with the product's record and without one
// (its list prices only). Every way gives the same chips for the same prices.

#include "cashdesk/core/cart_add.h"
#include "shop/core/add_sheet.h"
#include "stock/core/price_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using kavlo::stock::PriceOption;
using kavlo::stock::PriceOptions;
using kavlo::stock::ProductUnits;
using kavlo::stock::SaleUnit;

const kavlo::stock::SheetWords kWords{QStringLiteral("piece"), QStringLiteral("Retail"), QStringLiteral("Wholesale")};

PriceOption one(double price) { return {QStringLiteral("1"), price, false}; }
PriceOption wholesale(double price) { return {QStringLiteral("Wholesale"), price, true}; }
PriceOption third(double price) { return {QStringLiteral("3"), price, false}; }
PriceOption retail(double price) { return {QStringLiteral("Retail"), price, false}; }

// The cash desk's product as its data source reads it: the wholesale and the third price default to
// the retail price; with `withRecord` false the record is left out, as for a product known only by
// its prices.
kavlo::cashdesk::SellerProduct cashDeskProduct(const Json& record, bool withRecord) {
    kavlo::cashdesk::SellerProduct p;
    p.key = p.name = json::text(record, "name");
    p.price = json::number(record, "sellPrice");
    p.price2 = json::numberOpt(record, "sellPrice2").value_or(p.price);
    p.price3 = json::numberOpt(record, "sellPrice3").value_or(p.price);
    p.available = 100;
    if (withRecord) p.raw = record;
    return p;
}

struct BaseCase {
    const char* what;
    const char* product;
    std::vector<PriceOption> expected;
};

}  // namespace

TEST(PriceOptionsTable, TheBaseUnitOffersTheSameChipsFromEverySheet) {
    const BaseCase cases[] = {
        // A wholesale price of 0 is no price: the retail price stands for wholesale.
        {"wholesale 0", R"({"name":"A","sellPrice":100,"sellPrice2":0})", {one(100)}},
        {"wholesale missing", R"({"name":"A","sellPrice":100})", {one(100)}},
        {"wholesale below 0", R"({"name":"A","sellPrice":100,"sellPrice2":-5})", {one(100)}},
        {"wholesale equal to retail", R"({"name":"A","sellPrice":100,"sellPrice2":100})", {one(100)}},
        {"retail 0 with a wholesale price", R"({"name":"A","sellPrice":0,"sellPrice2":80})", {one(0), wholesale(80)}},
        {"retail and wholesale", R"({"name":"A","sellPrice":100,"sellPrice2":80})", {one(100), wholesale(80)}},
        {"all three", R"({"name":"A","sellPrice":100,"sellPrice2":80,"sellPrice3":90})",
         {one(100), wholesale(80), third(90)}},
        {"third 0", R"({"name":"A","sellPrice":100,"sellPrice2":80,"sellPrice3":0})", {one(100), wholesale(80)}},
        {"third equal to wholesale", R"({"name":"A","sellPrice":100,"sellPrice2":80,"sellPrice3":80})",
         {one(100), wholesale(80)}},
        {"third equal to retail", R"({"name":"A","sellPrice":100,"sellPrice3":100})", {one(100)}},
        {"third without a wholesale price", R"({"name":"A","sellPrice":100,"sellPrice2":0,"sellPrice3":90})",
         {one(100), third(90)}},
        {"third stored as text", R"({"name":"A","sellPrice":100,"sellPrice2":80,"sellPrice3":"90"})",
         {one(100), wholesale(80)}},
    };
    for (const BaseCase& c : cases) {
        const Json record = Json::parse(c.product);
        const SaleUnit base = ProductUnits::units(record, kWords.piece).front();
        EXPECT_EQ(PriceOptions::of(record, base, kWords), c.expected) << c.what;
        EXPECT_EQ(kavlo::shop::AddSheet::optionsFor(record, base, kWords), c.expected) << "shop: " << c.what;
        for (const bool withRecord : {true, false}) {
            const auto product = cashDeskProduct(record, withRecord);
            EXPECT_EQ(kavlo::cashdesk::CartAddSheet::optionsFor(product, base, kWords), c.expected)
                << "cash desk" << (withRecord ? "" : " without a record") << ": " << c.what;
        }
    }
}

TEST(PriceOptionsTable, APackOffersItsRetailAndADifferentWholesalePriceNeverAThird) {
    struct Case {
        const char* what;
        const char* product;
        std::vector<PriceOption> expected;
    };
    const Case cases[] = {
        {"own prices", R"({"name":"A","sellPrice":10,"sellPrice2":8,"sellPrice3":9,
                          "packs":[{"name":"box","factor":12,"price":100,"wholesale":90}]})",
         {retail(100), wholesale(90)}},
        {"no own prices: the base prices times the factor", R"({"name":"A","sellPrice":10,"sellPrice2":8,
                          "packs":[{"name":"box","factor":12}]})",
         {retail(120), wholesale(96)}},
        {"own wholesale 0: the base wholesale price times the factor", R"({"name":"A","sellPrice":10,"sellPrice2":8,
                          "packs":[{"name":"box","factor":12,"price":100,"wholesale":0}]})",
         {retail(100), wholesale(96)}},
        {"no wholesale anywhere: retail alone", R"({"name":"A","sellPrice":10,"packs":[{"name":"box","factor":12}]})",
         {retail(120)}},
        // The pack's wholesale price is the base price times the factor (0 here); it differs from the
        // pack's own retail price, so it is offered.
        {"own retail over a base price of 0", R"({"name":"A","sellPrice":0,"packs":[{"name":"box","factor":12,"price":100}]})",
         {retail(100), wholesale(0)}},
    };
    for (const Case& c : cases) {
        const Json record = Json::parse(c.product);
        const std::vector<SaleUnit> units = ProductUnits::units(record, kWords.piece);
        ASSERT_EQ(units.size(), 2u) << c.what;
        EXPECT_EQ(PriceOptions::of(record, units[1], kWords), c.expected) << c.what;
        EXPECT_EQ(kavlo::shop::AddSheet::optionsFor(record, units[1], kWords), c.expected) << "shop: " << c.what;
        EXPECT_EQ(kavlo::cashdesk::CartAddSheet::optionsFor(cashDeskProduct(record, true), units[1], kWords), c.expected)
            << "cash desk: " << c.what;
    }
}

TEST(PriceOptionsTable, WholesaleModeStartsOnTheWholesaleChipWhenThereIsOne) {
    const std::vector<PriceOption> three{one(100), wholesale(80), third(90)};
    EXPECT_EQ(PriceOptions::pickDefault(three, true), 1);
    EXPECT_EQ(PriceOptions::pickDefault(three, false), 0);
    EXPECT_EQ(PriceOptions::pickDefault({one(100), third(90)}, true), 0);
}
