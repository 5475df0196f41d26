#pragma once
// The program's one icon catalogue: every icon a screen, a dialog or a kit control shows is one
// entry here, drawn as vector line art in a 24 x 24 design box (round strokes), so it scales to
// any size, stays crisp at any device pixel ratio and takes the colour it is painted in. Colours
// come from the theme's tokens (kavlo_tokens.h); the catalogue itself has none.
//
// Data that names icons (the module table, navigation items) uses the names of the rounded
// Material icons the drawings stand for ("inventory_2", "receipt_long" ...); iconNamed() maps a
// name to its entry.

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <optional>
#include <span>

namespace kavlo {

enum class Icon {
    none,
    // Actions and navigation.
    add,
    close,
    check,
    checkCircle,  // a filled disc with the check cut out
    radio,        // the empty circle of an unchosen option
    search,
    searchOff,  // the magnifier struck through: a search that found nothing
    chevronLeft,
    chevronRight,
    chevronDown,
    chevronUp,
    back,  // an arrow to the start; mirror it in right-to-left layouts
    moreHoriz,
    refresh,
    sync,
    update,
    download,
    upload,  // a folder with an arrow up
    save,
    copy,
    logout,
    switchAccount,
    editNote,
    deleteForever,
    deleteSweep,
    tune,
    list,
    grid,
    dashboard,
    // Objects and places.
    calendar,
    calendarToday,
    clock,
    timer,
    history,
    historyEdu,
    calculator,
    inbox,
    info,
    warning,
    person,
    people,
    groups,
    manageAccounts,
    badge,
    storefront,
    apartment,
    inventory,
    boxes,
    engineering,
    workspaces,
    shoppingCart,
    addShoppingCart,
    shoppingBag,
    receipt,
    requestQuote,
    description,
    priceChange,
    importContacts,
    menuBook,
    localShipping,
    moneyOff,
    accountBalance,
    wallet,
    barChart,
    businessCenter,
    handshake,
    pointOfSale,
    settings,
    notifications,
    bolt,
    language,
    currencyExchange,
    darkMode,
    shield,
    verifiedUser,
    lock,
    lockReset,
    pin,
    password,
    eye,
    eyeOff,
    phone,
    phoneAndroid,
    phoneIphone,
    desktopWindows,
    devices,
    photoCamera,
    image,
    email,
    code,
    link,
    linkOff,
    wifiOff,
    globeSearch,
    scanner,
    keyboard,
    cable,
    sensor,
    sensorOff,
    qrCode,
    usb,
    speed,
    networkPort,
    whatsapp,  // the brand mark: handset in a round speech bubble, one solid shape
    remove,    // a minus: one less
    print,
};

// Every entry but `none`, in declaration order.
std::span<const Icon> allIcons();

// Paints `icon` centred in the largest square of `box` in `color`; `mirror` flips it left to right.
void paintIcon(QPainter& p, const QRectF& box, Icon icon, const QColor& color, bool mirror = false);

// The entry a Material-style name stands for ("receipt_long" -> receipt); nothing for an unknown
// name. Several names may share one entry ("store", "storefront").
std::optional<Icon> iconNamed(QStringView name);
// The same with a fallback: an unknown name shows the four tiles of `grid`.
Icon iconNamedOr(QStringView name, Icon fallback = Icon::grid);
// The first name of an entry ("" for none).
QString iconName(Icon icon);

// The icon as a QIcon, drawn at whatever size and pixel ratio it is asked for. Black unless a
// colour is given: kit controls tint icons to their own colours.
QIcon icon(Icon icon, const QColor& color = Qt::black);

// A widget that shows one catalogue icon in a colour, optionally on a rounded tile.
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(Icon icon, int iconSize, const QColor& color, QWidget* parent = nullptr);
    void setIcon(Icon icon);
    void setColor(const QColor& color);
    // A rounded square of `side` behind the icon; a transparent fill and border take it away.
    void setTile(const QColor& fill, int side, qreal radius, const QColor& border = Qt::transparent);
    // Mirror the icon in right-to-left layouts (arrows that point to the start).
    void setMirroredInRtl(bool on);
    Icon icon() const { return icon_; }
    QColor color() const { return color_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Icon icon_;
    int iconSize_;
    QColor color_;
    QColor tile_ = Qt::transparent;
    QColor tileBorder_ = Qt::transparent;
    int tileSide_ = 0;
    qreal radius_ = 0;
    bool mirrorInRtl_ = false;
};

}  // namespace kavlo
