#include "widgets/control_icons.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace kavlo {

namespace {

// Stroked outlines on a 24 by 24 grid; fills are marked where a shape is solid.
const char* svgBody(ControlIcon which) {
    switch (which) {
    case ControlIcon::globeSearch:
        return R"(<circle cx="10" cy="10" r="7"/><path d="M3 10h14M10 3c-2.4 2.6-2.4 11.4 0 14M10 3c2.4 2.6 2.4 11.4 0 14"/><path d="M15.2 15.2L21 21"/>)";
    case ControlIcon::scanner:
        return R"(<path d="M3 8V5a2 2 0 0 1 2-2h3M16 3h3a2 2 0 0 1 2 2v3M21 16v3a2 2 0 0 1-2 2h-3M8 21H5a2 2 0 0 1-2-2v-3"/><path d="M7 8v8M10 8v8M13 8v8M17 8v8"/>)";
    case ControlIcon::keyboard:
        return R"(<rect x="2" y="6" width="20" height="12" rx="2"/><path d="M6 10h.01M10 10h.01M14 10h.01M18 10h.01M7 14h10"/>)";
    case ControlIcon::cable:
        return R"(<path d="M6 3v4M10 3v4"/><rect x="4" y="7" width="8" height="5" rx="1"/><path d="M8 12v3a4 4 0 0 0 4 4h2a4 4 0 0 0 4-4V9"/><rect x="15" y="4" width="6" height="5" rx="1"/>)";
    case ControlIcon::sensor:
        return R"(<circle cx="12" cy="12" r="2"/><path d="M8.5 8.5a5 5 0 0 0 0 7M15.5 8.5a5 5 0 0 1 0 7M5.6 5.6a9 9 0 0 0 0 12.8M18.4 5.6a9 9 0 0 1 0 12.8"/>)";
    case ControlIcon::sensorOff:
        return R"(<circle cx="12" cy="12" r="2"/><path d="M8.5 8.5a5 5 0 0 0 0 7M15.5 8.5a5 5 0 0 1 0 7M5.6 5.6a9 9 0 0 0 0 12.8M18.4 5.6a9 9 0 0 1 0 12.8"/><path d="M3 3l18 18"/>)";
    case ControlIcon::qrCode:
        return R"(<rect x="3" y="3" width="7" height="7" rx="1"/><rect x="14" y="3" width="7" height="7" rx="1"/><rect x="3" y="14" width="7" height="7" rx="1"/><path d="M14 14h3v3M21 14v.01M14 21h.01M17 21h4v-4M6.5 6.5h.01M17.5 6.5h.01M6.5 17.5h.01"/>)";
    case ControlIcon::usb:
        return R"(<path d="M12 2v16"/><circle cx="12" cy="20" r="2"/><path d="M12 14l-5-3V8M12 12l5-3V6"/><circle cx="7" cy="7" r="1.2"/><rect x="15.8" y="3.8" width="2.4" height="2.4"/><path d="M10 5l2-3 2 3"/>)";
    case ControlIcon::refresh:
        return R"(<path d="M20 11a8 8 0 1 0-2.3 5.7"/><path d="M20 4v7h-7"/>)";
    case ControlIcon::speed:
        return R"(<path d="M4.9 18a9 9 0 1 1 14.2 0"/><path d="M12 13l4-5"/><circle cx="12" cy="13.5" r="1.2"/>)";
    case ControlIcon::link:
        return R"(<path d="M10 14a4.5 4.5 0 0 0 6.4 0l3-3a4.5 4.5 0 0 0-6.4-6.4l-1.2 1.2"/><path d="M14 10a4.5 4.5 0 0 0-6.4 0l-3 3a4.5 4.5 0 0 0 6.4 6.4l1.2-1.2"/>)";
    case ControlIcon::linkOff:
        return R"(<path d="M15 13.5l1.4-1.5 3-3a4.5 4.5 0 0 0-6.4-6.4l-1.2 1.2"/><path d="M9 10.5L7.6 12l-3 3a4.5 4.5 0 0 0 6.4 6.4l1.2-1.2"/><path d="M3 3l18 18"/>)";
    case ControlIcon::networkPort:
        return R"(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M7 15v-4h2V9h6v2h2v4z"/>)";
    case ControlIcon::update:
        return R"(<path d="M4 12a8 8 0 0 1 13.7-5.6L20 8.7"/><path d="M20 4v4.7h-4.7"/><path d="M20 12a8 8 0 0 1-13.7 5.6L4 15.3"/><path d="M4 20v-4.7h4.7"/>)";
    case ControlIcon::download:
        return R"(<path d="M12 3v12M7 10l5 5 5-5"/><path d="M4 17v2a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-2"/>)";
    case ControlIcon::eye:
        return R"(<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)";
    case ControlIcon::eyeOff:
        return R"(<path d="M9.9 5.2A9.7 9.7 0 0 1 12 5c6.4 0 10 7 10 7a17.6 17.6 0 0 1-2.6 3.5M6.6 6.6C3.7 8.4 2 12 2 12s3.6 7 10 7a9.6 9.6 0 0 0 5.4-1.6"/><path d="M9.9 9.9a3 3 0 0 0 4.2 4.2"/><path d="M3 3l18 18"/>)";
    case ControlIcon::storefront:
        return R"(<path d="M4 10v10h16V10"/><path d="M3 10l1.5-6h15L21 10a3 3 0 0 1-6 0 3 3 0 0 1-6 0 3 3 0 0 1-6 0z"/><path d="M10 20v-5h4v5"/>)";
    }
    return "";
}

QPixmap render(ControlIcon which, int side) {
    const QByteArray svg = QByteArrayLiteral(
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"black\" "
                               "stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">") +
                           svgBody(which) + QByteArrayLiteral("</svg>");
    QSvgRenderer renderer(svg);
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, side, side));
    return pm;
}

}  // namespace

QIcon controlIcon(ControlIcon which) {
    static QHash<int, QIcon> cache;
    const int key = static_cast<int>(which);
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    QIcon icon;
    for (int side : {16, 24, 32, 48, 96}) icon.addPixmap(render(which, side));
    cache.insert(key, icon);
    return icon;
}

}  // namespace kavlo
