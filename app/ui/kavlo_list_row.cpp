#include "ui/kavlo_list_row.h"

#include "ui/kavlo_tokens.h"

#include <QMouseEvent>
#include <QPainter>

KavloListRow::KavloListRow(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_Hover); }

void KavloListRow::setOnTap(std::function<void()> onTap) {
    onTap_ = std::move(onTap);
    if (onTap_) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
    update();
}

QRectF KavloListRow::hoverBox() const {
    return QRectF(rect()).adjusted(kHoverInsetX, kHoverInsetY, -kHoverInsetX, -kHoverInsetY);
}

void KavloListRow::paintEvent(QPaintEvent*) {
    if (!showsHoverFill()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kavlo::color(kavlo::Token::hoverFill));
    p.drawRoundedRect(hoverBox(), kHoverRadius, kHoverRadius);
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
    if (was && onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        auto callback = onTap_;
        callback();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}
