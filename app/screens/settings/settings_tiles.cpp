/*
 * Provides the building blocks of the settings screen: a tappable tile, a painted switch, a row
 * that joins a switch with its texts, and a round photo view. They hold display state only and
 * pass user actions out through callbacks. The switch row in particular does not keep a new value
 * itself; it returns to the value it was given and reports the wish. Colours come from the shared
 * tokens, and the directional parts follow the layout direction.
 */
#include "screens/settings/settings_tiles.h"

#include "ui/kavlo_badge.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_tokens.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace settings {

// ---- Tile -------------------------------------------------------------------------------------

SettingsTile::SettingsTile(Spec spec, QWidget* parent) : KavloCard(nullptr, parent), spec_(std::move(spec)) {
    setFlat(true);
    setRadius(16);
    setBorderColor(kavlo::color(kavlo::Token::divider, 0.6));
    setInset(QMargins(12, 10, 12, 10));
    // The handler reads spec_ at the time of the tap. The anchored callback wins if both are set,
    // and receives the tile itself, for example to place something beside it.
    setOnTap([this] {
        if (spec_.onTapAnchored) spec_.onTapAnchored(this);
        else if (spec_.onTap) spec_.onTap();
    });
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QColor color = QColor::fromRgba(spec_.color);
    auto* square = new KavloBadge(kavlo::iconNamedOr(spec_.icon), color, KavloBadge::Look{40, 9, 12, 0.08}, content);
    // Lets clicks on the badge fall through to what lies beneath, so the icon does not become a
    // dead spot in the tile.
    square->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(square);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Only the danger colour carries over to the title; with any other colour just the badge is
    // tinted and the title stays in ink.
    const QRgb titleColor = spec_.color == kavlo::rgba(kavlo::Token::danger) ? kavlo::rgba(kavlo::Token::danger) : kavlo::rgba(kavlo::Token::ink);
    title_ = label(spec_.title, 14, 600, titleColor, content);
    title_->setObjectName(QStringLiteral("tileTitle"));
    title_->setWordWrap(true);
    texts->addWidget(title_);
    // No label is made for an empty subtitle, so the layout reserves no row for it, and subtitle()
    // has to check the pointer.
    if (!spec_.subtitle.isEmpty()) {
        subtitle_ = label(spec_.subtitle, 12, 400, kavlo::rgba(kavlo::Token::muted), content);
        subtitle_->setObjectName(QStringLiteral("tileSubtitle"));
        subtitle_->setWordWrap(true);
        texts->addWidget(subtitle_);
    }
    row->addLayout(texts, 1);
    auto* arrow = new kavlo::IconView(kavlo::Icon::chevronRight, 16, kavlo::color(kavlo::Token::faint), content);
    arrow->setMirroredInRtl(true);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(arrow);
    setChild(content);
}

QString SettingsTile::title() const { return title_->text(); }
QString SettingsTile::subtitle() const { return subtitle_ ? subtitle_->text() : QString(); }
QColor SettingsTile::titleColor() const { return title_->palette().color(QPalette::WindowText); }

// ---- Switch -----------------------------------------------------------------------------------

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    // Without this, QAbstractButton ignores setChecked and isChecked stays false.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    const bool on = isChecked();
    p.setPen(Qt::NoPen);
    p.setBrush(on ? kavlo::color(kavlo::Token::accent, 0.45) : kavlo::color(kavlo::Token::hairline));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob is two pixels less than the height and keeps one pixel to the edge. At 44 by 24 it
    // is 22 wide and starts at x 21 on the right or x 1 on the left.
    const qreal d = height() - 2;
    // On sits at the right in left-to-right layouts and at the left in right-to-left ones;
    // comparing the two flags mirrors both states at once.
    const bool atRight = on != (layoutDirection() == Qt::RightToLeft);
    const QRectF knob(atRight ? width() - d - 1 : 1, 1, d, d);
    p.setBrush(on ? kavlo::color(kavlo::Token::accent) : kavlo::color(kavlo::Token::card));
    p.setPen(on ? Qt::NoPen : QPen(kavlo::color(kavlo::Token::hairline), 1));
    p.drawEllipse(knob);
    if (hasFocus()) {
        // Reached with Tab: a teal ring round the whole switch.
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kavlo::color(kavlo::Token::accent, 0.8), 2));
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

// ---- Switch row -------------------------------------------------------------------------------

SwitchRow::SwitchRow(const QString& icon, const QString& title, const QString& subtitle, bool value,
                     std::function<void(bool)> onToggle, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    row->addWidget(new kavlo::IconView(kavlo::iconNamedOr(icon), 22, kavlo::color(kavlo::Token::accent), this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = label(title, 14, 600, kavlo::rgba(kavlo::Token::ink), this);
    title_->setWordWrap(true);
    texts->addWidget(title_);
    if (!subtitle.isEmpty()) {
        auto* sub = label(subtitle, 12, 400, kavlo::rgba(kavlo::Token::muted), this);
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    switch_ = new SettingsSwitch(this);
    switch_->setChecked(value);
    switch_->setAccessibleName(title);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    // Qt has already flipped the button when clicked arrives, so wanted is the new state. With a
    // stored false, a click delivers true, the switch goes back to false, and onToggle(true) runs.
    // setChecked does not emit clicked, so this cannot call itself. The captured value is the
    // constructor's copy and does not follow later changes.
    connect(switch_, &QAbstractButton::clicked, this, [this, value, onToggle = std::move(onToggle)](bool wanted) {
        // The switch shows the stored value; the flow behind it decides.
        switch_->setChecked(value);
        if (onToggle) onToggle(wanted);
    });
}

bool SwitchRow::value() const { return switch_->isChecked(); }
QString SwitchRow::title() const { return title_->text(); }

// ---- Avatar -----------------------------------------------------------------------------------

AvatarView::AvatarView(QWidget* parent) : QWidget(parent) {
    setFixedSize(76, 76);
    setCursor(Qt::PointingHandCursor);
}

void AvatarView::setPath(const QString& path) {
    // Cleared first, so an empty path, a missing file or an unreadable image falls back to the
    // painted person icon, not the previous photo.
    photo_ = QPixmap();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        QImageReader reader(path);
        // Applies the orientation stored in the image, without which photos taken with a turned
        // camera would lie on their side.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        // Scales until the shorter side is 144, twice the circle's 72, to stay sharp on dense
        // displays. A 4000 by 3000 photo becomes 192 by 144.
        if (!image.isNull()) photo_ = QPixmap::fromImage(image.scaled(144, 144, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }
    update();
}

void AvatarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(2, 2, 72, 72);
    QPainterPath clip;
    clip.addEllipse(circle);
    if (!photo_.isNull()) {
        // The clip must end with the photo, or it would also cut the camera badge that reaches
        // beyond the circle.
        p.save();
        p.setClipPath(clip);
        // Covers the circle without distortion and centres the excess. A 192 by 144 photo is drawn
        // 96 by 72 from x -10, and the clip removes both sides.
        const QSizeF s = QSizeF(photo_.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        p.drawPixmap(QRectF(circle.center().x() - s.width() / 2, circle.center().y() - s.height() / 2, s.width(), s.height()),
                     photo_, QRectF(photo_.rect()));
        p.restore();
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(kavlo::color(kavlo::Token::accent, 0.14));
        p.drawEllipse(circle);
        kavlo::paintIcon(p, circle.adjusted(18, 16, -18, -20), kavlo::Icon::person, kavlo::color(kavlo::Token::accent));
    }
    // The camera badge at the lower corner (the end side).
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In the 76 pixel square the badge starts at 50, 50, or at x 0 in right-to-left layouts.
    const QRectF badge(rtl ? 0 : width() - 26, height() - 26, 24, 24);
    p.setPen(QPen(kavlo::color(kavlo::Token::onAccent), 2));
    p.setBrush(kavlo::color(kavlo::Token::accent));
    p.drawEllipse(badge);
    kavlo::paintIcon(p, badge.adjusted(5, 5, -5, -5), kavlo::Icon::photoCamera, kavlo::color(kavlo::Token::onAccent));
}

void AvatarView::mouseReleaseEvent(QMouseEvent* e) {
    // Only a left release inside the widget counts, so dragging off before letting go abandons the
    // tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
}

}  // namespace settings
