/*
 * Draws the icon catalogue at any size and colour. An entry has its shape in one of two places:
 * draw() builds it from strokes and dots in a 24 x 24 design box, or svgBody() holds it as SVG
 * elements that svgRenderer() wraps and parses once. paintIcon() asks for the SVG first, falls
 * back to draw(), and keeps the finished image in a cache per thread. Both the QIcon engine and
 * IconView paint through paintIcon(), so they share those images. The name table serves the
 * lookups in both directions, and there the order of its rows matters.
 */
#include "ui/kavlo_icons.h"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QSvgRenderer>
#include <QtMath>

#include <array>
#include <cmath>
#include <unordered_map>

namespace kavlo {

namespace {

// The pen is used on a painter already scaled by px / 24, so the width grows with the icon: at 48
// px the scale is 2 and a line comes out 3.8 px wide.
constexpr qreal kStroke = 1.9;  // the stroke of the line icons, in design-box units

// ---- small strokes in design-box units ------------------------------------------------------

void line(QPainterPath& path, qreal x1, qreal y1, qreal x2, qreal y2) {
    // Starts a subpath of its own, so the segment is not joined to whatever the path held before.
    // The current point is left at (x2, y2), and an entry that goes on elsewhere calls moveTo
    // first.
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
}

// The one radius serves both axes, which keeps the corners circular; entries with small boxes pass
// a smaller one than the default 2.
void box(QPainterPath& path, qreal x, qreal y, qreal w, qreal h, qreal r = 2) { path.addRoundedRect(QRectF(x, y, w, h), r, r); }

// A filled dot in the pen's colour.
void dot(QPainter& p, qreal x, qreal y, qreal r) {
    p.save();
    // The brush has to take the colour before the pen is switched off, because setPen(Qt::NoPen)
    // replaces the pen and its colour. The surrounding save and restore bring the pen back for the
    // next dot and for the path that paintIcon strokes at the end.
    p.setBrush(p.pen().color());
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(x, y), r, r);
    p.restore();
}

// Four squares of 6.5 with a gap of 3 between them: 4 to 10.5 and 13.5 to 20 on both axes, which
// leaves a margin of 4 all round.
void tiles(QPainterPath& path) {
    box(path, 4, 4, 6.5, 6.5, 1.5);
    box(path, 13.5, 4, 6.5, 6.5, 1.5);
    box(path, 4, 13.5, 6.5, 6.5, 1.5);
    box(path, 13.5, 13.5, 6.5, 6.5, 1.5);
}

// Everything scales by s from the point (cx, top). For cx 9, top 5 and s 0.95 the head has radius
// 3.04 and the shoulders run from x 3.3 to 14.7 at y 18.8, level with the second figure that
// Icon::people draws beside it.
void figure(QPainterPath& path, qreal cx, qreal top, qreal s) {
    path.addEllipse(QPointF(cx, top + 3.2 * s), 3.2 * s, 3.2 * s);
    path.moveTo(cx - 6 * s, top + 14.5 * s);
    path.cubicTo(cx - 6 * s, top + 9.5 * s, cx + 6 * s, top + 9.5 * s, cx + 6 * s, top + 14.5 * s);
}

// Needs the painter as well as the path: the outline is only collected for later, while the two
// wheels are solid and are painted at once.
void cart(QPainter& p, QPainterPath& path) {
    path.moveTo(2.5, 4);
    path.lineTo(5, 4);
    path.lineTo(7.5, 15);
    path.lineTo(18, 15);
    path.lineTo(20.5, 7.5);
    path.lineTo(6, 7.5);
    dot(p, 9, 19, 1.5);
    dot(p, 17, 19, 1.5);
}

// The outline starts and ends at the top of the spine, (12, 6.5), and its right page mirrors the
// left one about x = 12, so 3 pairs with 21 and 9.5 with 14.5. Move a point on one side and its
// partner has to move too.
void openBook(QPainterPath& path) {
    path.moveTo(12, 6.5);
    path.cubicTo(9.5, 4.8, 6, 4.5, 3, 5.2);
    path.lineTo(3, 18.5);
    path.cubicTo(6, 17.8, 9.5, 18.2, 12, 19.8);
    path.cubicTo(14.5, 18.2, 18, 17.8, 21, 18.5);
    path.lineTo(21, 5.2);
    path.cubicTo(18, 4.5, 14.5, 4.8, 12, 6.5);
    line(path, 12, 6.5, 12, 19.8);
}

// Mirrored about x = 12. After closeSubpath Qt sets the current point to (0, 0), so an entry that
// adds to the shield has to begin with moveTo, as Icon::verifiedUser does for its tick.
void shieldOutline(QPainterPath& path) {
    path.moveTo(12, 3);
    path.lineTo(19.5, 6);
    path.lineTo(19.5, 11.5);
    path.cubicTo(19.5, 16, 16.5, 19.5, 12, 21);
    path.cubicTo(7.5, 19.5, 4.5, 16, 4.5, 11.5);
    path.lineTo(4.5, 6);
    path.closeSubpath();
}

// The box runs from 7 to 17 and from 2.5 to 21.5, so it is centred on (12, 12); the two phone
// entries differ only in the marks they add.
void phoneBody(QPainterPath& path) { box(path, 7, 2.5, 10, 19, 2.2); }

// Gives the page with its corner cut off, without the crease. Icon::description adds the two
// crease lines from (14, 3.5) over (14, 8) to (18.5, 8); Icon::requestQuote leaves the corner
// plain.
void pageWithFold(QPainterPath& path) {
    path.moveTo(6, 3.5);
    path.lineTo(14, 3.5);
    path.lineTo(18.5, 8);
    path.lineTo(18.5, 20.5);
    path.lineTo(6, 20.5);
    path.closeSubpath();
}

// An arc of the circle around `c` with radius `r`, from `start` degrees over `span` degrees
// (counter-clockwise, Qt's convention), ending with a small arrow head along its tangent.
void arcWithHead(QPainterPath& path, QPointF c, qreal r, qreal start, qreal span) {
    const QRectF b(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // Moves to the arc's first point without drawing; arcTo alone would join the arc to the
    // previous current point with a straight line.
    path.arcMoveTo(b, start);
    path.arcTo(b, start, span);
    const QPointF end = path.currentPosition();
    const qreal a = qDegreesToRadians(start + span);
    const qreal dir = span > 0 ? 1 : -1;
    // The unit tangent at the arc's end, in the direction of travel. Qt's angles run
    // counter-clockwise while y grows downwards, hence the minus on the cosine, and dir turns the
    // vector round for a clockwise span. At 170 degrees with a positive span it is about (-0.17,
    // 0.98), which points down on the left side of the circle.
    const QPointF t(dir * -std::sin(a), dir * -std::cos(a));
    const QPointF n(-t.y(), t.x());
    const qreal len = 3.2;
    // Each barb goes back by len along the tangent and out by len along the normal, so the two
    // stand at a right angle and are about 4.5 long. For the circle at (12, 12) with radius 7.5
    // and an end at 170 degrees, the tip is near (4.6, 10.7) and the barbs end near (2.0, 7.0) and
    // (8.3, 8.1).
    line(path, end.x(), end.y(), (end - t * len + n * len).x(), (end - t * len + n * len).y());
    line(path, end.x(), end.y(), (end - t * len - n * len).x(), (end - t * len - n * len).y());
}

// Draws a painted entry in the design box: strokes go into `path` (stroked afterwards with the
// pen), dots and solid shapes are painted directly. Returns false for entries drawn from SVG.
bool draw(Icon icon, QPainter& p, QPainterPath& path) {
    switch (icon) {
    case Icon::none:
        // Counts as handled although nothing is drawn; paintIcon returns before it gets here for
        // this value.
        return true;
    case Icon::add:
        line(path, 12, 5, 12, 19);
        line(path, 5, 12, 19, 12);
        return true;
    case Icon::close:
        line(path, 6.5, 6.5, 17.5, 17.5);
        line(path, 17.5, 6.5, 6.5, 17.5);
        return true;
    case Icon::check:
        path.moveTo(5, 12.5);
        path.lineTo(9.7, 17);
        path.lineTo(19, 7.5);
        return true;
    case Icon::checkCircle: {
        // The tick is a hole, not a line: its stroke is turned into an outline and subtracted from
        // the disc, so the background shows through. The result is filled at once with the pen's
        // colour and `path` stays empty, which makes the final stroke in paintIcon draw nothing.
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        QPainterPath mark;
        mark.moveTo(7.5, 12.4);
        mark.lineTo(10.6, 15.4);
        mark.lineTo(16.6, 9.2);
        QPainterPathStroker stroker;
        stroker.setWidth(2.4);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        p.fillPath(disc.subtracted(stroker.createStroke(mark)), p.pen().color());
        return true;
    }
    case Icon::radio:
        // Half of the 1.9 stroke lies outside the radius, so the ring reaches 9.95 and looks as
        // large as the solid disc of Icon::checkCircle with its radius of 10.
        path.addEllipse(QPointF(12, 12), 9, 9);
        return true;
    case Icon::search:
        path.addEllipse(QPointF(10.5, 10.5), 6, 6);
        line(path, 15, 15, 20, 20);
        return true;
    case Icon::searchOff:
        path.addEllipse(QPointF(10.5, 10.5), 6, 6);
        line(path, 15, 15, 20, 20);
        line(path, 3.5, 3.5, 20.5, 20.5);
        return true;
    case Icon::chevronLeft:
        path.moveTo(14.5, 6);
        path.lineTo(8.5, 12);
        path.lineTo(14.5, 18);
        return true;
    case Icon::chevronRight:
        path.moveTo(9.5, 6);
        path.lineTo(15.5, 12);
        path.lineTo(9.5, 18);
        return true;
    case Icon::chevronDown:
        path.moveTo(6, 9.5);
        path.lineTo(12, 15.5);
        path.lineTo(18, 9.5);
        return true;
    case Icon::chevronUp:
        path.moveTo(6, 14.5);
        path.lineTo(12, 8.5);
        path.lineTo(18, 14.5);
        return true;
    case Icon::back:
        // The shaft ends at (5, 12), the same point the head turns on, so the round caps and joins
        // merge into one tip.
        line(path, 19.5, 12, 5, 12);
        path.moveTo(11, 6);
        path.lineTo(5, 12);
        path.lineTo(11, 18);
        return true;
    case Icon::moreHoriz:
        dot(p, 6, 12, 1.8);
        dot(p, 12, 12, 1.8);
        dot(p, 18, 12, 1.8);
        return true;
    case Icon::sync:
        // The arcs cover 30 to 170 and 210 to 350 degrees. That leaves a gap of 40 degrees on
        // either side, where the arrow heads find room.
        arcWithHead(path, {12, 12}, 7.5, 30, 140);
        arcWithHead(path, {12, 12}, 7.5, 210, 140);
        return true;
    case Icon::upload:
        path.moveTo(3, 7);
        path.quadTo(3, 5, 5, 5);
        path.lineTo(9.5, 5);
        path.lineTo(11.5, 7);
        path.lineTo(19, 7);
        path.quadTo(21, 7, 21, 9);
        path.lineTo(21, 17.5);
        path.quadTo(21, 19.5, 19, 19.5);
        path.lineTo(5, 19.5);
        path.quadTo(3, 19.5, 3, 17.5);
        path.closeSubpath();
        line(path, 12, 17, 12, 10.5);
        line(path, 9.3, 13, 12, 10.3);
        line(path, 14.7, 13, 12, 10.3);
        return true;
    case Icon::save:
        path.moveTo(4, 5.5);
        path.quadTo(4, 4, 5.5, 4);
        path.lineTo(16, 4);
        path.lineTo(20, 8);
        path.lineTo(20, 18.5);
        path.quadTo(20, 20, 18.5, 20);
        path.lineTo(5.5, 20);
        path.quadTo(4, 20, 4, 18.5);
        path.closeSubpath();
        box(path, 8, 4, 7, 4.5, 0.8);
        path.addEllipse(QPointF(12, 14.5), 2.5, 2.5);
        return true;
    case Icon::copy:
        box(path, 8.5, 8, 11.5, 13, 2);
        // The rear sheet is an open line that stops short of the front one: it ends at (6, 16.5)
        // and at y = 5, while the front sheet begins at x = 8.5 and y = 8. Nothing is erased where
        // shapes overlap, so hidden parts have to be left out of the path like this.
        path.moveTo(15.5, 5);
        path.lineTo(15.5, 4.5);
        path.quadTo(15.5, 3, 14, 3);
        path.lineTo(5.5, 3);
        path.quadTo(4, 3, 4, 4.5);
        path.lineTo(4, 15);
        path.quadTo(4, 16.5, 5.5, 16.5);
        path.lineTo(6, 16.5);
        return true;
    case Icon::logout:
        path.moveTo(10, 4);
        path.lineTo(5.5, 4);
        path.quadTo(4, 4, 4, 5.5);
        path.lineTo(4, 18.5);
        path.quadTo(4, 20, 5.5, 20);
        path.lineTo(10, 20);
        line(path, 9.5, 12, 20, 12);
        path.moveTo(16, 8);
        path.lineTo(20, 12);
        path.lineTo(16, 16);
        return true;
    case Icon::switchAccount:
        box(path, 7, 3, 14, 14, 2.5);
        path.addEllipse(QPointF(14, 8), 2.2, 2.2);
        path.moveTo(10, 14.5);
        path.cubicTo(10.5, 11, 17.5, 11, 18, 14.5);
        // Only the left and lower edges of the rear card are drawn, since the front card would
        // cover the rest.
        path.moveTo(3.5, 7);
        path.lineTo(3.5, 19);
        path.quadTo(3.5, 20.5, 5, 20.5);
        path.lineTo(17, 20.5);
        return true;
    case Icon::editNote:
        line(path, 4, 7, 14, 7);
        line(path, 4, 11, 14, 11);
        line(path, 4, 15, 9, 15);
        path.moveTo(12, 19.5);
        path.lineTo(12, 17.5);
        path.lineTo(18.5, 11);
        path.lineTo(20.5, 13);
        path.lineTo(14, 19.5);
        path.closeSubpath();
        return true;
    case Icon::deleteForever:
        line(path, 4, 6.5, 20, 6.5);
        path.moveTo(9, 6.5);
        path.lineTo(9.5, 3.8);
        path.lineTo(14.5, 3.8);
        path.lineTo(15, 6.5);
        path.moveTo(6, 6.5);
        path.lineTo(7, 20);
        path.lineTo(17, 20);
        path.lineTo(18, 6.5);
        line(path, 9.8, 10.5, 14.2, 15.5);
        line(path, 14.2, 10.5, 9.8, 15.5);
        return true;
    case Icon::deleteSweep:
        path.moveTo(3.5, 8);
        path.lineTo(4.5, 19);
        path.lineTo(11.5, 19);
        path.lineTo(12.5, 8);
        line(path, 2, 6, 14, 6);
        line(path, 6, 6, 6.5, 4);
        line(path, 6.5, 4, 9.5, 4);
        line(path, 9.5, 4, 10, 6);
        line(path, 15.5, 9, 21.5, 9);
        line(path, 15.5, 13, 20, 13);
        line(path, 15.5, 17, 18.5, 17);
        return true;
    case Icon::tune:
        line(path, 4, 7, 20, 7);
        line(path, 4, 12, 20, 12);
        line(path, 4, 17, 20, 17);
        // The knobs go straight to the painter and the three lines are stroked later, over them;
        // both use the pen's colour.
        dot(p, 9, 7, 2.2);
        dot(p, 15, 12, 2.2);
        dot(p, 8, 17, 2.2);
        return true;
    case Icon::list:
        for (int y : {7, 12, 17}) {
            line(path, 9, y, 20, y);
            // A line of length 0.5 with round caps: the caps add 1.9, so it shows as a small
            // bullet about 2.4 wide.
            line(path, 4.5, y, 5, y);
        }
        return true;
    case Icon::grid:
        tiles(path);
        return true;
    case Icon::dashboard:
        // Two columns that both fill 4 to 20 with a gap of 2 but split at different heights: 9 and
        // 5 on the left, 5 and 9 on the right.
        box(path, 4, 4, 7, 9, 1.5);
        box(path, 13, 4, 7, 5, 1.5);
        box(path, 4, 15, 7, 5, 1.5);
        box(path, 13, 11, 7, 9, 1.5);
        return true;
    case Icon::calendar:
        path.addRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
        line(path, 3.5, 10, 20.5, 10);
        line(path, 8, 3, 8, 7);
        line(path, 16, 3, 16, 7);
        path.addRect(QRectF(7, 13, 2, 2));
        path.addRect(QRectF(11, 13, 2, 2));
        path.addRect(QRectF(15, 13, 2, 2));
        path.addRect(QRectF(7, 16.5, 2, 2));
        path.addRect(QRectF(11, 16.5, 2, 2));
        return true;
    case Icon::calendarToday:
        box(path, 4, 5.5, 16, 14.5, 2.5);
        line(path, 4, 10, 20, 10);
        line(path, 8.5, 3.5, 8.5, 7);
        line(path, 15.5, 3.5, 15.5, 7);
        return true;
    case Icon::clock:
        path.addEllipse(QPointF(12, 12), 8.5, 8.5);
        path.moveTo(12, 7.5);
        path.lineTo(12, 12);
        path.lineTo(15, 14);
        return true;
    case Icon::timer:
        path.addEllipse(QPointF(12, 13.5), 7.5, 7.5);
        line(path, 9.5, 2.8, 14.5, 2.8);
        line(path, 12, 13.5, 12, 9);
        line(path, 18.5, 6.5, 19.8, 5.2);
        return true;
    case Icon::history:
        // A negative span runs clockwise: from 200 degrees, at the lower left, over the top and
        // round to 230 degrees, with a gap of 30 degrees left open. The arrow head belongs to the
        // start of the arc, so it is placed by hand rather than through arcWithHead, which puts
        // one at the end.
        path.arcMoveTo(QRectF(4, 4, 16, 16), 200);
        path.arcTo(QRectF(4, 4, 16, 16), 200, -330);
        line(path, 4.5, 9, 4.2, 13.2);
        line(path, 4.2, 13.2, 1.8, 10.8);
        line(path, 12, 8, 12, 12.5);
        line(path, 12, 12.5, 15, 14.5);
        return true;
    case Icon::historyEdu:
        path.moveTo(4, 19.5);
        path.lineTo(4, 6);
        path.quadTo(4, 4, 6, 4);
        path.lineTo(15, 4);
        path.lineTo(15, 9);
        line(path, 7, 8, 12, 8);
        line(path, 7, 11.5, 10.5, 11.5);
        path.moveTo(20.5, 9.5);
        path.lineTo(12, 18);
        path.lineTo(10.5, 20);
        path.lineTo(12.5, 19.5);
        path.lineTo(21, 11);
        path.closeSubpath();
        line(path, 4, 19.5, 9.5, 19.5);
        return true;
    case Icon::calculator:
        path.addRoundedRect(QRectF(5, 3, 14, 18), 2.5, 2.5);
        path.addRect(QRectF(8, 6, 8, 3));
        // Three keys in each of two rows. A key is a line of length 1, which the round caps widen
        // to 2.9.
        for (qreal y : {13.0, 17.0}) {
            line(path, 8.5, y, 9.5, y);
            line(path, 11.5, y, 12.5, y);
            line(path, 14.5, y, 15.5, y);
        }
        return true;
    case Icon::inbox:
        path.addRoundedRect(QRectF(3.5, 4, 17, 16), 2.5, 2.5);
        path.moveTo(3.5, 13.5);
        path.lineTo(8, 13.5);
        path.lineTo(9.5, 16);
        path.lineTo(14.5, 16);
        path.lineTo(16, 13.5);
        path.lineTo(20.5, 13.5);
        return true;
    case Icon::info:
        path.addEllipse(QPointF(12, 12), 9, 9);
        line(path, 12, 11, 12, 16.5);
        // The dot ends at 8.9 and the stem's cap begins near 10.05, so the gap of just over 1 unit
        // is what keeps the two apart at small sizes.
        dot(p, 12, 7.8, 1.1);
        return true;
    case Icon::warning:
        path.moveTo(12, 3.5);
        path.lineTo(21.5, 20);
        path.lineTo(2.5, 20);
        path.closeSubpath();
        line(path, 12, 9.5, 12, 14);
        dot(p, 12, 17, 1.1);
        return true;
    case Icon::person:
        path.addEllipse(QPointF(12, 8), 3.8, 3.8);
        path.moveTo(4.5, 20);
        path.cubicTo(5.5, 14.5, 18.5, 14.5, 19.5, 20);
        return true;
    case Icon::people:
        figure(path, 9, 5, 0.95);
        path.addEllipse(QPointF(16.5, 8), 2.5, 2.5);
        path.moveTo(16, 13.2);
        path.cubicTo(19, 12.8, 21, 14.5, 21, 18.8);
        return true;
    case Icon::groups:
        path.addEllipse(QPointF(12, 8), 3, 3);
        path.moveTo(6.5, 19);
        path.cubicTo(6.5, 13, 17.5, 13, 17.5, 19);
        path.addEllipse(QPointF(5.5, 10), 2.2, 2.2);
        path.moveTo(1.8, 18);
        path.cubicTo(1.8, 14.5, 5, 13.5, 7, 14.3);
        path.addEllipse(QPointF(18.5, 10), 2.2, 2.2);
        path.moveTo(22.2, 18);
        path.cubicTo(22.2, 14.5, 19, 13.5, 17, 14.3);
        return true;
    case Icon::manageAccounts:
        path.addEllipse(QPointF(9.5, 8), 3.5, 3.5);
        path.moveTo(3, 19.5);
        path.cubicTo(3, 14.5, 10, 13, 13, 14.5);
        path.addEllipse(QPointF(17.5, 17), 2.2, 2.2);
        // The four teeth of the small gear: right, left, down and up for i from 0 to 3. A tooth
        // runs from 75 % to 100 % of the 3.4 offset, outside the circle of radius 2.2; for i = 0
        // that is x 20.05 to 20.9 at y 17.
        for (int i = 0; i < 4; ++i) {
            const qreal dx = (i == 0) ? 3.4 : (i == 1) ? -3.4 : 0;
            const qreal dy = (i == 2) ? 3.4 : (i == 3) ? -3.4 : 0;
            line(path, 17.5 + dx * 0.75, 17 + dy * 0.75, 17.5 + dx, 17 + dy);
        }
        return true;
    case Icon::badge:
        box(path, 3, 7, 18, 13.5, 2.5);
        box(path, 10, 3.5, 4, 5, 1.2);
        path.addEllipse(QPointF(8.5, 13), 2, 2);
        line(path, 5.8, 18, 11.2, 18);
        line(path, 14, 12.5, 18, 12.5);
        line(path, 14, 15.5, 17, 15.5);
        return true;
    case Icon::storefront:
        path.moveTo(3, 9);
        path.lineTo(4.5, 4);
        path.lineTo(19.5, 4);
        path.lineTo(21, 9);
        // The awning's lower edge is drawn from right to left in four scallops of 4.5, from 21 to
        // 3. With both control points at y 12 a scallop hangs down to 11.25, just above the walls,
        // which start at 11.5.
        path.cubicTo(21, 12, 16.5, 12, 16.5, 9);
        path.cubicTo(16.5, 12, 12, 12, 12, 9);
        path.cubicTo(12, 12, 7.5, 12, 7.5, 9);
        path.cubicTo(7.5, 12, 3, 12, 3, 9);
        path.moveTo(5, 11.5);
        path.lineTo(5, 20);
        path.lineTo(19, 20);
        path.lineTo(19, 11.5);
        path.moveTo(9.5, 20);
        path.lineTo(9.5, 15);
        path.lineTo(14.5, 15);
        path.lineTo(14.5, 20);
        return true;
    case Icon::apartment:
        box(path, 4, 3.5, 11, 17, 1.5);
        path.moveTo(15, 9);
        path.lineTo(20, 9);
        path.lineTo(20, 20.5);
        path.lineTo(2.5, 20.5);
        for (int r = 0; r < 3; ++r) {
            // Windows in two columns, at y 7.5, 11.5 and 15.5; the lower wing gets its two
            // separately below.
            dot(p, 7.5, 7.5 + r * 4, 0.9);
            dot(p, 11.5, 7.5 + r * 4, 0.9);
        }
        dot(p, 17.5, 13, 0.9);
        dot(p, 17.5, 17, 0.9);
        return true;
    case Icon::inventory:
        box(path, 3.5, 4, 17, 4.5, 1.5);
        path.moveTo(5, 8.5);
        path.lineTo(5, 18.5);
        path.quadTo(5, 20, 6.5, 20);
        path.lineTo(17.5, 20);
        path.quadTo(19, 20, 19, 18.5);
        path.lineTo(19, 8.5);
        line(path, 10, 12, 14, 12);
        return true;
    case Icon::boxes:
        box(path, 3, 12, 8, 8, 1);
        box(path, 13, 12, 8, 8, 1);
        box(path, 8, 3.5, 8, 8, 1);
        line(path, 6, 12, 6, 14.5);
        line(path, 17, 12, 17, 14.5);
        line(path, 12, 3.5, 12, 6);
        return true;
    case Icon::engineering:
        // A hard hat: the dome, its ridges and the brim.
        path.moveTo(4.5, 16);
        // The upper half of an ellipse centred on (12, 16), 15 wide and with a half height of 10.
        // It starts at 180 degrees, which is the (4.5, 16) just moved to, so arcTo adds no joining
        // line, and it runs clockwise over (12, 6) to (19.5, 16).
        path.arcTo(QRectF(4.5, 6, 15, 20), 180, -180);
        line(path, 12, 6, 12, 10.5);
        line(path, 9, 7, 9, 11);
        line(path, 15, 7, 15, 11);
        box(path, 2.5, 16, 19, 3, 1.2);
        return true;
    case Icon::workspaces:
        path.addEllipse(QPointF(12, 7), 3.6, 3.6);
        path.addEllipse(QPointF(6.5, 16.5), 3.6, 3.6);
        path.addEllipse(QPointF(17.5, 16.5), 3.6, 3.6);
        return true;
    case Icon::shoppingCart:
        cart(p, path);
        return true;
    case Icon::addShoppingCart:
        cart(p, path);
        // A plus sign centred on (13, 11.2), inside the basket between its rim at 7.5 and its
        // floor at 15.
        line(path, 13, 9.2, 13, 13.2);
        line(path, 11, 11.2, 15, 11.2);
        return true;
    case Icon::shoppingBag:
        path.moveTo(5, 7.5);
        path.lineTo(19, 7.5);
        path.lineTo(18.2, 20.5);
        path.lineTo(5.8, 20.5);
        path.closeSubpath();
        path.moveTo(9, 10);
        path.lineTo(9, 6.5);
        path.cubicTo(9, 2.5, 15, 2.5, 15, 6.5);
        path.lineTo(15, 10);
        return true;
    case Icon::receipt:
        path.moveTo(5, 3.5);
        path.lineTo(5, 20.5);
        path.lineTo(7.5, 19);
        path.lineTo(10, 20.5);
        path.lineTo(12.5, 19);
        path.lineTo(15, 20.5);
        path.lineTo(17.5, 19);
        path.lineTo(19, 20.5);
        path.lineTo(19, 3.5);
        path.closeSubpath();
        line(path, 8.5, 8, 15.5, 8);
        line(path, 8.5, 11.5, 15.5, 11.5);
        line(path, 8.5, 15, 12.5, 15);
        return true;
    case Icon::requestQuote:
        pageWithFold(path);
        line(path, 12, 9, 12, 17);
        path.moveTo(14, 10.5);
        path.lineTo(11, 10.5);
        path.quadTo(9.7, 10.5, 9.7, 11.8);
        path.quadTo(9.7, 13, 11, 13);
        path.lineTo(13, 13);
        path.quadTo(14.3, 13, 14.3, 14.2);
        path.quadTo(14.3, 15.5, 13, 15.5);
        path.lineTo(10, 15.5);
        return true;
    case Icon::description:
        pageWithFold(path);
        line(path, 14, 3.5, 14, 8);
        line(path, 14, 8, 18.5, 8);
        line(path, 9, 12.5, 15.5, 12.5);
        line(path, 9, 16, 15.5, 16);
        return true;
    case Icon::priceChange:
        path.addRoundedRect(QRectF(2.5, 5, 19, 14), 2.5, 2.5);
        line(path, 9, 8.5, 9, 15.5);
        path.moveTo(7, 10.5);
        path.lineTo(9, 8.5);
        path.lineTo(11, 10.5);
        line(path, 15, 8.5, 15, 15.5);
        path.moveTo(13, 13.5);
        path.lineTo(15, 15.5);
        path.lineTo(17, 13.5);
        return true;
    case Icon::importContacts:
        openBook(path);
        return true;
    case Icon::menuBook:
        openBook(path);
        line(path, 14.5, 9.5, 18.5, 9);
        line(path, 14.5, 12.5, 18.5, 12);
        return true;
    case Icon::localShipping:
        path.moveTo(2.5, 6);
        path.lineTo(14.5, 6);
        path.lineTo(14.5, 16.5);
        path.lineTo(2.5, 16.5);
        path.closeSubpath();
        path.moveTo(14.5, 9.5);
        path.lineTo(18.5, 9.5);
        path.lineTo(21.5, 13);
        path.lineTo(21.5, 16.5);
        path.lineTo(14.5, 16.5);
        // The wheels are centred below the body's edge at 16.5 but reach up to 16.3, so they touch
        // it.
        dot(p, 7, 18.2, 1.9);
        dot(p, 17.5, 18.2, 1.9);
        return true;
    case Icon::moneyOff:
        path.moveTo(16, 7);
        path.cubicTo(15.5, 5.3, 14, 4.5, 12, 4.5);
        path.cubicTo(9.5, 4.5, 8, 5.8, 8, 7.8);
        path.cubicTo(8, 10, 10, 10.8, 12, 11.3);
        path.cubicTo(14.3, 11.9, 16.3, 12.8, 16.3, 15.5);
        path.cubicTo(16.3, 17.8, 14.5, 19.2, 12, 19.2);
        path.cubicTo(9.8, 19.2, 8.2, 18.2, 7.7, 16.5);
        line(path, 12, 2.5, 12, 4.5);
        line(path, 12, 19.2, 12, 21.5);
        // The stroke across the sign is the last line of the path and, like the slashes of the
        // other crossed-out entries, lies on top without cutting a gap into what it crosses.
        line(path, 4, 4, 20, 20);
        return true;
    case Icon::accountBalance:
        path.moveTo(3, 9);
        path.lineTo(12, 3.5);
        path.lineTo(21, 9);
        path.closeSubpath();
        for (qreal x : {6.0, 10.0, 14.0, 18.0}) line(path, x, 11.5, x, 17);
        line(path, 3, 20, 21, 20);
        return true;
    case Icon::wallet:
        box(path, 3.5, 5.5, 17, 14, 2.5);
        box(path, 13, 10, 8, 5, 1.5);
        dot(p, 16, 12.5, 1.1);
        return true;
    case Icon::barChart:
        line(path, 6, 19, 6, 11);
        line(path, 12, 19, 12, 5);
        line(path, 18, 19, 18, 14);
        line(path, 3.5, 20.5, 20.5, 20.5);
        return true;
    case Icon::businessCenter:
        box(path, 3, 7.5, 18, 12.5, 2.5);
        path.moveTo(9, 7.5);
        path.lineTo(9, 5.5);
        path.quadTo(9, 4, 10.5, 4);
        path.lineTo(13.5, 4);
        path.quadTo(15, 4, 15, 5.5);
        path.lineTo(15, 7.5);
        line(path, 3, 13, 21, 13);
        return true;
    case Icon::handshake:
        path.moveTo(2.5, 10);
        path.lineTo(6, 7);
        path.lineTo(10, 8.5);
        path.moveTo(21.5, 10);
        path.lineTo(18, 7);
        path.lineTo(13.5, 7);
        path.lineTo(9.5, 11);
        path.quadTo(10.8, 12.5, 12.5, 11);
        path.lineTo(14.5, 9.5);
        path.lineTo(19, 14);
        path.lineTo(15, 18);
        path.lineTo(13.5, 16.5);
        line(path, 5, 13, 9.5, 17.5);
        line(path, 7.5, 11.5, 12, 16);
        return true;
    case Icon::pointOfSale:
        box(path, 6, 3.5, 12, 5.5, 1.5);
        path.moveTo(4.5, 11);
        path.lineTo(19.5, 11);
        path.lineTo(20.5, 20.5);
        path.lineTo(3.5, 20.5);
        path.closeSubpath();
        line(path, 12, 9, 12, 11);
        dot(p, 8.5, 14.5, 0.9);
        dot(p, 12, 14.5, 0.9);
        dot(p, 15.5, 14.5, 0.9);
        line(path, 7.5, 17.5, 16.5, 17.5);
        return true;
    case Icon::settings: {
        path.addEllipse(QPointF(12, 12), 3, 3);
        QPainterPath gear;
        for (int i = 0; i < 8; ++i) {
            // One tooth takes 45 degrees: a flat top at radius 8.5 from -10 to +10, then a slope
            // down to radius 6.3 at +35. The next tooth starts at that same angle, so its rising
            // flank is radial. For i = 0 the points are about (20.4, 10.5), (20.4, 13.5) and
            // (17.2, 15.6).
            const qreal a0 = (i * 45.0 - 10) * M_PI / 180.0;
            const qreal a1 = (i * 45.0 + 10) * M_PI / 180.0;
            const qreal a2 = (i * 45.0 + 35) * M_PI / 180.0;
            const QPointF o0(12 + 8.5 * std::cos(a0), 12 + 8.5 * std::sin(a0));
            const QPointF o1(12 + 8.5 * std::cos(a1), 12 + 8.5 * std::sin(a1));
            const QPointF i2(12 + 6.3 * std::cos(a2), 12 + 6.3 * std::sin(a2));
            // The first point has to be a moveTo, as a fresh path would otherwise draw a line from
            // (0, 0). The closeSubpath after the loop adds the last flank, from the eighth slope
            // back to this point.
            if (i == 0) gear.moveTo(o0);
            else gear.lineTo(o0);
            gear.lineTo(o1);
            gear.lineTo(i2);
        }
        gear.closeSubpath();
        path.addPath(gear);
        return true;
    }
    case Icon::notifications:
        path.moveTo(5, 17);
        path.lineTo(19, 17);
        path.lineTo(17.5, 15);
        path.lineTo(17.5, 10.5);
        path.cubicTo(17.5, 7, 15, 4.5, 12, 4.5);
        path.cubicTo(9, 4.5, 6.5, 7, 6.5, 10.5);
        path.lineTo(6.5, 15);
        path.closeSubpath();
        path.moveTo(10, 19.5);
        path.quadTo(12, 21.5, 14, 19.5);
        return true;
    case Icon::bolt:
        path.moveTo(13.5, 2.5);
        path.lineTo(5.5, 13.5);
        path.lineTo(11.5, 13.5);
        path.lineTo(10.5, 21.5);
        path.lineTo(18.5, 10.5);
        path.lineTo(12.5, 10.5);
        path.closeSubpath();
        return true;
    case Icon::language:
        path.addEllipse(QPointF(12, 12), 9, 9);
        // One narrow ellipse gives both curved meridians. The parallels at 7.5 and 16.5 stop at
        // 4.5 and 19.5, just inside the circle, which is about 4.2 to 19.8 wide at that height.
        path.addEllipse(QPointF(12, 12), 4, 9);
        line(path, 3, 12, 21, 12);
        line(path, 4.5, 7.5, 19.5, 7.5);
        line(path, 4.5, 16.5, 19.5, 16.5);
        return true;
    case Icon::currencyExchange:
        // Two clockwise arcs of 150 degrees, from 160 to 10 and from -20 to -170, half a turn
        // apart. The gaps of 30 degrees at the sides hold the arrow heads, which are placed by
        // hand.
        path.arcMoveTo(QRectF(3.5, 3.5, 17, 17), 160);
        path.arcTo(QRectF(3.5, 3.5, 17, 17), 160, -150);
        line(path, 20.3, 6.5, 20.2, 10.3);
        line(path, 20.2, 10.3, 16.6, 9.6);
        path.arcMoveTo(QRectF(3.5, 3.5, 17, 17), -20);
        path.arcTo(QRectF(3.5, 3.5, 17, 17), -20, -150);
        line(path, 3.7, 17.5, 3.8, 13.7);
        line(path, 3.8, 13.7, 7.4, 14.4);
        line(path, 12, 7.5, 12, 16.5);
        path.moveTo(14.2, 9.6);
        path.cubicTo(13.5, 8.5, 9.8, 8.4, 9.8, 10.4);
        path.cubicTo(9.8, 12.4, 14.3, 11.6, 14.3, 13.7);
        path.cubicTo(14.3, 15.6, 10.4, 15.5, 9.7, 14.4);
        return true;
    case Icon::darkMode:
        path.moveTo(19.5, 14.5);
        path.cubicTo(14, 17, 7.5, 12.5, 9.5, 4.5);
        path.cubicTo(4.5, 6, 2.8, 12.5, 6, 16.8);
        path.cubicTo(9.5, 21.3, 17, 20.5, 19.5, 14.5);
        path.closeSubpath();
        return true;
    case Icon::shield:
        shieldOutline(path);
        return true;
    case Icon::verifiedUser:
        shieldOutline(path);
        path.moveTo(8.8, 12);
        path.lineTo(11, 14.2);
        path.lineTo(15.5, 9.7);
        return true;
    case Icon::lock:
        box(path, 5, 10.5, 14, 10, 2);
        path.moveTo(8, 10.5);
        path.lineTo(8, 7.5);
        // The shackle's control points at y 2.5 pull the curve up to 3.75 only, since a cubic
        // covers three quarters of the way from its ends at 7.5. Its legs stop on the body's top
        // edge at 10.5.
        path.cubicTo(8, 2.5, 16, 2.5, 16, 7.5);
        path.lineTo(16, 10.5);
        dot(p, 12, 15.5, 1.4);
        return true;
    case Icon::lockReset:
        // Runs clockwise from 200 degrees over the top to the bottom of the circle, which leaves
        // the lower left open. The head sits near the arc's start at the left, so the arrow reads
        // as turning back.
        path.arcMoveTo(QRectF(3, 3, 18, 18), 200);
        path.arcTo(QRectF(3, 3, 18, 18), 200, -290);
        line(path, 3.6, 8.5, 3.3, 13.2);
        line(path, 3.3, 13.2, 7.3, 11.8);
        box(path, 9, 11.5, 6, 4.5, 1);
        path.moveTo(10.3, 11.5);
        path.lineTo(10.3, 10);
        path.cubicTo(10.3, 7.8, 13.7, 7.8, 13.7, 10);
        path.lineTo(13.7, 11.5);
        return true;
    case Icon::pin:
        box(path, 2.5, 6.5, 19, 11, 2.5);
        dot(p, 7, 12, 1.3);
        dot(p, 12, 12, 1.3);
        dot(p, 17, 12, 1.3);
        return true;
    case Icon::password:
        line(path, 3, 19, 21, 19);
        // Three asterisks centred on y 11, made of one upright and two slanted strokes each, above
        // the line of the entry field.
        for (qreal x : {6.0, 12.0, 18.0}) {
            line(path, x, 8.5, x, 13.5);
            line(path, x - 2.2, 9.8, x + 2.2, 12.2);
            line(path, x + 2.2, 9.8, x - 2.2, 12.2);
        }
        return true;
    case Icon::phone:
        path.moveTo(6.5, 3.5);
        path.lineTo(9.5, 3.5);
        path.lineTo(11, 8);
        path.lineTo(8.8, 9.6);
        path.cubicTo(10, 12.2, 11.8, 14, 14.4, 15.2);
        path.lineTo(16, 13);
        path.lineTo(20.5, 14.5);
        path.lineTo(20.5, 17.5);
        path.cubicTo(20.5, 19.5, 19, 20.5, 17.5, 20.5);
        path.cubicTo(10, 20, 4, 14, 3.5, 6.5);
        path.cubicTo(3.5, 5, 4.5, 3.5, 6.5, 3.5);
        path.closeSubpath();
        return true;
    case Icon::phoneAndroid:
        phoneBody(path);
        line(path, 10.5, 18.5, 13.5, 18.5);
        return true;
    case Icon::phoneIphone:
        phoneBody(path);
        line(path, 10.5, 5, 13.5, 5);
        dot(p, 12, 18.5, 1);
        return true;
    case Icon::desktopWindows:
        box(path, 2.5, 4, 19, 12.5, 1.8);
        line(path, 12, 16.5, 12, 20);
        line(path, 8, 20, 16, 20);
        return true;
    case Icon::devices:
        // The screen's outline is left open on the right and at the bottom, where the phone stands
        // in front of it.
        path.moveTo(4, 15.5);
        path.lineTo(4, 6);
        path.quadTo(4, 4.5, 5.5, 4.5);
        path.lineTo(19.5, 4.5);
        line(path, 2, 18.5, 13, 18.5);
        box(path, 15.5, 8.5, 6, 11, 1.3);
        return true;
    case Icon::photoCamera:
        path.moveTo(3, 8.5);
        path.quadTo(3, 7, 4.5, 7);
        path.lineTo(7.5, 7);
        path.lineTo(9, 4.5);
        path.lineTo(15, 4.5);
        path.lineTo(16.5, 7);
        path.lineTo(19.5, 7);
        path.quadTo(21, 7, 21, 8.5);
        path.lineTo(21, 17.5);
        path.quadTo(21, 19, 19.5, 19);
        path.lineTo(4.5, 19);
        path.quadTo(3, 19, 3, 17.5);
        path.closeSubpath();
        path.addEllipse(QPointF(12, 13), 3.5, 3.5);
        return true;
    case Icon::image:
        box(path, 3.5, 4.5, 17, 15, 2);
        path.moveTo(3.5, 17);
        path.lineTo(9, 11.5);
        path.lineTo(14, 16.5);
        path.moveTo(13, 15.5);
        path.lineTo(16, 12.5);
        path.lineTo(20.5, 17);
        dot(p, 15.5, 8.5, 1.4);
        return true;
    case Icon::email:
        box(path, 3, 5.5, 18, 13, 2);
        path.moveTo(3.5, 7);
        path.lineTo(12, 13);
        path.lineTo(20.5, 7);
        return true;
    case Icon::code:
        path.moveTo(7.2, 7.2);
        path.lineTo(2.4, 12);
        path.lineTo(7.2, 16.8);
        path.moveTo(16.8, 7.2);
        path.lineTo(21.6, 12);
        path.lineTo(16.8, 16.8);
        line(path, 13.9, 5.8, 10.1, 18.2);
        return true;
    case Icon::wifiOff: {
        // The three arcs share the centre at the dot and span 45 to 135 degrees, so they form a
        // fan whose tops lie at y 14.5, 10 and 5.5. The arcMoveTo in each turn keeps an arc from
        // being joined to the one before.
        const QPointF c(12, 19);
        for (qreal r : {4.5, 9.0, 13.5}) {
            const QRectF b(c.x() - r, c.y() - r, 2 * r, 2 * r);
            path.arcMoveTo(b, 45);
            path.arcTo(b, 45, 90);
        }
        dot(p, 12, 19, 1.2);
        line(path, 4, 3.5, 20, 20.5);
        return true;
    }
    case Icon::globeSearch:
        path.addEllipse(QPointF(10, 10), 7, 7);
        line(path, 3, 10, 17, 10);
        path.moveTo(10, 3);
        path.cubicTo(6.8, 6.5, 6.8, 13.5, 10, 17);
        path.moveTo(10, 3);
        path.cubicTo(13.2, 6.5, 13.2, 13.5, 10, 17);
        path.addEllipse(QPointF(17, 17), 2.6, 2.6);
        line(path, 18.9, 18.9, 21.5, 21.5);
        return true;
    case Icon::remove:
        line(path, 5, 12, 19, 12);
        return true;
    case Icon::print:
        // The paper tray on top, the body, and the sheet coming out below.
        path.moveTo(7, 8);
        path.lineTo(7, 3.5);
        path.lineTo(17, 3.5);
        path.lineTo(17, 8);
        box(path, 3.5, 8, 17, 9, 2);
        box(path, 7, 13.5, 10, 7, 1);
        return true;
    default:
        // Reached for the entries that svgBody serves. paintIcon does not read this result,
        // because it asks svgRenderer first; an entry added to the enumeration without a shape in
        // either switch therefore gives a transparent image and no error.
        return false;
    }
}

// The entries drawn from SVG line art (stroke 2 on the same 24 x 24 box, black, tinted when
// painted) and the brand mark, a solid even-odd shape.
const char* svgBody(Icon icon) {
    // The strings hold only the inner elements: svgRenderer adds the root element with the view
    // box and the stroke settings that the shapes inherit. They are literals, so the pointers stay
    // valid and nobody frees them.
    switch (icon) {
    case Icon::refresh:
        return R"(<path d="M20 11a8 8 0 1 0-2.3 5.7"/><path d="M20 4v7h-7"/>)";
    case Icon::update:
        return R"(<path d="M4 12a8 8 0 0 1 13.7-5.6L20 8.7"/><path d="M20 4v4.7h-4.7"/><path d="M20 12a8 8 0 0 1-13.7 5.6L4 15.3"/><path d="M4 20v-4.7h4.7"/>)";
    case Icon::download:
        return R"(<path d="M12 3v12M7 10l5 5 5-5"/><path d="M4 17v2a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-2"/>)";
    case Icon::eye:
        return R"(<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)";
    case Icon::eyeOff:
        return R"(<path d="M9.9 5.2A9.7 9.7 0 0 1 12 5c6.4 0 10 7 10 7a17.6 17.6 0 0 1-2.6 3.5M6.6 6.6C3.7 8.4 2 12 2 12s3.6 7 10 7a9.6 9.6 0 0 0 5.4-1.6"/><path d="M9.9 9.9a3 3 0 0 0 4.2 4.2"/><path d="M3 3l18 18"/>)";
    case Icon::link:
        return R"(<path d="M10 14a4.5 4.5 0 0 0 6.4 0l3-3a4.5 4.5 0 0 0-6.4-6.4l-1.2 1.2"/><path d="M14 10a4.5 4.5 0 0 0-6.4 0l-3 3a4.5 4.5 0 0 0 6.4 6.4l1.2-1.2"/>)";
    case Icon::linkOff:
        return R"(<path d="M15 13.5l1.4-1.5 3-3a4.5 4.5 0 0 0-6.4-6.4l-1.2 1.2"/><path d="M9 10.5L7.6 12l-3 3a4.5 4.5 0 0 0 6.4 6.4l1.2-1.2"/><path d="M3 3l18 18"/>)";
    case Icon::scanner:
        return R"(<path d="M3 8V5a2 2 0 0 1 2-2h3M16 3h3a2 2 0 0 1 2 2v3M21 16v3a2 2 0 0 1-2 2h-3M8 21H5a2 2 0 0 1-2-2v-3"/><path d="M7 8v8M10 8v8M13 8v8M17 8v8"/>)";
    case Icon::keyboard:
        // A segment such as h.01 has almost no length; the round caps of the inherited stroke turn
        // it into a dot 2 units wide. Icon::qrCode draws its dots in the same way.
        return R"(<rect x="2" y="6" width="20" height="12" rx="2"/><path d="M6 10h.01M10 10h.01M14 10h.01M18 10h.01M7 14h10"/>)";
    case Icon::cable:
        return R"(<path d="M6 3v4M10 3v4"/><rect x="4" y="7" width="8" height="5" rx="1"/><path d="M8 12v3a4 4 0 0 0 4 4h2a4 4 0 0 0 4-4V9"/><rect x="15" y="4" width="6" height="5" rx="1"/>)";
    case Icon::sensor:
        return R"(<circle cx="12" cy="12" r="2"/><path d="M8.5 8.5a5 5 0 0 0 0 7M15.5 8.5a5 5 0 0 1 0 7M5.6 5.6a9 9 0 0 0 0 12.8M18.4 5.6a9 9 0 0 1 0 12.8"/>)";
    case Icon::sensorOff:
        return R"(<circle cx="12" cy="12" r="2"/><path d="M8.5 8.5a5 5 0 0 0 0 7M15.5 8.5a5 5 0 0 1 0 7M5.6 5.6a9 9 0 0 0 0 12.8M18.4 5.6a9 9 0 0 1 0 12.8"/><path d="M3 3l18 18"/>)";
    case Icon::qrCode:
        return R"(<rect x="3" y="3" width="7" height="7" rx="1"/><rect x="14" y="3" width="7" height="7" rx="1"/><rect x="3" y="14" width="7" height="7" rx="1"/><path d="M14 14h3v3M21 14v.01M14 21h.01M17 21h4v-4M6.5 6.5h.01M17.5 6.5h.01M6.5 17.5h.01"/>)";
    case Icon::usb:
        return R"(<path d="M12 2v16"/><circle cx="12" cy="20" r="2"/><path d="M12 14l-5-3V8M12 12l5-3V6"/><circle cx="7" cy="7" r="1.2"/><rect x="15.8" y="3.8" width="2.4" height="2.4"/><path d="M10 5l2-3 2 3"/>)";
    case Icon::speed:
        return R"(<path d="M4.9 18a9 9 0 1 1 14.2 0"/><path d="M12 13l4-5"/><circle cx="12" cy="13.5" r="1.2"/>)";
    case Icon::networkPort:
        return R"(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M7 15v-4h2V9h6v2h2v4z"/>)";
    // This path overrides the inherited outline style with a fill. Under the even-odd rule the
    // second contour, inside the first, becomes a hole, and the third, inside both, is solid
    // again, so the order and direction of the contours do not matter.
    case Icon::whatsapp:
        // Outer bubble with its tail at the lower left, the inner edge of the ring, then the handset.
        return R"(<path stroke="none" fill="black" fill-rule="evenodd" d="M12 2A10 10 0 0 0 3.4 17.1L2 22l5.1-1.3A10 10 0 1 0 12 2z)"
               R"(M12 3.8a8.2 8.2 0 1 1-4.3 15.2l-.3-.2-3 .8.8-2.9-.2-.3A8.2 8.2 0 0 1 12 3.8z)"
               R"(M9 6.9c-.3-.1-.6 0-.9.2l-.9.9c-.6.6-.8 1.5-.5 2.4.9 2.6 3.3 5.1 5.9 6.2.9.4 1.9.2 2.5-.4)"
               R"(l.8-.8c.3-.3.3-.8 0-1.1l-1.6-1.3c-.3-.2-.7-.2-1 0l-.8.7c-1.3-.6-2.4-1.7-3-3l.7-.8c.2-.3.2-.7 0-1z"/>)";
    default:
        // Null is the sign that an icon is painted by draw(); svgRenderer passes it on as a null
        // renderer.
        return nullptr;
    }
}

// Parses an icon's SVG on first use and keeps the renderer for the rest of the run, so callers
// borrow the pointer and must not delete it. Null means the icon has no SVG shape.
QSvgRenderer* svgRenderer(Icon icon) {
    static QHash<int, QSvgRenderer*> renderers;
    const int key = static_cast<int>(icon);
    // Tests for the entry rather than for a non-null pointer, because null is stored as well: a
    // painted icon is looked up in svgBody once and then answered from the map.
    if (auto it = renderers.constFind(key); it != renderers.constEnd()) return *it;
    const char* body = svgBody(icon);
    QSvgRenderer* renderer = nullptr;
    if (body) {
        // The stroke and cap settings stand on the root, where each shape inherits them unless it
        // sets its own. Black is only a placeholder: paintIcon keeps the coverage and replaces the
        // colour.
        const QByteArray svg = QByteArrayLiteral(
                                   "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"black\" "
                                   "stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">") +
                               body + QByteArrayLiteral("</svg>");
        renderer = new QSvgRenderer(svg);
    }
    renderers.insert(key, renderer);
    return renderer;
}

// One row of the name table. An icon may have several rows, and the searches below stop at the
// first match, so a new alias belongs after the icon's main name.
struct Named {
    const char* name;
    Icon icon;
};

// Material-style names of the entries; the first name of an entry is its own name.
constexpr Named kNames[] = {
    {"add", Icon::add},
    {"close", Icon::close},
    {"check", Icon::check},
    {"check_circle", Icon::checkCircle},
    {"radio_button_unchecked", Icon::radio},
    {"search", Icon::search},
    {"search_off", Icon::searchOff},
    {"chevron_left", Icon::chevronLeft},
    {"chevron_right", Icon::chevronRight},
    {"chevron_forward", Icon::chevronRight},
    {"expand_more", Icon::chevronDown},
    {"keyboard_arrow_up", Icon::chevronUp},
    {"arrow_back", Icon::back},
    {"more_horiz", Icon::moreHoriz},
    {"refresh", Icon::refresh},
    {"sync", Icon::sync},
    {"update", Icon::update},
    {"download", Icon::download},
    {"drive_folder_upload", Icon::upload},
    {"save", Icon::save},
    {"copy", Icon::copy},
    {"content_copy", Icon::copy},
    {"logout", Icon::logout},
    {"switch_account", Icon::switchAccount},
    {"edit_note", Icon::editNote},
    {"delete_forever", Icon::deleteForever},
    {"delete_sweep", Icon::deleteSweep},
    {"tune", Icon::tune},
    {"list", Icon::list},
    {"grid_view", Icon::grid},
    {"dashboard", Icon::dashboard},
    {"calendar_month", Icon::calendar},
    {"calendar_today", Icon::calendarToday},
    {"schedule", Icon::clock},
    {"timer", Icon::timer},
    {"history", Icon::history},
    {"history_edu", Icon::historyEdu},
    {"calculate", Icon::calculator},
    {"inbox", Icon::inbox},
    {"info", Icon::info},
    {"warning_amber", Icon::warning},
    {"warning", Icon::warning},
    {"person", Icon::person},
    {"people", Icon::people},
    {"groups", Icon::groups},
    {"manage_accounts", Icon::manageAccounts},
    {"badge", Icon::badge},
    {"storefront", Icon::storefront},
    {"store", Icon::storefront},
    {"apartment", Icon::apartment},
    {"inventory_2", Icon::inventory},
    {"inventory", Icon::inventory},
    {"category", Icon::boxes},
    {"engineering", Icon::engineering},
    {"workspaces", Icon::workspaces},
    {"shopping_cart", Icon::shoppingCart},
    {"add_shopping_cart", Icon::addShoppingCart},
    {"shopping_bag", Icon::shoppingBag},
    {"receipt_long", Icon::receipt},
    {"request_quote", Icon::requestQuote},
    {"description", Icon::description},
    {"price_change", Icon::priceChange},
    {"import_contacts", Icon::importContacts},
    {"menu_book", Icon::menuBook},
    {"local_shipping", Icon::localShipping},
    {"money_off", Icon::moneyOff},
    {"account_balance", Icon::accountBalance},
    {"account_balance_wallet", Icon::wallet},
    {"bar_chart", Icon::barChart},
    {"business_center", Icon::businessCenter},
    {"handshake", Icon::handshake},
    {"point_of_sale", Icon::pointOfSale},
    {"settings", Icon::settings},
    {"notifications", Icon::notifications},
    {"bolt", Icon::bolt},
    {"language", Icon::language},
    {"currency_exchange", Icon::currencyExchange},
    {"dark_mode", Icon::darkMode},
    {"shield", Icon::shield},
    {"verified_user", Icon::verifiedUser},
    {"lock", Icon::lock},
    {"lock_reset", Icon::lockReset},
    {"pin", Icon::pin},
    {"password", Icon::password},
    {"visibility", Icon::eye},
    {"visibility_off", Icon::eyeOff},
    {"phone", Icon::phone},
    {"phone_android", Icon::phoneAndroid},
    {"phone_iphone", Icon::phoneIphone},
    {"desktop_windows", Icon::desktopWindows},
    {"devices", Icon::devices},
    {"photo_camera", Icon::photoCamera},
    {"image", Icon::image},
    {"email", Icon::email},
    {"code", Icon::code},
    {"link", Icon::link},
    {"link_off", Icon::linkOff},
    {"wifi_off", Icon::wifiOff},
    {"travel_explore", Icon::globeSearch},
    {"barcode_reader", Icon::scanner},
    {"keyboard", Icon::keyboard},
    {"cable", Icon::cable},
    {"sensors", Icon::sensor},
    {"sensors_off", Icon::sensorOff},
    {"qr_code", Icon::qrCode},
    {"usb", Icon::usb},
    {"speed", Icon::speed},
    {"settings_ethernet", Icon::networkPort},
    {"whatsapp", Icon::whatsapp},
    {"remove", Icon::remove},
    {"print", Icon::print},
};

// Lets a QIcon draw a catalogue entry at whatever size Qt asks for, instead of scaling fixed
// pixmaps. Mode and state are ignored, so a disabled or selected control shows the same colour as
// a normal one; a caller who wants another look has to make another icon.
class CatalogueIconEngine : public QIconEngine {
public:
    CatalogueIconEngine(Icon icon, QColor color) : icon_(icon), color_(color) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        paintIcon(*painter, QRectF(rect), icon_, color_);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Without a ratio of its own the request counts as 1.0, so the size is both the pixel size
        // and the logical size.
        return scaledPixmap(size, mode, state, 1.0);
    }
    // `size` is in device pixels: the icon is drawn for every one of them, so it stays sharp on
    // high-density screens, and the pixmap carries the ratio.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
        QPixmap pm(size);
        // A new pixmap's content is undefined, and the icon covers only part of it.
        pm.fill(Qt::transparent);
        {
            // The block ends the painter before the ratio is set below. While it paints, the
            // pixmap still has ratio 1, so the rectangle is in pixels: a 48 x 48 request at scale
            // 2 is drawn over all 48 and afterwards counts as 24 x 24.
            QPainter p(&pm);
            paintIcon(p, QRectF(QPointF(), QSizeF(size)), icon_, color_);
        }
        pm.setDevicePixelRatio(scale);
        return pm;
    }
    // QIcon calls this when a copy has to become independent; the icon and the colour are the
    // engine's whole state.
    QIconEngine* clone() const override { return new CatalogueIconEngine(icon_, color_); }
    QString key() const override { return QStringLiteral("kavlo-catalogue-icon"); }

private:
    Icon icon_;
    QColor color_;
};

}  // namespace

// The list is built once and the span views that static vector, so it stays valid after the call.
// The loop relies on the enumerators having consecutive values from none to print: none is left
// out, and one placed after print would be missing from the list until the end of the loop is
// moved.
std::span<const Icon> allIcons() {
    static const std::vector<Icon> all = [] {
        std::vector<Icon> v;
        for (int i = static_cast<int>(Icon::none) + 1; i <= static_cast<int>(Icon::print); ++i) v.push_back(static_cast<Icon>(i));
        return v;
    }();
    return all;
}

void paintIcon(QPainter& p, const QRectF& area, Icon icon, const QColor& color, bool mirror) {
    // An empty area has to leave here, since side is a divisor further down. A fully transparent
    // colour would only cost a cache slot.
    if (icon == Icon::none || area.isEmpty() || color.alpha() == 0) return;
    // The icon is fitted into the largest centred square and not stretched: an area 40 wide and 18
    // high gives a side of 18, starting 11 from the left.
    const qreal side = std::min(area.width(), area.height());
    const QRectF square(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    // Drawn at the device's pixel size into an image kept once drawn: a page's barrier fading in
    // repaints every icon under it at each frame, and drawing the vectors each time held the
    // window for tens of milliseconds.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The length of the transform's first row is the horizontal scale even when the painter is
    // rotated: a quarter turn has m11 = 0 and m12 = 1 or -1, which still gives 1. The lower bound
    // of 1 means a shrinking transform reuses the image of normal size. With a ratio of 1.5 and a
    // painter scaled by 2, a side of 20 gives 60 pixels.
    const qreal scale = dpr * std::max<qreal>(1.0, std::hypot(p.worldTransform().m11(), p.worldTransform().m12()));
    // Rounded up so that the image has at least one pixel per device pixel: a side of 18 at 1.25
    // is 22.5 and becomes 23. The minimum of 1 keeps a tiny side from making a null image.
    const int px = std::max(1, static_cast<int>(std::ceil(side * scale)));
    // The cache key. It has to name everything that changes the pixels, so a new drawing option
    // needs a field here and a place in the hash, or one variant would be shown for another.
    // Position is not part of it, as the image is placed only when drawn.
    struct Drawn {
        int icon;
        int px;
        bool mirror;
        QRgb color;
        bool operator==(const Drawn&) const = default;
    };
    struct DrawnHash {
        std::size_t operator()(const Drawn& d) const { return qHashMulti(0, d.icon, d.px, d.mirror, d.color); }
    };
    // One cache per thread, so lookups and inserts need no lock.
    thread_local std::unordered_map<Drawn, QImage, DrawnHash> drawn;
    const Drawn key{static_cast<int>(icon), px, mirror, color.rgba()};
    QImage image;
    if (const auto it = drawn.find(key); it != drawn.end()) {
        image = it->second;
    } else {
        image = QImage(px, px, QImage::Format_ARGB32_Premultiplied);
        // QImage does not clear its memory, and the pixels the shape leaves untouched have to stay
        // see-through.
        image.fill(Qt::transparent);
        {
            // Lives in its own block so that painting has ended before the image gets its ratio
            // and is copied into the cache.
            QPainter ip(&image);
            ip.setRenderHint(QPainter::Antialiasing);
            if (QSvgRenderer* svg = svgRenderer(icon)) {
                // Rendered black, then given the colour.
                if (mirror) {
                    // Together the two calls map x to px - x: at 48 pixels, 10 becomes 38. The
                    // flip alone would move the drawing to negative x, outside the image.
                    ip.translate(px, 0);
                    ip.scale(-1, 1);
                }
                svg->render(&ip, QRectF(0, 0, px, px));
                // SourceIn keeps the new colour only where something was drawn, weighted by the
                // coverage there, so the smooth edges survive. The colour's own alpha is applied
                // once in this fill, also where strokes of the SVG overlap.
                ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
                ip.fillRect(image.rect(), color);
            } else {
                // From here on one unit is a unit of the design box: at 48 pixels the scale is 2,
                // and a point at 12 lands in the middle at 24.
                ip.scale(px / 24.0, px / 24.0);
                if (mirror) {
                    // The shift is 24 and not px, as in the SVG branch, because the painter is
                    // already scaled to the design box; x becomes 24 - x.
                    ip.translate(24, 0);
                    ip.scale(-1, 1);
                }
                // Must be set before draw(), which takes the colour of its dots and solid shapes
                // from the painter's pen.
                QPen pen(color, kStroke);
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                ip.setPen(pen);
                // Without a fill the closed outlines in the path stay hollow.
                ip.setBrush(Qt::NoBrush);
                QPainterPath path;
                // Solid parts land in the image during this call, the collected lines with the
                // drawPath after it, so lines end up above dots.
                draw(icon, ip, path);
                ip.drawPath(path);
            }
        }
        image.setDevicePixelRatio(px / side);
        // The whole cache is emptied once it holds 512 images; icons still in use are drawn again
        // at their next paint. It is cleared before the insert, so the new image stays in.
        if (drawn.size() >= 512) drawn.clear();  // icons of animated sizes do not pile up
        drawn.emplace(key, image);
    }
    // Set again for cached images too, since several sides can share one pixel size: at scale 1,
    // sides of 22.2 and 22.8 both give 23 pixels. The ratio px / side makes the image exactly as
    // large as the side asked for now. QImage detaches on the change, so the stored copy keeps its
    // own ratio.
    image.setDevicePixelRatio(px / side);
    p.save();
    // The square may start between pixels and px is rounded up, so the image is rarely mapped one
    // to one; smoothing avoids jagged edges.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(square.topLeft(), image);
    p.restore();
}

// A plain search from the top, exact and case-sensitive. An unknown name gives nullopt rather than
// Icon::none, so the caller can tell it apart; none itself has no row in the table.
std::optional<Icon> iconNamed(QStringView name) {
    for (const Named& n : kNames) {
        if (name == QLatin1String(n.name)) return n.icon;
    }
    return std::nullopt;
}

Icon iconNamedOr(QStringView name, Icon fallback) { return iconNamed(name).value_or(fallback); }

QString iconName(Icon icon) {
    for (const Named& n : kNames) {
        // The first row wins: Icon::chevronRight gives "chevron_right" although "chevron_forward"
        // leads to it as well, and Icon::warning gives "warning_amber". Reordering the rows
        // changes these results.
        if (n.icon == icon) return QLatin1String(n.name);
    }
    // Icon::none ends up here and gives a null string.
    return {};
}

QIcon icon(Icon which, const QColor& color) {
    // Returns a null QIcon instead of one with an empty engine, so isNull() works for callers:
    // KavloField, for example, hides its icon area on it.
    if (which == Icon::none) return {};
    // The QIcon takes ownership of the engine and deletes it with its last copy. The colour is
    // fixed at this point, so a change of theme needs a new icon.
    return QIcon(new CatalogueIconEngine(which, color));
}

// ---- IconView -------------------------------------------------------------------------------

IconView::IconView(Icon icon, int iconSize, const QColor& color, QWidget* parent)
    : QWidget(parent), icon_(icon), iconSize_(iconSize), color_(color) {
    // Clicks go through to the widget underneath, so an icon placed on a button or a tile does not
    // swallow the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconView::setIcon(Icon icon) {
    icon_ = icon;
    // A repaint is enough, as sizeHint depends on the icon size and the tile but not on which icon
    // is shown.
    update();
}

void IconView::setColor(const QColor& color) {
    color_ = color;
    update();
}

// Puts a rounded square behind the icon. A side of 0 or less paints none, and so does a fill and
// border that are both transparent.
void IconView::setTile(const QColor& fill, int side, qreal radius, const QColor& border) {
    tile_ = fill;
    tileBorder_ = border;
    tileSide_ = side;
    radius_ = radius;
    // The tile can be larger than the icon and so change sizeHint; with the fixed size policy the
    // layout has to be told, or the widget would keep its old size and cut the tile off.
    updateGeometry();
    update();
}

void IconView::setMirroredInRtl(bool on) {
    mirrorInRtl_ = on;
    update();
}

QSize IconView::sizeHint() const {
    // The larger of the two squares counts: an icon of 20 on a tile of 40 asks for 40 x 40, and
    // without a tile for 20 x 20.
    const int side = std::max(iconSize_, tileSide_);
    return {side, side};
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(rect());
    // The size hint still counts the tile when both of its colours are transparent, so the space
    // is kept although nothing is painted.
    if (tileSide_ > 0 && (tile_.alpha() > 0 || tileBorder_.alpha() > 0)) {
        QRectF t(0, 0, tileSide_, tileSide_);
        t.moveCenter(all.center());
        p.setPen(tileBorder_.alpha() > 0 ? QPen(tileBorder_, 1) : Qt::NoPen);
        p.setBrush(tile_);
        // Pulled in by half the border's width of 1, so the line falls on whole pixels and stays
        // inside the tile: a side of 40 is drawn from 0.5 to 39.5. The same inset applies when
        // there is no border.
        p.drawRoundedRect(t.adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }
    QRectF b(0, 0, iconSize_, iconSize_);
    b.moveCenter(all.center());
    // Flips only when the view was told to and its own layout runs from right to left. The
    // direction is read at each paint, so setMirroredInRtl can be called before the direction is
    // known.
    paintIcon(p, b, icon_, color_, mirrorInRtl_ && layoutDirection() == Qt::RightToLeft);
}

}  // namespace kavlo
