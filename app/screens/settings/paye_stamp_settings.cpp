/*
 * Shows and changes the stamp setting kept in AppState: whether it is on, and which of three modes
 * it uses. A settings tile opens a page, and the page holds the card with the switch and the mode
 * segments. User input goes straight to AppState::setPayeStamp(); the card and the tile read the
 * values back in refresh(), at construction and on AppState::changed. The seal and the switch are
 * painted by hand in the stamp's red.
 */
#include "screens/settings/paye_stamp_settings.h"
#include "ui/kavlo_text.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace {


QString t(const QString& language, const char* key) { return KavloLocalizations::t(language, key); }

// The approval seal: a scalloped badge with a check mark.
void paintSeal(QPainter& p, const QRectF& box, const QColor& color, bool filled) {
    // Paired with the restore at the end, so the caller's pen, brush and render hints come back
    // unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    // The outline pen is 0.08 of the width and half of it lies outside the path, so 0.46 + 0.04 =
    // 0.50 just reaches the edge of the box. A larger radius would be clipped.
    const qreal outer = box.width() * 0.46;
    const qreal inner = box.width() * 0.38;
    QPainterPath seal;
    // Outer and inner points alternate every 15 degrees, which makes 12 teeth. The number must be
    // even: the last step, i = 24, falls on the starting point and needs the same outer radius to
    // meet it.
    constexpr int points = 24;
    for (int i = 0; i <= points; ++i) {
        const qreal angle = i * 2 * std::numbers::pi / points;
        const qreal r = (i % 2 == 0) ? outer : inner;
        const QPointF pt(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
        if (i == 0) seal.moveTo(pt);
        else seal.lineTo(pt);
    }
    seal.closeSubpath();
    QPen pen(color, box.width() * 0.08);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    // The filled seal has no outline, and its check mark changes to the onAccent colour to stand
    // out from the red. The open seal draws outline and check mark with the same pen.
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(seal);
        pen.setColor(kavlo::color(kavlo::Token::onAccent));
    } else {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(seal);
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal s = box.width();
    // Offsets are fractions of the width from the centre, with y growing downwards. At 26 px the
    // stroke runs from (-3.9, 0) down to (-1.04, 2.86) and up to (4.42, -2.86).
    p.drawPolyline(QPolygonF({QPointF(c.x() - s * 0.15, c.y()), QPointF(c.x() - s * 0.04, c.y() + s * 0.11),
                              QPointF(c.x() + s * 0.17, c.y() - s * 0.11)}));
    p.restore();
}

// Gives paintSeal() a widget of its own: the card uses the filled form, the tile the open one.
class SealIcon : public QWidget {
public:
    SealIcon(int size, bool filled, QWidget* parent = nullptr) : QWidget(parent), filled_(filled) {
        // Square, because paintSeal() takes its measures from the width alone.
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintSeal(p, QRectF(rect()), kavlo::color(kavlo::Token::stampRed), filled_);
    }

private:
    bool filled_;
};

}  // namespace

// ---- Switch -------------------------------------------------------------------------------------

StampSwitch::StampSwitch(QWidget* parent) : QAbstractButton(parent) {
    // Being checkable, the button flips its own state on a click or the space key and reports it
    // through clicked(), which the card listens to.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

// Paints track, knob and focus ring in that order, so the knob lies over the track. Sizes follow
// the widget: at 50 by 28 the track is 48 by 22 and the knob 26 across, at x 1 or x 23, with 1 px
// free at the edge.
void StampSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    const bool on = isChecked();
    p.setPen(Qt::NoPen);
    p.setBrush(on ? kavlo::color(kavlo::Token::stampRed, 0.45) : kavlo::color(kavlo::Token::hairline));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = height() - 2;
    // The knob sits at the end edge when on (mirrored in right-to-left).
    const bool atRight = on != (layoutDirection() == Qt::RightToLeft);
    const QRectF knob(atRight ? width() - d - 1 : 1, 1, d, d);
    p.setBrush(on ? kavlo::color(kavlo::Token::stampRed) : kavlo::color(kavlo::Token::card));
    // The knob has the card's own colour when off, so a thin border has to set it apart.
    p.setPen(on ? Qt::NoPen : QPen(kavlo::color(kavlo::Token::hairline), 1));
    p.drawEllipse(knob);
    if (hasFocus()) {
        p.setPen(QPen(kavlo::color(kavlo::Token::stampRed, 0.5), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0, height() / 2.0);
    }
}

// ---- Card ---------------------------------------------------------------------------------------

PayeStampCard::PayeStampCard(AppState& state, QWidget* parent) : KavloCard(nullptr, parent), state_(state) {
    setObjectName(QStringLiteral("payeStampCard"));
    // A white card with a border in the stamp's red.
    setBorderColor(kavlo::color(kavlo::Token::stampRed, 0.35));
    setRadius(16);
    setFlat(true);
    setInset(QMargins(20, 16, 20, 18));
    // Read once: the card's texts stay in the language it was built with, since refresh() updates
    // only the values.
    const QString lang = state_.locale();
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new SealIcon(26, true, this));
    title_ = kavlo::label(t(lang, "stamp_show_on_invoices"), kavlo::kitFont(14.5, 700), kavlo::color(kavlo::Token::ink), this);
    title_->setWordWrap(true);
    row->addWidget(title_, 1);
    switch_ = new StampSwitch(this);
    switch_->setObjectName(QStringLiteral("stampSwitch"));
    // The switch carries no text of its own, so assistive tools get the label beside it.
    switch_->setAccessibleName(title_->text());
    row->addWidget(switch_);
    col->addLayout(row);

    modeBox_ = new QWidget(this);
    modeBox_->setObjectName(QStringLiteral("stampModeBox"));
    auto* modeCol = new QVBoxLayout(modeBox_);
    modeCol->setContentsMargins(0, 14, 0, 0);
    modeCol->setSpacing(8);
    carries_ = kavlo::label(t(lang, "stamp_carries"), kavlo::kitFont(12.5, 500), kavlo::color(kavlo::Token::inkSoft), modeBox_);
    modeCol->addWidget(carries_);
    QVector<KavloSegment> segments;
    // The mode's name serves as the end of the translation key, as the segment's value and as what
    // refresh() selects by; payeStampModeFromName() turns it back into a mode.
    for (PayeStampMode mode : {PayeStampMode::both, PayeStampMode::number, PayeStampMode::shop}) {
        const QString name = payeStampModeName(mode);
        segments.push_back({QIcon(), KavloLocalizations::t(lang, QStringLiteral("stamp_mode_") + name), name});
    }
    modes_ = new KavloSegmented(modeBox_);
    modes_->setObjectName(QStringLiteral("stampModes"));
    modes_->setSegments(segments);
    modeCol->addWidget(modes_, 0, Qt::AlignLeading);
    col->addWidget(modeBox_);
    setChild(content);

    // Listens to clicked() and not toggled(): refresh() calls setChecked(), which emits toggled()
    // on a change, and that would write the value back into AppState.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
        state_.setPayeStamp(on, std::nullopt);
    });
    // Passes only the mode, as the switch above passes only the on state; the other argument goes
    // as std::nullopt.
    modes_->setOnChanged([this](const QVariant& value) {
        state_.setPayeStamp(std::nullopt, payeStampModeFromName(value.toString()));
    });
    connect(&state_, &AppState::changed, this, [this] { refresh(); });
    refresh();
}

void PayeStampCard::refresh() {
    const bool on = state_.payeStampOn();
    switch_->setChecked(on);
    modeBox_->setVisible(on);
    // Set even while the box is hidden, so the right segment is already marked when the switch
    // turns it visible.
    modes_->setSelected(payeStampModeName(state_.payeStampMode()));
    update();
}


// ---- Page ---------------------------------------------------------------------------------------

PayeStampPage::PayeStampPage(AppState& state, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("payeStampPage"));
    // The tile creates the page without a parent to inherit a direction from, so it is set here;
    // child widgets take it over.
    setLayoutDirection(state.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::page));
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(60);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 0, 20, 0);
    title_ = kavlo::label(t(state.locale(), "sub_stamp_title"), kavlo::kitFont(18, 800), kavlo::color(kavlo::Token::ink), bar);
    title_->setObjectName(QStringLiteral("payeStampTitle"));
    barRow->addWidget(title_);
    barRow->addStretch();
    outer->addWidget(bar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(20, 12, 20, 20);
    card_ = new PayeStampCard(state, this);
    card_->setMaximumWidth(kMaxWidth);
    // The card's stretch of 100 lets it grow first, up to kMaxWidth; the two empty stretches then
    // share the remaining width and keep it centred.
    body->addStretch();
    body->addWidget(card_, 100, Qt::AlignTop);
    body->addStretch();
    outer->addLayout(body);
    outer->addStretch();
}

QString PayeStampPage::titleText() const { return title_->text(); }

// ---- Tile ---------------------------------------------------------------------------------------

PayeStampSettings::PayeStampSettings(AppState& state, QString language, OpenPage openPage, QWidget* parent)
    : KavloListRow(parent), state_(state), lang_(std::move(language)), openPage_(std::move(openPage)) {
    setObjectName(QStringLiteral("payeStampTile"));
    setOnTap([this] { open(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);
    row->addWidget(new SealIcon(26, false, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = kavlo::label(t(lang_, "sub_stamp_title"), kavlo::kitFont(14.5, 700), kavlo::color(kavlo::Token::ink), this);
    texts->addWidget(title_);
    subtitle_ = kavlo::label(QString(), kavlo::kitFont(12, 500), kavlo::color(kavlo::Token::muted), this);
    subtitle_->setObjectName(QStringLiteral("payeStampTileSubtitle"));
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    // The forward chevron in the stamp's red, at the end edge.
    auto* chevron = new kavlo::IconView(kavlo::Icon::chevronRight, 18, kavlo::color(kavlo::Token::stampRed), this);
    chevron->setMirroredInRtl(true);
    chevron->setObjectName(QStringLiteral("chevron"));
    row->addWidget(chevron);
    // Keeps the subtitle right while the page changes the setting, as the tile still exists behind
    // it.
    connect(&state_, &AppState::changed, this, [this] { refresh(); });
    refresh();
}

QString PayeStampSettings::titleText() const { return title_->text(); }

QString PayeStampSettings::subtitleText() const { return subtitle_->text(); }

void PayeStampSettings::refresh() {
    subtitle_->setText(t(lang_, state_.payeStampOn() ? "stamp_tile_on" : "stamp_tile_off"));
}

// A given openPage_ receives the new parentless page and decides where it appears. Without one the
// page opens in a dialog.
void PayeStampSettings::open() {
    auto* page = new PayeStampPage(state_);
    if (openPage_) {
        openPage_(page);
        return;
    }
    // The builder hands over the page made above instead of making one, so it is good for a single
    // call.
    showKavloDialogValue(this, [page]() -> QWidget* { return page; });
}

