#pragma once
// Line icons of the shared controls that the kit's own glyph set does not have (scanner, cable,
// eye, shop front ...), drawn from small inline vector drawings on a 24 by 24 grid. They come
// black, like the kit's glyphs; controls tint them to their own colours.

#include <QIcon>

namespace kavlo {

enum class ControlIcon {
    globeSearch,
    scanner,
    keyboard,
    cable,
    sensor,
    sensorOff,
    qrCode,
    usb,
    refresh,
    speed,
    link,
    linkOff,
    networkPort,
    update,
    download,
    eye,
    eyeOff,
    storefront,
};

QIcon controlIcon(ControlIcon which);

}  // namespace kavlo
