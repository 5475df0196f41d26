// The module registry: every registered root builds, the sidebar groups follow the role and the
// institution's flags, an entry added again replaces the first, and the frame builds its tabs
// through the registry with the request a module was opened with.

#include "../desktop/desktop_fixture.h"
#include "institution/ui/inst_dashboard_screen.h"
#include "models/app_module.h"
#include "modules/all/all_modules.h"
#include "modules/module_registry.h"
#include "screens/desktop/desktop_blocks.h"
#include "ui/kavlo_icons.h"
#include "screens/desktop/desktop_module_frame.h"
#include "screens/desktop/module_placeholder.h"
#include "services/kavlo_notification_service.h"
#include "shop/ui/shop_dashboard.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace desktop_test;
using kavlo::modules::ModuleAccess;
using kavlo::modules::ModuleEntry;
using kavlo::modules::ModuleNeeds;
using kavlo::modules::ModuleRegistry;
using kavlo::modules::ModuleRequest;
using kavlo::modules::ModuleRootContext;
using kavlo::modules::ModuleViewer;

QStringList idsOf(const NavSection& s) {
    QStringList ids;
    for (const MerchantNavItem& i : s) ids << i.id;
    return ids;
}

QList<QStringList> groupsOf(const NavSections& sections) {
    QList<QStringList> out;
    for (const NavSection& s : sections) out << idsOf(s);
    return out;
}

class ModuleRegistryTest : public DesktopTest {
protected:
    kavlo::modules::ModuleServices services() {
        return DesktopModuleFrame::services(context.modules, state, *context.books, context.notifications->unreadCount(), clock);
    }
};

TEST_F(ModuleRegistryTest, EveryRegisteredRootBuilds) {
    const kavlo::modules::ModuleServices s = services();
    int merchant = 0;
    int institution = 0;
    for (const ModuleEntry& entry : context.modules.entries()) {
        SCOPED_TRACE((entry.section + u'/' + entry.id).toStdString());
        (entry.section == QLatin1String("merchant") ? merchant : institution)++;
        EXPECT_TRUE(entry.section == QLatin1String("merchant") || entry.section == QLatin1String("institution"));
        EXPECT_TRUE(kavlo::iconNamed(entry.icon).has_value()) << entry.icon.toStdString();
        // An entry without a root builder is a screen still to come: the frame builds its
        // placeholder (the institution's keys but its home).
        const ModuleRootContext context{s, entry.section, ModuleRequest{entry.id}, nullptr, nullptr};
        std::unique_ptr<QWidget> root(entry.build ? entry.build(context) : buildPlaceholderRoot(context));
        ASSERT_NE(root, nullptr);
        if (entry.id != QLatin1String("home")) {
            // Modules whose screens are not there yet: the placeholder, named for the module.
            EXPECT_EQ(root->objectName(), QStringLiteral("placeholderScreen"));
            QStringList texts;
            for (const QLabel* label : root->findChildren<QLabel*>()) texts << label->text();
            EXPECT_TRUE(texts.contains(this->context.modules.nameOf(entry.id, QStringLiteral("en"))));
        } else if (entry.section == QLatin1String("merchant")) {
            EXPECT_NE(qobject_cast<kavlo::shop::MerchantDashboardDesktop*>(root.get()), nullptr);
        } else {
            // The institution's home is its dashboard, with the top bar (the way to the settings and
            // the notifications).
            EXPECT_NE(qobject_cast<kavlo::institution::InstDashboardScreen*>(root.get()), nullptr);
            EXPECT_NE(root->findChild<DesktopTopbar*>(), nullptr);
        }
    }
    EXPECT_EQ(merchant, 18);  // the import screen and the staff cash boxes among them, opened from the settings
    EXPECT_EQ(institution, 15);  // its import screen and the staff cash boxes among them, opened from the settings
}

TEST_F(ModuleRegistryTest, SidebarGroupsFollowTheRoleAndTheFlags) {
    struct Case {
        const char* section;
        ModuleViewer viewer;
        QList<QStringList> groups;
    };
    const QStringList shopMain{"home",      "inventory",    "sales",     "invoices", "quotes",
                               "customers", "unified_debt", "suppliers", "purchases"};
    const QStringList instMain{"home", "employees", "contracts", "banks", "assets"};
    const Case cases[] = {
        {"merchant", {UserRole::owner, false, false, false},
         {shopMain, {"expenses", "cashbox", "reports", "audit_log", "trash", "stock_screens"}}},
        {"merchant", {UserRole::supervisor, true, false, false}, {shopMain, {"expenses", "cashbox", "reports", "stock_screens"}}},
        {"merchant", {UserRole::employee, true, false, false}, {shopMain, {"expenses", "reports", "stock_screens"}}},
        // The stamping tool sits with the owner's documents (no other screen links to it).
        {"institution", {UserRole::owner, false, false, false},
         {instMain, {"inst_invoices", "inst_doc_stamp"}, {"expenses", "monthly_report", "invoice_settings"}}},
        {"institution", {UserRole::supervisor, false, true, true},
         {{"home", "employees", "contracts", "assets"},
          {"inst_inventory", "inst_quotes", "inst_invoices"},
          {"expenses", "private_accounts", "monthly_report", "invoice_settings"}}},
        {"institution", {UserRole::supervisor, true, true, false},
         {instMain, {"inst_inventory", "inst_invoices"}, {"expenses", "monthly_report", "invoice_settings"}}},
        {"nowhere", {UserRole::owner, false, false, false}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(groupsOf(context.modules.navSections(QString::fromLatin1(c.section), c.viewer)), c.groups)
            << c.section << " role " << userRoleName(c.viewer.role).toStdString();
    }
}

TEST(ModuleAccessTest, RolesAndTheCashBoxGrant) {
    struct Case {
        ModuleAccess access;
        UserRole role;
        bool grant;
        bool allowed;
    };
    const Case cases[] = {
        {ModuleAccess::everyone(), UserRole::employee, false, true},
        {ModuleAccess::ownerOnly(), UserRole::owner, false, true},
        {ModuleAccess::ownerOnly(), UserRole::supervisor, true, false},
        {ModuleAccess::cashBox(), UserRole::owner, false, true},
        {ModuleAccess::cashBox(), UserRole::supervisor, false, false},
        {ModuleAccess::cashBox(), UserRole::supervisor, true, true},
        {ModuleAccess::cashBox(), UserRole::employee, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.access.allows(c.role, c.grant), c.allowed) << userRoleName(c.role).toStdString() << " " << c.grant;
    }
}

TEST(ModuleRegistryOwnTest, AddingAgainReplacesInPlaceAndGroupsStayWhenEmptied) {
    ModuleRegistry registry;
    auto entry = [](const char* id, const char* section, int group) {
        ModuleEntry e;
        e.id = QString::fromLatin1(id);
        e.section = QString::fromLatin1(section);
        e.group = group;
        e.icon = QStringLiteral("grid_view");
        e.titleKey = e.id;
        return e;
    };
    registry.add(entry("a", "merchant", 0));
    registry.add(entry("b", "merchant", 1));
    registry.add(entry("a", "institution", 0));  // the same id in another section is another entry
    ModuleEntry b = entry("b", "merchant", 1);
    b.access = ModuleAccess::ownerOnly();
    b.icon = QStringLiteral("history");
    registry.add(b);
    registry.add(entry("hidden", "merchant", -1));
    ASSERT_EQ(registry.entries().size(), 4);
    EXPECT_EQ(registry.entries()[1].icon, QStringLiteral("history"));
    EXPECT_EQ(registry.find(QStringLiteral("institution"), QStringLiteral("b")), nullptr);
    EXPECT_EQ(registry.findAny(QStringLiteral("a"))->section, QStringLiteral("merchant"));
    // The seller sees no entry of group 1, which stays as an empty group; unlisted entries never show.
    EXPECT_EQ(groupsOf(registry.navSections(QStringLiteral("merchant"), {UserRole::employee, false, false, false})),
              (QList<QStringList>{{"a"}, {}}));
    EXPECT_EQ(groupsOf(registry.navSections(QStringLiteral("merchant"), {UserRole::owner, false, false, false})),
              (QList<QStringList>{{"a"}, {"b"}}));
}

TEST_F(ModuleRegistryTest, TheFrameBuildsTabsThroughTheRegistryWithTheirRequest) {
    // The inventory's root records what it was built with.
    QList<ModuleRequest> requests;
    QList<kavlo::modules::ModuleHost*> hosts;
    ModuleEntry inventory = *context.modules.find(QStringLiteral("merchant"), QStringLiteral("inventory"));
    inventory.build = [&requests, &hosts](const ModuleRootContext& c) -> QWidget* {
        requests << c.request;
        hosts << c.host;
        EXPECT_EQ(c.section, QStringLiteral("merchant"));
        EXPECT_NE(c.tabContext, nullptr);
        return new QLabel(QStringLiteral("inventory root"));
    };
    context.modules.add(inventory);

    DesktopModuleFrame frame(state, context.store, QStringLiteral("merchant"), services());
    frame.resize(1000, 700);
    frame.show();
    settle();
    frame.openModule({QStringLiteral("inventory"), true});
    settle();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].lowStockOnly);
    EXPECT_EQ(hosts[0], &frame);
    EXPECT_EQ(frame.controller()->activeId(), QStringLiteral("inventory"));
    // The sidebar's choice of the same module builds it again, without the filter.
    desktopMerchantModule().setValue(QStringLiteral("inventory"));
    settle();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1], ModuleRequest{QStringLiteral("inventory")});
    // An id no module registered still opens, on the placeholder.
    frame.openModule({QStringLiteral("no_such_module")});
    settle();
    QWidget* content = frame.workspace()->contentOf(QStringLiteral("no_such_module"));
    ASSERT_NE(content, nullptr);
    EXPECT_NE(content->findChild<QWidget*>(QStringLiteral("placeholderScreen")), nullptr);
    // "home" goes back to the home tab, which is the dashboard.
    frame.openModule({QStringLiteral("home")});
    settle();
    EXPECT_EQ(frame.controller()->activeId(), QStringLiteral("home"));
    EXPECT_NE(frame.workspace()->contentOf(QStringLiteral("home"))->findChild<kavlo::shop::MerchantDashboardDesktop*>(),
              nullptr);
}

}  // namespace
