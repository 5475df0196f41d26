// The module table (read from the registered modules) and the module selection between the
// sidebar's values and a module root's tabs.

#include "desktop_fixture.h"
#include "screens/desktop/desktop_blocks.h"
#include "models/app_module.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_tokens.h"
#include "screens/desktop/desktop_module_frame.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

using namespace desktop_test;

// Checks the table of built-in modules first, then how a frame reacts when a module is chosen. The
// table tests ask the registry and the label functions directly, fallbacks included. The selection
// tests build a merchant frame whose pages are plain labels counted per id, write to the shared
// selection values as the sidebar would, and read the result from the frame's controller and the
// published active module.
TEST(ModuleTableTest, IconsColoursAndFallbacks) {
    struct Case {
        const char* id;
        const char* icon;
        bool teal;
    };
    // The last row is an id that is not registered: it gets the "grid_view" icon and an empty
    // accent.
    const Case cases[] = {
        {"home", "dashboard", false},          {"inventory", "inventory_2", true},
        {"unified_debt", "import_contacts", true}, {"cashbox", "account_balance", true},
        {"banks", "account_balance", true},     {"private_accounts", "handshake", true},
        {"inst_doc_stamp", "history_edu", false}, {"no_such_module", "grid_view", false},
    };
    const kavlo::modules::ModuleRegistry modules = kavlo_test::builtInModules();
    for (const Case& k : cases) {
        const QString id = QString::fromLatin1(k.id);
        EXPECT_EQ(modules.iconOf(id), QString::fromLatin1(k.icon)) << k.id;
        // Compares two booleans, so a module marked false here must have no accent at all.
        EXPECT_EQ(!modules.accentOf(id).isEmpty(), k.teal) << k.id;
        if (k.teal) {
            // The registry gives the accent as a token name; it has to resolve before the colour
            // can be read, hence the ASSERT before the dereference.
            const std::optional<kavlo::Token> accent = kavlo::tokenNamed(modules.accentOf(id));
            ASSERT_TRUE(accent.has_value()) << k.id;
            EXPECT_EQ(kavlo::color(*accent).rgba(), 0xFF00897Bu) << k.id;
        }
    }
    // Every icon of the table has a drawing of its own.
    for (const char* id : {"home", "inventory", "sales", "invoices", "quotes", "unified_debt", "debt_book", "customers",
                           "suppliers", "purchases", "expenses", "cashbox", "reports", "audit_log", "trash", "employees",
                           "contracts", "banks", "assets", "inst_inventory", "inst_quotes", "inst_invoices",
                           "private_accounts", "monthly_report", "invoice_settings", "inst_doc_stamp"}) {
        // Goes from id to icon name to drawing; a name without a drawing gives an empty optional.
        EXPECT_TRUE(kavlo::iconNamed(modules.iconOf(QString::fromLatin1(id))).has_value()) << id;
    }
}

TEST(ModuleTableTest, LabelsByLanguageWithArabicFallback) {
    EXPECT_EQ(merchantHomeLabel(QStringLiteral("en")), QStringLiteral("Home"));
    EXPECT_EQ(merchantHomeLabel(QStringLiteral("fr")), QStringLiteral("Accueil"));
    // A language without its own wording gets the Arabic one.
    EXPECT_EQ(merchantHomeLabel(QStringLiteral("de")), QStringLiteral("الرئيسية"));
    EXPECT_EQ(workspaceCloseAllLabel(QStringLiteral("en")), QStringLiteral("Close all tabs"));
    EXPECT_EQ(workspaceCloseAllLabel(QStringLiteral("de")), QStringLiteral("إغلاق كل التبويبات"));
    EXPECT_EQ(merchantNavSectionLabel(0, QStringLiteral("en")), QStringLiteral("Main"));
    EXPECT_EQ(merchantNavSectionLabel(5, QStringLiteral("en")), QStringLiteral("Finance"));
    EXPECT_EQ(institutionNavSectionLabel(1, QStringLiteral("fr")), QStringLiteral("Documents"));
    EXPECT_EQ(institutionNavSectionLabel(2, QStringLiteral("en")), QStringLiteral("Finance"));
    // Index 9 is past the last section and gives the same label as index 2, so an index out of
    // range falls back to the last name.
    EXPECT_EQ(institutionNavSectionLabel(9, QStringLiteral("en")), QStringLiteral("Finance"));
    const kavlo::modules::ModuleRegistry modules = kavlo_test::builtInModules();
    EXPECT_EQ(modules.nameOf(QStringLiteral("home"), QStringLiteral("en")), QStringLiteral("Home"));
    EXPECT_EQ(modules.nameOf(QStringLiteral("inst_inventory"), QStringLiteral("en")), QStringLiteral("Products"));
}

class ModuleSelectionTest : public DesktopTest {
protected:
    void SetUp() override {
        frame = std::make_unique<DesktopModuleFrame>(context.modules, state, context.store, QStringLiteral("merchant"),
                                                     [this](const QString& id, QWidget*) {
                                                         // A missing id starts at 0 in the hash, so the first
                                                         // build makes it 1.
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
    // This reset is what lets the same module be chosen twice: the value reports only changes, so
    // writing "inventory" over "inventory" would go unnoticed.
    EXPECT_EQ(desktopMerchantModule().value(), QStringLiteral("home"));  // set back for the next choice
    EXPECT_EQ(desktopActiveModule().value(), QStringLiteral("inventory"));
    // The same module again: no second tab, but a refresh.
    const int tick = c->tab(QStringLiteral("inventory"))->refreshTick->value();
    desktopMerchantModule().setValue(QStringLiteral("inventory"));
    settle();
    // The home tab and one inventory tab.
    EXPECT_EQ(c->count(), 2);
    EXPECT_EQ(c->tab(QStringLiteral("inventory"))->refreshTick->value(), tick + 1);
    // One build when the tab was opened and a second for the refresh.
    EXPECT_EQ(builds.value(QStringLiteral("inventory")), 2);
    // "home" activates the home tab.
    desktopMerchantModule().setValue(QStringLiteral("sales"));
    // Choosing "sales" has already put the value back to "home", so this write changes nothing and
    // the sales tab stays active.
    desktopMerchantModule().setValue(QStringLiteral("home"));
    settle();
    EXPECT_EQ(c->activeId(), QStringLiteral("sales"));  // "home" after the reset is no new value
    desktopInstitutionModule().setValue(QStringLiteral("banks"));  // another section's value
    settle();
    // The frame was built for the merchant section and follows only that section's value, so the
    // institution's choice opens no tab here.
    EXPECT_EQ(c->tab(QStringLiteral("banks")), nullptr);
    c->activate(QStringLiteral("home"));
    // Activating a tab through the controller publishes it as well, without any write to the
    // selection value.
    EXPECT_EQ(desktopActiveModule().value(), QStringLiteral("home"));
}

TEST_F(ModuleSelectionTest, ALanguageChangeRenamesTheOpenTabs) {
    desktopMerchantModule().setValue(QStringLiteral("customers"));
    settle();
    useLanguage(QStringLiteral("fr"));
    settle();
    // Both the fixed home tab and the tab opened later take the new language.
    EXPECT_EQ(frame->controller()->tab(QStringLiteral("home"))->title, QStringLiteral("Accueil"));
    EXPECT_EQ(frame->controller()->tab(QStringLiteral("customers"))->title, QStringLiteral("Clients"));
}

}  // namespace
