// The logout against the stand-in: what is uploaded, when the books are wiped, and what stays.

#include "settings_fixture.h"

#include "screens/settings/logout_flow.h"
#include "account/account_phone.h"
#include "net/drive_sync_service.h"
#include "account/session_end.h"

namespace kavlo_test {

class LogoutTest : public SettingsTest {
public:
    void SetUp() override {
        SettingsTest::SetUp();
        if (HasFatalFailure()) return;
        write(a, QStringLiteral("kavlo_sales"), R"([{"id":"s1","total":10.0}])");
        write(a, QStringLiteral("inst_docs"), R"([{"id":"d1"}])", QStringLiteral("institution"));
        preferences().setString(QString::fromLatin1(account_phone::phoneKey), QStringLiteral("+22222123456"));
        state().setActiveSection(QStringLiteral("merchant"));
    }

    // Starts the logout; `answers` are clicked in the retry/leave dialog each time it shows.
    settings::LogoutResult logout(QStringList answers = {}) {
        std::optional<settings::LogoutResult> result;
        [](SettingsTest* self, DriveSyncService* drive, std::optional<settings::LogoutResult>* out) -> QCoro::Task<> {
            // Named arguments: GCC 12 destroys temporaries handed to a coroutine in co_await twice.
            QPointer<QWidget> window(self->window.get());
            const QString language = QStringLiteral("en");
            *out = co_await settings::runLogout(window, *self->device(), self->state(), self->prefs(), drive, language);
        }(this, context.drive.get(), &result);
        for (const QString& answer : answers) {
            QWidget* button = waitFor(answer);
            EXPECT_NE(button, nullptr) << "no retry/leave dialog for " << answer.toStdString();
            if (!button) break;
            const QPointer<QWidget> pressed(button);
            click(button);
            waitUntil([&] { return !pressed || !pressed->isVisible(); });  // the dialog leaves
        }
        waitUntil([&] { return result.has_value(); }, 15000);
        EXPECT_TRUE(result.has_value()) << "the logout did not end";
        settle();
        return result.value_or(settings::LogoutResult{});
    }

    void expectSessionEndedKeepingDevice() {
        EXPECT_FALSE(state().isLoggedIn());
        EXPECT_FALSE(context.syncAuth.grant().has_value());
        EXPECT_EQ(state().deviceId(), QStringLiteral("device-A"));
        EXPECT_EQ(state().userHandle(), workspace);
        EXPECT_EQ(state().locale(), QStringLiteral("en"));
    }

    void expectBooksKept() {
        EXPECT_TRUE(context.store.mainDb().getString(QStringLiteral("kavlo_sales")).has_value());
        EXPECT_TRUE(context.store.named(QStringLiteral("institution")).getString(QStringLiteral("inst_docs")).has_value());
        EXPECT_FALSE(context.outbox.pending().empty());
        EXPECT_TRUE(context.sync.isReady());
        EXPECT_TRUE(preferences().getString(QString::fromLatin1(account_phone::phoneKey)).has_value());
        EXPECT_EQ(state().activeSection(), std::nullopt);  // signing out clears it in every case
    }
};

TEST_F(LogoutTest, AllTakenWipesTheBooksAndKeepsTheDevice) {
    const auto result = logout();
    EXPECT_TRUE(result.ended);
    EXPECT_TRUE(result.wiped);
    EXPECT_EQ(result.uploads, 1);
    EXPECT_EQ(onServer(QStringLiteral("kavlo_sales")), std::optional<std::string>(R"([{"id":"s1","total":10.0}])"));
    EXPECT_TRUE(onServer(QStringLiteral("inst_docs"), QStringLiteral("institution")).has_value());
    EXPECT_FALSE(context.store.hasAnyData());
    EXPECT_FALSE(context.store.mainDb().getString(QStringLiteral("kavlo_sales")).has_value());
    EXPECT_TRUE(context.outbox.pending().empty());
    EXPECT_FALSE(context.sync.isReady());
    EXPECT_FALSE(preferences().getString(QString::fromLatin1(account_phone::phoneKey)).has_value());
    expectSessionEndedKeepingDevice();
}

TEST_F(LogoutTest, TheContextsDriveSignInIsForgotten) {
    context.drive = std::make_unique<DriveSyncService>(context.config, secureStorage(), urlLauncher());
    const QString credsKey = QString::fromLatin1(DriveSyncService::credsKey);
    ASSERT_TRUE(await(secureStorage().write(credsKey, QStringLiteral("{}"))).value_or(false));
    ASSERT_TRUE(secureStorage().values().contains(credsKey));
    EXPECT_TRUE(logout().ended);
    waitUntil([&] { return !secureStorage().values().contains(credsKey); });
    EXPECT_FALSE(secureStorage().values().contains(credsKey));
}

TEST_F(LogoutTest, SomeRejectedOffersRetryThenLeavingKeepsEverything) {
    standin::sync::rejectBlob(*standin, workspace, QStringLiteral("kavlo"), QStringLiteral("kavlo_sales"));
    const auto result = logout({QStringLiteral("retrySync"), QStringLiteral("logoutAnyway")});
    EXPECT_TRUE(result.ended);
    EXPECT_FALSE(result.wiped);
    EXPECT_EQ(result.uploads, 2);
    // The refused blob stays pending; the accepted one left the outbox but stays in the books.
    EXPECT_TRUE(context.outbox.pendingTime(QStringLiteral("kavlo"), QStringLiteral("kavlo_sales")).has_value());
    expectBooksKept();
    expectSessionEndedKeepingDevice();
}

TEST_F(LogoutTest, ServerDownWipesNothing) {
    context.sync.shutdown();
    context.sync.init(refusedAddress());
    context.sync.initAuth();
    const auto result = logout({QStringLiteral("logoutAnyway")});
    EXPECT_TRUE(result.ended);
    EXPECT_FALSE(result.wiped);
    expectBooksKept();
    expectSessionEndedKeepingDevice();
}

TEST_F(LogoutTest, WithoutSyncIdentityOnlyLeavingEndsIt) {
    context.sync.clearIdentity();
    const auto result = logout({QStringLiteral("retrySync"), QStringLiteral("logoutAnyway")});
    EXPECT_EQ(result.uploads, 2);
    EXPECT_FALSE(result.wiped);
    EXPECT_TRUE(context.store.hasAnyData());
}

// A list emptied on this device is uploaded too, so the wipe does not bring the old list back.
TEST_F(LogoutTest, AnEmptiedListReachesTheServerBeforeTheWipe) {
    ASSERT_TRUE(pull(a));  // the server now holds the list and the device pushes its writes
    write(a, QStringLiteral("kavlo_sales"), R"([{"id":"s1","total":10.0}])");
    ASSERT_TRUE(onServer(QStringLiteral("kavlo_sales")).has_value());
    context.sync.setPulledOnce(false);  // the emptying stays pending
    write(a, QStringLiteral("kavlo_sales"), "[]");
    ASSERT_TRUE(isPending(a, QStringLiteral("kavlo_sales")));
    const auto result = logout();
    EXPECT_TRUE(result.wiped);
    EXPECT_EQ(onServer(QStringLiteral("kavlo_sales")), std::optional<std::string>("[]"));
}

// The session end runs to its end even when the settings panel closed during the upload.
TEST_F(LogoutTest, ClosingThePanelDuringTheUploadStillEndsTheSession) {
    standin::Fault slow;
    slow.pathPrefix = QStringLiteral("/api/sync/push");
    slow.delayMs = 400;
    standin->scriptFault(slow);
    auto* panel = new QWidget(window.get());
    std::optional<settings::LogoutResult> result;
    [](SettingsTest* self, DriveSyncService* drive, QWidget* panel, std::optional<settings::LogoutResult>* out) -> QCoro::Task<> {
        QPointer<QWidget> window(self->window.get());
        QPointer<QWidget> panelGuard(panel);
        const QString language = QStringLiteral("en");
        *out = co_await settings::runLogout(window, *self->device(), self->state(), self->prefs(), drive, language, panelGuard);
    }(this, context.drive.get(), panel, &result);
    processEventsFor(std::chrono::milliseconds(50));
    delete panel;
    waitUntil([&] { return result.has_value(); }, 15000);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->wiped);
    EXPECT_FALSE(context.store.hasAnyData());
    EXPECT_FALSE(state().isLoggedIn());
}

TEST(SessionEndTexts, DeletionErrorsAndDates) {
    EXPECT_EQ(session_end::deletionErrorKey({403, QStringLiteral("HTTP 403")}), QStringLiteral("del_err_proof"));
    EXPECT_EQ(session_end::deletionErrorKey({400, QStringLiteral("proof_required")}), QStringLiteral("del_err_proof"));
    EXPECT_EQ(session_end::deletionErrorKey({0, QStringLiteral("network")}), QStringLiteral("del_err"));
    EXPECT_EQ(session_end::deletionErrorKey({500, QStringLiteral("HTTP 500")}), QStringLiteral("del_err"));
    EXPECT_EQ(session_end::formatDate(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(session_end::formatDate(QDateTime(QDate(2025, 3, 7), QTime(23, 30))), QStringLiteral("2025-03-07"));
}

}  // namespace kavlo_test
