// Where the stamping tool's marks lie: new marks, drags held on the page, pinches held between 5 %
// and 150 % of the page's width, the turn's direction, and a page's box on the A4 sheet.

#include "institution/core/inst_stamp_geometry.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using namespace kavlo::institution;

// Checks the arithmetic behind the marks with tables of cases worked out by hand, without drawing
// anything. A mark keeps its centre and width as shares of the page, so one mark fits a page of
// any pixel size; drag, scale and turn change it in place, while imageSize, dateFontPixels and
// placement turn the shares into pixels. The last test covers the separate step of fitting a whole
// page into the margins of an A4 sheet.
QImage solid(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

TEST(InstStampGeometryTest, NewMarksSitAcrossThePageThreeQuartersDown) {
    struct Case {
        StampMarkKind kind;
        double width;
        bool image;
        const char* text;
    };
    const Case cases[] = {
        {StampMarkKind::stamp, 0.26, true, ""},
        {StampMarkKind::signature, 0.26, true, ""},
        {StampMarkKind::date, 0.30, false, "2025-03-07"},
    };
    for (const Case& c : cases) {
        // Each kind is offered both a picture and a text and must keep only its own: the date
        // drops the picture, the stamp and the signature drop the text.
        const StampMark mark = stampgeo::newMark(c.kind, 2, solid(40, 20), QStringLiteral("2025-03-07"));
        EXPECT_EQ(mark.page, 2);
        EXPECT_EQ(mark.center, QPointF(0.5, 0.78));
        EXPECT_DOUBLE_EQ(mark.widthFraction, c.width);
        EXPECT_EQ(mark.angle, 0);
        EXPECT_EQ(!mark.image.isNull(), c.image);
        EXPECT_EQ(mark.text, QString::fromLatin1(c.text));
    }
}

TEST(InstStampGeometryTest, ADragMovesByTheBoxShareAndStopsOnTheEdge) {
    struct Case {
        QPointF from;
        QPointF delta;  // pixels over a box of 400 x 800
        QPointF to;
    };
    // The delta is divided by the box, then each axis is held between 0 and 1 on its own. For (40,
    // -80) over 400 x 800 that adds (0.1, -0.1); in the corner case 0.9 + 0.25 stops at 1 and 0.1
    // - 0.5 stops at 0.
    const Case cases[] = {
        {{0.5, 0.78}, {40, -80}, {0.6, 0.68}},
        {{0.5, 0.5}, {-400, 0}, {0.0, 0.5}},   // past the left edge: stops on it
        {{0.9, 0.1}, {100, -400}, {1.0, 0.0}},  // past the top right corner
        {{0.2, 0.95}, {0, 200}, {0.2, 1.0}},
        {{0.3, 0.3}, {0, 0}, {0.3, 0.3}},
    };
    for (const Case& c : cases) {
        StampMark mark = stampgeo::newMark(StampMarkKind::date, 0, {}, QStringLiteral("x"));
        mark.center = c.from;
        stampgeo::drag(mark, c.delta, QSizeF(400, 800));
        EXPECT_NEAR(mark.center.x(), c.to.x(), 1e-9) << c.delta.x();
        EXPECT_NEAR(mark.center.y(), c.to.y(), 1e-9) << c.delta.y();
    }
}

TEST(InstStampGeometryTest, APinchIsHeldBetweenFivePercentAndOneAndAHalfWidths) {
    struct Case {
        double from;
        double factor;
        double to;
    };
    // The product is held between 0.05 and 1.5: 0.26 x 0.1 = 0.026 rises to 0.05, and 1.2 x 2 =
    // 2.4 falls to 1.5. A factor of zero is the exception: it leaves the width at 0.26 instead of
    // shrinking it to the minimum.
    const Case cases[] = {
        {0.26, 2.0, 0.52}, {0.26, 0.5, 0.13}, {0.26, 0.1, 0.05},  {0.06, 0.5, 0.05},
        {1.2, 2.0, 1.5},   {0.26, 1.0, 0.26}, {0.26, 0.0, 0.26},  {1.5, 1.01, 1.5},
    };
    for (const Case& c : cases) {
        StampMark mark = stampgeo::newMark(StampMarkKind::stamp, 0, solid(10, 10), {});
        mark.widthFraction = c.from;
        stampgeo::scale(mark, c.factor);
        EXPECT_NEAR(mark.widthFraction, c.to, 1e-12) << c.from << " x " << c.factor;
    }
}

TEST(InstStampGeometryTest, SizesFollowThePageWidthAndTheImageAspect) {
    StampMark stamp = stampgeo::newMark(StampMarkKind::stamp, 0, solid(200, 100), {});
    EXPECT_EQ(stampgeo::imageSize(stamp, 1000), QSizeF(260, 130));
    // The same mark on a page four times as wide is four times as large, so a preview and the
    // full-size page agree.
    EXPECT_EQ(stampgeo::imageSize(stamp, 4000), QSizeF(1040, 520));
    const StampMark date = stampgeo::newMark(StampMarkKind::date, 0, {}, QStringLiteral("2025-03-07"));
    // The date's width share is 0.30, so here the mark is 300 pixels wide and its digits are 78
    // pixels high.
    EXPECT_NEAR(stampgeo::dateFontPixels(date, 1000), 78, 1e-9);
}

TEST(InstStampGeometryTest, APositiveAngleTurnsClockwiseAboutTheCentre) {
    StampMark mark = stampgeo::newMark(StampMarkKind::stamp, 0, solid(10, 10), {});
    struct Case {
        double degrees;
        QPointF ownPoint;
        QPointF onPage;  // page 1000 x 2000: the centre is at (500, 1560)
    };
    // Pixel rows count downwards, so a positive angle turns clockwise: at 90 degrees the own point
    // (10, 0) becomes (0, 10) and lands at (500, 1570).
    const Case cases[] = {
        {0, {0, 0}, {500, 1560}},
        {0, {10, 0}, {510, 1560}},
        {90, {10, 0}, {500, 1570}},   // the mark's right points down the page
        {-90, {10, 0}, {500, 1550}},
        {180, {0, 10}, {500, 1550}},
    };
    for (const Case& c : cases) {
        // One mark serves all the cases, so its angle goes back to zero to keep each case
        // independent of the one before.
        mark.angle = 0;
        stampgeo::turn(mark, c.degrees * std::numbers::pi / 180);
        // placement maps from the mark's own coordinates, whose origin is its centre, to page
        // pixels.
        const QPointF at = stampgeo::placement(mark, QSizeF(1000, 2000)).map(c.ownPoint);
        EXPECT_NEAR(at.x(), c.onPage.x(), 1e-9) << c.degrees;
        EXPECT_NEAR(at.y(), c.onPage.y(), 1e-9) << c.degrees;
    }
}

TEST(InstStampGeometryTest, APageFillsTheA4ContentAreaKeepingItsAspect) {
    const QSizeF a4 = stampgeo::a4Points();
    EXPECT_NEAR(a4.width(), 595.28, 0.01);
    EXPECT_NEAR(a4.height(), 841.89, 0.01);
    // Two centimetres are 2 / 2.54 x 72 = 56.69 points.
    EXPECT_NEAR(stampgeo::a4Margins().left(), 56.69, 0.01);
    struct Case {
        QSizeF pixels;
        QRectF points;  // x, y, width, height
    };
    // The content area is 481.89 x 728.50 at (56.69, 56.69): 17 : 25.7.
    const Case cases[] = {
        {{1240, 1754}, {56.69, 80.12, 481.89, 681.64}},    // an A4 page at 150 dpi: wider than 17 : 25.7
        {{2000, 1000}, {56.69, 300.47, 481.89, 240.945}},   // landscape: the full width
        {{1000, 3000}, {176.22, 56.69, 242.83, 728.50}},   // narrow: the full height
        {{1700, 2570}, {56.69, 56.69, 481.89, 728.50}},    // exactly 17 : 25.7
    };
    for (const Case& c : cases) {
        // The tighter side sets the scale and the other is centred. For 2000 x 1000 the width
        // rules: the height is 240.945, and half of the 487.56 left over puts the top at 56.69 +
        // 243.78 = 300.47. For 1000 x 3000 the height rules and the spare width is split the same
        // way.
        const QRectF r = stampgeo::onA4(c.pixels);
        EXPECT_NEAR(r.x(), c.points.x(), 0.01) << c.pixels.width() << "x" << c.pixels.height();
        EXPECT_NEAR(r.y(), c.points.y(), 0.01) << c.pixels.width() << "x" << c.pixels.height();
        EXPECT_NEAR(r.width(), c.points.width(), 0.01) << c.pixels.width() << "x" << c.pixels.height();
        EXPECT_NEAR(r.height(), c.points.height(), 0.01) << c.pixels.width() << "x" << c.pixels.height();
    }
}

}  // namespace
