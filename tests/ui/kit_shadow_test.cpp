// A box's shadow is drawn from a picture kept by its size: it must give the pixels the layers give
// when drawn each time, wherever the box lies (whole or half pixels, either pixel ratio), and a
// painter that scales or fades still gets its layers.

#include "ui/kavlo_paint.h"
#include "ui/kavlo_tokens.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct ShadowCase {
    const char* name;
    QRectF box;
    qreal radius;
    kavlo::Shadow shadow;
    qreal dpr;
    QPointF translate;
    qreal opacity;
};

QImage painted(const ShadowCase& c, bool kept) {
    QImage image(QSize(240, 200) * c.dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(c.dpr);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(c.translate);
    p.setOpacity(c.opacity);
    if (kept) {
        kavlo::paintShadow(p, c.box, c.radius, c.shadow);
    } else {
        kavlo::paintShadowLayers(p, c.box, c.radius, c.shadow);
    }
    return image;
}

// The largest difference of one channel between two pictures, and how many pixels the shadow
// darkened at all (so a shadow left out cannot pass as equal to a blank reference).
std::pair<int, int> compare(const QImage& a, const QImage& b) {
    int worst = 0, shaded = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)), std::abs(qBlue(pa) - qBlue(pb))});
            if (pb != qRgb(255, 255, 255)) ++shaded;
        }
    }
    return {worst, shaded};
}

TEST(KavloShadowTest, TheKeptPictureGivesThePixelsOfTheLayersWhereverTheBoxLies) {
    QPixmapCache::clear();
    const kavlo::Shadow dialog{QColor::fromRgba(0x291F2D33), {0, 16}, 40, 0};
    const kavlo::Shadow tight{QColor::fromRgba(0x0F1F2D33), {0, 2}, 6, 0};
    const kavlo::Shadow spread{QColor(20, 40, 60, 90), {1.5, 3}, 9, 2};
    const kavlo::Shadow solid{QColor(20, 40, 60, 120), {0, 1}, 0, 1};
    const ShadowCase cases[] = {
        {"dialog, whole pixels", {50, 30, 140, 100}, 20, dialog, 1, {}, 1},
        // The same size again elsewhere and at half a pixel: the kept picture or a new one must
        // both land where the box is.
        {"dialog, moved", {70, 40, 140, 100}, 20, dialog, 1, {}, 1},
        {"dialog, half pixel", {50.5, 30.5, 140, 100}, 20, dialog, 1, {}, 1},
        {"dialog, painter moved by a fraction", {50, 30, 140, 100}, 20, dialog, 1, {3.25, 7.75}, 1},
        {"tight", {40, 40, 60, 30}, 12, tight, 1, {}, 1},
        {"spread and sideways offset", {40, 40, 60, 30}, 8, spread, 1, {}, 1},
        {"no blur", {40, 40, 60, 30}, 8, solid, 1, {}, 1},
        {"pixel ratio 2", {50, 30, 140, 100}, 20, dialog, 2, {}, 1},
        {"pixel ratio 1.5, half pixel", {50.5, 30, 140, 100}, 20, tight, 1.5, {}, 1},
        // A fading painter draws its layers itself: each layer fades, not the finished shadow.
        {"faded", {50, 30, 140, 100}, 20, dialog, 1, {}, 0.4},
    };
    for (const ShadowCase& c : cases) {
        const QImage reference = painted(c, false);
        for (const char* pass : {"first", "kept"}) {
            const auto [worst, shaded] = compare(painted(c, true), reference);
            EXPECT_LE(worst, 2) << c.name << " (" << pass << " paint)";
            EXPECT_GT(shaded, 100) << c.name;
        }
    }
}

TEST(KavloShadowTest, AScaledPainterAndABoxOfAnotherSizeAreNotGivenAKeptPicture) {
    QPixmapCache::clear();
    const kavlo::Shadow dialog{QColor::fromRgba(0x291F2D33), {0, 16}, 40, 0};
    // A picture kept for the box at scale 1 must not be stretched for a scaled painter, nor laid
    // down for a box of another height.
    const auto draw = [&](const QRectF& box, qreal scale, bool kept) {
        QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        if (kept) {
            kavlo::paintShadow(p, box, 20, dialog);
        } else {
            kavlo::paintShadowLayers(p, box, 20, dialog);
        }
        return image;
    };
    (void)draw({50, 30, 100, 100}, 1, true);
    EXPECT_LE(compare(draw({50, 30, 100, 100}, 1.3, true), draw({50, 30, 100, 100}, 1.3, false)).first, 2);
    EXPECT_LE(compare(draw({50, 30, 100, 130}, 1, true), draw({50, 30, 100, 130}, 1, false)).first, 2);
}

}  // namespace
