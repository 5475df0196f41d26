#pragma once
// A choice chip: a short rounded label (with an optional icon) that is chosen or not. A chosen chip
// is filled with its colour and shows its text and icon in white; an unchosen one has a faint tint
// of the colour and a border of it. A tap reports `tapped`, also on a chosen chip; whoever holds
// the chip decides what is chosen.

#include "ui/kavlo_icons.h"

#include <QColor>
#include <QWidget>

class KavloChoiceChip : public QWidget {
    Q_OBJECT
public:
    KavloChoiceChip(const QString& text, const QColor& color, QWidget* parent = nullptr);

    void setIcon(kavlo::Icon icon);
    void setChosen(bool chosen);
    // Smaller height and padding, for a chip beside other controls.
    void setCompact(bool compact);

    QString text() const { return text_; }
    bool isChosen() const { return chosen_; }
    kavlo::Icon icon() const { return icon_; }
    QColor color() const { return color_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString text_;
    QColor color_;
    kavlo::Icon icon_ = kavlo::Icon::none;
    bool chosen_ = false;
    bool compact_ = false;
};
