#pragma once
// The kit's look: the palette, the two tones with their hover and press shades, the corner radii,
// the shadows, the text styles and the timing of state changes. The named constants below are the
// light palette; what is painted goes through the colour tokens, which follow the theme.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>

// Corner radii of the kit.
struct HT {
    static constexpr qreal radiusSm = 8;
    static constexpr qreal radiusMd = 12;
    static constexpr qreal radiusXl = 18;
};

// The order matters: controls pick colours by the tone's index.
// danger: the red of destructive actions (a confirm that deletes or unlinks).
enum class KavloTone { primary = 0, neutral = 1, danger = 2 };

struct KavloToneColors {
    QColor color;  // the tone itself
    QColor tint;   // its pale soft fill
    QColor hover;  // 8 % black over the tone
    QColor pressed;  // 16 % black over the tone
    static KavloToneColors of(KavloTone tone);
};

namespace kavlo {

constexpr QRgb kAccent = 0xFF00897B;
constexpr QRgb kInk = 0xFF163D34;
constexpr QRgb kMuted = 0xFF6B7D76;
constexpr QRgb kFaint = 0xFF91A69B;
constexpr QRgb kHairline = 0xFFDCE8E3;
constexpr QRgb kDivider = 0xFFE7EFEA;
constexpr QRgb kPaleFill = 0xFFF0F7F3;
constexpr QRgb kHoverFill = 0xFFEDF6F0;
constexpr QRgb kNeutralBorder = 0xFFCBDDD2;
constexpr QRgb kDisabledText = 0xFFAFBCC2;
constexpr QRgb kDisabledFill = 0xFFE7ECEF;
constexpr QRgb kFormFill = 0xFF00695C;
constexpr QRgb kFormSoftDarkText = 0xFFA7E3CB;
constexpr QRgb kDeepTeal = 0xFF103E36;
constexpr QRgb kFieldError = 0xFFD5443C;
constexpr QRgb kPrimaryTint = 0xFFE6F2F0;
constexpr QRgb kSnackSuccess = 0xFF238461;
constexpr QRgb kSnackFailure = 0xFFC84949;
constexpr QRgb kSnackWarning = 0xFFB77B24;
constexpr QRgb kWhite = 0xFFFFFFFF;

// ---- Colour tokens --------------------------------------------------------------------------
// Every colour a screen or widget paints is one of these tokens, named for what it means. Each has
// a light and a dark value and is resolved from the active theme (kavlo_theme.h), so every screen,
// dialog and kit control follows the dark-mode setting: pages, cards, text, lines and pale fills
// turn dark; the brand colours (accent, the states, the onboarding backdrop, the side bar's
// chosen item, snack bars) keep their value in both themes.
// Screens hold no colour literals: a guard test fails on one under app/screens/.
enum class Token {
    // The brand teal and its tints.
    accent,           // the kit's primary teal
    accentDeep,       // darker teal: titles and marks on pale fills
    accentTint,       // pale teal fill: chosen rows, unread items, icon discs
    accentWash,       // a slightly greener pale fill: header cards and notes
    accentContainer,  // the icon squares of cards and tiles
    accentBorder,     // border of an unread item
    accentLine,       // hairline of a note, disc of an unread item
    mint,             // the chosen item of the side bar, the highlighted card's value
    onAccent,         // text and icons on teal, on the brand backdrop and on other strong fills
    // Text.
    ink,      // body text and titles
    inkSoft,  // secondary dark text
    muted,    // secondary text
    faint,    // captions, chevrons, read icons
    accentText,  // the accent as text on the pages and cards (text buttons, links, teal figures):
                 // a shade of it that reads at 4.5:1 there in both themes
    // Lines and fills of the light pages.
    hairline,     // card borders
    divider,      // lines inside a card
    paleFill,     // soft neutral-teal fill
    hoverFill,    // a row or tile under the pointer
    neutralFill,  // discs of read items, the tab strip
    rowFill,      // rows of a list on a white card
    page,         // the page behind settings, notifications and about
    canvas,       // the desktop frame's page and tool bar
    card,         // white cards
    cardGrey,     // grey cards and panes of the onboarding
    // States.
    danger,
    dangerHover,    // a danger button under the pointer
    dangerPressed,
    success,
    warning,
    warningTint,  // the cream fill behind a stock warning
    editedRow,    // the fill of a list row whose record was edited after it was saved
    offline,      // the offline mark of the side bar
    stampRed,     // the paid stamp
    windowCloseHover,
    // People and devices.
    roleSupervisor,
    roleSeller,
    platformIos,
    platformDesktop,
    whatsapp,  // the brand green of the WhatsApp mark
    // The dark brand surfaces: the side bar and the onboarding backdrop.
    deepTeal,       // ink of the side bar's chosen item, base of the frame's shadows
    sidebarTop,     // the side bar's gradient
    sidebarBottom,
    brandInk,       // dark teal text on the onboarding's white controls
    backdropTop,    // the onboarding backdrop's gradient and glow
    backdropMid,
    backdropBottom,
    backdropGlow,
    backdropShadow,
    brandHover,     // the white call to action under the pointer and pressed
    brandPressed,
    stripeTop,      // the stripe of the onboarding's preview card
    stripeBottom,
    shadow,  // black, the base of scrims and soft shadows
    scrollThumb,  // scroll bar handles on light pages
    fieldBorder,  // the border of a plain text field or box
    fieldError,   // the error line under a field
    disabledFill, // a disabled field
    grabHandle,   // the handle at the top of a bottom sheet
    idle,         // an idle device state
    lockedGrey,   // a locked cash box
    // Surfaces that follow the theme (the linked-devices page).
    surfacePage,
    surfaceCard,
    surfaceText,
    surfaceSelected,
    // The payment boxes: cash, the two mobile payment services, bank accounts.
    boxCash,
    boxBankily,
    boxSedad,
    boxBank,
    // Disabled kit controls: their text and icons, and a filled button's fill.
    disabledText,
    disabledButton,
    // The accent of a module's tab (its bar and icon).
    moduleAccent,
    count_,
};

// The token's value in the light or the dark theme.
QRgb tokenValue(Token token, bool dark);
// The token's name as written in the enum ("moduleAccent"), and the token of a name; none for a
// name that is no token. Data that names a colour (a module's accent) holds the name.
QString tokenName(Token token);
std::optional<Token> tokenNamed(QStringView name);
// The token's value in the active theme.
QRgb rgba(Token token);
QColor color(Token token);
// The token at `opacity` (0..1) of its own alpha.
QColor color(Token token, qreal opacity);
// The token as a style-sheet colour ("#rrggbb", or rgba() when translucent).
QString css(Token token);
QString css(Token token, qreal opacity);

// How long a kit control takes to change state, and how dialogs and side panels enter.
constexpr int kStateMs = 120;
constexpr int kDialogMs = 180;
constexpr int kSidePanelMs = 240;

// `c` at `opacity` (0..1) of its own alpha.
QColor withOpacity(QRgb c, qreal opacity);

// Source-over blend of `top` (with its alpha) on an opaque `bottom`, per channel on 0..1 and rounded
// back to 8 bits; the result is opaque.
QColor blendOver(const QColor& top, const QColor& bottom);

// The contrast ratio of two opaque colours (1 to 21), from their relative luminance.
qreal contrastRatio(const QColor& a, const QColor& b);

// Text of a brand colour kept readable on `background` (opaque): the colour itself when it stands
// out at the ratio body text needs (4.5), else the nearest shade of it towards white on a dark
// background or towards black on a light one that does.
QColor readableOn(const QColor& colour, const QColor& background);
constexpr qreal kTextContrast = 4.5;

// Straight interpolation of two colours (for animations), alpha included.
QColor lerp(const QColor& a, const QColor& b, qreal t);
inline qreal lerp(qreal a, qreal b, qreal t) { return a + (b - a) * t; }

// One box shadow: colour with alpha, offset, blur and spread, in logical pixels.
struct Shadow {
    QColor color;
    QPointF offset;
    qreal blur = 0;
    qreal spread = 0;
};
Shadow restingShadow();  // 0x0D1F2D33, 1 down, blur 6
Shadow raisedShadow();   // 0x141F2D33, 4 down, blur 14
std::array<Shadow, 2> dialogShadows();  // 0x291F2D33 16 down blur 40, then 0x0F1F2D33 2 down blur 6

// The kit's typeface (Cairo, with the fallbacks of fonts.h) at `pixelSize` logical pixels and
// `weight` on the 100..900 scale.
QFont kitFont(qreal pixelSize, int weight);

// Text styles of the kit: size, weight, line height (multiple of the size) and colour.
struct TextStyle {
    qreal size;
    int weight;
    qreal height;
    QRgb color;  // the light theme's value
    QFont font() const { return kitFont(size, weight); }
    // The colour in the active theme (the token whose light value `color` is).
    QColor shownColor() const;
};
constexpr TextStyle kDialogTitle{17, 800, 1.35, kInk};
constexpr TextStyle kStrongLabel{14.5, 700, 1.4, kInk};
constexpr TextStyle kBody{13.5, 500, 1.5, kInk};
constexpr TextStyle kSecondary{13, 500, 1.5, kMuted};
constexpr TextStyle kCaption{11.5, 500, 1.4, kFaint};

}  // namespace kavlo
