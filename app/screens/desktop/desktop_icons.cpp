#include "screens/desktop/desktop_icons.h"

#include "ui/kavlo_paint.h"

#include <QHash>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace {

using Draw = kavlo::LineDrawing;
using kavlo::lines::box;
using kavlo::lines::dot;
using kavlo::lines::line;

void tiles(QPainterPath& path) {
    box(path, 4, 4, 6.5, 6.5, 1.5);
    box(path, 13.5, 4, 6.5, 6.5, 1.5);
    box(path, 4, 13.5, 6.5, 6.5, 1.5);
    box(path, 13.5, 13.5, 6.5, 6.5, 1.5);
}

void person(QPainterPath& path, qreal cx, qreal top, qreal s) {
    path.addEllipse(QPointF(cx, top + 3.2 * s), 3.2 * s, 3.2 * s);
    path.moveTo(cx - 6 * s, top + 14.5 * s);
    path.cubicTo(cx - 6 * s, top + 9.5 * s, cx + 6 * s, top + 9.5 * s, cx + 6 * s, top + 14.5 * s);
}

void cart(QPainter& p, QPainterPath& path) {
    path.moveTo(2.5, 4);
    path.lineTo(5, 4);
    path.lineTo(7.5, 15);
    path.lineTo(18, 15);
    path.lineTo(20.5, 7.5);
    path.lineTo(6, 7.5);
    dot(p, 9, 19, 1.5);
    dot(p, 17, 19, 1.5);
}

void arrowCircle(QPainterPath& path) {
    // Two arcs with heads: the sync arrows.
    path.arcMoveTo(QRectF(5, 5, 14, 14), 100);
    path.arcTo(QRectF(5, 5, 14, 14), 100, 150);
    path.arcMoveTo(QRectF(5, 5, 14, 14), 280);
    path.arcTo(QRectF(5, 5, 14, 14), 280, 150);
    line(path, 11, 3, 13.4, 5.2);
    line(path, 13.4, 5.2, 11.2, 7.4);
    line(path, 13, 21, 10.6, 18.8);
    line(path, 10.6, 18.8, 12.8, 16.6);
}

const QHash<QString, Draw>& drawings() {
    static const QHash<QString, Draw> table = [] {
        QHash<QString, Draw> t;
        t.insert(QStringLiteral("grid_view"), [](QPainter&, QPainterPath& path) { tiles(path); });
        t.insert(QStringLiteral("dashboard"), [](QPainter&, QPainterPath& path) {
            box(path, 4, 4, 7, 9, 1.5);
            box(path, 13, 4, 7, 5, 1.5);
            box(path, 4, 15, 7, 5, 1.5);
            box(path, 13, 11, 7, 9, 1.5);
        });
        const Draw boxIcon = [](QPainter&, QPainterPath& path) {
            box(path, 3.5, 4, 17, 4.5, 1.5);
            path.moveTo(5, 8.5);
            path.lineTo(5, 18.5);
            path.quadTo(5, 20, 6.5, 20);
            path.lineTo(17.5, 20);
            path.quadTo(19, 20, 19, 18.5);
            path.lineTo(19, 8.5);
            line(path, 10, 12, 14, 12);
        };
        t.insert(QStringLiteral("inventory_2"), boxIcon);
        t.insert(QStringLiteral("inventory"), boxIcon);
        t.insert(QStringLiteral("shopping_cart"), [](QPainter& p, QPainterPath& path) { cart(p, path); });
        t.insert(QStringLiteral("add_shopping_cart"), [](QPainter& p, QPainterPath& path) {
            cart(p, path);
            line(path, 13, 9.2, 13, 13.2);
            line(path, 11, 11.2, 15, 11.2);
        });
        t.insert(QStringLiteral("receipt_long"), [](QPainter&, QPainterPath& path) {
            path.moveTo(5, 3.5);
            path.lineTo(5, 20.5);
            path.lineTo(7.5, 19);
            path.lineTo(10, 20.5);
            path.lineTo(12.5, 19);
            path.lineTo(15, 20.5);
            path.lineTo(17.5, 19);
            path.lineTo(19, 20.5);
            path.lineTo(19, 3.5);
            path.closeSubpath();
            line(path, 8.5, 8, 15.5, 8);
            line(path, 8.5, 11.5, 15.5, 11.5);
            line(path, 8.5, 15, 12.5, 15);
        });
        t.insert(QStringLiteral("request_quote"), [](QPainter&, QPainterPath& path) {
            path.moveTo(6, 3.5);
            path.lineTo(14, 3.5);
            path.lineTo(18.5, 8);
            path.lineTo(18.5, 20.5);
            path.lineTo(6, 20.5);
            path.closeSubpath();
            line(path, 12, 9, 12, 17);
            path.moveTo(14, 10.5);
            path.lineTo(11, 10.5);
            path.quadTo(9.7, 10.5, 9.7, 11.8);
            path.quadTo(9.7, 13, 11, 13);
            path.lineTo(13, 13);
            path.quadTo(14.3, 13, 14.3, 14.2);
            path.quadTo(14.3, 15.5, 13, 15.5);
            path.lineTo(10, 15.5);
        });
        const Draw book = [](QPainter&, QPainterPath& path) {
            path.moveTo(12, 6.5);
            path.cubicTo(9.5, 4.8, 6, 4.5, 3, 5.2);
            path.lineTo(3, 18.5);
            path.cubicTo(6, 17.8, 9.5, 18.2, 12, 19.8);
            path.cubicTo(14.5, 18.2, 18, 17.8, 21, 18.5);
            path.lineTo(21, 5.2);
            path.cubicTo(18, 4.5, 14.5, 4.8, 12, 6.5);
            line(path, 12, 6.5, 12, 19.8);
        };
        t.insert(QStringLiteral("import_contacts"), book);
        t.insert(QStringLiteral("menu_book"), [book](QPainter& p, QPainterPath& path) {
            book(p, path);
            line(path, 14.5, 9.5, 18.5, 9);
            line(path, 14.5, 12.5, 18.5, 12);
        });
        t.insert(QStringLiteral("people"), [](QPainter&, QPainterPath& path) {
            person(path, 9, 5, 0.95);
            path.addEllipse(QPointF(16.5, 8), 2.5, 2.5);
            path.moveTo(16, 13.2);
            path.cubicTo(19, 12.8, 21, 14.5, 21, 18.8);
        });
        t.insert(QStringLiteral("person"), [](QPainter&, QPainterPath& path) { person(path, 12, 4, 1.05); });
        t.insert(QStringLiteral("local_shipping"), [](QPainter& p, QPainterPath& path) {
            path.moveTo(2.5, 6);
            path.lineTo(14.5, 6);
            path.lineTo(14.5, 16.5);
            path.lineTo(2.5, 16.5);
            path.closeSubpath();
            path.moveTo(14.5, 9.5);
            path.lineTo(18.5, 9.5);
            path.lineTo(21.5, 13);
            path.lineTo(21.5, 16.5);
            path.lineTo(14.5, 16.5);
            dot(p, 7, 18.2, 1.9);
            dot(p, 17.5, 18.2, 1.9);
        });
        t.insert(QStringLiteral("shopping_bag"), [](QPainter&, QPainterPath& path) {
            path.moveTo(5, 7.5);
            path.lineTo(19, 7.5);
            path.lineTo(18.2, 20.5);
            path.lineTo(5.8, 20.5);
            path.closeSubpath();
            path.moveTo(9, 10);
            path.lineTo(9, 6.5);
            path.cubicTo(9, 2.5, 15, 2.5, 15, 6.5);
            path.lineTo(15, 10);
        });
        t.insert(QStringLiteral("money_off"), [](QPainter&, QPainterPath& path) {
            path.moveTo(16, 7);
            path.cubicTo(15.5, 5.3, 14, 4.5, 12, 4.5);
            path.cubicTo(9.5, 4.5, 8, 5.8, 8, 7.8);
            path.cubicTo(8, 10, 10, 10.8, 12, 11.3);
            path.cubicTo(14.3, 11.9, 16.3, 12.8, 16.3, 15.5);
            path.cubicTo(16.3, 17.8, 14.5, 19.2, 12, 19.2);
            path.cubicTo(9.8, 19.2, 8.2, 18.2, 7.7, 16.5);
            line(path, 12, 2.5, 12, 4.5);
            line(path, 12, 19.2, 12, 21.5);
            line(path, 4, 4, 20, 20);
        });
        t.insert(QStringLiteral("account_balance"), [](QPainter&, QPainterPath& path) {
            path.moveTo(3, 9);
            path.lineTo(12, 3.5);
            path.lineTo(21, 9);
            path.closeSubpath();
            line(path, 6, 11.5, 6, 17);
            line(path, 10, 11.5, 10, 17);
            line(path, 14, 11.5, 14, 17);
            line(path, 18, 11.5, 18, 17);
            line(path, 3, 20, 21, 20);
        });
        t.insert(QStringLiteral("account_balance_wallet"), [](QPainter& p, QPainterPath& path) {
            box(path, 3.5, 5.5, 17, 14, 2.5);
            box(path, 13, 10, 8, 5, 1.5);
            dot(p, 16, 12.5, 1.1);
        });
        t.insert(QStringLiteral("bar_chart"), [](QPainter&, QPainterPath& path) {
            line(path, 6, 19, 6, 11);
            line(path, 12, 19, 12, 5);
            line(path, 18, 19, 18, 14);
            line(path, 3.5, 20.5, 20.5, 20.5);
        });
        t.insert(QStringLiteral("history"), [](QPainter&, QPainterPath& path) {
            path.arcMoveTo(QRectF(4, 4, 16, 16), 200);
            path.arcTo(QRectF(4, 4, 16, 16), 200, -330);
            line(path, 4.5, 9, 4.2, 13.2);
            line(path, 4.2, 13.2, 1.8, 10.8);
            line(path, 12, 8, 12, 12.5);
            line(path, 12, 12.5, 15, 14.5);
        });
        t.insert(QStringLiteral("delete_sweep"), [](QPainter&, QPainterPath& path) {
            path.moveTo(3.5, 8);
            path.lineTo(4.5, 19);
            path.lineTo(11.5, 19);
            path.lineTo(12.5, 8);
            line(path, 2, 6, 14, 6);
            line(path, 6, 6, 6.5, 4);
            line(path, 6.5, 4, 9.5, 4);
            line(path, 9.5, 4, 10, 6);
            line(path, 15.5, 9, 21.5, 9);
            line(path, 15.5, 13, 20, 13);
            line(path, 15.5, 17, 18.5, 17);
        });
        t.insert(QStringLiteral("badge"), [](QPainter&, QPainterPath& path) {
            box(path, 3, 7, 18, 13.5, 2.5);
            box(path, 10, 3.5, 4, 5, 1.2);
            path.addEllipse(QPointF(8.5, 13), 2, 2);
            line(path, 5.8, 18, 11.2, 18);
            line(path, 14, 12.5, 18, 12.5);
            line(path, 14, 15.5, 17, 15.5);
        });
        t.insert(QStringLiteral("description"), [](QPainter&, QPainterPath& path) {
            path.moveTo(6, 3.5);
            path.lineTo(14, 3.5);
            path.lineTo(18.5, 8);
            path.lineTo(18.5, 20.5);
            path.lineTo(6, 20.5);
            path.closeSubpath();
            line(path, 14, 3.5, 14, 8);
            line(path, 14, 8, 18.5, 8);
            line(path, 9, 12.5, 15.5, 12.5);
            line(path, 9, 16, 15.5, 16);
        });
        t.insert(QStringLiteral("business_center"), [](QPainter&, QPainterPath& path) {
            box(path, 3, 7.5, 18, 12.5, 2.5);
            path.moveTo(9, 7.5);
            path.lineTo(9, 5.5);
            path.quadTo(9, 4, 10.5, 4);
            path.lineTo(13.5, 4);
            path.quadTo(15, 4, 15, 5.5);
            path.lineTo(15, 7.5);
            line(path, 3, 13, 21, 13);
        });
        t.insert(QStringLiteral("handshake"), [](QPainter&, QPainterPath& path) {
            path.moveTo(2.5, 10);
            path.lineTo(6, 7);
            path.lineTo(10, 8.5);
            path.moveTo(21.5, 10);
            path.lineTo(18, 7);
            path.lineTo(13.5, 7);
            path.lineTo(9.5, 11);
            path.quadTo(10.8, 12.5, 12.5, 11);
            path.lineTo(14.5, 9.5);
            path.lineTo(19, 14);
            path.lineTo(15, 18);
            path.lineTo(13.5, 16.5);
            path.moveTo(5, 13);
            path.lineTo(9.5, 17.5);
            path.moveTo(7.5, 11.5);
            path.lineTo(12, 16);
        });
        t.insert(QStringLiteral("settings"), [](QPainter&, QPainterPath& path) {
            path.addEllipse(QPointF(12, 12), 3, 3);
            QPainterPath gear;
            for (int i = 0; i < 8; ++i) {
                const qreal a0 = (i * 45.0 - 10) * M_PI / 180.0;
                const qreal a1 = (i * 45.0 + 10) * M_PI / 180.0;
                const qreal a2 = (i * 45.0 + 35) * M_PI / 180.0;
                const QPointF o0(12 + 8.5 * std::cos(a0), 12 + 8.5 * std::sin(a0));
                const QPointF o1(12 + 8.5 * std::cos(a1), 12 + 8.5 * std::sin(a1));
                const QPointF i2(12 + 6.3 * std::cos(a2), 12 + 6.3 * std::sin(a2));
                if (i == 0) gear.moveTo(o0);
                else gear.lineTo(o0);
                gear.lineTo(o1);
                gear.lineTo(i2);
            }
            gear.closeSubpath();
            path.addPath(gear);
        });
        t.insert(QStringLiteral("history_edu"), [](QPainter&, QPainterPath& path) {
            path.moveTo(4, 19.5);
            path.lineTo(4, 6);
            path.quadTo(4, 4, 6, 4);
            path.lineTo(15, 4);
            path.lineTo(15, 9);
            line(path, 7, 8, 12, 8);
            line(path, 7, 11.5, 10.5, 11.5);
            path.moveTo(20.5, 9.5);
            path.lineTo(12, 18);
            path.lineTo(10.5, 20);
            path.lineTo(12.5, 19.5);
            path.lineTo(21, 11);
            path.closeSubpath();
            line(path, 4, 19.5, 9.5, 19.5);
        });
        t.insert(QStringLiteral("notifications"), [](QPainter&, QPainterPath& path) {
            path.moveTo(5, 17);
            path.lineTo(19, 17);
            path.lineTo(17.5, 15);
            path.lineTo(17.5, 10.5);
            path.cubicTo(17.5, 7, 15, 4.5, 12, 4.5);
            path.cubicTo(9, 4.5, 6.5, 7, 6.5, 10.5);
            path.lineTo(6.5, 15);
            path.closeSubpath();
            path.moveTo(10, 19.5);
            path.quadTo(12, 21.5, 14, 19.5);
        });
        t.insert(QStringLiteral("calendar_today"), [](QPainter&, QPainterPath& path) {
            box(path, 4, 5.5, 16, 14.5, 2.5);
            line(path, 4, 10, 20, 10);
            line(path, 8.5, 3.5, 8.5, 7);
            line(path, 15.5, 3.5, 15.5, 7);
        });
        t.insert(QStringLiteral("point_of_sale"), [](QPainter& p, QPainterPath& path) {
            box(path, 6, 3.5, 12, 5.5, 1.5);
            path.moveTo(4.5, 11);
            path.lineTo(19.5, 11);
            path.lineTo(20.5, 20.5);
            path.lineTo(3.5, 20.5);
            path.closeSubpath();
            line(path, 12, 9, 12, 11);
            dot(p, 8.5, 14.5, 0.9);
            dot(p, 12, 14.5, 0.9);
            dot(p, 15.5, 14.5, 0.9);
            line(path, 7.5, 17.5, 16.5, 17.5);
        });
        t.insert(QStringLiteral("warning_amber"), [](QPainter& p, QPainterPath& path) {
            path.moveTo(12, 3.5);
            path.lineTo(21.5, 20);
            path.lineTo(2.5, 20);
            path.closeSubpath();
            line(path, 12, 9.5, 12, 14);
            dot(p, 12, 17, 1.1);
        });
        t.insert(QStringLiteral("bolt"), [](QPainter&, QPainterPath& path) {
            path.moveTo(13.5, 2.5);
            path.lineTo(5.5, 13.5);
            path.lineTo(11.5, 13.5);
            path.lineTo(10.5, 21.5);
            path.lineTo(18.5, 10.5);
            path.lineTo(12.5, 10.5);
            path.closeSubpath();
        });
        t.insert(QStringLiteral("add"), [](QPainter&, QPainterPath& path) {
            line(path, 12, 5, 12, 19);
            line(path, 5, 12, 19, 12);
        });
        t.insert(QStringLiteral("chevron_left"), [](QPainter&, QPainterPath& path) {
            path.moveTo(14.5, 6);
            path.lineTo(8.5, 12);
            path.lineTo(14.5, 18);
        });
        t.insert(QStringLiteral("chevron_right"), [](QPainter&, QPainterPath& path) {
            path.moveTo(9.5, 6);
            path.lineTo(15.5, 12);
            path.lineTo(9.5, 18);
        });
        t.insert(QStringLiteral("keyboard_arrow_up"), [](QPainter&, QPainterPath& path) {
            path.moveTo(6, 14.5);
            path.lineTo(12, 8.5);
            path.lineTo(18, 14.5);
        });
        t.insert(QStringLiteral("more_horiz"), [](QPainter& p, QPainterPath&) {
            dot(p, 6, 12, 1.8);
            dot(p, 12, 12, 1.8);
            dot(p, 18, 12, 1.8);
        });
        t.insert(QStringLiteral("sync"), [](QPainter&, QPainterPath& path) { arrowCircle(path); });
        t.insert(QStringLiteral("switch_account"), [](QPainter&, QPainterPath& path) {
            box(path, 7, 3, 14, 14, 2.5);
            path.addEllipse(QPointF(14, 8), 2.2, 2.2);
            path.moveTo(10, 14.5);
            path.cubicTo(10.5, 11, 17.5, 11, 18, 14.5);
            path.moveTo(3.5, 7);
            path.lineTo(3.5, 19);
            path.quadTo(3.5, 20.5, 5, 20.5);
            path.lineTo(17, 20.5);
        });
        t.insert(QStringLiteral("wifi_off"), [](QPainter& p, QPainterPath& path) {
            path.arcMoveTo(QRectF(2, 5, 20, 20), 45);
            path.arcTo(QRectF(2, 5, 20, 20), 45, 90);
            path.arcMoveTo(QRectF(6, 9, 12, 12), 45);
            path.arcTo(QRectF(6, 9, 12, 12), 45, 90);
            dot(p, 12, 18, 1.4);
            line(path, 4, 3.5, 20, 20.5);
        });
        t.insert(QStringLiteral("travel_explore"), [](QPainter&, QPainterPath& path) {
            path.addEllipse(QPointF(10, 10), 7, 7);
            path.moveTo(3, 10);
            path.lineTo(17, 10);
            path.moveTo(10, 3);
            path.cubicTo(6.8, 6.5, 6.8, 13.5, 10, 17);
            path.moveTo(10, 3);
            path.cubicTo(13.2, 6.5, 13.2, 13.5, 10, 17);
            path.addEllipse(QPointF(17, 17), 2.6, 2.6);
            line(path, 18.9, 18.9, 21.5, 21.5);
        });
        t.insert(QStringLiteral("storefront"), [](QPainter&, QPainterPath& path) {
            path.moveTo(3, 9);
            path.lineTo(4.5, 4);
            path.lineTo(19.5, 4);
            path.lineTo(21, 9);
            path.cubicTo(21, 12, 16.5, 12, 16.5, 9);
            path.cubicTo(16.5, 12, 12, 12, 12, 9);
            path.cubicTo(12, 12, 7.5, 12, 7.5, 9);
            path.cubicTo(7.5, 12, 3, 12, 3, 9);
            path.moveTo(5, 11.5);
            path.lineTo(5, 20);
            path.lineTo(19, 20);
            path.lineTo(19, 11.5);
            path.moveTo(9.5, 20);
            path.lineTo(9.5, 15);
            path.lineTo(14.5, 15);
            path.lineTo(14.5, 20);
        });
        t.insert(QStringLiteral("store"), t.value(QStringLiteral("storefront")));
        t.insert(QStringLiteral("apartment"), [](QPainter& p, QPainterPath& path) {
            box(path, 4, 3.5, 11, 17, 1.5);
            path.moveTo(15, 9);
            path.lineTo(20, 9);
            path.lineTo(20, 20.5);
            path.lineTo(2.5, 20.5);
            for (int r = 0; r < 3; ++r) {
                dot(p, 7.5, 7.5 + r * 4, 0.9);
                dot(p, 11.5, 7.5 + r * 4, 0.9);
            }
            dot(p, 17.5, 13, 0.9);
            dot(p, 17.5, 17, 0.9);
        });
        t.insert(QStringLiteral("close"), [](QPainter&, QPainterPath& path) {
            line(path, 6, 6, 18, 18);
            line(path, 18, 6, 6, 18);
        });
        t.insert(QStringLiteral("logout"), [](QPainter&, QPainterPath& path) {
            path.moveTo(10, 4);
            path.lineTo(5.5, 4);
            path.quadTo(4, 4, 4, 5.5);
            path.lineTo(4, 18.5);
            path.quadTo(4, 20, 5.5, 20);
            path.lineTo(10, 20);
            line(path, 9.5, 12, 20, 12);
            path.moveTo(16, 8);
            path.lineTo(20, 12);
            path.lineTo(16, 16);
        });
        t.insert(QStringLiteral("verified_user"), [](QPainter&, QPainterPath& path) {
            path.moveTo(12, 3);
            path.lineTo(19.5, 6);
            path.lineTo(19.5, 11.5);
            path.cubicTo(19.5, 16, 16.5, 19.5, 12, 21);
            path.cubicTo(7.5, 19.5, 4.5, 16, 4.5, 11.5);
            path.lineTo(4.5, 6);
            path.closeSubpath();
            path.moveTo(8.8, 12);
            path.lineTo(11, 14.2);
            path.lineTo(15.5, 9.7);
        });
        return t;
    }();
    return table;
}

}  // namespace

bool hasDesktopIcon(const QString& name) { return drawings().contains(name); }

void paintDesktopIcon(QPainter& p, const QRectF& area, const QString& name, const QColor& color) {
    const auto& table = drawings();
    auto it = table.constFind(name);
    if (it == table.constEnd()) it = table.constFind(QStringLiteral("grid_view"));
    kavlo::paintLineIcon(p, area, color, *it);
}

QIcon desktopIcon(const QString& name) {
    return kavlo::paintedIcon([name](QPainter& p, const QRectF& area) { paintDesktopIcon(p, area, name, Qt::black); });
}
