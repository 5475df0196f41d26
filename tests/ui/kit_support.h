#pragma once
// Shared set-up of the kit's tests: fonts, the ui settings, a shown window to open pages over.

#include "ui/fonts.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_ui_settings.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace kit_test {

inline void useSettings(const QString& language, bool dark = false) { setKavloUiSettings({language, dark}); }

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool fonts = false;
        if (!fonts) {
            loadKavloFonts();
            fonts = true;
        }
        useSettings(QStringLiteral("en"));
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override {
        window.reset();
        useSettings(QStringLiteral("en"));
    }
    KavloModalHost* openHost() const { return window->findChild<KavloModalHost*>(); }

    std::unique_ptr<QWidget> window;
};

}  // namespace kit_test
