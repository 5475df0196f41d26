#pragma once
// The icons of the desktop frame, named like the rounded Material icons they stand for
// ("inventory_2", "receipt_long", "notifications" ...) and drawn as rounded line art in a
// 24 x 24 design box, so they scale to any size and take any colour. An unknown name draws the
// four tiles of "grid_view".

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>
#include <QString>

// Whether a name has a drawing of its own (else it draws "grid_view").
bool hasDesktopIcon(const QString& name);
void paintDesktopIcon(QPainter& p, const QRectF& box, const QString& name, const QColor& color);
// The icon as a QIcon (black; controls tint it to their own colour).
QIcon desktopIcon(const QString& name);
