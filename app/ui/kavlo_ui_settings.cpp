#include "ui/kavlo_ui_settings.h"

#include "ui/kavlo_field.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_theme.h"
#include "ui/qt_translations.h"

#include <QApplication>
#include <QWidget>

namespace {
KavloUiSettings& current() {
    static KavloUiSettings settings;
    return settings;
}
}  // namespace

const KavloUiSettings& kavloUiSettings() { return current(); }

void setKavloUiSettings(const KavloUiSettings& settings) {
    const bool themeChanged = current().dark != settings.dark;
    current() = settings;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QGuiApplication::setLayoutDirection(settings.rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    kavlo::useQtTranslations(settings.language);
    applyKavloTheme(settings.dark ? KavloTheme::dark() : KavloTheme::desktop());
    if (themeChanged) {
        kavlo::recolourLabelsForTheme();
        KavloField::applyThemeToAll();
    }
    for (QWidget* w : QApplication::allWidgets()) {
        w->updateGeometry();
        w->update();
    }
}
