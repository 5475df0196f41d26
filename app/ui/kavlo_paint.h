#pragma once
// Drawing helpers shared by the kit's controls: box shadows, focus rings, the spinner, tinting an
// icon, and a small transition that eases a control's look to a new state.

#include "ui/kavlo_tokens.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace kavlo {

// Paints `shadow` for a rounded box `box` with corner `radius`. The blur is approximated by stacked
// translucent rounded rectangles whose edge falls off across the blur width, drawn once per size
// and kept as a picture.
void paintShadow(QPainter& p, const QRectF& box, qreal radius, const Shadow& shadow);
// The same shadow's layers drawn each time, without the kept picture.
void paintShadowLayers(QPainter& p, const QRectF& box, qreal radius, const Shadow& shadow);

// A ring of `spread` pixels around a rounded box (a spread shadow without blur, drawn only outside
// the box so a transparent box stays clear).
void paintRing(QPainter& p, const QRectF& box, qreal radius, qreal spread, const QColor& color);

// A circular progress spinner in `box` with the given stroke, turned by `phase` (0..1).
void paintSpinner(QPainter& p, const QRectF& box, qreal stroke, const QColor& color, qreal phase);

// Paints `icon` at `box` in a single colour (icons are taken as shapes; their own colours are
// replaced), mirrored when `mirror` is on.
void paintTintedIcon(QPainter& p, const QRectF& box, const QIcon& icon, const QColor& color, bool mirror = false);

// A picture of `widget` and its children as they are now (for a page's entrance and exit). Drawn
// through one painter that every part shares: QWidget::grab would let each part with a graphics
// effect (the shadows of cards and buttons) open a second painter on the same picture.
QPixmap snapshotOf(QWidget* widget);

// Eases a control's look from what it shows now to a target over `ms` with an ease-out cubic curve.
// V must be copyable, comparable and have a free function `kavloLerp(const V&, const V&, qreal)`.
template <typename V>
class Transition {
public:
    explicit Transition(QWidget* owner, int ms = kStateMs) : owner_(owner), animation_(new QVariantAnimation(owner)) {
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        animation_->setDuration(ms);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(animation_, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
    }

    // Starts moving to `target`; without animation (or while the owner is not visible) it jumps.
    void setTarget(const V& target, bool animate = true) {
        if (started_ && target == to_) return;
        from_ = started_ ? current() : target;
        to_ = target;
        started_ = true;
        animation_->stop();
        if (animate && owner_ && owner_->isVisible()) {
            animation_->start();
        }
        if (owner_) owner_->update();
    }
    V current() const {
        if (animation_->state() != QAbstractAnimation::Running) return to_;
        return kavloLerp(from_, to_, animation_->currentValue().toReal());
    }
    const V& target() const { return to_; }
    bool running() const { return animation_->state() == QAbstractAnimation::Running; }

private:
    QPointer<QWidget> owner_;
    QVariantAnimation* animation_;
    V from_{};
    V to_{};
    bool started_ = false;
};

}  // namespace kavlo

#include <QGraphicsEffect>

namespace kavlo {

// Qt paints a widget with a graphics effect through a painter it opens on the window's picture; an
// effect inside that widget would open a second painter on the same picture, which fails ("A paint
// device can only be painted by one painter at a time") and paints nothing of its own. So the
// effect of `widget` (a card's shadow, a button's ring) is on only while no widget around it has
// an effect that is on; it is looked at again whenever the widget is shown or moved elsewhere.
void keepEffectOutermost(QWidget* widget);

// Lets a control paint shadows and focus rings outside its own box, so its box keeps the exact size
// the layout gives it. `paintOutside` paints in the control's coordinates before the control itself.
class DecorationEffect : public QGraphicsEffect {
public:
    DecorationEffect(QMargins reach, std::function<void(QPainter&)> paintOutside, QObject* parent = nullptr)
        : QGraphicsEffect(parent), reach_(reach), paintOutside_(std::move(paintOutside)) {}
    QRectF boundingRectFor(const QRectF& rect) const override { return rect.marginsAdded(QMarginsF(reach_)); }

protected:
    void draw(QPainter* painter) override {
        // Qt renders some grabs of an effect's widget with a painter that is not active: the
        // decoration is left out then, the control itself is still drawn.
        if (!painter->isActive()) {
            drawSource(painter);
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (paintOutside_) paintOutside_(*painter);
        painter->restore();
        drawSource(painter);
    }

private:
    QMargins reach_;
    std::function<void(QPainter&)> paintOutside_;
};

}  // namespace kavlo
