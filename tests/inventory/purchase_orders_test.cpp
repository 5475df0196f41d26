// Purchase orders after the editor: the commit of new and edited orders, the receipt into stock
// (and its refusals), the removal with its reversal, and the small rules they share.

#include "inventory_fixture.h"
#include "inventory/core/purchase_rules.h"
#include "inventory/core/purchase_share.h"

#include <gtest/gtest.h>

using namespace kavlo_test;
using namespace kavlo::inventory;
namespace keys = kavlo::books::keys;

namespace {

// Two products with nothing in stock. The tests index them by place, so Rice must stay
// products()[0] and Oil products()[1]; the buy prices, 10 and 50, are what a receipt's line prices
// are compared with.
const std::string kRiceOil =
    R"([{"name":"Rice","quantity":0,"sold":0,"buyPrice":10,"sellPrice":15,"unit":"kg"},)"
    R"({"name":"Oil","quantity":0,"sold":0,"buyPrice":50,"sellPrice":70,"unit":"bottle"}])";

// Quantity and price go in as text, the way the order rules take them, so the tests can pass input
// that is no number at all. The remaining fields of the draft keep their defaults.
OrderLineDraft draftLine(const QString& product, const kavlo::stock::SaleUnit& unit, const QString& qty, const QString& price) {
    OrderLineDraft line;
    line.product = product;
    line.unit = unit;
    line.qtyText = qty;
    line.priceText = price;
    return line;
}

// Joins the key and its arguments into one string, so a single comparison checks both the message
// and what it names, as in "purchase_line_invalid {name}=Rice". The braces are part of the
// argument's own key.
QString messageText(const InventoryResult& r) {
    QString out = r.message.key;
    for (const auto& [k, v] : r.message.args) out += QLatin1Char(' ') + k + QLatin1Char('=') + v;
    return out;
}

TEST(PurchaseRules, SuggestedSellKeepsTheMargin) {
    struct Case {
        double oldCost, newCost, oldSell, expected;
    };
    for (const Case& c : {Case{10, 12, 15, 18.0}, Case{0, 12, 15, 27.0}, Case{10, 12, 0, 12}, Case{3, 4, 4.5, 6.0},
                          Case{0, 20, 5, 25}, Case{7, 7.005, 10, 10.01}}) {
        CostChange change{0, QStringLiteral("Rice"), c.oldCost, c.newCost, c.oldSell};
        EXPECT_DOUBLE_EQ(change.suggestedSell(), c.expected) << c.oldCost << " " << c.newCost << " " << c.oldSell;
    }
}

// A line bought in packs is labelled by its packs (3 carton) and not by the 36 pieces they hold. A
// whole quantity stored as 12.0 is shown as 12, while a lot's cost keeps at least one decimal,
// 10.0.
TEST(PurchaseRules, QuantityLabelsAndLotNotes) {
    EXPECT_EQ(purchaseQtyLabel(parseJson(R"({"quantity":36,"unit":"carton","unitQty":3,"factor":12})")), "3 carton");
    EXPECT_EQ(purchaseQtyLabel(parseJson(R"({"quantity":12,"unit":"kg"})")), "12 kg");
    EXPECT_EQ(purchaseQtyLabel(parseJson(R"({"quantity":12.0})")), "12");
    EXPECT_EQ(lotCostNote(QStringLiteral("LOT-001"), 10), "LOT-001 @ 10.0");
    EXPECT_EQ(lotCostNote(QStringLiteral("LOT-002"), 2.5), "LOT-002 @ 2.5");
}

// An older order holds its product on the order itself, with no items list, and purchaseLines
// turns it into a list of one. The whole-number price 2 comes out as 2.0, and comparing the dumped
// text checks the types and the order of the keys too.
TEST(PurchaseRules, AnOrderOfTheOlderFormIsOneLine) {
    const std::vector<Json> lines = purchaseLines(parseJson(R"({"product":"Rice","quantity":5,"price":2,"total":10})"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(json::dump(lines[0]), R"({"product":"Rice","quantity":5,"price":2.0,"total":10.0})");
}

TEST(PurchaseRules, StoredLinesReadTypedNumbersAndRefuseTheRest) {
    // Three cartons of 12 at 60 each become 36 base units at 60 / 12 = 5.0, total 180. The typed
    // figures stay beside them as unitQty, unitPrice and factor, from which the labels are made.
    const kavlo::stock::SaleUnit carton{QStringLiteral("carton"), 12, kavlo::stock::ProductPack{QStringLiteral("carton"), 12, {}, {}}};
    OrderLineDraft pack = draftLine(QStringLiteral("Oil"), carton, QStringLiteral("3"), QStringLiteral("60"));
    const std::optional<Json> line = storedLine(pack);
    ASSERT_TRUE(line);
    EXPECT_EQ(json::dump(*line),
              R"({"product":"Oil","quantity":36,"price":5.0,"total":180.0,"unit":"carton","unitQty":3,"unitPrice":60.0,"factor":12})");
    const kavlo::stock::SaleUnit base{};
    struct Bad {
        const char* qty;
        const char* price;
    };
    // A quantity must be a positive whole number that fits its integer type, so 0, a fraction, a
    // negative and twenty nines are refused. A price must be finite and not negative; "nan" and
    // "Infinity" are here because number parsers may accept such words.
    for (const Bad& b : {Bad{"0", "2"}, Bad{"1,5", "2"}, Bad{"-1", "2"}, Bad{"2", "Infinity"}, Bad{"2", "-1"},
                         Bad{"99999999999999999999", "1"}, Bad{"2", "nan"}, Bad{"", "1"}}) {
        OrderLineDraft d = draftLine(QStringLiteral("Rice"), base, QString::fromLatin1(b.qty), QString::fromLatin1(b.price));
        EXPECT_FALSE(storedLine(d)) << b.qty << " @ " << b.price;
    }
    // A price of 0 is a gift from the supplier, a decimal comma a point.
    EXPECT_TRUE(storedLine(draftLine(QStringLiteral("Rice"), base, QStringLiteral("2"), QStringLiteral("0"))));
    // 2 * 2.5 = 5.0; a comma that was dropped instead of read would give 2 * 25 = 50.
    EXPECT_EQ(json::number(*storedLine(draftLine(QStringLiteral("Rice"), base, QStringLiteral("2"), QStringLiteral("2,5"))), "total"), 5.0);
}

// Starts with no records of its own: each test stores the books it needs before it commits.
class PurchaseOrderTest : public InventoryTest {};

// The commit of a new order writes the order and settles its supplier's identity, while the stock
// and the lots wait for the receipt.
TEST_F(PurchaseOrderTest, ANewOrderIsPendingAtTheTopAndMovesNothing) {
    store(keys::inventory, kRiceOil);
    store(keys::purchases, R"([{"id":"old","status":"pending","items":[],"total":0}])");
    store(keys::suppliers, R"([{"name":"Sahel","debt":0}])");
    OrderDraft draft;
    // Typed in lower case on purpose: the match with the stored supplier ignores case, and the
    // order below carries the stored spelling "Sahel".
    draft.supplierName = QStringLiteral("sahel");
    draft.box = QStringLiteral("cash");
    draft.lines = {draftLine(QStringLiteral("Rice"), {QStringLiteral("kg"), 1, {}}, QStringLiteral("10"), QStringLiteral("12"))};
    const InventoryResult r = commit(draft);
    ASSERT_TRUE(r.ok()) << messageText(r).toStdString();
    const std::vector<Json> orders = purchases();
    ASSERT_EQ(orders.size(), 2u);
    // The new order goes in front, so the one stored before it has moved to index 1.
    const Json& o = orders[0];
    EXPECT_EQ(o["status"], "pending");
    EXPECT_EQ(o["boxTracked"], true);
    EXPECT_EQ(o["paymentMethod"], "cash");
    // An order paid in cash has no due date, and the key itself is absent instead of being null.
    EXPECT_FALSE(o.contains("debtDueDate"));
    // The order already in the book has no document number, so the numbering begins at 1.
    EXPECT_EQ(o["docNo"], "PI-000001");
    EXPECT_EQ(o["supplier"], "Sahel");
    // The chosen supplier had no id: it gets one, and the order names it.
    EXPECT_EQ(o["supplierId"], suppliers()[0]["id"]);
    EXPECT_EQ(json::dump(o["items"]), R"([{"product":"Rice","quantity":10,"price":12.0,"total":120.0,"unit":"kg"}])");
    EXPECT_EQ(products()[0]["quantity"], 0);
    EXPECT_TRUE(lots.batches().empty());
}

TEST_F(PurchaseOrderTest, ACreditOrderWithoutSupplierOrWithABadLineIsRefused) {
    store(keys::inventory, kRiceOil);
    // A snapshot of the stored data as text. Comparing it again at the end shows that none of the
    // three refusals wrote anything.
    const std::string before = everything();
    OrderDraft draft;
    // Credit needs an account to charge, so a missing supplier is answered here although the line
    // itself is valid.
    draft.onCredit = true;
    draft.lines = {draftLine(QStringLiteral("Rice"), {}, QStringLiteral("10"), QStringLiteral("12"))};
    EXPECT_EQ(commit(draft).message.key, "select_supplier");
    // Off credit the supplier is no longer required, which lets the next commits reach the checks
    // of the lines.
    draft.onCredit = false;
    draft.lines[0].priceText = QStringLiteral("Infinity");
    EXPECT_EQ(messageText(commit(draft)), "purchase_line_invalid {name}=Rice");
    draft.lines.clear();
    EXPECT_EQ(commit(draft).message.key, "no_items_in_order");
    EXPECT_EQ(everything(), before);
}

// A received order of 10 Rice at 10 on credit from Sahel, with its receipt's lot.
class ReceivedOrderTest : public InventoryTest {
protected:
    // The four records agree with each other, and the tests count on it: 10 units in the product,
    // 10 in lot L1, an order total of 100 and a debt of 100. Changing one of them means changing
    // the others.
    void SetUp() override {
        store(keys::inventory, R"([{"name":"Rice","quantity":10,"sold":0,"buyPrice":10,"sellPrice":15}])");
        store(keys::suppliers, R"([{"id":"s1","name":"Sahel","debt":100}])");
        store(keys::purchases, R"([{"id":"p1","docNo":"PI-000004","supplier":"Sahel","supplierId":"s1","onCredit":true,)"
                               R"("paymentMethod":null,"status":"received","boxTracked":true,"date":"2024-03-01T10:00:00",)"
                               R"("items":[{"product":"Rice","quantity":10,"price":10.0,"total":100.0,"batchId":"L1","batchIds":["L1"]}],"total":100.0}])");
        storeLots({{"L1", "Rice", 10, 0, 10.0, "2024-03-01T10:00:00"}});
    }
    // The draft the editor would hand back for order p1, with the price left at 10. The quantity
    // alone decides the new total: "12" makes 120, "10" leaves it at 100.
    OrderDraft edit(const char* qty) {
        OrderDraft d;
        d.editId = QStringLiteral("p1");
        d.supplierId = QStringLiteral("s1");
        d.onCredit = true;
        OrderLineDraft line = draftLine(QStringLiteral("Rice"), {}, QString::fromLatin1(qty), QStringLiteral("10"));
        // Carries the line's lot through the edit. The raise in the next test expects two ids in
        // batchIds, L1 and the lot it adds.
        line.kept = parseJson(R"({"batchId":"L1","batchIds":["L1"]})");
        d.lines = {line};
        return d;
    }
};

// From 10 to 12 only the difference of 2 enters the stock, in a lot of its own, and L1 stays as it
// was received.
TEST_F(ReceivedOrderTest, RaisingALineAddsALotAndMovesTheDebt) {
    ASSERT_TRUE(commit(edit("12")).ok());
    EXPECT_EQ(products()[0]["quantity"], 12);
    ASSERT_EQ(lots.batches().size(), 2u);
    const Json& lot = lots.batches()[1];
    EXPECT_EQ(lot["qty"], 2);
    EXPECT_EQ(lot["cost"], 10.0);
    const Json order = purchases()[0];
    EXPECT_EQ(order["items"][0]["batchIds"].size(), 2u);
    // batchId names the newest lot of the line, while batchIds keeps the earlier one as well.
    EXPECT_EQ(order["items"][0]["batchId"], lot["id"]);
    EXPECT_EQ(order["edited"], true);
    EXPECT_EQ(order["lastEditedBy"], "Owner");
    EXPECT_EQ(order["docNo"], "PI-000004");
    // One entry takes the old total off, one puts the new one on.
    const Json supplier = suppliers()[0];
    // 100 - 100 + 120 = 120. The two entries below spell out the same steps, so the supplier's
    // history adds up to the debt.
    EXPECT_DOUBLE_EQ(supplier["debt"].get<double>(), 120.0);
    ASSERT_EQ(supplier["transactions"].size(), 2u);
    EXPECT_EQ(supplier["transactions"][0]["amount"], -100.0);
    EXPECT_EQ(supplier["transactions"][1]["amount"], 120.0);
    EXPECT_EQ(supplier["transactions"][1]["note"], "Purchase invoice debt adjustment \u2014 PI-000004");
    EXPECT_EQ(supplier["transactions"][1]["purchaseId"], "p1");
    const std::vector<Json> log = moves();
    // The log gets the difference of the line and not its new quantity.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["type"], "purchaseEdit");
    EXPECT_EQ(log[0]["delta"], 2);
}

TEST_F(ReceivedOrderTest, LoweringALineConsumesTheOldestLotsUnlessTheStockIsGone) {
    // From 10 to 7 the 3 units come off lot L1 as consumed, and the move is logged as -3.
    ASSERT_TRUE(commit(edit("7")).ok());
    EXPECT_EQ(products()[0]["quantity"], 7);
    EXPECT_EQ(consumedOf("L1"), 3);
    EXPECT_EQ(moves()[0]["delta"], -3);

    // Now 5 of the 7 are sold: taking 3 more away would leave the shop short.
    store(keys::inventory, R"([{"name":"Rice","quantity":7,"sold":5,"buyPrice":10,"sellPrice":15}])");
    const std::string before = everything();
    const InventoryResult r = commit(edit("4"));
    // On hand is quantity less sold, 7 - 5 = 2, and going from 7 to 4 needs 3 back, hence "2/3":
    // what there is, then what is needed.
    EXPECT_EQ(messageText(r), "purchase_edit_stock_short {items}=Rice (2/3)");
    EXPECT_EQ(everything(), before);
}

TEST_F(ReceivedOrderTest, APaymentSetAgainstTheOrderFixesItsTotalAndSupplier) {
    // Storing replaces the whole book set up by the fixture. debtAllocated is the part of a
    // payment already set against this order.
    store(keys::purchases, R"([{"id":"p1","supplier":"Sahel","supplierId":"s1","onCredit":true,"status":"received",)"
                           R"("debtAllocated":50,"items":[{"product":"Rice","quantity":10,"price":10.0,"total":100.0}],"total":100.0}])");
    // 11 at 10 would make the total 110, which the recorded payment no longer allows.
    EXPECT_EQ(commit(edit("11")).message.key, "purchase_payment_recorded");
    OrderDraft paid = edit("10");
    // Total and supplier are unchanged here, but without credit there would be no debt left for
    // the payment to stand against.
    paid.onCredit = false;
    EXPECT_EQ(commit(paid).message.key, "purchase_payment_recorded");
    OrderDraft note = edit("10");
    // An edit that leaves total, supplier and credit alone goes through, so the order is not
    // locked as a whole.
    note.note = QStringLiteral("kept");
    EXPECT_TRUE(commit(note).ok());
}

TEST_F(ReceivedOrderTest, RemovalReversesStockAndDebt) {
    const InventoryResult r = remove(QStringLiteral("p1"));
    ASSERT_TRUE(r.ok()) << messageText(r).toStdString();
    EXPECT_TRUE(purchases().empty());
    EXPECT_EQ(products()[0]["quantity"], 0);
    // The lot is kept with its 10 units marked as consumed; it is not deleted along with the
    // order.
    EXPECT_EQ(consumedOf("L1"), 10);
    const Json supplier = suppliers()[0];
    EXPECT_DOUBLE_EQ(supplier["debt"].get<double>(), 0.0);
    EXPECT_EQ(supplier["transactions"][0]["note"], "Purchase order deleted \u2014 PI-000004");
    // The debt is taken back by an entry of its own, 100 - 100 = 0.
    EXPECT_EQ(supplier["transactions"][0]["amount"], -100.0);
    EXPECT_EQ(moves()[0]["note"], "Purchase order deleted");
}

// The lots give up the order's units, whatever they hold: here the products hold another device's
// receipt of 10 more whose lot has not reached this device yet.
TEST_F(ReceivedOrderTest, RemovalTakesTheOrdersUnitsFromLotsThatLagTheProducts) {
    store(keys::inventory, R"([{"name":"Rice","quantity":20,"sold":0,"buyPrice":10,"sellPrice":15}])");
    ASSERT_TRUE(remove(QStringLiteral("p1")).ok());
    // 20 - 10 = 10: the product gives up what the order brought, although lot L1 holds no more
    // than those 10.
    EXPECT_EQ(products()[0]["quantity"], 10);
    EXPECT_EQ(consumedOf("L1"), 10);
}

TEST_F(ReceivedOrderTest, RemovalSumsTheLinesOfOneProduct) {
    // Two lines of 5 with 8 on hand: each alone fits, together they do not.
    store(keys::inventory, R"([{"name":"Rice","quantity":10,"sold":2,"buyPrice":10,"sellPrice":15}])");
    store(keys::purchases, R"([{"id":"p1","supplier":"Sahel","supplierId":"s1","onCredit":true,"status":"received",)"
                           R"("items":[{"product":"Rice","quantity":5,"price":10.0,"total":50.0},)"
                           R"({"product":"Rice","quantity":5,"price":10.0,"total":50.0}],"total":100.0}])");
    const std::string before = everything();
    // On hand 10 - 2 = 8 against 5 + 5 = 10 needed. Checked line by line, 5 would pass twice and
    // the product would end 2 below what was sold.
    EXPECT_EQ(messageText(remove(QStringLiteral("p1"))), "purchase_delete_sold {items}=Rice (8/10)");
    EXPECT_EQ(everything(), before);
}

TEST_F(ReceivedOrderTest, APendingOrderIsSimplyTakenOut) {
    // The supplier id matches no account. A pending order has raised neither stock nor debt, so
    // its removal has nothing to look up or reverse.
    store(keys::purchases, R"([{"id":"p2","status":"pending","onCredit":true,"supplierId":"gone","items":[],"total":5}])");
    ASSERT_TRUE(remove(QStringLiteral("p2")).ok());
    EXPECT_TRUE(purchases().empty());
    EXPECT_EQ(suppliers()[0]["debt"], 100);
    EXPECT_EQ(products()[0]["quantity"], 10);
}

class ReceiptTest : public InventoryTest {
protected:
    // Nothing in stock and no debt, so the figures after a receipt come from that receipt alone.
    void SetUp() override {
        store(keys::inventory, kRiceOil);
        store(keys::suppliers, R"([{"id":"s1","name":"Sahel","debt":0}])");
    }
};

TEST_F(ReceiptTest, ACreditOrderRaisesStockMakesLotsAndChargesTheSupplier) {
    // One line in the base unit and one in packs: 3 * 12 = 36 bottles, 600 / 12 = 50 a bottle, 3 *
    // 600 = 1800, and 144 + 1800 = 1944 in all.
    store(keys::purchases,
          R"([{"id":"p1","supplier":"Sahel","supplierId":"s1","onCredit":true,"paymentMethod":null,"status":"pending","boxTracked":true,)"
          R"("items":[{"product":"Rice","quantity":12,"price":12.0,"total":144.0,"unit":"kg"},)"
          R"({"product":"Oil","quantity":36,"price":50.0,"total":1800.0,"unit":"carton","unitQty":3,"unitPrice":600.0,"factor":12}],"total":1944.0}])");
    const InventoryResult r = receive(QStringLiteral("p1"));
    ASSERT_TRUE(r.ok()) << messageText(r).toStdString();
    const Json order = purchases()[0];
    EXPECT_EQ(order["status"], "received");
    // An exact time can be expected because the fixture gives the code a fixed clock.
    EXPECT_EQ(order["receivedDate"], "2024-03-05T14:07:09.120");
    EXPECT_EQ(products()[0]["quantity"], 12);
    EXPECT_EQ(products()[1]["quantity"], 36);
    ASSERT_EQ(lots.batches().size(), 2u);
    // Each of the two lines got a lot, in the order of the lines, and the line stores its lot's
    // id.
    EXPECT_EQ(order["items"][0]["batchId"], lots.batches()[0]["id"]);
    const Json supplier = suppliers()[0];
    EXPECT_DOUBLE_EQ(supplier["debt"].get<double>(), 1944.0);
    // The note lists the lines by their purchase labels, so Oil reads as 3 cartons, and joins them
    // with the Arabic comma.
    EXPECT_EQ(supplier["transactions"][0]["note"], "Purchases: Rice \u00D712 kg\u060C Oil \u00D73 carton");
    EXPECT_EQ(supplier["transactions"][0]["purchaseId"], "p1");
    const std::vector<Json> log = moves();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["note"], "LOT-001 @ 12.0");
    EXPECT_EQ(log[0]["ref"], "Sahel");
    // Rice arrived dearer; Oil at its buy price.
    ASSERT_EQ(r.costChanges.size(), 1u);
    EXPECT_EQ(r.costChanges[0].product, "Rice");
    EXPECT_DOUBLE_EQ(r.costChanges[0].suggestedSell(), 18.0);
    // A second receipt of the same order does nothing.
    EXPECT_EQ(receive(QStringLiteral("p1")).outcome, InventoryOutcome::ignored);
}

// Rice alone could be received, yet its stock must not move either. The message names both failing
// products, the trashed one and the unknown one.
TEST_F(ReceiptTest, AMissingOrTrashedProductRefusesTheWholeReceipt) {
    store(keys::inventory, R"([{"name":"Rice","quantity":0,"sold":0},{"name":"Oil","status":"trashed","quantity":0}])");
    store(keys::purchases, R"([{"id":"p1","supplierId":"s1","onCredit":true,"status":"pending",)"
                           R"("items":[{"product":"Rice","quantity":1,"price":1,"total":1},{"product":"Oil","quantity":2,"price":1,"total":2},)"
                           R"({"product":"Tea","quantity":1,"price":1,"total":1}],"total":4}])");
    const std::string before = everything();
    EXPECT_EQ(messageText(receive(QStringLiteral("p1"))), "purchase_receive_missing {items}=Oil\u060C Tea");
    EXPECT_EQ(everything(), before);
}

TEST_F(ReceiptTest, ThePayingBoxMustHoldTheTotalWithinTheTolerance) {
    store(keys::purchases, R"([{"id":"p1","onCredit":false,"paymentMethod":"cash","status":"pending","boxTracked":true,)"
                           R"("items":[{"product":"Rice","quantity":10,"price":10,"total":100.0}],"total":100.0}])");
    // The second argument is what the paying box holds. 100.00 - 99.99 = 0.01 is too much to
    // overlook, while 0.003 short, as in the last call, passes as rounding.
    const InventoryResult refusedReceipt = receive(QStringLiteral("p1"), 99.99);
    EXPECT_EQ(messageText(refusedReceipt),
              "purchase_box_insufficient {account}=Cash {required}=100.00 {available}=99.99 {currency}=MRU");
    // The refusal leaves the order pending, which is why it can be received with the next call.
    EXPECT_EQ(purchases()[0]["status"], "pending");
    EXPECT_TRUE(receive(QStringLiteral("p1"), 99.997).ok());
}

TEST_F(ReceiptTest, SupplierLookupRefusesDeletedAndAmbiguousAccounts) {
    store(keys::suppliers, R"([{"id":"s1","name":"Sahel","status":"deleted"},{"id":"s2","name":"Sahel"},{"id":"s3","name":"Nour"},{"id":"s4","name":"nour "}])");
    store(keys::purchases, R"([{"id":"a","supplier":"Sahel","supplierId":"s1","onCredit":true,"status":"pending","items":[],"total":1},)"
                           R"({"id":"b","supplier":"Nour","onCredit":true,"status":"pending","items":[],"total":1},)"
                           R"({"id":"c","supplier":"Sahel","onCredit":true,"status":"pending","items":[],"total":1}])");
    // The id points to a deleted account. The order is refused even though another live account
    // bears the same name: an id that is present is not replaced by a search by name.
    EXPECT_EQ(receive(QStringLiteral("a")).message.key, "select_supplier");
    // With no id the name decides, and "Nour" matches two accounts once case and the trailing
    // space are set aside.
    EXPECT_EQ(receive(QStringLiteral("b")).message.key, "select_supplier");
    // The deleted "Sahel" does not count in the search by name, which leaves s2 as the single
    // match; the order then stores that id.
    ASSERT_TRUE(receive(QStringLiteral("c")).ok());
    EXPECT_EQ(purchases()[2]["supplierId"], "s2");
}

TEST_F(ReceiptTest, AnExpiryTrackedProductNeedsADateOnItsLine) {
    store(keys::inventory, R"([{"name":"Milk","quantity":0,"sold":0,"trackExpiry":true}])");
    // No date, a day the calendar does not have and a year before the accepted range are all
    // treated as a missing date.
    for (const char* expiry : {"", "2024-02-30", "1899-12-31"}) {
        store(keys::purchases, std::string(R"([{"id":"p1","onCredit":false,"status":"pending","items":[{"product":"Milk","quantity":1,"price":1,"total":1,"expiry":")") +
                                   expiry + R"("}],"total":1}])");
        EXPECT_EQ(messageText(receive(QStringLiteral("p1"))), "expiry_missing_items {items}=Milk") << expiry;
    }
}

TEST(OrderGuardTest, OneChangePerOrderAtATime) {
    OrderGuard guard;
    EXPECT_TRUE(guard.enter(QStringLiteral("p1")));
    EXPECT_FALSE(guard.enter(QStringLiteral("p1")));
    EXPECT_TRUE(guard.enter(QStringLiteral("p2")));
    // Leaving frees p1 for the next change; p2 stayed independent of it throughout.
    guard.leave(QStringLiteral("p1"));
    EXPECT_TRUE(guard.enter(QStringLiteral("p1")));
    // An empty id is refused at once, since it names no order.
    EXPECT_FALSE(guard.enter(QString()));
}

}  // namespace

namespace {

TEST(PurchaseShare, TheTextShowsPacksPerPackAndTotalsOfLinesWithoutOne) {
    // The two lines take different paths: Oil shows its packs at the price of a pack, 3 at 30.00,
    // and Rice has no total, so 12 * 2.5 = 30.00 is worked out. The time is cut to minutes and the
    // note loses its outer spaces.
    const Json order = parseJson(R"({"supplier":"Sahel","onCredit":true,"total":120,"date":"2024-03-07T09:05:00","note":" call first ",)"
                                 R"("items":[{"product":"Oil","quantity":36,"price":2.5,"total":90,"unit":"carton","unitQty":3,"unitPrice":30,"factor":12},)"
                                 R"({"product":"Rice","quantity":12,"price":2.5,"unit":"kg"}]})");
    EXPECT_EQ(purchaseText(order, QStringLiteral("MRU"), QStringLiteral("en")),
              QStringLiteral("\U0001F4E6 Purchase order\n"
                             "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\n"
                             "Select supplier: Sahel\n"
                             "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\n"
                             "\u2022 Oil  \u00D73 carton  \u00D730.00 MRU  = 90.00 MRU\n"
                             "\u2022 Rice  \u00D712 kg  \u00D72.50 MRU  = 30.00 MRU\n"
                             "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\n"
                             "Total: 120.00 MRU\n"
                             "Payment: Credit\n"
                             "2024-03-07 09:05\n"
                             "call first\n"));
    // Without a date or a note the payment line ends it.
    EXPECT_TRUE(purchaseText(parseJson(R"({"items":[]})"), QStringLiteral("MRU"), QStringLiteral("en")).endsWith(QStringLiteral("Payment: Cash\n")));
    // The name of an order of the older form goes into the file name as it stands, space included.
    // With no product to name, the word "purchase" takes its place, hence the doubled word below.
    EXPECT_EQ(purchasePdfStem(parseJson(R"({"product":"Rice 5kg"})")), "purchase_Rice 5kg");
    EXPECT_EQ(purchasePdfStem(parseJson(R"({"items":[]})")), "purchase_purchase");
}

}  // namespace
