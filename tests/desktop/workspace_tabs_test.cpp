// The workspace tabs: the controller's rules (open, activate, close, cycle, refresh, titles,
// document numbers), the keys, and the workspace view keeping every tab's stack alive.

#include "desktop_fixture.h"
#include "navigation/navigator.h"
#include "screens/desktop/desktop_workspace.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_modal.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace desktop_test;

// Ids in the controller's own tab order, so a test that compares this list checks the order of the
// tabs as well as which ones are left.
QStringList idsOf(const DesktopWorkspaceController& c) {
    QStringList ids;
    for (const WorkspaceTab& t : c.tabs()) ids << t.id;
    return ids;
}

// Reads a tab's refresh counter, or -1 when the id is unknown or its tick is gone. Tests compare
// two readings to see a refresh, and two readings of -1 would look like a counter that did not
// move, so the id should name an open tab.
int tickOf(const DesktopWorkspaceController& c, const QString& id) {
    const WorkspaceTab* t = c.tab(id);
    return t && t->refreshTick ? t->refreshTick->value() : -1;
}

// home, a, b, c with `active` active.
std::unique_ptr<DesktopWorkspaceController> fourTabs(const QString& active) {
    // Each open() leaves its new tab active, so c is active before the last line moves to
    // `active`. That move counts as a refresh of the tab it reaches, which is why most tests read
    // a tick first and compare against it instead of expecting 0. The ids double as titles.
    auto c = std::make_unique<DesktopWorkspaceController>(homeTab());
    for (const char* id : {"a", "b", "c"}) c->open(QString::fromLatin1(id), QStringLiteral("grid_view"), QString::fromLatin1(id));
    c->activate(active);
    return c;
}

TEST(WorkspaceControllerTest, StartsWithTheFirstTabActive) {
    DesktopWorkspaceController c(homeTab());
    EXPECT_EQ(idsOf(c), QStringList{QStringLiteral("home")});
    EXPECT_EQ(c.activeId(), QStringLiteral("home"));
    EXPECT_EQ(c.activeIndex(), 0);
    // 0 and not -1: the first tab has its tick from construction, and becoming the first active
    // tab does not count as a refresh.
    EXPECT_EQ(tickOf(c, QStringLiteral("home")), 0);
}

// Each row closes one tab of a fresh home,a,b,c. Closing the active tab hands activity to the
// neighbour on its left, while closing an inactive one keeps the same id active even though its
// index shifts: with c active at 3, closing a leaves c active at 2. Closing home or an unknown id
// does nothing.
TEST(WorkspaceControllerTest, CloseTable) {
    struct Case {
        const char* active;
        const char* close;  // nullptr: closeActive
        const char* expectActive;
        const char* expectIds;
    };
    const Case cases[] = {
        {"c", "c", "b", "home,a,b"},          // active at 3 -> 2
        {"a", "a", "home", "home,b,c"},       // active at 1 -> home
        {"c", "a", "c", "home,b,c"},          // inactive: the active one stays
        {"b", nullptr, "a", "home,a,c"},      // closeActive
        {"home", nullptr, "home", "home,a,b,c"},  // the home tab is not closable
        {"b", "home", "b", "home,a,b,c"},
        {"b", "zzz", "b", "home,a,b,c"},      // unknown id
    };
    for (const Case& k : cases) {
        // The null check has to come before the concatenation, since appending a null const char*
        // to a std::string is undefined.
        SCOPED_TRACE(std::string(k.active) + " close " + (k.close ? k.close : "<active>"));
        auto c = fourTabs(QString::fromLatin1(k.active));
        // Connected after fourTabs has opened and activated its tabs, so only the signals of the
        // close itself are counted.
        QSignalSpy spy(c.get(), &DesktopWorkspaceController::changed);
        if (k.close) c->close(QString::fromLatin1(k.close));
        else c->closeActive();
        EXPECT_EQ(c->activeId(), QString::fromLatin1(k.expectActive));
        EXPECT_EQ(idsOf(*c).join(QLatin1Char(',')), QString::fromLatin1(k.expectIds));
        // A close that goes through leaves three tabs and must signal exactly once, even when it
        // also moves the activity to a neighbour. One that is refused leaves four and must stay
        // silent.
        const bool changed = idsOf(*c).size() != 4;
        EXPECT_EQ(spy.count(), changed ? 1 : 0);
    }
}

TEST(WorkspaceControllerTest, ClosingTheActiveTabRefreshesItsNeighbourAndReleasesItsTick) {
    auto c = fourTabs(QStringLiteral("c"));
    // Fetched before the close, because afterwards the controller has no entry for c to ask.
    // QPointer turns null by itself when the tick is destroyed.
    QPointer<RefreshTick> closed = c->tab(QStringLiteral("c"))->refreshTick;
    const int before = tickOf(*c, QStringLiteral("b"));
    c->close(QStringLiteral("c"));
    // b becomes active through the close of c, and that counts as one refresh, just as if it had
    // been activated directly.
    EXPECT_EQ(tickOf(*c, QStringLiteral("b")), before + 1);
    // The tick is checked only after the event loop has had its turn, so its release may come
    // later than the return of close().
    settle();
    EXPECT_TRUE(closed.isNull());
}

TEST(WorkspaceControllerTest, CloseAllKeepsOnlyTheHomeTabWithoutRefreshingIt) {
    auto c = fourTabs(QStringLiteral("b"));
    // closeAll() differs here from close(): activity moves from b to home, yet home's tick must
    // stay where it was, whereas the neighbour that takes over from a closed tab gains one.
    const int homeTick = tickOf(*c, QStringLiteral("home"));
    c->closeAll();
    EXPECT_EQ(idsOf(*c), QStringList{QStringLiteral("home")});
    EXPECT_EQ(c->activeId(), QStringLiteral("home"));
    EXPECT_EQ(tickOf(*c, QStringLiteral("home")), homeTick);
}

TEST(WorkspaceControllerTest, CycleTable) {
    struct Case {
        const char* active;
        bool forward;
        const char* expect;
    };
    const Case cases[] = {
        {"c", true, "home"},  // wraps forward from the last
        {"home", false, "c"},  // wraps backward from the first
        {"a", true, "b"},
        {"b", false, "a"},
    };
    for (const Case& k : cases) {
        auto c = fourTabs(QString::fromLatin1(k.active));
        // Read before cycling because the tab reached may already have ticks of its own from
        // fourTabs. Cycling must add exactly one, as any arrival on another tab does.
        const int tick = tickOf(*c, QString::fromLatin1(k.expect));
        c->cycle(k.forward);
        EXPECT_EQ(c->activeId(), QString::fromLatin1(k.expect)) << k.active << (k.forward ? " forward" : " backward");
        EXPECT_EQ(tickOf(*c, QString::fromLatin1(k.expect)), tick + 1);
    }
    // With a single tab, wrapping round would land on the same tab. Both directions must then do
    // nothing at all: no signal and no refresh.
    DesktopWorkspaceController alone(homeTab());
    QSignalSpy spy(&alone, &DesktopWorkspaceController::changed);
    alone.cycle(true);
    alone.cycle(false);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(tickOf(alone, QStringLiteral("home")), 0);
}

TEST(WorkspaceControllerTest, OpeningAnOpenModuleRefreshesItInsteadOfAddingATab) {
    auto c = fourTabs(QStringLiteral("a"));
    QSignalSpy spy(c.get(), &DesktopWorkspaceController::changed);
    // a is already active, so this open can only refresh it. The refresh is announced by one
    // changed signal, unlike refreshActive(), which raises the tick without any signal.
    c->open(QStringLiteral("a"), QStringLiteral("grid_view"), QStringLiteral("A again"));
    EXPECT_EQ(idsOf(*c).size(), 4);
    EXPECT_EQ(tickOf(*c, QStringLiteral("a")), 2);  // once from activate, once from open
    EXPECT_EQ(spy.count(), 1);
    // b is open but not active, so open() acts as a switch to it.
    c->open(QStringLiteral("b"), QStringLiteral("grid_view"), QStringLiteral("B"));
    EXPECT_EQ(c->activeId(), QStringLiteral("b"));
    EXPECT_EQ(c->tab(QStringLiteral("a"))->title, QStringLiteral("a"));  // titles are not replaced by open
}

TEST(WorkspaceControllerTest, ActivateAndRefresh) {
    auto c = fourTabs(QStringLiteral("a"));
    QSignalSpy spy(c.get(), &DesktopWorkspaceController::changed);
    // Neither call may signal: the first changes nothing, and an unknown id leaves the current tab
    // as it is.
    c->activate(QStringLiteral("a"));  // already active
    c->activate(QStringLiteral("nope"));
    EXPECT_EQ(spy.count(), 0);
    const int tick = tickOf(*c, QStringLiteral("a"));
    c->refreshActive();
    EXPECT_EQ(tickOf(*c, QStringLiteral("a")), tick + 1);
    EXPECT_EQ(spy.count(), 0);  // a refresh does not notify the controller's listeners
}

TEST(WorkspaceControllerTest, DocumentNumberGoesToTheActiveTab) {
    auto c = fourTabs(QStringLiteral("b"));
    QSignalSpy spy(c.get(), &DesktopWorkspaceController::changed);
    // The setter takes no tab id, so the number goes to whichever tab is active at the moment of
    // the call, here b. Setting the same number again changes nothing and must not signal, hence
    // one signal for two calls.
    c->setActiveDocNo(QStringLiteral("SI-000012"));
    c->setActiveDocNo(QStringLiteral("SI-000012"));
    EXPECT_EQ(spy.count(), 1);
    c->activate(QStringLiteral("a"));
    EXPECT_EQ(c->tab(QStringLiteral("b"))->docNo, QStringLiteral("SI-000012"));
    c->setActiveDocNo(QString());  // the document closes while another tab is active
    EXPECT_EQ(c->tab(QStringLiteral("b"))->docNo, QStringLiteral("SI-000012"));
    // The empty number went to a, which never had one; b keeps its number because it was not
    // active.
    EXPECT_TRUE(c->tab(QStringLiteral("a"))->docNo.isEmpty());
}

TEST(WorkspaceControllerTest, SyncTitlesRenamesAndNotifiesAfterTheCurrentTurn) {
    auto c = fourTabs(QStringLiteral("a"));
    QSignalSpy spy(c.get(), &DesktopWorkspaceController::changed);
    // An empty answer from the callback means that the tab keeps its title, so this pass changes
    // nothing and no signal may follow, not even a late one.
    c->syncTitles([](const QString&) { return QString(); });
    settle();
    EXPECT_EQ(spy.count(), 0);
    c->syncTitles([](const QString& id) { return id == QLatin1String("b") ? QStringLiteral("Ventes") : QString(); });
    EXPECT_EQ(c->tab(QStringLiteral("b"))->title, QStringLiteral("Ventes"));
    // The title is already new while the signal is still on its way. The 0 here and the 1 after
    // settle() together pin that order; a listener that needs the new title at once cannot wait
    // for changed.
    EXPECT_EQ(spy.count(), 0);
    settle();
    EXPECT_EQ(spy.count(), 1);
    c->syncTitles([](const QString& id) { return id == QLatin1String("b") ? QStringLiteral("Ventes") : QString(); });
    settle();
    EXPECT_EQ(spy.count(), 1);  // nothing differs
}

TEST(WorkspaceControllerTest, DisposeReleasesEveryTab) {
    auto c = fourTabs(QStringLiteral("a"));
    // dispose() also drops the home tab, which close() and closeAll() keep. Its tick is watched
    // from here, since no tab is left to ask afterwards.
    QPointer<RefreshTick> home = c->tab(QStringLiteral("home"))->refreshTick;
    c->dispose();
    EXPECT_EQ(c->count(), 0);
    settle();
    EXPECT_TRUE(home.isNull());
}

// Calls handleKey directly, with no widget or focus involved, so the table states the key rules
// alone. From b, closing goes left to a, cycling forward goes to c and backward to a. Shift+Tab is
// listed both as Tab with Shift and as Backtab, because Qt commonly reports it as the latter.
TEST(WorkspaceShortcutsTest, KeyTable) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool repeat;
        bool handled;
        const char* active;  // after the key, from "b" of home,a,b,c
        int bTickDelta;
    };
    const Case cases[] = {
        {Qt::Key_F5, Qt::NoModifier, false, true, "b", 1},
        {Qt::Key_F5, Qt::ControlModifier, false, true, "b", 1},
        {Qt::Key_F5, Qt::NoModifier, true, false, "b", 0},  // a held key's repeat
        {Qt::Key_W, Qt::NoModifier, false, false, "b", 0},
        {Qt::Key_W, Qt::ControlModifier, false, true, "a", 0},
        {Qt::Key_W, Qt::MetaModifier, false, true, "a", 0},
        {Qt::Key_Tab, Qt::ControlModifier, false, true, "c", 0},
        {Qt::Key_Tab, Qt::MetaModifier, false, true, "c", 0},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, false, true, "a", 0},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, false, true, "a", 0},
        {Qt::Key_Tab, Qt::NoModifier, false, false, "b", 0},
        {Qt::Key_R, Qt::ControlModifier, false, false, "b", 0},
    };
    for (const Case& k : cases) {
        auto c = fourTabs(QStringLiteral("b"));
        const int before = tickOf(*c, QStringLiteral("b"));
        const bool handled = WorkspaceShortcuts::handleKey(*c, k.key, k.mods, k.repeat);
        // Qt packs a key and its modifiers into one integer, so the trace of a failing row can
        // name the combination, such as Ctrl+W.
        SCOPED_TRACE(QKeySequence(k.key | int(k.mods)).toString().toStdString());
        EXPECT_EQ(handled, k.handled);
        EXPECT_EQ(c->activeId(), QString::fromLatin1(k.active));
        // The tick is compared only in rows where b should stay active. After Ctrl+W b is gone and
        // tickOf would give -1, so the bTickDelta of rows that leave b is not looked at.
        if (c->tab(QStringLiteral("b")) && QString::fromLatin1(k.active) == QLatin1String("b")) {
            EXPECT_EQ(tickOf(*c, QStringLiteral("b")) - before, k.bTickDelta);
        }
    }
}

// Puts a real workspace around the controller. The page builder hands out labels that carry their
// own build number, so a test can tell from a page's text whether it was kept or built again.
class WorkspaceViewTest : public DesktopTest {
protected:
    void SetUp() override {
        controller = new DesktopWorkspaceController(homeTab());
        workspace = new DesktopWorkspace(
            controller,
            [this](const QString& id, QWidget*) {
                // QHash starts an unknown id at 0, so the first page of sales reads "sales#1" and
                // a rebuilt one "sales#2".
                ++builds[id];
                return new QLabel(id + QLatin1Char('#') + QString::number(builds[id]));
            },
            QStringLiteral("Close all tabs"));
        shortcuts = new WorkspaceShortcuts(controller, workspace);
        // The size matters to the scrolling test: thirteen chips must not fit in this width, or
        // the arrows would never appear.
        shortcuts->resize(900, 600);
        shortcuts->show();
    }
    void TearDown() override {
        // The widgets were handed the controller's pointer, so they are deleted while it still
        // exists.
        delete shortcuts;
        delete controller;
    }
    QString rootText(const QString& id) const {
        // The id must belong to a tab whose content is already built, as the result of contentOf
        // is used unchecked. A first page that is not a label gives an empty string.
        auto* label = qobject_cast<QLabel*>(workspace->contentOf(id)->rootPage());
        return label ? label->text() : QString();
    }

    DesktopWorkspaceController* controller = nullptr;
    DesktopWorkspace* workspace = nullptr;
    WorkspaceShortcuts* shortcuts = nullptr;
    QHash<QString, int> builds;
};

TEST_F(WorkspaceViewTest, EachTabKeepsItsOwnStackWhileHidden) {
    controller->open(QStringLiteral("sales"), QStringLiteral("shopping_cart"), QStringLiteral("Sales"));
    settle();
    WorkspaceTabContent* sales = workspace->contentOf(QStringLiteral("sales"));
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->objectName(), QStringLiteral("ws_sales"));
    // Pushed on top of the first page, this label stands for work in progress that a switch of
    // tabs must not lose.
    auto* pushed = new QLabel(QStringLiteral("sale editor"));
    sales->navigator()->push(pushed);
    controller->activate(QStringLiteral("home"));
    settle();
    // Hidden, not destroyed: the same pointer is used again below, after the tab comes back.
    EXPECT_FALSE(sales->isVisible());
    controller->activate(QStringLiteral("sales"));
    settle();
    // The pushed page is still on top; the first page below it was built anew.
    EXPECT_EQ(sales->navigator()->depth(), 2);
    // Compares pointers, so an equal-looking page built in its place would not pass.
    EXPECT_EQ(sales->navigator()->top(), pushed);
    // Build 1 came from opening the tab, build 2 from the refresh that returning to it causes.
    // Only the bottom of the stack is replaced.
    EXPECT_EQ(rootText(QStringLiteral("sales")), QStringLiteral("sales#2"));
    EXPECT_TRUE(sales->isVisible());
}

TEST_F(WorkspaceViewTest, RefreshRebuildsTheFirstPageAndCloseRemovesTheContent) {
    controller->open(QStringLiteral("inventory"), QStringLiteral("inventory_2"), QStringLiteral("Inventory"));
    settle();
    EXPECT_EQ(rootText(QStringLiteral("inventory")), QStringLiteral("inventory#1"));
    // The key is sent to the page inside the tab, not to the shortcuts widget, so it has to find
    // its way there as a user's key press would.
    QTest::keyClick(workspace->contentOf(QStringLiteral("inventory"))->rootPage(), Qt::Key_F5);
    settle();
    EXPECT_EQ(rootText(QStringLiteral("inventory")), QStringLiteral("inventory#2"));
    QPointer<WorkspaceTabContent> content = workspace->contentOf(QStringLiteral("inventory"));
    // The first page is asked for again because F5 has replaced the one that took the earlier key.
    QTest::keyClick(content->rootPage(), Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(content.isNull());
    EXPECT_EQ(controller->activeId(), QStringLiteral("home"));
}

TEST_F(WorkspaceViewTest, TabBarShowsChipsAndTheCloseAllButtonOnlyWithClosableTabs) {
    EXPECT_EQ(workspace->tabBar()->chips().size(), 1);
    // The button does not exist at all while home is the only tab, so callers must expect a null
    // pointer here.
    EXPECT_EQ(workspace->tabBar()->closeAllButton(), nullptr);
    EXPECT_EQ(workspace->tabBar()->height(), 42);
    controller->open(QStringLiteral("sales"), QStringLiteral("shopping_cart"), QStringLiteral("Sales"));
    controller->open(QStringLiteral("customers"), QStringLiteral("people"), QStringLiteral("Customers"));
    settle();
    // These two are asserts because the lines below index into the chips and click the button;
    // going on without them would crash.
    ASSERT_EQ(workspace->tabBar()->chips().size(), 3);
    ASSERT_NE(workspace->tabBar()->closeAllButton(), nullptr);
    // A chip's click activates; a middle click closes.
    click(workspace->tabBar()->chips().at(1));
    settle();
    EXPECT_EQ(controller->activeId(), QStringLiteral("sales"));
    // Chips follow the tab order: 0 is home, 1 sales, 2 customers. The middle click hits customers
    // while sales is active, so a chip closes its own tab and not the active one. The chips are
    // fetched anew for each click, as the bar may have changed in between.
    click(workspace->tabBar()->chips().at(2), Qt::MiddleButton);
    settle();
    EXPECT_EQ(controller->count(), 2);
    click(workspace->tabBar()->closeAllButton());
    settle();
    EXPECT_EQ(controller->count(), 1);
    EXPECT_EQ(workspace->tabBar()->closeAllButton(), nullptr);
}

TEST_F(WorkspaceViewTest, ChipShowsTheDocumentNumberOfItsTab) {
    controller->open(QStringLiteral("invoices"), QStringLiteral("receipt_long"), QStringLiteral("Invoices"));
    settle();
    // The number is written to the shared desktopOpenDocNo() value and not to the controller. It
    // must travel from there to the active tab, invoices, whose chip then shows it in place of the
    // title, while home keeps its own label.
    desktopOpenDocNo().setValue(QStringLiteral("SI-000042"));
    settle();
    const auto chips = workspace->tabBar()->chips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips.at(1)->labelShown(), QStringLiteral("SI-000042"));
    EXPECT_EQ(chips.at(0)->labelShown(), QStringLiteral("Home"));
    EXPECT_TRUE(chips.at(1)->closeButtonShown());  // the active chip
    EXPECT_FALSE(chips.at(0)->closeButtonShown());  // the home tab has none
    EXPECT_EQ(chips.at(1)->accent(), QColor::fromRgba(0xFF00897B));
    EXPECT_EQ(chips.at(0)->accent(), QColor::fromRgba(0xFF00897B));  // no colour of its own: teal too
}

// Whether `chip` lies whole inside the visible part of the scrolling row.
bool wholeInView(const WorkspaceTabBar& bar, const QWidget* chip) {
    // The chip is mapped into the viewport's coordinates, so the current scroll offset and either
    // direction of writing are accounted for without looking at the scroll bar. A chip cut off by
    // a single pixel does not count. mapTo needs the chip to sit somewhere below the viewport.
    QWidget* view = bar.scrollArea()->viewport();
    return view->rect().contains(QRect(chip->mapTo(view, QPoint(0, 0)), chip->size()));
}

// With a dozen tabs the new tab comes whole into view; arrows at both ends bring the next hidden
// chip whole into view; the wheel scrolls the row; in both directions of writing.
TEST_F(WorkspaceViewTest, ARowOfManyTabsScrollsWithArrowsAndTheWheel) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        // Set on the outermost widget; Qt passes the direction on to children that have not set
        // their own.
        shortcuts->setLayoutDirection(direction);
        // Takes the second round back to the home tab alone, so that both directions start from
        // the same state.
        controller->closeAll();
        settle();
        WorkspaceTabBar& bar = *workspace->tabBar();
        EXPECT_FALSE(bar.scrollToStartButton()->isVisible()) << "one tab fits: no arrows";
        for (int i = 1; i <= 12; ++i) {
            controller->open(QStringLiteral("module%1").arg(i), QStringLiteral("grid_view"), QStringLiteral("Module number %1").arg(i));
            // Scrolling to the new chip is judged only after the layout has settled, and the chips
            // are read afterwards so that the list includes the new one.
            settle();
            const QList<WorkspaceTabChip*> chips = bar.chips();
            ASSERT_EQ(chips.size(), i + 1);
            EXPECT_TRUE(wholeInView(bar, chips.last())) << "tab " << i;
        }
        ASSERT_TRUE(bar.scrollToStartButton()->isVisible());
        ASSERT_TRUE(bar.scrollToEndButton()->isVisible());
        // Once the row overflows, both arrows stay visible and isActive() tells whether there is
        // more to reach on that side. Start and end follow the direction of writing, so the same
        // checks hold for both rounds.
        EXPECT_TRUE(bar.scrollToStartButton()->isActive());
        EXPECT_FALSE(bar.scrollToEndButton()->isActive()) << "the row is at its end";

        // The start arrow brings the nearest hidden chip before the view whole into view.
        const QList<WorkspaceTabChip*> chips = bar.chips();
        // Finds the first chip that is whole in view, leaving out home at index 0. If chip 8 were
        // the first, the click would have to reveal chip 7. A result above 1 is required so that
        // the chip before it is a module's and not home.
        int firstWhole = -1;
        for (int i = 1; i < chips.size() && firstWhole < 0; ++i) {
            if (wholeInView(bar, chips[i])) firstWhole = i;
        }
        ASSERT_GT(firstWhole, 1);
        click(bar.scrollToStartButton());
        settle();
        EXPECT_TRUE(wholeInView(bar, chips[firstWhole - 1]));
        EXPECT_TRUE(bar.scrollToEndButton()->isActive());

        // The wheel turned towards you moves the row towards its end, away from you towards its start.
        QScrollBar* scroll = bar.scrollArea()->horizontalScrollBar();
        const auto wheel = [&](int delta) {
            // sendEvent delivers at once, so the scroll bar can be read straight after the call.
            // The pixel delta is left empty and only the angle is given, in Qt's usual steps of
            // 120 per notch.
            QWidget* view = bar.scrollArea()->viewport();
            const QPointF at(view->width() / 2.0, view->height() / 2.0);
            QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &event);
        };
        const int before = scroll->value();
        // The start arrow has just moved the row away from its end, which leaves room for this
        // turn to have an effect. Only a change of value is asked for, not its sign.
        wheel(-240);
        EXPECT_NE(scroll->value(), before);
        // Forty notches are meant to overshoot. The surplus must be absorbed at the end of the
        // row, with the last chip whole in view, and likewise on the way back to the start.
        for (int i = 0; i < 40; ++i) wheel(-120);
        EXPECT_TRUE(wholeInView(bar, chips.last()));
        EXPECT_FALSE(bar.scrollToEndButton()->isActive());
        for (int i = 0; i < 40; ++i) wheel(120);
        EXPECT_TRUE(wholeInView(bar, chips[1]));
        EXPECT_FALSE(bar.scrollToStartButton()->isActive());
    }
}

// Ctrl+Tab goes through the tabs also when the focus is outside the workspace (on the home it
// rests on the sidebar or the home itself), and not while a page is open over the workspace.
TEST_F(WorkspaceViewTest, CtrlTabCyclesFromAnywhereInTheWindow) {
    auto* outside = new QLineEdit;
    auto* window = new QWidget;
    auto* column = new QVBoxLayout(window);
    column->addWidget(outside);
    // The layout makes shortcuts a child of window, so it has to be detached again before window
    // is deleted. Otherwise it would be destroyed there and a second time in TearDown.
    column->addWidget(shortcuts);
    window->resize(900, 700);
    window->show();
    QApplication::setActiveWindow(window);
    // The shortcut is tried with real focus in another widget, which needs an active window, so
    // the test stops here if the platform does not grant one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    controller->open(QStringLiteral("sales"), QStringLiteral("shopping_cart"), QStringLiteral("Sales"));
    controller->activate(QStringLiteral("home"));
    settle();
    outside->setFocus();
    // The key goes to a sibling of the shortcuts widget, not to one of its children. With two tabs
    // every handled press flips between home and sales: forward to sales, back to home, then
    // Backtab wraps from home to sales.
    QTest::keyClick(outside, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(controller->activeId(), QStringLiteral("sales"));
    QTest::keyClick(outside, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(controller->activeId(), QStringLiteral("home"));
    QTest::keyClick(outside, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(controller->activeId(), QStringLiteral("sales"));

    auto* page = new KavloModalHost(outside, KavloModalHost::Kind::dialog, KavloModalHost::Layer::window);
    page->setContent(new QLabel(QStringLiteral("question")));
    page->show();
    settle();
    // With only two tabs, any handled press would have moved to home, so finding sales still
    // active means that the key was left alone.
    QTest::keyClick(outside, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(controller->activeId(), QStringLiteral("sales")) << "a page over the workspace keeps its tab";
    page->closeNow();
    shortcuts->setParent(nullptr);  // the fixture deletes it
    delete window;
}

}  // namespace
