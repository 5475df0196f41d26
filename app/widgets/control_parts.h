#pragma once
// Small pieces the shared controls have in common: a circular progress ring, a tinted icon, a
// plain text label in the kit's face, and a nudge that fits an open page to content that changed
// its height.

#include "ui/kavlo_tokens.h"

#include <QIcon>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace kavlo {

// An icon painted in one colour.
class TintedIcon : public QWidget {
public:
    TintedIcon(QIcon icon, int side, QColor color, QWidget* parent = nullptr);
    void setIcon(const QIcon& icon);
    void setColor(const QColor& color);
    QIcon icon() const { return icon_; }
    QColor color() const { return color_; }
    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QIcon icon_;
    int side_;
    QColor color_;
};

// Lays the page that `inside` belongs to out again, so content that grew or shrank while the page
// is open gets its new height.
void refitKavloModal(QWidget* inside);

}  // namespace kavlo
