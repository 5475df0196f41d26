#pragma once
// KavloBadge: an icon on a rounded square tinted with the icon's colour (11 % by default), the mark
// of a dialog's header, a device's platform or a tile. The icon comes as a QIcon (tinted) or as a
// painter for icon sets drawn in code.

#include "ui/kavlo_icons.h"

#include <QIcon>
#include <QWidget>

#include <functional>

class KavloBadge : public QWidget {
    Q_OBJECT
public:
    // Paints the icon in `box` in `color`.
    using IconPainter = std::function<void(QPainter&, const QRectF& box, const QColor& color)>;

    struct Look {
        int side = 38;  // the square
        int inset = 9;  // around the icon
        qreal radius = 12;
        qreal tint = 0.11;  // opacity of the fill
    };

    KavloBadge(const QIcon& icon, const QColor& color, const Look& look, QWidget* parent = nullptr);
    KavloBadge(IconPainter icon, const QColor& color, const Look& look, QWidget* parent = nullptr);
    // An icon of the catalogue.
    KavloBadge(kavlo::Icon icon, const QColor& color, const Look& look, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    // A fill of its own in place of the icon's colour at the look's tint (an invalid colour goes
    // back to the tint).
    void setFill(const QColor& fill);
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    IconPainter icon_;
    QColor color_;
    QColor fill_;
    Look look_;
};
