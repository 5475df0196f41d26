#pragma once
// KavloListRow: one row of a list inside a card or panel (an icon and texts, a table's cells). A
// row with a tap callback shows the clicking hand and, while the pointer is over it, the pale hover
// fill in a rounded box set 4 px in from its sides and 2 px from its top and bottom; a row without
// one is only its content. The chosen row of a list (the entry a menu opened on) keeps the pale
// accent fill in the same box. The content is laid out on the row itself.

#include <QWidget>

#include <functional>

class KavloListRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHoverInsetX = 4;
    static constexpr int kHoverInsetY = 2;
    static constexpr qreal kHoverRadius = 10;

    explicit KavloListRow(QWidget* parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    bool tappable() const { return bool(onTap_); }
    bool isHovered() const { return hovered_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // Whether the hover fill is drawn now.
    bool showsHoverFill() const { return tappable() && hovered_; }
    // The rounded box the hover fill takes.
    QRectF hoverBox() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    std::function<void()> onTap_;
    bool hovered_ = false;
    bool pressed_ = false;
    bool selected_ = false;
};
