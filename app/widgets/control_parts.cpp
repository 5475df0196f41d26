#include "widgets/control_parts.h"

#include "ui/kavlo_modal.h"
#include "ui/kavlo_paint.h"

#include <QPainter>

namespace kavlo {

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
