// The desktop sidebar: role filters, the stored collapse, module taps and the highlight, the
// "More" group, the switcher and the foot.

#include "desktop_fixture.h"
#include "screens/desktop/desktop_sidebar.h"
#include "ui/kavlo_tokens.h"

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

using namespace desktop_test;

// Checks the sidebar from its rules up to its pixels. The role tests call the static section
// builders with no widget at all. The fixture tests build a real sidebar from prepared inputs,
// click its tiles, and read the effect from the preferences, the shared selection values and the
// fixture's recorders. A tap only writes the chosen module; the highlight follows the separate
// active-module value, which these tests set themselves. The last test paints a single tile and
// measures where its label falls.
QStringList idsOf(const NavSection& s) {
    QStringList ids;
    for (const MerchantNavItem& i : s) ids << i.id;
    return ids;
}

TEST(SidebarRolesTest, ShopSectionsByRole) {
    struct Case {
        UserRole role;
        bool grant;
        QStringList finance;
    };
    // The grant adds only the cashbox, and only for a supervisor; the audit log and the trash stay
    // with the owner. The first section has 9 items whatever the role.
    const Case cases[] = {
        {UserRole::owner, false, {"expenses", "cashbox", "reports", "audit_log", "trash", "stock_screens"}},
        {UserRole::supervisor, false, {"expenses", "reports", "stock_screens"}},
        {UserRole::supervisor, true, {"expenses", "cashbox", "reports", "stock_screens"}},
        {UserRole::employee, true, {"expenses", "reports", "stock_screens"}},  // a seller never, whatever the grant says
    };
    const kavlo::modules::ModuleRegistry modules = kavlo_test::builtInModules();
    for (const Case& k : cases) {
        const NavSections s = DesktopSidebar::merchantSectionsFor(modules, k.role, k.grant);
        // The indexing below needs both sections to exist, so a wrong count stops the test here.
        ASSERT_EQ(s.size(), 2);
        EXPECT_EQ(idsOf(s[0]).size(), 9);
        EXPECT_EQ(idsOf(s[1]), k.finance) << userRoleName(k.role).toStdString() << " grant " << k.grant;
    }
}

TEST(SidebarRolesTest, InstitutionBanksByRoleAndTypeFlags) {
    struct Case {
        UserRole role;
        bool grant;
        bool banks;
    };
    const Case cases[] = {
        {UserRole::owner, false, true},
        {UserRole::supervisor, false, false},
        {UserRole::supervisor, true, true},
        {UserRole::employee, true, false},
    };
    const kavlo::modules::ModuleRegistry modules = kavlo_test::builtInModules();
    for (const Case& k : cases) {
        // Both trailing flags are false, so only role and grant decide about the banks.
        const NavSections s = DesktopSidebar::institutionSectionsFor(modules, k.role, k.grant, false, false);
        EXPECT_EQ(idsOf(s[0]).contains(QStringLiteral("banks")), k.banks) << userRoleName(k.role).toStdString();
    }
    // A commercial institution: inventory, no projects; the owner's documents end with the stamping
    // tool, which a supervisor does not see.
    const NavSections commercial = DesktopSidebar::institutionSectionsFor(modules, UserRole::owner, false, true, false);
    // Compares the whole list, so an extra item, a missing one or a different order fails. Quotes
    // are absent for this type of institution.
    EXPECT_EQ(idsOf(commercial[1]), (QStringList{"inst_inventory", "inst_invoices", "inst_doc_stamp"}));
    const NavSections supervised = DesktopSidebar::institutionSectionsFor(modules, UserRole::supervisor, true, true, false);
    EXPECT_EQ(idsOf(supervised[1]), (QStringList{"inst_inventory", "inst_invoices"}));
    EXPECT_FALSE(idsOf(commercial[2]).contains(QStringLiteral("private_accounts")));
}

class SidebarTest : public DesktopTest {
protected:
    // The callbacks write into the fixture's members, so a sidebar built from these inputs must
    // not outlive the fixture.
    DesktopSidebarInputs inputs(int sections = 1, int selected = 0) {
        DesktopSidebarInputs in;
        in.sections = {SidebarSection{QStringLiteral("merchant"), QStringLiteral("store"), QStringLiteral("Merchant")}};
        if (sections > 1) {
            in.sections.append(SidebarSection{QStringLiteral("institution"), QStringLiteral("apartment"), QStringLiteral("Institution")});
        }
        in.selectedIndex = selected;
        in.onSelectSection = [this](int i) { chosenSection = i; };
        in.language = QStringLiteral("en");
        in.syncColor = QColor(0xC8, 0x49, 0x49);
        in.syncTooltip = QStringLiteral("Never synced");
        in.onSync = [this] { ++syncs; };
        in.online = true;
        in.offlineText = QStringLiteral("No internet connection");
        in.t = [](const QString& key) { return key == QLatin1String("sync") ? QStringLiteral("Sync") : key; };
        in.openDocLookup = [this](QWidget*, const QString& language) { lookups << language; };
        return in;
    }
    std::unique_ptr<DesktopSidebar> make(DesktopSidebarInputs in) {
        auto s = std::make_unique<DesktopSidebar>(context.modules, state, preferences());
        s->setInputs(std::move(in));
        // targetWidth() already reflects the stored collapse, so the sidebar starts at its final
        // width: 236 expanded or 68 collapsed.
        s->resize(s->targetWidth(), 800);
        s->show();
        settle();
        return s;
    }

    // -1 means that no section was chosen, since 0 is a real section index.
    int chosenSection = -1;
    int syncs = 0;
    QStringList lookups;
};

TEST_F(SidebarTest, CollapseIsStoredAndRestored) {
    // With nothing stored, the sidebar starts expanded, as the next checks show.
    EXPECT_FALSE(preferences().contains(QStringLiteral("desktop_sidebar_collapsed")));
    {
        // The inner scope destroys this sidebar before the next one is built, so the stored
        // preference is what carries the collapse over.
        auto s = make(inputs());
        EXPECT_FALSE(s->collapsed());
        EXPECT_EQ(s->targetWidth(), 236);
        click(s->findChild<QWidget*>(QStringLiteral("sidebarToggle")));
        settle();
        EXPECT_TRUE(s->collapsed());
        EXPECT_EQ(preferences().getBool(QStringLiteral("desktop_sidebar_collapsed")), std::optional<bool>(true));
        // The flag and the preference change with the click, but the width may take time to go
        // from 236 to 68, so it is waited for.
        EXPECT_TRUE(kavlo_test::waitUntil([&] { return s->width() == 68; })) << s->width();
        // Collapsed tiles carry their label as a tooltip.
        ASSERT_NE(s->moduleTile(QStringLiteral("inventory")), nullptr);
        EXPECT_EQ(s->moduleTile(QStringLiteral("inventory"))->toolTip(), QStringLiteral("Inventory"));
    }
    auto again = make(inputs());  // the next start
    EXPECT_TRUE(again->collapsed());
    // No wait is needed here: a sidebar restored as collapsed is at 68 from the start.
    EXPECT_EQ(again->width(), 68);
    again->toggleCollapsed();
    EXPECT_EQ(preferences().getBool(QStringLiteral("desktop_sidebar_collapsed")), std::optional<bool>(false));
}

TEST_F(SidebarTest, ModuleTapWritesTheSelectionAndTheActiveModuleIsHighlighted) {
    auto s = make(inputs());
    EXPECT_EQ(s->sectionHeadings(), (QStringList{"Main", "Finance"}));
    ASSERT_NE(s->moduleTile(QStringLiteral("home")), nullptr);
    EXPECT_TRUE(s->moduleTile(QStringLiteral("home"))->look().selected);
    EXPECT_EQ(s->moduleTile(QStringLiteral("unified_debt"))->look().label, QStringLiteral("Trade debts"));
    EXPECT_NE(s->moduleTile(QStringLiteral("audit_log")), nullptr);  // the owner
    QStringList written;
    // The sidebar serves as the connection's context object, so the connection ends when the
    // sidebar is destroyed.
    QObject::connect(&desktopMerchantModule(), &ObservableText::changed, s.get(), [&written](const QString& v) { written << v; });
    click(s->moduleTile(QStringLiteral("customers")));
    // One tap must give exactly one write.
    EXPECT_EQ(written, QStringList{QStringLiteral("customers")});
    // The tap alone does not move the highlight. Here the test publishes the active module, which
    // a module frame does when a tab becomes active.
    desktopActiveModule().setValue(QStringLiteral("customers"));
    settle();
    EXPECT_TRUE(s->moduleTile(QStringLiteral("customers"))->look().selected);
    EXPECT_FALSE(s->moduleTile(QStringLiteral("home"))->look().selected);
}

TEST_F(SidebarTest, SupervisorWithoutGrantSeesNoCashboxNorAdministration) {
    // Set before the sidebar is built, so its first column already follows the supervisor's role.
    // This is the role table's row without a grant: expenses and reports, but no cashbox.
    state.setSupervisorSession(QStringLiteral("Sara"), QStringLiteral("7"), false);
    auto s = make(inputs());
    EXPECT_EQ(s->moduleTile(QStringLiteral("cashbox")), nullptr);
    EXPECT_EQ(s->moduleTile(QStringLiteral("audit_log")), nullptr);
    EXPECT_EQ(s->moduleTile(QStringLiteral("trash")), nullptr);
    EXPECT_NE(s->moduleTile(QStringLiteral("reports")), nullptr);
}

TEST_F(SidebarTest, MoreGroupHoldsTheDebtBook) {
    auto s = make(inputs());
    ASSERT_NE(s->moreTile(), nullptr);
    // While the group is folded, its items have no tiles at all, so a lookup gives null rather
    // than a hidden tile.
    EXPECT_EQ(s->moduleTile(QStringLiteral("debt_book")), nullptr);
    desktopActiveModule().setValue(QStringLiteral("debt_book"));
    settle();
    EXPECT_TRUE(s->moreTile()->look().selected);  // folded, debt book active
    click(s->moreTile());
    settle();
    EXPECT_TRUE(s->moreUnfolded());
    ASSERT_NE(s->moduleTile(QStringLiteral("debt_book")), nullptr);
    EXPECT_TRUE(s->moduleTile(QStringLiteral("debt_book"))->look().selected);
    EXPECT_EQ(s->moduleTile(QStringLiteral("debt_book"))->look().startIndent, 20);
    // The highlight belongs to the group tile only while the active item is folded away; once the
    // item has its own tile, the highlight moves there.
    EXPECT_FALSE(s->moreTile()->look().selected);
    click(s->moduleTile(QStringLiteral("debt_book")));
    EXPECT_EQ(desktopMerchantModule().value(), QStringLiteral("debt_book"));
}

TEST_F(SidebarTest, SwitcherOnlyWithTwoSectionsAndTheInstitutionNav) {
    auto one = make(inputs(1));
    EXPECT_EQ(one->switcher(), nullptr);
    // Must come before make(), so that the institution's navigation is built for this type, with
    // inventory and without quotes.
    state.setInstitutionType(QStringLiteral("commercial"));
    auto two = make(inputs(2, 1));
    ASSERT_NE(two->switcher(), nullptr);
    EXPECT_EQ(two->sectionHeadings(), (QStringList{"Main", "Documents", "Finance"}));
    EXPECT_NE(two->moduleTile(QStringLiteral("inst_inventory")), nullptr);
    EXPECT_EQ(two->moduleTile(QStringLiteral("inst_quotes")), nullptr);
    EXPECT_EQ(two->moreTile(), nullptr);
    // The point (20, 20) falls in the first segment, so the callback receives index 0 although
    // section 1 is selected.
    QTest::mouseClick(two->switcher(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(chosenSection, 0);
    click(two->moduleTile(QStringLiteral("banks")));
    // Each section writes its own selection value; an institution item goes to the institution's,
    // not to the merchant's.
    EXPECT_EQ(desktopInstitutionModule().value(), QStringLiteral("banks"));
    // A selected index outside the sections shows no module navigation.
    auto none = make(inputs(1, 3));
    EXPECT_TRUE(none->moduleTiles().isEmpty());
}

TEST_F(SidebarTest, FootShowsOfflineSyncAndLookup) {
    // Kept as a variable because the same inputs, with only the connection changed, are handed
    // over again at the end.
    DesktopSidebarInputs in = inputs();
    in.online = false;
    auto s = make(in);
    ASSERT_NE(s->offlineChip(), nullptr);
    ASSERT_NE(s->syncTile(), nullptr);
    EXPECT_EQ(s->syncTile()->look().label, QStringLiteral("Sync"));
    EXPECT_EQ(s->syncTile()->toolTip(), QStringLiteral("Never synced"));
    // The dot has the colour passed as syncColor.
    EXPECT_EQ(s->syncTile()->look().dot, std::optional<QColor>(QColor(0xC8, 0x49, 0x49)));
    click(s->syncTile());
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(s->docLookupTile()->look().label, QStringLiteral("Go to number"));
    click(s->docLookupTile());
    // The lookup callback receives the language of the inputs.
    EXPECT_EQ(lookups, QStringList{QStringLiteral("en")});
    in.online = true;
    s->setInputs(in);
    // The chip must be gone as soon as setInputs() returns, since nothing settles in between.
    EXPECT_EQ(s->offlineChip(), nullptr);
}

// The home hands the sidebar new inputs at every pending upload and sync, and the app's state
// changes at every sync: the column is built again only when what it shows changed; the sync
// tile's dot and tooltip follow in place, and the actions are those of the latest inputs.
TEST_F(SidebarTest, NewInputsBuildTheColumnAgainOnlyWhenWhatItShowsChanged) {
    auto s = make(inputs(2));
    // A QPointer becomes null when its object is deleted. An unchanged pointer therefore shows
    // that the column was kept, and a null one that it was built again.
    QPointer<SidebarTile> home = s->moduleTile(QStringLiteral("home"));
    QPointer<SidebarTile> sync = s->syncTile();
    ASSERT_TRUE(home && sync);

    DesktopSidebarInputs later = inputs(2);
    later.syncColor = QColor(0x2E, 0x9E, 0x5B);
    later.syncTooltip = QStringLiteral("Synced just now");
    int laterChoice = -1;
    int laterSyncs = 0;
    later.onSelectSection = [&laterChoice](int i) { laterChoice = i; };
    later.onSync = [&laterSyncs] { ++laterSyncs; };
    // These inputs differ from the first only in the dot, the tooltip and the callbacks, none of
    // which needs a new column.
    s->setInputs(later);
    state.setLastSyncedNow();
    settle();
    EXPECT_EQ(s->moduleTile(QStringLiteral("home")), home.data());
    ASSERT_EQ(s->syncTile(), sync.data());
    EXPECT_EQ(sync->look().dot, std::optional<QColor>(QColor(0x2E, 0x9E, 0x5B)));
    EXPECT_EQ(sync->toolTip(), QStringLiteral("Synced just now"));
    click(sync);
    QTest::mouseClick(s->switcher(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(laterSyncs, 1);
    // The first callbacks must stay silent: syncs still at 0 and chosenSection still at -1 show
    // that the latest ones replaced them.
    EXPECT_EQ(syncs, 0);
    EXPECT_EQ(laterChoice, 0);
    EXPECT_EQ(chosenSection, -1);

    // What it shows: the connection, and the role's modules.
    later.online = false;
    s->setInputs(later);
    settle();
    EXPECT_NE(s->offlineChip(), nullptr);
    EXPECT_TRUE(home.isNull());
    // Taken again from the new column, so that the rebuild caused by the role change can be
    // detected in the same way.
    home = s->moduleTile(QStringLiteral("home"));
    ASSERT_NE(s->moduleTile(QStringLiteral("audit_log")), nullptr);
    // No setInputs() follows: the sidebar notices the change of role in the app state by itself.
    state.setSupervisorSession(QStringLiteral("Sara"), QStringLiteral("7"), false);
    settle();
    EXPECT_TRUE(home.isNull());
    EXPECT_EQ(s->moduleTile(QStringLiteral("audit_log")), nullptr);
}

// Choosing an item near the bottom of a sidebar that scrolls leaves the list where it was: the
// chosen item stays under the pointer.
TEST_F(SidebarTest, ChoosingAnItemKeepsTheListScrolled) {
    auto s = make(inputs());
    // Made low on purpose, because the list has to overflow before a scroll position can be lost.
    s->resize(s->targetWidth(), 420);
    settle();
    auto* scroll = s->findChild<QScrollArea*>(QStringLiteral("sidebarScroll"));
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list must scroll at this height";
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    click(s->moduleTile(QStringLiteral("trash")));
    desktopActiveModule().setValue(QStringLiteral("trash"));
    settle();
    // Looked up again because the change of highlight may have rebuilt the column, and the earlier
    // scroll pointer might no longer be valid.
    scroll = s->findChild<QScrollArea*>(QStringLiteral("sidebarScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
    SidebarTile* chosen = s->moduleTile(QStringLiteral("trash"));
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->look().selected);
    // Maps the tile into the viewport's coordinates and requires the whole tile to be visible, not
    // just a part.
    EXPECT_TRUE(scroll->viewport()->rect().contains(QRect(chosen->mapTo(scroll->viewport(), QPoint(0, 0)), chosen->size())));
}

}  // namespace

namespace {

// The columns where a tile's label is painted (light pixels right of or left of the icon).
std::pair<int, int> labelColumns(const QImage& image, int skipStart, int skipEnd) {
    // The pair holds the first and last light columns, both inclusive, and stays at -1, -1 when
    // none is found. The skipped margins keep the icon out of the search.
    std::pair<int, int> span{-1, -1};
    for (int x = skipStart; x < image.width() - skipEnd; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // One light pixel is enough for a column to count, so the rest of it is not scanned.
            if (image.pixelColor(x, y).lightness() > 170) {
                if (span.first < 0) span.first = x;
                span.second = x;
                break;
            }
        }
    }
    return span;
}

}  // namespace

TEST(SidebarTileLabel, TheLabelSitsBesideItsIconInBothDirections) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const bool rtl = direction == Qt::RightToLeft;
        setKavloUiSettings({rtl ? QStringLiteral("ar") : QStringLiteral("fr"), false});
        QWidget backdrop;
        backdrop.setAutoFillBackground(true);
        QPalette pal = backdrop.palette();
        // A dark background is needed here, because the search takes every light pixel for part of
        // the label.
        pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::sidebarTop));
        backdrop.setPalette(pal);
        SidebarTile::Look look;
        look.icon = QStringLiteral("inventory_2");
        look.label = QStringLiteral("Stock");
        auto* tile = new SidebarTile(look, {}, &backdrop);
        backdrop.setLayoutDirection(direction);
        backdrop.resize(220, 40);
        tile->setGeometry(0, 0, 220, 40);
        backdrop.show();
        settle();
        // The tile takes Tab focus; its focus ring would cross every column this looks at.
        tile->clearFocus();
        settle();
        const QImage image = backdrop.grab().toImage();
        // The grab may have more pixels than the widget has units: an image 440 wide gives a scale
        // of 2, and the distances below are multiplied by it.
        const int scale = image.width() / 220;
        // Icon: 12..30 from the start edge; the label starts 12 px after it.
        const std::pair<int, int> text = rtl ? labelColumns(image, 0, 32 * scale) : labelColumns(image, 32 * scale, 0);
        ASSERT_GE(text.first, 0) << "no label drawn";
        // The icon ends at 30, and 12 more gives 42. At scale 1 in right-to-left, a last light
        // column of 177 gives 220 - 1 - 177 = 42. The tolerance of 4 leaves room for the blank
        // edge of a letter.
        if (rtl) EXPECT_NEAR(image.width() - 1 - text.second, 42 * scale, 4 * scale) << "the label's start beside the icon at the right";
        else EXPECT_NEAR(text.first, 42 * scale, 4 * scale);
    }
    // The interface settings are shared by the whole program, so they are put back to light
    // English for the tests that run afterwards.
    setKavloUiSettings({QStringLiteral("en"), false});
}
