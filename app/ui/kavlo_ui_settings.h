#pragma once
// The two things every kit control follows: the interface language (which also fixes the text
// direction: right to left exactly when it is "ar") and whether the dark theme is on.
//
// The root view is the one writer: it calls setKavloUiSettings() at start and whenever the app
// state's language or dark-mode setting changes. That applies the layout direction to the whole
// application, puts the toolkit's own texts in the language (ui/qt_translations.h), makes the matching theme active for the toolkit's standard controls and repaints
// every widget. Kit controls read kavloUiSettings() when they lay out and paint; widgets take their
// direction from the application unless a screen sets one of its own.

#include <QString>

struct KavloUiSettings {
    QString language = QStringLiteral("ar");
    bool dark = false;

    bool rightToLeft() const { return language == QLatin1String("ar"); }
    bool operator==(const KavloUiSettings&) const = default;
};

const KavloUiSettings& kavloUiSettings();
void setKavloUiSettings(const KavloUiSettings& settings);
