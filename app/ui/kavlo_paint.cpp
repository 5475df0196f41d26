#include "ui/kavlo_paint.h"

#include <QIconEngine>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace kavlo {

void paintShadow(QPainter& p, const QRectF& box, qreal radius, const Shadow& shadow) {
    if (shadow.color.alpha() == 0) return;
    p.save();
    p.setPen(Qt::NoPen);
    const QRectF base = box.translated(shadow.offset).adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
    const int steps = std::max(1, static_cast<int>(std::ceil(shadow.blur / 2.0)));
    if (shadow.blur <= 0) {
        p.setBrush(shadow.color);
        p.drawRoundedRect(base, radius + shadow.spread, radius + shadow.spread);
        p.restore();
        return;
    }
    // `steps` layers from blur/2 outside the edge to blur/2 inside it; where all overlap the
    // shadow reaches its full alpha.
    const double full = shadow.color.alphaF();
    const double layerAlpha = 1.0 - std::pow(1.0 - full, 1.0 / steps);
    QColor layer = shadow.color;
    layer.setAlphaF(static_cast<float>(layerAlpha));
    p.setBrush(layer);
    for (int i = 0; i < steps; ++i) {
        const qreal grow = shadow.blur / 2.0 - (shadow.blur * (i + 0.5)) / steps;
        const QRectF r = base.adjusted(-grow, -grow, grow, grow);
        if (r.width() <= 0 || r.height() <= 0) continue;
        const qreal rr = std::max<qreal>(0, radius + grow);
        p.drawRoundedRect(r, rr, rr);
    }
    p.restore();
}

void paintRing(QPainter& p, const QRectF& box, qreal radius, qreal spread, const QColor& color) {
    if (color.alpha() == 0 || spread <= 0) return;
    QPainterPath outer;
    outer.addRoundedRect(box.adjusted(-spread, -spread, spread, spread), radius + spread, radius + spread);
    QPainterPath inner;
    inner.addRoundedRect(box, radius, radius);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(outer.subtracted(inner));
    p.restore();
}

void paintSpinner(QPainter& p, const QRectF& box, qreal stroke, const QColor& color, qreal phase) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF r = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    const int start = static_cast<int>(-phase * 360 * 16);
    p.drawArc(r, start, 270 * 16);
    p.restore();
}

namespace {

// Draws a glyph in a 24 x 24 design box.
void drawGlyph24(QPainter& p, Glyph glyph) {
    QPainterPath path;
    switch (glyph) {
    case Glyph::none:
        return;
    case Glyph::calendar:
        path.addRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
        path.moveTo(3.5, 10); path.lineTo(20.5, 10);
        path.moveTo(8, 3); path.lineTo(8, 7);
        path.moveTo(16, 3); path.lineTo(16, 7);
        path.addRect(QRectF(7, 13, 2, 2)); path.addRect(QRectF(11, 13, 2, 2)); path.addRect(QRectF(15, 13, 2, 2));
        path.addRect(QRectF(7, 16.5, 2, 2)); path.addRect(QRectF(11, 16.5, 2, 2));
        break;
    case Glyph::clock:
        path.addEllipse(QPointF(12, 12), 8.5, 8.5);
        path.moveTo(12, 7.5); path.lineTo(12, 12); path.lineTo(15, 14);
        break;
    case Glyph::close:
        path.moveTo(6.5, 6.5); path.lineTo(17.5, 17.5);
        path.moveTo(17.5, 6.5); path.lineTo(6.5, 17.5);
        break;
    case Glyph::check:
        path.moveTo(5, 12.5); path.lineTo(9.7, 17); path.lineTo(19, 7.5);
        break;
    case Glyph::search:
        path.addEllipse(QPointF(10.5, 10.5), 6, 6);
        path.moveTo(15, 15); path.lineTo(20, 20);
        break;
    case Glyph::chevronLeft:
        path.moveTo(14.5, 6); path.lineTo(8.5, 12); path.lineTo(14.5, 18);
        break;
    case Glyph::chevronRight:
        path.moveTo(9.5, 6); path.lineTo(15.5, 12); path.lineTo(9.5, 18);
        break;
    case Glyph::chevronDown:
        path.moveTo(6, 9.5); path.lineTo(12, 15.5); path.lineTo(18, 9.5);
        break;
    case Glyph::priceChange:
        path.addRoundedRect(QRectF(2.5, 5, 19, 14), 2.5, 2.5);
        path.moveTo(9, 8.5); path.lineTo(9, 15.5);
        path.moveTo(7, 10.5); path.lineTo(9, 8.5); path.lineTo(11, 10.5);
        path.moveTo(15, 8.5); path.lineTo(15, 15.5);
        path.moveTo(13, 13.5); path.lineTo(15, 15.5); path.lineTo(17, 13.5);
        break;
    case Glyph::editNote:
        path.moveTo(4, 7); path.lineTo(14, 7);
        path.moveTo(4, 11); path.lineTo(14, 11);
        path.moveTo(4, 15); path.lineTo(9, 15);
        path.moveTo(12, 19.5); path.lineTo(12, 17.5); path.lineTo(18.5, 11); path.lineTo(20.5, 13); path.lineTo(14, 19.5);
        path.closeSubpath();
        break;
    case Glyph::calculator:
        path.addRoundedRect(QRectF(5, 3, 14, 18), 2.5, 2.5);
        path.addRect(QRectF(8, 6, 8, 3));
        path.moveTo(8.5, 13); path.lineTo(9.5, 13);
        path.moveTo(14.5, 13); path.lineTo(15.5, 13);
        path.moveTo(8.5, 17); path.lineTo(9.5, 17);
        path.moveTo(14.5, 17); path.lineTo(15.5, 17);
        path.moveTo(11.5, 13); path.lineTo(12.5, 13);
        path.moveTo(11.5, 17); path.lineTo(12.5, 17);
        break;
    case Glyph::inbox:
        path.addRoundedRect(QRectF(3.5, 4, 17, 16), 2.5, 2.5);
        path.moveTo(3.5, 13.5); path.lineTo(8, 13.5); path.lineTo(9.5, 16); path.lineTo(14.5, 16); path.lineTo(16, 13.5);
        path.lineTo(20.5, 13.5);
        break;
    case Glyph::add:
        path.moveTo(12, 5); path.lineTo(12, 19);
        path.moveTo(5, 12); path.lineTo(19, 12);
        break;
    case Glyph::info:
        path.addEllipse(QPointF(12, 12), 8.5, 8.5);
        path.moveTo(12, 11); path.lineTo(12, 16.5);
        path.moveTo(12, 7.8); path.lineTo(12, 8);
        break;
    case Glyph::warning:
        path.moveTo(12, 3.5); path.lineTo(21, 19.5); path.lineTo(3, 19.5); path.closeSubpath();
        path.moveTo(12, 9.5); path.lineTo(12, 13.5);
        path.moveTo(12, 16.5); path.lineTo(12, 16.7);
        break;
    case Glyph::person:
        path.addEllipse(QPointF(12, 8), 3.8, 3.8);
        path.moveTo(4.5, 20); path.cubicTo(5.5, 14.5, 18.5, 14.5, 19.5, 20);
        break;
    case Glyph::list:
        for (int y : {7, 12, 17}) {
            path.moveTo(9, y); path.lineTo(20, y);
            path.moveTo(4.5, y); path.lineTo(5, y);
        }
        break;
    case Glyph::grid:
        path.addRoundedRect(QRectF(4, 4, 6.5, 6.5), 1.5, 1.5);
        path.addRoundedRect(QRectF(13.5, 4, 6.5, 6.5), 1.5, 1.5);
        path.addRoundedRect(QRectF(4, 13.5, 6.5, 6.5), 1.5, 1.5);
        path.addRoundedRect(QRectF(13.5, 13.5, 6.5, 6.5), 1.5, 1.5);
        break;
    }
    p.drawPath(path);
}

class PaintedIconEngine : public QIconEngine {
public:
    explicit PaintedIconEngine(std::function<void(QPainter&, const QRectF&)> paint) : paint_(std::move(paint)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        if (paint_) paint_(*painter, QRectF(rect));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new PaintedIconEngine(paint_); }
    QString key() const override { return QStringLiteral("kavlo-painted-icon"); }

private:
    std::function<void(QPainter&, const QRectF&)> paint_;
};

}  // namespace

void paintLineIcon(QPainter& p, const QRectF& area, const QColor& color, const LineDrawing& draw) {
    if (!draw || area.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(area.width(), area.height());
    p.translate(area.center().x() - side / 2, area.center().y() - side / 2);
    p.scale(side / 24.0, side / 24.0);
    QPen pen(color, 1.9);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    draw(p, path);
    p.drawPath(path);
    p.restore();
}

QIcon paintedIcon(std::function<void(QPainter&, const QRectF&)> paint) {
    return QIcon(new PaintedIconEngine(std::move(paint)));
}

namespace lines {
void line(QPainterPath& path, qreal x1, qreal y1, qreal x2, qreal y2) {
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
}

void box(QPainterPath& path, qreal x, qreal y, qreal w, qreal h, qreal r) { path.addRoundedRect(QRectF(x, y, w, h), r, r); }

void dot(QPainter& p, qreal x, qreal y, qreal r) {
    p.save();
    p.setBrush(p.pen().color());
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(x, y), r, r);
    p.restore();
}
}  // namespace lines

void paintGlyph(QPainter& p, const QRectF& box, Glyph glyph, const QColor& color) {
    if (glyph == Glyph::none) return;
    paintLineIcon(p, box, color, [glyph](QPainter& painter, QPainterPath&) { drawGlyph24(painter, glyph); });
}

QIcon icon(Glyph glyph) {
    return paintedIcon([glyph](QPainter& p, const QRectF& area) { paintGlyph(p, area, glyph, Qt::black); });
}

void paintTintedIcon(QPainter& p, const QRectF& box, const QIcon& icon, const QColor& color) {
    if (icon.isNull() || box.isEmpty()) return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize px = (box.size() * dpr).toSize();
    QPixmap pm(px);
    pm.fill(Qt::transparent);
    {
        QPainter ip(&pm);
        icon.paint(&ip, QRect(QPoint(), px));
        ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
        ip.fillRect(QRect(QPoint(), px), color);
    }
    pm.setDevicePixelRatio(dpr);
    p.drawPixmap(box.topLeft(), pm);
}

}  // namespace kavlo
