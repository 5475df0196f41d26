#pragma once
// The kit's fixed look: the palette, the two tones with their hover and press shades, the corner
// radii, the shadows, the text styles and the timing of state changes. These values are the same in
// the light and the dark theme; only the toolkit's standard controls follow the theme.

#include <QColor>
#include <QFont>
#include <QPointF>

#include <array>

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

// How long a kit control takes to change state, and how dialogs and side panels enter.
constexpr int kStateMs = 120;
constexpr int kDialogMs = 180;
constexpr int kSidePanelMs = 240;

// `c` at `opacity` (0..1) of its own alpha.
QColor withOpacity(QRgb c, qreal opacity);

// Source-over blend of `top` (with its alpha) on an opaque `bottom`, per channel on 0..1 and rounded
// back to 8 bits; the result is opaque.
QColor blendOver(const QColor& top, const QColor& bottom);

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

// The kit's typeface at `pixelSize` logical pixels and `weight` on the 100..900 scale. The designed
// face is stood in for by the embedded Noto faces (Latin first, Arabic behind it).
QFont kitFont(qreal pixelSize, int weight);

// Text styles of the kit: size, weight, line height (multiple of the size) and colour.
struct TextStyle {
    qreal size;
    int weight;
    qreal height;
    QRgb color;
    QFont font() const { return kitFont(size, weight); }
};
constexpr TextStyle kDialogTitle{17, 800, 1.35, kInk};
constexpr TextStyle kStrongLabel{14.5, 700, 1.4, kInk};
constexpr TextStyle kBody{13.5, 500, 1.5, kInk};
constexpr TextStyle kSecondary{13, 500, 1.5, kMuted};
constexpr TextStyle kCaption{11.5, 500, 1.4, kFaint};

}  // namespace kavlo
