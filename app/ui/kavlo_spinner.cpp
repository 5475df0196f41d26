#include "ui/kavlo_spinner.h"

#include "ui/kavlo_paint.h"

#include <QPainter>

KavloSpinner::KavloSpinner(QWidget* parent, int side, const QColor& color) : QWidget(parent), color_(color) {
    setFixedSize(side, side);
    timer_.setInterval(40);
    connect(&timer_, &QTimer::timeout, this, [this] {
        phase_ = phase_ + 0.04 >= 1 ? 0 : phase_ + 0.04;
        update();
    });
}

void KavloSpinner::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    timer_.start();
}

void KavloSpinner::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    timer_.stop();
}

void KavloSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = width() * 3.5 / 36;
    kavlo::paintSpinner(p, QRectF(rect()).adjusted(3, 3, -3, -3), stroke, color_, phase_);
}
