#pragma once
// The settings against the in-process stand-in: the sync fixture's workspace (owner grant held,
// device A's store), an app state in the test's preferences, and a window to show screens and
// dialogs in.

#include "../sync/sync_fixture.h"

#include "models/app_state.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/local_auth.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_tiles.h"
#include "security/inventory_password.h"
#include "wait.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_modal.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

namespace kavlo_test {

class SettingsTest : public SyncTest {
public:
    void SetUp() override {
        SyncTest::SetUp();
        if (HasFatalFailure()) return;
        preferences().setString(QStringLiteral("deviceId"), QStringLiteral("device-A"));
        preferences().setString(QStringLiteral("userHandle"), workspace);
        preferences().setString(QStringLiteral("language"), QStringLiteral("en"));
        preferences().setBool(QStringLiteral("isLoggedIn"), true);
        context.appState = std::make_unique<AppState>(preferences(), context.config, *context.clock);
        state().loadPreferences();
        context.inventoryPassword->configure(&a.prefs, &secureStorage());
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        window->show();
    }

    void TearDown() override {
        window.reset();
        processEventsFor(std::chrono::milliseconds(5));
        SyncTest::TearDown();
    }

    AppState& state() { return *context.appState; }
    MemoryPreferences& prefs() { return preferences(); }
    DeviceServices* device() { return context.device.get(); }

    SettingsScreen* makeScreen(std::optional<QString> section = std::nullopt) {
        auto* screen = new SettingsScreen(context, auth, std::move(section), {}, window.get());
        screen->resize(400, 700);
        screen->show();
        return screen;
    }

    // Waits until `find` gives a widget (dialogs open with an animation), at most 3 s.
    template <typename W = QWidget>
    W* waitFor(const QString& name) {
        return kavlo_test::waitForShown<W>(window.get(), name);
    }

    void waitUntil(const std::function<bool()>& done, int ms = 5000) {
        kavlo_test::waitUntil(done, std::chrono::milliseconds(ms));
    }

    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    FakeLocalAuth auth;
    std::unique_ptr<QWidget> window;
};

}  // namespace kavlo_test
