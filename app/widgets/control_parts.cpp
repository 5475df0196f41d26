#include "widgets/control_parts.h"

#include "ui/kavlo_modal.h"
#include "ui/kavlo_paint.h"

#include <QPainter>

namespace kavlo {

ProgressRing::ProgressRing(int side, qreal stroke, QColor color, QWidget* parent)
    : QWidget(parent), side_(side), stroke_(stroke), color_(std::move(color)) {
    setFixedSize(side, side);
    timer_.setInterval(16);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        phase_ = std::fmod(phase_ + 16.0 / 1000.0, 1.0);
        update();
    });
}

void ProgressRing::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintSpinner(p, QRectF(rect()), stroke_, color_, phase_);
}

void ProgressRing::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    timer_.start();
}

void ProgressRing::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    timer_.stop();
}

TintedIcon::TintedIcon(QIcon icon, int side, QColor color, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), side_(side), color_(std::move(color)) {
    setFixedSize(side, side);
}

void TintedIcon::setIcon(const QIcon& icon) {
    icon_ = icon;
    update();
}

void TintedIcon::setColor(const QColor& color) {
    color_ = color;
    update();
}

void TintedIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintTintedIcon(p, QRectF(rect()), icon_, color_);
}

void refitKavloModal(QWidget* inside) {
    // Giving a page a popup box makes it lay its content out again; centred pages ignore the box
    // and only take the content's new height.
    auto fit = [](QWidget* w) {
        KavloModalHost* host = KavloModalHost::of(w);
        if (!host || host->closing()) return;
        if (host->kind() == KavloModalHost::Kind::popup) return;  // popups are placed by their caller
        host->setPopupGeometry(QRect());
    };
    fit(inside);
    // New children know their size only once polished and laid out: fit again after that.
    QTimer::singleShot(0, inside, [inside, fit] { fit(inside); });
}

}  // namespace kavlo
