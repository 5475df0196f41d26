#pragma once
// The line icons of the settings and the linked-devices screen that the desktop frame does not
// draw ("tune", "shield", "groups", "language", "devices" ...), in the frame's style: rounded
// strokes in a 24 x 24 design box. Names the frame knows are drawn by the frame.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace settings {

void paintIcon(QPainter& p, const QRectF& box, const QString& name, const QColor& color);


}  // namespace settings
