/*
 * Draws a rounded card around a single content widget and makes it tappable by mouse, Enter or
 * Space. Input handlers and setters change the card's state; refresh() turns that state into a
 * target look, which the transition look_ eases towards or takes at once. Two painters then read
 * the current look: paintEvent() fills the box and strokes its border, while the graphics effect
 * wraps that output with the shadow, focus ring, lift and optional rounded clipping. Whatever
 * changes the lift or shadow must therefore update the effect too, not just the card.
 */
#include "ui/kavlo_card.h"
#include "ui/kavlo_keys.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace kavlo;

KavloCardLook kavloLerp(const KavloCardLook& a, const KavloCardLook& b, qreal t) {
    return {kavlo::lerp(a.border, b.border, t), kavlo::lerp(a.fill, b.fill, t), kavlo::lerp(a.raised, b.raised, t),
            kavlo::lerp(a.lift, b.lift, t)};
}

// Paints the card's shadow, then the card (children included) moved up by its lift; a clipping
// card draws its content through its rounded shape so nothing pokes out of the corners, and its
// border last so content never covers it.
class KavloCardEffect : public QGraphicsEffect {
public:
    explicit KavloCardEffect(KavloCard* card) : QGraphicsEffect(card), card_(card) {}
    // Room for what is painted outside the card, with most below it: a 100 by 50 card gets a 132
    // by 86 area.
    QRectF boundingRectFor(const QRectF& rect) const override { return rect.marginsAdded(QMarginsF(16, 14, 16, 22)); }

protected:
    void draw(QPainter* painter) override {
        const KavloCardLook look = card_->look_.current();
        const QRectF box = QRectF(card_->rect());
        // At full lift the picture rises by 0.8% of the height, so 1.6 px for a card 200 px high.
        // Only the painting moves; the widget's geometry and mouse area stay put.
        const qreal dy = -0.008 * box.height() * look.lift;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(0, dy);
        if (!card_->flat_) {
            const Shadow rest = card_->restShadow();
            const Shadow raised = raisedShadow();
            // Blends from the resting to the raised shadow. With Elevation::raised both ends are
            // the same, so hovering leaves the shadow unchanged.
            const Shadow s{kavlo::lerp(rest.color, raised.color, look.raised), rest.offset + (raised.offset - rest.offset) * look.raised,
                           kavlo::lerp(rest.blur, raised.blur, look.raised), 0};
            paintShadow(*painter, box, card_->radius_, s);
        }
        // The keyboard's place: a teal ring just outside the card.
        if (card_->keyFocus_) paintRing(*painter, box.adjusted(-2, -2, 2, 2), card_->radius_ + 2, 2.5, kavlo::color(Token::accent));
        if (card_->clips_) {
            QPainterPath shape;
            shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), card_->radius_, card_->radius_);
            painter->save();
            painter->setClipPath(shape, Qt::IntersectClip);
            drawSource(painter);
            // The clip goes before the border is stroked, or it would cut off the outer half of
            // the pen.
            painter->restore();
            // The border last, over the content's edge.
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(look.border, card_->borderWidth()));
            painter->drawPath(shape);
        } else {
            drawSource(painter);
        }
        painter->restore();
    }

private:
    KavloCard* card_;
};

// The layout must exist before setChild() adds to it, and the effect before refresh() updates it.
KavloCard::KavloCard(QWidget* child, QWidget* parent) : QWidget(parent), look_(this) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    setAttribute(Qt::WA_Hover);
    // The card is white in both themes, so what it holds writes in the kit's ink.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, kavlo::color(kavlo::Token::ink));
    pal.setColor(QPalette::Text, kavlo::color(kavlo::Token::ink));
    pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::card));
    pal.setColor(QPalette::Base, kavlo::color(kavlo::Token::card));
    setPalette(pal);
    setGraphicsEffect(new KavloCardEffect(this));
    keepEffectOutermost(this);
    if (child) setChild(child);
    refresh(false);
}

void KavloCard::setChild(QWidget* child) {
    if (child_) {
        layout()->removeWidget(child_);
        // Deferred, so a child can trigger its own replacement from one of its handlers.
        child_->deleteLater();
    }
    child_ = child;
    if (!child) return;
    layout()->addWidget(child);
    // Text inside the white card is ink in both themes, unless the content chose its own colour.
    QPalette pal = child->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
        // The mask has one bit per group and role that was set explicitly. Active is group 0, so
        // Text (role 6) tests bit 6; a set bit leaves the child's colour alone.
        if (!(pal.resolveMask() & (quint64(1) << (int(QPalette::Active) * int(QPalette::NColorRoles) + int(role))))) {
            pal.setColor(role, kavlo::color(kavlo::Token::ink));
        }
    }
    child->setPalette(pal);
}

void KavloCard::setInset(const QMargins& inset) { layout()->setContentsMargins(inset); }

void KavloCard::setOnTap(std::function<void()> onTap) {
    // The parameter is spent after the move, so the lines below test onTap_. An empty callback
    // makes the card untappable again.
    onTap_ = std::move(onTap);
    if (onTap_) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
    followTapFocus(this, static_cast<bool>(onTap_));  // tapped with Enter or Space
    refresh();
}

void KavloCard::keyPressEvent(QKeyEvent* e) {
    if (onTap_ && isActivationKey(e)) {
        tap();
        // Returning without the base call keeps the event accepted, so the parent does not handle
        // the same key.
        return;
    }
    QWidget::keyPressEvent(e);
}

void KavloCard::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // Tab, shortcut and programmatic focus show the ring; a click, or focus coming back from a
    // closed popup, does not.
    keyFocus_ = e->reason() != Qt::MouseFocusReason && e->reason() != Qt::PopupFocusReason;
    refresh();
}

void KavloCard::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    keyFocus_ = false;
    refresh();
}
void KavloCard::tap() {
    if (!onTap_ || !isEnabled()) return;
    emit tapped();
    // The callback may call setOnTap(); running a copy keeps the function alive until it returns.
    auto callback = onTap_;
    callback();
}

void KavloCard::setColor(const QColor& color) {
    color_ = color;
    refresh(false);
}
void KavloCard::setBorderColor(const QColor& color) {
    borderColor_ = color;
    refresh(false);
}
void KavloCard::setBorderWidth(qreal width) {
    borderWidth_ = width;
    update();
}
void KavloCard::setFlat(bool flat) {
    flat_ = flat;
    update();
}
void KavloCard::setRadius(qreal radius) {
    radius_ = radius;
    update();
}
void KavloCard::setElevation(Elevation elevation) {
    elevation_ = elevation;
    // Only the effect uses the elevation.
    if (graphicsEffect()) graphicsEffect()->update();
}
void KavloCard::setSelected(bool selected) {
    selected_ = selected;
    refresh(false);
}

QColor KavloCard::fillColor() const {
    // An explicit colour also wins over the selected tint, leaving the border to show the
    // selection.
    if (color_) return *color_;
    return selected_ ? kavlo::color(Token::accentTint) : kavlo::color(Token::card);
}

Shadow KavloCard::restShadow() const {
    switch (elevation_) {
    case Elevation::resting: return restingShadow();
    case Elevation::faint: return Shadow{kavlo::color(Token::deepTeal, 6 / 255.0), QPointF(0, 3), 12, 0};
    case Elevation::raised: return raisedShadow();
    }
    return restingShadow();
}

void KavloCard::setClipsContent(bool clips) {
    clips_ = clips;
    update();
}

void KavloCard::refresh(bool animate) {
    KavloCardLook look;
    // Border priority: selected, then lifted, then the custom colour, then the hairline.
    if (selected_) look.border = kavlo::color(kavlo::Token::accent);
    else look.border = lifted() ? kavlo::color(kavlo::Token::accent, 0.35) : borderColor_.value_or(kavlo::color(kavlo::Token::hairline));
    look.fill = fillColor();
    look.raised = lifted() ? 1 : 0;
    look.lift = lifted() ? 1 : 0;
    look_.setTarget(look, animate);
    // The lift and the shadow are painted by the effect, outside the card's own paint.
    if (graphicsEffect()) graphicsEffect()->update();
}

void KavloCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KavloCardLook look = look_.current();
    // Half the pen width keeps the whole stroke inside the widget: a 2 px border is inset by 1.
    const qreal edge = borderWidth() / 2;
    p.setBrush(look.fill);
    p.setPen(QPen(look.border, borderWidth()));
    p.drawRoundedRect(QRectF(rect()).adjusted(edge, edge, -edge, -edge), radius_, radius_);
    if (keyFocus_ && graphicsEffect() && !graphicsEffect()->isEnabled()) {
        // A card inside another card or panel with a shadow cannot draw outside its box (see
        // keepEffectOutermost): its focus ring lies just inside its edge.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kavlo::color(Token::accent), 2.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25), radius_, radius_);
    }
    // Each animation frame must also redraw the shadow and lift. Without the running() test, every
    // paint would request another one.
    if (look_.running() && graphicsEffect()) graphicsEffect()->update();
}

void KavloCard::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    hovered_ = true;
    refresh();
}
void KavloCard::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    hovered_ = false;
    refresh();
}
void KavloCard::mousePressEvent(QMouseEvent* e) {
    if (onTap_ && e->button() == Qt::LeftButton) {
        pressed_ = true;
        return;
    }
    QWidget::mousePressEvent(e);
}
void KavloCard::mouseReleaseEvent(QMouseEvent* e) {
    const bool was = pressed_;
    // Cleared on every release, so a press dragged off the card and let go there ends without a
    // tap.
    pressed_ = false;
    if (was && onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}
