#include "ui/kavlo_spinner.h"

#include "ui/kavlo_paint.h"

#include <QPainter>

#include <cmath>

KavloSpinner::KavloSpinner(int side, qreal stroke, const QColor& color, QWidget* parent)
    : QWidget(parent), side_(side), stroke_(stroke), color_(color) {
    setFixedSize(side, side);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        phase_ = std::fmod(phase_ + 16.0 / 1000.0, 1.0);
        update();
    });
}

void KavloSpinner::setColor(const QColor& color) {
    color_ = color;
    update();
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
    kavlo::paintSpinner(p, QRectF(rect()), stroke_, color_, phase_);
}
