// Renders the owner home as the owner sees it at 1280 x 800 (the sidebar beside the shop's module
// frame with two module tabs open on the dashboard) in Arabic and English, sidebar open and
// collapsed, and checks where the parts land; with KAVLO_SHOT_DIR set the renders are written there
// as PNG.

#include "account/seller_service.h"
#include "focus_walk.h"
#include "homes_fixture.h"
#include "screens/desktop/desktop_module_frame.h"
#include "screens/desktop/desktop_sidebar.h"
#include "screens/desktop/desktop_workspace.h"
#include "screens/desktop/sync_status.h"
#include "screens/supervisor_home_screen.h"
#include "ui/kavlo_button.h"
#include "widgets/window_place.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <gtest/gtest.h>

#include <algorithm>

namespace homes_test {
namespace {

class HomeRenderTest : public HomesTest, public ::testing::WithParamInterface<const char*> {
protected:
    void storeShop() {
        db().setString(QStringLiteral("kavlo_inventory"),
                       R"([{"name":"Rice 5kg","quantity":10,"sold":9,"lowStockThreshold":5},)"
                       R"({"name":"Green tea","quantity":3,"sold":2,"lowStockThreshold":4},)"
                       R"({"name":"Sugar","quantity":50,"sold":3,"lowStockThreshold":5}])");
        db().setString(QStringLiteral("kavlo_sales"),
                       R"([{"date":"2024-03-05T10:15:00.000","total":1250,"customerName":"Aminata Ba"},)"
                       R"({"date":"2024-03-05T09:40:00.000","total":300},)"
                       R"({"date":"2024-03-04T17:02:00.000","total":4500,"customerName":"Sidi Mohamed"}])");
        db().setString(QStringLiteral("kavlo_shopinfo"), R"({"name":"Boutique Nour"})");
    }

    struct Shot {
        QImage image;
        QRect sidebar;
        QRect content;
        int tabs = 0;
    };

    Shot render(bool collapsed, const QString& name) {
        const QString language = QString::fromLatin1(GetParam());
        clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120")));
        useLanguage(language);
        state().setCurrency(QStringLiteral("MRU"));
        preferences().setBool(QStringLiteral("desktop_sidebar_collapsed"), collapsed);
        HomeScreenInputs in = ownerInputs();
        in.moduleRoot = {};  // the real module frame with the shop's dashboard
        pull.answers = {true};
        HomeScreen home(context, in);
        home.setLayoutDirection(state().isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
        home.resize(1280, 800);
        home.show();
        settle();
        // Two module tabs open, back on the dashboard; the last sync two days ago.
        clock.advanceMs(50LL * 3600 * 1000);
        desktopMerchantModule().setValue(QStringLiteral("inventory"));
        desktopMerchantModule().setValue(QStringLiteral("customers"));
        auto* frame = home.findChild<DesktopModuleFrame*>();
        EXPECT_NE(frame, nullptr);
        Shot shot;
        if (frame) {
            frame->controller()->activate(QStringLiteral("home"));
            shot.tabs = frame->controller()->count();
        }
        state().setCurrency(QStringLiteral("MRU"));  // a state notice: the home rebuilds with the aged status
        EXPECT_TRUE(kavlo_test::waitUntil([&home] { return home.sidebar()->width() == home.sidebar()->targetWidth(); }));
        settle();
        shot.image = home.grab().toImage();
        shot.sidebar = home.sidebar()->geometry();
        shot.content = home.content()->geometry();
        const QString dir = qEnvironmentVariable("KAVLO_SHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            shot.image.save(dir + QLatin1Char('/') + name + QLatin1Char('-') + language + QStringLiteral(".png"));
        }
        return shot;
    }
};

TEST_P(HomeRenderTest, SidebarAtTheStartEdgeAndTheModuleFrameBesideIt) {
    storeShop();
    const bool rtl = QString::fromLatin1(GetParam()) == QLatin1String("ar");
    for (const bool collapsed : {false, true}) {
        const Shot shot = render(collapsed, collapsed ? QStringLiteral("home-collapsed") : QStringLiteral("home-open"));
        const int width = collapsed ? 68 : 236;
        EXPECT_EQ(shot.sidebar.width(), width);
        EXPECT_EQ(shot.sidebar.x(), rtl ? 1280 - width : 0);
        EXPECT_EQ(shot.content.width(), 1280 - width - 1) << "the divider is 1 px";
        EXPECT_EQ(shot.content.x(), rtl ? 0 : width + 1);
        EXPECT_EQ(shot.tabs, 3);
        const QColor side = shot.image.pixelColor(rtl ? 1280 - width / 2 : width / 2, 400);
        EXPECT_LT(side.lightness(), 80);
    }
}

TEST_P(HomeRenderTest, SupervisorTitleBarOverTheShopsFrame) {
    storeShop();
    const QString language = QString::fromLatin1(GetParam());
    useLanguage(language);
    state().setCurrency(QStringLiteral("MRU"));
    state().setLoggedIn(true);
    state().setSupervisorSession(QStringLiteral("Awa"), QStringLiteral("st1"));
    state().setStaffSection(QStringLiteral("merchant"));
    SupervisorHomeInputs in;
    in.pull = [this] { return answer(&pull); };
    in.timers = &timers;
    SupervisorHomeScreen home(context, in);
    home.resize(1280, 800);
    home.show();
    const QString title = QStringLiteral("Boutique Nour · ") + SupervisorHomeScreen::text(language, QStringLiteral("supervisor"));
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return home.titleText() == title; }));  // the brand is read after the first build
    settle();
    EXPECT_EQ(home.titleText(), title);
    const QImage image = home.grab().toImage();
    EXPECT_GT(image.pixelColor(640, 5).lightness(), 240) << "the white title bar";
    const QString dir = qEnvironmentVariable("KAVLO_SHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + QStringLiteral("/supervisor-") + language + QStringLiteral(".png"));
    }
}

// On a 1024 x 700 screen the window opens no larger than the screen, and the owner's home inside
// it keeps the sidebar and every control of its bars on show (none cut off at an edge).
TEST_P(HomeRenderTest, OnASmallScreenEveryControlStaysInTheWindow) {
    storeShop();
    const QString language = QString::fromLatin1(GetParam());
    clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120")));
    useLanguage(language);
    state().setCurrency(QStringLiteral("MRU"));
    const QRect place = window_place::placeFor(QRect(0, 0, 1024, 700), QMargins(), std::nullopt);
    ASSERT_EQ(place.size(), QSize(1024, 700));
    // A seller on the device: the sidebar's foot holds the user switch too.
    ASSERT_TRUE(context.sellers->add(false, QStringLiteral("Mariem"), QStringLiteral("secret1"), QStringLiteral("seller")).ok());
    HomeScreenInputs in = ownerInputs();
    in.moduleRoot = {};
    pull.answers = {true};
    HomeScreen home(context, in);
    home.setLayoutDirection(state().isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    home.resize(place.size());
    home.show();
    settle();
    // The shop's home shows its dashboard once the shop's lists are loaded (at this width, the
    // narrow one: the module has less than 900 px beside the sidebar).
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        const QWidget* loading = home.findChild<QWidget*>(QStringLiteral("merchantLoading"));
        return !loading || !loading->isVisible();
    }));
    settle();
    EXPECT_LE(home.minimumSizeHint().width(), 1024);
    EXPECT_LE(home.minimumSizeHint().height(), 700);
    EXPECT_EQ(home.size(), QSize(1024, 700));
    EXPECT_TRUE(home.rect().contains(home.sidebar()->geometry()));
    QWidget* switchUser = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        switchUser = home.findChild<QWidget*>(QStringLiteral("sidebarSwitchUser"));
        return switchUser && switchUser->isVisible();
    })) << "the user switch is offered";
    settle();
    EXPECT_TRUE(home.rect().contains(QRect(switchUser->mapTo(&home, QPoint(0, 0)), switchUser->size())))
        << "the user switch lies inside the window";
    int checked = 0;
    // Every control: the kit's pressables and whatever else the keyboard can reach.
    for (QWidget* control : home.findChildren<QWidget*>()) {
        const bool isControl = qobject_cast<KavloPressable*>(control) || (control->focusPolicy() & Qt::TabFocus);
        if (!isControl || !control->isVisible() || control->window() != &home) continue;
        bool scrolls = false;  // a control in a scrolling list may lie beyond its view
        for (QWidget* w = control->parentWidget(); w && w != &home; w = w->parentWidget()) {
            if (qobject_cast<QScrollArea*>(w)) scrolls = true;
        }
        const QRect at(control->mapTo(&home, QPoint(0, 0)), control->size());
        // Nothing is cut at a side; a list that scrolls may hold controls below the window's edge.
        EXPECT_GE(at.left(), 0) << control->objectName().toStdString();
        EXPECT_LE(at.right(), home.width() - 1) << control->objectName().toStdString();
        if (!scrolls) EXPECT_TRUE(home.rect().contains(at)) << control->objectName().toStdString() << " at " << at.x() << "," << at.y();
        ++checked;
    }
    EXPECT_GT(checked, 2) << "the bars' buttons were looked at";

    // The keyboard reaches the same controls: every Tab stop shows where the focus is (no stop
    // that paints nothing), and Shift+Tab goes through the same stops the other way.
    QApplication::setActiveWindow(&home);
    home.setFocus();
    const kavlo_test::FocusWalk forward = kavlo_test::walkTabOrder(&home);
    EXPECT_TRUE(forward.cameBack) << "the Tab order goes round";
    EXPECT_GT(forward.stops.size(), 5u);
    EXPECT_TRUE(forward.invisible().isEmpty()) << "Tab stops that show no focus: " << forward.invisible().join(u", ").toStdString();
    const kavlo_test::FocusWalk backward = kavlo_test::walkTabOrder(&home, true);
    EXPECT_TRUE(backward.cameBack);
    EXPECT_TRUE(backward.invisible().isEmpty()) << "Shift+Tab stops that show no focus: " << backward.invisible().join(u", ").toStdString();
    auto sorted = [](std::vector<QWidget*> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(backward.widgets()), sorted(forward.widgets()));
}

INSTANTIATE_TEST_SUITE_P(Languages, HomeRenderTest, ::testing::Values("ar", "en", "fr"));

}  // namespace
}  // namespace homes_test
