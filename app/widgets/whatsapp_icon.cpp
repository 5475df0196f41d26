/*
 * Paints one catalogue icon in a single colour token over the whole of a fixed-size square widget.
 */
#include "widgets/whatsapp_icon.h"

#include "ui/kavlo_icons.h"

#include <QPainter>

WhatsAppIcon::WhatsAppIcon(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
}

void WhatsAppIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    kavlo::paintIcon(p, QRectF(0, 0, size_, size_), kavlo::Icon::whatsapp, kavlo::color(color));
}
