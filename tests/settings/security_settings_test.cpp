// The security section with a local-authentication double: the app lock, the owner PIN at start
// and the inventory password.

#include "settings_fixture.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"

#include <QLabel>
#include <stdexcept>

namespace kavlo_test {

namespace {

// A system service whose request breaks with an exception.
class BrokenLocalAuth final : public LocalAuth {
public:
    // Both availability questions are answered with yes, so the flow gets as far as the request
    // that throws.
    QCoro::Task<bool> canCheckBiometrics() override { co_return true; }
    QCoro::Task<bool> isDeviceSupported() override { co_return true; }
    QCoro::Task<kavlo::Result<bool, LocalAuthError>> authenticate(QString, LocalAuthOptions) override {
        throw std::runtime_error("the service is gone");
        // Never reached, but it makes this function a coroutine. Without it the exception would
        // leave the plain call instead of being rethrown where the task is awaited.
        co_return false;
    }
};

}  // namespace

// Records what the screen tells the user, so tests can compare the exact texts and also prove that
// nothing was said.
class SecuritySettingsTest : public SettingsTest {
public:
    QStringList messages;
    // Gets one entry with each message, so the two lists match by index until a test clears one of
    // them.
    QList<bool> failures;

    // Without an argument the screen uses the fixture's own double. A double passed in is used by
    // reference, so it has to live as long as the screen may still call it.
    SettingsScreen* screenWithMessages(LocalAuth* other = nullptr) {
        auto* screen = other ? new SettingsScreen(context, *other, QStringLiteral("merchant"), {}, window.get())
                             : makeScreen(QStringLiteral("merchant"));
        QObject::connect(screen, &SettingsScreen::messageShown, [this](const QString& t, bool failure) {
            messages << t;
            failures << failure;
        });
        return screen;
    }
};

TEST_F(SecuritySettingsTest, AppLockTurnsOnAfterAuthenticationAndOffWithout) {
    SettingsScreen* screen = screenWithMessages();
    ASSERT_TRUE(awaitDone(screen->toggleLock(true)));
    EXPECT_TRUE(state().lockEnabled());
    // One request for switching on; the same count after switching off shows that no second one
    // was made.
    EXPECT_EQ(auth.requests, 1);
    EXPECT_EQ(auth.lastReason, QStringLiteral("Authenticate to access Kavlo"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("App lock enabled")});

    ASSERT_TRUE(awaitDone(screen->toggleLock(false)));
    EXPECT_FALSE(state().lockEnabled());
    EXPECT_EQ(auth.requests, 1) << "turning off asks nothing";
}

TEST_F(SecuritySettingsTest, ALockRequestAnsweredAfterTheScreenWentEnablesNothing) {
    // Becomes null by itself once the screen is deleted.
    QPointer<SettingsScreen> screen = screenWithMessages();
    // Keeps the request unanswered, so the screen can be deleted while its flow is suspended.
    auth.holdRequests = true;
    // Has three states: empty while the flow runs, false when it ended normally, true when it
    // ended because its object was gone.
    std::optional<bool> unwound;
    // The values come in as parameters, which are copied into the coroutine's frame. Captures
    // would live in the temporary lambda, which is gone when the coroutine resumes.
    [](SettingsScreen* s, std::optional<bool>* out) -> QCoro::Task<> {
        try {
            co_await s->toggleLock(true);
            *out = false;
        } catch (const kavlo::ObjectGone&) {
            *out = true;
        }
    }(screen, &unwound);
    // Without this wait the screen might be deleted before the service was asked at all, which is
    // a different case.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return auth.pending(); }));
    delete screen;
    // The answer is yes on purpose: a refusal would leave the lock off anyway and prove nothing.
    auth.finish(true);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return unwound.has_value(); }));
    EXPECT_TRUE(*unwound) << "the flow ends where its screen went";
    EXPECT_FALSE(state().lockEnabled());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SecuritySettingsTest, AppLockStaysOffWhenRefusedOrUnavailable) {
    SettingsScreen* screen = screenWithMessages();
    auth.result = false;
    ASSERT_TRUE(awaitDone(screen->toggleLock(true)));
    EXPECT_FALSE(state().lockEnabled());
    EXPECT_TRUE(messages.isEmpty()) << "a refusal says nothing";

    // Neither biometrics nor a device lock is on offer now, so the flow must stop before it asks.
    auth.biometrics = false;
    auth.deviceSupported = false;
    ASSERT_TRUE(awaitDone(screen->toggleLock(true)));
    EXPECT_FALSE(state().lockEnabled());
    // The one request is the refused one from above.
    EXPECT_EQ(auth.requests, 1) << "no request without a lock method";
    EXPECT_EQ(messages, QStringList{QStringLiteral("No lock method configured on this device")});
    // A single entry: the refusal reported nothing, and the missing lock method is reported as a
    // failure.
    EXPECT_EQ(failures, QList<bool>{true});
}

TEST_F(SecuritySettingsTest, TheUnavailableServiceCannotSwitchTheLockOn) {
    UnavailableLocalAuth none;
    SettingsScreen* screen = screenWithMessages(&none);
    // The flow has to end by itself here, with the same text as on a device where no lock is
    // configured.
    ASSERT_TRUE(awaitDone(screen->toggleLock(true)));
    EXPECT_FALSE(state().lockEnabled());
    EXPECT_EQ(messages, QStringList{QStringLiteral("No lock method configured on this device")});
}

TEST_F(SecuritySettingsTest, PlatformErrorsMapToTheirMessages) {
    const std::vector<std::pair<LocalAuthError, QString>> cases = {
        {LocalAuthError::notEnrolled, QStringLiteral("No lock method configured on this device")},
        {LocalAuthError::lockedOut, QStringLiteral("Too many attempts — use your PIN/password")},
        {LocalAuthError::failed, QStringLiteral("Temporary error — please try again")},
    };
    for (const auto& [error, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(error));
        messages.clear();
        // A new double for each case, so its request count starts from zero.
        FakeLocalAuth failing;
        failing.error = error;
        SettingsScreen* screen = screenWithMessages(&failing);
        ASSERT_TRUE(awaitDone(screen->toggleLock(true)));
        EXPECT_FALSE(state().lockEnabled());
        EXPECT_EQ(failing.requests, 1);
        EXPECT_EQ(messages, QStringList{expected});
        // Deleted before the double it was given goes out of scope at the end of this round.
        delete screen;
    }
    // A service that breaks outright reads as a temporary error.
    messages.clear();
    BrokenLocalAuth broken;
    SettingsScreen* screen = screenWithMessages(&broken);
    // The exception must be handled inside the flow: it has to end normally and leave a message.
    ASSERT_TRUE(awaitDone(screen->toggleLock(true)));
    EXPECT_FALSE(state().lockEnabled());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Temporary error — please try again")});
    delete screen;
}

TEST_F(SecuritySettingsTest, PinAtStartWithAStoredPinTurnsOnWithoutADialog) {
    // Stored before the switch is used. Without a PIN the flow would wait on its dialog and not
    // end by itself, as the next test shows.
    state().setOwnerPin(QStringLiteral("2468"));
    SettingsScreen* screen = makeScreen(QStringLiteral("merchant"));
    ASSERT_TRUE(awaitDone(screen->togglePinAtStart(true)));
    EXPECT_TRUE(state().pinLockOnStart());
    // The change-PIN tile and the auto-lock row appear with it.
    screen->openSection(settings::Section::security);
    auto* dialog = waitFor<settings::SectionDialog>(QStringLiteral("settingsSection_security"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->item(settings::Item::changePin), nullptr);
    EXPECT_NE(dialog->item(settings::Item::autoLock), nullptr);
    screen->setAutoLock(15);
    EXPECT_EQ(state().autoLockMinutes(), 15);
}

TEST_F(SecuritySettingsTest, PinAtStartWithoutAPinStaysOffWhenTheDialogIsClosed) {
    SettingsScreen* screen = makeScreen(QStringLiteral("merchant"));
    std::optional<bool> done;
    // Started without waiting for its end, because the dialog it opens has to be closed from this
    // test.
    [](SettingsScreen* s, std::optional<bool>* out) -> QCoro::Task<> {
        co_await s->togglePinAtStart(true);
        *out = true;
    }(screen, &done);
    processEventsFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(done.has_value()) << "the set-PIN dialog comes first";
    // Escape closes the dialog page without a PIN.
    auto* host = window->findChild<KavloModalHost*>();
    ASSERT_NE(host, nullptr);
    // An empty result stands for closing without a PIN. The flow then resumes and must leave the
    // switch off.
    host->closeWith({});
    waitUntil([&] { return done.has_value(); });
    EXPECT_FALSE(state().pinLockOnStart());
    EXPECT_FALSE(state().hasOwnerPin());
}

TEST_F(SecuritySettingsTest, InventoryPasswordSheetChecksThenStoresAllFour) {
    SettingsScreen* screen = screenWithMessages();
    std::optional<bool> saved;
    // Stays suspended while the sheet is open, so the steps below can fill it in; the result
    // arrives when it closes.
    [](SettingsScreen* s, std::optional<bool>* out) -> QCoro::Task<> { *out = co_await s->showSetPasswordDialog(); }(
        screen, &saved);
    auto* phone = waitFor<KavloField>(QStringLiteral("invPhone"));
    ASSERT_NE(phone, nullptr);
    // The wait for the phone field has shown that the sheet is open, so its other widgets are
    // looked up directly.
    auto* password = window->findChild<KavloField*>(QStringLiteral("invPassword"));
    auto* confirm = window->findChild<KavloField*>(QStringLiteral("invConfirm"));
    auto* error = window->findChild<QLabel*>(QStringLiteral("invError"));
    auto* save = window->findChild<KavloButton*>(QStringLiteral("invSave"));

    // The checks run in order: phone, password, then whether the two passwords match. Spaces alone
    // do not count as a phone number.
    phone->setText(QStringLiteral("   "));
    click(save);
    EXPECT_EQ(error->text(), QStringLiteral("Enter phone number to recover password later"));
    phone->setText(QStringLiteral(" 22123456 "));
    click(save);
    EXPECT_EQ(error->text(), QStringLiteral("Enter your password"));
    // Passwords are compared with their spaces, so this one and the confirmation without them do
    // not match.
    password->setText(QStringLiteral(" pw "));
    confirm->setText(QStringLiteral("pw"));
    click(save);
    EXPECT_EQ(error->text(), QStringLiteral("Passwords do not match"));
    confirm->setText(QStringLiteral(" pw "));
    click(save);
    waitUntil([&] { return saved.has_value(); });
    ASSERT_EQ(saved, std::optional<bool>(true));

    InventoryPasswordService& store = *context.inventoryPassword;
    EXPECT_TRUE(await(store.isEnabled()).value_or(false));
    EXPECT_TRUE(await(store.verify(QStringLiteral(" pw "))).value_or(false)) << "stored as typed";
    // The fallback is true, so a failed check cannot pass for a rejected password.
    EXPECT_FALSE(await(store.verify(QStringLiteral("pw"))).value_or(true));
    // The phone number, unlike the password, is stored without the spaces typed around it.
    EXPECT_EQ(await(store.getPhone()).value_or(std::nullopt), std::optional<QString>(QStringLiteral("22123456")));
    // Not typed in this test: the sheet supplies the country code itself.
    EXPECT_EQ(await(store.getPhoneCode()).value_or(std::nullopt), std::optional<QString>(QStringLiteral("+222")));
    EXPECT_TRUE(screen->inventoryPasswordOn());
    EXPECT_EQ(messages.last(), KavloLocalizations::t(QStringLiteral("en"), "inv_pwd_activated"));
}

TEST_F(SecuritySettingsTest, AWrongInventoryPasswordKeepsTheProtectionOn) {
    InventoryPasswordService& store = *context.inventoryPassword;
    // The protection is set up through the service before the screen exists, so the screen has to
    // read it from there.
    ASSERT_TRUE(await(store.setPassword(QStringLiteral("secret"))).value_or(false));
    ASSERT_TRUE(await(store.setEnabled(true)).value_or(false));
    SettingsScreen* screen = screenWithMessages();
    // The screen learns the stored setting asynchronously.
    waitUntil([screen] { return screen->inventoryPasswordOn(); });
    ASSERT_TRUE(screen->inventoryPasswordOn());

    // The wrong password has to come first, because the right one switches off the protection that
    // both rounds start from.
    for (const auto& [typed, off] : std::vector<std::pair<QString, bool>>{{QStringLiteral("wrong"), false},
                                                                          {QStringLiteral("secret"), true}}) {
        std::optional<bool> done;
        [](SettingsScreen* s, std::optional<bool>* out) -> QCoro::Task<> {
            co_await s->toggleInventoryPassword(false);
            *out = true;
        }(screen, &done);
        auto* field = waitFor<KavloField>(QStringLiteral("invVerifyField"));
        ASSERT_NE(field, nullptr);
        field->setText(typed);
        click(window->findChild<KavloButton*>(QStringLiteral("invVerifyGo")));
        waitUntil([&] { return done.has_value(); });
        // Lets the closed dialog disappear, so the next round does not find the old field.
        processEventsFor(std::chrono::milliseconds(250));
        EXPECT_EQ(screen->inventoryPasswordOn(), !off) << typed.toStdString();
        EXPECT_EQ(await(store.isEnabled()).value_or(true), !off);
    }
    // One message for two rounds: the right password switches the protection off without a text.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Wrong Password")});
}

TEST_F(SecuritySettingsTest, IDontRememberWithoutAPhoneEndsWithTheSupportText) {
    SettingsScreen* screen = screenWithMessages();
    std::optional<bool> done;
    [](SettingsScreen* s, std::optional<bool>* out) -> QCoro::Task<> {
        co_await s->showChangePhoneDialog();
        *out = true;
    }(screen, &done);
    click(waitFor(QStringLiteral("confirmCancel")));  // "I don't remember"
    waitUntil([&] { return done.has_value(); });
    // This test stores no phone number, so the flow has none to fall back on and ends with this
    // text.
    EXPECT_EQ(messages, QStringList{QStringLiteral("No registered phone number. Contact support.")});
}

}  // namespace kavlo_test
