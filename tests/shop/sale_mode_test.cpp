// The mode bar of the sale editor and its customer picker: the switch prices the invoice again,
// the customer button shows the chosen customer and the close button forgets it without changing
// the mode; the picker offers the customers that are not deleted and finds them by name or phone.

#include "sale_commit_fixture.h"

#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "screens/desktop/desktop_blocks.h"
#include "shop/ui/sale_mode_bar.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_segmented.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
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

// A shop's thousands of customers: their rows are made a page at a time as the list is scrolled
// to its end; every customer stays reachable, and a query starts again from its first page.
TEST_F(SaleModeTest, ThePickerMakesItsRowsAPageAtATime) {
    std::vector<Json> many;
    for (int i = 0; i < 150; ++i) many.push_back(Json{{"id", "m" + std::to_string(i)}, {"name", "Client " + std::to_string(i)}});
    CustomerPickerSheet sheet(many, QStringLiteral("fr"));
    sheet.resize(420, 500);
    sheet.show();
    EXPECT_EQ(sheet.matchCount(), 150u);
    ASSERT_EQ(sheet.shown().size(), 60u);
    EXPECT_EQ(sheet.shown().back(), 59u);
    auto* area = sheet.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    QApplication::processEvents();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    EXPECT_EQ(sheet.shown().size(), 120u);
    sheet.showMore();
    EXPECT_EQ(sheet.shown().size(), 150u);
    EXPECT_EQ(sheet.shown().back(), 149u);  // the last customer is reachable
    sheet.searchField()->lineEdit()->setText(QStringLiteral("client 14"));
    EXPECT_EQ(sheet.matchCount(), 11u);  // 14 and 140 to 149
    EXPECT_EQ(sheet.shown().size(), 11u);
}

TEST_F(SaleModeTest, ThePickerOpensWideEnoughAndAtMostSevenTenthsOfTheWindowHigh) {
    // Twenty more customers than fit: the list scrolls inside a sheet that keeps to its limit.
    for (int i = 0; i < 20; ++i)
        editor->customers.rows.push_back(Json{{"id", "x" + std::to_string(i)}, {"name", "Client " + std::to_string(i)},
                                              {"phone", "4400" + std::to_string(1000 + i)}});
    struct Seen {
        int width = 0, sheetHeight = 0, windowHeight = 0, rowsShown = 0;
    } seen;
    whenPageEntered(window.get(), [&seen](KavloModalHost* host) {
        auto* sheet = host->findChild<CustomerPickerSheet*>();
        auto* frame = host->findChild<AdaptiveSheetFrame*>();
        if (!sheet || !frame) return;
        seen.width = frame->width();
        seen.sheetHeight = frame->height();
        seen.windowHeight = host->window()->height();
        seen.rowsShown = int(sheet->shown().size());
        sheet->choose(1);
    });
    EXPECT_TRUE(awaitDone(bar->pickCustomer()));
    EXPECT_EQ(seen.rowsShown, 22);
    EXPECT_GE(seen.width, 400);
    EXPECT_LE(seen.sheetHeight, seen.windowHeight * 7 / 10);
    EXPECT_GE(seen.sheetHeight, seen.windowHeight * 6 / 10) << "the list is squeezed to a few rows";
    ASSERT_TRUE(editor->selectedCustomer.has_value());
    EXPECT_EQ(json::text(*editor->selectedCustomer, "name"), QStringLiteral("مريم"));
}

}  // namespace
