#pragma once
// A fresh app state on in-memory preferences, and helpers to drive the onboarding screens.

#include "kavlo_test.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "screens/onboarding/onboarding_look.h"
#include "utils/clock.h"
#include "wait.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace onboarding_test {

class OnboardingTest : public kavlo_test::KavloTest {
protected:
    OnboardingTest() { state.loadPreferences(); }

    // Loads the state anew from the preferences (after writing keys by hand).
    void reload() {
        state.loadPreferences();
    }

    // A navigator with `screen` at its bottom, laid out right to left exactly for Arabic, shown
    // offscreen at the window size of the program.
    Navigator* host(QWidget* screen) {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(state.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
        nav = new Navigator(window.get());
        nav->push(screen);
        window->resize(1280, 800);
        nav->resize(1280, 800);
        window->show();
        return nav;
    }

    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    }

    FakeClock clock;
    AppState state{preferences(), context.config, clock};
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
};

using kavlo_test::settle;

}  // namespace onboarding_test
