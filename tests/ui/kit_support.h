#pragma once
// Shared set-up of the kit's tests: fonts, the ui settings, a shown window to open pages over.

#include "kit_window.h"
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
    void SetUp() override { window = kavlo_test::shownKitWindow(QStringLiteral("en")); }
    void TearDown() override {
        window.reset();
        kavlo_test::resetKitSettings();
    }
    KavloModalHost* openHost() const { return window->findChild<KavloModalHost*>(); }

    std::unique_ptr<QWidget> window;
};

}  // namespace kit_test
