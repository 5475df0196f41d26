#pragma once
// Shared set-up of the desktop frame's tests: a store in a temporary folder, an app state on
// in-memory preferences, the fonts and ui settings, and helpers to settle the event loop.

#include "models/app_state.h"
#include "state/desktop_selection.h"
#include "screens/desktop/workspace_tab.h"
#include "../services/store_fixture.h"
#include "ui/fonts.h"
#include "ui/kavlo_ui_settings.h"
#include "wait.h"

#include <QApplication>
#include <QTest>

namespace desktop_test {

using kavlo_test::settle;

// The home tab as the frame makes it: fixed at the start, not closable.
inline WorkspaceTab homeTab() {
    WorkspaceTab t;
    t.id = QStringLiteral("home");
    t.title = QStringLiteral("Home");
    t.icon = QStringLiteral("dashboard");
    t.closable = false;
    return t;
}

inline void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, button, Qt::NoModifier, w->rect().center());
}

class DesktopTest : public kavlo_test::StoreTest {
protected:
    DesktopTest() {
        static bool fonts = false;
        if (!fonts) {
            loadKavloFonts();
            fonts = true;
        }
        state.loadPreferences();
        useLanguage(QStringLiteral("en"));
        resetDesktopModuleSelection();
        desktopOpenDocNo().setValue(QString());
    }
    ~DesktopTest() override {
        setKavloUiSettings({QStringLiteral("en"), false});
        resetDesktopModuleSelection();
    }

    void useLanguage(const QString& language) {
        state.setLanguage(language);
        setKavloUiSettings({language, false});
    }

    AppState state{preferences(), context.config, clock};
};

}  // namespace desktop_test
