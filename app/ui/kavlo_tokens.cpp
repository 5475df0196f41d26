/*
 * Maps the kit's colour tokens to values and offers the colour arithmetic, shadows and font built
 * around them. A token is an index into a table of light and dark pairs; rgba(), color() and css()
 * pick the side by the active theme's dark flag at the time of the call. Nothing is cached here,
 * so a colour a caller has kept does not change with the theme and must be asked for again. The
 * blending and contrast functions work on plain colours and know nothing of themes.
 */
#include "ui/kavlo_tokens.h"

#include "ui/fonts.h"
#include "ui/kavlo_theme.h"

#include <QStringList>

#include <cmath>

// The main colours are fixed in both themes, while the tints of the primary and the fallback tone
// come from tokens and follow the theme. A result must therefore be fetched again after a theme
// change. Any tone other than primary or danger takes the last branch.
KavloToneColors KavloToneColors::of(KavloTone tone) {
    KavloToneColors c;
    if (tone == KavloTone::primary) {
        c.color = QColor::fromRgba(0xFF00897B);
        c.tint = kavlo::color(kavlo::Token::accentTint);  // 0xFFE6F2F0 in the light theme
    } else if (tone == KavloTone::danger) {
        c.color = QColor::fromRgba(kavlo::kSnackFailure);
        c.tint = QColor::fromRgba(0xFFFBEDED);
    } else {
        c.color = QColor::fromRgba(0xFF6B7D76);
        c.tint = kavlo::color(kavlo::Token::paleFill);  // 0xFFF0F7F3 in the light theme
    }
    // Hover and pressed are the main colour under a layer of black: 0.08 gives alpha 20 and 0.16
    // gives 41. Primary's green of 137 becomes 126 on hover and 115 when pressed.
    c.hover = kavlo::blendOver(QColor(0, 0, 0, qRound(0.08 * 255)), c.color);
    c.pressed = kavlo::blendOver(QColor(0, 0, 0, qRound(0.16 * 255)), c.color);
    return c;
}


namespace {

struct TokenValues {
    QRgb light;
    QRgb dark;
};

// The row's position is the token's numeric value. A new token needs its row at the same place as
// in the enum, and its name at that place in kTokenNames.
constexpr TokenValues kTokenValues[] = {
    {0xFF00897B, 0xFF00897B},  // accent
    {0xFF00695C, 0xFF70D0AE},  // accentDeep
    {0xFFE6F2F0, 0xFF1F4A41},  // accentTint
    {0xFFE8F5F2, 0xFF1D433A},  // accentWash
    {0xFFE1F3EC, 0xFF284D3F},  // accentContainer
    {0xFFBFE3D7, 0xFF2F6355},  // accentBorder
    {0xFFCDE8E1, 0xFF2A5A4D},  // accentLine
    {0xFFBCEBDD, 0xFFBCEBDD},  // mint
    {0xFFFFFFFF, 0xFFFFFFFF},  // onAccent
    {0xFF163D34, 0xFFE1F1E8},  // ink
    {0xFF4A5A55, 0xFFC2D6CC},  // inkSoft
    {0xFF6B7D76, 0xFFA4C1B3},  // muted
    {0xFF91A69B, 0xFF7F9A8F},  // faint
    {0xFF00796B, 0xFF5CC4B4},  // accentText
    {0xFFDCE8E3, 0xFF355247},  // hairline
    {0xFFE7EFEA, 0xFF2A453C},  // divider
    {0xFFF0F7F3, 0xFF1F3831},  // paleFill
    {0xFFEDF6F0, 0xFF24423A},  // hoverFill
    {0xFFEEF2F0, 0xFF223A33},  // neutralFill
    {0xFFFAFCFB, 0xFF1E362F},  // rowFill
    {0xFFF6F9F8, 0xFF11231F},  // page
    {0xFFF4F8F7, 0xFF11231F},  // canvas
    {0xFFFFFFFF, 0xFF1B332C},  // card
    {0xFFF2F5F4, 0xFF1F3731},  // cardGrey
    {0xFFC84949, 0xFFC84949},  // danger
    {0xFFB23E3E, 0xFFB23E3E},  // dangerHover
    {0xFF9E3535, 0xFF9E3535},  // dangerPressed
    {0xFF238461, 0xFF238461},  // success
    {0xFFB77B24, 0xFFB77B24},  // warning
    {0xFFFBF7EE, 0xFF3A3424},  // warningTint
    {0xFFFFF9C4, 0xFF3D3A22},  // editedRow
    {0xFFE08A00, 0xFFE08A00},  // offline
    {0xFFC62828, 0xFFC62828},  // stampRed
    {0xFFE81123, 0xFFE81123},  // windowCloseHover
    {0xFF6A1B9A, 0xFF6A1B9A},  // roleSupervisor
    {0xFFEF6C00, 0xFFEF6C00},  // roleSeller
    {0xFF555555, 0xFF555555},  // platformIos
    {0xFF408D7B, 0xFF408D7B},  // platformDesktop
    {0xFF25D366, 0xFF25D366},  // whatsapp
    {0xFF103E36, 0xFF103E36},  // deepTeal
    {0xFF103E36, 0xFF14211F},  // sidebarTop
    {0xFF0D332C, 0xFF14211F},  // sidebarBottom
    {0xFF0B4A40, 0xFF0B4A40},  // brandInk
    {0xFF0E5C4F, 0xFF0E5C4F},  // backdropTop
    {0xFF0A4338, 0xFF0A4338},  // backdropMid
    {0xFF052A23, 0xFF052A23},  // backdropBottom
    {0xFF3FBFA6, 0xFF3FBFA6},  // backdropGlow
    {0xFF00140F, 0xFF00140F},  // backdropShadow
    {0xFFEEF8F5, 0xFFEEF8F5},  // brandHover
    {0xFFDCEFEA, 0xFFDCEFEA},  // brandPressed
    {0xFFE9F4F1, 0xFFE9F4F1},  // stripeTop
    {0xFFD6EBE5, 0xFFD6EBE5},  // stripeBottom
    {0xFF000000, 0xFF000000},  // shadow
    {0xFF788C86, 0xFF6F8A80},  // scrollThumb
    {0xFFCBDDD2, 0xFF3D5A4F},  // fieldBorder
    {0xFFD5443C, 0xFFD5443C},  // fieldError
    {0xFFF3F6F5, 0xFF24352F},  // disabledFill
    {0xFFD5DDD9, 0xFF3D5A4F},  // grabHandle
    {0xFF7A8A84, 0xFF7A8A84},  // idle
    {0xFF9E9E9E, 0xFF9E9E9E},  // lockedGrey
    {0xFFF2F5F4, 0xFF0F1E1A},  // surfacePage
    {0xFFFFFFFF, 0xFF1B3A33},  // surfaceCard
    {0xFF163D34, 0xFFFFFFFF},  // surfaceText
    {0xFFE6F4F1, 0xFF21463E},  // surfaceSelected
    {0xFF2E7D32, 0xFF2E7D32},  // boxCash
    {0xFF1EB5C9, 0xFF1EB5C9},  // boxBankily
    {0xFF8E24AA, 0xFF8E24AA},  // boxSedad
    {0xFF3949AB, 0xFF3949AB},  // boxBank
    {0xFFAFBCC2, 0xFF6A7F78},  // disabledText
    {0xFFE7ECEF, 0xFF2A3B36},  // disabledButton
    {0xFF00897B, 0xFF00897B},  // moduleAccent
};
// Compares the number of rows, not their order: two swapped rows still compile and exchange their
// colours.
static_assert(std::size(kTokenValues) == static_cast<std::size_t>(kavlo::Token::count_), "one value pair per token");

// The tokens by name, in the enum's order: data that names a colour (a module's accent) names one
// of these.
constexpr const char* kTokenNames[] = {
    "accent", "accentDeep", "accentTint", "accentWash", "accentContainer", "accentBorder",
    "accentLine", "mint", "onAccent", "ink", "inkSoft", "muted", "faint", "accentText", "hairline", "divider",
    "paleFill", "hoverFill", "neutralFill", "rowFill", "page", "canvas", "card", "cardGrey",
    "danger", "dangerHover", "dangerPressed", "success", "warning", "warningTint", "editedRow", "offline",
    "stampRed", "windowCloseHover", "roleSupervisor", "roleSeller", "platformIos",
    "platformDesktop", "whatsapp", "deepTeal", "sidebarTop", "sidebarBottom", "brandInk",
    "backdropTop", "backdropMid", "backdropBottom", "backdropGlow", "backdropShadow", "brandHover",
    "brandPressed", "stripeTop", "stripeBottom", "shadow", "scrollThumb", "fieldBorder",
    "fieldError", "disabledFill", "grabHandle", "idle", "lockedGrey", "surfacePage", "surfaceCard",
    "surfaceText", "surfaceSelected", "boxCash", "boxBankily", "boxSedad", "boxBank",
    "disabledText", "disabledButton", "moduleAccent",
};
static_assert(std::size(kTokenNames) == static_cast<std::size_t>(kavlo::Token::count_), "one name per token");


}  // namespace

namespace kavlo {

QString tokenName(Token token) {
    const auto i = static_cast<std::size_t>(token);
    // A value past the table, such as count_, gives a null string.
    return i < std::size(kTokenNames) ? QString::fromLatin1(kTokenNames[i]) : QString();
}

std::optional<Token> tokenNamed(QStringView name) {
    // The comparison is exact, including case. The index found is the token itself: "ink" stands
    // at position 9, the same as its colour row. An unknown name gives nullopt, and the caller
    // chooses the fallback.
    for (std::size_t i = 0; i < std::size(kTokenNames); ++i) {
        if (name == QLatin1String(kTokenNames[i])) return static_cast<Token>(i);
    }
    return std::nullopt;
}

// Multiplies the alpha already in the colour instead of replacing it, so a translucent colour
// becomes fainter still.
QColor withOpacity(QRgb c, qreal opacity) {
    QColor color = QColor::fromRgba(c);
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor blendOver(const QColor& top, const QColor& bottom) {
    // The alpha is taken as the exact fraction the caller meant when it is one of 255 steps; the
    // channels are blended on 0..1 and rounded to the nearest 8-bit value.
    const double a = top.alphaF();
    auto mix = [a](int t, int b) {
        const double v = (t / 255.0) * a + (b / 255.0) * (1.0 - a);
        return static_cast<int>(std::lround(v * 255.0));
    };
    // The result is opaque: the alpha of bottom is not read, so bottom should be an opaque colour.
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

namespace {
qreal relativeLuminance(const QColor& c) {
    // Undoes the sRGB curve, because luminance has to be summed from linear light. Black gives 0
    // and white 1, with green weighing most. Alpha plays no part.
    auto channel = [](float v) { return v <= 0.04045f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
}  // namespace

qreal contrastRatio(const QColor& a, const QColor& b) {
    const qreal la = relativeLuminance(a);
    const qreal lb = relativeLuminance(b);
    // Taking the larger value first makes the order of the arguments irrelevant. The result runs
    // from 1 for equal luminance to 1.05 / 0.05 = 21 for black and white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& colour, const QColor& background) {
    QColor opaque = colour;
    // The contrast is computed from the opaque colour, so a translucent one would look weaker on
    // screen than the number says.
    opaque.setAlpha(255);
    if (contrastRatio(opaque, background) >= kTextContrast) return opaque;
    // Around 0.18 white and black contrast about equally: 1.05 / 0.23 is 4.57 and 0.23 / 0.05 is
    // 4.6. Below it white is the stronger choice, above it black.
    const QColor towards = relativeLuminance(background) < 0.18 ? QColor(255, 255, 255) : QColor(0, 0, 0);
    // Moves in steps of 5% and stops at the first shade that passes, so the hue stays as near to
    // the original as the contrast allows. Step 20 is already pure white or black; the return
    // after the loop is reached when even that falls short.
    for (int step = 1; step <= 20; ++step) {
        const QColor shade = lerp(opaque, towards, step / 20.0);
        if (contrastRatio(shade, background) >= kTextContrast) return shade;
    }
    return towards;
}

// Alpha is interpolated along with the channels. t is expected in 0..1, where 0 gives a and 1
// gives b.
QColor lerp(const QColor& a, const QColor& b, qreal t) {
    auto ch = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    QColor c;
    c.setRgbF(ch(a.redF(), b.redF()), ch(a.greenF(), b.greenF()), ch(a.blueF(), b.blueF()), ch(a.alphaF(), b.alphaF()));
    return c;
}

// The first byte of these shadow colours is the alpha: 0x0D is 13 of 255, about 5%. They are not
// tokens, so both themes share them.
Shadow restingShadow() { return {QColor::fromRgba(0x0D1F2D33), {0, 1}, 6, 0}; }
Shadow raisedShadow() { return {QColor::fromRgba(0x141F2D33), {0, 4}, 14, 0}; }
std::array<Shadow, 2> dialogShadows() {
    return {Shadow{QColor::fromRgba(0x291F2D33), {0, 16}, 40, 0}, Shadow{QColor::fromRgba(0x0F1F2D33), {0, 2}, 6, 0}};
}

QFont kitFont(qreal pixelSize, int weight) {
    QFont f;
    f.setFamilies(kavloFontFamilies());
    // Logical pixels to points at the 96 dpi that logical coordinates are drawn at.
    f.setPointSizeF(pixelSize * 0.75);
    // A weight outside the range is pulled to its nearest end, for example 950 to 900.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QRgb tokenValue(Token token, bool dark) {
    // The index is not checked, so count_ must not be passed.
    const auto& v = kTokenValues[static_cast<std::size_t>(token)];
    return dark ? v.dark : v.light;
}

QRgb rgba(Token token) { return tokenValue(token, activeKavloTheme().dark); }

QColor color(Token token) { return QColor::fromRgba(rgba(token)); }

QColor color(Token token, qreal opacity) { return withOpacity(rgba(token), opacity); }

QColor TextStyle::shownColor() const {
    for (const Token token : {Token::ink, Token::muted, Token::faint}) {
        // A style stores its colour as the light theme's value, which is why the light side is
        // compared whatever theme is active. 0xFF163D34 is recognised as ink and shown as
        // 0xFFE1F1E8 in the dark theme; a colour that matches none of the three is used unchanged.
        if (tokenValue(token, false) == color) return kavlo::color(token);
    }
    return QColor::fromRgba(color);
}

QString css(Token token) { return css(token, 1.0); }

QString css(Token token, qreal opacity) {
    const QColor c = color(token, opacity);
    // An opaque colour is written in the short form, #163d34 for light ink. With opacity 0.2 the
    // same token gives rgba(22,61,52,51), its alpha counted in 0..255.
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace kavlo
