#pragma once
// Shared set-up of the homes' tests: a store in a temporary folder, an app state on in-memory
// preferences, one fake clock for the store, the app state and the homes' timers, and scripted
// stand-ins for the services the homes call (pull, probe, link) that count their calls and can be
// held open until the test lets them finish.

#include "../services/store_fixture.h"
#include "await.h"
#include "models/app_state.h"
#include "platform/doubles/fake_home_timers.h"
#include "state/desktop_selection.h"
#include "state/observable_value.h"
#include "screens/home_screen.h"
#include "screens/home_screen_timers.h"
#include "ui/fonts.h"
#include "ui/kavlo_ui_settings.h"
#include "wait.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <deque>

namespace homes_test {

using namespace std::chrono_literals;

using kavlo_test::settle;

// Reads the fixture's fake clock (the context owns its clock; the fixture owns the fake one).
class ClockRef final : public Clock {
public:
    explicit ClockRef(const Clock& clock) : clock_(clock) {}
    timetext::Instant now() const override { return clock_.now(); }

private:
    const Clock& clock_;
};

// A service call that counts, answers from a script (then `fallback`) and, while `held` is
// false, waits until it turns true.
template <typename T>
struct Scripted {
    int calls = 0;
    int finished = 0;
    std::deque<T> answers;
    T fallback{};
    ObservableBool released{true};
    std::vector<std::chrono::milliseconds> limits;  // what each call was given, when it takes a limit

    void hold() { released.setValue(false); }
    void release() { released.setValue(true); }
};

template <typename T>
QCoro::Task<T> answer(Scripted<T>* s) {
    ++s->calls;
    if (!s->released.value()) co_await qCoro(&s->released, &ObservableBool::changed);
    T value = s->fallback;
    if (!s->answers.empty()) {
        value = s->answers.front();
        s->answers.pop_front();
    }
    ++s->finished;
    co_return value;
}

class HomesTest : public kavlo_test::StoreTest {
protected:
    HomesTest() {
        static bool fonts = false;
        if (!fonts) {
            loadKavloFonts();
            fonts = true;
        }
        context.clock = std::make_unique<ClockRef>(clock);
        context.appState = std::make_unique<AppState>(preferences(), context.config, *context.clock);
        state().loadPreferences();
        useLanguage(QStringLiteral("en"));
        resetDesktopModuleSelection();
        pull.fallback = true;
        probe.fallback = Json::object();
        link.fallback = LinkOutcome::ok;
    }
    ~HomesTest() override {
        setKavloUiSettings({QStringLiteral("en"), false});
        resetDesktopModuleSelection();
        settle();
    }

    AppState& state() { return *context.appState; }

    void useLanguage(const QString& language) {
        state().setLanguage(language);
        setKavloUiSettings({language, false});
    }

    // Inputs whose every outside call is scripted or counted; module roots are labels naming
    // their section.
    HomeScreenInputs ownerInputs() {
        HomeScreenInputs in;
        in.pull = [this] { return answer(&pull); };
        in.probe = [this](std::chrono::milliseconds limit) {
            probe.limits.push_back(limit);
            return answer(&probe);
        };
        in.checkLink = [this] { return answer(&link); };
        in.logoutEvicted = [this](AppState&) { ++evictions; };
        in.startNotifications = [this] { ++notificationStarts; };
        in.stopNotifications = [this] { ++notificationStops; };
        in.pollServerNotifications = [this] { ++serverPolls; };
        in.checkForUpdate = [this](QWidget*) { ++updateChecks; };
        in.syncAccountPhone = [this] { ++phoneSyncs; };
        in.syncAvatar = [this] { ++avatarSyncs; };
        in.moduleRoot = [](const QString& section) {
            auto* root = new QLabel(section);
            root->setObjectName(QStringLiteral("root_") + section);
            return root;
        };
        in.timers = &timers;
        return in;
    }

    // A home as the root view makes it, its first frame run.
    std::unique_ptr<HomeScreen> makeHome() {
        auto home = std::make_unique<HomeScreen>(context, ownerInputs());
        settle();
        return home;
    }

    FakeHomeTimers timers{clock};
    Scripted<bool> pull;
    Scripted<std::optional<Json>> probe;
    Scripted<LinkOutcome> link;
    int evictions = 0;
    int notificationStarts = 0;
    int notificationStops = 0;
    int serverPolls = 0;
    int updateChecks = 0;
    int phoneSyncs = 0;
    int avatarSyncs = 0;
};

}  // namespace homes_test
