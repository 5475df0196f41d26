/*
 * Draws the shared pieces of the onboarding look: backdrop, panels, choice tiles, check mark,
 * white button, flags and scroll area. The widgets paint themselves from the kavlo tokens. The
 * tile and the white button keep hover and press flags in their event handlers, repaint on each
 * change, and lead mouse and keyboard into one activate(). Two functions near the end deal with
 * the navigator: one tells whether a screen is still on top, the other clears the stack for a new
 * screen.
 */
#include "screens/onboarding/onboarding_look.h"

#include "navigation/navigator.h"
#include "screens/placeholder_screen.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_keys.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace onboarding {

// Decided at the first call from the installed font families and kept for the life of the process,
// so a font added later is not noticed. The first call needs a running QGuiApplication, because
// the font database depends on it.
bool hasEmojiFont() {
    static const bool has = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString& f : families) {
            if (f.contains(QLatin1String("emoji"), Qt::CaseInsensitive)) return true;
        }
        return false;
    }();
    return has;
}

// Without an emoji font, drops everything from U+1F000 up, together with the variation selector
// U+FE0F and the joiner U+200D, which would otherwise be left over. Symbols below that range stay.
// The trim removes the space an emoji leaves at either end: a house emoji, a space and Home give
// Home.
QString drawable(const QString& text) {
    if (hasEmojiFont()) return text;
    QString out;
    const auto codes = text.toUcs4();
    for (char32_t c : codes) {
        const bool emoji = c >= 0x1F000 || c == 0xFE0F || c == 0x200D;
        if (!emoji) out += QString::fromUcs4(&c, 1);
    }
    return out.trimmed();
}

// A flag emoji is a pair of regional indicators, U+1F1E6 to U+1F1FF for A to Z: U+1F1EB and
// U+1F1F7 give F and R. One other code point anywhere makes the result empty, and paintEvent()
// then draws the flag text as it is.
QString flagLetters(const QString& flag) {
    QString letters;
    const auto codes = flag.toUcs4();
    for (char32_t c : codes) {
        if (c < 0x1F1E6 || c > 0x1F1FF) return {};
        letters += QChar(static_cast<char16_t>(u'A' + (c - 0x1F1E6)));
    }
    return letters;
}

FlagView::FlagView(const QString& flag, int size, QWidget* parent) : QWidget(parent), flag_(flag), size_(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(flag);
}

// Wide enough for the badge as well as the emoji: a size of 40 gives 54 by 40, which holds a badge
// of 52 by 36.8.
QSize FlagView::sizeHint() const { return {static_cast<int>(size_ * 1.35), size_}; }

void FlagView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF all(rect());
    if (hasEmojiFont()) {
        QFont f = font();
        f.setPixelSize(static_cast<int>(size_ * 0.85));
        p.setFont(f);
        p.drawText(all, Qt::AlignCenter, flag_);
        return;
    }
    // No face draws flags here: the region letters on a small badge, as the flag emoji shows on
    // systems without one.
    QRectF badge(0, 0, size_ * 1.3, size_ * 0.92);
    badge.moveCenter(all.center());
    p.setPen(QPen(kavlo::color(kavlo::Token::hairline), 1));
    p.setBrush(kavlo::color(kavlo::Token::card));
    p.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), size_ * 0.18, size_ * 0.18);
    QLinearGradient stripe(badge.topLeft(), badge.bottomLeft());
    stripe.setColorAt(0, kavlo::color(kavlo::Token::stripeTop));
    stripe.setColorAt(1, kavlo::color(kavlo::Token::stripeBottom));
    p.setPen(Qt::NoPen);
    p.setBrush(stripe);
    p.drawRoundedRect(badge.adjusted(1.5, 1.5, -1.5, -1.5), size_ * 0.14, size_ * 0.14);
    p.setFont(kavlo::kitFont(size_ * 0.38, 800));
    p.setPen(kavlo::color(kavlo::Token::brandInk));
    const QString letters = flagLetters(flag_);
    p.drawText(badge, Qt::AlignCenter, letters.isEmpty() ? flag_ : letters);
}

// The returned box belongs to parent. The cast gives both branches of the conditional one type,
// and in the row form the trailing stretch keeps logo and name together at the start edge.
QWidget* brand(int logoSize, qreal nameSize, bool onTile, bool vertical, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("onboardingBrand"));
    QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box)) : new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(vertical ? 6 : 16);
    auto* logo = new KavloLogo(logoSize, box);
    if (onTile) logo->setTileColor(kavlo::color(kavlo::Token::onAccent, 0.15));
    auto* name = kavlo::label(QStringLiteral("Kavlo"), nameSize, 900, kavlo::color(kavlo::Token::onAccent), box, {.align = vertical ? Qt::AlignHCenter | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter, .colorRule = true, .passesClicks = true});
    name->setObjectName(QStringLiteral("productName"));
    if (vertical) {
        layout->addWidget(logo, 0, Qt::AlignHCenter);
        layout->addWidget(name, 0, Qt::AlignHCenter);
    } else {
        layout->addWidget(logo, 0, Qt::AlignVCenter);
        layout->addWidget(name, 0, Qt::AlignVCenter);
        layout->addStretch();
    }
    return box;
}

ChoiceLook kavloLerp(const ChoiceLook& a, const ChoiceLook& b, qreal t) {
    return {kavlo::lerp(a.fill, b.fill, t), kavlo::lerp(a.border, b.border, t), kavlo::lerp(a.borderWidth, b.borderWidth, t)};
}

// look_ and blend_ are given the same duration, so whatever the onBlend_ callback drives lasts as
// long as the tile's own change of look.
ChoiceTile::ChoiceTile(ChoiceLook normal, ChoiceLook selected, qreal radius, int ms, QWidget* parent)
    : QWidget(parent), normal_(normal), selectedLook_(selected), radius_(radius), look_(this, ms),
      blend_(new QVariantAnimation(this)) {
    blend_->setDuration(ms);
    blend_->setEasingCurve(QEasingCurve::OutCubic);
    connect(blend_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (onBlend_) onBlend_(v.toReal());
    });
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    look_.setTarget(normal_, false);
}

// An unchanged value returns early, so setting it again does not restart the blend. A blend cut
// short goes on from where it was: deselected at 0.4 on the way up, it runs from 0.4 to 0 instead
// of jumping to 1 first. A tile that is not visible skips the blend and reports the end value at
// once.
void ChoiceTile::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    look_.setTarget(selected_ ? selectedLook_ : normal_);
    const qreal target = selected_ ? 1.0 : 0.0;
    if (isVisible()) {
        const qreal from = blend_->state() == QAbstractAnimation::Running ? blend_->currentValue().toReal() : 1.0 - target;
        blend_->stop();
        blend_->setStartValue(from);
        blend_->setEndValue(target);
        blend_->start();
    } else if (onBlend_) {
        onBlend_(target);
    }
}

// Calls the new callback right away with the value for the present selection, so its owner needs
// no separate first setup.
void ChoiceTile::setOnBlend(std::function<void(qreal)> onBlend) {
    onBlend_ = std::move(onBlend);
    if (onBlend_) onBlend_(selected_ ? 1.0 : 0.0);
}

void ChoiceTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ChoiceLook look = look_.current();
    QColor fill = look.fill;
    // A selected tile shows no wash. On an opaque fill the wash is laid over it; a translucent
    // fill is mixed half and half with it, so that the backdrop still shows through.
    if ((hovered_ || pressed_) && !selected_) {
        // A light wash on hover, a little more while pressed, in the border's colour.
        QColor wash = look.border.alpha() > 0 ? look.border : kavlo::color(kavlo::Token::accent);
        wash.setAlphaF(pressed_ ? 0.16f : 0.08f);
        fill = fill.alpha() == 255 ? kavlo::blendOver(wash, fill) : kavlo::lerp(fill, wash, 0.5);
    }
    // The pen is centred on the path, so half its width plus 0.5 is taken off each side: a border
    // of 2 gives an inset of 1.5 and stays half a pixel clear of the widget's edge.
    const qreal w = look.borderWidth;
    const QRectF box = QRectF(rect()).adjusted(w / 2 + 0.5, w / 2 + 0.5, -w / 2 - 0.5, -w / 2 - 0.5);
    p.setPen(w > 0.01 && look.border.alpha() > 0 ? QPen(look.border, w) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, radius_, radius_);
    if (hasFocus()) {
        // The tiles lie on the dark green backdrop and may be white themselves: a solid white ring
        // with a deep teal line inside it reads on both.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kavlo::color(kavlo::Token::onAccent), 2.5));
        p.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), std::max<qreal>(0, radius_ - 2), std::max<qreal>(0, radius_ - 2));
        p.setPen(QPen(kavlo::color(kavlo::Token::deepTeal), 1.5));
        p.drawRoundedRect(box.adjusted(4.5, 4.5, -4.5, -4.5), std::max<qreal>(0, radius_ - 4), std::max<qreal>(0, radius_ - 4));
    }
}

// Other buttons go to the base class, which ignores them, so a parent can still handle them. The
// left press only sets the flag; the action waits for the release.
void ChoiceTile::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    pressed_ = true;
    update();
}

void ChoiceTile::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    const bool was = pressed_;
    pressed_ = false;
    update();
    // Fires only for a press that began here and is let go inside, so dragging off the tile before
    // letting go cancels it.
    if (was && rect().contains(e->position().toPoint())) activate();
}

void ChoiceTile::keyPressEvent(QKeyEvent* e) {
    if (kavlo::isActivationKey(e)) {
        activate();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ChoiceTile::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void ChoiceTile::leaveEvent(QEvent*) {
    hovered_ = false;
    pressed_ = false;
    update();
}

void ChoiceTile::focusInEvent(QFocusEvent*) { update(); }
void ChoiceTile::focusOutEvent(QFocusEvent*) { update(); }

void ChoiceTile::activate() {
    emit tapped();
    if (onTap_) {
        auto tap = onTap_;  // the action may rebuild the screen around this tile
        // Has to stay the last step, since the tile may no longer exist when it returns.
        tap();
    }
}

CheckMark::CheckMark(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CheckMark::setState(bool checked, const QColor& on, const QColor& off, bool radioWhenOff) {
    checked_ = checked;
    on_ = on;
    off_ = off;
    radio_ = radioWhenOff;
    update();
}

void CheckMark::paintEvent(QPaintEvent*) {
    // Unchecked without the radio form leaves the square empty, but the fixed size stays, so
    // neighbours do not shift when the mark appears.
    if (!checked_ && !radio_) return;
    QPainter p(this);
    kavlo::paintIcon(p, QRectF(rect()), checked_ ? kavlo::Icon::checkCircle : kavlo::Icon::radio, checked_ ? on_ : off_);
}

namespace {
// Room around the 320 x 52 button for its shadow and focus ring.
const QMargins kWhiteButtonReach(14, 6, 14, 22);
}  // namespace

WhiteButton::WhiteButton(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
    // The widget is larger than the button it shows: 320 + 28 by 52 + 28 makes 348 by 80. The
    // bottom share is the largest because the shadow is drawn 6 lower. Painting and hit tests take
    // the same margins off again.
    setFixedSize(QSize(320, 52).grownBy(kWhiteButtonReach));
    setAttribute(Qt::WA_Hover);
    setOnPressed(nullptr);
}

void WhiteButton::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(label);
    update();
}

void WhiteButton::setOnPressed(std::function<void()> onPressed) {
    onPressed_ = std::move(onPressed);
    const bool active = isActive();
    setFocusPolicy(active ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void WhiteButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool active = isActive();
    const QRectF box = QRectF(rect().marginsRemoved(kWhiteButtonReach));
    QColor fill = active ? kavlo::color(kavlo::Token::onAccent) : kavlo::color(kavlo::Token::onAccent, 0.22);
    // Pressed wins over hovered, since the pointer is normally over the button during a press. An
    // inactive button keeps its faint fill whatever the pointer does.
    if (active && (hovered_ || pressed_)) fill = pressed_ ? kavlo::color(kavlo::Token::brandPressed) : kavlo::color(kavlo::Token::brandHover);
    if (active) {
        kavlo::Shadow s{kavlo::color(kavlo::Token::backdropShadow, 0.28), QPointF(0, 6), 18, 0};
        kavlo::paintShadow(p, box, 14, s);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 14, 14);
    if (hasFocus() && active) {
        p.setPen(QPen(kavlo::color(kavlo::Token::accent, 0.6), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 11, 11);
    }
    p.setPen(active ? kavlo::color(kavlo::Token::brandInk) : kavlo::color(kavlo::Token::onAccent, 0.55));
    p.setFont(kavlo::kitFont(16, 800));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, label_);
}

void WhiteButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isActive()) return;
    // The room around the button belongs to the widget but not to the button, so a press on the
    // shadow starts nothing.
    if (!rect().marginsRemoved(kWhiteButtonReach).contains(e->position().toPoint())) return;
    pressed_ = true;
    update();
}

void WhiteButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const bool was = pressed_;
    pressed_ = false;
    update();
    if (was && rect().marginsRemoved(kWhiteButtonReach).contains(e->position().toPoint())) activate();
}

void WhiteButton::keyPressEvent(QKeyEvent* e) {
    if (kavlo::isActivationKey(e)) {
        activate();
        return;
    }
    QWidget::keyPressEvent(e);
}

void WhiteButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void WhiteButton::leaveEvent(QEvent*) {
    hovered_ = false;
    pressed_ = false;
    update();
}

// The callback is called without a test of its own, so this relies on isActive() being false while
// onPressed_ is empty; calling an empty std::function throws.
void WhiteButton::activate() {
    if (!isActive()) return;
    emit clicked();
    auto callback = onPressed_;  // the action may delete this button
    callback();
}

Backdrop::Backdrop(QWidget* parent) : QWidget(parent) { setAutoFillBackground(false); }

void Backdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(rect());
    QLinearGradient g(all.topLeft(), all.bottomLeft());
    g.setColorAt(0.0, kavlo::color(kavlo::Token::backdropTop));
    g.setColorAt(0.55, kavlo::color(kavlo::Token::backdropMid));
    g.setColorAt(1.0, kavlo::color(kavlo::Token::backdropBottom));
    p.fillRect(all, g);
    // A soft light near the top of the start edge, so the flat gradient has some depth.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A backdrop of 1000 by 800 has its light at (180, 96) left to right and at (820, 96) right to
    // left, with a radius of 550. Both stops use one colour and only the alpha falls to 0, so the
    // light fades out without a visible rim.
    const QPointF glowCentre(rtl ? all.width() * 0.82 : all.width() * 0.18, all.height() * 0.12);
    QRadialGradient glow(glowCentre, std::max(all.width(), all.height()) * 0.55);
    glow.setColorAt(0, kavlo::color(kavlo::Token::backdropGlow, 0.22));
    glow.setColorAt(1, kavlo::color(kavlo::Token::backdropGlow, 0.0));
    p.fillRect(all, glow);
}

namespace {
// Asks for the height its content needs at the width it gets (wrapped texts included), so a layout
// can centre it; it scrolls only when it gets less.
class FitScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    bool hasHeightForWidth() const override { return widget() != nullptr; }
    // Passes on the content's height for this width, or its size hint when its height does not
    // depend on the width. Without content the area asks for nothing.
    int heightForWidth(int w) const override {
        if (!widget()) return 0;
        const int h = widget()->hasHeightForWidth() ? widget()->heightForWidth(w) : widget()->sizeHint().height();
        return h + 2;
    }
    QSize sizeHint() const override {
        const int w = width() > 0 ? width() : (widget() ? widget()->sizeHint().width() : 0);
        return {w, heightForWidth(w)};
    }
    // Lets a layout squeeze the area down to 160, or to its wanted height when that is lower, so a
    // small window brings the scroll bar instead of being forced taller.
    QSize minimumSizeHint() const override { return {0, std::min(160, sizeHint().height())}; }

protected:
    // QScrollArea installs itself as an event filter on the widget it is given, so the content's
    // LayoutRequest arrives here without further setup. The base class has to see the event as
    // well, because it resizes the content.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // New texts change the content's height: ask the surrounding layout again.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

QString scrollBarStyle() {
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0; border: none; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 36px; }"
               "QScrollBar::handle:vertical:hover { background: %2; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(kavlo::css(kavlo::Token::scrollThumb, 0.45), kavlo::css(kavlo::Token::scrollThumb, 0.7));
}

}  // namespace

// The area takes ownership of content through setWidget(). The content follows the viewport's
// width and has no horizontal scroll bar, so long texts in it have to wrap. With fit the area asks
// for its content's height and can be centred.
QScrollArea* plainScrollArea(QWidget* content, QWidget* parent, bool fit) {
    QScrollArea* area = fit ? new FitScrollArea(parent) : new QScrollArea(parent);
    kavlo::asKitScrollArea(area);
    if (fit) area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    area->verticalScrollBar()->setStyleSheet(scrollBarStyle());
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setAutoFillBackground(false);
    area->setWidget(content);
    // Let the screen's own background show through the viewport and the content.
    area->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which switches the content's background fill on.
    content->setAutoFillBackground(false);
    return area;
}

Panel::Panel(const QColor& fill, const QColor& border, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(fill), border_(border), radius_(radius) {}

void Panel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A square panel without a border fills its whole rectangle, with no half pixel inset that
    // would leave a soft edge beside its neighbours.
    if (radius_ <= 0 && border_.alpha() == 0) {
        p.fillRect(rect(), fill_);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border_.alpha() > 0 ? QPen(border_, 1) : Qt::NoPen);
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

Note::Note(const QString& text, QWidget* parent)
    : Panel(kavlo::color(kavlo::Token::accentWash), kavlo::color(kavlo::Token::accentLine), 12, parent) {
    setObjectName(QStringLiteral("onboardingNote"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    auto* icon = new kavlo::IconView(kavlo::Icon::info, 20, kavlo::color(kavlo::Token::accent), this);
    row->addWidget(icon, 0, Qt::AlignTop);
    label_ = kavlo::label(text, 13.5, 500, kavlo::color(kavlo::Token::ink), this, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
    label_->setWordWrap(true);
    row->addWidget(label_, 1);
}

void Note::setText(const QString& text) { label_->setText(text); }
QString Note::text() const { return label_->text(); }

// The visibility test counts only while the window itself is visible: in a hidden window the
// children are not visible either, and being on top is enough. Only null is caught here, so a
// caller whose screen may have been deleted has to hold it in a QPointer.
bool stillShown(QWidget* screen) {
    if (!screen) return false;
    Navigator* nav = Navigator::of(screen);
    if (!nav || nav->top() != screen) return false;
    if (screen->window()->isVisible() && !screen->isVisible()) return false;
    return true;
}

// Without a navigator next is deleted, since nothing else would take it over, and the caller must
// not use it afterwards. Otherwise the stack is cut back to its root first, so that replace() acts
// on the root and not on the screen that was on top.
void pushAndClear(Navigator* navigator, QWidget* next) {
    if (!navigator) {
        delete next;
        return;
    }
    navigator->popToRoot();
    navigator->replace(next);
}

QWidget* placeholder(const QString& title, const QString& subtitle) { return new PlaceholderScreen(title, subtitle); }

}  // namespace onboarding
