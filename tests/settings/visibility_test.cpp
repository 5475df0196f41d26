// Which sections and items each role sees, as a table over the rules, and as the built screen.

#include "settings_fixture.h"

#include "screens/settings/settings_visibility.h"

using namespace settings;

namespace {

// One row of the table: the fields up to inventoryPasswordOn are the input to the rules, and the
// lists after them are the expected names. QStringList equality counts order, so a row fixes the
// sequence in which entries appear as well as which ones do.
struct VisibilityCase {
    const char* name;
    UserRole role;
    QStringList accountTypes;
    std::optional<QString> institutionType;
    std::optional<QString> section;
    bool instHasInventory;
    bool pinLockOnStart;
    bool inventoryPasswordOn;
    QStringList sections;
    QStringList security;
    QStringList store;  // empty when the section is not shown
    QStringList team;
    QStringList about;
};

// Turns the rules' enum values into their names in the same order, so rows can be written as plain
// text and a swapped pair still fails.
QStringList names(const QVector<Item>& items) {
    QStringList out;
    for (Item i : items) out << itemName(i);
    return out;
}

QStringList names(const QVector<Section>& sections) {
    QStringList out;
    for (Section s : sections) out << sectionName(s);
    return out;
}

// The two section lists that the rows expect. They differ only in "store", which is missing for a
// supervisor or seller in the merchant section.
const QStringList kAllSections{"general", "security", "store", "team", "about"};
const QStringList kNoStore{"general", "security", "team", "about"};

// Needs no workspace or window: the rules are called directly with an Access value, so each row
// runs without the settings fixture.
class VisibilityTable : public ::testing::TestWithParam<VisibilityCase> {};

// Copies the row into an Access and compares each section's items. The general items are written
// here and not in the rows, because they are the same for each role in the table.
TEST_P(VisibilityTable, SectionsAndItemsFollowTheRole) {
    const VisibilityCase& c = GetParam();
    Access a;
    a.role = c.role;
    a.accountTypes = c.accountTypes;
    a.institutionType = c.institutionType;
    a.effectiveSection = c.section;
    a.instHasInventory = c.instHasInventory;
    a.pinLockOnStart = c.pinLockOnStart;
    a.inventoryPasswordOn = c.inventoryPasswordOn;
    EXPECT_EQ(names(visibleSections(a)), c.sections);
    EXPECT_EQ(names(visibleItems(Section::general, a)), (QStringList{"language", "currency", "darkMode"}));
    EXPECT_EQ(names(visibleItems(Section::security, a)), c.security);
    // Rows without a store section leave their store list empty as a filler. Comparing it would
    // claim something about items of a section that isn't shown, so the check is skipped for them.
    if (c.sections.contains("store")) {
        EXPECT_EQ(names(visibleItems(Section::store, a)), c.store);
    }
    EXPECT_EQ(names(visibleItems(Section::team, a)), c.team);
    EXPECT_EQ(names(visibleItems(Section::about, a)), c.about);
}

// The heading and the switch appear together in the rows below, whether or not the inventory
// password is on. The change-password and change-phone items are added after them only in rows
// where it is on.
const QStringList kInv{"inventoryHeading", "inventorySwitch"};

// Rows are best read in pairs. Turning the PIN on gives the owner "changePin" and "autoLock", but
// supervisor_merchant also has it on and gets neither. A commercial institution has
// "sellerManagement" and "switchUser", while "services" and "both" do not. The personal section
// drops "import" and the inventory items. The row name becomes the test's name, so it must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Roles, VisibilityTable,
    ::testing::Values(
        VisibilityCase{"owner_merchant", UserRole::owner, {"merchant"}, std::nullopt, QString("merchant"), false, false,
                       false, kAllSections, QStringList{"appLock", "pinAtStart"} + kInv, {"payeStamp", "import"},
                       {"myDevices", "sellerManagement", "switchUser", "exportBackup"}, {"about", "logout", "deletion"}},
        VisibilityCase{"owner_pin_and_inventory_on", UserRole::owner, {"merchant"}, std::nullopt, QString("merchant"),
                       false, true, true, kAllSections,
                       QStringList{"appLock", "pinAtStart", "changePin", "autoLock"} + kInv +
                           QStringList{"inventoryChangePassword", "inventoryChangePhone"},
                       {"payeStamp", "import"}, {"myDevices", "sellerManagement", "switchUser", "exportBackup"},
                       {"about", "logout", "deletion"}},
        VisibilityCase{"owner_institution_commercial", UserRole::owner, {"institution"}, QString("commercial"),
                       QString("institution"), true, false, false, kAllSections, QStringList{"appLock", "pinAtStart"} + kInv,
                       {"invoiceSettings", "payeStamp", "import"},
                       {"myDevices", "sellerManagement", "switchUser", "exportBackup"}, {"about", "logout", "deletion"}},
        VisibilityCase{"owner_institution_services", UserRole::owner, {"institution"}, QString("services"),
                       QString("institution"), false, false, false, kAllSections, {"appLock", "pinAtStart"},
                       {"invoiceSettings", "payeStamp", "import"}, {"myDevices", "exportBackup"},
                       {"about", "logout", "deletion"}},
        VisibilityCase{"owner_institution_both", UserRole::owner, {"institution"}, QString("both"), QString("institution"),
                       true, false, false, kAllSections, QStringList{"appLock", "pinAtStart"} + kInv,
                       {"invoiceSettings", "payeStamp", "import"}, {"myDevices", "exportBackup"},
                       {"about", "logout", "deletion"}},
        VisibilityCase{"owner_personal_section", UserRole::owner, {"merchant"}, std::nullopt, QString("personal"), false,
                       false, false, kAllSections, {"appLock", "pinAtStart"}, {"payeStamp"},
                       {"myDevices", "sellerManagement", "switchUser", "exportBackup"}, {"about", "logout", "deletion"}},
        VisibilityCase{"owner_no_section_no_types", UserRole::owner, {}, std::nullopt, std::nullopt, false, false, false,
                       kAllSections, QStringList{"appLock", "pinAtStart"} + kInv, {"payeStamp"}, {"myDevices", "exportBackup"},
                       {"about", "logout", "deletion"}},
        // A supervisor: no PIN items, no seller management, no backup, no deletion.
        VisibilityCase{"supervisor_merchant", UserRole::supervisor, {"merchant"}, std::nullopt, QString("merchant"), false,
                       true, true, kNoStore,
                       QStringList{"appLock"} + kInv + QStringList{"inventoryChangePassword", "inventoryChangePhone"}, {},
                       {"myDevices"}, {"about", "logout"}},
        VisibilityCase{"supervisor_institution", UserRole::supervisor, {"institution"}, QString("commercial"),
                       QString("institution"), true, false, false, kAllSections, QStringList{"appLock"} + kInv,
                       {"invoiceSettings"}, {"myDevices"}, {"about", "logout"}},
        VisibilityCase{"seller", UserRole::employee, {"merchant"}, std::nullopt, QString("merchant"), false, false, false,
                       kNoStore, QStringList{"appLock"} + kInv, {}, {"myDevices"}, {"about", "logout"}}),
    [](const ::testing::TestParamInfo<VisibilityCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace kavlo_test {

// The screen builds exactly what the rules allow, and follows the state.
TEST_F(SettingsTest, ScreenShowsTheSectionsAndDialogItemsOfTheRole) {
    state().setActiveSection(QStringLiteral("merchant"));
    SettingsScreen* screen = makeScreen(QStringLiteral("merchant"));
    // sectionTile gives null for a section that isn't shown, so a non-null tile for each of the
    // five means that the owner sees them all.
    for (Section s : {Section::general, Section::security, Section::store, Section::team, Section::about})
        EXPECT_NE(screen->sectionTile(s), nullptr) << sectionName(s).toStdString();
    // The handle comes from the "userHandle" preference, which the fixture's SetUp fills with the
    // workspace before it loads the state.
    EXPECT_EQ(screen->handleText(), workspace);

    // The dialog opens with an animation, so it is looked up by object name with waitFor and not
    // straight after the call.
    screen->openSection(Section::team);
    auto* dialog = waitFor<SectionDialog>(QStringLiteral("settingsSection_team"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleText(), QStringLiteral("Team & management"));
    EXPECT_TRUE(dialog->itemNames().contains(QStringLiteral("exportBackup")));

    // Becoming a supervisor redraws the open dialog and the screen.
    state().setSupervisorSession(QStringLiteral("Sara"), QStringLiteral("s1"));
    // The same dialog pointer is used before and after the role change, so the dialog must redraw
    // in place. For a supervisor the team section shrinks to "myDevices", as in the table. The
    // fixture's waitUntil returns nothing, so the check after it is what reports a timeout.
    waitUntil([&] { return dialog->itemNames() == QStringList{QStringLiteral("myDevices")}; });
    EXPECT_EQ(dialog->itemNames(), QStringList{QStringLiteral("myDevices")});
    EXPECT_EQ(screen->sectionTile(Section::store), nullptr);
}

// The fixture starts in English, which gives the left-to-right direction checked first. The change
// to Arabic must then reach both the open dialog and the screen behind it.
TEST_F(SettingsTest, LanguageChangeRedrawsTheOpenDialogRightToLeft) {
    SettingsScreen* screen = makeScreen();
    screen->openSection(Section::general);
    auto* dialog = waitFor<SectionDialog>(QStringLiteral("settingsSection_general"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->layoutDirection(), Qt::LeftToRight);
    state().setLanguage(QStringLiteral("ar"));
    waitUntil([&] { return dialog->titleText() == QStringLiteral("عام"); });
    EXPECT_EQ(dialog->titleText(), QStringLiteral("عام"));
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(screen->layoutDirection(), Qt::RightToLeft);
    // The cast gives null when the item is missing or is not a SettingsTile, hence the assertion
    // before the subtitle is read.
    auto* language = qobject_cast<SettingsTile*>(dialog->item(Item::language));
    ASSERT_NE(language, nullptr);
    // The language is named by its own name, never by its code.
    EXPECT_EQ(language->subtitle(), QStringLiteral("العربية"));
    // Goes on from Arabic through French to English in the same dialog, so each step is a further
    // redraw. The names go through fromUtf8 because "Français" is not ASCII; the codes are.
    for (const auto& [code, name] : {std::pair{"fr", "Français"}, std::pair{"en", "English"}}) {
        state().setLanguage(QString::fromLatin1(code));
        // The tile is looked up again on each poll, and once more after the wait, so nothing
        // relies on a tile from before the redraw still existing.
        waitUntil([&] {
            auto* tile = qobject_cast<SettingsTile*>(dialog->item(Item::language));
            return tile && tile->subtitle() == QString::fromUtf8(name);
        });
        auto* tile = qobject_cast<SettingsTile*>(dialog->item(Item::language));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->subtitle(), QString::fromUtf8(name)) << code;
    }
}

// The backup is the owner's: a supervisor's screen neither offers nor writes it.
TEST_F(SettingsTest, BackupExportIsRefusedToOtherRoles) {
    // The role is set before the screen is built, so the screen starts as a supervisor's and does
    // not change while open, unlike in the section test above.
    state().setSupervisorSession(QStringLiteral("Sara"), QStringLiteral("s1"));
    SettingsScreen* screen = makeScreen(QStringLiteral("merchant"));
    // The export is called directly, past the menu that hides it, so the refusal must come from
    // the method itself. It also has to finish: a refusal that left the task waiting would fail
    // here.
    ASSERT_TRUE(awaitDone(screen->exportBackup()));
    // An empty listing of the documents folder for the backup name pattern shows that no such file
    // was written.
    EXPECT_TRUE(QDir(context.platform.folders->documents()).entryList({QStringLiteral("kavlo_backup_*")}).isEmpty());
}

}  // namespace kavlo_test
