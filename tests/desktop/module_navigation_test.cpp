// The module table, the navigation sections and the module selection between the sidebar's
// values and a module root's tabs.

#include "desktop_fixture.h"
#include "screens/desktop/desktop_blocks.h"
#include "models/app_module.h"
#include "ui/kavlo_icons.h"
#include "screens/desktop/desktop_module_frame.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

using namespace desktop_test;

QStringList idsOf(const NavSection& s) {
    QStringList ids;
    for (const MerchantNavItem& i : s) ids << i.id;
    return ids;
}

TEST(ModuleTableTest, IconsColoursAndFallbacks) {
    struct Case {
        const char* id;
        const char* icon;
        bool teal;
    };
    const Case cases[] = {
        {"home", "dashboard", false},          {"inventory", "inventory_2", true},
        {"unified_debt", "import_contacts", true}, {"cashbox", "account_balance", true},
        {"banks", "account_balance", true},     {"private_accounts", "handshake", true},
        {"inst_doc_stamp", "history_edu", false}, {"no_such_module", "grid_view", false},
    };
    for (const Case& k : cases) {
        const QString id = QString::fromLatin1(k.id);
        EXPECT_EQ(desktopModuleIcon(id), QString::fromLatin1(k.icon)) << k.id;
        EXPECT_EQ(desktopModuleColor(id).has_value(), k.teal) << k.id;
        if (k.teal) {
            EXPECT_EQ(desktopModuleColor(id)->rgba(), 0xFF00897Bu) << k.id;
        }
    }
    // Every icon of the table has a drawing of its own.
    for (const char* id : {"home", "inventory", "sales", "invoices", "quotes", "unified_debt", "debt_book", "customers",
                           "suppliers", "purchases", "expenses", "cashbox", "reports", "audit_log", "trash", "employees",
                           "contracts", "banks", "assets", "inst_inventory", "inst_quotes", "inst_invoices",
                           "private_accounts", "monthly_report", "invoice_settings", "inst_doc_stamp"}) {
        EXPECT_TRUE(kavlo::iconNamed(desktopModuleIcon(QString::fromLatin1(id))).has_value()) << id;
    }
}

TEST(ModuleTableTest, LabelsByLanguageWithArabicFallback) {
    EXPECT_EQ(merchantHomeLabel(QStringLiteral("en")), QStringLiteral("Home"));
    EXPECT_EQ(merchantHomeLabel(QStringLiteral("fr")), QStringLiteral("Accueil"));
    EXPECT_EQ(merchantHomeLabel(QStringLiteral("de")), QStringLiteral("الرئيسية"));
    EXPECT_EQ(workspaceCloseAllLabel(QStringLiteral("en")), QStringLiteral("Close all tabs"));
    EXPECT_EQ(workspaceCloseAllLabel(QStringLiteral("de")), QStringLiteral("إغلاق كل التبويبات"));
    EXPECT_EQ(merchantNavSectionLabel(0, QStringLiteral("en")), QStringLiteral("Main"));
    EXPECT_EQ(merchantNavSectionLabel(5, QStringLiteral("en")), QStringLiteral("Finance"));
    EXPECT_EQ(institutionNavSectionLabel(1, QStringLiteral("fr")), QStringLiteral("Documents"));
    EXPECT_EQ(institutionNavSectionLabel(2, QStringLiteral("en")), QStringLiteral("Finance"));
    EXPECT_EQ(institutionNavSectionLabel(9, QStringLiteral("en")), QStringLiteral("Finance"));
    EXPECT_EQ(desktopModuleName(QStringLiteral("home"), QStringLiteral("en")), QStringLiteral("Home"));
    EXPECT_EQ(desktopModuleName(QStringLiteral("inst_inventory"), QStringLiteral("en")), QStringLiteral("Products"));
}

TEST(ModuleTableTest, InstitutionSectionsFollowTheFlags) {
    const NavSections none = institutionNavSectionsFor(false, false);
    ASSERT_EQ(none.size(), 3);
    EXPECT_EQ(idsOf(none[0]), (QStringList{"home", "employees", "contracts", "banks", "assets"}));
    EXPECT_EQ(idsOf(none[1]), (QStringList{"inst_invoices"}));
    EXPECT_EQ(idsOf(none[2]), (QStringList{"expenses", "monthly_report", "invoice_settings"}));
    const NavSections both = institutionNavSectionsFor(true, true);
    EXPECT_EQ(idsOf(both[1]), (QStringList{"inst_inventory", "inst_quotes", "inst_invoices"}));
    EXPECT_EQ(idsOf(both[2]), (QStringList{"expenses", "private_accounts", "monthly_report", "invoice_settings"}));
}

TEST(ModuleTableTest, NavWithoutItem) {
    const NavSections sections = institutionNavSectionsFor(false, false);
    const NavSections same = navWithoutItem(sections, QStringLiteral("banks"), true);
    EXPECT_TRUE(same.isSharedWith(sections));
    const NavSections without = navWithoutItem(sections, QStringLiteral("banks"), false);
    EXPECT_EQ(idsOf(without[0]), (QStringList{"home", "employees", "contracts", "assets"}));
    // An emptied section is kept.
    const NavSections emptied = navWithoutItem(sections, QStringLiteral("inst_invoices"), false);
    ASSERT_EQ(emptied.size(), 3);
    EXPECT_TRUE(emptied[1].isEmpty());
}

class ModuleSelectionTest : public DesktopTest {
protected:
    void SetUp() override {
        frame = std::make_unique<DesktopModuleFrame>(state, context.store, QStringLiteral("merchant"),
                                                     [this](const QString& id, QWidget*) {
                                                         ++builds[id];
                                                         return new QLabel(id);
                                                     });
        frame->resize(1000, 700);
        frame->show();
    }
    std::unique_ptr<DesktopModuleFrame> frame;
    QHash<QString, int> builds;
};

TEST_F(ModuleSelectionTest, ChoosingAModuleOpensItsTabAndPublishesIt) {
    desktopMerchantModule().setValue(QStringLiteral("inventory"));
    settle();
    DesktopWorkspaceController* c = frame->controller();
    EXPECT_EQ(c->activeId(), QStringLiteral("inventory"));
    EXPECT_EQ(c->tab(QStringLiteral("inventory"))->title, QStringLiteral("Inventory"));
    EXPECT_EQ(desktopMerchantModule().value(), QStringLiteral("home"));  // set back for the next choice
    EXPECT_EQ(desktopActiveModule().value(), QStringLiteral("inventory"));
    // The same module again: no second tab, but a refresh.
    const int tick = c->tab(QStringLiteral("inventory"))->refreshTick->value();
    desktopMerchantModule().setValue(QStringLiteral("inventory"));
    settle();
    EXPECT_EQ(c->count(), 2);
    EXPECT_EQ(c->tab(QStringLiteral("inventory"))->refreshTick->value(), tick + 1);
    EXPECT_EQ(builds.value(QStringLiteral("inventory")), 2);
    // "home" activates the home tab.
    desktopMerchantModule().setValue(QStringLiteral("sales"));
    desktopMerchantModule().setValue(QStringLiteral("home"));
    settle();
    EXPECT_EQ(c->activeId(), QStringLiteral("sales"));  // "home" after the reset is no new value
    desktopInstitutionModule().setValue(QStringLiteral("banks"));  // another section's value
    settle();
    EXPECT_EQ(c->tab(QStringLiteral("banks")), nullptr);
    c->activate(QStringLiteral("home"));
    EXPECT_EQ(desktopActiveModule().value(), QStringLiteral("home"));
}

TEST_F(ModuleSelectionTest, ALanguageChangeRenamesTheOpenTabs) {
    desktopMerchantModule().setValue(QStringLiteral("customers"));
    settle();
    useLanguage(QStringLiteral("fr"));
    settle();
    EXPECT_EQ(frame->controller()->tab(QStringLiteral("home"))->title, QStringLiteral("Accueil"));
    EXPECT_EQ(frame->controller()->tab(QStringLiteral("customers"))->title, QStringLiteral("Clients"));
}

TEST_F(ModuleSelectionTest, InterimScreensNameTheModule) {
    auto builder = DesktopModuleFrame::interimTabBuilder(state, context.store, context.notifications->unreadCount(), QStringLiteral("merchant"), clock);
    std::unique_ptr<QWidget> inventory(builder(QStringLiteral("inventory"), nullptr));
    EXPECT_EQ(inventory->objectName(), QStringLiteral("placeholderScreen"));
    std::unique_ptr<QWidget> home(builder(QStringLiteral("home"), nullptr));
    EXPECT_EQ(home->objectName(), QStringLiteral("merchantDashboardDesktop"));
    auto inst = DesktopModuleFrame::interimTabBuilder(state, context.store, context.notifications->unreadCount(), QStringLiteral("institution"), clock);
    std::unique_ptr<QWidget> instHome(inst(QStringLiteral("home"), nullptr));
    // The institution's home keeps the dashboard's top bar (the way to the settings and the
    // notifications) over its note.
    EXPECT_EQ(instHome->objectName(), QStringLiteral("institutionHomeInterim"));
    EXPECT_NE(instHome->findChild<DesktopTopbar*>(), nullptr);
}

}  // namespace
