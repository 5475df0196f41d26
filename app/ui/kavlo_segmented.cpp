/*
 * Draws a row of pills and turns clicks and arrow keys into reports of a value. Painting and hit
 * testing both take their boxes from pillRects, and sizeHint adds up the same widths, so a change
 * to the spacing has to be made in both. A click or an arrow ends in report, which emits the
 * signal and then calls the callback. The selection moves only when the owner calls setSelected,
 * which remembers the old pill and starts the animation that paintEvent reads for its cross-fade.
 */
#include "ui/kavlo_segmented.h"

#include <QKeyEvent>
#include <QMouseEvent>

using namespace kavlo;

namespace {
constexpr qreal kTrackInset = 3;
constexpr qreal kMargin = 1;
constexpr qreal kPillSide = 14;
constexpr qreal kPillHeight = 12.5 * 1.5 + 14;  // label line plus 7 above and below
}  // namespace

KavloSegmented::KavloSegmented(QWidget* parent) : QWidget(parent), slide_(new QVariantAnimation(this)) {
    // Without tracking, move events would come only while a button is held, and the hover fill
    // would not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    slide_->setStartValue(0.0);
    slide_->setEndValue(1.0);
    slide_->setDuration(kStateMs);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

KavloSegmented::KavloSegmented(QVector<KavloSegment> segments, QVariant selected, std::function<void(const QVariant&)> onChanged,
                               QWidget* parent)
    : KavloSegmented(parent) {
    segments_ = std::move(segments);
    selected_ = std::move(selected);
    onChanged_ = std::move(onChanged);
}

void KavloSegmented::setSegments(QVector<KavloSegment> segments) {
    segments_ = std::move(segments);
    updateGeometry();
    update();
}

// Setting the same value again returns early, so a repeated tap does not restart the fade. The old
// pill has to be looked up before selected_ is overwritten; if no segment holds the old value,
// previous_ stays -1 and only the new pill fades in.
void KavloSegmented::setSelected(const QVariant& value) {
    if (value == selected_) return;
    previous_ = -1;
    for (int i = 0; i < segments_.size(); ++i)
        if (segments_[i].value == selected_) previous_ = i;
    selected_ = value;
    if (isVisible()) slide_->start();
    update();
}

qreal KavloSegmented::pillWidth(const KavloSegment& s, bool) const {
    // Both weights are measured so a pill does not change width when it is selected.
    const QFontMetricsF bold(kitFont(12.5, 700));
    // A label 40.2 wide with an icon gives 40.2 + 28 + 21 = 89.2, rounded up to 90. The 21 is the
    // icon's 15 and a gap of 6, the same numbers paintEvent uses.
    qreal w = bold.horizontalAdvance(s.label) + 2 * kPillSide;
    if (!s.icon.isNull()) w += 15 + 6;
    return std::ceil(w);
}

QVector<QRectF> KavloSegmented::pillRects() const {
    QVector<QRectF> rects;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    qreal x = kTrackInset;
    for (const KavloSegment& s : segments_) {
        x += kMargin;
        const qreal w = pillWidth(s, false);
        rects << QRectF(x, kTrackInset, w, kPillHeight);
        x += w + kMargin;
    }
    // Right to left, each box is mirrored in place and the list keeps segment order: in a widget
    // 200 wide, a pill from 4 to 94 moves to 106 to 196.
    if (rtl) {
        const qreal total = width();
        for (QRectF& r : rects) r.moveLeft(total - r.right());
    }
    return rects;
}

// The height is 12.5 * 1.5 + 14 = 32.75 for the pill plus 6 for the insets, 38.75, rounded up to
// 39.
QSize KavloSegmented::sizeHint() const {
    qreal w = 2 * kTrackInset;
    for (const KavloSegment& s : segments_) w += pillWidth(s, false) + 2 * kMargin;
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(kPillHeight + 2 * kTrackInset)));
}

// Gives -1 for the track's inset and for the gaps between pills, so these neither hover nor click.
int KavloSegmented::indexAt(const QPointF& pos) const {
    const auto rects = pillRects();
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(pos)) return i;
    return -1;
}

void KavloSegmented::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(hasFocus() ? QPen(kavlo::color(kavlo::Token::accent), 2) : QPen(kavlo::color(kavlo::Token::hairline), 1));
    p.setBrush(kavlo::color(kavlo::Token::paleFill));
    // The focus ring's pen is 2 wide, so the box moves in by another 0.5, to 1 in all, and the
    // stroke is not cut off at the widget's edge.
    p.drawRoundedRect(hasFocus() ? track.adjusted(0.5, 0.5, -0.5, -0.5) : track, HT::radiusMd, HT::radiusMd);

    const auto rects = pillRects();
    int selectedIndex = -1;
    for (int i = 0; i < segments_.size(); ++i)
        if (segments_[i].value == selected_) selectedIndex = i;

    // Hover fill of unselected pills.
    p.setPen(Qt::NoPen);
    if (hovered_ >= 0 && hovered_ != selectedIndex) {
        p.setBrush(kavlo::color(kavlo::Token::hoverFill));
        p.drawRoundedRect(rects[hovered_], HT::radiusSm, HT::radiusSm);
    }
    // The white pill fades in on the new selection and out on the old one.
    const qreal t = slide_->state() == QAbstractAnimation::Running ? slide_->currentValue().toReal() : 1.0;
    // The range check lets callers pass -1 for no pill, and covers a previous_ kept from before
    // the segments were replaced. During the fade the opacity is below 1, so paintShadow draws its
    // layers directly instead of using the kept picture. Opacity goes back to 1 for the labels
    // drawn later.
    auto pill = [&](int i, qreal opacity) {
        if (i < 0 || i >= rects.size() || opacity <= 0) return;
        p.setOpacity(opacity);
        paintShadow(p, rects[i], HT::radiusSm, restingShadow());
        p.setBrush(kavlo::color(kavlo::Token::card));
        p.drawRoundedRect(rects[i], HT::radiusSm, HT::radiusSm);
        p.setOpacity(1);
    };
    // At t = 0.25 the old pill is drawn at 0.75 and the new one at 0.25.
    if (t < 1) pill(previous_, 1 - t);
    pill(selectedIndex, t);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < segments_.size(); ++i) {
        const KavloSegment& s = segments_[i];
        const bool sel = i == selectedIndex;
        const QRectF inner = rects[i].adjusted(kPillSide, 0, -kPillSide, 0);
        const QFont f = kitFont(12.5, sel ? 700 : 500);
        p.setFont(f);
        // x is the edge where reading starts, and the icon uses up 21 from it. With inner from 18
        // to 80, the icon takes 18 to 33 and the label 39 to 80; right to left, the icon takes 65
        // to 80 and the label 18 to 59.
        qreal x = rtl ? inner.right() : inner.left();
        if (!s.icon.isNull()) {
            QRectF ib(0, 0, 15, 15);
            ib.moveCenter(QPointF(rtl ? x - 7.5 : x + 7.5, inner.center().y()));
            paintTintedIcon(p, ib, s.icon, kavlo::color(sel ? kavlo::Token::accent : kavlo::Token::muted));
            x += rtl ? -(15 + 6) : 15 + 6;
        }
        const QRectF textBox = rtl ? QRectF(inner.left(), inner.top(), x - inner.left(), inner.height())
                                   : QRectF(x, inner.top(), inner.right() - x, inner.height());
        p.setPen(kavlo::color(sel ? kavlo::Token::ink : kavlo::Token::muted));
        p.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, s.label);
    }
}

void KavloSegmented::mouseMoveEvent(QMouseEvent* e) {
    const int i = indexAt(e->position());
    if (i != hovered_) {
        hovered_ = i;
        setCursor(i >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}
void KavloSegmented::leaveEvent(QEvent*) {
    hovered_ = -1;
    update();
}
void KavloSegmented::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pressed_ = indexAt(e->position());
}
void KavloSegmented::mouseReleaseEvent(QMouseEvent* e) {
    const int i = indexAt(e->position());
    // The release has to be on the pill that was pressed, so sliding off before letting go cancels
    // the click.
    const bool hit = e->button() == Qt::LeftButton && i >= 0 && i == pressed_;
    pressed_ = -1;
    if (!hit) return;
    report(segments_[i].value);
}

void KavloSegmented::keyPressEvent(QKeyEvent* e) {
    const bool left = e->key() == Qt::Key_Left, right = e->key() == Qt::Key_Right;
    if (!left && !right) {
        QWidget::keyPressEvent(e);
        return;
    }
    int at = -1;
    for (int i = 0; i < segments_.size(); ++i)
        if (segments_[i].value == selected_) at = i;
    // The pills read in the layout's direction: the arrow towards the end goes to the next one.
    const bool forward = (layoutDirection() == Qt::RightToLeft) ? left : right;
    // With nothing selected, either arrow reports the first pill. There is no wrapping: from the
    // last of three, forward gives 3, which is out of range, so the key is accepted but nothing is
    // reported.
    const int next = at < 0 ? 0 : at + (forward ? 1 : -1);
    e->accept();
    if (next < 0 || next >= segments_.size() || next == at) return;
    report(segments_[next].value);
}

void KavloSegmented::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void KavloSegmented::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void KavloSegmented::report(const QVariant& value) {
    emit changed(value);
    if (onChanged_) {
        // A copy is called, so the callback may replace onChanged_ through setOnChanged while it
        // runs.
        auto callback = onChanged_;
        callback(value);
    }
}
