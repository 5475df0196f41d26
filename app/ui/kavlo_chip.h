#pragma once
// A choice chip: a short rounded label (with an optional icon) that is chosen or not. A chosen chip
// is filled with its colour and shows its text and icon in white; an unchosen one has a faint tint
// of the colour and a border of it. Text and fill are shades of the colour that read in the active
// theme (see `look`); a chip that holds the focus shows a ring. A tap reports `tapped`, also on a chosen chip; whoever holds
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

    // The colours the chip is painted in now.
    struct Look {
        QColor fill;
        QColor ink;  // text and icon
        QColor border;
    };
    Look look() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString text_;
    QColor color_;
    kavlo::Icon icon_ = kavlo::Icon::none;
    bool chosen_ = false;
    bool compact_ = false;
};
