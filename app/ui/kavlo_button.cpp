/*
 * Turns the mouse, keyboard and focus events of two kinds of button into flags, and the flags into
 * a look that is painted. KavloPressable handles the events and calls refresh() after a change;
 * each button's refresh() then works out the target look from its flags and hands it to look_,
 * which the painting reads back. What lies outside a button's rectangle, such as a shadow or focus
 * ring, is drawn through a graphics effect. KavloButton also has a form style, which skips look_
 * and paints straight from the flags. A press ends in activate(), whose callback may delete the
 * button, so nothing may touch the button after it.
 */
#include "ui/kavlo_button.h"

#include "ui/kavlo_theme.h"
#include "ui/kavlo_keys.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

namespace {

using namespace kavlo;

// Decides whether gaining focus shows the ring: a mouse click does not. OtherFocusReason is what a
// plain setFocus() reports, so focus given by code shows the ring too.
bool keyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
           reason == Qt::OtherFocusReason;
}

const QMargins kReach(10, 8, 10, 14);  // room for the raised shadow and the focus ring

// A tone's text on its own pale fill: the brand colour in the light theme; on the dark theme's
// fills the dark tones fall far below body-text contrast, so they take the readable shade of it.
QColor toneText(const QColor& tone, const QColor& fill) {
    if (!activeKavloTheme().dark) return tone;
    // Contrast is measured against an opaque colour, so a translucent fill is first blended over
    // the card colour.
    return kavlo::readableOn(tone, fill.alpha() == 255 ? fill : blendOver(fill, kavlo::color(kavlo::Token::card)));
}

}  // namespace

// The size argument is ignored: the same metrics come back for any size.
KavloButtonMetrics KavloButtonMetrics::of(KavloButtonSize) { return {40, 18, 13.5, 17}; }

// The values are matched by position, so they must keep the order in which the struct declares its
// fields.
KavloButtonLook kavloLerp(const KavloButtonLook& a, const KavloButtonLook& b, qreal t) {
    return {kavlo::lerp(a.fill, b.fill, t),     kavlo::lerp(a.border, b.border, t),       kavlo::lerp(a.content, b.content, t),
            kavlo::lerp(a.raised, b.raised, t), kavlo::lerp(a.elevation, b.elevation, t), kavlo::lerp(a.ring, b.ring, t),
            kavlo::lerp(a.scale, b.scale, t)};
}

// Works out the look from its arguments and the active theme alone, touching no widget. The
// disabled case returns early, so its ring, scale and elevation stay at the struct's defaults, and
// hover or focus cannot show through.
KavloButtonLook kavloButtonLook(KavloButtonVariant variant, KavloTone tone, const KavloButtonState& s) {
    const KavloToneColors tc = KavloToneColors::of(tone);
    const bool neutral = tone == KavloTone::neutral;
    const QColor ink = kavlo::color(kavlo::Token::ink);
    KavloButtonLook look;
    look.border = Qt::transparent;
    if (!s.enabled) {
        look.content = kavlo::color(kavlo::Token::disabledText);
        look.fill = variant == KavloButtonVariant::filled ? kavlo::color(kavlo::Token::disabledButton) : QColor(Qt::transparent);
        if (variant == KavloButtonVariant::outline) look.border = kavlo::color(kavlo::Token::hairline);
        return look;
    }
    const bool pressed = s.pressed;
    // A press outranks hover, so the two never mix in the cases below.
    const bool hovered = s.hovered && !pressed;
    switch (variant) {
    case KavloButtonVariant::filled:
        look.fill = pressed ? tc.pressed : hovered ? tc.hover : tc.color;
        look.content = Qt::white;
        look.elevation = 1;
        // Only hover lifts the shadow; pressing drops the button back to its resting shadow.
        look.raised = hovered ? 1 : 0;
        break;
    case KavloButtonVariant::soft: {
        QColor top = tc.color;
        // The tone is laid over its own pale tint, 9 % on hover and twice that when pressed. At
        // rest the bare tint is used.
        top.setAlphaF(pressed ? 0.18f : 0.09f);
        look.fill = pressed || hovered ? blendOver(top, tc.tint) : tc.tint;
        look.content = neutral ? ink : toneText(tc.color, look.fill);
        break;
    }
    case KavloButtonVariant::outline: {
        QColor fill = tc.color;
        fill.setAlphaF(pressed ? 0.12f : hovered ? 0.06f : 0.0f);
        look.fill = pressed || hovered ? fill : QColor(Qt::transparent);
        // The fill is translucent, so the text's contrast is judged on what is really seen: the
        // fill blended over the card.
        look.content = neutral ? ink : toneText(tc.color, blendOver(fill, kavlo::color(kavlo::Token::card)));
        if (pressed || hovered) {
            QColor b = tc.color;
            b.setAlphaF(neutral ? 0.55f : 0.70f);
            look.border = b;
        } else if (neutral) {
            look.border = kavlo::color(kavlo::Token::fieldBorder);
        } else {
            QColor b = tc.color;
            // A coloured outline rests at 45 % of its tone and goes to 70 % under the pointer; a
            // neutral one rests in the colour of a field's border.
            b.setAlphaF(0.45f);
            look.border = b;
        }
        break;
    }
    }
    look.ring = s.focused ? 1 : 0;
    // Pressed, a button 40 px high is drawn 39 px high.
    look.scale = pressed ? 0.975 : 1;
    return look;
}

KavloButton::KavloButton(const QString& label, QWidget* parent) : KavloPressable(parent), label_(label), look_(this) {
    setAttribute(Qt::WA_Hover);
    // A widget's own painting is clipped to its rectangle, so the shadow and the ring are left to
    // an effect that reaches kReach beyond it.
    setGraphicsEffect(new DecorationEffect(kReach, [this](QPainter& p) { paintOutside(p); }, this));
    keepEffectOutermost(this);
    spinTimer_.setInterval(16);
    connect(&spinTimer_, &QTimer::timeout, this, [this] {
        // Each 16 ms tick adds 16/900 of a turn, so a turn takes about 900 ms. Wrapping with fmod
        // keeps the remainder, and the spinner does not jump at the end of a turn.
        spinPhase_ = std::fmod(spinPhase_ + 16.0 / 900.0, 1.0);
        update();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // No callback is set yet, so the button starts inactive, and without a transition.
    refresh(false);
}

KavloButton::KavloButton(const QString& label, std::function<void()> onPressed, QWidget* parent) : KavloButton(label, parent) {
    setOnPressed(std::move(onPressed));
}

void KavloButton::setLabel(const QString& label) {
    label_ = label;
    // The size hint depends on the label, so the layout has to ask for it again.
    updateGeometry();
    update();
}
void KavloButton::setIcon(const QIcon& icon) {
    icon_ = icon;
    updateGeometry();
    update();
}
void KavloButton::setVariant(KavloButtonVariant variant) {
    variant_ = variant;
    // Neither the variant nor the tone enters sizeHint(), so the layout is not disturbed.
    refresh(false);
}
void KavloButton::setTone(KavloTone tone) {
    tone_ = tone;
    refresh(false);
}
// Loading makes the button inactive, so refresh() also drops a press or ring in progress. The size
// hint ignores loading, and the layout stays still while the spinner turns.
void KavloButton::setLoading(bool loading) {
    loading_ = loading;
    if (loading) spinTimer_.start();
    else spinTimer_.stop();
    refresh();
}
// Switches both the painting path and the size rules, so the geometry has to be updated along with
// the look.
void KavloButton::setForm(bool form) {
    form_ = form;
    updateGeometry();
    refresh(false);
}
// Has an effect only together with the form style: the size hint and the painting read it nowhere
// else.
void KavloButton::setExtended(bool extended) {
    extended_ = extended;
    updateGeometry();
    refresh(false);
}

// Adds loading to the base's two conditions, a callback and an enabled widget.
bool KavloButton::isActive() const { return onPressed_ && !loading_ && isEnabled(); }

// Brings focus policy, cursor and look in line with the flags, so a setter or event that changes a
// flag must end here.
void KavloButton::refresh(bool animate) {
    const bool active = isActive();
    if (!active) {
        // An inactive button forgets its press and ring; otherwise it would show them again on
        // becoming active, though the press is long over. Hover is kept, because the pointer may
        // still be over it.
        pressed_ = false;
        focused_ = false;
    }
    setFocusPolicy(active ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(active ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    look_.setTarget(kavloButtonLook(variant_, tone_, {active, hovered_, pressed_, focused_}), animate);
    // The form style reads the flags and not look_, so it needs this repaint to show a change.
    update();
}


QSize KavloButton::sizeHint() const {
    const auto m = KavloButtonMetrics::of(KavloButtonSize::md);
    if (form_) {
        const QFontMetrics fm(kStrongLabel.font());
        // In form style, a label of 50 px with an icon gives 50 + 26 + 24 = 100 px, or 108 px when
        // extended, where the side insets are 16 instead of 12.
        const int w = fm.horizontalAdvance(label_) + (icon_.isNull() ? 0 : 18 + 8) + 2 * (extended_ ? 16 : 12);
        return {w, extended_ ? 48 : 44};
    }
    const QFontMetricsF fm(kavlo::kitFont(m.fontSize, 700));
    // Rounding up and two spare pixels keep a label at its preferred width from being cut to an
    // ellipsis by paintKit().
    int w = static_cast<int>(std::ceil(fm.horizontalAdvance(label_))) + 2 + 2 * m.sideInset;
    if (!icon_.isNull()) w += m.iconSize + 8;
    return {w, m.height};
}

// Leaves room for an icon between the insets and counts no label, since the painting can shorten
// that with an ellipsis.
QSize KavloButton::minimumSizeHint() const {
    const auto m = KavloButtonMetrics::of(KavloButtonSize::md);
    return {2 * m.sideInset + m.iconSize, form_ ? 44 : m.height};
}

void KavloButton::paintOutside(QPainter& p) {
    // The form style draws its shadow and ring itself, in paintForm().
    if (form_) return;
    const KavloButtonLook look = look_.current();
    const QRectF box = QRectF(rect());
    const QPointF c = box.center();
    QTransform scale;
    // Scales about the centre, just as paintKit() does, so shadow and ring shrink together with
    // the pressed button.
    scale.translate(c.x(), c.y());
    scale.scale(look.scale, look.scale);
    scale.translate(-c.x(), -c.y());
    p.setTransform(scale, true);
    if (look.elevation > 0) {
        Shadow rest = restingShadow();
        Shadow raised = raisedShadow();
        // look.raised slides colour, offset and blur between the two shadows: at 0.5, midway
        // through the hover transition, each is halfway.
        Shadow s{kavlo::lerp(rest.color, raised.color, look.raised), rest.offset + (raised.offset - rest.offset) * look.raised,
                 kavlo::lerp(rest.blur, raised.blur, look.raised), 0};
        // The elevation scales the shadow's opacity, so a change of elevation fades the shadow in
        // or out.
        s.color.setAlphaF(static_cast<float>(s.color.alphaF() * look.elevation));
        paintShadow(p, box, HT::radiusMd, s);
    }
    if (look.ring > 0) {
        QColor ring = KavloToneColors::of(tone_).color;
        ring.setAlphaF(static_cast<float>(0.28 * look.ring));
        paintRing(p, box, HT::radiusMd, 3, ring);
    }
}

void KavloButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (form_) {
        paintForm(p);
        return;
    }
    const KavloButtonLook look = look_.current();
    paintKit(p, look);
    if (look.ring > 0 && graphicsEffect() && !graphicsEffect()->isEnabled()) {
        // Inside a card or panel with a shadow of its own the ring cannot be drawn outside the
        // button (see keepEffectOutermost): it is drawn just inside its edge.
        QColor ring = KavloToneColors::of(tone_).color;
        ring.setAlphaF(static_cast<float>(0.75 * look.ring));
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), HT::radiusMd - 1, HT::radiusMd - 1);
    }
}

void KavloButton::paintKit(QPainter& p, const KavloButtonLook& look) {
    const auto m = KavloButtonMetrics::of(KavloButtonSize::md);
    QRectF box = QRectF(rect());
    const QPointF c = box.center();
    // Moving the origin to the centre and back makes the scaling shrink the button evenly on all
    // sides.
    p.translate(c);
    p.scale(look.scale, look.scale);
    p.translate(-c);
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    if (look.border.alpha() > 0) {
        p.setPen(QPen(look.border, 1.2));
        // A pen is centred on its path. Insetting by 0.6, half of its 1.2 px width, keeps the
        // whole stroke inside the widget, where it is not clipped.
        box = box.adjusted(0.6, 0.6, -0.6, -0.6);
    }
    p.drawRoundedRect(box, HT::radiusMd, HT::radiusMd);

    const QRectF inner = QRectF(rect()).adjusted(m.sideInset, 0, -m.sideInset, 0);
    if (loading_) {
        QRectF s(0, 0, m.iconSize, m.iconSize);
        // In this style the spinner takes the place of both icon and label, hence the early
        // return.
        s.moveCenter(inner.center());
        paintSpinner(p, s, 2, look.content, spinPhase_);
        return;
    }
    const QFont f = kavlo::kitFont(m.fontSize, 700);
    p.setFont(f);
    const QFontMetricsF fm(f);
    // The gap after the icon is there only when a label follows it: a lone icon is centred.
    const qreal iconPart = icon_.isNull() ? 0 : m.iconSize + (label_.isEmpty() ? 0 : 8);
    const qreal textRoom = std::max<qreal>(0, inner.width() - iconPart);
    const QString text = fm.elidedText(label_, Qt::ElideRight, textRoom);
    // Icon and label are centred as one group. With 104 px inside the insets, an icon part of 25
    // and a text of 35, the group is 60 wide and starts 22 px in.
    const qreal contentW = iconPart + std::min(fm.horizontalAdvance(text), textRoom);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    qreal x = inner.center().x() - contentW / 2;
    QRectF iconBox, textBox;
    if (!rtl) {
        iconBox = QRectF(x, inner.center().y() - m.iconSize / 2.0, m.iconSize, m.iconSize);
        textBox = QRectF(x + iconPart, inner.top(), contentW - iconPart, inner.height());
    } else {
        textBox = QRectF(x, inner.top(), contentW - iconPart, inner.height());
        // In a right-to-left layout the icon sits at the group's right end, and the text box
        // starts at the group's left edge.
        iconBox = QRectF(x + contentW - m.iconSize, inner.center().y() - m.iconSize / 2.0, m.iconSize, m.iconSize);
    }
    if (!icon_.isNull()) paintTintedIcon(p, iconBox, icon_, look.content, iconMirrored());
    p.setPen(look.content);
    p.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// Gives the colour of the form style's text and icon, which paintForm() also uses for its hover
// overlay. The inactive case comes first, so it wins over the extended and soft colours.
QColor KavloButton::formContent() const {
    const bool dark = activeKavloTheme().dark;
    if (!isActive()) return kavlo::lerp(activeKavloTheme().surface, activeKavloTheme().text, 0.38);
    if (extended_) return activeKavloTheme().onPrimary;
    if (variant_ == KavloButtonVariant::soft) return QColor::fromRgba(dark ? kFormSoftDarkText : kFormFill);
    return Qt::white;
}

// Paints from the live flags rather than from look_, so hover, press and focus show at once,
// without a transition.
void KavloButton::paintForm(QPainter& p) {
    const KavloThemeData& theme = activeKavloTheme();
    const bool soft = variant_ == KavloButtonVariant::soft;
    QColor fill, border;
    const qreal radius = extended_ ? 16 : HT::radiusMd;
    if (!isActive()) {
        fill = theme.text;
        // An inactive button is a 12 % veil of the text colour, whatever its variant, and it has
        // no border.
        fill.setAlphaF(0.12f);
        border = Qt::transparent;
    } else if (extended_) {
        fill = theme.primary;
        border = Qt::transparent;
    } else if (soft) {
        fill = QColor::fromRgba(theme.dark ? 0xFF284D3F : kPrimaryTint);
        border = kavlo::color(theme.dark ? kavlo::Token::accent : kavlo::Token::fieldBorder);
    } else {
        fill = QColor::fromRgba(kFormFill);
        border = kavlo::color(kavlo::Token::accent);
    }
    if (isActive() && (hovered_ || pressed_)) {
        // Hover and press lay the content colour over the fill at 8 % or 10 %, so the fill shifts
        // towards its own text colour in light and dark themes alike.
        QColor overlay = formContent();
        overlay.setAlphaF(pressed_ ? 0.10f : 0.08f);
        fill = blendOver(overlay, fill);
    }
    // Half a pixel of inset keeps the 1 px border inside the widget.
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Drawn before the fill, which then covers the part of the shadow under the button.
    if (extended_ && isActive()) paintShadow(p, box, radius, restingShadow());
    p.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    // The box is inset by 2 px because this style draws its ring within the widget, not through
    // the effect.
    if (focused_) paintRing(p, box.adjusted(2, 2, -2, -2), radius - 2, 2, withOpacity(theme.primary.rgba(), 0.5));

    const QColor content = formContent();
    const int side = extended_ ? 16 : 12;
    const QRectF inner = QRectF(rect()).adjusted(side, extended_ ? 0 : 4, -side, extended_ ? 0 : -4);
    const QFont f = kStrongLabel.font();
    p.setFont(f);
    const QFontMetricsF fm(f);
    // A spinner counts as an icon: it takes the icon's place and the label stays, unlike in
    // paintKit(). A button without an icon therefore gains 18 px of content, and 8 more for the
    // gap before a label.
    const bool hasIcon = !icon_.isNull() || loading_;
    const qreal iconPart = hasIcon ? 18 + (label_.isEmpty() ? 0 : 8) : 0;
    const qreal room = std::max<qreal>(0, inner.width() - iconPart);
    // Up to two lines, the second cut with an ellipsis.
    QStringList lines;
    {
        QTextLayout layout(label_, f);
        layout.beginLayout();
        while (lines.size() < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(room);
            // Trimming drops the space left at the line break, which would otherwise count in the
            // width and push the text off centre.
            lines << label_.mid(line.textStart(), line.textLength()).trimmed();
        }
        // If a third line can still be made, the label did not fit in two.
        const bool more = layout.createLine().isValid();
        layout.endLayout();
        if (lines.size() == 2) {
            const QString rest = more ? label_.mid(label_.indexOf(lines[1])) : lines[1];
            lines[1] = fm.elidedText(rest, Qt::ElideRight, room);
        }
    }
    qreal textW = 0;
    for (const QString& l : lines) textW = std::max(textW, fm.horizontalAdvance(l));
    // The widest line sets the group's width, but no more than the room there is, so the group
    // cannot spill over the insets.
    const qreal contentW = iconPart + std::min(textW, room);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal x = inner.center().x() - contentW / 2;
    const QRectF iconBox(rtl ? x + contentW - 18 : x, inner.center().y() - 9, 18, 18);
    const QRectF textBox(rtl ? x : x + iconPart, inner.top(), contentW - iconPart, inner.height());
    if (loading_) {
        // Loading makes the button inactive and its content colour faded, so the spinner takes the
        // theme's primary colour instead.
        paintSpinner(p, iconBox, 2, theme.primary, spinPhase_);
    } else if (!icon_.isNull()) {
        paintTintedIcon(p, iconBox, icon_, content, iconMirrored());
    }
    p.setPen(content);
    // The lines are already broken, so no wrap flag is passed: the newline alone separates them.
    p.drawText(textBox, Qt::AlignCenter, lines.join(QLatin1Char('\n')));
}


// ----- KavloPressable -----

void KavloPressable::setOnPressed(std::function<void()> onPressed) {
    // Having a callback is part of being active, so setting or clearing one also changes the look,
    // the cursor and the focus policy. An empty function makes the button inactive.
    onPressed_ = std::move(onPressed);
    refresh();
}

bool KavloPressable::isActive() const { return onPressed_ && isEnabled(); }

void KavloPressable::activate() {
    if (!isActive()) return;
    emit clicked();
    // Tested again because a slot connected to clicked() may have cleared the callback.
    if (onPressed_) {
        auto callback = onPressed_;  // the callback may replace or delete this button
        callback();
    }
}

void KavloPressable::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    if (hovered_) return;
    // Hover is recorded even while the button is inactive, so one that becomes active under the
    // pointer shows it at once.
    hovered_ = true;
    refresh();
}
void KavloPressable::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    if (!hovered_ && !pressed_) return;
    // Only hover ends here. A press ends on a move outside the rectangle, on release, or when
    // refresh() finds the button inactive.
    hovered_ = false;
    refresh();
}
void KavloPressable::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isActive()) {
        // Qt passes an ignored press on to the parent, so a click on a button without a callback
        // can still reach what lies around it.
        e->ignore();
        return;
    }
    pressed_ = true;
    refresh();
}
void KavloPressable::mouseMoveEvent(QMouseEvent* e) {
    if (pressed_ && !rect().contains(e->position().toPoint())) {  // dragged off: the tap is cancelled
        // Moving back inside does not restore the press, so a release after that does nothing.
        pressed_ = false;
        refresh();
    }
}
void KavloPressable::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The press is cleared and the look refreshed before activate(), which has to stay last: its
    // callback may delete the button. The release counts only if the press began here and was not
    // cancelled.
    const bool wasPressed = pressed_;
    pressed_ = false;
    refresh();
    if (wasPressed && rect().contains(e->position().toPoint())) activate();
}
void KavloPressable::keyPressEvent(QKeyEvent* e) {
    if (isActivationKey(e)) {
        // Keys activate on the way down, without the pressed look. The key is consumed even when
        // the button is inactive and nothing runs.
        activate();
        return;
    }
    QWidget::keyPressEvent(e);
}
void KavloPressable::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // Focus gained by a click leaves the flag false: the button has the focus but shows no ring.
    if (keyboardReason(e->reason())) {
        focused_ = true;
        refresh();
    }
}
void KavloPressable::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    if (!focused_) return;
    focused_ = false;
    refresh();
}
void KavloPressable::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Being enabled is part of being active, so focus policy, cursor and look all have to follow.
    if (e->type() == QEvent::EnabledChange) refresh();
    if (e->type() == QEvent::LayoutDirectionChange && mirrorInRtl_) update();
}

void KavloPressable::setMirroredInRtl(bool on) {
    mirrorInRtl_ = on;
    update();
}

// ----- KavloIconButton -----

KavloIconButtonLook kavloLerp(const KavloIconButtonLook& a, const KavloIconButtonLook& b, qreal t) {
    // Matched by position, as in the other kavloLerp.
    return {kavlo::lerp(a.fill, b.fill, t), kavlo::lerp(a.icon, b.icon, t), kavlo::lerp(a.ring, b.ring, t),
            kavlo::lerp(a.scale, b.scale, t)};
}

// Like kavloButtonLook, but at rest there is no fill. A neutral icon darkens from muted to ink
// under the pointer, while a coloured one keeps its tone and only the fill changes.
KavloIconButtonLook kavloIconButtonLook(const KavloButtonState& s, KavloTone tone) {
    KavloIconButtonLook look;
    if (!s.enabled) {
        look.fill = Qt::transparent;
        look.icon = kavlo::color(kavlo::Token::disabledText);
        return look;
    }
    const kavlo::Token fill = tone == KavloTone::danger ? kavlo::Token::danger : tone == KavloTone::primary ? kavlo::Token::accent : kavlo::Token::muted;
    look.fill = s.pressed ? kavlo::color(fill, 0.14) : s.hovered ? kavlo::color(fill, 0.08) : QColor(Qt::transparent);
    look.icon = tone != KavloTone::neutral ? kavlo::color(fill) : kavlo::color(s.pressed || s.hovered ? kavlo::Token::ink : kavlo::Token::muted);
    look.ring = s.focused ? 1 : 0;
    look.scale = s.pressed ? 0.94 : 1;
    return look;
}

KavloIconButton::KavloIconButton(const QIcon& icon, QWidget* parent) : KavloPressable(parent), icon_(icon), look_(this) {
    setAttribute(Qt::WA_Hover);
    // The 4 px margin leaves room for the 3 px ring, which is drawn in the muted colour whatever
    // the tone.
    setGraphicsEffect(new DecorationEffect(QMargins(4, 4, 4, 4),
                                           [this](QPainter& p) {
                                               const auto look = look_.current();
                                               if (look.ring <= 0) return;
                                               QColor ring = kavlo::color(kavlo::Token::muted, 0.26 * look.ring);
                                               paintRing(p, QRectF(rect()), HT::radiusMd, 3, ring);
                                           },
                                           this));
    keepEffectOutermost(this);
    setFixedSize(size_, size_);
    refresh(false);
}

void KavloIconButton::setIcon(const QIcon& icon) {
    icon_ = icon;
    update();
}
void KavloIconButton::setTooltip(const QString& text) { tooltip_ = text; }
void KavloIconButton::setTone(KavloTone tone) {
    tone_ = tone;
    refresh(false);
}
void KavloIconButton::setBoxSize(int size) {
    size_ = size;
    // The icon keeps its own size and is centred when painted, so a larger box only widens the
    // area that can be clicked.
    setFixedSize(size, size);
}
void KavloIconButton::setIconSize(int size) {
    iconSize_ = size;
    update();
}


// Does what KavloButton's refresh() does, but an inactive icon button shows the plain arrow, not
// the forbidden cursor.
void KavloIconButton::refresh(bool animate) {
    const bool active = isActive();
    if (!active) {
        pressed_ = false;
        focused_ = false;
    }
    setFocusPolicy(active ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    look_.setTarget(kavloIconButtonLook({active, hovered_, pressed_, focused_}, tone_), animate);
}

void KavloIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto look = look_.current();
    const QRectF box = QRectF(rect());
    const QPointF c = box.center();
    p.translate(c);
    // Fill and icon shrink together about the centre: pressed, a 50 px box is drawn 47 px wide.
    p.scale(look.scale, look.scale);
    p.translate(-c);
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    p.drawRoundedRect(box, HT::radiusMd, HT::radiusMd);
    QRectF iconBox(0, 0, iconSize_, iconSize_);
    iconBox.moveCenter(c);
    paintTintedIcon(p, iconBox, icon_, look.icon, iconMirrored());
    if (look.ring > 0 && graphicsEffect() && !graphicsEffect()->isEnabled()) {
        // Inside a panel or card with a shadow of its own the ring cannot be drawn outside the
        // box: it is drawn just inside it, in the ink so it shows on any fill.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kavlo::color(kavlo::Token::ink, 0.55 * look.ring), 2));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), HT::radiusMd - 1, HT::radiusMd - 1);
    }
}

bool KavloIconButton::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // The tooltip is shown by the hover timer below (500 ms), not by the style's delay.
        return true;
    }
    return QWidget::event(e);
}

void KavloIconButton::enterEvent(QEnterEvent* e) {
    if (!tooltip_.isEmpty()) {
        QPointer<KavloIconButton> self(this);
        QTimer::singleShot(500, this, [self] {
            // Hover and text are read when the timer fires, not when it starts: a pointer that has
            // left by then gets no tooltip, and a text changed meanwhile is shown in its new form.
            if (self && self->hovered_ && !self->tooltip_.isEmpty())
                QToolTip::showText(self->mapToGlobal(QPoint(0, self->height() + 4)), self->tooltip_, self);
        });
    }
    KavloPressable::enterEvent(e);
}
void KavloIconButton::leaveEvent(QEvent* e) {
    // Takes down a tooltip already on screen; one still waiting on its timer is held back by the
    // hover flag, which the base clears next.
    QToolTip::hideText();
    KavloPressable::leaveEvent(e);
}
