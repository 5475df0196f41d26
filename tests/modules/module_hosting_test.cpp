// Every module hosts itself: each adds its own entries and root builders to the registry, the
// screens shown inside the shop's tab say so in their entries (and are built inside the shop's
// root, whichever module they belong to), the shop's tiles count what their entries count, and a
// low-stock request reaches the inventory's root as a field of the request.

#include "../desktop/desktop_fixture.h"
#include "cashdesk/ui/cashdesk_module.h"
#include "institution/core/inst_seller_data_source.h"
#include "debt/ui/debt_module.h"
#include "debtbook/ui/debtbook_module.h"
#include "import/ui/import_module.h"
#include "institution/ui/institution_module.h"
#include "inventory/ui/inventory_module.h"
#include "inventory/ui/inventory_screen.h"
#include "modules/all/all_modules.h"
#include "modules/module_registry.h"
#include "parties/ui/parties_module.h"
#include "screens/desktop/desktop_module_frame.h"
#include "screens/desktop/module_services_of.h"
#include "services/kavlo_notification_service.h"
#include "shop/core/merchant_state.h"
#include "shop/core/merchant_tiles.h"
#include "shop/ui/merchant_dashboard_mobile.h"
#include "shop/ui/merchant_screen.h"
#include "shop/ui/shop_module.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_modal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace desktop_test;
using kavlo::modules::ModuleEntry;
using kavlo::modules::ModuleRegistry;
using kavlo::modules::ModuleRequest;
using kavlo::modules::ModuleRootContext;

QStringList idsOf(const ModuleRegistry& registry) {
    QStringList ids;
    for (const ModuleEntry& entry : registry.entries()) ids << entry.section + u'/' + entry.id;
    return ids;
}

TEST(ModuleHostingOwnTest, EachModuleRegistersItsOwnEntriesAndNoOneElses) {
    struct Case {
        const char* module;
        std::function<void(ModuleRegistry&)> add;
        QStringList ids;
    };
    const Case cases[] = {
        {"shop", [](ModuleRegistry& r) { kavlo::shop::registerModule(r); },
         {"merchant/home", "merchant/sales", "merchant/invoices", "merchant/quotes", "merchant/audit_log", "merchant/trash",
          "merchant/stock_screens"}},
        {"inventory", [](ModuleRegistry& r) { kavlo::inventory::registerModule(r); }, {"merchant/inventory", "merchant/purchases"}},
        {"parties", [](ModuleRegistry& r) { kavlo::parties::registerModule(r); },
         {"merchant/customers", "merchant/suppliers", "merchant/expenses", "merchant/cashbox", "merchant/reports"}},
        {"debt", [](ModuleRegistry& r) { kavlo::debt::registerModule(r); }, {"merchant/unified_debt"}},
        {"institution", [](ModuleRegistry& r) { kavlo::institution::registerModule(r); },
         {"institution/home", "institution/employees", "institution/contracts", "institution/banks", "institution/assets",
          "institution/inst_inventory", "institution/inst_quotes", "institution/inst_invoices",
          "institution/inst_doc_stamp", "institution/expenses", "institution/private_accounts",
          "institution/monthly_report", "institution/invoice_settings"}},
        {"import", [](ModuleRegistry& r) { kavlo::import::registerModule(r); }, {"merchant/import", "institution/import"}},
        // The institution's staff cash boxes come with the institution's data source, handed in.
        {"cashdesk", [](ModuleRegistry& r) { kavlo::cashdesk::registerModule(r, kavlo::institution::makeInstitutionSellerDataSource); },
         {"merchant/seller_cashboxes", "institution/seller_cashboxes"}},
        {"debtbook", [](ModuleRegistry& r) { kavlo::debtbook::registerModule(r); }, {"merchant/debt_book"}},
    };
    QStringList every;
    for (const Case& c : cases) {
        ModuleRegistry registry;
        c.add(registry);
        EXPECT_EQ(idsOf(registry), c.ids) << c.module;
        for (const ModuleEntry& entry : registry.entries()) {
            // Only the institution's keys without a screen yet have no root builder (the frame shows
            // their placeholder).
            const QStringList built{QStringLiteral("home"),          QStringLiteral("invoice_settings"), QStringLiteral("inst_quotes"),
                                    QStringLiteral("inst_invoices"), QStringLiteral("inst_inventory"),   QStringLiteral("contracts"),
                                    QStringLiteral("employees"),     QStringLiteral("expenses"),         QStringLiteral("assets"),
                                    QStringLiteral("banks"),         QStringLiteral("private_accounts"),
                                    QStringLiteral("inst_doc_stamp"), QStringLiteral("monthly_report"),
                                    QStringLiteral("import"), QStringLiteral("seller_cashboxes")};
            const bool toCome = entry.section == QLatin1String("institution") && !built.contains(entry.id);
            EXPECT_EQ(bool(entry.build), !toCome) << c.module << " " << entry.id.toStdString();
        }
        every << c.ids;
    }
    // The program's registry is these modules' entries and nothing added for them by another.
    ModuleRegistry program;
    kavlo::modules::registerBuiltInModules(program);
    QStringList programIds = idsOf(program);
    programIds.sort();
    every.sort();
    EXPECT_EQ(programIds, every);
}

TEST(ModuleHostingOwnTest, TilesShowWhatTheirEntriesCount) {
    // A module the shop knows nothing of: its tile counts the rows of a list it names, the other
    // tile counts nothing.
    ModuleRegistry registry;
    ModuleEntry counted;
    counted.id = QStringLiteral("made_up");
    counted.section = QStringLiteral("merchant");
    counted.icon = QStringLiteral("grid_view");
    counted.tile = 1;
    counted.tileCount = [](const kavlo::modules::TileLists& lists, const QString& language) {
        return language + u':' + QString::number(lists(kavlo::books::keys::expenses).size());
    };
    ModuleEntry quiet = counted;
    quiet.id = QStringLiteral("quiet");
    quiet.tile = 0;
    quiet.tileCount = nullptr;
    registry.add(counted);
    registry.add(quiet);
    const std::vector<Json> expenses{Json{{"amount", 4}}, Json{{"amount", 5}}, Json{{"amount", 6}}};
    const kavlo::modules::TileLists lists = [&expenses](const kavlo::books::StorageKey& key) -> const std::vector<Json>& {
        static const std::vector<Json> none;
        return key == kavlo::books::keys::expenses ? expenses : none;
    };
    const std::vector<kavlo::shop::MerchantTile> tiles =
        kavlo::shop::merchantTiles(registry, QStringLiteral("fr"), lists, UserRole::owner, false);
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].key, QStringLiteral("quiet"));
    EXPECT_TRUE(tiles[0].count.isEmpty());
    EXPECT_EQ(tiles[1].key, QStringLiteral("made_up"));
    EXPECT_EQ(tiles[1].count, QStringLiteral("fr:3"));
    // Without lists every list is empty.
    EXPECT_EQ(kavlo::shop::merchantTiles(registry, QStringLiteral("en"), {}, UserRole::owner, false)[1].count,
              QStringLiteral("en:0"));
}

class ModuleHostingTest : public DesktopTest {
protected:
    kavlo::modules::ModuleServices programServices() {
        kavlo::modules::ModuleServices services =
            DesktopModuleFrame::services(context.modules, state, *context.books, context.notifications->unreadCount(), clock);
        services.program = programServicesOf(context);
        return services;
    }
};

TEST_F(ModuleHostingTest, TheScreensInsideTheShopsTabSaySoAndAreBuiltInItsRoot) {
    const kavlo::modules::ModuleServices services = programServices();
    // In the order the modules are registered: the shop's own screens, then the inventory's, the
    // parties' and the unified debt's.
    const QStringList inside{"home",      "sales",     "invoices",  "quotes",   "audit_log", "trash",   "stock_screens", "inventory",
                             "purchases", "customers", "suppliers", "expenses", "cashbox",   "reports", "unified_debt"};
    // Roots of their own (tested with their modules): the debt book, the import, the staff cash boxes.
    const QStringList own{"import", "seller_cashboxes", "debt_book"};
    QStringList saidInside;
    QStringList saidOwn;
    QWidget tab;  // the tab the roots are built for: the shop's shared state lives on it
    for (const ModuleEntry& entry : context.modules.entries()) {
        if (entry.section != QLatin1String("merchant")) continue;
        SCOPED_TRACE(entry.id.toStdString());
        if (entry.hostedBy.isEmpty()) {
            saidOwn << entry.id;
            continue;
        }
        EXPECT_EQ(entry.hostedBy, kavlo::modules::shopRoot());
        saidInside << entry.id;
        ASSERT_TRUE(entry.build);
        std::unique_ptr<QWidget> root(entry.build(ModuleRootContext{services, entry.section, ModuleRequest{entry.id}, &tab, nullptr}));
        auto* shopRoot = qobject_cast<kavlo::shop::MerchantScreen*>(root.get());
        ASSERT_NE(shopRoot, nullptr);
        EXPECT_EQ(shopRoot->key(), entry.id);
    }
    EXPECT_EQ(saidInside, inside);
    EXPECT_EQ(saidOwn, own);
    // Every tab built inside the shop's root, whichever module registered it, shares the one state
    // of the tab's frame.
    EXPECT_EQ(tab.findChildren<kavlo::shop::MerchantShopState*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    settle();
}

// On the mobile layout the low-stock figure opens the product list as a page over the dashboard:
// the request's low-stock field reaches the inventory's root, which starts on its filter; the
// inventory tile's plain request opens the whole list.
TEST_F(ModuleHostingTest, TheLowStockRequestReachesTheInventorysRoot) {
    db().setString(QStringLiteral("kavlo_inventory"),
                   R"([{"name":"Tea","quantity":3,"sold":0,"lowStockThreshold":5},{"name":"Rice","quantity":50,"sold":0}])");
    DesktopModuleFrame frame(state, context.store, QStringLiteral("merchant"), programServices());
    frame.resize(900, 760);
    frame.show();
    kavlo::shop::MerchantDashboardMobile* mobile = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        mobile = frame.findChild<kavlo::shop::MerchantDashboardMobile*>();
        return mobile && mobile->isVisible();
    }));
    const auto openedList = [&frame]() {
        kavlo::inventory::InventoryScreen* shown = nullptr;
        kavlo_test::waitUntil([&] {
            for (auto* screen : frame.findChildren<kavlo::inventory::InventoryScreen*>())
                if (screen->isVisible()) shown = screen;
            return shown != nullptr;
        });
        return shown;
    };

    mobile->findChild<KavloCard*>(QStringLiteral("mobileLowStockMetric"))->tap();
    kavlo::inventory::InventoryScreen* low = openedList();
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->model()->rowCount(), 1);
    EXPECT_TRUE(low->findChild<QWidget*>(QStringLiteral("inventoryLowStockChip"))->isVisibleTo(low));
    EXPECT_EQ(frame.controller()->count(), 1);  // a page over the home tab, no tab of its own

    click(frame.findChild<QWidget*>(QStringLiteral("pushedPageBack")));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return mobile->isVisible(); }));
    mobile->findChild<KavloCard*>(QStringLiteral("tile_inventory"))->tap();
    kavlo::inventory::InventoryScreen* all = openedList();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->model()->rowCount(), 2);
    KavloModalHost::closePagesOf(&frame);
}

}  // namespace
