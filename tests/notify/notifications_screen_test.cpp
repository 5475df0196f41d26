// The notifications screen over a real main database: which rows it lists, the read marks and the
// bell's count, the 200-row cap, the time-ago texts, clearing with its confirmation.

#include "../services/store_fixture.h"
#include "await.h"
#include "models/app_state.h"
#include "screens/notifications_screen.h"
#include "services/kavlo_notification_service.h"
#include "ui/fonts.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_modal.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace kavlo_test;
using Service = KavloNotificationService;

// Each test stores rows with add(), opens the screen over the same database with open(), then
// compares the model's rows with the count held by context.notifications. The screen is given that
// very count object, so a value a test sets there before or after opening is the one the screen
// works on.
class NotificationsScreenTest : public StoreTest {
protected:
    // The language is stored before loadPreferences() runs, so the state starts in English
    // whatever the default is; the expected title "Notifications" depends on it.
    NotificationsScreenTest() {
        preferences().setString(QStringLiteral("language"), QStringLiteral("en"));
        state.loadPreferences();
        context.notifications->setUp({&preferences(), &clock, QString()});
    }
    // The window is destroyed first, so no screen is alive when the service's set-up is replaced
    // by an empty one. That replacement drops the addresses of this fixture's preferences and
    // clock from the set-up.
    ~NotificationsScreenTest() override {
        window.reset();
        context.notifications->setUp({});
    }
    static void SetUpTestSuite() { loadKavloFonts(); }

    // Builds a new window holding one screen and replaces the previous window. The layout makes
    // the screen a child of the window, so the returned pointer is valid only until the next
    // open() or the end of the test. Showing the window matters for the visibility checks, because
    // a Qt widget counts as visible only when its ancestors are shown. Pending events are
    // processed before returning, and the tests read the model straight away.
    NotificationsScreen* open(const QString& category) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* screen = new NotificationsScreen(state, clock, context.store, context.notifications->unreadCount(), category);
        layout->addWidget(screen);
        window->resize(400, 800);
        window->show();
        QApplication::processEvents();
        return screen;
    }
    // The body is derived from the title, so a row titled "new" has the body "new body", which the
    // tile test checks.
    void add(const QString& title, const QString& category) { db().saveNotification(title, title + QStringLiteral(" body"), category); }

    // Keeps the model's order, so comparing the result with a vector checks the sort order and the
    // number of rows as well as the titles.
    static std::vector<QString> titles(const NotificationsScreen& s) {
        std::vector<QString> out;
        for (const auto& r : s.model()->rows()) out.push_back(r.title);
        return out;
    }
    static std::vector<bool> readMarks(const NotificationsScreen& s) {
        std::vector<bool> out;
        for (const auto& r : s.model()->rows()) out.push_back(r.read);
        return out;
    }

    // Clicks the button named `name` in the page that opens over the window.
    void whenDialogOpens(const char* name) {
        // Must be armed before clearAll() is started, since the click has to happen while the test
        // is waiting for the dialog's answer. The window is the timer's context object, so the
        // callback is dropped if the window is destroyed first. A failed ASSERT in here leaves
        // only the lambda: the failure is recorded, but the test itself carries on.
        QTimer::singleShot(300, window.get(), [this, name] {
            auto* host = window->findChild<KavloModalHost*>();
            ASSERT_NE(host, nullptr);
            auto* button = host->findChild<QWidget*>(QLatin1String(name));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        });
    }

    // Declared before the window, so it is destroyed after it and outlives the screen that was
    // constructed with it.
    AppState state{preferences(), context.config, clock};
    std::unique_ptr<QWidget> window;
};

TEST_F(NotificationsScreenTest, OpeningListsTheModuleAndGeneralRowsMarksThemReadAndSetsTheCount) {
    add(QStringLiteral("shop 1"), QStringLiteral("merchant"));
    add(QStringLiteral("inst 1"), QStringLiteral("institution"));
    add(QStringLiteral("shop 2"), QStringLiteral("merchant"));
    add(QStringLiteral("inst 2"), QStringLiteral("institution"));
    add(QStringLiteral("shop 3"), QStringLiteral("merchant"));
    // A deliberately wrong value: five rows are unread, not nine. Ending at 2 shows that the count
    // is set from the stored rows; subtracting the three rows just read would give 6.
    context.notifications->unreadCount().set(9);

    NotificationsScreen* screen = open(QStringLiteral("merchant"));
    EXPECT_FALSE(screen->loading());
    EXPECT_EQ(titles(*screen), (std::vector<QString>{QStringLiteral("shop 3"), QStringLiteral("shop 2"), QStringLiteral("shop 1")}));
    EXPECT_EQ(readMarks(*screen), (std::vector<bool>{false, false, false}));  // highlighted this once
    EXPECT_EQ(context.notifications->unreadCount().value(), 2);  // the institution's rows stay unread
    EXPECT_EQ(db().unreadNotificationCount(), 2);
    EXPECT_EQ(screen->titleText(), QStringLiteral("Notifications"));
    EXPECT_TRUE(screen->clearButton()->isVisible());
    EXPECT_FALSE(screen->showsEmptyState());

    // Opening again destroys the first screen, so its pointer is not used past this point. The
    // rows now come back as read because the first opening stored the marks while still showing
    // the rows as they were before.
    NotificationsScreen* again = open(QStringLiteral("merchant"));
    EXPECT_EQ(readMarks(*again), (std::vector<bool>{true, true, true}));
}

TEST_F(NotificationsScreenTest, AGeneralMessageIsListedInBothModulesAndReadFromEither) {
    add(QStringLiteral("shop"), QStringLiteral("merchant"));
    add(QStringLiteral("server"), QStringLiteral("general"));
    add(QStringLiteral("inst"), QStringLiteral("institution"));

    // Three rows are unread at first. This opening reads "inst" and "server", leaving 1; the
    // merchant opening below then finds "server" already read and reads "shop", leaving 0.
    NotificationsScreen* inst = open(QStringLiteral("institution"));
    EXPECT_EQ(titles(*inst), (std::vector<QString>{QStringLiteral("inst"), QStringLiteral("server")}));
    EXPECT_EQ(context.notifications->unreadCount().value(), 1);

    NotificationsScreen* shop = open(QStringLiteral("merchant"));
    EXPECT_EQ(titles(*shop), (std::vector<QString>{QStringLiteral("server"), QStringLiteral("shop")}));
    EXPECT_EQ(readMarks(*shop), (std::vector<bool>{true, false}));
    EXPECT_EQ(context.notifications->unreadCount().value(), 0);
}

TEST_F(NotificationsScreenTest, ShowsTheNewest200Rows) {
    for (int i = 1; i <= 250; ++i) add(QStringLiteral("n%1").arg(i), QStringLiteral("merchant"));
    NotificationsScreen* screen = open(QStringLiteral("merchant"));
    // Newest first, 250 rows cut to 200 run from n250 down to n51. The ASSERT stops the test
    // before front() and back() could be called on an empty list.
    ASSERT_EQ(screen->model()->rowCount(), 200);
    EXPECT_EQ(screen->model()->rows().front().title, QStringLiteral("n250"));
    EXPECT_EQ(screen->model()->rows().back().title, QStringLiteral("n51"));
}

TEST_F(NotificationsScreenTest, TimeAgoTexts) {
    struct Case {
        const char* language;
        qint64 secondsAgo;
        QString expected;
    };
    // Units are cut down, not rounded: 3 h 59 min gives "3 h ago" and 49 hours give "2 d ago". The
    // last case shows that a language without its own texts gets the Arabic ones.
    const Case cases[] = {
        {"en", 30, QStringLiteral("Just now")},
        {"en", 90, QStringLiteral("1 min ago")},
        {"en", 59 * 60, QStringLiteral("59 min ago")},
        {"en", 3 * 3600 + 59 * 60, QStringLiteral("3 h ago")},
        {"en", 25 * 3600, QStringLiteral("1 d ago")},
        {"en", 49 * 3600, QStringLiteral("2 d ago")},
        {"fr", 0, QStringLiteral("À l'instant")},
        {"fr", 5 * 60, QStringLiteral("5 min")},
        {"fr", 2 * 3600, QStringLiteral("2 h")},
        {"fr", 3 * 86400, QStringLiteral("3 j")},
        {"ar", 5 * 60, QStringLiteral("5 دقيقة")},
        {"ar", 4 * 3600, QStringLiteral("4 ساعة")},
        {"ar", 2 * 86400, QStringLiteral("2 يوم")},
        {"de", 10, QStringLiteral("الآن")},
    };
    // Read once, so that each creation time and the comparison use the same instant and the age is
    // exactly secondsAgo.
    const timetext::Instant now = clock.now();
    for (const Case& c : cases) {
        const QString createdAt = timetext::localIso(timetext::Instant{now.microsSinceEpoch - c.secondsAgo * 1'000'000});
        EXPECT_EQ(NotificationsScreen::timeAgo(QString::fromLatin1(c.language), createdAt, now), c.expected)
            << c.language << " " << c.secondsAgo;
    }
    // Text that is not a timestamp gives an empty string, so no age is shown.
    EXPECT_EQ(NotificationsScreen::timeAgo(QStringLiteral("en"), QStringLiteral("yesterday"), now), QString());
}

TEST_F(NotificationsScreenTest, TilesShowTheTimeSinceEachRowWasStored) {
    add(QStringLiteral("old"), QStringLiteral("merchant"));
    // Rows are stamped from this clock, so it has to move between the two add() calls. At opening
    // "new" is 90 seconds old, shown as 1 minute, and "old" is 59 minutes plus those 90 seconds.
    clock.advanceMs(59LL * 60 * 1000);
    add(QStringLiteral("new"), QStringLiteral("merchant"));
    clock.advanceMs(90LL * 1000);
    NotificationsScreen* screen = open(QStringLiteral("merchant"));
    const auto& rows = screen->model()->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].timeAgo, QStringLiteral("1 min ago"));
    EXPECT_EQ(rows[1].timeAgo, QStringLiteral("1 h ago"));  // 60.5 minutes
    EXPECT_EQ(rows[0].body, QStringLiteral("new body"));
}

TEST_F(NotificationsScreenTest, ClearingDeletesTheModuleAndGeneralRowsAfterConfirmation) {
    add(QStringLiteral("shop"), QStringLiteral("merchant"));
    add(QStringLiteral("server"), QStringLiteral("general"));
    add(QStringLiteral("inst"), QStringLiteral("institution"));
    NotificationsScreen* screen = open(QStringLiteral("merchant"));
    // Set after opening, because opening sets the count itself; here it would be 1, for the unread
    // "inst". The 5 must still be there at the end.
    context.notifications->unreadCount().set(5);

    // Cancelling comes first, while there are rows to lose: both the model and the table must keep
    // their two.
    whenDialogOpens("clearCancel");
    ASSERT_TRUE(awaitDone(screen->clearAll()));
    EXPECT_EQ(screen->model()->rowCount(), 2);
    EXPECT_EQ(db().loadNotifications(QStringLiteral("merchant")).size(), 2u);

    whenDialogOpens("clearYes");
    ASSERT_TRUE(awaitDone(screen->clearAll()));
    EXPECT_EQ(screen->model()->rowCount(), 0);
    EXPECT_TRUE(screen->showsEmptyState());
    EXPECT_FALSE(screen->clearButton()->isVisible());
    EXPECT_TRUE(db().loadNotifications(QStringLiteral("merchant")).empty());
    // The institution's list also includes general rows, so a single row here proves that "server"
    // was deleted for both modules while "inst" was kept.
    const std::vector<Json> left = db().loadNotifications(QStringLiteral("institution"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(json::text(left[0], "title"), QStringLiteral("inst"));
    EXPECT_EQ(context.notifications->unreadCount().value(), 5);  // clearing leaves the count alone
}

TEST_F(NotificationsScreenTest, NothingStoredShowsTheEmptyState) {
    NotificationsScreen* screen = open(QStringLiteral("institution"));
    EXPECT_TRUE(screen->showsEmptyState());
    EXPECT_FALSE(screen->clearButton()->isVisible());
    EXPECT_EQ(context.notifications->unreadCount().value(), 0);
}

TEST_F(NotificationsScreenTest, TheEmptyStateIsTheKitsWithTheScreensTwoLines) {
    const std::pair<const char*, const char*> texts[] = {
        {"en", "Inventory, payment, and other alerts will appear here"},
        {"fr", "Les alertes de stock, paiements, etc. apparaîtront ici"},
    };
    for (const auto& [language, detail] : texts) {
        // The language is set before opening, so each pass builds a fresh screen in that language.
        state.setLanguage(QString::fromLatin1(language));
        NotificationsScreen* screen = open(QStringLiteral("institution"));
        ASSERT_TRUE(screen->showsEmptyState());
        auto* empty = screen->findChild<KavloEmptyState*>(QStringLiteral("notificationsEmpty"));
        ASSERT_NE(empty, nullptr) << language;
        EXPECT_TRUE(empty->isVisible());
        // The first line is compared with the screen's own text table, the second with the
        // literals above, which need fromUtf8 for the accented French.
        EXPECT_EQ(empty->text(), NotificationsScreen::text(QString::fromLatin1(language), QStringLiteral("empty")));
        EXPECT_EQ(empty->detail(), QString::fromUtf8(detail));
    }
}

TEST_F(NotificationsScreenTest, AnUnreadableTableShowsTheEmptyStateAndKeepsTheCount) {
    add(QStringLiteral("shop"), QStringLiteral("merchant"));
    // The table is dropped after a row was stored, so the read fails instead of finding nothing.
    // The count of 4 tells the two apart: a successful read of no rows would set it to 0.
    db().open().exec("DROP TABLE notifications");
    context.notifications->unreadCount().set(4);
    NotificationsScreen* screen = open(QStringLiteral("merchant"));
    EXPECT_TRUE(screen->showsEmptyState());
    EXPECT_EQ(context.notifications->unreadCount().value(), 4);
}

TEST_F(NotificationsScreenTest, ArabicIsRightToLeft) {
    state.setLanguage(QStringLiteral("ar"));
    NotificationsScreen* screen = open(QStringLiteral("merchant"));
    EXPECT_EQ(screen->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(screen->titleText(), QStringLiteral("الإشعارات"));
    // An unknown language code falls back to the Arabic text here too.
    EXPECT_EQ(NotificationsScreen::text(QStringLiteral("xx"), QStringLiteral("clearAll")), QStringLiteral("مسح الكل"));
}

}  // namespace
