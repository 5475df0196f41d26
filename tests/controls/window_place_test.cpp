// Where the program's window opens: fitted to the screen's available area the first time, at its
// last size and place afterwards, never with an edge off the screen; and the owner's home at
// 1024 x 700 keeps its sidebar and its header buttons inside the window.

#include "platform/doubles/platform_doubles.h"
#include "widgets/window_place.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using window_place::placeFor;

// The frame is a separate input because the expected rectangle covers the content only. With a
// 1366 x 728 area and the title bar margins, 1364 x 697 is left: the width stays 1280, the height
// drops to 697, x is 1 + (1364 - 1280) / 2 = 43 and y is 30.
TEST(WindowPlaceTest, TheWindowFitsTheAvailableArea) {
    struct Case {
        const char* what;
        QRect available;
        QMargins frame;
        // Empty stands for a first start, which centres the window. A remembered place is kept if
        // it fits and otherwise moved just far enough: 800 x 600 at (2000, 900) ends at x = 1366 -
        // 800 = 566 and y = 728 - 600 = 128.
        std::optional<QRect> remembered;
        QRect expected;
    };
    const QMargins titleBar(1, 30, 1, 1);
    const Case cases[] = {
        {"first start on a large screen: the runner's size, centred", QRect(0, 0, 1920, 1040), {}, std::nullopt,
         QRect(320, 160, 1280, 720)},
        {"1366 x 768 with a task bar: the whole window with its title bar stays on screen", QRect(0, 0, 1366, 728), titleBar,
         std::nullopt, QRect(43, 30, 1280, 697)},
        {"1024 x 700: never wider or taller than the screen", QRect(0, 0, 1024, 700), {}, std::nullopt, QRect(0, 0, 1024, 700)},
        {"the last size and place come back", QRect(0, 0, 1920, 1040), {}, QRect(100, 50, 1500, 900), QRect(100, 50, 1500, 900)},
        {"a remembered window larger than today's screen shrinks to it", QRect(0, 0, 1024, 700), {}, QRect(100, 50, 1500, 900),
         QRect(0, 0, 1024, 700)},
        {"a place on a screen that is gone is pulled back", QRect(0, 0, 1366, 728), {}, QRect(2000, 900, 800, 600),
         QRect(566, 128, 800, 600)},
        {"a second screen's own area", QRect(1920, 0, 1366, 768), {}, std::nullopt, QRect(1963, 24, 1280, 720)},
        {"a window shrunk to almost nothing opens at the first size", QRect(0, 0, 1920, 1040), {}, QRect(10, 10, 120, 40),
         QRect(10, 10, 1280, 720)},
    };
    for (const Case& c : cases) {
        const QRect placed = placeFor(c.available, c.frame, c.remembered);
        EXPECT_EQ(placed, c.expected) << c.what;
        // The margins go back on before the check, so a title bar above the top edge fails even
        // when the content fits.
        EXPECT_TRUE(c.available.contains(placed.marginsAdded(c.frame))) << c.what;
    }
}

TEST(WindowPlaceTest, TheAreaIsRememberedAndUnreadableValuesAreIgnored) {
    MemoryPreferences prefs;
    EXPECT_FALSE(window_place::rememberedIn(prefs).has_value());
    window_place::remember(prefs, QRect(-8, 20, 1100, 650));
    EXPECT_EQ(window_place::rememberedIn(prefs), std::optional<QRect>(QRect(-8, 20, 1100, 650)));
    // Four whole numbers are needed and the last two must be positive; a negative first number,
    // like the -8 above, is a valid place.
    for (const char* bad : {"", "1,2,3", "a,b,c,d", "10,10,0,500", "10,10,900,-1"}) {
        prefs.setString(window_place::kPreferenceKey, QString::fromLatin1(bad));
        EXPECT_FALSE(window_place::rememberedIn(prefs).has_value()) << bad;
    }
}

TEST(WindowPlaceTest, AClosedWindowLeavesItsAreaForTheNextStart) {
    // Declared before the window so that it outlives it: the window is given a pointer to it and
    // writes there on closing.
    MemoryPreferences prefs;
    window_place::remember(prefs, QRect(40, 30, 900, 600));
    QWidget window;
    window_place::placeAndShow(&window, &prefs);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    // Once the window system has framed the window, the frame too lies inside the screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(window.frameGeometry()); }, 2000));
    // The margins are measured from the shown window because they depend on the window system;
    // they may all be zero.
    const QMargins frame(window.geometry().left() - window.frameGeometry().left(), window.geometry().top() - window.frameGeometry().top(),
                         window.frameGeometry().right() - window.geometry().right(),
                         window.frameGeometry().bottom() - window.geometry().bottom());
    EXPECT_EQ(window.size(), QSize(900, 600).boundedTo(available.marginsRemoved(frame).size()));
    // Offset from the area's own corner, which need not be (0, 0) when a task bar or another
    // screen comes first.
    window.setGeometry(QRect(available.topLeft() + QPoint(12, 14), QSize(700, 500)));
    window.close();
    // What is stored is the content's geometry without the frame, and it must be there as soon as
    // close() returns.
    EXPECT_EQ(window_place::rememberedIn(prefs), std::optional<QRect>(QRect(available.topLeft() + QPoint(12, 14), QSize(700, 500))));
}

}  // namespace
