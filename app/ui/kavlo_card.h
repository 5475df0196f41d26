#pragma once
// KavloCard: the kit's white rounded panel with a hairline border and a soft shadow; clickable
// cards lift and take a teal border while the pointer is over them. Every panel, tile and chosen
// option of the screens is one (colour, border, corners, shadow and the chosen look are options).

#include "ui/kavlo_paint.h"

#include <QWidget>

#include <functional>
#include <optional>

struct KavloCardLook {
    QColor border;
    QColor fill;
    qreal raised = 0;  // 0 resting shadow, 1 raised
    qreal lift = 0;  // 0..1 of the lift (0.8 % of the height)
    bool operator==(const KavloCardLook&) const = default;
};
KavloCardLook kavloLerp(const KavloCardLook& a, const KavloCardLook& b, qreal t);

class KavloCard : public QWidget {
    Q_OBJECT
public:
    // The shadow at rest (a lifted card always casts the raised one): the kit's resting shadow, the
    // fainter one of the desktop's panels and figures, or the raised one for a card that stands out.
    enum class Elevation { resting, faint, raised };

    explicit KavloCard(QWidget* child = nullptr, QWidget* parent = nullptr);

    // The content, placed inside the inset (20 on every side unless set).
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    void setInset(const QMargins& inset);
    void setInset(int inset) { setInset(QMargins(inset, inset, inset, inset)); }
    // A callback makes the card clickable (hand cursor, hover lift).
    void setOnTap(std::function<void()> onTap);
    // What a click does (for keys and shortcuts that choose the card): nothing without a callback
    // or while disabled.
    void tap();
    void setColor(const QColor& color);
    void setBorderColor(const QColor& color);
    // A heavier line than the hairline (the chosen look's 1.5 unless set).
    void setBorderWidth(qreal width);
    void setFlat(bool flat);
    // Content clipped to the rounded corners (tables and images that reach the edges).
    void setClipsContent(bool clips);
    // Corner radius; 18 (HT::radiusXl) unless set. Small cards inside cards (a chip, a code box)
    // take a smaller one.
    void setRadius(qreal radius);
    qreal radius() const { return radius_; }
    void setElevation(Elevation elevation);
    Elevation elevation() const { return elevation_; }
    // The chosen one of a set of cards: a 1.5 px teal border over the pale teal fill (a colour set
    // with setColor still wins).
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // The shadow at rest for this card's elevation.
    kavlo::Shadow restShadow() const;

    bool isLifted() const { return lifted(); }
    KavloCardLook targetLook() const { return look_.target(); }
    QColor fillColor() const;
    qreal borderWidth() const { return borderWidth_.value_or(selected_ ? 1.5 : 1.0); }
    bool flat() const { return flat_; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    // A clickable card lifts under the pointer and while it holds the keyboard focus.
    bool lifted() const { return onTap_ && (hovered_ || keyFocus_); }
    void refresh(bool animate = true);
    void paintOutside(QPainter& p);

    friend class KavloCardEffect;
    QWidget* child_ = nullptr;
    std::function<void()> onTap_;
    std::optional<QColor> color_;
    std::optional<QColor> borderColor_;
    std::optional<qreal> borderWidth_;
    bool flat_ = false;
    bool clips_ = false;
    qreal radius_ = HT::radiusXl;
    Elevation elevation_ = Elevation::resting;
    bool selected_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
    bool keyFocus_ = false;  // focused from the keyboard: the focus ring shows
    kavlo::Transition<KavloCardLook> look_;
};
