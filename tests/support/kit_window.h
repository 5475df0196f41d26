#pragma once
// What every widget test of the kit's parts starts from: the fonts (loaded once), the ui settings
// in a language, and a shown, active window to open pages over.

#include "ui/fonts.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_ui_settings.h"

#include <QApplication>
#include <QSize>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kavlo_test {

inline std::unique_ptr<QWidget> shownKitWindow(const QString& language, QSize size = {1000, 700}) {
    static bool fonts = false;
    if (!fonts) {
        loadKavloFonts();
        fonts = true;
    }
    setKavloUiSettings({language, false});
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    window->show();
    QApplication::setActiveWindow(window.get());
    return window;
}

// Runs `act` on the window's open page once it has fully entered (a slow build, e.g. with a
// sanitizer, takes longer than the entrance's own length), as soon as the event loop turns.
inline void whenPageEntered(QWidget* window, std::function<void(KavloModalHost*)> act) {
    QTimer::singleShot(0, window, [window, act] {
        const auto host = [window] { return window->findChild<KavloModalHost*>(); };
        const bool entered = QTest::qWaitFor(
            [&host] {
                KavloModalHost* h = host();
                return h && h->progress() >= 1.0 && h->content() && h->content()->isVisible();
            },
            5000);
        ASSERT_TRUE(entered);
        act(host());
    });
}

// Back to the settings the other tests expect.
inline void resetKitSettings() { setKavloUiSettings({QStringLiteral("en"), false}); }

}  // namespace kavlo_test
