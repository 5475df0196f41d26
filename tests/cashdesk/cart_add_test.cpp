// The new-sale dialog's add sheet as rules: units and price options of a product, the stock left
// beside the cart, and how a unit, a price and a typed quantity become a cart line.

#include "cashdesk/core/cart_add.h"

#include <gtest/gtest.h>

using namespace kavlo::cashdesk;

namespace {

// The first word names a base unit whose record gives no name; the other two label price options.
// The base unit's own retail and third prices are labelled "1" and "3" instead.
const CartAddWords kWords{QStringLiteral("piece"), QStringLiteral("Retail"), QStringLiteral("Wholesale")};

// Leaves the raw record unset, so the sheet has a single unit and takes its options from the three
// price fields, where 0 means the product has no such price.
SellerProduct bare(double price, double price2, double price3, double available) {
    SellerProduct p;
    p.key = p.name = QStringLiteral("Tea");
    p.code = QStringLiteral("T1");
    p.price = price;
    p.price2 = price2;
    p.price3 = price3;
    p.available = available;
    return p;
}

// A product with its record: cans sold alone or by the carton of 12 (100 a carton, 90 wholesale).
SellerProduct cartons(double available) {
    // The third price is 0 here, so the base unit offers two options; the carton and its prices
    // come from the record's packs.
    SellerProduct p = bare(9, 8, 0, available);
    p.raw = Json::parse(R"({"name":"Tea","sellPrice":9,"sellPrice2":8,"unit":"can",
                            "packs":[{"name":"carton","factor":12,"price":100,"wholesale":90}]})");
    return p;
}

// A refused sheet is reported as a failure and replaced by a default one, so the helper never
// reads an empty optional.
CartAddSheet opened(const SellerProduct& p, const std::vector<SellerSaleLine>& cart = {}) {
    std::optional<CartAddSheet> s = CartAddSheet::open(p, cart, kWords);
    EXPECT_TRUE(s.has_value());
    return s.value_or(CartAddSheet{});
}

}  // namespace

TEST(CartAdd, PriceOptionsFollowTheUnitAndTheTiers) {
    struct Case {
        const char* what;
        SellerProduct product;
        std::size_t unit;
        std::vector<PriceOption> expected;
    };
    // In the first case wholesale equals retail (100 and 100), so it gives no second option, while
    // the third price, 90, stays.
    const Case cases[] = {
        {"no record: a third price equal to wholesale is left out", bare(100, 100, 90, 5), 0,
         {{QStringLiteral("1"), 100}, {QStringLiteral("3"), 90}}},
        {"no record, no wholesale", bare(100, 0, 0, 5), 0, {{QStringLiteral("1"), 100}}},
        {"no record, all three", bare(100, 95, 90, 5), 0,
         {{QStringLiteral("1"), 100}, {QStringLiteral("Wholesale"), 95, true}, {QStringLiteral("3"), 90}}},
        {"base unit of a record", cartons(30), 0, {{QStringLiteral("1"), 9}, {QStringLiteral("Wholesale"), 8, true}}},
        {"a pack: its own prices, never a third", cartons(30), 1,
         {{QStringLiteral("Retail"), 100}, {QStringLiteral("Wholesale"), 90, true}}},
    };
    for (const Case& c : cases) {
        CartAddSheet s = opened(c.product);
        // Units are chosen by index: 0 is the base unit, 1 the first pack. Choosing one rebuilds
        // the options and takes the first as the price, so the carton starts at 100.
        s.chooseUnit(c.unit, kWords);
        EXPECT_EQ(s.options, c.expected) << c.what;
        EXPECT_EQ(s.price, c.expected.front().price) << c.what;
    }
    const CartAddSheet s = opened(cartons(30));
    ASSERT_EQ(s.units.size(), 2u);
    EXPECT_EQ(s.units[0].name, "can");
    EXPECT_EQ(s.units[1].factor, 12);
    EXPECT_EQ(opened(bare(1, 0, 0, 1)).units.size(), 1u);
}

TEST(CartAdd, QuantitiesAreCheckedAgainstTheStockLeftBesideTheCart) {
    struct Case {
        const char* what;
        // Stock is counted in base units, while the typed quantity counts the chosen unit: 3
        // cartons need 3 x 12 = 36 cans and are refused out of 30.
        double available;
        std::size_t unit;
        const char* typed;
        CartAddSheet::Outcome outcome;
        double qty;  // the new line's base units when added
    };
    // Spaces around a number are ignored. Numbers too large or too small for a double still get
    // the refusal their size calls for, not the 1 given to unreadable text.
    const Case cases[] = {
        {"2 cartons of 12 out of 30", 30, 1, "2", CartAddSheet::Outcome::added, 24},
        {"3 cartons of 12 out of 30", 30, 1, "3", CartAddSheet::Outcome::outOfStock, 0},
        {"a text that is no number counts 1", 30, 0, "abc", CartAddSheet::Outcome::added, 1},
        {"half a unit", 30, 0, "0.5", CartAddSheet::Outcome::belowOne, 0},
        {"zero", 30, 0, "0", CartAddSheet::Outcome::belowOne, 0},
        {"negative", 30, 0, "-4", CartAddSheet::Outcome::belowOne, 0},
        {"an exponent beyond any stock", 30, 0, "1e999", CartAddSheet::Outcome::outOfStock, 0},
        {"an exponent below one", 30, 0, "1e-999", CartAddSheet::Outcome::belowOne, 0},
        {"the whole stock", 30, 0, " 30 ", CartAddSheet::Outcome::added, 30},
    };
    for (const Case& c : cases) {
        CartAddSheet s = opened(cartons(c.available));
        s.chooseUnit(c.unit, kWords);
        std::vector<SellerSaleLine> cart;
        EXPECT_EQ(s.addTo(cart, QString::fromUtf8(c.typed)), c.outcome) << c.what;
        // A refusal must leave the cart as it was, and there is then no line to read below.
        if (c.outcome != CartAddSheet::Outcome::added) {
            EXPECT_TRUE(cart.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(cart.size(), 1u) << c.what;
        EXPECT_DOUBLE_EQ(cart[0].qty, c.qty) << c.what;
    }
}

TEST(CartAdd, APackLineKeepsItsPackPriceAndAddsToItsOwnLine) {
    CartAddSheet s = opened(cartons(60));
    s.chooseUnit(1, kWords);
    std::vector<SellerSaleLine> cart;
    ASSERT_EQ(s.addTo(cart, QStringLiteral("2")), CartAddSheet::Outcome::added);
    ASSERT_EQ(cart.size(), 1u);
    const SellerSaleLine& line = cart[0];
    EXPECT_DOUBLE_EQ(line.qty, 24);
    // The price per can, 100 / 12, has no exact binary form, hence the tolerance. The line also
    // keeps the carton price, so 2 cartons total 200.
    EXPECT_NEAR(line.price, 100.0 / 12, 1e-12);
    EXPECT_EQ(line.unitPrice, 100.0);
    EXPECT_EQ(line.factor, 12);
    EXPECT_EQ(line.unit, "carton");
    EXPECT_DOUBLE_EQ(line.total(), 200);
    EXPECT_DOUBLE_EQ(line.unitQty(), 2);
    // The limit is the product's whole stock in cans, not the 36 left after this line.
    EXPECT_DOUBLE_EQ(line.maxQty, 60);

    // Opened again: the unit is the line's and cannot change; the quantity adds, the new price
    // (wholesale) applies to the whole line.
    CartAddSheet again = opened(cartons(60), cart);
    EXPECT_FALSE(again.unitsChoosable());
    EXPECT_EQ(again.factor(), 12);
    // 60 cans less the 24 already in the cart.
    EXPECT_DOUBLE_EQ(again.remaining, 36);
    // Asking for the base unit has no effect here: the factor stays 12, so the 1 typed below adds
    // a carton, not a can.
    again.chooseUnit(0, kWords);
    EXPECT_EQ(again.factor(), 12);
    again.chooseOption(1);
    ASSERT_EQ(again.addTo(cart, QStringLiteral("1")), CartAddSheet::Outcome::added);
    ASSERT_EQ(cart.size(), 1u);
    EXPECT_DOUBLE_EQ(cart[0].qty, 36);
    // 24 + 12 cans make 3 cartons, all at the wholesale 90: 270. Had the first two kept their
    // price, the total would be 290.
    EXPECT_DOUBLE_EQ(cart[0].total(), 270);

    // An unnamed base unit is shown as "piece" but stays unnamed on the line.
    SellerProduct unnamed = cartons(5);
    unnamed.raw.erase("unit");
    CartAddSheet plain = opened(unnamed);
    EXPECT_EQ(plain.units[0].name, "piece");
    std::vector<SellerSaleLine> other;
    ASSERT_EQ(plain.addTo(other, QStringLiteral("1")), CartAddSheet::Outcome::added);
    EXPECT_EQ(other[0].unit, QString());
    // A line sold by the base unit carries no separate unit price.
    EXPECT_FALSE(other[0].unitPrice.has_value());
}

TEST(CartAdd, NoSheetWithoutStockLeftAndATypedPriceReadsOnlyAsANumber) {
    const SellerProduct five = bare(10, 0, 0, 5);
    // The line matches the product by key and holds all 5 units, which leaves nothing to add.
    SellerSaleLine inCart;
    inCart.key = five.key;
    inCart.qty = 5;
    EXPECT_FALSE(CartAddSheet::open(five, {inCart}, kWords).has_value());
    EXPECT_FALSE(CartAddSheet::open(bare(10, 0, 0, 0), {}, kWords).has_value());
    EXPECT_FALSE(CartAddSheet::open(bare(10, 0, 0, -3), {}, kWords).has_value());
    SellerSaleLine free;  // a free line never matches a product
    free.tracked = false;
    EXPECT_TRUE(CartAddSheet::open(five, {free}, kWords).has_value());

    CartAddSheet s = opened(bare(10, 8, 0, 5));
    s.typePrice(QStringLiteral("12"));
    // A decimal comma is not read as a number, so the 12 typed before stays; so does it after
    // 1e999, which overflows.
    s.typePrice(QStringLiteral("12,5"));
    EXPECT_TRUE(s.priceTyped);
    EXPECT_DOUBLE_EQ(s.price, 12);
    s.typePrice(QStringLiteral("1e999"));
    EXPECT_DOUBLE_EQ(s.price, 12);
    // Choosing an option drops the typed price: 8 replaces 12, and 2 units then total 16.
    s.chooseOption(1);
    EXPECT_FALSE(s.priceTyped);
    EXPECT_EQ(s.priceText(), "8.00");
    std::vector<SellerSaleLine> cart;
    ASSERT_EQ(s.addTo(cart, QStringLiteral("2")), CartAddSheet::Outcome::added);
    EXPECT_DOUBLE_EQ(cart[0].total(), 16);
}
