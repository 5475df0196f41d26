/*
 * Draws a list row's background and turns clicks and activation keys into one callback. Pointer,
 * press, focus and selection state live in flags or in Qt's focus, and a change to them asks for a
 * repaint, which picks the fill and ring. Whether a callback is set decides the cursor, Tab focus
 * and hover fill together.
 */
#include "ui/kavlo_list_row.h"

#include "ui/kavlo_tokens.h"
#include "ui/kavlo_keys.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

KavloListRow::KavloListRow(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_Hover); }

void KavloListRow::setOnTap(std::function<void()> onTap) {
    onTap_ = std::move(onTap);
    if (onTap_) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
    kavlo::followTapFocus(this, static_cast<bool>(onTap_));  // tapped with Enter or Space
    update();
}

void KavloListRow::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void KavloListRow::keyPressEvent(QKeyEvent* e) {
    if (onTap_ && kavlo::isActivationKey(e)) {
        // Runs a copy, since the callback may replace the stored one or destroy the row; nothing
        // touches the row afterwards.
        auto callback = onTap_;
        callback();
        return;
    }
    QWidget::keyPressEvent(e);
}

void KavloListRow::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void KavloListRow::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

QRectF KavloListRow::hoverBox() const {
    return QRectF(rect()).adjusted(kHoverInsetX, kHoverInsetY, -kHoverInsetX, -kHoverInsetY);
}

void KavloListRow::paintEvent(QPaintEvent*) {
    const bool focused = onTap_ && hasFocus();
    if (!showsHoverFill() && !focused && !selected_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(focused ? QPen(kavlo::color(kavlo::Token::accent), 1.5) : Qt::NoPen);
    // Selection wins over hover, and a row that is only focused gets the hover fill inside its
    // ring.
    p.setBrush(kavlo::color(selected_ ? kavlo::Token::accentTint : kavlo::Token::hoverFill));
    // The ring is 1.5 wide and centred on its path, so pulling in by 0.75 keeps it inside the box.
    p.drawRoundedRect(focused ? hoverBox().adjusted(0.75, 0.75, -0.75, -0.75) : hoverBox(), kHoverRadius, kHoverRadius);
}

void KavloListRow::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    hovered_ = true;
    update();
}

void KavloListRow::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    hovered_ = false;
    pressed_ = false;
    update();
}

void KavloListRow::mousePressEvent(QMouseEvent* e) {
    if (onTap_ && e->button() == Qt::LeftButton) {
        pressed_ = true;
        return;
    }
    QWidget::mousePressEvent(e);
}

void KavloListRow::mouseReleaseEvent(QMouseEvent* e) {
    const bool was = pressed_;
    pressed_ = false;
    // Letting go outside the row cancels the tap.
    if (was && onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        auto callback = onTap_;
        callback();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}
