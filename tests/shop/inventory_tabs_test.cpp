// The shop's "inventory" and "purchases" tabs open the inventory module's screens over the shop's
// books, and a dashboard's low-stock request opens the product list with its switch on.

#include "../desktop/desktop_fixture.h"
#include "inventory/ui/inventory_screen.h"
#include "inventory/ui/purchases_screen.h"
#include "screens/desktop/desktop_module_frame.h"
#include "screens/desktop/module_services_of.h"
#include "services/kavlo_notification_service.h"
#include "shop/core/merchant_state.h"
#include "shop/ui/merchant_screen.h"
#include "stock/ui/stock_screens.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_modal.h"
#include "kit_window.h"
#include "await.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace desktop_test;
using kavlo::shop::MerchantScreen;
using kavlo::shop::MerchantShopState;

// Each test gets its own frame over rows stored beforehand. opened() sends the frame a request,
// waits for the matching screen and returns it with its concrete type, so the tests can read its
// model directly.
class InventoryTabsTest : public DesktopTest {
protected:
    // A derived destructor runs before the base fixture's members are destroyed, so the frame goes
    // first and never outlives the state and books it was built over.
    ~InventoryTabsTest() override { delete frame; }
    void SetUp() override {
        // Tea has 3 - 0 = 3 left, under its threshold of 5. Rice has 50 left and no threshold, so
        // the low-stock filter must keep exactly one of the two rows.
        db().setString(QStringLiteral("kavlo_inventory"),
                       R"([{"name":"Tea","quantity":3,"sold":0,"lowStockThreshold":5},{"name":"Rice","quantity":50,"sold":0}])");
        db().setString(QStringLiteral("kavlo_purchases"), R"([{"id":"p1","supplier":"Sahel","status":"pending","items":[],"total":10}])");
        kavlo::modules::ModuleServices services =
            DesktopModuleFrame::services(context.modules, state, *context.books, context.notifications->unreadCount(), clock);
        // This has to be set before the next line, which moves the services into the frame.
        services.program = programServicesOf(context);
        frame = new DesktopModuleFrame(state, context.store, QStringLiteral("merchant"), std::move(services));
        frame->resize(1280, 760);
        frame->show();
        settle();
    }
    template <typename Screen>
    Screen* opened(kavlo::modules::ModuleRequest request) {
        frame->openModule(request);
        Screen* screen = nullptr;
        // The screen is looked up again on each poll until one with the requested key is visible.
        // A body of another type makes qobject_cast give null, so the wait goes on and the caller
        // finally gets nullptr, which each test asserts against.
        kavlo_test::waitUntil([&] {
            for (MerchantScreen* s : frame->findChildren<MerchantScreen*>())
                if (s->key() == request.id && s->isVisible()) screen = qobject_cast<Screen*>(s->body());
            return screen != nullptr;
        });
        return screen;
    }
    DesktopModuleFrame* frame = nullptr;
};

TEST_F(InventoryTabsTest, TheTabsOpenTheProductAndPurchaseLists) {
    // With only the id in the request the list is unfiltered, so Tea and Rice both count.
    auto* inventory = opened<kavlo::inventory::InventoryScreen>({QStringLiteral("inventory")});
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ(inventory->model()->rowCount(), 2);
    auto* purchases = opened<kavlo::inventory::PurchasesScreen>({QStringLiteral("purchases")});
    ASSERT_NE(purchases, nullptr);
    EXPECT_EQ(purchases->model()->rowCount(), 1);
}

TEST_F(InventoryTabsTest, TheDashboardsLowStockRequestOpensTheListFiltered) {
    // The second value asks for low stock only, which leaves Tea.
    auto* inventory = opened<kavlo::inventory::InventoryScreen>({QStringLiteral("inventory"), true});
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ(inventory->model()->rowCount(), 1);
    EXPECT_TRUE(inventory->findChild<QWidget*>(QStringLiteral("inventoryLowStockChip"))->isVisibleTo(inventory));
}

}  // namespace

// A product row's "lots" shows the stock screens on that product's lots, over the list, with a
// way back to it.
TEST_F(InventoryTabsTest, AProductsLotsOpenOverTheList) {
    auto* inventory = opened<kavlo::inventory::InventoryScreen>({QStringLiteral("inventory")});
    ASSERT_NE(inventory, nullptr);
    // The click is set up before rowActions is awaited, because the await returns only once the
    // actions page is done. An ASSERT in here leaves the lambda, not the test.
    kavlo_test::whenPageEntered(frame, [](KavloModalHost* host) {
        auto* lots = host->findChild<KavloButton*>(QStringLiteral("productActionLots"));
        ASSERT_NE(lots, nullptr);
        QTest::mouseClick(lots, Qt::LeftButton);
    });
    ASSERT_TRUE(kavlo_test::awaitDone(inventory->rowActions(0)));
    // A QPointer turns null if the widget is deleted while events are processed, so it is checked
    // again after the wait.
    QPointer<kavlo::stock::StockScreens> screens;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        // The stock screens are a plain widget (no meta-object of their own): found by their type.
        for (QWidget* w : frame->findChildren<QWidget*>())
            if (auto* s = dynamic_cast<kavlo::stock::StockScreens*>(w); s && s->isVisible()) screens = s;
        return !screens.isNull();
    }));
    ASSERT_FALSE(screens.isNull());
    QPointer<KavloSegmented> tabs = screens->tabs();
    ASSERT_FALSE(tabs.isNull());
    EXPECT_EQ(tabs->selected().toInt(), 0);  // the lots page
    EXPECT_FALSE(inventory->isVisible());  // the list lies under the lots page
}
