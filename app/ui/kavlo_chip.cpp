/*
 * Measures and paints a pill-shaped chip and turns a left click or an activation key into
 * `tapped`. The setters store state and schedule a repaint; those that alter the measured size
 * also call updateGeometry. Painting takes its colours from look() and its focus ring from
 * hasFocus(), and lays out icon and text with the same measures as sizeHint.
 */
#include "ui/kavlo_chip.h"

#include "ui/kavlo_keys.h"
#include "ui/kavlo_tokens.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kIconSize = 16;
constexpr int kGap = 6;
}  // namespace

KavloChoiceChip::KavloChoiceChip(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(kavlo::kitFont(13, QFont::DemiBold));
    // With a fixed policy a layout gives the chip exactly its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void KavloChoiceChip::setIcon(kavlo::Icon icon) {
    icon_ = icon;
    updateGeometry();
    update();
}

void KavloChoiceChip::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void KavloChoiceChip::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// Needs no updateGeometry: the chosen state changes colours, not the measured size.
void KavloChoiceChip::setChosen(bool chosen) {
    chosen_ = chosen;
    update();
}

void KavloChoiceChip::setCompact(bool compact) {
    compact_ = compact;
    updateGeometry();
    update();
}

// A 50 px text with an icon gives 50 + 28 + 22 = 100 by 38, or 92 by 30 when compact.
QSize KavloChoiceChip::sizeHint() const {
    const QFontMetrics fm(font());
    const int pad = compact_ ? 10 : 14;
    int width = fm.horizontalAdvance(text_) + 2 * pad;
    if (icon_ != kavlo::Icon::none) width += kIconSize + kGap;
    return {width, compact_ ? 30 : 38};
}

KavloChoiceChip::Look KavloChoiceChip::look() const {
    // The brand colours (a payment box's, a state's) are not all readable as they are: the chosen
    // fill is deepened until white text reads on it, and the unchosen text and border take the shade
    // of the colour that reads on the tinted card of the active theme.
    const QColor white = kavlo::color(kavlo::Token::onAccent);
    if (chosen_) {
        const QColor fill = kavlo::readableOn(color_, white);
        return {fill, white, fill};
    }
    QColor tint = color_;
    tint.setAlphaF(0.08f);
    // Flattened over the card first, so the ink is picked against the same fill that gets painted.
    const QColor fill = kavlo::blendOver(tint, kavlo::color(kavlo::Token::card));
    const QColor ink = kavlo::readableOn(color_, fill);
    return {fill, ink, ink};
}

void KavloChoiceChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look colours = look();
    const bool focused = hasFocus();
    // The half-pixel inset keeps a 1 px pen, centred on the outline, inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, colours.fill);
    if (!chosen_) {
        // Reached with Tab, the border doubles.
        const QRectF edge = focused ? box.adjusted(0.5, 0.5, -0.5, -0.5) : box;
        // The 2 px pen runs 1 px inside the widget's edge, so its outer half is not cut off.
        p.setPen(QPen(colours.border, focused ? 2 : 1));
        p.drawRoundedRect(edge, edge.height() / 2, edge.height() / 2);
    } else if (focused) {
        // A white ring inside the chosen fill.
        const QRectF ring = box.adjusted(2.5, 2.5, -2.5, -2.5);
        p.setPen(QPen(colours.ink, 1.5));
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    const QColor ink = colours.ink;
    // Must match the padding in sizeHint, or the text no longer fits its rectangle.
    const int pad = compact_ ? 10 : 14;
    QRectF content = QRectF(rect()).adjusted(pad, 0, -pad, 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (icon_ != kavlo::Icon::none) {
        const qreal y = (height() - kIconSize) / 2.0;
        const QRectF iconBox(rtl ? content.right() - kIconSize : content.left(), y, kIconSize, kIconSize);
        kavlo::paintIcon(p, iconBox, icon_, ink);
        if (rtl) {
            content.setRight(content.right() - kIconSize - kGap);
        } else {
            content.setLeft(content.left() + kIconSize + kGap);
        }
    }
    p.setPen(ink);
    p.setFont(font());
    // AlignAbsolute stops Qt from mirroring the side already chosen for right-to-left.
    p.drawText(content, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text_);
}

void KavloChoiceChip::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the chip cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

void KavloChoiceChip::keyPressEvent(QKeyEvent* event) {
    if (kavlo::isActivationKey(event)) {
        emit tapped();
        return;
    }
    // Other keys go on to the base class, which lets the parent handle them.
    QWidget::keyPressEvent(event);
}
