#pragma once
// A device that signs in against the in-process stand-in: the account service, the sync server
// and Google's endpoints, a browser that follows the consent page, the local store in the test's
// folder and one app state.

#include "../account/account_fixture.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "screens/auth/sign_in_browser_page.h"
#include "net/drive_sync_service.h"
#include "storage/local_db.h"
#include "sync/server_sync_service.h"
#include "sync/sync_outbox.h"
#include "standin_sync.h"
#include "utils/clock.h"

#include <memory>

namespace kavlo_test {

class SignInTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        standin::registerSyncRoutes(*standin);
        context.sync.init(standin.baseUrl() + QStringLiteral("/api/sync"));
        context.sync.initAuth();
        clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120")));
        context.store.setUp(LocalDb::Environment::of(context, &clock));
        context.outbox.clear();
        context.appState = std::make_unique<AppState>(preferences(), context.config, clock);
        context.appState->loadPreferences();
        context.drive = std::make_unique<DriveSyncService>(context.config, secureStorage(), urlLauncher());
        context.drive->setBrowserPage(signInBrowserPages([this] { return context.appState->locale(); }));
        drive = context.drive.get();
        urlLauncher().handler = [this](const QUrl& url) { browser.open(url); };
        nav = std::make_unique<Navigator>();
        nav->resize(1000, 700);
    }

    void TearDown() override {
        kavlo_test::waitUntil([this] { return context.sync.busy() == 0; });
        nav.reset();
        drive = nullptr;
        context.drive.reset();
        context.sync.shutdown();
        context.sync.resetForLogout();
        context.appState.reset();
        context.store.setUp({});
        context.outbox.clear();
        AccountTest::TearDown();
    }

    // Another account on the stand-in that already has a workspace (and a device of its own).
    QString existingAccount(const QString& email, const QString& handle) {
        const auto link = linkOwner(email, handle, QStringLiteral("other-device"));
        EXPECT_TRUE(link.has_value());
        context.syncAuth.forget();
        awaitDone(context.syncAuth.loadGrant(secureStorage(), preferences()));
        return handle;
    }


    AppState& state() { return *context.appState; }

    FakeClock clock;
    FollowingBrowser browser;
    DriveSyncService* drive = nullptr;  // the context's
    std::unique_ptr<Navigator> nav;
};

}  // namespace kavlo_test
