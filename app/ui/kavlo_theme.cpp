/*
 * Defines the light and dark themes as plain data and turns the chosen one into the application's
 * palette and style sheet. build() fills in colours and metrics, and palette() and styleSheet()
 * derive their output from those fields, while the rules for marked boxes take their colours from
 * the token table. applyKavloTheme first stores the theme in the one shared object and then
 * updates the application. The token functions read their dark flag from that same object, so
 * token colours switch as soon as it is stored. setSheetLook marks widgets with properties that
 * the sheet's selectors match, and both sides take the strings from the same two name functions.
 */
#include "ui/kavlo_theme.h"

#include "ui/kavlo_icons.h"
#include "ui/kavlo_tokens.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// Holds the one current theme, created as the light one at first use. applyKavloTheme assigns into
// it, so a reference obtained through activeKavloTheme shows the new values after a switch; a
// caller who needs the old ones must copy them.
KavloThemeData& active() {
    static KavloThemeData theme = KavloTheme::desktop();
    return theme;
}

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The drop-down arrow of the toolkit's combo boxes, drawn from the icon catalogue. A style sheet
// takes an image from a file only, so each colour's arrow is written once, at twice its size, to a
// folder of the run's own; "" when it cannot be written (the box then shows no arrow).
QString comboArrowFile(const QColor& colour) {
    // Keyed by the full colour with alpha. A failed attempt is stored as an empty path too, so it
    // is not repeated during the run.
    static QHash<QRgb, QString> written;
    if (const auto it = written.constFind(colour.rgba()); it != written.constEnd()) return *it;
    // Static because the style sheet goes on naming files in it; QTemporaryDir deletes the folder
    // when it is destroyed at the end of the program.
    static QTemporaryDir folder;
    QString path;
    if (folder.isValid()) {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is saved.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            kavlo::paintIcon(p, QRectF(0, 0, 32, 32), kavlo::Icon::chevronDown, colour);
        }
        // Eight hex digits padded with zeros: the light theme's muted colour gives
        // combo_arrow_ff6b7d76.png.
        const QString file = QDir(folder.path()).filePath(QStringLiteral("combo_arrow_%1.png").arg(colour.rgba(), 8, 16, QLatin1Char('0')));
        // The path goes into a url() of the style sheet, where a backslash would be read as an
        // escape, hence forward slashes.
        if (image.save(file, "PNG")) path = QDir::fromNativeSeparators(file);
    }
    written.insert(colour.rgba(), path);
    return path;
}

// The returned string is the property value set on the widget and also the one in the selector. A
// new look needs a case here and a rule in sheetLookRules, otherwise the mark has no effect.
const char* lookName(kavlo::SheetLook look) {
    switch (look) {
    case kavlo::SheetLook::rowCard: return "rowCard";
    case kavlo::SheetLook::rowShaded: return "rowShaded";
    case kavlo::SheetLook::rowClear: return "rowClear";
    case kavlo::SheetLook::chipSuccess: return "chipSuccess";
    case kavlo::SheetLook::chipWarning: return "chipWarning";
    case kavlo::SheetLook::chipDanger: return "chipDanger";
    case kavlo::SheetLook::accentDisc: return "accentDisc";
    case kavlo::SheetLook::dangerBadge: return "dangerBadge";
    }
    return "";
}

const char* edgeName(kavlo::SheetEdge edge) {
    switch (edge) {
    // No rule names this edge: the row's basic rule already draws the hairline, so this value just
    // makes sure that neither danger rule matches.
    case kavlo::SheetEdge::hairline: return "hairline";
    case kavlo::SheetEdge::danger: return "danger";
    case kavlo::SheetEdge::faintDanger: return "faintDanger";
    }
    return "";
}

// The rules of the looks above in the theme's colours.
QString sheetLookRules(bool dark) {
    using kavlo::Token;
    // Reads the table for the theme being built, not the active one, so a sheet can be made before
    // its theme is applied. The opacity multiplies the token's own alpha: danger at 0.2 becomes
    // rgba(200,73,73,51).
    const auto tone = [dark](Token token, qreal opacity = 1.0) {
        QColor c = QColor::fromRgba(kavlo::tokenValue(token, dark));
        c.setAlphaF(c.alphaF() * static_cast<float>(opacity));
        return rgba(c);
    };
    const auto look = [](kavlo::SheetLook l) { return QStringLiteral("*[kavloLook=\"%1\"]").arg(QLatin1String(lookName(l))); };
    QString s;
    // rows and fills are paired by index in the loop below, so their order must stay the same.
    const QString rows[] = {look(kavlo::SheetLook::rowCard), look(kavlo::SheetLook::rowShaded), look(kavlo::SheetLook::rowClear)};
    const QString fills[] = {tone(Token::card), tone(Token::rowFill), QStringLiteral("transparent")};
    for (int i = 0; i < 3; ++i)
        s += QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: 10px; }\n").arg(rows[i], fills[i], tone(Token::hairline));
    // An edge names the row too, so it outranks the row's own outline.
    for (const auto& [edge, colour] : {std::pair{kavlo::SheetEdge::danger, tone(Token::danger)},
                                       std::pair{kavlo::SheetEdge::faintDanger, tone(Token::danger, 0.2)}}) {
        QStringList selectors;
        // One selector per row look, such as *[kavloLook="rowCard"][kavloEdge="danger"], joined by
        // commas. Chips, discs and badges are not listed, so an edge set on them draws nothing.
        for (const QString& row : rows) selectors << row + QStringLiteral("[kavloEdge=\"%1\"]").arg(QLatin1String(edgeName(edge)));
        s += QStringLiteral("%1 { border: 1px solid %2; }\n").arg(selectors.join(QStringLiteral(", ")), colour);
    }
    // A chip is filled with its token at 12% opacity. Neither these rules nor the two below set a
    // text colour; that stays with the label itself.
    for (const auto& [l, token] : {std::pair{kavlo::SheetLook::chipSuccess, Token::success}, std::pair{kavlo::SheetLook::chipWarning, Token::warning},
                                   std::pair{kavlo::SheetLook::chipDanger, Token::danger}})
        s += QStringLiteral("%1 { background: %2; border-radius: 9px; padding: 2px 10px; }\n").arg(look(l), tone(token, 0.12));
    s += QStringLiteral("%1 { background: %2; border-radius: 16px; }\n").arg(look(kavlo::SheetLook::accentDisc), tone(Token::accentTint));
    s += QStringLiteral("%1 { background: %2; border-radius: 6px; padding: 1px 6px; }\n").arg(look(kavlo::SheetLook::dangerBadge), tone(Token::danger));
    return s;
}

}  // namespace

void kavlo::setSheetLook(QWidget* widget, SheetLook look, SheetEdge edge) {
    // Qt evaluates property selectors when it polishes a widget, and nothing here asks for a new
    // polish, so the marks belong on the widget before it is first shown. Both properties are
    // written on each call, so a call with the default edge takes back an earlier danger outline.
    widget->setProperty("kavloLook", QString::fromLatin1(lookName(look)));
    widget->setProperty("kavloEdge", QString::fromLatin1(edgeName(edge)));
}

KavloThemeData KavloTheme::desktop() { return build(false, true); }
KavloThemeData KavloTheme::dark() { return build(true, false); }

// The two flags are independent: dark chooses the colours, desktop the metrics. In each colour
// pair the dark value comes first, the reverse of the token table's order.
KavloThemeData KavloTheme::build(bool dark, bool desktop) {
    KavloThemeData t;
    t.dark = dark;
    t.desktop = desktop;
    // Values are 0xAARRGGBB; the leading FF makes them opaque.
    auto c = [](QRgb v) { return QColor::fromRgba(v); };
    t.primary = c(dark ? 0xFF70D0AE : 0xFF00897B);
    t.onPrimary = c(dark ? 0xFF103E36 : 0xFFFFFFFF);
    t.primaryContainer = c(dark ? 0xFF284D3F : 0xFFE1F3EC);
    t.secondary = c(dark ? 0xFFA2C8B3 : 0xFF607D70);
    t.surface = c(dark ? 0xFF1B332C : 0xFFFFFFFF);
    t.background = c(dark ? 0xFF11231F : 0xFFF4F8F7);
    t.text = c(dark ? 0xFFE1F1E8 : 0xFF163D34);
    t.muted = c(dark ? 0xFFA4C1B3 : 0xFF6B7D76);
    t.outline = c(dark ? 0xFF355247 : 0xFFDCE8E3);
    t.error = c(0xFFC84949);
    t.snackFill = c(kavlo::kDeepTeal);

    t.toolbarHeight = desktop ? 60 : 58;
    t.filledButtonMinHeight = desktop ? 42 : 48;
    t.outlinedButtonMinHeight = desktop ? 40 : 46;
    t.fieldVerticalInset = desktop ? 13 : 15;
    t.fieldHorizontalInset = 15;
    t.tableColumnSpacing = desktop ? 26 : 20;
    t.buttonFontSize = desktop ? 13.5 : 14;
    t.denseFields = desktop;
    // Uses primaryContainer and so has to come after its assignment.
    t.tableHeadingFill = dark ? t.primaryContainer : c(kavlo::kPaleFill);
    return t;
}

QPalette KavloThemeData::palette() const {
    QPalette p;
    // Active and Inactive get the same colours, so controls do not change when their window loses
    // focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, background);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, background);
        p.setColor(group, QPalette::Text, text);
        // Three quarters of the way from the field's fill to muted: in the light theme red goes
        // from 255 towards 107 and ends at 144.
        p.setColor(group, QPalette::PlaceholderText, kavlo::lerp(surface, muted, 0.75));
        p.setColor(group, QPalette::Button, surface);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Highlight, primary);
        p.setColor(group, QPalette::HighlightedText, onPrimary);
        p.setColor(group, QPalette::ToolTipBase, snackFill);
        p.setColor(group, QPalette::ToolTipText, Qt::white);
        p.setColor(group, QPalette::Link, primary);
        p.setColor(group, QPalette::Mid, outline);
        p.setColor(group, QPalette::Dark, outline);
        p.setColor(group, QPalette::Light, surface);
        p.setColor(group, QPalette::Midlight, outline);
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 60));
    }
    // Text at 38% of the way from the surface, mixed into an opaque colour rather than made
    // translucent. The sheet's disabled push button uses the same mix, so the two must be changed
    // together.
    const QColor disabledText = kavlo::lerp(surface, text, 0.38);
    p.setColor(QPalette::Disabled, QPalette::Window, background);
    p.setColor(QPalette::Disabled, QPalette::Base, surface);
    p.setColor(QPalette::Disabled, QPalette::Button, surface);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, primaryContainer);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return p;
}

QString KavloThemeData::styleSheet() const {
    // The light theme's inset of 13 leaves 7 px of padding, the dark theme's 15 leaves 9.
    const int fieldV = fieldVerticalInset - 6;  // the field's own text line already adds some room
    QString s;
    s += QStringLiteral("QToolTip { background: %1; color: white; border: none; border-radius: 8px; padding: 4px 8px; font-size: 11.5px; }\n")
             .arg(rgba(snackFill));
    // Each arg call fills the lowest numbers still open: the three colours take %1 to %3, the two
    // paddings %4 and %5, the selection colours %6 and %7. The order of the calls must follow the
    // numbering. In the light theme the padding comes out as 7px 11px.
    s += QStringLiteral(
             "QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox { background: %1; color: %2; "
             "border: 1px solid %3; border-radius: 12px; padding: %4px %5px; font-size: 13px; selection-background-color: %6; "
             "selection-color: %7; }\n")
             .arg(rgba(surface), rgba(text), rgba(outline))
             .arg(fieldV)
             .arg(fieldHorizontalInset - 4)
             .arg(rgba(primary), rgba(onPrimary));
    // The kit's field draws its own box around its line edit: the edit itself has none.
    s += QStringLiteral("QLineEdit#kavloFieldEdit { border: none; background: transparent; padding: 0; color: %1; }\n").arg(rgba(text));
    // The drop-down part lies inside the rounded border, without a box of its own (the style's
    // square button was drawn over the border's corner), at the end side in either direction.
    s += QStringLiteral("QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 24px; "
                        "border: none; background: transparent; }\n");
    // The arrows of both themes stay cached, so switching back to a theme writes no new file.
    const QString arrow = comboArrowFile(muted);
    if (!arrow.isEmpty()) s += QStringLiteral("QComboBox::down-arrow { image: url(%1); width: 16px; height: 16px; }\n").arg(arrow);
    // Wins over the 1 px border above through its :focus state. The edit named kavloFieldEdit
    // stays without a border even when focused, because a selector with an object name ranks
    // higher.
    s += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus "
                        "{ border: 2px solid %1; }\n")
             .arg(rgba(primary));
    QColor disabledOutline = outline;
    disabledOutline.setAlphaF(0.65f);
    s += QStringLiteral("QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QAbstractSpinBox:disabled, "
                        "QComboBox:disabled { border-color: %1; }\n")
             .arg(rgba(disabledOutline));
    // min-height measures the content without padding, and the vertical padding is 0, so the
    // button is at least 42 px high in the light theme and 48 in the dark one.
    s += QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; min-height: %3px; "
                        "padding: 0 20px; font-weight: 700; font-size: %4px; }\n")
             .arg(rgba(primary), rgba(onPrimary))
             .arg(filledButtonMinHeight)
             .arg(buttonFontSize);
    s += QStringLiteral("QPushButton:disabled { background: %1; color: %2; }\n")
             .arg(rgba(primaryContainer), rgba(kavlo::lerp(surface, text, 0.38)));
    // Overrides only what it names; height, weight and font size still come from the general
    // button rule.
    s += QStringLiteral("QPushButton[flat=\"true\"] { background: transparent; color: %1; padding: 0 12px; border-radius: 10px; }\n")
             .arg(rgba(primary));
    s += QStringLiteral("QTabBar::tab { color: %1; font-weight: 600; font-size: 13px; padding: 8px 14px; background: transparent; "
                        "border-bottom: 1px solid %2; }\n")
             .arg(rgba(muted), rgba(outline));
    // The single arg call fills both places marked %1.
    s += QStringLiteral("QTabBar::tab:selected { color: %1; font-weight: 800; border-bottom: 2px solid %1; }\n").arg(rgba(primary));
    s += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 14px; padding: 6px; font-size: 13px; }\n"
                        "QMenu::item { padding: 8px 16px; border-radius: 8px; }\n"
                        "QMenu::item:selected { background: %4; }\n")
             .arg(rgba(surface), rgba(text), rgba(outline), rgba(primaryContainer));
    // A tool button reached with Tab shows a ring like the kit's own buttons.
    s += QStringLiteral("QToolButton:focus { border: 2px solid %1; border-radius: 10px; }\n").arg(rgba(primary));
    s += QStringLiteral("QProgressBar::chunk { background: %1; }\n").arg(rgba(primary));
    // Half the column spacing goes on each side: 26 / 2 = 13 px, so the texts of neighbouring
    // sections stay 26 px apart.
    s += QStringLiteral("QHeaderView::section { background: %1; color: %2; font-weight: 700; font-size: 12px; border: none; "
                        "padding: 0 %3px; min-height: 48px; }\n")
             .arg(rgba(tableHeadingFill), rgba(muted))
             .arg(tableColumnSpacing / 2);
    // The kit's scroll bars, wherever a scroll area shows one: a thin rounded thumb on no track.
    QColor thumb = muted;
    // Set on a copy, so muted itself stays opaque for the other rules.
    thumb.setAlphaF(0.45f);
    QColor thumbHover = muted;
    thumbHover.setAlphaF(0.7f);
    // The radius of 4 px is half the bar's 8 px, which gives the thumb round ends. The minimum of
    // 36 px keeps it large enough to grab when the content is very long.
    s += QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0; border: none; }\n"
                        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0 2px; border: none; }\n"
                        "QScrollBar::handle { background: %1; border-radius: 4px; }\n"
                        "QScrollBar::handle:vertical { min-height: 36px; }\n"
                        "QScrollBar::handle:horizontal { min-width: 36px; }\n"
                        "QScrollBar::handle:hover { background: %2; }\n"
                        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }\n"
                        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
             .arg(rgba(thumb), rgba(thumbHover));
    s += sheetLookRules(dark);
    return s;
}

const KavloThemeData& activeKavloTheme() { return active(); }

void applyKavloTheme(const KavloThemeData& theme) {
    // Stored before the application is looked up, so token colours follow the theme even when
    // there is no QApplication to style.
    active() = theme;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    // Setting the same sheet again re-polishes every widget, and Qt then puts back the palettes it
    // saved at the first polish: colours a screen set on its labels since would be lost. Only a
    // real change of theme is applied.
    const QPalette palette = theme.palette();
    if (QApplication::palette() != palette) QApplication::setPalette(palette);
    // The comparison below works because equal themes give equal text; that includes the arrow's
    // path, which comboArrowFile keeps for the whole run. Labels with a colour of their own are
    // not updated here: recolourLabelsForTheme does that and has to run after this function.
    const QString sheet = theme.styleSheet();
    if (app->styleSheet() != sheet) app->setStyleSheet(sheet);
}
