#include "ui/kavlo_paint.h"

#include <QPainterPath>
#include <QEvent>
#include <QGraphicsEffect>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace kavlo {

void paintShadowLayers(QPainter& p, const QRectF& box, qreal radius, const Shadow& shadow) {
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

void paintShadow(QPainter& p, const QRectF& box, qreal radius, const Shadow& shadow) {
    if (shadow.color.alpha() == 0 || box.isEmpty()) return;
    // Layers of antialiased rounded rectangles cost a card or a dialog most of its paint, and they
    // are painted again for every caret blink and hover inside it: the layers are drawn once into
    // a picture kept by the shadow's size, radius and place within a device pixel, and that
    // picture is laid down after. A painter that scales, turns, fades or blends otherwise than
    // over would not give the same pixels from a picture: it draws the layers itself.
    const QTransform& to = p.worldTransform();
    QPaintDevice* device = p.device();
    if (!device || to.type() > QTransform::TxTranslate || p.opacity() < 1.0 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver) {
        paintShadowLayers(p, box, radius, shadow);
        return;
    }
    const qreal reach = shadow.blur / 2.0 + shadow.spread + 1;
    const QRectF area = box.translated(shadow.offset).adjusted(-reach, -reach, reach, reach);
    const qreal dpr = device->devicePixelRatioF();
    // Where the area starts on the device, in its pixels: the picture is drawn at a whole pixel and
    // the fraction is painted into it.
    const QPointF at = to.map(area.topLeft()) * dpr;
    const QPointF whole(std::floor(at.x()), std::floor(at.y()));
    const QPoint fraction(qRound((at.x() - whole.x()) * 64), qRound((at.y() - whole.y()) * 64));
    const QString key = QStringLiteral("kavloShadow:%1x%2:%3:%4:%5,%6:%7:%8:%9:%10,%11")
                            .arg(box.width(), 0, 'g', 10)
                            .arg(box.height(), 0, 'g', 10)
                            .arg(radius, 0, 'g', 10)
                            .arg(shadow.color.rgba(), 0, 16)
                            .arg(shadow.offset.x(), 0, 'g', 10)
                            .arg(shadow.offset.y(), 0, 'g', 10)
                            .arg(shadow.blur, 0, 'g', 10)
                            .arg(shadow.spread, 0, 'g', 10)
                            .arg(dpr, 0, 'g', 6)
                            .arg(fraction.x())
                            .arg(fraction.y());
    const QPointF shift = QPointF(fraction) / 64.0 / dpr;
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(QSize(static_cast<int>(std::ceil(area.width() * dpr)) + 1, static_cast<int>(std::ceil(area.height() * dpr)) + 1));
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter layers(&picture);
        layers.setRenderHints(p.renderHints());
        layers.translate(shift - area.topLeft());
        paintShadowLayers(layers, box, radius, shadow);
        layers.end();
        QPixmapCache::insert(key, picture);
    }
    p.drawPixmap(to.inverted().map(whole / dpr), picture);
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

void paintTintedIcon(QPainter& p, const QRectF& box, const QIcon& icon, const QColor& color, bool mirror) {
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
    if (mirror) pm = QPixmap::fromImage(pm.toImage().mirrored(true, false));
    pm.setDevicePixelRatio(dpr);
    p.drawPixmap(box.topLeft(), pm);
}

namespace {

// Turns the watched widget's effect off while a widget around it has one that is on.
class OutermostEffect : public QObject {
public:
    explicit OutermostEffect(QWidget* widget) : QObject(widget), widget_(widget) { widget->installEventFilter(this); }

    void apply() {
        QGraphicsEffect* own = widget_->graphicsEffect();
        if (!own) return;
        bool inside = false;
        for (QWidget* w = widget_->parentWidget(); w && !inside; w = w->parentWidget()) {
            inside = w->graphicsEffect() && w->graphicsEffect()->isEnabled();
        }
        if (own->isEnabled() == inside) own->setEnabled(!inside);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) apply();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* widget_;
};

}  // namespace

void keepEffectOutermost(QWidget* widget) {
    if (!widget) return;
    (new OutermostEffect(widget))->apply();
}

QPixmap snapshotOf(QWidget* widget) {
    if (!widget || widget->size().isEmpty()) return {};
    const qreal dpr = widget->devicePixelRatioF();
    QPixmap pm((QSizeF(widget->size()) * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    widget->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    return pm;
}

}  // namespace kavlo
