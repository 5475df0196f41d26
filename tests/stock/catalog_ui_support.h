#pragma once
// Shared set-up of the catalogue and free-line control tests: fonts, the interface language (and
// with it the direction), a shown window to open pages over, and a helper that acts on a page once
// it has opened while the test awaits the page's result.

#include "ui/fonts.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_ui_settings.h"

#include "wait.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace catalog_test {

class WindowFixture {
public:
    explicit WindowFixture(const QString& language) {
        static bool fonts = false;
        if (!fonts) {
            loadKavloFonts();
            fonts = true;
        }
        setKavloUiSettings({language, false});
        window = std::make_unique<QWidget>();
        window->resize(1000, 760);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    ~WindowFixture() {
        window.reset();
        kavlo_test::settle();
        setKavloUiSettings({QStringLiteral("en"), false});
    }

    // The page that is open over the window, once its content is shown.
    KavloModalHost* openPage(const QString& name = {}) {
        KavloModalHost* found = nullptr;
        kavlo_test::waitUntil([&] {
            for (auto* host : window->findChildren<KavloModalHost*>()) {
                if (host->finished() || host->closing() || !host->isVisible()) continue;
                if (!name.isEmpty() && host->objectName() != name) continue;
                if (host->progress() < 1.0) continue;
                found = host;
            }
            return found != nullptr;
        });
        return found;
    }
    // Runs `act` with the open page as soon as the event loop turns (the test then awaits).
    void whenOpen(std::function<void(KavloModalHost*)> act, const QString& name = {}) {
        QTimer::singleShot(0, window.get(), [this, act, name] {
            KavloModalHost* host = openPage(name);
            ASSERT_NE(host, nullptr) << "no page opened";
            act(host);
        });
    }

    std::unique_ptr<QWidget> window;
};

}  // namespace catalog_test
