/*
 * Paints an icon over a rounded fill. The icon constructors wrap their icon in a painter function
 * and hand it to the first one, so painting has a single path whatever the icon's source.
 */
#include "ui/kavlo_badge.h"

#include "ui/kavlo_paint.h"

#include <QPainter>

KavloBadge::KavloBadge(IconPainter icon, const QColor& color, const Look& look, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), color_(color), look_(look) {
    setFixedSize(look.side, look.side);
}

// The lambda holds its own copy of the icon, since it runs at each paint, long after the
// constructor's argument is gone.
KavloBadge::KavloBadge(const QIcon& icon, const QColor& color, const Look& look, QWidget* parent)
    : KavloBadge(IconPainter([icon](QPainter& p, const QRectF& box, const QColor& c) { kavlo::paintTintedIcon(p, box, icon, c); }),
                 color, look, parent) {}

KavloBadge::KavloBadge(kavlo::Icon icon, const QColor& color, const Look& look, QWidget* parent)
    : KavloBadge(IconPainter([icon](QPainter& p, const QRectF& box, const QColor& c) { kavlo::paintIcon(p, box, icon, c); }),
                 color, look, parent) {}

void KavloBadge::setFill(const QColor& fill) {
    fill_ = fill;
    update();
}

QColor KavloBadge::fill() const {
    if (fill_.isValid()) return fill_;
    QColor fill = color_;
    fill.setAlphaF(static_cast<float>(look_.tint));
    return fill;
}

void KavloBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill());
    p.drawRoundedRect(QRectF(rect()), look_.radius, look_.radius);
    const qreal in = look_.inset;
    // With the default look, a side of 38 less an inset of 9 at both ends leaves the icon 20 px.
    if (icon_) icon_(p, QRectF(rect()).adjusted(in, in, -in, -in), color_);
}
