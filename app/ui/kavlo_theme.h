#pragma once
// The two application themes for the toolkit's standard controls: the light desktop theme and the
// dark theme (which keeps the roomier, non-desktop metrics). The kit's own controls do not follow
// them (see kavlo_tokens.h); only the form look of KavloButton reads the active theme's brightness.

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

struct KavloThemeData {
    bool dark = false;
    bool desktop = true;

    // Palette roles.
    QColor primary, onPrimary, primaryContainer, secondary, surface, background, text, muted, outline, error;
    QColor snackFill;  // deep teal in both themes, also the tooltips

    // Metrics that differ between the dense desktop theme and the roomier one.
    int toolbarHeight = 60;
    int filledButtonMinHeight = 42;  // elevated and filled buttons
    int outlinedButtonMinHeight = 40;
    int fieldVerticalInset = 13;
    int fieldHorizontalInset = 15;
    int tableColumnSpacing = 26;
    qreal buttonFontSize = 13.5;
    bool denseFields = true;
    QColor tableHeadingFill;

    // The toolkit palette of this theme.
    QPalette palette() const;
    // Style rules for the toolkit's standard controls (fields, buttons, tabs, menus, tooltips ...).
    QString styleSheet() const;
};

class KavloTheme {
public:
    KavloTheme() = delete;
    static KavloThemeData desktop();  // light
    static KavloThemeData dark();

private:
    static KavloThemeData build(bool dark, bool desktop);
};

// The theme currently applied (light until applyKavloTheme is called).
const KavloThemeData& activeKavloTheme();
// Makes `theme` the application's palette and standard-control style.
void applyKavloTheme(const KavloThemeData& theme);

namespace kavlo {

// Boxes the application's sheet draws on a frame or label marked with them, for parts a list has
// hundreds of. A widget's own style sheet is styled again at each move of it or of a widget around
// it, which a long list would pay for every row at every step of its making.
enum class SheetLook {
    rowCard,      // a list row: white, outlined, corners 10
    rowShaded,    // the same on the rows' shade (every second row)
    rowClear,     // the same with no fill of its own
    chipSuccess,  // a word on a pale tint of its colour, corners 9: a status
    chipWarning,
    chipDanger,
    accentDisc,   // a 32 px disc on the accent's tint (a name's initial)
    dangerBadge,  // a small word on the danger colour, corners 6
};
// A row's outline: the hairline, the danger colour, or a faint danger.
enum class SheetEdge { hairline, danger, faintDanger };
void setSheetLook(QWidget* widget, SheetLook look, SheetEdge edge = SheetEdge::hairline);

}  // namespace kavlo
