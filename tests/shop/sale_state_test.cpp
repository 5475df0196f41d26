// The sale editor's state: how it starts for a new sale, for a customer and for an edit, the stock
// a line may hold, the change fingerprint behind the leave question, retail and wholesale pricing,
// and the customer picker's choices.

#include "sale_commit_fixture.h"

#include <gtest/gtest.h>

using namespace kavlo_test;
using kavlo::shop::SaleEditorState;

namespace {

// Stores two products, four customers and one wholesale sale, then loads the book. Each test opens
// its own editor on that data: on row 0 to edit the sale, or on no row for a new one. Soap has 50
// - 8 = 42 left in stock, and the figures below build on that.
class SaleStateTest : public SaleBookTest {
protected:
    void SetUp() override {
        put(bk::inventory, R"([{"id":"p1","name":"Soap","quantity":50,"sold":8,"sellPrice":10.0,"sellPrice2":8.0,
                                "unit":"bar","packs":[{"name":"box","factor":12,"price":110.0,"wholesale":90.0}]},
                               {"id":"p2","name":"Oil","quantity":6,"sold":1,"sellPrice":30.0}])");
        // The rows differ in what the picker and the mode look at: Mariem has no type, Old is
        // deleted, and Binta is trashed and has no id.
        put(bk::customers, R"([{"id":"c1","name":"Grossiste Ba","phone":"33445566","type":"wholesale"},
                               {"id":"c2","name":"Mariem","phone":"22110099"},
                               {"id":"c3","name":"Old","status":"deleted"},
                               {"name":"Binta","status":"trashed"}])");
        // The three lines add up to 20 + 108 + 5 = 133. The box line counts its qty in bars, 1 box
        // of 12 at 9.0 each, and Delivery is untracked.
        put(bk::sales, R"([{"items":[{"name":"Soap","qty":2,"price":10.0,"total":20.0,"unit":"bar","lots":[{"id":"a","qty":2,"cost":4.0}],"cost":4.0,"maxQty":44},
                                     {"name":"Soap","qty":12,"price":9.0,"total":108.0,"unit":"box","unitQty":1,"unitPrice":108.0,"factor":12,"costWas":null},
                                     {"name":"Delivery","qty":1,"price":5.0,"total":5.0,"tracked":false}],
                            "total":133.0,"saleMode":"wholesale","id":"s1","invoiceSerial":"7"}])");
        loadBook();
    }
};

TEST_F(SaleStateTest, AnEditTakesItsLinesBackWithWhatTheyHold) {
    openEditor(0);
    ASSERT_TRUE(editor->isEdit());
    EXPECT_TRUE(editor->wholesale);
    // The sale names no customer, so the wholesale mode above comes from its saleMode.
    EXPECT_FALSE(editor->selectedCustomer.has_value());
    EXPECT_EQ(editor->oldQty.of(QStringLiteral("Soap")), 14);  // both lines of the product
    // Delivery is untracked and holds no stock, so it has no entry.
    EXPECT_EQ(editor->oldQty.names(), QStringList{QStringLiteral("Soap")});
    EXPECT_EQ(json::dump(editor->oldLots.at(QStringLiteral("Soap"))), R"([{"id":"a","qty":2,"cost":4.0}])");
    // The edited sale's own 14 bars count as available to it: 42 left plus 14 makes 56, the maxQty
    // both Soap lines get below in place of the stored 44.
    EXPECT_EQ(editor->availableFor(QStringLiteral("Soap")), 50 - 8 + 14);
    EXPECT_EQ(editor->availableFor(QStringLiteral("Gone")), 0);
    ASSERT_EQ(editor->lines.size(), 3u);
    // Unit, pack and cost stay; the old lots and the stale limit do not.
    EXPECT_EQ(json::dump(editor->lines[0]), R"({"name":"Soap","price":10.0,"qty":2,"total":20.0,"maxQty":56,"unit":"bar","cost":4.0})");
    // The null costWas is dropped. The dumped text is compared, so the order of the keys counts
    // too.
    EXPECT_EQ(json::dump(editor->lines[1]),
              R"({"name":"Soap","price":9.0,"qty":12,"total":108.0,"maxQty":56,"unit":"box","unitQty":1,"unitPrice":108.0,"factor":12})");
    // An untracked line gets no maxQty, since no stock limits it.
    EXPECT_EQ(json::dump(editor->lines[2]), R"({"name":"Delivery","price":5.0,"qty":1,"total":5.0,"tracked":false})");
    // Rebuilding the lines on opening must not count as a change, or leaving an untouched edit
    // would raise the question.
    EXPECT_FALSE(editor->isDirty());
}

TEST_F(SaleStateTest, TheFingerprintFollowsWhatTheUserCanChangeAndOnlyThat) {
    openEditor(0);
    EXPECT_FALSE(editor->isDirty());
    editor->lines[0]["qty"] = 3;
    EXPECT_TRUE(editor->isDirty());
    editor->lines[0]["qty"] = 2;
    EXPECT_FALSE(editor->isDirty());  // changed and changed back
    editor->lines[0]["maxQty"] = 1;   // not something the user typed
    EXPECT_FALSE(editor->isDirty());
    // Whether a line is tracked is part of the fingerprint, unlike its maxQty.
    editor->lines[2]["tracked"] = true;
    EXPECT_TRUE(editor->isDirty());
    editor->lines[2]["tracked"] = false;
    editor->pickCustomer(customers[1]);
    EXPECT_TRUE(editor->isDirty());
    // The selection is empty again as at the start, but the sale opened in wholesale and is now in
    // retail, which alone keeps it dirty.
    editor->clearCustomer();
    EXPECT_FALSE(editor->wholesale);  // Mariem is retail: the mode followed her
    EXPECT_TRUE(editor->isDirty());
}

TEST_F(SaleStateTest, ANewSaleForAWholesaleCustomerStartsInWholesaleAndIsCleanAfterASale) {
    openEditor(std::nullopt, &customers[0]);
    EXPECT_TRUE(editor->wholesale);
    ASSERT_TRUE(editor->selectedCustomer.has_value());
    EXPECT_EQ((*editor->selectedCustomer)["id"], "c1");
    // The customer given on opening belongs to the starting state, so it is no change.
    EXPECT_FALSE(editor->isDirty());

    openEditor();
    EXPECT_FALSE(editor->wholesale);
    editor->lines.push_back(line("Oil", 1, 30.0));
    editor->pickCustomer(customers[0]);
    EXPECT_TRUE(editor->isDirty());
    editor->resetAfterSale();
    EXPECT_FALSE(editor->isDirty());  // started without a customer: clean again
}

TEST_F(SaleStateTest, SwitchingTheModeRepricesStockLinesInTheirOwnUnit) {
    openEditor();
    Json bars = line("Soap", 3, 10.0);
    // Two boxes of 12 are 24 bars, and 108.0 a box is 9.0 a bar.
    Json box = Json::parse(R"({"name":"Soap","maxQty":42,"qty":24,"price":9.0,"total":216.0,"unit":"box","unitQty":2,"unitPrice":108.0,"factor":12})");
    Json oil = line("Oil", 1, 27.0);  // a typed price
    Json gone = line("Gone", 1, 4.0);
    Json freeLine = Json::parse(R"({"name":"Delivery","qty":1,"price":5.0,"total":5.0,"tracked":false})");
    editor->lines = {bars, box, oil, gone, freeLine};

    editor->setWholesale(true);
    EXPECT_EQ(editor->lines[0]["price"].get<double>(), 8.0);  // "sellPrice2"
    EXPECT_EQ(editor->lines[0]["total"].get<double>(), 24.0);
    EXPECT_EQ(editor->lines[1]["unitPrice"].get<double>(), 90.0);  // the pack's own wholesale price
    // 2 boxes at 90.0. Pricing by the bar would give 24 x 8.0 = 192.0 instead.
    EXPECT_EQ(editor->lines[1]["total"].get<double>(), 180.0);
    EXPECT_EQ(editor->lines[1]["qty"], 24);
    EXPECT_EQ(editor->lines[1]["maxQty"], 42);
    EXPECT_EQ(editor->lines[2]["price"].get<double>(), 30.0);  // no wholesale price: the retail one
    EXPECT_EQ(editor->lines[3], gone);                         // product not found: kept
    EXPECT_EQ(editor->lines[4], freeLine);                     // a free line keeps its price

    editor->setWholesale(false);
    EXPECT_EQ(editor->lines[0]["price"].get<double>(), 10.0);
    // The pack's stored retail price, not the 108.0 the line began with: switching back reads the
    // product again and restores nothing.
    EXPECT_EQ(editor->lines[1]["unitPrice"].get<double>(), 110.0);
    EXPECT_EQ(editor->lines[2]["price"].get<double>(), 30.0);  // the typed 27 is gone
}

TEST_F(SaleStateTest, PickingACustomerSwitchesTheModeOnlyWhenItsTypeDiffers) {
    openEditor();
    editor->lines = {line("Soap", 1, 10.0)};
    editor->pickCustomer(customers[0]);
    EXPECT_TRUE(editor->wholesale);
    EXPECT_EQ(editor->lines[0]["price"].get<double>(), 8.0);
    editor->lines[0]["price"] = 7.5;  // typed after the switch
    editor->pickCustomer(customers[0]);
    EXPECT_EQ(editor->lines[0]["price"].get<double>(), 7.5);  // same type: no repricing
    // Mariem has no type and counts as retail, so the mode switches and the typed 7.5 is replaced.
    editor->pickCustomer(customers[1]);
    EXPECT_FALSE(editor->wholesale);
    EXPECT_EQ(editor->lines[0]["price"].get<double>(), 10.0);
    editor->clearCustomer();
    EXPECT_FALSE(editor->wholesale);

    // A customer without an id gets one in the shared list when picked.
    editor->pickCustomer(customers[3]);
    EXPECT_FALSE(json::text(customers[3], "id").isEmpty());
    // The editor's selection and the list row must carry the same id.
    EXPECT_EQ((*editor->selectedCustomer)["id"], customers[3]["id"]);
}

TEST_F(SaleStateTest, ThePickerOffersTheCustomersThatAreNotDeleted) {
    auto names = [this](const QString& query) {
        QStringList out;
        for (const Json* c : SaleEditorState::customerChoices(customers.rows, query)) out << json::text(*c, "name");
        return out;
    };
    // Only the status "deleted" hides a customer here; the trashed Binta is still offered.
    EXPECT_EQ(names(QString()), (QStringList{"Grossiste Ba", "Mariem", "Binta"}));
    // The query also matches inside the phone number: 22110099 contains 1100.
    EXPECT_EQ(names(QStringLiteral("1100")), QStringList{"Mariem"});
    // Spaces around the query and letter case are ignored.
    EXPECT_EQ(names(QStringLiteral("  gROS ")), QStringList{"Grossiste Ba"});
    // A matching name does not bring a deleted customer back.
    EXPECT_EQ(names(QStringLiteral("old")), QStringList{});
}

TEST_F(SaleStateTest, ACatalogueFilterThatIsNoLongerLiveFallsBackToAll) {
    openEditor();
    editor->catalogFilter = QStringLiteral("k2");
    editor->keepLiveCatalogFilter({QStringLiteral("k1"), QStringLiteral("k2")});
    EXPECT_EQ(editor->catalogFilter, "k2");
    editor->keepLiveCatalogFilter({QStringLiteral("k1")});
    EXPECT_EQ(editor->catalogFilter, "*");
    editor->catalogFilter = QStringLiteral("-");
    editor->keepLiveCatalogFilter({});
    // This value is kept although the live list is empty, so it does not need to be in that list.
    EXPECT_EQ(editor->catalogFilter, "-");
}

}  // namespace
