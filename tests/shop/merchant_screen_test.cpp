// The shop section on the workspace frame: every tab on the frame's one shared state, the spinner
// and then the dashboard of the width (desktop above 900, mobile at 900 or less), the error view
// of a failed first load and its retry, the role check of each module screen, the retry of a
// failed save, and whether the module counts as on top.

#include "../desktop/desktop_fixture.h"
#include "await.h"
#include "l10n/kavlo_localizations.h"
#include "refused_writes.h"
#include "screens/desktop/desktop_module_frame.h"
#include "screens/desktop/module_services_of.h"
#include "services/kavlo_notification_service.h"
#include "books/books_change.h"
#include "shop/core/merchant_state.h"
#include "shop/ui/merchant_dashboard_mobile.h"
#include "shop/ui/merchant_screen.h"
#include "shop/ui/shop_dashboard.h"
#include "shop/ui/shop_module.h"
#include "ui/error_view.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace desktop_test;
using kavlo::shop::MerchantDashboardDesktop;
using kavlo::shop::MerchantDashboardMobile;
using kavlo::shop::MerchantScreen;
using kavlo::shop::MerchantShopState;

// Opens the real module frame on the fixture's storage and drives its tabs as a user would, then
// looks up screens and widgets by type or object name. All tabs read one MerchantShopState found
// under the frame, so a change to the books or a pull from the server is checked both there and on
// the visible screen. Loading and rebuilding run through the event loop, so tests wait on
// conditions before they read widgets. Data that the first load should see has to be stored before
// makeFrame.
class MerchantScreenTest : public DesktopTest {
protected:
    // The frame uses the state and the context held by the base fixture, so it is deleted here,
    // before those go. Deleting a null frame is harmless when a test made none.
    ~MerchantScreenTest() override { delete frame; }

    // Call it once in a test: the pointer is overwritten, and the destructor deletes only the last
    // frame.
    void makeFrame(int width = 1280) {
        kavlo::modules::ModuleServices services =
            DesktopModuleFrame::services(context.modules, state, *context.books, context.notifications->unreadCount(), clock);
        services.program = programServicesOf(context);
        frame = new DesktopModuleFrame(state, context.store, QStringLiteral("merchant"), std::move(services));
        frame->resize(width, 760);
        frame->show();
        settle();
    }
    MerchantScreen* tab(const QString& id) {
        for (MerchantScreen* s : frame->findChildren<MerchantScreen*>()) {
            // Only a visible screen counts. A tab that is open behind another gives null, so open
            // the module before asking for it.
            if (s->key() == id && s->isVisible()) return s;
        }
        return nullptr;
    }
    MerchantShopState* shop() { return frame->findChild<MerchantShopState*>(); }
    // Waits for the state to exist as well as for its load to end, since the frame may not have
    // created it yet.
    bool loaded() { return kavlo_test::waitUntil([this] { return shop() && !shop()->loading(); }); }
    // The home tab once it shows the narrow dashboard (a frame of 900 px), or nothing.
    MerchantScreen* narrowHome() {
        // The largest width that still gives the narrow layout, so this also checks the boundary.
        makeFrame(900);
        if (!loaded()) return nullptr;
        const bool shown = kavlo_test::waitUntil([this] {
            MerchantScreen* home = tab(QStringLiteral("home"));
            return home && home->findChild<MerchantDashboardMobile*>();
        });
        // Looked up again after the wait, because the lambda's own pointer ends with it.
        return shown ? tab(QStringLiteral("home")) : nullptr;
    }

    DesktopModuleFrame* frame = nullptr;
};

}  // namespace

TEST_F(MerchantScreenTest, EveryTabSharesOneStateAndHomeFollowsTheWidth) {
    db().setString(QStringLiteral("kavlo_sales"), R"([{"id":"s1","date":"2024-03-05T10:00:00.000","total":40}])");
    db().setString(QStringLiteral("kavlo_shopinfo"), R"({"name":"Boutique Nour"})");
    makeFrame(1280);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return tab(QStringLiteral("home")) != nullptr; }));
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return tab(QStringLiteral("home"))->findChild<MerchantDashboardDesktop*>(); }));

    frame->openModule({QStringLiteral("sales")});
    settle();
    ASSERT_NE(tab(QStringLiteral("sales")), nullptr);
    // Two tabs are open by now; a second state would mean that they could show different books.
    EXPECT_EQ(frame->findChildren<MerchantShopState*>().size(), 1);

    frame->openModule({QStringLiteral("home")});
    frame->resize(900, 760);
    settle();
    ASSERT_TRUE(kavlo_test::waitUntil([this] {
        MerchantScreen* home = tab(QStringLiteral("home"));
        // Checks the home's own width too, since the layout follows the screen and not the frame
        // around it.
        return home && home->width() <= MerchantScreen::kWideAbove && home->findChild<MerchantDashboardMobile*>();
    }));
    auto* mobile = tab(QStringLiteral("home"))->findChild<MerchantDashboardMobile*>();
    EXPECT_EQ(mobile->findChild<QLabel*>(QStringLiteral("mobileTitle"))->text(), QStringLiteral("Boutique Nour"));

    // A change made through the books shows at once.
    {
        kavlo::books::BooksChange change(*context.books);
        change.list(kavlo::books::keys::sales).rows.insert(std::size_t{0}, Json{{"id", "s2"}, {"date", "2024-03-05T11:00:00.000"}, {"total", 60}});
        change.commit();
    }
    settle();
    // The commit can rebuild the dashboard and delete the widget found earlier, so the pointer is
    // fetched anew before use.
    mobile = tab(QStringLiteral("home"))->findChild<MerchantDashboardMobile*>();
    ASSERT_NE(mobile, nullptr);
    EXPECT_NE(mobile->findChild<QWidget*>(QStringLiteral("mobileTodaySales")), nullptr);
    EXPECT_EQ(shop()->sales().size(), 2u);
}

TEST_F(MerchantScreenTest, AHiddenHomeIsRebuiltWhenItShowsAgainNotAtEachChange) {
    db().setString(QStringLiteral("kavlo_sales"), R"([{"id":"s1","date":"2024-03-05T10:00:00.000","total":40}])");
    makeFrame(1280);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return tab(QStringLiteral("home")) && tab(QStringLiteral("home"))->findChild<MerchantDashboardDesktop*>(); }));
    // A QPointer turns null when its object is deleted, which is how this test tells a kept
    // dashboard from a rebuilt one.
    QPointer<MerchantScreen> home = tab(QStringLiteral("home"));
    QPointer<MerchantDashboardDesktop> before = home->findChild<MerchantDashboardDesktop*>();

    // The sale editor's tab in front: a sale saved there leaves the hidden home as it was.
    frame->openModule({QStringLiteral("sales")});
    settle();
    ASSERT_FALSE(home->isVisible());
    {
        kavlo::books::BooksChange change(*context.books);
        change.list(kavlo::books::keys::sales).rows.insert(std::size_t{0}, Json{{"id", "s2"}, {"date", "2024-03-05T11:00:00.000"}, {"total", 60}});
        change.commit();
    }
    settle();
    // The shared state already holds both sales while the hidden dashboard is still the same
    // object, so only the widget lags behind the books.
    EXPECT_EQ(shop()->sales().size(), 2u);
    EXPECT_FALSE(before.isNull());
    EXPECT_EQ(home->findChild<MerchantDashboardDesktop*>(), before.data());

    // Back on the home: rebuilt from the books as they are now.
    frame->openModule({QStringLiteral("home")});
    settle();
    // The old dashboard has to be gone before the next wait, or that wait could be met by the old
    // widget.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return before.isNull(); }));
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return tab(QStringLiteral("home")) && tab(QStringLiteral("home"))->findChild<MerchantDashboardDesktop*>(); }));
}

// The sync stamps its time in the app's state right after the home's first build: the dashboard
// stays as built; a change it shows (the currency) builds it again.
TEST_F(MerchantScreenTest, TheHomeIsBuiltAgainForAStateItShowsNotForTheSyncStamp) {
    db().setString(QStringLiteral("kavlo_sales"), R"([{"id":"s1","date":"2024-03-05T10:00:00.000","total":40}])");
    makeFrame(1280);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return tab(QStringLiteral("home")) && tab(QStringLiteral("home"))->findChild<MerchantDashboardDesktop*>(); }));
    QPointer<MerchantDashboardDesktop> before = tab(QStringLiteral("home"))->findChild<MerchantDashboardDesktop*>();

    // Changes the app's state without changing anything the dashboard shows, so the same object
    // must survive the event loop.
    state.setLastSyncedNow();
    settle();
    EXPECT_FALSE(before.isNull());
    EXPECT_EQ(tab(QStringLiteral("home"))->findChild<MerchantDashboardDesktop*>(), before.data());

    // Chooses a currency other than the current one: EUR turns into USD and anything else into
    // EUR. Setting the same value again might not count as a change.
    state.setCurrency(state.currency() == QLatin1String("EUR") ? QStringLiteral("USD") : QStringLiteral("EUR"));
    settle();
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return before.isNull(); }));
    EXPECT_NE(tab(QStringLiteral("home"))->findChild<MerchantDashboardDesktop*>(), nullptr);
}

TEST_F(MerchantScreenTest, AFailedFirstLoadShowsAnErrorViewWhoseRetryLoads) {
    const QString file = context.store.mainDb().filePath();
    // A folder in place of the database file makes opening it fail, which gives a real load error
    // without a fake store.
    ASSERT_TRUE(QDir().mkpath(file));
    makeFrame();
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return shop() && shop()->loadFailed(); }));
    settle();
    MerchantScreen* home = tab(QStringLiteral("home"));
    ASSERT_NE(home, nullptr);
    // The cast gives null for any other kind of body, so a spinner or a dashboard fails the next
    // check.
    auto* error = qobject_cast<ErrorView*>(home->body());
    ASSERT_NE(error, nullptr);
    ASSERT_NE(error->retryButton(), nullptr);

    // The folder must be gone before the click, otherwise the retry meets the same obstacle and
    // fails again.
    ASSERT_TRUE(QDir(file).removeRecursively());
    click(error->retryButton());
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return tab(QStringLiteral("home"))->findChild<MerchantDashboardDesktop*>(); }));
}

TEST_F(MerchantScreenTest, ModuleScreensCheckTheRole) {
    struct Case {
        const char* role;  // "owner", "supervisor", "granted", "employee"
        const char* key;
        bool restricted;
    };
    // The cashbox comes up three times, for the owner, the supervisor and the granted supervisor.
    // All cases run on one frame, so a verdict kept from an earlier session would fail here.
    const Case cases[] = {
        {"owner", "trash", false},        {"owner", "cashbox", false},      {"supervisor", "trash", true},
        {"supervisor", "reports", true},  {"supervisor", "audit_log", true}, {"supervisor", "cashbox", true},
        {"granted", "cashbox", false},    {"supervisor", "invoices", false}, {"employee", "sales", true},
        {"employee", "customers", true},
    };
    makeFrame();
    ASSERT_TRUE(loaded());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + c.key);
        const QString role = QString::fromLatin1(c.role);
        if (role == QLatin1String("owner")) state.setOwnerSession();
        // A supervisor and a granted one differ only in the last argument.
        if (role == QLatin1String("supervisor")) state.setSupervisorSession(QStringLiteral("Mona"), QStringLiteral("7"), false);
        if (role == QLatin1String("granted")) state.setSupervisorSession(QStringLiteral("Mona"), QStringLiteral("7"), true);
        if (role == QLatin1String("employee")) state.setSellerSession(QStringLiteral("Sidi"), QStringLiteral("8"));
        frame->openModule({QString::fromLatin1(c.key)});
        settle();
        MerchantScreen* screen = tab(QString::fromLatin1(c.key));
        ASSERT_NE(screen, nullptr);
        QWidget* restricted = screen->findChild<QWidget*>(QStringLiteral("restrictedSection"));
        EXPECT_EQ(restricted != nullptr, c.restricted);
        if (restricted) {
            // Each restricted module shows the same sentence, whichever key was opened.
            EXPECT_EQ(restricted->findChild<QLabel*>(QStringLiteral("restrictedText"))->text(),
                      KavloLocalizations::t(QStringLiteral("en"), "cashbox_restricted"));
        }
    }
}

TEST_F(MerchantScreenTest, AFailedSaveOfTheShopInformationIsShown) {
    makeFrame();
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return tab(QStringLiteral("home")) != nullptr; }));
    // Changes the value in memory before writes are refused, so the save has something to lose.
    shop()->shopInfo.set(QStringLiteral("name"), QStringLiteral("Dukan"));
    kavlo_test::refuseWrites(db());
    EXPECT_FALSE(shop()->saveShopInfo().ok());
    KavloSnackBar* snack = nullptr;
    // The message appears through the event loop, so the window is polled until it has one.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return (snack = currentAppSnack(frame->window())) != nullptr; }));
    EXPECT_EQ(snack->snack().text, KavloLocalizations::t(QStringLiteral("en"), "save_failed_retry"));
    // Nothing may be stored after the refused write, not even a partial record.
    EXPECT_EQ(db().getString(QStringLiteral("kavlo_shopinfo")), std::nullopt);

    kavlo_test::acceptWrites(db());
    // The name is not set again: the edit must have outlived the failed save for this second one
    // to store it.
    EXPECT_TRUE(shop()->saveShopInfo().ok());
    EXPECT_NE(db().getString(QStringLiteral("kavlo_shopinfo")).value_or("").find("Dukan"), std::string::npos);
}

TEST_F(MerchantScreenTest, APullReloadsTheShownModuleAndWaitsUnderADialog) {
    makeFrame();
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return tab(QStringLiteral("home")) != nullptr; }));
    EXPECT_TRUE(tab(QStringLiteral("home"))->isOnTop());
    db().setStringFromServer(QStringLiteral("kavlo_sales"), R"([{"id":"s1"}])", QStringLiteral("2024-03-05T15:00:00.000"));
    // With nothing over the home tab the pull is taken in without any further action.
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return shop()->sales().size() == 1; }));

    // A dialog over the module: the reload waits.
    auto asking = showKavloConfirm(frame, QStringLiteral("Q"), QStringLiteral("M"), QStringLiteral("OK"), QStringLiteral("No"));
    settle();
    EXPECT_FALSE(tab(QStringLiteral("home"))->isOnTop());
    db().setStringFromServer(QStringLiteral("kavlo_sales"), R"([{"id":"s1"},{"id":"s2"}])", QStringLiteral("2024-03-05T15:01:00.000"));
    settle();
    // The server's second sale is already in the database, while the state still shows one and
    // remembers that a reload is due.
    EXPECT_TRUE(shop()->reloadPending());
    EXPECT_EQ(shop()->sales().size(), 1u);
    // A tab change runs it.
    frame->openModule({QStringLiteral("sales")});
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return shop()->sales().size() == 2; }));
    // The unanswered dialog is closed before the fixture deletes the frame under it.
    KavloModalHost::closePagesOf(frame);
}

TEST_F(MerchantScreenTest, OnTheMobileLayoutAModuleOpensAsAPageWithItsWayBack) {
    MerchantScreen* home = narrowHome();
    ASSERT_NE(home, nullptr);
    home->openModule({QStringLiteral("trash")});
    settle();
    // No new tab: a page over the dashboard of the home tab.
    EXPECT_EQ(frame->controller()->count(), 1);
    QWidget* page = frame->findChild<QWidget*>(QStringLiteral("pushedPage"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return page->isVisible(); }));
    EXPECT_FALSE(home->isVisible());
    // A page over the home counts as covering it, just as a dialog does, which matters to the
    // reload that waits for the module to be on top.
    EXPECT_FALSE(home->isOnTop());
    click(page->findChild<QWidget*>(QStringLiteral("pushedPageBack")));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return home->isVisible(); }));
}

TEST_F(MerchantScreenTest, OnTheMobileLayoutTheSaleEditorOpensWithOnlyItsOwnWayBack) {
    MerchantScreen* home = narrowHome();
    ASSERT_NE(home, nullptr);
    home->openModule({QStringLiteral("sales")});
    QWidget* editor = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        // Assigned inside the wait so that the pointer used below is the editor that was found
        // visible.
        editor = frame->findChild<QWidget*>(QStringLiteral("salesScreen"));
        return editor && editor->isVisible();
    }));
    // The general page header is left out for the editor, which brings a back button of its own.
    EXPECT_EQ(frame->findChild<QWidget*>(QStringLiteral("pushedPageBack")), nullptr) << "two ways back";
    click(editor->findChild<QWidget*>(QStringLiteral("salesBack")));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return home->isVisible(); }));
}

// The customers and the purchases are kept as their text until a screen walks them: a module's
// screen shows the spinner while they are parsed on workers, then itself; the kept sale editor
// shows at once and leaves them as they are until its payment dialog asks for them.
TEST_F(MerchantScreenTest, ModuleScreensWaitForTheListsTheyWalkParsedOnWorkers) {
    std::string customers = "[";
    std::string purchases = "[";
    // The rows are written as text, not through the books, so the lists begin unread. Row 0 gets
    // no leading comma, which keeps the array valid.
    for (int i = 0; i < 2500; ++i) {
        const std::string n = std::to_string(i);
        customers += std::string(i ? "," : "") + R"({"id":"c)" + n + R"(","name":"Customer )" + n + R"(","balance":0})";
        purchases += std::string(i ? "," : "") + R"({"id":"p)" + n + R"(","supplierName":"S","total":)" + n + "}";
    }
    db().setString(QStringLiteral("kavlo_customers"), customers + "]");
    db().setString(QStringLiteral("kavlo_purchases"), purchases + "]");
    makeFrame(1280);
    ASSERT_TRUE(loaded());
    // The load is over, yet not one of the 2500 rows has been parsed.
    EXPECT_EQ(shop()->customers().rows.unreadCount(), 2500u);
    EXPECT_EQ(shop()->purchases().rows.unreadCount(), 2500u);
    EXPECT_FALSE(shop()->walkable(false));

    frame->openModule({QStringLiteral("sales")});
    settle();
    MerchantScreen* editor = tab(QStringLiteral("sales"));
    ASSERT_NE(editor, nullptr);
    // The editor must not wait for lists it has not asked for, so no spinner is allowed here, and
    // the unread count below stays the same.
    EXPECT_EQ(editor->findChild<QWidget*>(QStringLiteral("merchantLoading")), nullptr);
    EXPECT_NE(editor->findChild<QWidget*>(QStringLiteral("salesScreen")), nullptr);
    EXPECT_EQ(shop()->customers().rows.unreadCount(), 2500u);

    frame->openModule({QStringLiteral("customers")});
    // No settle between opening and looking: running the event loop here could let the workers
    // finish and the spinner vanish before it is seen.
    MerchantScreen* screen = tab(QStringLiteral("customers"));
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("merchantLoading")), nullptr);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !screen->findChild<QWidget*>(QStringLiteral("merchantLoading")); }));
    EXPECT_EQ(shop()->customers().rows.unreadCount(), 0u);
    // Opening the customers also parses the purchases, so the two lists become readable together.
    EXPECT_EQ(shop()->purchases().rows.unreadCount(), 0u);
    EXPECT_TRUE(shop()->walkable(false));
    // The last row is read to show that the parsed rows are complete and still in their stored
    // order.
    EXPECT_EQ(json::text(shop()->customers().rows[2499], "name"), QStringLiteral("Customer 2499"));
    EXPECT_EQ(shop()->sales().rows.size(), 0u);
}
