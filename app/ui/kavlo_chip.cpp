#include "ui/kavlo_chip.h"

#include "ui/kavlo_tokens.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kIconSize = 16;
constexpr int kGap = 6;
}  // namespace

KavloChoiceChip::KavloChoiceChip(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(kavlo::kitFont(13, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void KavloChoiceChip::setIcon(kavlo::Icon icon) {
    icon_ = icon;
    updateGeometry();
    update();
}

void KavloChoiceChip::setChosen(bool chosen) {
    chosen_ = chosen;
    update();
}

void KavloChoiceChip::setCompact(bool compact) {
    compact_ = compact;
    updateGeometry();
    update();
}

QSize KavloChoiceChip::sizeHint() const {
    const QFontMetrics fm(font());
    const int pad = compact_ ? 10 : 14;
    int width = fm.horizontalAdvance(text_) + 2 * pad;
    if (icon_ != kavlo::Icon::none) width += kIconSize + kGap;
    return {width, compact_ ? 30 : 38};
}

void KavloChoiceChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    if (chosen_) {
        p.fillPath(path, color_);
    } else {
        QColor tint = color_;
        tint.setAlphaF(0.08f);
        p.fillPath(path, tint);
        p.setPen(QPen(color_, 1));
        p.drawPath(path);
    }
    const QColor ink = chosen_ ? kavlo::color(kavlo::Token::onAccent) : color_;
    const int pad = compact_ ? 10 : 14;
    QRectF content = QRectF(rect()).adjusted(pad, 0, -pad, 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (icon_ != kavlo::Icon::none) {
        const qreal y = (height() - kIconSize) / 2.0;
        const QRectF iconBox(rtl ? content.right() - kIconSize : content.left(), y, kIconSize, kIconSize);
        kavlo::paintIcon(p, iconBox, icon_, ink);
        if (rtl) {
            content.setRight(content.right() - kIconSize - kGap);
        } else {
            content.setLeft(content.left() + kIconSize + kGap);
        }
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(content, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text_);
}

void KavloChoiceChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

void KavloChoiceChip::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}
