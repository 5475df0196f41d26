// Renders the notifications screen (in the 400-wide side panel's size) and the about screen in
// Arabic and in French and checks where the parts land for the direction; with KAVLO_SHOT_DIR set
// the renders are also written there as PNG.

#include "../services/store_fixture.h"
#include "focus_walk.h"
#include "models/app_state.h"
#include "screens/about_screen.h"
#include "screens/notifications_screen.h"
#include "screens/settings/paye_stamp_settings.h"
#include "services/kavlo_notification_service.h"
#include "l10n/kavlo_localizations.h"
#include "ui/fonts.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace kavlo_test;

// Each test here runs once per language parameter. The constructor stores that code in the
// preferences and loads the state, whose isRTL() then sets both the window's direction and the
// side the tests expect. render() puts a screen into a fresh window, lets the events run and
// returns a picture of it. The window is shared by the helpers: centreX() measures against
// whichever one the latest render() made, so positions can only be read after it.
class NotifyRenderTest : public StoreTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The language has to be stored before loadPreferences(), which is what brings it into the
    // state. The service gets pointers to the fixture's own preferences and clock, not copies.
    NotifyRenderTest() {
        preferences().setString(QStringLiteral("language"), QString::fromLatin1(GetParam()));
        state.loadPreferences();
        context.notifications->setUp({&preferences(), &clock, QString()});
    }
    // The screens go first, while the state and the service they were built on still stand. The
    // service is then given an empty set-up in place of the pointers to this test's preferences
    // and clock.
    ~NotifyRenderTest() override {
        window.reset();
        context.notifications->setUp({});
    }
    static void SetUpTestSuite() { loadKavloFonts(); }

    // The layout reparents the screen to the window, so the window owns it. A second call replaces
    // the window and deletes the earlier screen with it, leaving pointers to that screen or its
    // children dangling.
    QImage render(QWidget* screen, QSize size, const QString& name) {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(state.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        window->resize(size);
        window->show();
        // Handling one round of events can post further ones, such as layout requests and
        // repaints, so several rounds run before the picture is taken.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        const QImage image = window->grab().toImage();
        const QString dir = qEnvironmentVariable("KAVLO_SHOT_DIR");
        // With the variable unset or empty nothing is written. Otherwise the language ends the
        // file name, as in notifications-ar.png, so the two runs don't overwrite each other.
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            image.save(dir + u'/' + name + u'-' + QString::fromLatin1(GetParam()) + QStringLiteral(".png"));
        }
        return image;
    }
    // The horizontal centre of a child in window coordinates.
    int centreX(QWidget* w) const { return w->mapTo(window.get(), w->rect().center()).x(); }

    AppState state{preferences(), context.config, clock};
    std::unique_ptr<QWidget> window;
};

TEST_P(NotifyRenderTest, NotificationsTilesAndTitleFollowTheDirection) {
    const bool rtl = state.isRTL();
    const QString lang = state.locale();
    using L = KavloLocalizations;
    // From this save to the render the clock moves on by 3 h, 20 min and 30 s, which spreads the
    // three notifications over time.
    db().saveNotification(L::t(lang, "notif_title_low_stock"),
                          L::t(lang, "notif_body_low_stock", {{"name", QStringLiteral("Nido 400g")}, {"qty", QStringLiteral("3")}}),
                          QStringLiteral("merchant"));
    clock.advanceMs(3LL * 3600 * 1000);
    // This must come before the next two saves: it marks only what is stored by now, so the list
    // ends up with one read tile and two unread ones.
    db().markAllNotificationsRead(QStringLiteral("merchant"));
    db().saveNotification(L::t(lang, "notif_title_customer_overdue"),
                          L::t(lang, "notif_body_customer_overdue",
                               {{"name", QStringLiteral("Ahmed")}, {"days", QStringLiteral("31")}, {"amount", QStringLiteral("500")}}),
                          QStringLiteral("merchant"));
    clock.advanceMs(20LL * 60 * 1000);
    db().saveNotification(L::t(lang, "notif_title_admin_broadcast"), QStringLiteral("v1.1.11 — 2024-03-12"),
                          QStringLiteral("general"));
    clock.advanceMs(30LL * 1000);

    auto* screen = new NotificationsScreen(state, clock, context.store, context.notifications->unreadCount(), QStringLiteral("merchant"));
    const QImage image = render(screen, QSize(400, 720), QStringLiteral("notifications"));
    // Two rows were saved under "merchant" and one under "general", so a general notification
    // counts in the merchant's list too.
    ASSERT_EQ(screen->model()->rowCount(), 3);
    // The title sits at the start edge.
    auto* title = screen->findChild<QLabel*>(QStringLiteral("notificationsTitle"));
    ASSERT_NE(title, nullptr);
    // The window is 400 wide, so 200 is its middle: the title's centre must lie beyond it in
    // Arabic and not beyond it in French.
    EXPECT_EQ(centreX(title) > 200, rtl);
    // The first tile's bell disc: mint when unread, at the start edge.
    const QRect first = screen->list()->visualRect(screen->model()->index(0, 0));
    // visualRect() is in viewport coordinates, hence the mapping to the window. For a tile
    // spanning x 0 to 399 with its top at 0, the point is (34, 34) left to right and (365, 34)
    // right to left.
    const QPoint discCentre =
        screen->list()->viewport()->mapTo(window.get(), QPoint(rtl ? first.right() - 14 - 20 : first.left() + 14 + 20,
                                                               first.top() + 14 + 20));
    // The sample is taken 12 pixels from the centre towards the middle of the tile, so the offset
    // changes sign with the direction.
    const QColor disc = image.pixelColor(discCentre + QPoint(rtl ? -12 : 12, 0));
    // White and grey have equal red and green, so a plain background cannot pass this comparison.
    EXPECT_GT(disc.green(), disc.red() + 10) << "no mint disc at the start edge";

    auto* empty = new NotificationsScreen(state, clock, context.store, context.notifications->unreadCount(), QStringLiteral("institution"));
    db().clearAllNotifications(QStringLiteral("institution"));
    auto* emptyScreen = new NotificationsScreen(state, clock, context.store, context.notifications->unreadCount(), QStringLiteral("institution"));
    // This screen was never put into a window, so it has no parent that would delete it.
    delete empty;
    render(emptyScreen, QSize(400, 720), QStringLiteral("notifications-empty"));
    EXPECT_TRUE(emptyScreen->showsEmptyState());
}

TEST_P(NotifyRenderTest, AboutScreenTitlesAtTheStartEdge) {
    const bool rtl = state.isRTL();
    auto* screen = new AboutScreen(state, urlLauncher(), *context.platform.clipboard,
                                   SupportContacts::fromConfig(context.config));
    render(screen, QSize(900, 800), QStringLiteral("about"));
    auto* title = screen->findChild<QLabel*>(QStringLiteral("aboutTitle"));
    ASSERT_NE(title, nullptr);
    // Half of the 900-wide window is 450; the title must be on the right of it only in Arabic.
    EXPECT_EQ(centreX(title) > 450, rtl);
    auto* name = screen->findChild<QLabel*>(QStringLiteral("aboutAppName"));
    ASSERT_NE(name, nullptr);
    // Unlike the title, the name is centred in both directions, give or take 30 pixels.
    EXPECT_NEAR(centreX(name), 450, 30);
    // The product's name is the same word in every language.
    EXPECT_EQ(name->text(), QStringLiteral("Kavlo"));
}

TEST_P(NotifyRenderTest, PaidStampPage) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // The callback receives a page to open and becomes responsible for it; here it just deletes
    // it.
    column->addWidget(new PayeStampSettings(state, state.locale(), [](QWidget* page) { delete page; }));
    auto* page = new PayeStampPage(state);
    column->addWidget(page, 1);
    render(box, QSize(900, 420), QStringLiteral("paye-stamp"));
    // isVisible() is true only when the ancestors are shown as well, so this check has to follow
    // render().
    EXPECT_TRUE(page->card()->modeBox()->isVisible());
}

// The keyboard on the about and notifications pages: every Tab stop shows where the focus is.
TEST_P(NotifyRenderTest, EveryTabStopShowsTheFocus) {
    // Each case holds a factory rather than a screen, because render() hands the screen to a
    // window that the next case destroys.
    struct Case {
        const char* what;
        std::function<QWidget*()> make;
        QSize size;
    };
    const SupportContacts contacts{QStringLiteral("Kavlo Software"), QStringLiteral("+22222334455"),
                                   QStringLiteral("https://wa.me/22222334455"), QStringLiteral("aide@example.com"),
                                   QStringLiteral("kavlo.example"), QStringLiteral("https://kavlo.example")};
    // Stored before the screens are made, so that the notifications list has a tile for the focus
    // to reach.
    context.notifications->show(QStringLiteral("Stock faible"), QStringLiteral("Riz 5kg : 2 restants"), QStringLiteral("merchant"));
    const Case cases[] = {
        {"about", [&] { return new AboutScreen(state, urlLauncher(), *context.platform.clipboard, contacts); }, QSize(900, 800)},
        {"notifications",
         [&] {
             return new NotificationsScreen(state, clock, context.store, context.notifications->unreadCount(), QStringLiteral("merchant"));
         },
         QSize(400, 720)},
    };
    for (const Case& c : cases) {
        render(c.make(), c.size, QString::fromLatin1(c.what) + QStringLiteral("-focus"));
        // Qt gives keyboard focus only within the active window, so the window is activated before
        // the walk starts from it.
        QApplication::setActiveWindow(window.get());
        window->setFocus();
        const FocusWalk walk = walkTabOrder(window.get());
        EXPECT_TRUE(walk.invisible().isEmpty()) << c.what << ": " << walk.invisible().join(u", ").toStdString();
        EXPECT_TRUE(walk.cameBack) << c.what;
        // A walk without stops would have nothing invisible to report, so at least one stop is
        // required.
        EXPECT_GE(walk.stops.size(), 1u) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, NotifyRenderTest, ::testing::Values("ar", "fr"));

}  // namespace
