// The owner's sign-in and the account restore against the stand-in, in their exact order.

#include "sign_in_fixture.h"

#include "screens/auth/login_screen.h"
#include "screens/auth/owner_sign_in.h"
#include "screens/auth/phone_capture_screen.h"
#include "screens/onboarding/select_account_type_screen.h"
#include "account/account_phone.h"
#include "account/otp_service.h"
#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_snack.h"

using namespace kavlo_test;

namespace {
const QString kDemo = standin::GoogleOptions().demoEmail;
}

class OwnerSignInTest : public SignInTest {
protected:
    LoginScreen* openLogin() {
        auto* login = new LoginScreen(context);
        nav->push(login);
        nav->show();
        login->chooseOwner();
        return login;
    }
    bool signIn(LoginScreen* login) {
        SignInTarget target(login);
        return await(OwnerSignIn::signIn(context, {}, target)).value_or(false);
    }
    void finishAfterLogin() {
        kavlo_test::waitUntil([&] { return qobject_cast<PhoneCaptureScreen*>(nav->top()) != nullptr; });
        auto* phone = qobject_cast<PhoneCaptureScreen*>(nav->top());
        ASSERT_NE(phone, nullptr) << "the phone capture should follow a sign-in without a phone";
        awaitDone(phone->later());
        kavlo_test::waitUntil([&] { return qobject_cast<SelectAccountTypeScreen*>(nav->top()) != nullptr; });
        EXPECT_NE(qobject_cast<SelectAccountTypeScreen*>(nav->top()), nullptr);
        EXPECT_EQ(nav->depth(), 1);
    }
};

TEST_F(OwnerSignInTest, NewAccountRegistersItsOwnHandleLinksAndPulls) {
    const QString handle = state().userHandle();
    LoginScreen* login = openLogin();
    ASSERT_TRUE(signIn(login));
    EXPECT_TRUE(state().isLoggedIn());
    EXPECT_EQ(state().role(), UserRole::owner);
    EXPECT_EQ(state().userHandle(), handle);
    EXPECT_EQ(state().dataOwnerEmail(), kDemo);
    EXPECT_EQ(context.sync.workspaceId(), handle);
    EXPECT_EQ(context.sync.platform(), QStringLiteral("desktop"));
    EXPECT_TRUE(context.sync.pulledOnce()) << "a new account waits for its pull";
    EXPECT_TRUE(standin::sync::linkedDevices(*standin, handle).contains(state().deviceId()));
    EXPECT_TRUE(context.syncAuth.grant().has_value());
    finishAfterLogin();
    EXPECT_TRUE(account_phone::isCaptured(preferences()));
}

TEST_F(OwnerSignInTest, ExistingAccountOnANewDeviceAdoptsItsWorkspaceAndWipesOtherBooks) {
    const QString workspace = existingAccount(kDemo, QStringLiteral("KVL-AAAA-BBBB"));
    context.store.mainDb().setString(QStringLiteral("kavlo_sales"), R"([{"id":"local"}])");
    context.outbox.clear();  // sent before: the server holds them
    account_phone::skip(preferences());  // the wipe forgets the phone choice too
    ASSERT_NE(state().userHandle(), workspace);
    LoginScreen* login = openLogin();
    ASSERT_TRUE(signIn(login));
    EXPECT_EQ(state().userHandle(), workspace);
    EXPECT_TRUE(state().isLoggedIn());
    EXPECT_FALSE(context.store.mainDb().getString(QStringLiteral("kavlo_sales")).has_value());
    EXPECT_FALSE(account_phone::isCaptured(preferences()));
    EXPECT_EQ(context.sync.workspaceId(), workspace);
    EXPECT_TRUE(standin::sync::linkedDevices(*standin, workspace).contains(state().deviceId()));
    finishAfterLogin();
}

TEST_F(OwnerSignInTest, AnotherOwnersBooksAreWipedAndANewHandleMadeBeforeTheLink) {
    state().setDataOwnerEmail(QStringLiteral("previous.owner@example.com"));
    const QString oldHandle = state().userHandle();
    context.store.mainDb().setString(QStringLiteral("kavlo_sales"), R"([{"id":"theirs"}])");
    context.outbox.clear();  // sent before: the server holds them
    LoginScreen* login = openLogin();
    ASSERT_TRUE(signIn(login));
    EXPECT_NE(state().userHandle(), oldHandle);
    EXPECT_FALSE(context.store.mainDb().getString(QStringLiteral("kavlo_sales")).has_value());
    EXPECT_EQ(state().dataOwnerEmail(), kDemo);
    EXPECT_TRUE(standin::sync::linkedDevices(*standin, state().userHandle()).contains(state().deviceId()));
}

// Another owner's books whose last changes the server cannot be shown to hold are not wiped: the
// sign-in stops before the link, says which books wait, and leaves the device as it was.
TEST_F(OwnerSignInTest, AnotherOwnersChangesNotOnTheServerKeepTheBooksAndAreNamed) {
    state().setDataOwnerEmail(QStringLiteral("previous.owner@example.com"));
    const QString oldHandle = state().userHandle();
    context.sync.setIdentity(oldHandle, state().deviceId());
    context.store.mainDb().setString(QStringLiteral("kavlo_sales"), R"([{"id":"theirs"}])");  // marks it pending
    standin::Fault down;
    down.pathPrefix = QStringLiteral("/api/sync");
    down.status = 503;
    down.count = 1000;
    standin->scriptFault(down);
    LoginScreen* login = openLogin();
    EXPECT_FALSE(signIn(login));
    EXPECT_FALSE(state().isLoggedIn());
    EXPECT_EQ(state().userHandle(), oldHandle);
    EXPECT_EQ(state().dataOwnerEmail(), QStringLiteral("previous.owner@example.com"));
    EXPECT_EQ(context.store.mainDb().getString(QStringLiteral("kavlo_sales")), std::optional<std::string>(R"([{"id":"theirs"}])"));
    ASSERT_EQ(context.outbox.pending().size(), 1u);
    EXPECT_EQ(context.outbox.pending().front().key, QStringLiteral("kavlo_sales"));
    KavloSnackBar* bar = currentAppSnack(nav.get());
    ASSERT_NE(bar, nullptr);
    const QString sales = KavloLocalizations::t(state().locale(), "sales");
    EXPECT_TRUE(bar->snack().text.contains(QStringLiteral(": ") + sales + u'.')) << bar->snack().text.toStdString();
}

TEST_F(OwnerSignInTest, SameOwnerInAnotherCaseKeepsTheBooks) {
    state().setDataOwnerEmail(QStringLiteral("  ") + kDemo.toUpper() + QStringLiteral(" "));
    const QString handle = state().userHandle();
    context.store.mainDb().setString(QStringLiteral("kavlo_notes"), R"({"a":1})");
    ASSERT_TRUE(signIn(openLogin()));
    EXPECT_EQ(state().userHandle(), handle);
    EXPECT_TRUE(context.store.mainDb().getString(QStringLiteral("kavlo_notes")).has_value());
}

TEST_F(OwnerSignInTest, RefusedLinkLeavesTheOwnerSignedOut) {
    standin::Fault fault;
    fault.pathPrefix = QStringLiteral("/api/auth/google-link");
    fault.status = 503;
    standin->scriptFault(fault);
    LoginScreen* login = openLogin();
    EXPECT_FALSE(signIn(login));
    EXPECT_FALSE(state().isLoggedIn());
    EXPECT_FALSE(context.sync.isReady());
    EXPECT_EQ(nav->top(), login);
}

TEST_F(OwnerSignInTest, CancelledConsentReturnsToTheOwnerOptionsQuietly) {
    browser.choice = FollowingBrowser::Choice::deny;
    LoginScreen* login = openLogin();
    awaitDone(login->signIn());
    EXPECT_FALSE(login->busy());
    EXPECT_EQ(login->role(), QStringLiteral("owner"));
    EXPECT_FALSE(state().isLoggedIn());
    EXPECT_FALSE(context.syncAuth.grant().has_value());
}

TEST_F(OwnerSignInTest, AServerPhoneSkipsThePhoneCapture) {
    account_phone::reset(preferences());
    ASSERT_TRUE(signIn(openLogin()));
    SignInTarget target(nav->top());
    awaitDone(OwnerSignIn::goAfterLogin(context, {}, target, QStringLiteral("+22222123456")));
    EXPECT_NE(qobject_cast<SelectAccountTypeScreen*>(nav->top()), nullptr);
}

// ---- Restore ------------------------------------------------------------------------------------

struct HandleCase {
    const char* typed;
    const char* handle;  // nullptr: not a handle
};

class HandleFormTest : public ::testing::TestWithParam<HandleCase> {};

TEST_P(HandleFormTest, ReadsTypedHandles) {
    const auto result = OwnerSignIn::handleFrom(QString::fromUtf8(GetParam().typed));
    if (GetParam().handle) EXPECT_EQ(result, QString::fromUtf8(GetParam().handle));
    else EXPECT_FALSE(result.has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, HandleFormTest,
                         ::testing::Values(HandleCase{"  kvl-3f2a-9c1e ", "KVL-3F2A-9C1E"},
                                           HandleCase{"KVL-3F2A-9C1E", "KVL-3F2A-9C1E"},
                                           HandleCase{"KVL-3F2A-9C1", nullptr},
                                           HandleCase{"KVL3F2A9C1E", nullptr},
                                           HandleCase{"KVL-3G2A-9C1E", nullptr},
                                           HandleCase{"", nullptr}));

class RestoreTest : public SignInTest {
protected:
    // The error, or nothing when the owner was signed in.
    std::optional<RestoreError> restore(const QString& typed, bool proven = true) {
        // The code sent to the account's phone was typed back on this device.
        if (const auto handle = OwnerSignIn::handleFrom(typed); handle && proven)
            standin::account::proveRestore(*standin, *handle, state().deviceId());
        auto* login = new LoginScreen(context);
        nav->push(login);
        SignInTarget target(login);
        const auto result = await(OwnerSignIn::restoreByHandle(context, {}, target, typed));
        if (!result) return RestoreError::gone;  // did not finish: the await failed the test already
        return result->errorIfAny();
    }
};

TEST_F(RestoreTest, RestoreByHandleAdoptsTheWorkspace) {
    const QString workspace = existingAccount(QStringLiteral("owner@example.com"), QStringLiteral("KVL-3F2A-9C1E"));
    context.store.mainDb().setString(QStringLiteral("kavlo_sales"), R"([{"id":"x"}])");
    context.outbox.clear();  // sent before: the server holds them
    EXPECT_EQ(restore(QStringLiteral("  kvl-3f2a-9c1e ")), std::nullopt);
    EXPECT_EQ(state().userHandle(), workspace);
    EXPECT_TRUE(state().isLoggedIn());
    EXPECT_FALSE(context.store.mainDb().getString(QStringLiteral("kavlo_sales")).has_value());
    EXPECT_TRUE(state().dataOwnerEmail().isEmpty());
    kavlo_test::waitUntil([&] { return standin::sync::linkedDevices(*standin, workspace).contains(state().deviceId()); });
    EXPECT_TRUE(standin::sync::linkedDevices(*standin, workspace).contains(state().deviceId()));
}

TEST_F(RestoreTest, RestoringAnotherWorkspaceKeepsBooksTheServerWasNotSeenToHold) {
    const QString workspace = existingAccount(QStringLiteral("owner@example.com"), QStringLiteral("KVL-3F2A-9C1E"));
    const QString own = state().userHandle();
    context.store.mainDb().setString(QStringLiteral("kavlo_sales"), R"([{"id":"unsent"}])");  // marks it pending
    EXPECT_EQ(restore(workspace), RestoreError::unsentChanges);
    EXPECT_FALSE(state().isLoggedIn());
    EXPECT_EQ(state().userHandle(), own);
    EXPECT_EQ(context.store.mainDb().getString(QStringLiteral("kavlo_sales")), std::optional<std::string>(R"([{"id":"unsent"}])"));
    EXPECT_EQ(context.outbox.pending().size(), 1u);
    EXPECT_FALSE(standin::sync::linkedDevices(*standin, workspace).contains(state().deviceId()));
}

TEST_F(RestoreTest, RestoreOutcomesTable) {
    struct Case {
        QString typed;
        RestoreError expected;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("KVL-3F2A-9C1"), RestoreError::invalid},
        {QStringLiteral("KVL-0000-0000"), RestoreError::notFound},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(restore(c.typed), c.expected) << c.typed.toStdString();
        EXPECT_FALSE(state().isLoggedIn());
    }
    standin::Fault fault;
    fault.pathPrefix = QStringLiteral("/api/subscriptions/restore");
    fault.status = 500;
    standin->scriptFault(fault);
    EXPECT_EQ(restore(QStringLiteral("KVL-0000-0000")), RestoreError::failed);
    EXPECT_FALSE(state().isLoggedIn());
}

TEST_F(RestoreTest, RestoreNeedsTheCodeSentToTheAccountsPhoneTypedBackHere) {
    const QString workspace = existingAccount(QStringLiteral("owner@example.com"), QStringLiteral("KVL-3F2A-9C1E"));
    const QString phone = QStringLiteral("+22236123456");
    standin::account::setAccountPhone(*standin, workspace, phone);
    const QString device = state().deviceId();
    // The handle alone, which sellers are shown, gets nothing.
    EXPECT_EQ(restore(workspace, false), RestoreError::failed);
    EXPECT_FALSE(state().isLoggedIn());

    OtpService& otp = *context.otp;
    const auto send = [&](const QString& to) {
        std::optional<OtpError> failed;
        bool sent = false;
        awaitDone(otp.sendOtp(device, QStringLiteral("en"), [&] { sent = true; }, [&](OtpError e) { failed = e; }, to, workspace,
                              QStringLiteral("sms"), QStringLiteral("restore")));
        return sent && !failed;
    };
    // Another phone gets the same answer and no code: nothing is told about the account.
    EXPECT_TRUE(send(QStringLiteral("+22236999999")));
    EXPECT_FALSE(standin::account::lastRestoreCode(*standin, workspace, device));
    EXPECT_EQ(await(otp.verifyCode(QStringLiteral("123456")))->kind, OtpVerifyResult::Kind::wrongCode);
    EXPECT_EQ(restore(workspace, false), RestoreError::failed);

    ASSERT_TRUE(send(phone));
    const auto code = standin::account::lastRestoreCode(*standin, workspace, device);
    ASSERT_TRUE(code);
    const QString wrong = *code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    EXPECT_EQ(await(otp.verifyCode(wrong))->kind, OtpVerifyResult::Kind::wrongCode);
    EXPECT_EQ(restore(workspace, false), RestoreError::failed);
    EXPECT_TRUE(await(otp.verifyCode(*code))->ok());
    EXPECT_EQ(restore(workspace, false), std::nullopt);
    EXPECT_TRUE(state().isLoggedIn());
    EXPECT_EQ(state().userHandle(), workspace);
}

TEST_F(RestoreTest, RestoringTheDevicesOwnHandleWipesNothing) {
    const QString own = state().userHandle();
    existingAccount(QStringLiteral("owner@example.com"), own);
    context.store.mainDb().setString(QStringLiteral("kavlo_sales"), R"([{"id":"mine"}])");
    EXPECT_EQ(restore(own), std::nullopt);
    EXPECT_TRUE(context.store.mainDb().getString(QStringLiteral("kavlo_sales")).has_value());
}

TEST_F(RestoreTest, GoogleRestoreNeedsAnAccountThatIsNewToThisDevice) {
    auto* login = new LoginScreen(context);
    nav->push(login);
    SignInTarget target(login);
    // The demo account is unknown: the link opens it for this very device, which is then not new.
    EXPECT_EQ(await(OwnerSignIn::restoreViaGoogle(context, {}, target)), false);
    EXPECT_FALSE(state().isLoggedIn());
}
