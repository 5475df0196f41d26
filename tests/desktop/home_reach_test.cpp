// Home stays in reach: the sidebar's Home brings the home tab forward after any other module (in
// both sections), and the home tab's chip stays on screen however many tabs are open.

#include "desktop_fixture.h"
#include "screens/desktop/desktop_module_frame.h"
#include "screens/desktop/desktop_sidebar.h"
#include "screens/desktop/desktop_workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace {

using namespace desktop_test;

class SidebarHomeTest : public DesktopTest {
protected:
    void show(const QString& section) {
        window = std::make_unique<QWidget>();
        window->resize(1200, 760);
        auto* row = new QHBoxLayout(window.get());
        sidebar = new DesktopSidebar(context.modules, state, preferences(), window.get());
        DesktopSidebarInputs in;
        in.sections = {SidebarSection{section, QStringLiteral("store"), section}};
        in.selectedIndex = 0;
        in.language = QStringLiteral("en");
        in.t = [](const QString& key) { return key; };
        sidebar->setInputs(std::move(in));
        row->addWidget(sidebar);
        frame = new DesktopModuleFrame(context.modules, state, context.store, section, [](const QString& id, QWidget*) { return new QLabel(id); },
                                       window.get());
        row->addWidget(frame, 1);
        window->show();
        settle();
    }

    // A tap on a sidebar tile, found afresh (the sidebar redraws its tiles when the active module
    // changes).
    void tap(const QString& id) {
        SidebarTile* tile = sidebar->moduleTile(id);
        ASSERT_NE(tile, nullptr) << id.toStdString();
        click(tile);
        settle();
    }

    std::unique_ptr<QWidget> window;
    DesktopSidebar* sidebar = nullptr;
    DesktopModuleFrame* frame = nullptr;
};

TEST_F(SidebarHomeTest, HomeBringsTheHomeTabForwardAfterAnyOtherModule) {
    struct Case {
        const char* section;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"merchant", "inventory", "sales"},
        {"institution", "employees", "banks"},
    };
    for (const Case& c : cases) {
        resetDesktopModuleSelection();
        show(QString::fromLatin1(c.section));
        const QString first = QString::fromLatin1(c.first);
        const QString second = QString::fromLatin1(c.second);
        tap(first);
        EXPECT_EQ(frame->controller()->activeId(), first) << c.section;
        tap(QStringLiteral("home"));
        EXPECT_EQ(frame->controller()->activeId(), QStringLiteral("home")) << c.section << ": Home after " << c.first;
        EXPECT_EQ(desktopActiveModule().value(), QStringLiteral("home")) << c.section;
        ASSERT_NE(sidebar->moduleTile(QStringLiteral("home")), nullptr);
        EXPECT_TRUE(sidebar->moduleTile(QStringLiteral("home"))->look().selected) << c.section;
        // Again after two modules, and after the home tab was brought forward by the tab bar.
        tap(first);
        tap(second);
        frame->controller()->activate(QStringLiteral("home"));
        frame->controller()->activate(second);
        settle();
        tap(QStringLiteral("home"));
        EXPECT_EQ(frame->controller()->activeId(), QStringLiteral("home")) << c.section << ": Home after " << c.second;
        // Home while home is shown changes nothing and opens no tab.
        tap(QStringLiteral("home"));
        EXPECT_EQ(frame->controller()->activeId(), QStringLiteral("home"));
        EXPECT_EQ(frame->controller()->count(), 3) << c.section;
        // The module chosen before is still a new choice.
        tap(first);
        EXPECT_EQ(frame->controller()->activeId(), first) << c.section;
    }
}

// The part of `chip` that shows inside the tab bar.
QRect shownPart(WorkspaceTabChip* chip, WorkspaceTabBar* bar) {
    const QRegion visible = chip->visibleRegion();
    if (visible.isEmpty()) return {};
    const QRect inBar(chip->mapTo(bar, visible.boundingRect().topLeft()), visible.boundingRect().size());
    return inBar.intersected(bar->rect());
}

TEST_F(DesktopTest, HomeChipStaysInReachWithManyTabs) {
    DesktopWorkspaceController controller(homeTab());
    DesktopWorkspace workspace(&controller, [](const QString& id, QWidget*) { return new QLabel(id); },
                               QStringLiteral("Close all tabs"));
    workspace.resize(640, 400);
    workspace.show();
    for (int i = 0; i < 30; ++i) {
        const QString id = QStringLiteral("module_%1").arg(i);
        controller.open(id, QStringLiteral("grid_view"), QStringLiteral("Module number %1").arg(i));
    }
    settle();
    WorkspaceTabBar* bar = workspace.tabBar();
    ASSERT_EQ(bar->chips().size(), 31);
    WorkspaceTabChip* home = bar->chips().first();
    WorkspaceTabChip* last = bar->chips().last();
    ASSERT_EQ(home->tabId(), QStringLiteral("home"));
    // The row really overflows, and the newest tab's chip (the active one) was scrolled into view.
    EXPECT_GT(bar->scrollArea()->widget()->width(), bar->scrollArea()->viewport()->width());
    EXPECT_FALSE(shownPart(last, bar).isEmpty());
    // The home chip shows whole, and a click on it brings home forward.
    EXPECT_EQ(shownPart(home, bar).size(), home->size());
    click(home);
    settle();
    EXPECT_EQ(controller.activeId(), QStringLiteral("home"));
    // Another tab chosen (the sidebar, Ctrl+Tab) is scrolled back into view.
    controller.activate(QStringLiteral("module_2"));
    settle();
    EXPECT_EQ(shownPart(bar->chips().at(3), bar).size(), bar->chips().at(3)->size());
    EXPECT_TRUE(shownPart(bar->chips().last(), bar).isEmpty());
    // In right-to-left it stands at the start edge too.
    workspace.setLayoutDirection(Qt::RightToLeft);
    controller.activate(QStringLiteral("module_29"));
    settle();
    home = bar->chips().first();
    EXPECT_EQ(shownPart(home, bar).size(), home->size());
    EXPECT_GT(home->mapTo(bar, QPoint(0, 0)).x(), bar->width() / 2);
    // ... and the chosen tab is scrolled into view, whole, both ways along the row.
    for (int index : {30, 3, 17}) {
        controller.activate(QStringLiteral("module_%1").arg(index - 1));
        settle();
        WorkspaceTabChip* chip = bar->chips().at(index);
        EXPECT_EQ(shownPart(chip, bar).size(), chip->size()) << "right to left, chip " << index;
    }
}

}  // namespace
