#include "screens/settings/settings_icons.h"

#include "screens/desktop/desktop_icons.h"
#include "ui/kavlo_paint.h"

#include <QHash>
#include <QPainterPath>

#include <functional>

namespace settings {

namespace {

using Draw = kavlo::LineDrawing;
using kavlo::lines::dot;
using kavlo::lines::line;
using kavlo::lines::box;

void padlock(QPainterPath& path) {
    box(path, 5, 10.5, 14, 10, 2);
    path.moveTo(8, 10.5);
    path.lineTo(8, 7.5);
    path.cubicTo(8, 2.5, 16, 2.5, 16, 7.5);
    path.lineTo(16, 10.5);
}

void phoneBody(QPainterPath& path) { box(path, 7, 2.5, 10, 19, 2.2); }

const QHash<QString, Draw>& drawings() {
    static const QHash<QString, Draw> table = [] {
        QHash<QString, Draw> t;
        t.insert(QStringLiteral("tune"), [](QPainter& p, QPainterPath& path) {
            line(path, 4, 7, 20, 7);
            line(path, 4, 12, 20, 12);
            line(path, 4, 17, 20, 17);
            dot(p, 9, 7, 2.2);
            dot(p, 15, 12, 2.2);
            dot(p, 8, 17, 2.2);
        });
        t.insert(QStringLiteral("shield"), [](QPainter&, QPainterPath& path) {
            path.moveTo(12, 3);
            path.lineTo(19.5, 6);
            path.lineTo(19.5, 11.5);
            path.cubicTo(19.5, 16, 16.5, 19.5, 12, 21);
            path.cubicTo(7.5, 19.5, 4.5, 16, 4.5, 11.5);
            path.lineTo(4.5, 6);
            path.closeSubpath();
        });
        t.insert(QStringLiteral("groups"), [](QPainter&, QPainterPath& path) {
            path.addEllipse(QPointF(12, 8), 3, 3);
            path.moveTo(6.5, 19);
            path.cubicTo(6.5, 13, 17.5, 13, 17.5, 19);
            path.addEllipse(QPointF(5.5, 10), 2.2, 2.2);
            path.moveTo(1.8, 18);
            path.cubicTo(1.8, 14.5, 5, 13.5, 7, 14.3);
            path.addEllipse(QPointF(18.5, 10), 2.2, 2.2);
            path.moveTo(22.2, 18);
            path.cubicTo(22.2, 14.5, 19, 13.5, 17, 14.3);
        });
        t.insert(QStringLiteral("info"), [](QPainter& p, QPainterPath& path) {
            path.addEllipse(QPointF(12, 12), 9, 9);
            line(path, 12, 11, 12, 16.5);
            dot(p, 12, 7.8, 1.1);
        });
        t.insert(QStringLiteral("language"), [](QPainter&, QPainterPath& path) {
            path.addEllipse(QPointF(12, 12), 9, 9);
            path.addEllipse(QPointF(12, 12), 4, 9);
            line(path, 3, 12, 21, 12);
            line(path, 4.5, 7.5, 19.5, 7.5);
            line(path, 4.5, 16.5, 19.5, 16.5);
        });
        t.insert(QStringLiteral("currency_exchange"), [](QPainter&, QPainterPath& path) {
            path.arcMoveTo(QRectF(3.5, 3.5, 17, 17), 160);
            path.arcTo(QRectF(3.5, 3.5, 17, 17), 160, -150);
            line(path, 20.3, 6.5, 20.2, 10.3);
            line(path, 20.2, 10.3, 16.6, 9.6);
            path.arcMoveTo(QRectF(3.5, 3.5, 17, 17), -20);
            path.arcTo(QRectF(3.5, 3.5, 17, 17), -20, -150);
            line(path, 3.7, 17.5, 3.8, 13.7);
            line(path, 3.8, 13.7, 7.4, 14.4);
            line(path, 12, 7.5, 12, 16.5);
            path.moveTo(14.2, 9.6);
            path.cubicTo(13.5, 8.5, 9.8, 8.4, 9.8, 10.4);
            path.cubicTo(9.8, 12.4, 14.3, 11.6, 14.3, 13.7);
            path.cubicTo(14.3, 15.6, 10.4, 15.5, 9.7, 14.4);
        });
        t.insert(QStringLiteral("dark_mode"), [](QPainter&, QPainterPath& path) {
            path.moveTo(19.5, 14.5);
            path.cubicTo(14, 17, 7.5, 12.5, 9.5, 4.5);
            path.cubicTo(4.5, 6, 2.8, 12.5, 6, 16.8);
            path.cubicTo(9.5, 21.3, 17, 20.5, 19.5, 14.5);
            path.closeSubpath();
        });
        t.insert(QStringLiteral("lock"), [](QPainter& p, QPainterPath& path) {
            padlock(path);
            dot(p, 12, 15.5, 1.4);
        });
        t.insert(QStringLiteral("lock_reset"), [](QPainter& p, QPainterPath& path) {
            path.arcMoveTo(QRectF(3, 3, 18, 18), 200);
            path.arcTo(QRectF(3, 3, 18, 18), 200, -290);
            line(path, 3.6, 8.5, 3.3, 13.2);
            line(path, 3.3, 13.2, 7.3, 11.8);
            box(path, 9, 11.5, 6, 4.5, 1);
            path.moveTo(10.3, 11.5);
            path.lineTo(10.3, 10);
            path.cubicTo(10.3, 7.8, 13.7, 7.8, 13.7, 10);
            path.lineTo(13.7, 11.5);
            Q_UNUSED(p);
        });
        t.insert(QStringLiteral("pin"), [](QPainter& p, QPainterPath& path) {
            box(path, 2.5, 6.5, 19, 11, 2.5);
            dot(p, 7, 12, 1.3);
            dot(p, 12, 12, 1.3);
            dot(p, 17, 12, 1.3);
        });
        t.insert(QStringLiteral("password"), [](QPainter& p, QPainterPath& path) {
            line(path, 3, 19, 21, 19);
            for (qreal x : {6.0, 12.0, 18.0}) {
                line(path, x, 8.5, x, 13.5);
                line(path, x - 2.2, 9.8, x + 2.2, 12.2);
                line(path, x + 2.2, 9.8, x - 2.2, 12.2);
            }
            Q_UNUSED(p);
        });
        t.insert(QStringLiteral("timer"), [](QPainter&, QPainterPath& path) {
            path.addEllipse(QPointF(12, 13.5), 7.5, 7.5);
            line(path, 9.5, 2.8, 14.5, 2.8);
            line(path, 12, 13.5, 12, 9);
            line(path, 18.5, 6.5, 19.8, 5.2);
        });
        t.insert(QStringLiteral("phone"), [](QPainter& p, QPainterPath& path) {
            path.moveTo(6.5, 3.5);
            path.lineTo(9.5, 3.5);
            path.lineTo(11, 8);
            path.lineTo(8.8, 9.6);
            path.cubicTo(10, 12.2, 11.8, 14, 14.4, 15.2);
            path.lineTo(16, 13);
            path.lineTo(20.5, 14.5);
            path.lineTo(20.5, 17.5);
            path.cubicTo(20.5, 19.5, 19, 20.5, 17.5, 20.5);
            path.cubicTo(10, 20, 4, 14, 3.5, 6.5);
            path.cubicTo(3.5, 5, 4.5, 3.5, 6.5, 3.5);
            path.closeSubpath();
            Q_UNUSED(p);
        });
        t.insert(QStringLiteral("phone_android"), [](QPainter&, QPainterPath& path) {
            phoneBody(path);
            line(path, 10.5, 18.5, 13.5, 18.5);
        });
        t.insert(QStringLiteral("phone_iphone"), [](QPainter& p, QPainterPath& path) {
            phoneBody(path);
            line(path, 10.5, 5, 13.5, 5);
            dot(p, 12, 18.5, 1);
        });
        t.insert(QStringLiteral("desktop_windows"), [](QPainter&, QPainterPath& path) {
            box(path, 2.5, 4, 19, 12.5, 1.8);
            line(path, 12, 16.5, 12, 20);
            line(path, 8, 20, 16, 20);
        });
        t.insert(QStringLiteral("devices"), [](QPainter&, QPainterPath& path) {
            path.moveTo(4, 15.5);
            path.lineTo(4, 6);
            path.quadTo(4, 4.5, 5.5, 4.5);
            path.lineTo(19.5, 4.5);
            line(path, 2, 18.5, 13, 18.5);
            box(path, 15.5, 8.5, 6, 11, 1.3);
        });
        t.insert(QStringLiteral("manage_accounts"), [](QPainter&, QPainterPath& path) {
            path.addEllipse(QPointF(9.5, 8), 3.5, 3.5);
            path.moveTo(3, 19.5);
            path.cubicTo(3, 14.5, 10, 13, 13, 14.5);
            path.addEllipse(QPointF(17.5, 17), 2.2, 2.2);
            for (int i = 0; i < 4; ++i) {
                const qreal dx = (i == 0) ? 3.4 : (i == 1) ? -3.4 : 0;
                const qreal dy = (i == 2) ? 3.4 : (i == 3) ? -3.4 : 0;
                line(path, 17.5 + dx * 0.75, 17 + dy * 0.75, 17.5 + dx, 17 + dy);
            }
        });
        t.insert(QStringLiteral("save"), [](QPainter&, QPainterPath& path) {
            path.moveTo(4, 5.5);
            path.quadTo(4, 4, 5.5, 4);
            path.lineTo(16, 4);
            path.lineTo(20, 8);
            path.lineTo(20, 18.5);
            path.quadTo(20, 20, 18.5, 20);
            path.lineTo(5.5, 20);
            path.quadTo(4, 20, 4, 18.5);
            path.closeSubpath();
            box(path, 8, 4, 7, 4.5, 0.8);
            path.addEllipse(QPointF(12, 14.5), 2.5, 2.5);
        });
        t.insert(QStringLiteral("drive_folder_upload"), [](QPainter&, QPainterPath& path) {
            path.moveTo(3, 7);
            path.quadTo(3, 5, 5, 5);
            path.lineTo(9.5, 5);
            path.lineTo(11.5, 7);
            path.lineTo(19, 7);
            path.quadTo(21, 7, 21, 9);
            path.lineTo(21, 17.5);
            path.quadTo(21, 19.5, 19, 19.5);
            path.lineTo(5, 19.5);
            path.quadTo(3, 19.5, 3, 17.5);
            path.closeSubpath();
            line(path, 12, 17, 12, 10.5);
            line(path, 9.3, 13, 12, 10.3);
            line(path, 14.7, 13, 12, 10.3);
        });
        t.insert(QStringLiteral("delete_forever"), [](QPainter&, QPainterPath& path) {
            line(path, 4, 6.5, 20, 6.5);
            path.moveTo(9, 6.5);
            path.lineTo(9.5, 3.8);
            path.lineTo(14.5, 3.8);
            path.lineTo(15, 6.5);
            path.moveTo(6, 6.5);
            path.lineTo(7, 20);
            path.lineTo(17, 20);
            path.lineTo(18, 6.5);
            line(path, 9.8, 10.5, 14.2, 15.5);
            line(path, 14.2, 10.5, 9.8, 15.5);
        });
        t.insert(QStringLiteral("warning"), [](QPainter& p, QPainterPath& path) {
            path.moveTo(12, 3.5);
            path.lineTo(21.5, 20);
            path.lineTo(2.5, 20);
            path.closeSubpath();
            line(path, 12, 9.5, 12, 14);
            dot(p, 12, 17, 1.1);
        });
        t.insert(QStringLiteral("photo_camera"), [](QPainter&, QPainterPath& path) {
            path.moveTo(3, 8.5);
            path.quadTo(3, 7, 4.5, 7);
            path.lineTo(7.5, 7);
            path.lineTo(9, 4.5);
            path.lineTo(15, 4.5);
            path.lineTo(16.5, 7);
            path.lineTo(19.5, 7);
            path.quadTo(21, 7, 21, 8.5);
            path.lineTo(21, 17.5);
            path.quadTo(21, 19, 19.5, 19);
            path.lineTo(4.5, 19);
            path.quadTo(3, 19, 3, 17.5);
            path.closeSubpath();
            path.addEllipse(QPointF(12, 13), 3.5, 3.5);
        });
        t.insert(QStringLiteral("image"), [](QPainter& p, QPainterPath& path) {
            box(path, 3.5, 4.5, 17, 15, 2);
            path.moveTo(3.5, 17);
            path.lineTo(9, 11.5);
            path.lineTo(14, 16.5);
            path.moveTo(13, 15.5);
            path.lineTo(16, 12.5);
            path.lineTo(20.5, 17);
            dot(p, 15.5, 8.5, 1.4);
        });
        t.insert(QStringLiteral("email"), [](QPainter&, QPainterPath& path) {
            box(path, 3, 5.5, 18, 13, 2);
            path.moveTo(3.5, 7);
            path.lineTo(12, 13);
            path.lineTo(20.5, 7);
        });
        t.insert(QStringLiteral("copy"), [](QPainter&, QPainterPath& path) {
            box(path, 8.5, 8, 11.5, 13, 2);
            path.moveTo(15.5, 5);
            path.lineTo(15.5, 4.5);
            path.quadTo(15.5, 3, 14, 3);
            path.lineTo(5.5, 3);
            path.quadTo(4, 3, 4, 4.5);
            path.lineTo(4, 15);
            path.quadTo(4, 16.5, 5.5, 16.5);
            path.lineTo(6, 16.5);
        });
        t.insert(QStringLiteral("refresh"), [](QPainter&, QPainterPath& path) {
            path.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
            path.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 300);
            line(path, 15.8, 3.5, 15.8, 6.4);
            line(path, 15.8, 6.4, 18.7, 6.4);
        });
        t.insert(QStringLiteral("link"), [](QPainter&, QPainterPath& path) {
            box(path, 2.5, 8.5, 10, 7, 3.5);
            box(path, 11.5, 8.5, 10, 7, 3.5);
            line(path, 8.5, 12, 15.5, 12);
        });
        t.insert(QStringLiteral("link_off"), [](QPainter&, QPainterPath& path) {
            path.moveTo(8.5, 8.5);
            path.lineTo(6, 8.5);
            path.cubicTo(1.5, 8.5, 1.5, 15.5, 6, 15.5);
            path.lineTo(9, 15.5);
            path.moveTo(15, 8.5);
            path.lineTo(18, 8.5);
            path.cubicTo(22.5, 8.5, 22.5, 15.5, 18, 15.5);
            path.lineTo(15.5, 15.5);
            line(path, 4, 4, 20, 20);
        });
        t.insert(QStringLiteral("schedule"), [](QPainter&, QPainterPath& path) {
            path.addEllipse(QPointF(12, 12), 9, 9);
            line(path, 12, 7, 12, 12);
            line(path, 12, 12, 15.5, 14);
        });
        t.insert(QStringLiteral("inventory"), [](QPainter&, QPainterPath& path) {
            box(path, 3.5, 4, 17, 4.5, 1.2);
            path.moveTo(5, 8.5);
            path.lineTo(5, 18.5);
            path.quadTo(5, 20, 6.5, 20);
            path.lineTo(17.5, 20);
            path.quadTo(19, 20, 19, 18.5);
            path.lineTo(19, 8.5);
            line(path, 10, 12, 14, 12);
        });
        t.insert(QStringLiteral("chevron_forward"), [](QPainter&, QPainterPath& path) {
            path.moveTo(9.5, 6);
            path.lineTo(15.5, 12);
            path.lineTo(9.5, 18);
        });
        return t;
    }();
    return table;
}

}  // namespace

void paintIcon(QPainter& p, const QRectF& area, const QString& name, const QColor& color) {
    const auto& table = drawings();
    const auto it = table.constFind(name);
    if (it == table.constEnd()) {
        paintDesktopIcon(p, area, name, color);
        return;
    }
    kavlo::paintLineIcon(p, area, color, *it);
}

}  // namespace settings
