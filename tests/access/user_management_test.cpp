// The staff accounts screen: adding sellers and supervisors, the dialog's checks and the
// service's refusals, editing, removal after a confirmation, what reaches "kavlo_app_users", the
// cash-boxes button, and the seller-management popup whose close button must not throw away an
// open account dialog.

#include "../services/store_fixture.h"
#include "await.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "screens/auth/user_management_screen.h"
#include "screens/desktop/desktop_layout.h"
#include "account/seller_service.h"
#include "ui/fonts.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_ui_settings.h"
#include "wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using kavlo_test::parseJson;

using kavlo_test::settle;

// The fatal assertion leaves only this helper: a null widget is recorded as a failure and the
// caller's next line still runs. The centre is taken from rect(), which is in the widget's own
// coordinates, as mouseClick expects.
void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// Holds one window with a navigator for the length of a test. Screens are pushed on it, their
// dialogs are worked through real widgets, and results are read back from three places: the
// messages the screen sent out, the accounts it lists, and the raw text in the database.
class UserManagementTest : public kavlo_test::StoreTest {
protected:
    UserManagementTest() {
        // GoogleTest builds a new fixture object for every test, so the static flag keeps the
        // fonts to one load per process.
        static bool fonts = false;
        if (!fonts) {
            loadKavloFonts();
            fonts = true;
        }
        context.appState = std::make_unique<AppState>(preferences(), context.config, clock);
        state().loadPreferences();
        // English is set after the preferences are loaded, so that it is the last value written;
        // the expected messages below are all English wording.
        state().setLanguage(QStringLiteral("en"));
        // The widgets take their language from these settings and not from the app state, so both
        // have to be given the same one.
        setKavloUiSettings({QStringLiteral("en"), false});
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        nav = new Navigator(window.get());
        nav->resize(1100, 760);
        window->show();
    }
    // The window has to go first, here in the body. Left to the members' own destruction,
    // "messages" would be destroyed before "window", since members go in reverse order, and a
    // screen still alive in the window could write to it through the connected lambda. Events are
    // then run while the store of the base class still exists.
    ~UserManagementTest() override {
        window.reset();
        settle();
    }

    AppState& state() { return *context.appState; }

    // Pushes a new screen and returns it as a plain pointer, good until the page is popped or the
    // window goes. An empty "overview" is the default and stands for a program without a
    // cash-boxes page.
    UserManagementScreen* openScreen(std::function<QWidget*()> overview = {}) {
        auto* screen = new UserManagementScreen(context, std::move(overview));
        // Connected before the push, so that a message sent while the page opens is caught too.
        // The screen is also the context object, which ends the connection together with it. A
        // failure text arrives as "red: ..." and the rest as "green: ...", so one string
        // comparison checks both colour and wording.
        QObject::connect(screen, &UserManagementScreen::messageShown, screen,
                         [this](const QString& text, bool failure) { messages << (failure ? "red: " : "green: ") + text; });
        nav->push(screen);
        settle();
        return screen;
    }

    // A widget of that name on an open page (not one that is leaving), once it is shown; null when
    // none shows within a second.
    template <typename T>
    T* inOpenPage(const QString& name) {
        T* found = nullptr;
        // The search is repeated while events run, because a dialog appears some time after the
        // call that opens it. Its result is not looked at, since "found" stays null when time runs
        // out.
        kavlo_test::waitUntil(
            [&] {
                for (KavloModalHost* host : window->findChildren<KavloModalHost*>()) {
                    // A dialog on its way out still owns widgets with the same object names;
                    // without this check the next dialog's text could be typed into the previous
                    // one.
                    if (host->closing()) continue;
                    auto* w = host->findChild<T*>(name);
                    if (w && w->isVisible()) {
                        found = w;
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(1));
        return found;
    }

    // The dialog's cash-box switch, shown or not.
    QCheckBox* cashBoxSwitch() {
        // Neither waits nor asks for visibility, unlike inOpenPage: a test must be able to get
        // hold of a hidden switch in order to assert that it is hidden.
        for (KavloModalHost* host : window->findChildren<KavloModalHost*>()) {
            if (auto* box = host->findChild<QCheckBox*>(QStringLiteral("cashBoxSwitch")); box && !host->closing()) return box;
        }
        return nullptr;
    }

    // Fills the open account dialog; `role`: "seller", "supervisor" or empty to leave it.
    void fillDialog(const QString& name, const QString& password, const QString& role = {}, bool cashBox = false) {
        auto* nameField = inOpenPage<KavloField>(QStringLiteral("sellerName"));
        // Ends only this helper. The calling test goes on to its next line with the failure
        // already recorded.
        ASSERT_NE(nameField, nullptr) << "no account dialog open";
        nameField->setText(name);
        inOpenPage<KavloField>(QStringLiteral("sellerPassword"))->setText(password);
        // The role comes before the cash-box switch, because the switch is shown for a supervisor
        // and hidden for a seller. Set the other way round, a new supervisor's grant would be
        // skipped by the visibility check below.
        if (role == QLatin1String("supervisor")) click(inOpenPage<KavloButton>(QStringLiteral("roleSupervisor")));
        if (role == QLatin1String("seller")) click(inOpenPage<KavloButton>(QStringLiteral("roleSeller")));
        // A visible switch is always set, also to false. Editing a supervisor with the default
        // argument therefore unticks a grant the account already had.
        if (QCheckBox* cash = cashBoxSwitch(); cash && cash->isVisible()) {
            cash->setChecked(cashBox);
        }
    }

    // Presses the button and returns at once; whether the dialog closed or stayed open with an
    // error is for the caller to find out.
    void save() { click(inOpenPage<KavloButton>(QStringLiteral("sellerSave"))); }

    // The stored list, as JSON.
    Json stored() {
        // Read straight from the database and not through the service, so a test sees what was
        // really written. An absent key counts as an empty list, which lets size() be compared
        // with 0 without a special case.
        const auto text = db().getString(QString::fromLatin1(SellerService::storageKey));
        return text ? parseJson(*text) : Json::array();
    }

    void addThroughDialog(UserManagementScreen* screen, const QString& name, const QString& password,
                          const QString& role = {}, bool cashBox = false) {
        // A QCoro task starts running at the call, up to its first wait, so the dialog is already
        // opening when the fields are filled. Awaiting the task before Save is pressed would wait
        // for a dialog nobody answers. For the same reason this helper suits only input the dialog
        // accepts: a refused entry keeps the dialog open and the task unfinished.
        auto task = screen->addSeller();
        fillDialog(name, password, role, cashBox);
        save();
        kavlo_test::awaitDone(std::move(task));
        settle();
    }

    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    // Every message in order of arrival, with its colour in front. Tests clear the list when they
    // want to compare only what comes next.
    QStringList messages;
};

// The name is stored trimmed, "  Awa  " becoming "Awa", while the password "sun 420" keeps its
// space, as the digest comparison shows.
TEST_F(UserManagementTest, AddsASellerAndASupervisorAndStoresThemInTheStaffList) {
    UserManagementScreen* screen = openScreen();
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("noSellers")), nullptr);

    addThroughDialog(screen, QStringLiteral("  Awa  "), QStringLiteral("sun 420"));
    // A supervisor with the cash-box grant, then a seller whose dialog had the grant ticked while
    // it was a supervisor: the grant only survives for the supervisor role.
    addThroughDialog(screen, QStringLiteral("Moussa"), QStringLiteral("moon77"), QStringLiteral("supervisor"), true);
    {
        auto task = screen->addSeller();
        fillDialog(QStringLiteral("Fatou"), QStringLiteral("star99"), QStringLiteral("supervisor"), true);
        // Going back to seller hides the switch but does not remove it from the dialog, so its
        // tick is still there when Save is pressed.
        click(inOpenPage<KavloButton>(QStringLiteral("roleSeller")));
        ASSERT_NE(cashBoxSwitch(), nullptr);
        EXPECT_FALSE(cashBoxSwitch()->isVisible());
        save();
        kavlo_test::awaitDone(std::move(task));
        settle();
    }

    // A supervisor is announced with the same wording as a seller.
    EXPECT_EQ(messages, (QStringList{"green: Seller added", "green: Seller added", "green: Seller added"}));
    const Json list = stored();
    ASSERT_EQ(list.size(), 3u);
    struct Expect {
        const char* name;
        const char* password;
        const char* role;
        bool cashBox;
    };
    const Expect expected[] = {
        {"Awa", "sun 420", "seller", false},
        {"Moussa", "moon77", "supervisor", true},
        {"Fatou", "star99", "seller", false},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const Json& row = list[i];
        EXPECT_EQ(row.value("name", std::string()), expected[i].name);
        EXPECT_EQ(row.value("role", std::string()), expected[i].role);
        // The fallback is the opposite of the expected value, so a row without the key fails as
        // well: for "Awa" false is expected, and an absent "cashBox" would read as true.
        EXPECT_EQ(row.value("cashBox", !expected[i].cashBox), expected[i].cashBox) << expected[i].name;
        // The password is kept only as its digest, of the text exactly as typed.
        EXPECT_EQ(QString::fromStdString(row.value("password", std::string())),
                  SellerAccount::hashPassword(QString::fromLatin1(expected[i].password)));
        EXPECT_FALSE(row.value("id", std::string()).empty());
    }
    // The list shows one row per account, in stored order.
    ASSERT_EQ(screen->accounts().size(), 3u);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("noSellers")), nullptr);
    for (const SellerAccount& a : screen->accounts()) {
        EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("sellerRow_") + a.id), nullptr) << a.name.toStdString();
    }
}

TEST_F(UserManagementTest, DialogChecksAndServiceRefusalsAreShownAndStoreNothing) {
    UserManagementScreen* screen = openScreen();
    addThroughDialog(screen, QStringLiteral("Awa"), QStringLiteral("sun420"));
    messages.clear();

    // What the dialog itself refuses: it stays open with the message under the fields.
    struct DialogCase {
        const char* name;
        const char* password;
        const char* error = "Please fill in the required fields";
    };
    // Three spaces count as no name. "pw1" has only three characters, yet the required-fields
    // message is expected, so an empty name is reported ahead of a short password. "short" has
    // five characters, one below the limit of six.
    for (const DialogCase& c : {DialogCase{"", "pw1"}, DialogCase{"   ", "pw1"}, DialogCase{"Binta", ""},
                                DialogCase{"Binta", "short", "The password needs at least 6 characters"}}) {
        auto task = screen->addSeller();
        fillDialog(QString::fromLatin1(c.name), QString::fromLatin1(c.password));
        save();
        auto* error = inOpenPage<QLabel>(QStringLiteral("sellerDialogError"));
        ASSERT_NE(error, nullptr) << "the dialog closed for '" << c.name << "'";
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), QString::fromLatin1(c.error));
        // The refused entry leaves the dialog waiting, so it has to be cancelled before the task
        // can finish and the next case can open its own.
        click(inOpenPage<KavloButton>(QStringLiteral("sellerCancel")));
        kavlo_test::awaitDone(std::move(task));
        settle();
    }
    // Neither a refusal inside the dialog nor the cancelling sends a message from the screen.
    EXPECT_TRUE(messages.isEmpty());

    // What the service refuses: the dialog has closed, a red message says why.
    struct RefusalCase {
        const char* name;
        const char* password;
        const char* message;
    };
    // " awa " collides with "Awa", so names are compared trimmed and without regard to case.
    // "other1" and "sun420" both have six characters and pass the dialog, which leaves the refusal
    // to the service.
    const RefusalCase refusals[] = {
        {" awa ", "other1", "red: A seller with this name already exists"},
        {"Binta", "sun420", "red: This password is used by another seller — choose another"},
    };
    for (const RefusalCase& c : refusals) {
        messages.clear();
        // fromUtf8 is needed for the long dash in the second message; the other fields are plain
        // ASCII and take the same path.
        addThroughDialog(screen, QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)}) << c.name;
    }
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(screen->accounts().size(), 1u);
}

TEST_F(UserManagementTest, EditingKeepsAnEmptyPasswordAndRefusesAnotherAccountsPassword) {
    // Both accounts are stored before the screen opens. "awa" is a copy from that moment and keeps
    // the old name and role after the edit.
    const SellerAccount awa = context.sellers->add(false, QStringLiteral("Awa"), QStringLiteral("sun420"), QStringLiteral("seller")).value();
    context.sellers->add(false, QStringLiteral("Moussa"), QStringLiteral("moon77"), QStringLiteral("seller"));
    UserManagementScreen* screen = openScreen();

    // Rename, make a supervisor with the grant, leave the password empty: the old one stays.
    {
        auto task = screen->editSeller(awa);
        EXPECT_EQ(inOpenPage<KavloField>(QStringLiteral("sellerName"))->text(), QStringLiteral("Awa"));
        fillDialog(QStringLiteral("Awa Diallo"), QString(), QStringLiteral("supervisor"), true);
        save();
        kavlo_test::awaitDone(std::move(task));
        settle();
    }
    Json list = stored();
    ASSERT_EQ(list.size(), 2u);
    // The same id in the same position shows that the row was changed in place and not removed and
    // added again.
    EXPECT_EQ(list[0].value("id", std::string()), awa.id.toStdString());
    EXPECT_EQ(list[0].value("name", std::string()), "Awa Diallo");
    EXPECT_EQ(list[0].value("role", std::string()), "supervisor");
    EXPECT_TRUE(list[0].value("cashBox", false));
    EXPECT_EQ(QString::fromStdString(list[0].value("password", std::string())), SellerAccount::hashPassword(QStringLiteral("sun420")));
    EXPECT_EQ(messages.last(), QStringLiteral("green: Seller updated"));

    // Another account's password is refused and nothing changes.
    {
        // The account is taken from the screen, because "awa" still describes the state before the
        // rename.
        auto task = screen->editSeller(screen->accounts().front());
        fillDialog(QStringLiteral("Awa Diallo"), QStringLiteral("moon77"));
        save();
        kavlo_test::awaitDone(std::move(task));
        settle();
    }
    EXPECT_EQ(messages.last(), QStringLiteral("red: This password is used by another seller — choose another"));
    // Comparing the whole list also covers the cash-box grant, which fillDialog sets to false in
    // this second dialog: a refusal must not let the other fields through.
    EXPECT_EQ(stored(), list);
}

// The stored list turned unreadable while the screen showed it: neither a new account nor an edit
// is written over it, and the owner is told why in red.
TEST_F(UserManagementTest, AnUnreadableStaffListIsNotWrittenOverAndTheOwnerIsTold) {
    const SellerAccount awa =
        context.sellers->add(false, QStringLiteral("Awa"), QStringLiteral("sun420"), QStringLiteral("seller")).value();
    UserManagementScreen* screen = openScreen();
    ASSERT_EQ(screen->accounts().size(), 1u);
    const QString key = QString::fromLatin1(SellerService::storageKey);
    // Cut-off JSON, written behind the screen's back after it has loaded its one row.
    db().setString(key, "[{\"id\":");
    // The expected wording is fetched from the screen's own texts. The check after it makes sure
    // that the lookup gave the real sentence, otherwise an empty text could match an empty
    // message.
    const QString told = QStringLiteral("red: ") + UserManagementScreen::text(QStringLiteral("en"), "unreadable");
    ASSERT_TRUE(told.contains(QStringLiteral("could not be read"))) << told.toStdString();

    addThroughDialog(screen, QStringLiteral("Binta"), QStringLiteral("star99"));
    EXPECT_EQ(messages, QStringList{told});
    {
        auto task = screen->editSeller(awa);
        fillDialog(QStringLiteral("Awa Diallo"), QString());
        save();
        kavlo_test::awaitDone(std::move(task));
        settle();
    }
    EXPECT_EQ(messages, (QStringList{told, told}));
    // After both attempts the key holds nothing, and the broken text is kept aside unaltered and
    // only once, although two flows met the trouble.
    EXPECT_FALSE(db().getString(key));
    EXPECT_EQ(kavlo_test::keptAsideTexts(db()), std::vector<std::string>{"[{\"id\":"});
}

TEST_F(UserManagementTest, RemovalAsksFirstAndOnlyTheDeleteButtonRemoves) {
    context.sellers->add(false, QStringLiteral("Awa"), QStringLiteral("sun420"), QStringLiteral("seller"));
    const SellerAccount moussa =
        context.sellers->add(false, QStringLiteral("Moussa"), QStringLiteral("moon77"), QStringLiteral("seller")).value();
    UserManagementScreen* screen = openScreen();

    // The task is held while the question is on the screen; it finishes only when one of the two
    // buttons has been pressed.
    auto cancelled = screen->deleteSeller(moussa);
    auto* question = inOpenPage<QWidget>(QStringLiteral("deleteSellerDialog"));
    ASSERT_NE(question, nullptr);
    bool named = false;
    // Searches all labels of the dialog, so the test does not depend on which of them carries the
    // name. The quotation marks are part of the match.
    for (QLabel* l : question->findChildren<QLabel*>()) named = named || l->text().contains(QStringLiteral("\"Moussa\""));
    EXPECT_TRUE(named) << "the question names the account";
    click(inOpenPage<KavloButton>(QStringLiteral("confirmCancel")));
    kavlo_test::awaitDone(std::move(cancelled));
    settle();
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_TRUE(messages.isEmpty());

    // The same copy of the account can be used again, since the cancelled question changed
    // nothing.
    auto confirmed = screen->deleteSeller(moussa);
    click(inOpenPage<KavloButton>(QStringLiteral("confirmOk")));
    kavlo_test::awaitDone(std::move(confirmed));
    settle();
    const Json list = stored();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value("name", std::string()), "Awa");
    EXPECT_EQ(messages, QStringList{QStringLiteral("green: Seller deleted")});
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("sellerRow_") + moussa.id), nullptr);
}

TEST_F(UserManagementTest, CashBoxesButtonShowsOnlyWhenTheOverviewExists) {
    UserManagementScreen* without = openScreen();
    // The button is built in both cases and merely hidden without an overview, so it is the
    // visibility that is checked and not the presence.
    auto* hidden = without->findChild<KavloButton*>(QStringLiteral("sellerCashboxes"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->isVisible());

    nav->pop();
    settle();
    // The function is called when the button is pressed and makes a new page. The navigator then
    // shows that page on top, which the object name proves.
    UserManagementScreen* with = openScreen([] {
        auto* page = new QLabel(QStringLiteral("overview"));
        page->setObjectName(QStringLiteral("cashboxesOverview"));
        return page;
    });
    auto* button = with->findChild<KavloButton*>(QStringLiteral("sellerCashboxes"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    click(button);
    settle();
    ASSERT_NE(nav->top(), nullptr);
    EXPECT_EQ(nav->top()->objectName(), QStringLiteral("cashboxesOverview"));
}

TEST_F(UserManagementTest, ThePopupsCloseButtonIsInertWhileAnAccountDialogIsOpen) {
    // Built without openScreen, because the popup and not the navigator is to show it. No message
    // is recorded in this test for that reason.
    auto* screen = new UserManagementScreen(context);
    nav->push(new QLabel(QStringLiteral("settings")));
    // The popup opens over the page on top of the navigator, so a page has to be pushed first. Its
    // task stays unfinished until the popup closes and is awaited at the very end.
    auto popup = DesktopLayout::showModulePopup(nav->top(), screen);
    kavlo_test::processEventsFor(std::chrono::milliseconds(260));
    auto* close = window->findChild<DesktopWindowCloseButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->blocked());

    auto adding = screen->addSeller();
    fillDialog(QStringLiteral("Awa"), QStringLiteral("sun420"));
    // The button is blocked from the moment the account dialog is open. The click that follows is
    // sent all the same, to show that it has no effect.
    EXPECT_TRUE(close->blocked());
    click(close);
    kavlo_test::processEventsFor(std::chrono::milliseconds(260));
    // The popup and the dialog are still there, with what was typed.
    auto* name = inOpenPage<KavloField>(QStringLiteral("sellerName"));
    ASSERT_NE(name, nullptr) << "the account dialog was thrown away";
    EXPECT_EQ(name->text(), QStringLiteral("Awa"));
    EXPECT_NE(window->findChild<UserManagementScreen*>(), nullptr);

    save();
    kavlo_test::awaitDone(std::move(adding));
    settle();
    EXPECT_EQ(stored().size(), 1u);
    // With the dialog gone the close button closes the popup again.
    kavlo_test::processEventsFor(std::chrono::milliseconds(260));
    EXPECT_FALSE(close->blocked());
    click(close);
    // A value means that the popup's task finished within the waiting time, so this click, unlike
    // the earlier one, did close it.
    EXPECT_TRUE(kavlo_test::await(std::move(popup)).has_value());
}

}  // namespace

namespace {

// A store that cannot save: adding and removing are answered with a red message, never with
// silence, and the list on the screen stays as it was.
TEST_F(UserManagementTest, AStoreThatCannotSaveSaysSo) {
    const SellerAccount awa =
        context.sellers->add(false, QStringLiteral("Awa"), QStringLiteral("sun420"), QStringLiteral("seller")).value();
    UserManagementScreen* screen = openScreen();
    ASSERT_EQ(screen->accounts().size(), 1u);
    // A copy of the normal environment with only the folder changed to one that does not exist, so
    // saving fails there. The account is added and the screen opened before the switch, which
    // gives the screen a row it could wrongly lose.
    LocalDb::Environment broken = LocalDb::Environment::of(context, &clock);
    broken.supportDir = tempDir.path() + QStringLiteral("/missing/folder");
    context.store.setUp(broken);

    const QString failed = QStringLiteral("red: Could not save — please try again");
    messages.clear();
    addThroughDialog(screen, QStringLiteral("Binta"), QStringLiteral("star99"));
    EXPECT_EQ(messages, QStringList{failed});

    messages.clear();
    {
        auto task = screen->deleteSeller(awa);
        click(inOpenPage<KavloButton>(QStringLiteral("confirmOk")));
        kavlo_test::awaitDone(std::move(task));
        settle();
    }
    EXPECT_EQ(messages, QStringList{failed});
    // The confirmed removal failed to save, so the row must still be listed; taking it off the
    // screen first and saving afterwards would break this.
    ASSERT_EQ(screen->accounts().size(), 1u);
    EXPECT_EQ(screen->accounts().front().name, QStringLiteral("Awa"));
}

// The screen's flows wait only while the screen lives: one whose screen was taken off during the
// dialog ends there, and nothing is stored.
TEST_F(UserManagementTest, AFlowWhoseScreenWentDuringTheDialogEndsAndStoresNothing) {
    struct Outcome {
        bool wentOn = false;
        bool unwound = false;
    } outcome;
    // The flow is taken by value, so it lives in the coroutine's own frame, and the lambda
    // captures nothing that could go before the coroutine ends. The outcome is passed by pointer
    // and outlives the wait below.
    auto watch = [](QCoro::Task<> flow, Outcome* out) -> QCoro::Task<> {
        try {
            co_await std::move(flow);
            out->wentOn = true;
        } catch (const kavlo::ObjectGone&) {
            out->unwound = true;
        }
    };
    UserManagementScreen* screen = openScreen();
    // The returned task is dropped on purpose of the call: a QCoro coroutine keeps running without
    // it and reports through "outcome".
    watch(screen->addSeller(), &outcome);
    fillDialog(QStringLiteral("Awa"), QStringLiteral("sun420"));
    delete screen;  // the screen goes; its dialog closes with it
    // Waits for either ending, so a flow that wrongly goes on fails at once in the checks below
    // and does not use up the whole waiting time.
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return outcome.unwound || outcome.wentOn; }));
    EXPECT_TRUE(outcome.unwound);
    EXPECT_FALSE(outcome.wentOn);
    EXPECT_TRUE(stored().empty());
}

}  // namespace
