#include "ui/kavlo_tokens.h"

#include <QStringList>

#include <cmath>

KavloToneColors KavloToneColors::of(KavloTone tone) {
    KavloToneColors c;
    if (tone == KavloTone::primary) {
        c.color = QColor::fromRgba(0xFF00897B);
        c.tint = QColor::fromRgba(0xFFE6F2F0);
    } else if (tone == KavloTone::danger) {
        c.color = QColor::fromRgba(kavlo::kSnackFailure);
        c.tint = QColor::fromRgba(0xFFFBEDED);
    } else {
        c.color = QColor::fromRgba(0xFF6B7D76);
        c.tint = QColor::fromRgba(0xFFF0F7F3);
    }
    c.hover = kavlo::blendOver(QColor(0, 0, 0, qRound(0.08 * 255)), c.color);
    c.pressed = kavlo::blendOver(QColor(0, 0, 0, qRound(0.16 * 255)), c.color);
    return c;
}

namespace kavlo {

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
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

QColor lerp(const QColor& a, const QColor& b, qreal t) {
    auto ch = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    QColor c;
    c.setRgbF(ch(a.redF(), b.redF()), ch(a.greenF(), b.greenF()), ch(a.blueF(), b.blueF()), ch(a.alphaF(), b.alphaF()));
    return c;
}

Shadow restingShadow() { return {QColor::fromRgba(0x0D1F2D33), {0, 1}, 6, 0}; }
Shadow raisedShadow() { return {QColor::fromRgba(0x141F2D33), {0, 4}, 14, 0}; }
std::array<Shadow, 2> dialogShadows() {
    return {Shadow{QColor::fromRgba(0x291F2D33), {0, 16}, 40, 0}, Shadow{QColor::fromRgba(0x0F1F2D33), {0, 2}, 6, 0}};
}

QFont kitFont(qreal pixelSize, int weight) {
    QFont f;
    f.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Kufi Arabic")});
    // Logical pixels to points at the 96 dpi that logical coordinates are drawn at.
    f.setPointSizeF(pixelSize * 0.75);
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

}  // namespace kavlo
