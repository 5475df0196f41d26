// Sale units and packs: reading a product's packs and prices, the quantity fields of a line in one
// unit, and reading a line back for display.

#include "l10n/unit_names.h"
#include "stock/core/invoice_lines.h"
#include "stock/core/product_units.h"

#include <gtest/gtest.h>

#include <limits>

using kavlo::stock::InvoiceLines;
using kavlo::stock::ProductPack;
using kavlo::stock::ProductUnits;
using kavlo::stock::SaleUnit;

namespace {

Json j(const char* text) { return Json::parse(text); }

// The unit of a product by its name (the base unit's name may be the fallback).
SaleUnit unitNamed(const Json& product, const QString& name, const QString& fallback = QStringLiteral("piece")) {
    for (const SaleUnit& u : ProductUnits::units(product, fallback))
        if (u.name == name) return u;
    // ADD_FAILURE marks the test as failed but does not stop it, so a default unit is returned and
    // the caller's checks run on.
    ADD_FAILURE() << "no unit " << name.toStdString();
    return {};
}

}  // namespace

TEST(ProductPacks, InvalidEntriesAreSkippedInStoredOrder) {
    const Json product = j(R"({"unit":"can","packs":[
        {"name":" carton ","factor":24,"price":100.0},
        {"name":"single","factor":1},
        {"name":"almost two","factor":1.9},
        {"name":"","factor":6},
        {"name":"  ","factor":6},
        {"name":"big","factor":2.7,"wholesale":8.5},
        {"name":"text factor","factor":"12"},
        {"name":"null factor","factor":null},
        {"name":"no factor"},
        {"name":"huge","factor":1e30},
        {"name":"negative","factor":-6},
        "not a map", 5, null,
        {"name":"six","factor":6,"price":"30"}]})");
    const std::vector<ProductPack> packs = ProductUnits::packs(product);
    // Three of the fifteen entries count as packs. An entry needs a name that is not blank and a
    // numeric factor that is still at least 2 once its fraction is dropped: 1.9 becomes 1 and is
    // skipped, 2.7 becomes 2 and stays. A factor too large for a whole number, such as 1e30, drops
    // the entry instead of being cut to a limit.
    ASSERT_EQ(packs.size(), 3u);
    // The blanks around the stored name " carton " are gone.
    EXPECT_EQ(packs[0], (ProductPack{QStringLiteral("carton"), 24, 100.0, std::nullopt}));
    EXPECT_EQ(packs[1], (ProductPack{QStringLiteral("big"), 2, std::nullopt, 8.5}));
    // A price stored as text reads as no price.
    EXPECT_EQ(packs[2], (ProductPack{QStringLiteral("six"), 6, std::nullopt, std::nullopt}));
    EXPECT_TRUE(ProductUnits::hasPacks(product));

    // A missing, null or wrongly typed "packs" reads as no packs, and so does a product that is
    // itself a list or null. None of these may throw.
    for (const char* noPacks : {R"({"unit":"can"})", R"({"packs":null})", R"({"packs":"[]"})", R"({"packs":{}})", "[]", "null"}) {
        EXPECT_TRUE(ProductUnits::packs(j(noPacks)).empty()) << noPacks;
        EXPECT_FALSE(ProductUnits::hasPacks(j(noPacks))) << noPacks;
    }
}

TEST(ProductPacks, StoredFormKeepsItsKeyOrderAndLeavesUnsetPricesOut) {
    struct Case {
        ProductPack pack;
        const char* stored;
    };
    const Case cases[] = {
        {{QStringLiteral("carton"), 24, std::nullopt, std::nullopt}, R"({"name":"carton","factor":24})"},
        {{QStringLiteral("carton"), 24, 120.0, std::nullopt}, R"({"name":"carton","factor":24,"price":120.0})"},
        {{QStringLiteral("carton"), 24, std::nullopt, 96.5}, R"({"name":"carton","factor":24,"wholesale":96.5})"},
        {{QStringLiteral("carton"), 24, 120.0, 96.0}, R"({"name":"carton","factor":24,"price":120.0,"wholesale":96.0})"},
    };
    for (const Case& c : cases) {
        // Comparing the dumped text checks key order and number form too: the factor prints as the
        // whole number 24, a price as 120.0.
        EXPECT_EQ(json::dump(c.pack.toJson()), c.stored);
        // Reading the stored form back must give an equal pack, with a price left out returning as
        // nullopt and not as 0.
        EXPECT_EQ(ProductPack::fromJson(c.pack.toJson()), c.pack) << c.stored;
    }
}

TEST(ProductUnitsTest, BaseUnitComesFirstWithTheFallbackNameOnlyForDisplay) {
    const Json named = j(R"({"unit":" kg ","packs":[{"name":"sack","factor":25}]})");
    const auto units = ProductUnits::units(named, QStringLiteral("piece"));
    ASSERT_EQ(units.size(), 2u);
    // The base unit has factor 1 and no pack attached; its name is trimmed in the same way as a
    // pack's.
    EXPECT_EQ(units[0], (SaleUnit{QStringLiteral("kg"), 1, std::nullopt}));
    EXPECT_EQ(units[1].name, QStringLiteral("sack"));
    EXPECT_EQ(units[1].factor, 25);
    ASSERT_TRUE(units[1].pack);
    EXPECT_EQ(ProductUnits::baseUnit(named), QStringLiteral("kg"));

    // No packs: exactly one unit. A unit of blanks offers the fallback name, and a line entered in
    // it carries no "unit".
    for (const char* text : {R"({"unit":"   "})", R"({})", R"({"unit":null})", R"({"unit":7})"}) {
        const Json product = j(text);
        const auto only = ProductUnits::units(product, QStringLiteral("piece"));
        ASSERT_EQ(only.size(), 1u) << text;
        // The contains check has to come first, because reading a missing key with [] on a const
        // object is not allowed. The number case skips the fallback checks below, as its unit does
        // have a name.
        if (product.contains("unit") && product["unit"].is_number()) {
            EXPECT_EQ(only[0].name, QStringLiteral("7"));  // a number is taken in its text form
            continue;
        }
        EXPECT_EQ(only[0].name, QStringLiteral("piece")) << text;
        // stored() takes the fallback name off again, so a word meant for the screen does not end
        // up in saved lines. With the empty name, lineFields writes no "unit": 3 at 2.5 gives just
        // qty, price and the total 7.5.
        const SaleUnit stored = ProductUnits::stored(product, only[0]);
        EXPECT_EQ(stored, (SaleUnit{QString(), 1, std::nullopt})) << text;
        const Json fields = ProductUnits::lineFields(stored, 3, 2.5);
        EXPECT_EQ(json::dump(fields), R"({"qty":3,"price":2.5,"total":7.5})") << text;
    }
    // A pack or a named base unit is stored as it is.
    EXPECT_EQ(ProductUnits::stored(named, units[1]), units[1]);
    EXPECT_EQ(ProductUnits::stored(named, units[0]), units[0]);
}

TEST(ProductUnitsTest, PricesByLevelNeverMixAPacksOwnPriceWithTheOtherLevel) {
    struct Case {
        const char* product;
        const char* unit;
        double retail;
        double wholesale;
    };
    // An own price of a pack counts only when it is above 0; otherwise the base price of the same
    // level is multiplied by the factor. The box with only a retail price of 110 therefore sells
    // wholesale at 8 x 12 = 96, not at 110. In the last row both own prices are -1 and there is no
    // "sellPrice2", so both levels give 10 x 12 = 120.
    const Case cases[] = {
        // The base unit: wholesale falls back to retail when "sellPrice2" is missing, 0, negative or text.
        {R"({"sellPrice":10})", "piece", 10, 10},
        {R"({"sellPrice":10,"sellPrice2":0})", "piece", 10, 10},
        {R"({"sellPrice":10,"sellPrice2":-3})", "piece", 10, 10},
        {R"({"sellPrice":10,"sellPrice2":"8"})", "piece", 10, 10},
        {R"({"sellPrice":10,"sellPrice2":8})", "piece", 10, 8},
        {R"({})", "piece", 0, 0},
        {R"({"sellPrice":"10"})", "piece", 0, 0},
        // A pack of 12 without own prices: 120 retail, 96 wholesale; an own wholesale 0 changes nothing.
        {R"({"sellPrice":10,"sellPrice2":8,"packs":[{"name":"box","factor":12}]})", "box", 120, 96},
        {R"({"sellPrice":10,"sellPrice2":8,"packs":[{"name":"box","factor":12,"wholesale":0}]})", "box", 120, 96},
        // Only a retail price of its own: it sells wholesale at wholesale base x factor.
        {R"({"sellPrice":10,"sellPrice2":8,"packs":[{"name":"box","factor":12,"price":110}]})", "box", 110, 96},
        {R"({"sellPrice":10,"sellPrice2":8,"packs":[{"name":"box","factor":12,"price":110,"wholesale":90}]})", "box", 110, 90},
        {R"({"sellPrice":10,"packs":[{"name":"box","factor":12,"price":-1,"wholesale":-1}]})", "box", 120, 120},
    };
    for (const Case& c : cases) {
        const Json product = j(c.product);
        // Products without a "unit" are found under "piece", the default fallback of unitNamed.
        const SaleUnit unit = unitNamed(product, QString::fromLatin1(c.unit));
        EXPECT_DOUBLE_EQ(ProductUnits::priceFor(product, unit), c.retail) << c.product;
        // The third argument asks for the wholesale level; left out, as in the check above, the
        // retail price is returned.
        EXPECT_DOUBLE_EQ(ProductUnits::priceFor(product, unit, true), c.wholesale) << c.product;
    }
    EXPECT_DOUBLE_EQ(ProductUnits::wholesaleBase(j(R"({"sellPrice":10,"sellPrice2":8})")), 8);
}

TEST(ProductUnitsTest, BreakdownUsesTheLargestPackOnly) {
    // The smaller pack is stored first, so taking the first pack instead of the largest would fail
    // the cases below.
    const Json cans = j(R"({"unit":"can","packs":[{"name":"six","factor":6},{"name":"carton","factor":24}]})");
    const Json unnamed = j(R"({"packs":[{"name":"carton","factor":24}]})");
    const Json twins = j(R"({"unit":"can","packs":[{"name":"first","factor":10},{"name":"second","factor":10}]})");
    struct Case {
        const Json* product;
        qint64 base;
        const char* expected;
    };
    // The base quantity is divided by the largest factor and the rest is named in the base unit:
    // 50 = 2 x 24 + 2. A rest of 0 is left out, as with 48, and when not even one pack fits the
    // text is empty.
    const Case cases[] = {
        {&cans, 50, "2 carton + 2 can"},
        {&cans, 48, "2 carton"},
        {&cans, 23, ""},  // less than one carton, though four six-packs would fit
        {&cans, 24, "1 carton"},
        {&cans, 0, ""},
        {&cans, -30, ""},
        {&unnamed, 25, "1 carton + 1 piece"},  // the fallback names the base unit
        {&twins, 21, "2 first + 1 can"},       // equal factors keep their stored order
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProductUnits::breakdown(*c.product, c.base, QStringLiteral("piece")), QString::fromUtf8(c.expected)) << c.base;
    // With no packs there is nothing to break down, so 100 cans give an empty text and not "100
    // can".
    EXPECT_EQ(ProductUnits::breakdown(j(R"({"unit":"can"})"), 100, QStringLiteral("piece")), QString());
}

TEST(ProductUnitsTest, LineFieldsInTheLinesKeyOrder) {
    const Json product = j(R"({"unit":"can","packs":[{"name":"carton","factor":24}]})");
    const SaleUnit can = unitNamed(product, QStringLiteral("can"));
    const SaleUnit carton = unitNamed(product, QStringLiteral("carton"));
    struct Case {
        SaleUnit unit;
        qint64 count;
        double price;
        const char* expected;
    };
    // For a pack, "qty" and "price" are per base unit and the unit fields keep what was entered: 3
    // cartons at 120 give 3 x 24 = 72 cans at 120 / 24 = 5, total 360. With a count of 0 the base
    // price stays at the entered 120. A base unit line carries only its "unit" name besides the
    // three figures.
    const Case cases[] = {
        {carton, 3, 120, R"({"qty":72,"price":5.0,"total":360.0,"unit":"carton","unitQty":3,"unitPrice":120.0,"factor":24})"},
        {carton, 0, 120, R"({"qty":0,"price":120.0,"total":0.0,"unit":"carton","unitQty":0,"unitPrice":120.0,"factor":24})"},
        {carton, 1, 100, R"({"qty":24,"price":4.166666666666667,"total":100.0,"unit":"carton","unitQty":1,"unitPrice":100.0,"factor":24})"},
        {can, 5, 2.5, R"({"qty":5,"price":2.5,"total":12.5,"unit":"can"})"},
        {can, 4, 5, R"({"qty":4,"price":5.0,"total":20.0,"unit":"can"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(json::dump(ProductUnits::lineFields(c.unit, c.count, c.price)), c.expected);

    // A count far beyond any stock holds the base quantity at the largest whole number.
    const Json huge = ProductUnits::lineFields(carton, std::numeric_limits<qint64>::max() / 2, 1.0);
    // The count itself fits in a qint64, but multiplied by 24 it would be about twelve times the
    // maximum. The product has to be capped, since signed overflow is undefined in C++.
    EXPECT_EQ(huge["qty"].get<qint64>(), std::numeric_limits<qint64>::max());
}

TEST(ProductUnitsTest, ReadingLinesBack) {
    struct Case {
        const char* line;
        bool pack;
        qint64 unitQty;
        double unitPrice;
        const char* label;
    };
    // A line is a pack line only when "factor" is a number above 1, so 24.0 counts while 1 and the
    // text "24" do not. Pack lines read "unitQty" and "unitPrice"; other lines read "qty" and
    // "price".
    const Case cases[] = {
        {R"({"qty":72,"price":5.0,"total":360.0,"unit":"carton","unitQty":3,"unitPrice":120.0,"factor":24})", true, 3, 120, "3 carton"},
        {R"({"qty":48,"unit":"carton","unitQty":2,"unitPrice":96,"factor":24.0})", true, 2, 96, "2 carton"},
        {R"({"qty":5,"price":2,"unit":"kg"})", false, 5, 2, "5 kg"},
        {R"({"qty":5,"price":2})", false, 5, 2, "5"},
        {R"({"qty":3.0,"price":2})", false, 3, 2, "3"},
        {R"({"qty":2.5,"price":2,"unit":"kg"})", false, 2, 2, "2.5 kg"},
        {R"({"qty":5,"unit":""})", false, 5, 0, "5"},
        // Without "factor" a line is a base-unit line even when it carries "unitQty".
        {R"({"qty":6,"price":1.5,"unitQty":1,"unitPrice":9})", false, 6, 1.5, "6"},
        {R"({"qty":6,"factor":1,"unitQty":1})", false, 6, 0, "6"},
        {R"({"qty":6,"factor":"24","unitQty":1})", false, 6, 0, "6"},
        // Missing or broken quantities read as 0.
        {R"({"price":3})", false, 0, 3, "0"},
        {R"({"qty":null,"price":null})", false, 0, 0, "0"},
        {R"({"factor":12,"unit":"box"})", true, 0, 0, "0 box"},
    };
    for (const Case& c : cases) {
        const Json line = j(c.line);
        EXPECT_EQ(ProductUnits::isPackLine(line), c.pack) << c.line;
        // The count is a whole number, so 2.5 kg reads as 2 here while the label below still says
        // "2.5 kg".
        EXPECT_EQ(ProductUnits::unitQtyOf(line), c.unitQty) << c.line;
        // The base line that also carries a "unitPrice" of 9 must give its "price", 1.5.
        EXPECT_DOUBLE_EQ(ProductUnits::unitPriceOf(line), c.unitPrice) << c.line;
        EXPECT_EQ(ProductUnits::qtyLabel(line), QString::fromLatin1(c.label)) << c.line;
    }
}

TEST(UnitNames, AChosenUnitWordReadsInTheShownLanguageAndTheShopsOwnNamesAsStored) {
    struct Case {
        const char* stored;
        const char* language;
        const char* shown;
    };
    // The stored word may be in any of the three languages, with blanks around it, and is looked
    // up as a whole: "pieces" is not taken for "piece" and comes back as stored.
    const Case cases[] = {
        {"piece", "ar", "قطعة"},   {"piece", "fr", "pièce"},  {"Pièce", "en", "piece"},  // any letter case
        {" قطعة ", "fr", "pièce"}, {"قطعة", "ar", "قطعة"},   {"boîte", "ar", "علبة"},
        {"liter", "fr", "litre"},  {"متر", "en", "meter"},    {"kg", "ar", "كغ"},
        {"carton", "ar", "carton"},  // a name of the shop's own
        {"pieces", "ar", "pieces"},  {"", "fr", ""},
        {"piece", "de", "قطعة"},     // another code reads Arabic
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownUnitName(QString::fromLatin1(c.language), QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown))
            << c.stored << " " << c.language;
    }
    // A line's quantity names its base unit so; a pack's name is the shop's own, and the line
    // itself is not changed.
    const Json base = j(R"({"qty":5,"price":2,"unit":"piece"})");
    const Json box = j(R"({"qty":5,"price":2,"unit":"boîte"})");
    // The pack is named "box" on purpose. As a base unit that word would be translated for French,
    // but as a pack's name it must stay.
    const Json pack = j(R"({"qty":24,"unit":"box","unitQty":2,"unitPrice":30,"factor":12})");
    EXPECT_EQ(ProductUnits::qtyLabel(base, QStringLiteral("ar")), QString::fromUtf8("5 قطعة"));
    EXPECT_EQ(ProductUnits::qtyLabel(box, QStringLiteral("en")), QStringLiteral("5 box"));
    EXPECT_EQ(ProductUnits::qtyLabel(pack, QStringLiteral("fr")), QStringLiteral("2 box"));
    // Without a language the label keeps the stored word.
    EXPECT_EQ(ProductUnits::qtyLabel(base), QStringLiteral("5 piece"));
    EXPECT_EQ(json::text(base, "unit"), QStringLiteral("piece"));
}

TEST(InvoiceLinesTest, FreeLinesAndTheirKeys) {
    // A cost that is not given leaves the "cost" key out, whereas the 0.0 below is written, so an
    // unknown cost and a cost of zero stay distinct.
    EXPECT_EQ(json::dump(InvoiceLines::free(QStringLiteral("Delivery"), 2, 12.5, std::nullopt)),
              R"({"name":"Delivery","qty":2,"price":12.5,"total":25.0,"tracked":false})");
    EXPECT_EQ(json::dump(InvoiceLines::free(QStringLiteral("Repair"), 1, 30, 0.0)),
              R"({"name":"Repair","qty":1,"price":30.0,"total":30.0,"tracked":false,"cost":0.0})");

    struct Case {
        const char* line;
        bool tracked;
    };
    // Only the boolean false makes a free line. A missing key, null, 0 or the text "false" leaves
    // the line tracked.
    const Case cases[] = {{R"({"name":"Tea","tracked":false})", false}, {R"({"name":"Tea"})", true},
                          {R"({"name":"Tea","tracked":true})", true},   {R"({"name":"Tea","tracked":"false"})", true},
                          {R"({"name":"Tea","tracked":0})", true},      {R"({"name":"Tea","tracked":null})", true}};
    for (const Case& c : cases) EXPECT_EQ(InvoiceLines::isTracked(j(c.line)), c.tracked) << c.line;

    const QString stockKey = InvoiceLines::keyOf(j(R"({"name":"Tea"})"));
    const QString freeKey = InvoiceLines::keyOf(j(R"({"name":"Tea","tracked":false})"));
    EXPECT_EQ(stockKey, QStringLiteral("Tea"));
    // The leading null character keeps a free line called "Tea" apart from a stock product that is
    // really named "free:Tea".
    EXPECT_EQ(freeKey, QString(QChar(0)) + QStringLiteral("free:Tea"));
    EXPECT_NE(stockKey, freeKey);
    // A line without a name has an empty key. Qt compares null and empty strings as equal, so this
    // check accepts either.
    EXPECT_EQ(InvoiceLines::keyOf(j(R"({"qty":1})")), QString());
}

TEST(InvoiceLinesTest, AReopenedLineLeavesLotsAndTheReportsFixBehind) {
    const Json saved = j(R"({"name":"Tea","qty":48,"price":5.0,"total":240.0,"unit":"carton","unitQty":2,
        "unitPrice":120.0,"factor":24,"cost":3.5,"lots":[{"batchId":"B1","qty":48}],"costWas":null,"maxQty":50,
        "tracked":null,"extra":1})");
    // Only known keys come through, in a fixed order with "price" ahead of "qty" whatever the
    // saved order was. "lots", "costWas", "maxQty" and the unknown "extra" are dropped, and so is
    // the null "tracked".
    EXPECT_EQ(json::dump(InvoiceLines::forEditing(saved)),
              R"({"name":"Tea","price":5.0,"qty":48,"total":240.0,"unit":"carton","unitQty":2,"unitPrice":120.0,"factor":24,"cost":3.5})");
    // "tracked" is kept when it is false, or the fee would reopen as a stock line; a null "cost"
    // is dropped. Numbers keep their stored form, so 3 does not turn into 3.0.
    EXPECT_EQ(json::dump(InvoiceLines::forEditing(j(R"({"name":"Fee","qty":1,"price":3,"total":3,"tracked":false,"cost":null})"))),
              R"({"name":"Fee","price":3,"qty":1,"total":3,"tracked":false})");
}
