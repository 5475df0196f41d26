// The mode bar of the sale editor and its customer picker: the switch prices the invoice again,
// the customer button shows the chosen customer and the close button forgets it without changing
// the mode; the picker offers the customers that are not deleted and finds them by name or phone.

#include "sale_commit_fixture.h"

#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "shop/ui/sale_mode_bar.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_segmented.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace kavlo_test;
using kavlo::shop::CustomerPickerSheet;
using kavlo::shop::SaleModeBar;

namespace {

class SaleModeTest : public SaleBookTest {
protected:
    void SetUp() override {
        window = shownKitWindow(QStringLiteral("ar"), {1100, 800});
        put(bk::inventory, R"([{"id":"p1","name":"Soap","quantity":50,"sold":0,"sellPrice":10.0,"sellPrice2":8.0}])");
        put(bk::customers, R"([{"id":"c1","name":"Grossiste Ba","phone":"33445566","type":"wholesale"},
                               {"id":"c2","name":"مريم","phone":"22110099"},
                               {"id":"c3","name":"Old","status":"deleted"}])");
        loadBook();
        openEditor();
        editor->lines = {line("Soap", 2, 10.0)};
        SaleModeBar::Inputs in{editor.get(), QStringLiteral("ar"), [this] { ++redraws; }};
        bar = std::make_unique<SaleModeBar>(in, window.get());
        bar->show();
    }
    void TearDown() override {
        bar.reset();
        window.reset();
        resetKitSettings();
    }
    QString ar(const char* key) { return KavloLocalizations::t(QStringLiteral("ar"), key); }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<SaleModeBar> bar;
    int redraws = 0;
};

TEST_F(SaleModeTest, TheSwitchPricesTheInvoiceAgainAndTheEditorRedraws) {
    EXPECT_EQ(bar->modeSwitch()->selected(), QVariant(false));
    EXPECT_EQ(bar->customerButton()->label(), ar("pick_customer"));
    EXPECT_FALSE(bar->clearButton()->isVisible());

    bar->setWholesale(true);
    EXPECT_TRUE(editor->wholesale);
    EXPECT_EQ(editor->lines[0]["price"].get<double>(), 8.0);
    EXPECT_EQ(editor->lines[0]["total"].get<double>(), 16.0);
    EXPECT_EQ(bar->modeSwitch()->selected(), QVariant(true));
    EXPECT_EQ(redraws, 1);
    bar->setWholesale(true);  // the selected segment again: nothing changes
    EXPECT_EQ(redraws, 1);
}

TEST_F(SaleModeTest, ThePickedCustomerIsShownAndTheCloseButtonForgetsItKeepingTheMode) {
    editor->pickCustomer(customers[0]);
    bar->refresh();
    EXPECT_EQ(bar->customerButton()->label(), "Grossiste Ba");
    EXPECT_TRUE(bar->clearButton()->isVisible());
    EXPECT_EQ(bar->modeSwitch()->selected(), QVariant(true));

    QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(editor->selectedCustomer.has_value());
    EXPECT_TRUE(editor->wholesale);
    EXPECT_EQ(bar->customerButton()->label(), ar("pick_customer"));
    EXPECT_FALSE(bar->clearButton()->isVisible());
    EXPECT_EQ(redraws, 1);
}

TEST_F(SaleModeTest, ThePickerFindsCustomersByNameOrPhoneAndNeverOffersDeletedOnes) {
    CustomerPickerSheet sheet(customers.rows, QStringLiteral("ar"));
    EXPECT_EQ(sheet.shown(), (std::vector<std::size_t>{0, 1}));
    sheet.searchField()->lineEdit()->setText(QStringLiteral("1100"));
    EXPECT_EQ(sheet.shown(), (std::vector<std::size_t>{1}));
    sheet.searchField()->lineEdit()->setText(QStringLiteral("مريم"));
    EXPECT_EQ(sheet.shown(), (std::vector<std::size_t>{1}));
    sheet.searchField()->lineEdit()->setText(QStringLiteral("old"));
    EXPECT_TRUE(sheet.shown().empty());
    sheet.searchField()->lineEdit()->setText(QStringLiteral("GROSS"));
    EXPECT_EQ(sheet.shown(), (std::vector<std::size_t>{0}));
}

}  // namespace
