/*
 * Converts between a mark's page fractions and the pixels or points it is drawn at, and fits a
 * page onto A4. The editing functions change the mark in place and keep its centre and width
 * within limits, while the others only compute from it. Since no pixel size is stored in the mark,
 * one mark serves a page box of whatever size.
 */
#include "institution/core/inst_stamp_geometry.h"

#include <algorithm>

namespace kavlo::institution::stampgeo {

namespace {
// 72 points to the inch and 2.54 cm to the inch, so about 28.35 points per cm.
constexpr double kPointsPerCm = 72.0 / 2.54;
}  // namespace

StampMark newMark(StampMarkKind kind, int page, QImage image, QString dateText) {
    StampMark mark;
    mark.kind = kind;
    mark.page = page;
    mark.center = kNewCenter;
    if (kind == StampMarkKind::date) {
        mark.text = std::move(dateText);
        mark.widthFraction = kNewDateWidth;
    } else {
        mark.image = std::move(image);
        mark.widthFraction = kNewImageWidth;
    }
    return mark;
}

void drag(StampMark& mark, QPointF delta, QSizeF box) {
    // An empty box would make the divisions below divide by zero; the mark stays where it is.
    if (box.width() <= 0 || box.height() <= 0) return;
    // Dragging 50 pixels right over a box 500 wide moves x from 0.5 to 0.6.
    mark.center.setX(std::clamp(mark.center.x() + delta.x() / box.width(), 0.0, 1.0));
    mark.center.setY(std::clamp(mark.center.y() + delta.y() / box.height(), 0.0, 1.0));
}

void scale(StampMark& mark, double factor) {
    // Written as a negation so that NaN is turned away too; `factor <= 0` would let it through to
    // the clamp.
    if (factor == 1.0 || !(factor > 0)) return;
    mark.widthFraction = std::clamp(mark.widthFraction * factor, kMinWidth, kMaxWidth);
}

void turn(StampMark& mark, double radians) {
    mark.angle += radians;
}

QSizeF imageSize(const StampMark& mark, double pageWidth) {
    const double w = pageWidth * mark.widthFraction;
    if (mark.image.isNull() || mark.image.width() <= 0) return {w, 0};
    return {w, w * mark.image.height() / mark.image.width()};
}

double dateFontPixels(const StampMark& mark, double pageWidth) {
    return pageWidth * mark.widthFraction * kDateFontShare;
}

QTransform placement(const StampMark& mark, QSizeF page) {
    QTransform t;
    // Qt applies the later call to a point first: the mark is turned about its own origin, then
    // moved to its centre. Swapped, it would swing around the page's corner.
    t.translate(page.width() * mark.center.x(), page.height() * mark.center.y());
    // Qt's y axis points down, so a positive angle turns clockwise on the page, as the mark's does.
    t.rotateRadians(mark.angle);
    return t;
}

QSizeF a4Points() {
    return {21.0 * kPointsPerCm, 29.7 * kPointsPerCm};
}

QMarginsF a4Margins() {
    const double m = 2.0 * kPointsPerCm;
    return {m, m, m, m};
}

QRectF onA4(QSizeF pixels) {
    const QRectF content = QRectF(QPointF(0, 0), a4Points()).marginsRemoved(a4Margins());
    if (pixels.width() <= 0 || pixels.height() <= 0) return {content.center(), QSizeF(0, 0)};
    // The content area is about 481.9 by 728.5 points, so a square page becomes 481.9 on each
    // side, with its top 180 points down the sheet.
    const QSizeF fitted = pixels.scaled(content.size(), Qt::KeepAspectRatio);
    return {content.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted};
}

}  // namespace kavlo::institution::stampgeo
