#pragma once
// The access screens shown in a window and driven with QTest: a signed-in owner's device (its
// grant for the workspace held on the in-process stand-in, which keeps the one-time codes it
// sends), the local store in the test's folder, one app state on a clock that moves only when told,
// and a navigation stack to push the screens on.

#include "../account/account_fixture.h"

#include "navigation/navigator.h"
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "platform/machine_identity.h"
#include "security/inventory_password.h"
#include "storage/local_db.h"
#include "security/machine_id.h"
#include "account/otp_service.h"
#include "sync/sync_outbox.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "utils/clock.h"
#include "wait.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

namespace kavlo_test {

// A task left running while the test drives the dialogs it opens.
template <typename T>
struct Running {
    std::optional<T> value;
    bool done = false;
};

class AccessScreensTest : public AccountTest {
protected:
    static inline const QString kHandle = QStringLiteral("KVL-1A2B-3C4D");
    static inline const QString kDevice = QStringLiteral("device-A");
    static inline const QString kEmail = QStringLiteral("amina.owner@example.com");

    void SetUp() override {
        AccountTest::SetUp();
        if (HasFatalFailure()) return;
        clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120")));
        context.store.setUp(LocalDb::Environment::of(context, &clock));
        context.outbox.clear();
        preferences().setString(QStringLiteral("deviceId"), kDevice);
        preferences().setString(QStringLiteral("userHandle"), kHandle);
        preferences().setString(QStringLiteral("language"), QStringLiteral("en"));
        preferences().setBool(QStringLiteral("isLoggedIn"), true);
        context.appState = std::make_unique<AppState>(preferences(), context.config, clock);
        state().loadPreferences();
        context.inventoryPassword->configure(&preferences(), &secureStorage());
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        layout->addWidget(nav);
        window->show();
    }

    void TearDown() override {
        window.reset();
        processEventsFor(std::chrono::milliseconds(5));
        context.appState.reset();
        context.store.setUp({});
        context.outbox.clear();
        AccountTest::TearDown();
    }

    AppState& state() { return *context.appState; }

    // The owner's grant for the workspace, which the one-time codes need.
    void signInOwner() { ASSERT_TRUE(linkOwner(kEmail, kHandle, kDevice).has_value()); }

    // The named widget once it is shown (dialogs open with an animation), at most 3 s.
    template <typename W = QWidget>
    W* waitFor(const QString& name) {
        return kavlo_test::waitForShown<W>(window.get(), name);
    }

    // Waits until the named widget is gone or hidden (a dialog closing), at most 3 s.
    bool waitGone(const QString& name) {
        return kavlo_test::waitUntil(
            [&] {
                auto* w = window->findChild<QWidget*>(name);
                return !w || !w->isVisible();
            },
            std::chrono::seconds(3));
    }

    void waitUntil(const std::function<bool()>& done, int ms = 5000) {
        kavlo_test::waitUntil(done, std::chrono::milliseconds(ms));
    }

    template <typename T>
    std::shared_ptr<Running<T>> start(QCoro::Task<T> task) {
        auto out = std::make_shared<Running<T>>();
        [](QCoro::Task<T> t, std::shared_ptr<Running<T>> o) -> QCoro::Task<> {
            o->value.emplace(co_await std::move(t));
            o->done = true;
        }(std::move(task), out);
        return out;
    }

    std::shared_ptr<Running<bool>> start(QCoro::Task<> task) {
        auto out = std::make_shared<Running<bool>>();
        [](QCoro::Task<> t, std::shared_ptr<Running<bool>> o) -> QCoro::Task<> {
            co_await std::move(t);
            o->value = true;
            o->done = true;
        }(std::move(task), out);
        return out;
    }

    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    static void type(KavloField* field, const QString& text) {
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field->lineEdit(), text);
    }

    static void pressEnter(KavloField* field) {
        ASSERT_NE(field, nullptr);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    }

    // One tick of a running timer, delivered the way Qt delivers it, without waiting for it.
    static void fire(QTimer* timer) {
        ASSERT_NE(timer, nullptr);
        ASSERT_TRUE(timer->isActive());
        QTimerEvent tick(timer->timerId());
        QCoreApplication::sendEvent(timer, &tick);
    }

    // A click on the dimmed barrier of the open page, away from its content.
    void clickOutside() {
        auto* host = window->findChild<KavloModalHost*>();
        ASSERT_NE(host, nullptr);
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(4, 4));
    }

    QString snackText() {
        KavloSnackBar* bar = currentAppSnack(window.get());
        return bar ? bar->snack().text : QString();
    }

    FakeClock clock;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
};

}  // namespace kavlo_test
